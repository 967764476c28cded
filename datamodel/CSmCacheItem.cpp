/*
 * Keeps two independent halves: a counted message reference and the fields of one received part.
 * Each SetData overload fills one half and leaves the other alone, while Reset and copying deal
 * with both. m_bHeaderStored decides whether the fields count: Reset clears only that flag and
 * leaves the old text and header bytes in place, and GetData refuses until fields are stored
 * again.
 */
#include "datamodel/CSmCacheItem.h"

#include <algorithm>

CSmCacheItem::CSmCacheItem() = default;

CSmCacheItem::CSmCacheItem(const CSmCacheItem& other)
{
    copyFrom(other);
}

CSmCacheItem& CSmCacheItem::operator=(const CSmCacheItem& other)
{
    if (this != &other) {
        CSmContext* old = m_pMessage;
        // The new reference is taken before the old one is released, so when both slots hold the
        // same message its count cannot drop to zero in between.
        copyFrom(other);
        if (old)
            old->Release();
    }
    return *this;
}

CSmCacheItem::~CSmCacheItem()
{
    Reset();
}

void CSmCacheItem::copyFrom(const CSmCacheItem& other)
{
    m_hHandle = other.m_hHandle;
    m_nPartNo = other.m_nPartNo;
    m_nPartCount = other.m_nPartCount;
    m_pMessage = other.m_pMessage;
    if (m_pMessage)
        m_pMessage->AddRef();
    m_bHeaderStored = other.m_bHeaderStored;
    m_dwConcat = other.m_dwConcat;
    std::copy(std::begin(other.m_szText), std::end(other.m_szText), m_szText);
    std::copy(std::begin(other.m_header), std::end(other.m_header), m_header);
    m_party = other.m_party;
    m_smsc = other.m_smsc;
    m_nVP = other.m_nVP;
    m_eClass = other.m_eClass;
    m_eState = other.m_eState;
    m_time = other.m_time;
}

void CSmCacheItem::Reset()
{
    m_hHandle = 0xFFFFFFFF;
    m_nPartNo = 1;
    m_nPartCount = 1;
    m_bHeaderStored = false;
    CSmContext* message = m_pMessage;
    // The slot forgets the message before releasing it, so it never holds a pointer to a message
    // that Release may have ended.
    m_pMessage = nullptr;
    if (message)
        message->Release();
}

void CSmCacheItem::SetData(DWORD handle, int partNumber, int partCount, CSmContext* message)
{
    CSmContext* old = m_pMessage;
    m_hHandle = handle;
    m_nPartNo = partNumber;
    m_nPartCount = partCount;
    m_pMessage = message;
    // Overwriting a held reference would keep the old message alive forever.
    if (old)
        old->Release();
}

bool CSmCacheItem::SetData(DWORD word, const CGsmPhoneNo& party, const char16_t* text, const unsigned char* header,
    int vp, ESmClass cls, const CGsmPhoneNo& smsc, ME_SMS_STAT state, const ME_CAL_DATE& time)
{
    m_dwConcat = word;
    m_party = party;
    int n = 0;
    for (; text && n < kTextUnits - 1 && text[n]; ++n)
        m_szText[n] = text[n];
    // This also writes the NUL: n is at most 322, so at least the last of the 323 units is zeroed.
    // The copy loop in GetData stops on it.
    std::fill(m_szText + n, std::end(m_szText), u'\0');
    std::fill(std::begin(m_header), std::end(m_header), 0);
    // A length byte is at most 255, so at most 256 of the 324 bytes are filled.
    if (header)
        std::copy(header, header + 1 + header[0], m_header);
    m_nVP = vp;
    m_eClass = cls;
    m_smsc = smsc;
    m_eState = state;
    m_time = time;
    m_bHeaderStored = true;
    return true;
}

bool CSmCacheItem::GetData(DWORD* word, CGsmPhoneNo* party, char16_t* text, unsigned char* header, int* vp,
    ESmClass* cls, CGsmPhoneNo* smsc, ME_SMS_STAT* state, ME_CAL_DATE* time) const
{
    if (!m_bHeaderStored)
        return false;
    if (word)
        *word = m_dwConcat;
    if (party)
        *party = m_party;
    if (text) {
        // No size is passed in, so the caller's buffer must have room for the longest stored text,
        // 323 units with its NUL.
        int n = 0;
        for (; m_szText[n]; ++n)
            text[n] = m_szText[n];
        text[n] = 0;
    }
    if (header)
        std::copy(std::begin(m_header), std::end(m_header), header);
    if (vp)
        *vp = m_nVP;
    if (cls)
        *cls = m_eClass;
    if (smsc)
        *smsc = m_smsc;
    if (state)
        *state = m_eState;
    if (time)
        *time = m_time;
    return true;
}
