// One typed field of a contact: type code, value, label, the phone's data id
// and flag bits (0x100 marks the default field of its kind). Values and
// labels keep at most 1001 characters; phone values keep only valid phone
// characters. Not thread-safe; one thread at a time.
#pragma once

#include "sundrix_export.h"

#include "datamodel/ContactInfoTypes.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxString.h"

class SUNDRIX_EXPORT CContactInfo
{
public:
    static constexpr int kMaxText = 1001;
    static constexpr DWORD kDefaultFlag = 0x100;

    CContactInfo();
    CContactInfo(const CContactInfo& other);
    // Moves keep the texts where they are (a record's room for its fields
    // grows by moving them).
    CContactInfo(CContactInfo&& other) noexcept;
    CContactInfo(CINFO_TYPE type, const char16_t* value, const char16_t* label, DWORD dataId);
    ~CContactInfo();

    int Empty();
    // Clears the flags too.
    int Set(CINFO_TYPE type, const char16_t* value, const char16_t* label, DWORD dataId);
    // 0 only when memory runs out.
    int SetInfoString(const char16_t* value);
    int SetLabel(const char16_t* label);

    void SetDataId(DWORD dataId) { m_dwDataId = dataId; }
    DWORD GetDataId() const { return m_dwDataId; }
    CINFO_TYPE GetType() const { return m_nType; }
    DWORD GetFlags() const { return m_dwFlags; }
    int HasFlags(DWORD mask) const { return (m_dwFlags & mask) == mask ? 1 : 0; }
    void AddFlags(DWORD mask) { m_dwFlags |= mask; }
    void ClearFlags(DWORD mask) { m_dwFlags &= ~mask; }

    const char16_t* GetInfoString() const { return m_pszInfo ? m_pszInfo.get() : u""; }
    const char16_t* GetLabelName() const { return m_pszLabel ? m_pszLabel.get() : u""; }
    // Null when the field has no value at all.
    const char16_t* GetInfoAddr() const { return m_pszInfo.get(); }
    int IsPhoneType() const { return cinfo::kindOf(m_nType) == cinfo::kKindPhone ? 1 : 0; }

    DWORD GetCheckSum() const;
    CContactInfo& operator=(const CContactInfo& other);
    CContactInfo& operator=(CContactInfo&& other) noexcept;
    // Type, value and label; data id and flags are not compared.
    bool operator==(const CContactInfo& other) const;

    // The flat image: u32 0x1121, type, label length, label and 0, value
    // length, value and 0, data id, flags. Null destination: size only.
    int WriteTo(void* destination) const;
    // Reads an image of at most size bytes (0x1120 images end after the
    // value); the bytes read, or -1 for a damaged or short image, which
    // leaves the field unchanged.
    int ReadFrom(const void* source, DWORD size);

    void PackData(const CxString& prefix, CPackageBlk& package) const;
    void UnpackData(const CxString& prefix, CUnpackageBlk& package);
    void Dump() const { }

private:
    CINFO_TYPE m_nType;
    DWORD m_dwDataId = 0;
    DWORD m_dwFlags = 0;
    std::unique_ptr<char16_t[]> m_pszInfo;
    std::unique_ptr<char16_t[]> m_pszLabel;
};
