/*
 * Keeps the state of one short message and converts it to and from other forms. Plain setters and
 * getters work on fields that Reset returns to their defaults, while the static helpers only pack
 * and test handle bits or search a header. ConstructContent turns a received header and text into
 * content items, with _ArrangeObjAndText interleaving the two. PackData writes the fields under
 * keys built from a prefix, and UnpackData resets the message and reads the same keys back, so a
 * change to a key or layout must be made in both.
 */
#include "datamodel/CSmContext.h"

#include "compat/win/TextCodec.h"
#include "datamodel/Checksums.h"
#include "sdk/CxStringList.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

// Sits in the high word of a handle, clear of the index and long-message bits that MakeSmHandle
// puts in the low word.
constexpr DWORD kStorage0Mark = 0xAABB0000u;
// A segment has 140 bytes of user data (CSmUserData::kSize) and the header's length byte takes
// one, which leaves 139 for its elements.
constexpr int kLongestHeader = 139;

// Every party item of a package takes at least its length word, a name and
// a data length; a count above size / this cannot be true.
constexpr DWORD kSmallestPartyEntry = 16;

std::u16string decimal(long long value)
{
    // The digits and sign from to_string are ASCII, so each char can be widened to one UTF-16 unit
    // unchanged.
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// A UTF-16 text item: the units up to the first NUL within its length.
std::u16string textItem(const void* data, DWORD length)
{
    std::u16string text;
    const auto* b = static_cast<const unsigned char*>(data);
    // Testing i + 1 drops an odd last byte instead of reading past the item. Units are put
    // together from single bytes, low byte first, so data needs no alignment. The bytes 31 00 32
    // 00 00 00 with length 6 give "12"; the final NUL may also be absent.
    for (DWORD i = 0; i + 1 < length; i += 2) {
        const auto u = static_cast<char16_t>(b[i] | (b[i + 1] << 8));
        if (u == 0)
            break;
        text.push_back(u);
    }
    return text;
}

} // namespace

// Storage 0, index 5, long gives 0xAABB1005; storage 1, index 5, not long gives 0x00000005. The
// index is masked to 12 bits, so 4097 would come out as 1.
DWORD CSmContext::MakeSmHandle(int storage, int index, bool isLong)
{
    DWORD handle = static_cast<DWORD>(index) & 0x0FFFu;
    if (isLong)
        handle |= 0x1000u;
    if (storage == 0)
        handle |= kStorage0Mark;
    return handle;
}

int CSmContext::GetStorage(DWORD handle)
{
    // Every handle without the storage 0 mark counts as storage 1, including the default
    // 0xFFFFFFFF.
    return (handle & 0xFFFF0000u) == kStorage0Mark ? 0 : 1;
}

int CSmContext::GetIndex(DWORD handle)
{
    return static_cast<int>(handle & 0x0FFFu);
}

bool CSmContext::IsLongSMS(DWORD handle)
{
    return (handle & 0x1000u) != 0;
}

int CSmContext::IsOutgoingFolder(ME_SMS_STAT state)
{
    return state == SMS_STAT_STO_UNSENT || state == SMS_STAT_STO_SENT ? 1 : 0;
}

int CSmContext::IsOutgoingFolder(EMsgStoreType type)
{
    // The range test relies on the outgoing store types being numbered without a foreign value
    // between MSG_STORE_OUTBOX and MSG_STORE_FAILED. Keep that order when adding a type.
    return type >= MSG_STORE_OUTBOX && type <= MSG_STORE_FAILED ? 1 : 0;
}

const unsigned char* CSmContext::FindInfoElement(const unsigned char* header, ESmInfoElmtID id)
{
    if (!header)
        return nullptr;
    const unsigned char* end = header + 1 + header[0];
    const unsigned char* at = header + 1;
    // The first test makes sure that the identifier and length bytes exist before at[1] is read,
    // the second that the element's data fits. With header[0] of 5, an element with 3 data bytes
    // fits exactly, as 2 + 3 is 5. Each step moves on by at least 2 bytes, so the walk ends.
    while (end - at >= 2 && end - at >= 2 + at[1]) {
        if (at[0] == id)
            return at;
        at += 2 + at[1];
    }
    return nullptr;
}

// The compound counts depend on the storage, so they are worked out once m_nMem is set.
CSmContext::CSmContext(unsigned char storage, DWORD handle)
    : m_nMem(storage)
    , m_hHandle(handle)
{
    compoundFromStorage();
}

CSmContext::CSmContext(const CSmContext& other)
    : m_nMem(other.m_nMem)
    , m_hHandle(other.m_hHandle)
{
    copyFrom(other);
}

CSmContext& CSmContext::operator=(const CSmContext& other)
{
    if (this != &other) {
        m_nMem = other.m_nMem;
        m_hHandle = other.m_hHandle;
        copyFrom(other);
    }
    return *this;
}

CSmContext::~CSmContext()
{
    Reset();
    _RemoveSmGroups();
}

// Copies what both copy operations share; they set storage and handle themselves. The reference
// count, the segment groups and the user-data record stay out, because they belong to the one
// object: a copy starts with its own count of 1 and builds its own segments. Add any new message
// field here as well as in Reset, PackData and UnpackData.
void CSmContext::copyFrom(const CSmContext& other)
{
    m_eClass = other.m_eClass;
    m_nVP = other.m_nVP;
    m_dwParam = other.m_dwParam;
    m_SmscNo = other.m_SmscNo;
    m_calTime = other.m_calTime;
    m_eStoState = other.m_eStoState;
    m_smMatter = other.m_smMatter;
    m_eStoType = other.m_eStoType;
    m_dwFlags = other.m_dwFlags;
    m_dwConvThreadId = other.m_dwConvThreadId;
    // Makes new CGsmPhoneNo objects, so the two messages never share list entries.
    SetPartyPhones(other.m_PartyNums);
    m_nCompoundCount[0] = other.m_nCompoundCount[0];
    m_nCompoundCount[1] = other.m_nCompoundCount[1];
}

void CSmContext::compoundFromStorage()
{
    // Storage 0 or 1 gets one part and the other storage none. The test also guards the array,
    // which has two entries; with a higher storage number the counts stay as they are.
    if (m_nMem <= 1) {
        m_nCompoundCount[m_nMem] = 1;
        m_nCompoundCount[1 - m_nMem] = 0;
    }
}

int CSmContext::AddRef()
{
    // The count begins at 1 for the creator, so only further holders call this.
    return ++m_nRefCount;
}

int CSmContext::Release()
{
    // The count is kept in a local because the object no longer exists after the delete. Since the
    // last Release deletes the object, a message that is shared this way must have been made with
    // new.
    const int count = --m_nRefCount;
    if (count == 0)
        delete this;
    return count;
}

void CSmContext::clearParties()
{
    m_PartyNums.RemoveAll();
}

// Storage, handle and reference count survive, so a message can be emptied and refilled in its
// place. The compound counts go back to one part in the current storage.
void CSmContext::Reset()
{
    m_eClass = SMS_CLASS_2;
    m_nVP = 255;
    m_dwParam = 0;
    m_SmscNo.clear();
    m_calTime.Reset();
    m_eStoState = SMS_STAT_NONE;
    m_smMatter.Reset();
    m_eStoType = MSG_STORE_NONE;
    m_dwFlags = 0;
    m_dwConvThreadId = 0xFFFFFFFF;
    clearParties();
    compoundFromStorage();
}

bool CSmContext::IsEmpty() const
{
    // Only parties and content count here; a message with just a time, a centre number or flags is
    // still empty.
    return m_PartyNums.IsEmpty() && m_smMatter.GetItemCount() == 0;
}

bool CSmContext::SetMemory(unsigned char storage)
{
    m_nMem = storage;
    // Overwrites the compound counts for storage 0 and 1, so call SetCompoundCount after this, not
    // before.
    compoundFromStorage();
    return true;
}

bool CSmContext::SetHandle(DWORD handle)
{
    m_hHandle = handle;
    return true;
}

bool CSmContext::IsLongSMS() const
{
    // Any index above 1 asks for the total over both storages. This goes by the part counts,
    // whereas the static overload reads the handle's long bit.
    return GetCompoundCount(2) > 1;
}

int CSmContext::GetCompoundCount(unsigned char i) const
{
    if (i < 2)
        return m_nCompoundCount[i];
    // The total is at least 1, even if both counts were set to 0. Counts of 2 and 1 give 3.
    return std::max(1, m_nCompoundCount[0] + m_nCompoundCount[1]);
}

void CSmContext::SetCompoundCount(unsigned char i, int n)
{
    if (i < 2)
        m_nCompoundCount[i] = n;
}

void CSmContext::GetServiceCenterNum(CGsmPhoneNo* number) const
{
    if (number)
        *number = m_SmscNo.c_str();
}

bool CSmContext::SetServiceCenterNum(const CGsmPhoneNo& number)
{
    m_SmscNo = static_cast<const char16_t*>(number);
    return true;
}

void CSmContext::GetPartyNum(CGsmPhoneNo* number) const
{
    // Without a party the caller's number stays untouched, so the caller must give it a meaningful
    // value first.
    if (number && !m_PartyNums.IsEmpty())
        *number = *m_PartyNums.GetHead();
}

void CSmContext::SetPartyNum(const CGsmPhoneNo& number)
{
    // Replaces the whole list, so this number becomes the head that GetPartyNum returns.
    clearParties();
    if (auto* copy = new (std::nothrow) CGsmPhoneNo(number))
        m_PartyNums.AddTail(copy, 0, true);
}

void CSmContext::SetPartyPhones(const CxTypedPtrList<CGsmPhoneNo*>& numbers)
{
    // Given its own list, the method would otherwise empty the source before copying from it.
    if (&numbers == &m_PartyNums)
        return;
    clearParties();
    for (POSITION pos = numbers.GetHeadPosition(); pos;) {
        const CGsmPhoneNo* number = numbers.GetNext(pos);
        if (!number)
            continue;
        if (auto* copy = new (std::nothrow) CGsmPhoneNo(*number))
            m_PartyNums.AddTail(copy, 0, true);
    }
}

// Replaces the parties with one entry per token, in the order in which the string lists them.
void CSmContext::SetPartyPhones(const CxString& numbers, const char16_t* delimiters)
{
    clearParties();
    CxStringList tokens;
    tokens.AddTokens(numbers, delimiters, 1, 0, 1, 0);
    for (POSITION pos = tokens.GetHeadPosition(); pos;) {
        const CxString token = tokens.GetNext(pos);
        if (auto* copy = new (std::nothrow) CGsmPhoneNo(token))
            m_PartyNums.AddTail(copy, 0, true);
    }
}

void CSmContext::GetTime(ME_CAL_DATE* time) const
{
    if (time)
        *time = m_calTime;
}

bool CSmContext::SetTime(const ME_CAL_DATE& time)
{
    m_calTime = time;
    return true;
}

void CSmContext::GetStoreState(ME_SMS_STAT* state) const
{
    if (state)
        *state = m_eStoState;
}

bool CSmContext::SetStoreState(ME_SMS_STAT state)
{
    m_eStoState = state;
    return true;
}

// The state follows the folder, so a caller who wants another state must call SetStoreState
// afterwards. The read bit in m_dwFlags is not changed.
void CSmContext::SetStoreType(EMsgStoreType type)
{
    m_eStoType = type;
    switch (type) {
    case MSG_STORE_INBOX:
        // A message that is already in one of the received states keeps it; any other state
        // becomes unread.
        if (m_eStoState != SMS_STAT_REC_UNREAD && m_eStoState != SMS_STAT_REC_READ)
            m_eStoState = SMS_STAT_REC_UNREAD;
        break;
    case MSG_STORE_SENT:
        m_eStoState = SMS_STAT_STO_SENT;
        break;
    case MSG_STORE_OUTBOX:
    case MSG_STORE_DRAFTS:
    case MSG_STORE_FAILED:
        m_eStoState = SMS_STAT_STO_UNSENT;
        break;
    // Other store types, such as MSG_STORE_NONE, leave the state alone.
    default:
        break;
    }
}

void CSmContext::GetExtraAttributes(ESmClass* cls, int* vp, bool* flag) const
{
    if (cls)
        *cls = m_eClass;
    if (vp)
        *vp = m_nVP;
    if (flag)
        *flag = (m_dwParam & 2u) != 0;
}

bool CSmContext::SetExtraAttributes(ESmClass cls, int vp, bool flag)
{
    m_eClass = cls;
    m_nVP = vp;
    // Touches bit 1 only and keeps the rest of the word: 5 becomes 7 with the flag set, and 7
    // becomes 5 with it cleared.
    m_dwParam = flag ? (m_dwParam | 2u) : (m_dwParam & ~2u);
    return true;
}

int CSmContext::HasRead() const
{
    // Messages in outgoing folders count as read whatever bit 0 says. SetRead still changes the
    // bit there, and it shows again once the message moves to another folder.
    if (IsOutgoingFolder(m_eStoType))
        return 1;
    return (m_dwFlags & 1u) ? 1 : 0;
}

void CSmContext::SetRead(int read)
{
    m_dwFlags = read ? (m_dwFlags | 1u) : (m_dwFlags & ~1u);
}

int CSmContext::IsLocked() const
{
    // This is bit 1 of m_dwFlags, not to be confused with bit 1 of m_dwParam, which holds the
    // extra attribute flag.
    return (m_dwFlags & 2u) ? 1 : 0;
}

void CSmContext::SetLocked(int locked)
{
    m_dwFlags = locked ? (m_dwFlags | 2u) : (m_dwFlags & ~2u);
}

ESmType CSmContext::GetMessageType() const
{
    return m_smMatter.IsEnhancedContent() ? SM_TYPE_ENHANCED : SM_TYPE_PLAIN;
}

// Items are appended to the present content, so the parts of a long message can be added one after
// another. If it returns false, items added before the failure remain.
bool CSmContext::ConstructContent(const unsigned char* header, const char16_t* text)
{
    const std::u16string given = text ? std::u16string(text) : std::u16string();
    if (!header || header[0] == 0) {
        if (!given.empty()) {
            auto* object = new (std::nothrow) CSmText(given.c_str());
            if (!object)
                return false;
            m_smMatter.AddItem(object, false, true);
        }
        return true;
    }
    // The text as the rest of the suite sees it after a trip through 8-bit
    // text (UTF-8 here, which only replaces unpaired surrogates).
    const std::u16string working = compat::utf8ToUtf16(compat::utf16ToUtf8(given));
    // A length that no segment can hold makes the header unusable, so only the text is kept.
    if (header[0] > kLongestHeader) {
        if (!working.empty()) {
            auto* object = new (std::nothrow) CSmText(working.c_str());
            if (!object)
                return false;
            m_smMatter.AddItem(object, false, true);
        }
        return true;
    }
    const unsigned char* cursor = header + 1;
    const unsigned char* end = header + 1 + header[0];
    int position = 0;
    // The loop has no step of its own and relies on DecodeInfoElement to move cursor on. An
    // element that yields no object is passed over. Ownership of an object goes to
    // _ArrangeObjAndText, which also deletes it on failure.
    while (cursor < end) {
        CSmMedia* object = CSmContent::DecodeInfoElement(cursor, end);
        if (object && !_ArrangeObjAndText(object, working, &position))
            return false;
    }
    // The null object asks for the text behind the last object, or for the whole text if there was
    // none.
    return _ArrangeObjAndText(nullptr, working, &position);
}

// Objects carry a character offset into the text, and position remembers how much text is already
// placed. For "Hello world" and an object at 5, the first call adds "Hello" and the object and
// sets position to 5; the closing call with null adds " world". That call leaves position alone,
// so it must be made once and last.
bool CSmContext::_ArrangeObjAndText(CSmMedia* object, const std::u16string& text, int* position)
{
    int at = position ? *position : 0;
    const int length = static_cast<int>(text.size());
    if (object) {
        const int objectPos = object->GetPosition();
        if (objectPos > at && at < length) {
            // An offset beyond the text takes just what is left: with 3 characters and an object
            // at 5, the run is 3 long and the closing call finds nothing more.
            const int upTo = std::min(objectPos, length);
            auto* run = new (std::nothrow)
                CSmText(text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(upTo - at)).c_str());
            if (!run) {
                delete object;
                return false;
            }
            m_smMatter.AddItem(run, false, true);
            at = objectPos;
        }
        m_smMatter.AddItem(object, false, true);
    } else if (at < length) {
        auto* rest = new (std::nothrow) CSmText(text.substr(static_cast<std::size_t>(std::max(at, 0))).c_str());
        if (!rest)
            return false;
        m_smMatter.AddItem(rest, false, true);
    }
    if (position)
        *position = at;
    return true;
}

DWORD CSmContext::GetCheckSum() const
{
    CSmText full;
    m_smMatter.GetFullText(&full);
    // The sum covers time, folder and text, joined like "86400,3,Hi". Moving a message to another
    // folder therefore changes it, while parties, flags and handle have no effect.
    std::u16string text = decimal(m_calTime.ToTimeT()) + u"," + decimal(m_eStoType);
    if (full.GetLength() > 0)
        text += u"," + std::u16string(full.GetText());
    return ComputeTextCRC32(text.c_str());
}

bool CSmContext::PackData(CxString prefix, CPackageBlk& package) const
{
    using sundrix::packageKey;
    auto addText = [&](const CxString& key, const char16_t* value) {
        const std::u16string_view units(value);
        // The length is in bytes and includes the terminating NUL: "12" takes 2 * 2 + 2 = 6.
        return package.Add(key, value, static_cast<DWORD>(units.size() * 2 + 2));
    };
    bool ok = package.Add(packageKey(prefix, u".m_nMem"), static_cast<int>(m_nMem));
    // The Add stands before "&& ok" so that it still runs after an earlier failure; turned round,
    // the first failure would skip all later items.
    ok = package.Add(packageKey(prefix, u".m_hHandle"), static_cast<int>(m_hHandle)) && ok;
    ok = package.Add(packageKey(prefix, u".m_eClass"), static_cast<int>(m_eClass)) && ok;
    ok = package.Add(packageKey(prefix, u".m_nVP"), m_nVP) && ok;
    ok = package.Add(packageKey(prefix, u".m_dwParam"), static_cast<int>(m_dwParam)) && ok;
    ok = addText(packageKey(prefix, u".m_SmscNo"), m_SmscNo.c_str()) && ok;
    const std::int32_t fields[6] = {m_calTime.m_nYear, m_calTime.m_nMonth, m_calTime.m_nDay, m_calTime.m_nHour,
        m_calTime.m_nMinute, m_calTime.m_nSecond};
    unsigned char time[24];
    // Six 32-bit fields are written low byte first, whatever the byte order of the machine. A year
    // of 2024 (0x07E8) becomes E8 07 00 00. UnpackData reassembles them in the same way.
    for (int i = 0; i < 6; ++i) {
        for (int b = 0; b < 4; ++b)
            time[4 * i + b] = static_cast<unsigned char>(static_cast<std::uint32_t>(fields[i]) >> (8 * b));
    }
    ok = package.Add(packageKey(prefix, u".m_calTime"), time, 24) && ok;
    ok = package.Add(packageKey(prefix, u".m_eStoState"), static_cast<int>(m_eStoState)) && ok;
    ok = package.Add(packageKey(prefix, u".m_nCompoundCount[0]"), m_nCompoundCount[0]) && ok;
    ok = package.Add(packageKey(prefix, u".m_nCompoundCount[1]"), m_nCompoundCount[1]) && ok;
    ok = m_smMatter.PackData(packageKey(prefix, u".m_smMatter"), package) && ok;
    ok = package.Add(packageKey(prefix, u".m_eStoType"), static_cast<int>(m_eStoType)) && ok;
    ok = package.Add(packageKey(prefix, u".m_dwFlags"), static_cast<int>(m_dwFlags)) && ok;
    ok = package.Add(packageKey(prefix, u".m_dwConvThreadId"), static_cast<int>(m_dwConvThreadId)) && ok;
    ok = package.Add(packageKey(prefix, u".PartyCount"), m_PartyNums.GetCount()) && ok;
    int i = 0;
    for (POSITION pos = m_PartyNums.GetHeadPosition(); pos; ++i) {
        const CGsmPhoneNo* number = m_PartyNums.GetNext(pos);
        ok = addText(sundrix::packageIndexKey(packageKey(prefix, u".Party"), i), *number) && ok;
    }
    return ok;
}

bool CSmContext::UnpackData(CxString prefix, CUnpackageBlk& package)
{
    using sundrix::packageKey;
    using sundrix::readPackageInt;
    // Clears old parties and content and gives most absent items their defaults. Storage and
    // handle are not reset, so without their keys they keep their former values.
    Reset();
    unsigned char mem = 0;
    if (sundrix::readPackageByte(package, packageKey(prefix, u".m_nMem"), mem))
        m_nMem = mem;
    int value = 0;
    if (readPackageInt(package, packageKey(prefix, u".m_hHandle"), value))
        m_hHandle = static_cast<DWORD>(value);
    if (readPackageInt(package, packageKey(prefix, u".m_eClass"), value))
        m_eClass = static_cast<ESmClass>(value);
    readPackageInt(package, packageKey(prefix, u".m_nVP"), m_nVP);
    if (readPackageInt(package, packageKey(prefix, u".m_dwParam"), value))
        m_dwParam = static_cast<DWORD>(value);
    void* data = nullptr;
    DWORD length = 0;
    if (package.GetData(packageKey(prefix, u".m_SmscNo"), data, length))
        m_SmscNo = static_cast<const char16_t*>(CGsmPhoneNo(textItem(data, length).c_str()));
    // The length test keeps the reads below within the 24 bytes that PackData writes; a shorter
    // item leaves the time reset.
    if (package.GetData(packageKey(prefix, u".m_calTime"), data, length) && length >= 24) {
        const auto* b = static_cast<const unsigned char*>(data);
        int fields[6];
        for (int i = 0; i < 6; ++i) {
            fields[i] = static_cast<int>(static_cast<std::uint32_t>(b[4 * i])
                | (static_cast<std::uint32_t>(b[4 * i + 1]) << 8) | (static_cast<std::uint32_t>(b[4 * i + 2]) << 16)
                | (static_cast<std::uint32_t>(b[4 * i + 3]) << 24));
        }
        m_calTime = ME_CAL_DATE(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
    }
    if (readPackageInt(package, packageKey(prefix, u".m_eStoState"), value))
        m_eStoState = static_cast<ME_SMS_STAT>(value);
    // Read after Reset, so that the packed counts replace those derived from the storage.
    readPackageInt(package, packageKey(prefix, u".m_nCompoundCount[0]"), m_nCompoundCount[0]);
    readPackageInt(package, packageKey(prefix, u".m_nCompoundCount[1]"), m_nCompoundCount[1]);
    m_smMatter.UnpackData(packageKey(prefix, u".m_smMatter"), package);
    if (readPackageInt(package, packageKey(prefix, u".m_eStoType"), value))
        m_eStoType = static_cast<EMsgStoreType>(value);
    if (readPackageInt(package, packageKey(prefix, u".m_dwFlags"), value))
        m_dwFlags = static_cast<DWORD>(value);
    if (readPackageInt(package, packageKey(prefix, u".m_dwConvThreadId"), value))
        m_dwConvThreadId = static_cast<DWORD>(value);
    int count = 0;
    readPackageInt(package, packageKey(prefix, u".PartyCount"), count);
    // A damaged count would have us look up billions of absent entries.
    count = static_cast<int>(std::min<long long>(count, package.GetPackageSize() / kSmallestPartyEntry));
    for (int i = 0; i < count; ++i) {
        // A missing or empty entry is skipped without ending the loop, so later parties are still
        // read.
        if (!package.GetData(sundrix::packageIndexKey(packageKey(prefix, u".Party"), i), data, length) || length == 0)
            continue;
        const std::u16string number = textItem(data, length);
        if (number.empty())
            continue;
        if (auto* copy = new (std::nothrow) CGsmPhoneNo(number.c_str()))
            m_PartyNums.AddTail(copy, 0, true);
    }
    return true;
}
