// One slot of a phone object's message cache: a message (one reference
// held) and the header fields of one received part until they are consumed.
// One thread at a time.
#pragma once

#include "datamodel/CSmContext.h"

class SUNDRIX_EXPORT CSmCacheItem
{
public:
    static constexpr int kTextUnits = 323;
    static constexpr int kHeaderBytes = 324;

    CSmCacheItem();
    CSmCacheItem(const CSmCacheItem& other);
    CSmCacheItem& operator=(const CSmCacheItem& other);
    virtual ~CSmCacheItem();

    // Empties the slot and releases the message.
    void Reset();
    // Takes over one reference on message from the caller; a message held
    // before is released.
    void SetData(DWORD handle, int partNumber, int partCount, CSmContext* message);
    // Stores one part's fields: the text up to its NUL (at most 322 units)
    // and the header's 1 + header[0] bytes, the rest zero.
    bool SetData(DWORD word, const CGsmPhoneNo& party, const char16_t* text, const unsigned char* header, int vp,
        ESmClass cls, const CGsmPhoneNo& smsc, ME_SMS_STAT state, const ME_CAL_DATE& time);
    // False, writing nothing, when no part is stored. text gets the text
    // with its NUL, header 324 bytes; null outputs are skipped.
    bool GetData(DWORD* word, CGsmPhoneNo* party, char16_t* text, unsigned char* header, int* vp, ESmClass* cls,
        CGsmPhoneNo* smsc, ME_SMS_STAT* state, ME_CAL_DATE* time) const;
    bool IsUnsettleExist() const { return m_bHeaderStored; }

    DWORD GetHandle() const { return m_hHandle; }
    int GetPartNumber() const { return m_nPartNo; }
    int GetPartCount() const { return m_nPartCount; }
    CSmContext* GetMessage() const { return m_pMessage; }

private:
    void copyFrom(const CSmCacheItem& other);

    DWORD m_hHandle = 0xFFFFFFFF;
    int m_nPartNo = 1;
    int m_nPartCount = 1;
    CSmContext* m_pMessage = nullptr;
    bool m_bHeaderStored = false;
    DWORD m_dwConcat = 0;
    char16_t m_szText[kTextUnits] = {};
    unsigned char m_header[kHeaderBytes] = {};
    CGsmPhoneNo m_party;
    CGsmPhoneNo m_smsc;
    int m_nVP = 0;
    ESmClass m_eClass = SMS_CLASS_0;
    ME_SMS_STAT m_eState = SMS_STAT_REC_UNREAD;
    ME_CAL_DATE m_time;
};
