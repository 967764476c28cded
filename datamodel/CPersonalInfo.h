// One phone-book entry as it travels through the suite: a name, the numbers
// that place it on the phone, and up to 120 typed fields, held by value.
// Its memory follows what the contact has: only the fields in use, and the
// Outlook handle only when there is one (a phone book holds tens of
// thousands of records, twice over: copies share their fields until one of
// them changes its own). Packs itself under a caller's key prefix and into a
// flat image. The valid phone characters are shared by every process of the user.
// Records are not thread-safe, but copies of one may live on different
// threads; the valid characters may be used from any thread.
#pragma once

#include "sundrix_export.h"

#include "datamodel/CContactInfo.h"

#include <memory>
#include <vector>

class SUNDRIX_EXPORT CPersonalInfo
{
public:
    static constexpr int kMaxFields = 120;
    static constexpr int kOutlookHandleUnits = 2048;

    struct _PHONEPARAM
    {
        char16_t szValidChars[256];
        // Non-zero: letters are turned to upper case; zero: to lower case.
        unsigned char bUpperCase;
    };

    CPersonalInfo();
    CPersonalInfo(const CPersonalInfo& other);
    CPersonalInfo(CPersonalInfo&& other) noexcept = default;
    ~CPersonalInfo();

    int SetName(const char16_t* name);
    const char16_t* GetName() const { return m_pszName ? m_pszName.get() : u""; }
    // The name, else the first non-empty name-like field; else empty.
    const char16_t* GetDisplayName() const;

    int SetGroup(LONG group)
    {
        m_nGroup = group;
        return 1;
    }
    LONG GetGroup() const { return m_nGroup; }
    int SetMemory(LONG memory)
    {
        m_nMemory = memory;
        return 1;
    }
    LONG GetMemory() const { return m_nMemory; }
    int SetHandle(DWORD handle)
    {
        m_hHandle = handle;
        return 1;
    }
    DWORD GetHandle() const { return m_hHandle; }
    int SetFlag(DWORD flag)
    {
        m_dwFlag = flag;
        return 1;
    }
    DWORD GetFlag() const { return m_dwFlag; }
    int SetIndex(DWORD index)
    {
        m_dwIndex = index;
        return 1;
    }
    DWORD GetIndex() const { return m_dwIndex; }
    int SetUserData(DWORD data)
    {
        m_dwUserData = data;
        return 1;
    }
    DWORD GetUserData() const { return m_dwUserData; }
    DWORD GetCheckSumHandle() const { return m_dwCheckSumHandle; }

    int SetOutlookHandle(const char16_t* handle);
    const char16_t* GetOutlookHandle() const { return m_pszOutlookHandle ? m_pszOutlookHandle.get() : u""; }

    // The value of the first account-handle field (0x0D04).
    void SetAccountHandle(const CxString& handle);
    CxString GetAccountHandle() const;

    const char16_t* GetNote() const;
    const char16_t* GetDefaultPhone() const;
    const char16_t* GetDefaultEmail() const;
    const char16_t* GetMobilePhone() const;

    int GetPhoneCount() const;
    int GetTextCount() const;
    int GetContactInfoCount() const { return m_fields ? int(m_fields->size()) : 0; }
    const CContactInfo& GetContactInfo(int index) const;

    // 1 when a field was added. Phone types go through AddPhone.
    int Add(
        CINFO_TYPE type, const char16_t* value, const char16_t* label = nullptr, DWORD dataId = 0, int isDefault = 0);
    // Phone types only; the value keeps the valid characters (the shared ones
    // when valid is null).
    int AddPhone(CINFO_TYPE type, const char16_t* value, const char16_t* label, const char16_t* valid, DWORD dataId = 0,
        int isDefault = 0);
    // Appends an empty field of type; null when all 120 are in use. The
    // field's address holds until the next field is added or removed; a
    // copy made while it is held takes fields of its own.
    CContactInfo* Add(CINFO_TYPE type);
    // Makes room for count fields at once (never more than 120), as a reader
    // that knows how many come does; the fields in use stay.
    void ReserveFields(std::size_t count);

    // The first (first non-zero) or last field of type whose value, when
    // given, equals value; null when none. Its address holds as Add's does.
    CContactInfo* FindContactInfoAddr(CINFO_TYPE type, int first = 1, const char16_t* value = nullptr);
    const char16_t* FindContactInfo(CINFO_TYPE type, int first = 1);
    const char16_t* FindContactInfoEx(CINFO_TYPE type, int first = 1);
    // First field of type at or after start; -1 when none or start < 0.
    int FindContactIndex(CINFO_TYPE type, int start = 0) const;

    int Del(CINFO_TYPE type);
    int ClearCInfoString(CINFO_TYPE type);
    int DelEmptyCInfo();

    // Name and fields gone, group -1, user data 0; the rest stays.
    int Empty();
    int IsEmpty() const;

    DWORD GetCheckSum() const;
    void UpdateCheckSumHandle();
    CPersonalInfo& operator=(const CPersonalInfo& other);
    CPersonalInfo& operator=(CPersonalInfo&& other) noexcept = default;
    // Group, memory, name and the same fields in any order.
    bool operator==(const CPersonalInfo& other) const;
    bool operator!=(const CPersonalInfo& other) const { return !(*this == other); }

    // The flat image: u32 0x1212, name length, name and 0, group, memory,
    // handle, field count, then each field's image. Null destination: size only.
    int WriteTo(void* destination) const;
    // Reads an image of at most size bytes; the bytes read, or -1 for a
    // damaged or short image, which leaves the record unchanged.
    int ReadFrom(const void* source, DWORD size);

    void PackData(const CxString& prefix, CPackageBlk& package) const;
    void UnpackData(const CxString& prefix, CUnpackageBlk& package);
    void Dump() const { }

    // At most 255 characters; a null text keeps the characters and sets only the flag.
    static void SetValidPhoneChars(const char16_t* chars, bool upperCase);
    static bool GetValidPhoneChars(CxString* chars, bool* upperCase);

protected:
    int _Add(CINFO_TYPE type, const char16_t* value, const char16_t* label, DWORD dataId, int isDefault);

private:
    using Fields = std::vector<CContactInfo>;

    // The fields to read: perhaps shared with copies of this record.
    const Fields& fields() const;
    // The fields to change: this record's alone from here on.
    Fields& ownFields();
    // The field at index of ownFields(), whose address leaves the record.
    CContactInfo* lendField(std::size_t index);
    int findField(CINFO_TYPE type, int first, const char16_t* value) const;
    int removeWhere(bool (*match)(const CContactInfo&, CINFO_TYPE), CINFO_TYPE type);
    // A new field at the end (its strings kept by a move when the room
    // grows); null when all 120 are in use.
    CContactInfo* nextField();

    std::unique_ptr<char16_t[]> m_pszName;
    LONG m_nGroup = -1;
    LONG m_nMemory = 0;
    DWORD m_hHandle = 0xFFFFFFFF;
    DWORD m_dwFlag = 1;
    DWORD m_dwUserData = 0;
    // A field's address was handed out (Add, FindContactInfoAddr): copies
    // take fields of their own, so a write through it reaches this record
    // alone. Cleared when the fields are emptied or replaced.
    bool m_bFieldsLent = false;
    // Null while empty; at most kOutlookHandleUnits - 1 units and the 0.
    std::unique_ptr<char16_t[]> m_pszOutlookHandle;
    // The fields in use, in order, shared by copies of the record until one
    // changes them (a phone book's snapshot and working list hold the same
    // contacts). Null while there are none. Emptying or deleting keeps the
    // room for the next ones; it never grows past kMaxFields.
    std::shared_ptr<Fields> m_fields;
    DWORD m_dwIndex = 0xFFFFFFFF;
    DWORD m_dwCheckSumHandle = 0xFFFFFFFF;
};
