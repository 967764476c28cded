// One short message as every process of the suite holds it: storage and
// handle, class, parties, time, folder and state, and its content. Turns the
// content into radio segments (7-bit or UCS-2, user-data headers with
// concatenation and EMS elements) and builds content back from a received
// segment. Reference counted, because the cache slots of all parts of a long
// message share one; one holder (thread) at a time.
#pragma once

#include "sundrix_export.h"

#include "datamodel/CGsmPhoneNo.h"
#include "datamodel/CSmContent.h"
#include "datamodel/ME_CAL_DATE.h"
#include "datamodel/SmTypes.h"
#include "sdk/CxPtrList.h"

#include <memory>
#include <string>

class CSmContext;

// What a segment encoder hands its callback: one segment's user data.
struct SUNDRIX_EXPORT CSmUserData
{
    static constexpr int kSize = 140;

    CSmContext* owner = nullptr;
    ME_SMS_ENCODE encoding = SMS_ENCODE_7BIT;
    bool header = false; // every segment has a user-data header
    bool concatenated = false; // the content needs more than one segment
    int textLength = 0; // septets (7-bit) or bytes (UCS-2) of text
    int dataLength = 0; // user-data bytes used
    unsigned char data[kSize] = {};
};

using CSmGroup = CxTypedPtrList<CSmMedia*>;

class SUNDRIX_EXPORT CSmContext
{
public:
    // Handle layout: index in bits 0-11, long-message part in bit 12,
    // 0xAABB in the high word for storage 0.
    static DWORD MakeSmHandle(int storage, int index, bool isLong);
    static int GetStorage(DWORD handle);
    static int GetIndex(DWORD handle);
    static bool IsLongSMS(DWORD handle);
    static int IsOutgoingFolder(ME_SMS_STAT state);
    static int IsOutgoingFolder(EMsgStoreType type);
    // header starts with its length byte; the first element with identifier
    // id among the 1 + header[0] bytes, or null. Elements that run past the
    // header end the walk.
    static const unsigned char* FindInfoElement(const unsigned char* header, ESmInfoElmtID id);

    CSmContext(unsigned char storage = 0, DWORD handle = 0xFFFFFFFF);
    CSmContext(const CSmContext& other);
    CSmContext& operator=(const CSmContext& other);
    virtual ~CSmContext();

    int AddRef();
    // Deletes the message when the count reaches 0; the new count.
    int Release();

    void Reset();
    bool IsEmpty() const;

    unsigned char GetMemory() const { return m_nMem; }
    bool SetMemory(unsigned char storage);
    DWORD GetHandle() const { return m_hHandle; }
    bool SetHandle(DWORD handle);
    bool IsLongSMS() const;
    int GetCompoundCount(unsigned char i) const;
    void SetCompoundCount(unsigned char i, int n);

    void GetServiceCenterNum(CGsmPhoneNo* number) const;
    bool SetServiceCenterNum(const CGsmPhoneNo& number);
    void GetPartyNum(CGsmPhoneNo* number) const;
    void SetPartyNum(const CGsmPhoneNo& number);
    const CxTypedPtrList<CGsmPhoneNo*>& GetPartyPhones() const { return m_PartyNums; }
    void SetPartyPhones(const CxTypedPtrList<CGsmPhoneNo*>& numbers);
    void SetPartyPhones(const CxString& numbers, const char16_t* delimiters);

    void GetTime(ME_CAL_DATE* time) const;
    bool SetTime(const ME_CAL_DATE& time);
    void GetStoreState(ME_SMS_STAT* state) const;
    bool SetStoreState(ME_SMS_STAT state);
    EMsgStoreType GetStoreType() const { return m_eStoType; }
    // Also moves the state to one that fits the folder.
    void SetStoreType(EMsgStoreType type);
    DWORD GetConversationId() const { return m_dwConvThreadId; }
    void SetConversationId(DWORD id) { m_dwConvThreadId = id; }
    void GetExtraAttributes(ESmClass* cls, int* vp, bool* flag) const;
    bool SetExtraAttributes(ESmClass cls, int vp, bool flag);
    // The whole parameter word (bit 1 is the flag above), as stores keep it.
    DWORD GetParamWord() const { return m_dwParam; }
    void SetParamWord(DWORD word) { m_dwParam = word; }

    int HasRead() const;
    void SetRead(int read);
    int IsLocked() const;
    void SetLocked(int locked);
    int HasFlags(DWORD mask) const { return (m_dwFlags & mask) == mask ? 1 : 0; }
    void AddFlags(DWORD mask) { m_dwFlags |= mask; }
    void ClearFlags(DWORD mask) { m_dwFlags &= ~mask; }
    DWORD GetFlags() const { return m_dwFlags; }

    CSmContent& GetContent() { return m_smMatter; }
    const CSmContent& GetContent() const { return m_smMatter; }
    ESmType GetMessageType() const;

    // Appends the objects and text of one received segment. header starts
    // with its length byte and holds 1 + header[0] bytes; null for none.
    bool ConstructContent(const unsigned char* header, const char16_t* text);

    virtual bool GetEncodeInfo(bool* header, bool* concatenated, ME_SMS_ENCODE* encoding) const;
    // Removes carriage returns from the content for good, then counts.
    bool CalcSmUsedCount(bool* header, int* segments, int* perSegment, int* usedInLast, ME_SMS_ENCODE* encoding);
    // Calls encode once per segment (up to three tries each); the number of
    // segments, or -1 when a segment was refused three times.
    int EncodeUserDataPdu(int (*encode)(const CSmUserData&, void*), void* context);
    int EncodeUserDataPduUseUCS2(int (*encode)(const CSmUserData&, void*), void* context);

    DWORD GetCheckSum() const;

    virtual bool PackData(CxString prefix, CPackageBlk& package) const;
    virtual bool UnpackData(CxString prefix, CUnpackageBlk& package);

    // The segment groups of the last build, and the working record (a blank
    // one before any build).
    const CxTypedPtrList<CSmGroup*>& GetSmGroups() const { return m_SmGroups; }
    const CSmUserData& GetUserData() const;
    int GetRoomForText() const { return m_nRoomForText; }

    bool _ArrangeObjAndText(CSmMedia* object, const std::u16string& text, int* position);
    int _CreateSmGroups();
    void _RemoveSmGroups();
    static void _RepositionElements(CSmGroup& group);

private:
    void copyFrom(const CSmContext& other);
    void clearParties();
    void compoundFromStorage();
    int encode(int (*callback)(const CSmUserData&, void*), void* context, bool ucs2);

    unsigned char m_nMem;
    DWORD m_hHandle;
    ESmClass m_eClass = SMS_CLASS_2;
    int m_nVP = 255;
    DWORD m_dwParam = 0;
    // Most stored messages carry no centre or a short one: a string, not
    // the number's fixed 130 bytes in every message.
    std::u16string m_SmscNo;
    ME_CAL_DATE m_calTime;
    ME_SMS_STAT m_eStoState = SMS_STAT_NONE;
    CSmContent m_smMatter;
    int m_nRefCount = 1;
    EMsgStoreType m_eStoType = MSG_STORE_NONE;
    DWORD m_dwFlags = 0;
    DWORD m_dwConvThreadId = 0xFFFFFFFF;
    CxTypedPtrList<CGsmPhoneNo*> m_PartyNums;
    int m_nCompoundCount[2] = {1, 0};
    // Made by the first build: a stored message that is never sent or
    // counted does without its 168 bytes.
    std::unique_ptr<CSmUserData> m_UserData;
    int m_nRoomForText = CSmUserData::kSize;
    CxTypedPtrList<CSmGroup*> m_SmGroups;
};

// Resets out and appends the text of every text object of group; the
// number appended.
SUNDRIX_EXPORT int _GetSmGroupFullText(const CSmGroup& group, CSmText* out);
