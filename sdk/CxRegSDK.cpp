/*
 * Reads and writes numbers, texts, byte blocks, text lists and groups of texts in the registry
 * through one cached key. Readers go through readValue and writers through writeValue; both ask
 * _ChangeSession for the section's key, which reuses the open handle or closes it and opens
 * another. A handle from _ChangeSession is therefore good only until the next call that changes
 * the session. Texts enter the store through StoreText and leave it through fromStore, which is
 * where the two character widths part. A group is a subkey holding a count and numbered texts,
 * built from the plain int and string calls.
 */
#include "sdk/CxRegSDK.h"

#include "compat/win/TextCodec.h"
#include "sdk/CxStringInternals.h"
#include "sdk/CxStringList.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Longest multi-string a list is written as, in UTF-16 units with every 0.
constexpr std::size_t kMaxMultiStringUnits = 780;
// A group count read back from the store is bounded, so a damaged count
// cannot make a reader fill memory with defaults.
constexpr long long kMaxGroupTexts = 65536;

// Drops leading backslashes only: "\\Net\Ip" gives "Net\Ip". The result points into the caller's
// text and is never null, since a null section yields a static empty text.
template<typename Ch>
const Ch* skipBackslashes(const Ch* section)
{
    static constexpr Ch kNone[1] = {0};
    if (!section)
        return kNone;
    while (*section == Ch('\\'))
        ++section;
    return section;
}

template<typename Ch>
bool isEmptyText(const Ch* text)
{
    return !text || !*text;
}

// A string_view must not be built from a null pointer, so null becomes an empty view here.
template<typename Ch>
std::basic_string_view<Ch> regView(const Ch* text)
{
    return text ? std::basic_string_view<Ch>(text) : std::basic_string_view<Ch>();
}

// A name or text of either width as the store takes it (UTF-16); a null
// pointer stays null (the key's default value).
class StoreText
{
public:
    explicit StoreText(const char16_t* text)
        : m_pointer(text)
    { }
    // Converts into m_text and points at that copy, so the pointer handed to the store lives only
    // as long as this object. A temporary lasts until the end of the call it is passed to, which
    // is enough for the registry calls below.
    explicit StoreText(const char* text)
        : m_text(compat::utf8ToUtf16(regView(text)))
        , m_pointer(text ? m_text.c_str() : nullptr)
    { }
    operator const char16_t*() const { return m_pointer; }

private:
    std::u16string m_text;
    // Declared after m_text because members are initialised in this order and the 8-bit
    // constructor takes m_text.c_str() for it.
    const char16_t* m_pointer;
};

// Stored UTF-16 in the width Ch.
template<typename Ch>
std::basic_string<Ch> fromStore(std::u16string_view text)
{
    if constexpr (std::is_same_v<Ch, char16_t>)
        return std::u16string(text);
    else
        return compat::utf16ToUtf8(text);
}

// The bytes of a string value, low byte first and with the closing 0 unit: "A" gives 41 00 00 00.
// A null text gives just the two 0 bytes, the same as an empty one.
template<typename Ch>
std::vector<unsigned char> textBytes(const Ch* text)
{
    const StoreText units(text);
    std::vector<unsigned char> bytes;
    for (const char16_t* p = units ? static_cast<const char16_t*>(units) : u""; *p; ++p) {
        bytes.push_back(static_cast<unsigned char>(*p & 0xFF));
        bytes.push_back(static_cast<unsigned char>(*p >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// The text of a string value: its UTF-16LE units up to the first 0 unit.
std::u16string bytesText(const std::vector<unsigned char>& bytes)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char16_t unit = char16_t(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

// Copies text cut to size - 1 units and a 0 unit; the units written with the
// 0. 8-bit text is cut before a character's continuation bytes, never inside it.
template<typename Ch>
DWORD copyText(std::basic_string_view<Ch> text, Ch* buffer, DWORD size)
{
    // Also keeps size - 1 below from wrapping round when size is 0.
    if (!buffer || size == 0)
        return 0;
    std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    if constexpr (std::is_same_v<Ch, char>) {
        // text[n] is the first byte left out; while it is a continuation byte the cut lies inside
        // a character and moves back. For bytes 61 C3 A9 and size 3, n starts at 2, sees A9, drops
        // to 1, sees C3 and stops, so 61 and the 0 are written and 2 is returned. A text that fits
        // whole is never shortened.
        while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return DWORD(n + 1);
}

// The result can be parent itself, so whoever closes it must first compare the two, as
// _CloseSession does. Creation is tried only after opening has failed.
HKEY openKey(HKEY parent, const char16_t* subkey, int create, DWORD access)
{
    if (!parent)
        return nullptr;
    if (isEmptyText(subkey))
        return parent;
    HKEY key = nullptr;
    if (compat::RegOpenKeyEx(parent, subkey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS)
        return key;
    if (create
        && compat::RegCreateKeyEx(parent, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr)
            == ERROR_SUCCESS)
        return key;
    return nullptr;
}

int closeKey(HKEY key)
{
    compat::RegFlushKey(key);
    return compat::RegCloseKey(key) == ERROR_SUCCESS ? 1 : 0;
}

// "section\group" of a group's values.
template<typename Ch>
CxStringT<Ch> groupSectionOf(const Ch* section, const Ch* group)
{
    CxStringT<Ch> path(skipBackslashes(section));
    path += Ch('\\');
    // A null group adds an empty text. With an empty section the path starts with a backslash,
    // which _ChangeSession strips again.
    path += group ? group : skipBackslashes<Ch>(nullptr);
    return path;
}

// Value name of one text of a group, counted from 0 without padding, as in "CxGroupElement0".
// Changing it would orphan the groups already stored.
template<typename Ch>
CxStringT<Ch> groupElementName(long long index)
{
    CxStringT<Ch> name("CxGroupElement");
    name += CxStringT<Ch>(std::to_string(index).c_str());
    return name;
}

template<typename Ch>
const CxStringT<Ch>& groupCountName()
{
    static const CxStringT<Ch> name("CxGroupCount");
    return name;
}

} // namespace

#ifndef BASALT_8BIT
HKEY OpenRegHKey(HKEY parent, const char16_t* subkey, int create, DWORD access)
{
    return openKey(parent, subkey, create, access);
}

int CloseRegHKey(HKEY key)
{
    return closeKey(key);
}
#endif

// Opens nothing yet; the first call that needs a key does. The root handle is borrowed: this class
// never closes it.
template<typename Ch>
CxRegSDKT<Ch>::CxRegSDKT(HKEY root, const Ch* basePath)
    : m_hRoot(root)
{
    SetCurrentRoot(basePath);
}

template<typename Ch>
CxRegSDKT<Ch>::CxRegSDKT(const CxRegSDKT& other)
    : m_hRoot(other.m_hRoot)
{
    SetCurrentRoot(other.m_strBasePath);
}

template<typename Ch>
CxRegSDKT<Ch>& CxRegSDKT<Ch>::operator=(const CxRegSDKT& other)
{
    if (this != &other) {
        // Must run before m_hRoot changes: _CloseSession spares a handle equal to the root, and
        // with the new root in place it would close the old one.
        _CloseSession();
        m_hRoot = other.m_hRoot;
        SetCurrentRoot(other.m_strBasePath);
    }
    return *this;
}

template<typename Ch>
CxRegSDKT<Ch>::~CxRegSDKT()
{
    _CloseSession();
}

template<typename Ch>
void CxRegSDKT<Ch>::SetCurrentRoot(const Ch* basePath)
{
    m_strBasePath = isEmptyText(basePath) ? String() : String(basePath);
    // "@" is no section's name, so the next call opens afresh.
    m_strOpenSection = "@";
    // With no rights recorded, even a section really called "@" fails the reuse test. The old
    // handle stays open until _ChangeSession or the destructor closes it.
    m_dwOpenAccess = 0;
}

template<typename Ch>
void CxRegSDKT<Ch>::_CloseSession()
{
    if (m_hOpenKey && m_hOpenKey != m_hRoot)
        closeKey(m_hOpenKey);
    m_hOpenKey = nullptr;
}

// Makes section the open one and returns its key, or null when the key cannot be opened or, with
// create set, made. The path is the base path and the section joined by a backslash; if both are
// empty, the key is the root itself.
template<typename Ch>
HKEY CxRegSDKT<Ch>::_ChangeSession(const Ch* section, int create, DWORD access)
{
    section = skipBackslashes(section);
    if (!m_hRoot)
        return nullptr;
    // Rights asked for earlier must cover those wanted now. A read after a write reuses the key,
    // since KEY_ALL_ACCESS contains KEY_READ; a write after a read opens it again, this time with
    // create set.
    if (m_hOpenKey && m_strOpenSection == section && (m_dwOpenAccess & access) == access) {
        // A key deleted meanwhile (by any process) fails the flush and is reopened.
        if (compat::RegFlushKey(m_hOpenKey) == ERROR_SUCCESS)
            return m_hOpenKey;
    }
    _CloseSession();
    m_strOpenSection = section;
    m_dwOpenAccess = access;
    if (m_strBasePath.IsEmpty()) {
        m_strOpenPath = section;
    } else {
        m_strOpenPath = m_strBasePath;
        if (*section) {
            m_strOpenPath += Ch('\\');
            m_strOpenPath += section;
        }
    }
    m_hOpenKey = openKey(m_hRoot, StoreText(static_cast<const Ch*>(m_strOpenPath)), create, access);
    if (m_hOpenKey) {
        DWORD longest = 0;
        if (compat::RegQueryInfoKey(m_hOpenKey, nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr)
            == ERROR_SUCCESS)
            m_dwMaxSubkeyName = longest;
        return m_hOpenKey;
    }
    // A failed open leaves no path behind, so nothing later can take it for that of an open
    // section.
    m_strOpenPath.Empty();
    m_strOpenSection.Empty();
    m_dwOpenAccess = 0;
    return nullptr;
}

// Fetches the raw bytes and the type; checking the type is left to the caller. Asks for the size,
// then reads, and starts over when the value has outgrown the buffer, at most four times.
template<typename Ch>
bool CxRegSDKT<Ch>::readValue(const Ch* section, const Ch* value, DWORD& type, std::vector<unsigned char>& bytes)
{
    HKEY key = _ChangeSession(section, 0, KEY_READ);
    if (!key)
        return false;
    const StoreText name(value);
    // The value may grow between asking its size and reading it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        if (compat::RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return false;
        bytes.assign(size, 0);
        LONG rc = compat::RegQueryValueEx(key, name, nullptr, &type, bytes.data(), &size);
        if (rc == ERROR_SUCCESS) {
            // The value may also have shrunk since its size was asked, so the surplus zeros are
            // cut off.
            bytes.resize(size);
            return true;
        }
        if (rc != ERROR_MORE_DATA)
            return false;
    }
    return false;
}

template<typename Ch>
int CxRegSDKT<Ch>::writeValue(const Ch* section, const Ch* value, DWORD type, const unsigned char* data, DWORD size)
{
    HKEY key = _ChangeSession(section, 1, KEY_ALL_ACCESS);
    if (!key)
        return 0;
    return compat::RegSetValueEx(key, StoreText(value), 0, type, data, size) == ERROR_SUCCESS ? 1 : 0;
}

// Looks without creating. An empty section asks for the base key itself.
template<typename Ch>
int CxRegSDKT<Ch>::IsSessionExist(const Ch* section)
{
    return _ChangeSession(section, 0, KEY_QUERY_VALUE) ? 1 : 0;
}

// The result alone cannot tell a missing value from a stored one equal to the default; the form
// with out can.
template<typename Ch>
int CxRegSDKT<Ch>::GetProfileIntW(const Ch* section, const Ch* value, int defaultValue)
{
    int number = defaultValue;
    GetProfileIntW(section, value, defaultValue, &number);
    return number;
}

template<typename Ch>
int CxRegSDKT<Ch>::GetProfileIntW(const Ch* section, const Ch* value, int defaultValue, int* out)
{
    if (!out)
        return 0;
    *out = defaultValue;
    DWORD type = 0;
    std::vector<unsigned char> bytes;
    // Only the size is checked, not the type. Shorter values are widened with zeros: bytes 2C 01
    // give 300, and an empty value reads as 0 with result 1.
    if (!readValue(section, value, type, bytes) || bytes.size() > 4)
        return 0;
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        number |= std::uint32_t(bytes[i]) << (8 * i);
    *out = int(number);
    return 1;
}

// The default stands in only for a value that cannot be read; a stored empty text comes back
// empty.
template<typename Ch>
CxStringT<Ch> CxRegSDKT<Ch>::GetProfileStringW(const Ch* section, const Ch* value, const Ch* defaultValue)
{
    DWORD type = 0;
    std::vector<unsigned char> bytes;
    if (!readValue(section, value, type, bytes))
        return String(defaultValue);
    const std::basic_string<Ch> text = fromStore<Ch>(bytesText(bytes));
    return String(text.c_str(), int(text.size()));
}

template<typename Ch>
DWORD CxRegSDKT<Ch>::GetProfileStringW(
    const Ch* section, const Ch* value, const Ch* defaultValue, Ch* buffer, DWORD size)
{
    if (!buffer)
        return 0;
    // The default goes in first, so a failed read leaves it in the buffer and its length in
    // written.
    DWORD written = copyText(regView(defaultValue), buffer, size);
    DWORD type = 0;
    std::vector<unsigned char> bytes;
    if (readValue(section, value, type, bytes)) {
        const std::basic_string<Ch> text = fromStore<Ch>(bytesText(bytes));
        written = copyText(std::basic_string_view<Ch>(text), buffer, size);
    }
    return written;
}

// Both out and a given defaultValue must span size bytes. A stored value shorter than size
// replaces only the front: with 3 bytes stored and size 8 the result is 3, and bytes 3 to 7 keep
// the default.
template<typename Ch>
DWORD CxRegSDKT<Ch>::GetProfileBinary(
    const Ch* section, const Ch* value, const unsigned char* defaultValue, unsigned char* out, DWORD size)
{
    if (!out)
        return 0;
    if (defaultValue)
        std::memcpy(out, defaultValue, size);
    DWORD type = 0;
    std::vector<unsigned char> bytes;
    if (!readValue(section, value, type, bytes))
        return size;
    DWORD n = DWORD(std::min<std::size_t>(bytes.size(), size));
    if (n)
        std::memcpy(out, bytes.data(), n);
    return n;
}

template<typename Ch>
DWORD CxRegSDKT<Ch>::GetProfileMultiString(const Ch* section, const Ch* value, unsigned char* data)
{
    DWORD type = 0;
    std::vector<unsigned char> bytes;
    if (!readValue(section, value, type, bytes) || type != REG_MULTI_SZ)
        return 0;
    if (data && !bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    return DWORD(bytes.size());
}

template<typename Ch>
int CxRegSDKT<Ch>::GetProfileGroup(
    const Ch* section, const Ch* group, const Ch* defaultValue, Ch** array, DWORD count, DWORD size)
{
    if (!array)
        return 0;
    // Every buffer gets the default first, so those beyond the stored count hold it too: with
    // count 5 and 2 texts stored, buffers 2 to 4 keep it.
    for (DWORD i = 0; i < count; ++i)
        copyText(regView(defaultValue), array[i], size);
    const String groupSection = groupSectionOf(section, group);
    // Without a stored count, all count names are tried, each falling back to the default.
    long long n = GetProfileIntW(groupSection, groupCountName<Ch>(), int(count));
    n = std::min<long long>(n, count);
    for (long long i = 0; i < n; ++i)
        GetProfileStringW(groupSection, groupElementName<Ch>(i), defaultValue, array[i], size);
    return n > 0 ? 1 : 0;
}

template<typename Ch>
int CxRegSDKT<Ch>::WriteProfileInt(const Ch* section, const Ch* value, int number)
{
    // Unsigned, so that the shifts are plain bit moves for negative numbers too: -2 is stored as
    // FE FF FF FF, which GetProfileIntW puts together again.
    const auto bits = std::uint32_t(number);
    const unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
        static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
    return writeValue(section, value, REG_DWORD, bytes, 4);
}

template<typename Ch>
int CxRegSDKT<Ch>::WriteProfileStringW(const Ch* section, const Ch* value, const Ch* text)
{
    auto bytes = textBytes(text);
    return writeValue(section, value, REG_SZ, bytes.data(), DWORD(bytes.size()));
}

template<typename Ch>
int CxRegSDKT<Ch>::WriteProfileBinary(const Ch* section, const Ch* value, const unsigned char* data, DWORD size)
{
    return writeValue(section, value, REG_BINARY, data, size);
}

template<typename Ch>
int CxRegSDKT<Ch>::WriteProfileMultiString(const Ch* section, const Ch* value, const unsigned char* data, int size)
{
    // As a DWORD, -1 would turn into a size of 4294967295.
    if (size < 0)
        return 0;
    return writeValue(section, value, REG_MULTI_SZ, data, DWORD(size));
}

template<typename Ch>
int CxRegSDKT<Ch>::writeGroup(const Ch* section, const Ch* group, const Ch* const* texts, DWORD count)
{
    const String groupSection = groupSectionOf(section, group);
    // Clears the texts of a longer earlier group, which would otherwise stay behind the new ones.
    // The result is ignored because the group may not exist yet.
    RemoveSessionKey(groupSection, nullptr);
    int ok = WriteProfileInt(groupSection, groupCountName<Ch>(), int(count));
    for (DWORD i = 0; i < count; ++i) {
        // One failed text makes the result 0, but the remaining ones are still written.
        if (!WriteProfileStringW(groupSection, groupElementName<Ch>(i), texts[i]))
            ok = 0;
    }
    // An empty group is stored with count 0, yet the result is 0.
    return ok && count > 0 ? 1 : 0;
}

template<typename Ch>
int CxRegSDKT<Ch>::WriteProfileGroup(const Ch* section, const Ch* group, const Ch** texts, DWORD count)
{
    // Null texts write an empty group, which still removes the old one.
    if (!texts)
        count = 0;
    return writeGroup(section, group, texts, count);
}

template<typename Ch>
int CxRegSDKT<Ch>::RemoveSessionKey(const Ch* section, const Ch* value)
{
    if (!isEmptyText(value)) {
        HKEY key = _ChangeSession(section, 0, KEY_ALL_ACCESS);
        return key && compat::RegDeleteValue(key, StoreText(value)) == ERROR_SUCCESS ? 1 : 0;
    }
    // Opening proves that the key exists and leaves its full path in m_strOpenPath. With a base
    // path set, an empty section means the base key, and that whole tree goes.
    if (!_ChangeSession(section, 0, KEY_ALL_ACCESS))
        return 0;
    String path = m_strOpenPath;
    // An empty path is the root key itself, which is never removed.
    if (path.IsEmpty())
        return 0;
    // The path was copied above because the session is now forgotten; our own handle is closed
    // before the key under it is deleted.
    _CloseSession();
    m_strOpenPath.Empty();
    m_strOpenSection.Empty();
    m_dwOpenAccess = 0;
    // One step for the whole tree, so no other process sees it half-removed.
    return compat::RegDeleteTree(m_hRoot, StoreText(static_cast<const Ch*>(path))) == ERROR_SUCCESS ? 1 : 0;
}

template<typename Ch>
int CxRegSDKT<Ch>::GetProfileMultiString(const Ch* section, const Ch* value, StringList& list)
{
    // The list is emptied even when the read then fails.
    list.RemoveAll();
    DWORD type = 0;
    std::vector<unsigned char> bytes;
    if (!readValue(section, value, type, bytes) || type != REG_MULTI_SZ)
        return 0;
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char16_t unit = char16_t(bytes[i] | (bytes[i + 1] << 8));
        if (unit != 0) {
            text.push_back(unit);
            continue;
        }
        // An empty text is the list's end.
        if (text.empty())
            break;
        list.AddTail(fromStore<Ch>(text).c_str());
        text.clear();
    }
    // Takes in a last text that the stored bytes end without a closing 0.
    if (!text.empty())
        list.AddTail(fromStore<Ch>(text).c_str());
    return 1;
}

template<typename Ch>
int CxRegSDKT<Ch>::WriteProfileMultiString(const Ch* section, const Ch* value, StringList& list)
{
    // An empty list writes nothing: a value already stored stays as it is, and the result is still
    // 1.
    if (list.IsEmpty())
        return 1;
    std::u16string units;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        String text = list.GetNext(pos);
        // An empty text would read back as the end of the list, hiding those after it.
        if (text.IsEmpty())
            continue;
        units.append(StoreText(static_cast<const Ch*>(text)));
        units.push_back(0);
    }
    // The extra 0 ends the list: "ab" and "c" become a b 0 c 0 0, 6 units or 12 bytes.
    units.push_back(0);
    if (units.size() > kMaxMultiStringUnits)
        return 0;
    std::vector<unsigned char> bytes;
    for (char16_t unit : units) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return writeValue(section, value, REG_MULTI_SZ, bytes.data(), DWORD(bytes.size()));
}

template<typename Ch>
int CxRegSDKT<Ch>::GetProfileGroup(const Ch* section, const Ch* group, const Ch* defaultValue, StringList& list)
{
    const String groupSection = groupSectionOf(section, group);
    long long n = GetProfileIntW(groupSection, groupCountName<Ch>(), 0);
    // A missing count and a stored 0 look alike here. The default is added to whatever the list
    // already holds; only the path below clears it first.
    if (n == 0) {
        list.AddTail(defaultValue);
        return 0;
    }
    list.RemoveAll();
    n = std::min(n, kMaxGroupTexts);
    for (long long i = 0; i < n; ++i)
        list.AddTail(GetProfileStringW(groupSection, groupElementName<Ch>(i), defaultValue));
    return 1;
}

template<typename Ch>
int CxRegSDKT<Ch>::WriteProfileGroup(const Ch* section, const Ch* group, StringList& list)
{
    std::vector<String> texts;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        texts.push_back(list.GetNext(pos));
    // Pointers are taken only once texts is complete, since a growing vector may move its strings
    // and leave earlier pointers dangling.
    std::vector<const Ch*> pointers;
    for (const String& text : texts)
        pointers.push_back(text);
    return writeGroup(section, group, pointers.data(), DWORD(pointers.size()));
}

// Lists the direct subkeys only, not those further down.
template<typename Ch>
int CxRegSDKT<Ch>::GetSubkeyNames(const Ch* section, StringList& list)
{
    list.RemoveAll();
    HKEY key = _ChangeSession(section, 0, KEY_READ);
    if (!key)
        return 0;
    char16_t name[compat::kRegMaxKeyName + 1];
    for (DWORD index = 0;; ++index) {
        // Set anew each round: the call takes the buffer's room in length and overwrites it with
        // the name's length.
        DWORD length = compat::kRegMaxKeyName + 1;
        if (compat::RegEnumKeyEx(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        list.AddTail(fromStore<Ch>(std::u16string_view(name, length)).c_str());
    }
    return 1;
}

// The member definitions are in this source, not in the header, so other sources link against this
// instantiation, made for the one width being built.
template class BASALTU_EXPORT CxRegSDKT<basalt::detail::BuildUnit>;
