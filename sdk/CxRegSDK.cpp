#include "sdk/CxRegSDK.h"

#include "sdk/CxStringList.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Longest multi-string a list is written as, in units with every 0.
constexpr std::size_t kMaxMultiStringUnits = 780;
// A group count read back from the store is bounded, so a damaged count
// cannot make a reader fill memory with defaults.
constexpr long long kMaxGroupTexts = 65536;

const char16_t* skipBackslashes(const char16_t* section)
{
    if (!section)
        return u"";
    while (*section == u'\\')
        ++section;
    return section;
}

bool isEmpty(const char16_t* text)
{
    return !text || !*text;
}

std::vector<unsigned char> textBytes(const char16_t* text)
{
    std::vector<unsigned char> bytes;
    for (const char16_t* p = text ? text : u""; *p; ++p) {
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

// Copies text cut to size - 1 units and a 0 unit; the units written with the 0.
DWORD copyText(std::u16string_view text, char16_t* buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return DWORD(n + 1);
}

} // namespace

HKEY OpenRegHKey(HKEY parent, const char16_t* subkey, int create, DWORD access)
{
    if (!parent)
        return nullptr;
    if (isEmpty(subkey))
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

int CloseRegHKey(HKEY key)
{
    compat::RegFlushKey(key);
    return compat::RegCloseKey(key) == ERROR_SUCCESS ? 1 : 0;
}

CxRegSDK::CxRegSDK(HKEY root, const char16_t* basePath)
    : m_hRoot(root)
{
    SetCurrentRoot(basePath);
}

CxRegSDK::CxRegSDK(const CxRegSDK& other)
    : m_hRoot(other.m_hRoot)
{
    SetCurrentRoot(other.m_strBasePath);
}

CxRegSDK& CxRegSDK::operator=(const CxRegSDK& other)
{
    if (this != &other) {
        _CloseSession();
        m_hRoot = other.m_hRoot;
        SetCurrentRoot(other.m_strBasePath);
    }
    return *this;
}

CxRegSDK::~CxRegSDK()
{
    _CloseSession();
}

void CxRegSDK::SetCurrentRoot(const char16_t* basePath)
{
    m_strBasePath = isEmpty(basePath) ? u"" : basePath;
    // "@" is no section's name, so the next call opens afresh.
    m_strOpenSection = u"@";
    m_dwOpenAccess = 0;
}

void CxRegSDK::_CloseSession()
{
    if (m_hOpenKey && m_hOpenKey != m_hRoot)
        CloseRegHKey(m_hOpenKey);
    m_hOpenKey = nullptr;
}

HKEY CxRegSDK::_ChangeSession(const char16_t* section, int create, DWORD access)
{
    section = skipBackslashes(section);
    if (!m_hRoot)
        return nullptr;
    if (m_hOpenKey && m_strOpenSection == section && (m_dwOpenAccess & access) == access) {
        // A key deleted meanwhile (by any process) fails the flush and is reopened.
        if (compat::RegFlushKey(m_hOpenKey) == ERROR_SUCCESS)
            return m_hOpenKey;
    }
    _CloseSession();
    m_strOpenSection = section;
    m_dwOpenAccess = access;
    if (m_strBasePath.IsEmpty())
        m_strOpenPath = section;
    else if (!*section)
        m_strOpenPath = m_strBasePath;
    else
        m_strOpenPath.Format(u"%s\\%s", static_cast<const char16_t*>(m_strBasePath), section);
    m_hOpenKey = OpenRegHKey(m_hRoot, m_strOpenPath, create, access);
    if (m_hOpenKey) {
        DWORD longest = 0;
        if (compat::RegQueryInfoKey(m_hOpenKey, nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr)
            == ERROR_SUCCESS)
            m_dwMaxSubkeyName = longest;
        return m_hOpenKey;
    }
    m_strOpenPath.Empty();
    m_strOpenSection.Empty();
    m_dwOpenAccess = 0;
    return nullptr;
}

bool CxRegSDK::readValue(const char16_t* section, const char16_t* value, DWORD& type, std::vector<unsigned char>& bytes)
{
    HKEY key = _ChangeSession(section, 0, KEY_READ);
    if (!key)
        return false;
    // The value may grow between asking its size and reading it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        if (compat::RegQueryValueEx(key, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return false;
        bytes.assign(size, 0);
        LONG rc = compat::RegQueryValueEx(key, value, nullptr, &type, bytes.data(), &size);
        if (rc == ERROR_SUCCESS) {
            bytes.resize(size);
            return true;
        }
        if (rc != ERROR_MORE_DATA)
            return false;
    }
    return false;
}

int CxRegSDK::writeValue(
    const char16_t* section, const char16_t* value, DWORD type, const unsigned char* data, DWORD size)
{
    HKEY key = _ChangeSession(section, 1, KEY_ALL_ACCESS);
    if (!key)
        return 0;
    return compat::RegSetValueEx(key, value, 0, type, data, size) == ERROR_SUCCESS ? 1 : 0;
}

int CxRegSDK::IsSessionExist(const char16_t* section)
{
    return _ChangeSession(section, 0, KEY_QUERY_VALUE) ? 1 : 0;
}

int CxRegSDK::GetProfileIntW(const char16_t* section, const char16_t* value, int defaultValue)
{
    int number = defaultValue;
    GetProfileIntW(section, value, defaultValue, &number);
    return number;
}

int CxRegSDK::GetProfileIntW(const char16_t* section, const char16_t* value, int defaultValue, int* out)
{
    if (!out)
        return 0;
    *out = defaultValue;
    DWORD type = 0;
    std::vector<unsigned char> bytes;
    if (!readValue(section, value, type, bytes) || bytes.size() > 4)
        return 0;
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        number |= std::uint32_t(bytes[i]) << (8 * i);
    *out = int(number);
    return 1;
}

CxString CxRegSDK::GetProfileStringW(const char16_t* section, const char16_t* value, const char16_t* defaultValue)
{
    DWORD type = 0;
    std::vector<unsigned char> bytes;
    if (!readValue(section, value, type, bytes))
        return CxString(defaultValue);
    std::u16string text = bytesText(bytes);
    return CxString(text.c_str(), int(text.size()));
}

DWORD CxRegSDK::GetProfileStringW(
    const char16_t* section, const char16_t* value, const char16_t* defaultValue, char16_t* buffer, DWORD size)
{
    if (!buffer)
        return 0;
    DWORD written = copyText(defaultValue ? std::u16string_view(defaultValue) : std::u16string_view(), buffer, size);
    DWORD type = 0;
    std::vector<unsigned char> bytes;
    if (readValue(section, value, type, bytes))
        written = copyText(bytesText(bytes), buffer, size);
    return written;
}

DWORD CxRegSDK::GetProfileBinary(
    const char16_t* section, const char16_t* value, const unsigned char* defaultValue, unsigned char* out, DWORD size)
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

DWORD CxRegSDK::GetProfileMultiString(const char16_t* section, const char16_t* value, unsigned char* data)
{
    DWORD type = 0;
    std::vector<unsigned char> bytes;
    if (!readValue(section, value, type, bytes) || type != REG_MULTI_SZ)
        return 0;
    if (data && !bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    return DWORD(bytes.size());
}

int CxRegSDK::GetProfileGroup(const char16_t* section, const char16_t* group, const char16_t* defaultValue,
    char16_t** array, DWORD count, DWORD size)
{
    if (!array)
        return 0;
    for (DWORD i = 0; i < count; ++i)
        copyText(defaultValue ? std::u16string_view(defaultValue) : std::u16string_view(), array[i], size);
    CxString groupSection;
    groupSection.Format(u"%s\\%s", skipBackslashes(section), group ? group : u"");
    long long n = GetProfileIntW(groupSection, u"CxGroupCount", int(count));
    n = std::min<long long>(n, count);
    for (long long i = 0; i < n; ++i) {
        CxString name;
        name.Format(u"CxGroupElement%-d", int(i));
        GetProfileStringW(groupSection, name, defaultValue, array[i], size);
    }
    return n > 0 ? 1 : 0;
}

int CxRegSDK::WriteProfileInt(const char16_t* section, const char16_t* value, int number)
{
    const auto bits = std::uint32_t(number);
    const unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
        static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
    return writeValue(section, value, REG_DWORD, bytes, 4);
}

int CxRegSDK::WriteProfileStringW(const char16_t* section, const char16_t* value, const char16_t* text)
{
    auto bytes = textBytes(text);
    return writeValue(section, value, REG_SZ, bytes.data(), DWORD(bytes.size()));
}

int CxRegSDK::WriteProfileBinary(const char16_t* section, const char16_t* value, const unsigned char* data, DWORD size)
{
    return writeValue(section, value, REG_BINARY, data, size);
}

int CxRegSDK::WriteProfileMultiString(
    const char16_t* section, const char16_t* value, const unsigned char* data, int size)
{
    if (size < 0)
        return 0;
    return writeValue(section, value, REG_MULTI_SZ, data, DWORD(size));
}

int CxRegSDK::writeGroup(const char16_t* section, const char16_t* group, const char16_t* const* texts, DWORD count)
{
    CxString groupSection;
    groupSection.Format(u"%s\\%s", skipBackslashes(section), group ? group : u"");
    RemoveSessionKey(groupSection, nullptr);
    int ok = WriteProfileInt(groupSection, u"CxGroupCount", int(count));
    for (DWORD i = 0; i < count; ++i) {
        CxString name;
        name.Format(u"CxGroupElement%-d", int(i));
        if (!WriteProfileStringW(groupSection, name, texts[i]))
            ok = 0;
    }
    return ok && count > 0 ? 1 : 0;
}

int CxRegSDK::WriteProfileGroup(const char16_t* section, const char16_t* group, const char16_t** texts, DWORD count)
{
    if (!texts)
        count = 0;
    return writeGroup(section, group, texts, count);
}

int CxRegSDK::RemoveSessionKey(const char16_t* section, const char16_t* value)
{
    if (!isEmpty(value)) {
        HKEY key = _ChangeSession(section, 0, KEY_ALL_ACCESS);
        return key && compat::RegDeleteValue(key, value) == ERROR_SUCCESS ? 1 : 0;
    }
    if (!_ChangeSession(section, 0, KEY_ALL_ACCESS))
        return 0;
    CxString path = m_strOpenPath;
    // An empty path is the root key itself, which is never removed.
    if (path.IsEmpty())
        return 0;
    _CloseSession();
    m_strOpenPath.Empty();
    m_strOpenSection.Empty();
    m_dwOpenAccess = 0;
    // One step for the whole tree, so no other process sees it half-removed.
    return compat::RegDeleteTree(m_hRoot, path) == ERROR_SUCCESS ? 1 : 0;
}

int CxRegSDK::GetProfileMultiString(const char16_t* section, const char16_t* value, CxStringList& list)
{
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
        list.AddTail(text.c_str());
        text.clear();
    }
    if (!text.empty())
        list.AddTail(text.c_str());
    return 1;
}

int CxRegSDK::WriteProfileMultiString(const char16_t* section, const char16_t* value, CxStringList& list)
{
    if (list.IsEmpty())
        return 1;
    std::u16string units;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        CxString text = list.GetNext(pos);
        if (text.IsEmpty())
            continue;
        units.append(static_cast<const char16_t*>(text), std::size_t(text.GetLength()));
        units.push_back(0);
    }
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

int CxRegSDK::GetProfileGroup(
    const char16_t* section, const char16_t* group, const char16_t* defaultValue, CxStringList& list)
{
    CxString groupSection;
    groupSection.Format(u"%s\\%s", skipBackslashes(section), group ? group : u"");
    long long n = GetProfileIntW(groupSection, u"CxGroupCount", 0);
    if (n == 0) {
        list.AddTail(defaultValue);
        return 0;
    }
    list.RemoveAll();
    n = std::min(n, kMaxGroupTexts);
    for (long long i = 0; i < n; ++i) {
        CxString name;
        name.Format(u"CxGroupElement%-d", int(i));
        list.AddTail(GetProfileStringW(groupSection, name, defaultValue));
    }
    return 1;
}

int CxRegSDK::WriteProfileGroup(const char16_t* section, const char16_t* group, CxStringList& list)
{
    std::vector<CxString> texts;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        texts.push_back(list.GetNext(pos));
    std::vector<const char16_t*> pointers;
    for (const CxString& text : texts)
        pointers.push_back(text);
    return writeGroup(section, group, pointers.data(), DWORD(pointers.size()));
}

int CxRegSDK::GetSubkeyNames(const char16_t* section, CxStringList& list)
{
    list.RemoveAll();
    HKEY key = _ChangeSession(section, 0, KEY_READ);
    if (!key)
        return 0;
    char16_t name[compat::kRegMaxKeyName + 1];
    for (DWORD index = 0;; ++index) {
        DWORD length = compat::kRegMaxKeyName + 1;
        if (compat::RegEnumKeyEx(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        list.AddTail(name);
    }
    return 1;
}
