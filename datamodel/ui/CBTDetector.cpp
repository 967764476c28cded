/*
 * Finds a Bluetooth serial port number by following the rule file's sections into the registry
 * store. GetBTComPort searches the handset model's section and then the profile's; _GetBTComPort
 * takes a section's numbered rules in order and stops at the first that gives a port.
 * _GetSearchMethod turns a rule section into a Rule, and _IsRegValueFound tests that rule's key
 * and, if the rule asks, the keys below it. The rule file path, and the model if one is wanted,
 * must be set before the search.
 */
#include "datamodel/ui/CBTDetector.h"

#include "sdk/ProfileFile.h"

#include <string>
#include <vector>

namespace {

constexpr int kTextLimit = 2047; // the rule file's 2048-unit buffer
// In bytes. Key::read offers a buffer of this size, and a value that does not fit counts as
// unreadable.
constexpr DWORD kValueLimit = 1024;
// Deeper trees are no stack's layout; the limit keeps a looping or huge
// store from stalling the panel.
constexpr int kSearchDepth = 16;
constexpr char16_t kToshibaPorts[] = u"Software\\Toshiba\\BluetoothStack\\V1.0\\LocalCOM";

// A key of the store, closed when it goes.
class Key
{
public:
    // A failed open leaves a null handle, so callers check open() before they use read() or
    // subkeys().
    Key(const CxString& path)
    {
        if (compat::RegOpenKeyEx(HKEY_CURRENT_USER, static_cast<const char16_t*>(path), 0, KEY_READ, &m_key)
            != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~Key()
    {
        if (m_key)
            compat::RegCloseKey(m_key);
    }
    // A copy would close the same handle a second time.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    bool open() const { return m_key != nullptr; }

    // type and data describe the value only when this returns true. size goes in as the room
    // offered and comes back as the bytes used, to which data is then cut.
    bool read(const CxString& name, DWORD& type, std::vector<BYTE>& data) const
    {
        data.assign(kValueLimit, 0);
        DWORD size = kValueLimit;
        if (compat::RegQueryValueEx(m_key, static_cast<const char16_t*>(name), nullptr, &type, data.data(), &size)
            != ERROR_SUCCESS)
            return false;
        data.resize(size);
        return true;
    }

    std::vector<CxString> subkeys() const
    {
        std::vector<CxString> names;
        for (DWORD i = 0;; ++i) {
            char16_t name[compat::kRegMaxKeyName + 1];
            // The call overwrites length with the name's length, so the full room has to be set
            // again on each pass.
            DWORD length = compat::kRegMaxKeyName + 1;
            if (compat::RegEnumKeyEx(m_key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.emplace_back(name, static_cast<int>(length));
        }
        return names;
    }

private:
    HKEY m_key = nullptr;
};

// A text value as 8-bit or UTF-16 units, up to its first NUL.
std::u16string textOf(DWORD type, const std::vector<BYTE>& data)
{
    std::u16string text;
    bool wide = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
    // Other types can hold UTF-16 too: 43 00 4F 00 has an even size and a zero second byte and is
    // read as wide, while 43 4F 4D 37 is read as the 8-bit text "COM7".
    if (!wide && data.size() >= 2 && data.size() % 2 == 0 && data[1] == 0 && data[0] != 0)
        wide = true;
    if (wide) {
        // Units are stored low byte first; an odd last byte is left out.
        for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
            const char16_t unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
            if (unit == 0)
                break;
            text.push_back(unit);
        }
    } else {
        for (BYTE b : data) {
            if (b == 0)
                break;
            text.push_back(static_cast<char16_t>(b));
        }
    }
    return text;
}

// _wtoi: leading spaces, a sign, decimal digits.
bool parseNumber(std::u16string_view text, int& out)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    long long value = 0;
    std::size_t digits = 0;
    // Stopping once value reaches the int maximum keeps long digit strings from overflowing the
    // long long. 2147483648 leaves the loop too large and is refused below. Text after the digits
    // is ignored, so "7:" gives 7.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && value < 0x7FFFFFFF; ++i, ++digits)
        value = value * 10 + (text[i] - u'0');
    if (digits == 0 || value > 0x7FFFFFFF)
        return false;
    out = static_cast<int>(negative ? -value : value);
    return true;
}

// "COM7" and the like: the number after a three-character prefix.
bool portFromText(const std::u16string& text, int& port)
{
    // "COM" has nothing left to parse and fails; "COM-1" parses but is refused as negative.
    return text.size() > 3 && parseNumber(std::u16string_view(text).substr(3), port) && port >= 0;
}

CxString readText(DWORD handle, const CxString& section, const char16_t* key)
{
    CxString text = RD_STRING(static_cast<const char16_t*>(section), key, u"", handle, false);
    return text.GetLength() > kTextLimit ? text.Left(kTextLimit) : text;
}

// Closes the rule file however the search ends.
class RuleFile
{
public:
    // A handle of 0 means the file did not open, and the destructor then ends nothing.
    explicit RuleFile(const CxString& path)
        : m_handle(RD_BEGIN(static_cast<const char16_t*>(path), false))
    { }
    ~RuleFile()
    {
        if (m_handle)
            RD_END(m_handle);
    }
    RuleFile(const RuleFile&) = delete;
    RuleFile& operator=(const RuleFile&) = delete;
    DWORD handle() const { return m_handle; }

private:
    DWORD m_handle;
};

} // namespace

CBTDetector::CBTDetector(int profile)
    : m_profile(profile == 1 ? 1 : 0)
{
    m_profileSection = m_profile == 1 ? u"DUNP" : u"SPP";
}

CBTDetector::~CBTDetector() = default;

int CBTDetector::SetRefFileName(const CxString& path)
{
    m_ruleFile = path;
    return 1;
}

int CBTDetector::SetHandsetModel(const CxString& model)
{
    m_model = model;
    return 1;
}

// The model's rules win over the profile's. The helper's result serves only as a test against
// zero, since a rule hit returns the port number and the Toshiba fallback returns 1; the number
// itself is passed back in port.
int CBTDetector::GetBTComPort(int& port)
{
    if (!m_model.IsEmpty() && _GetBTComPort(m_model, port) != 0)
        return 1;
    return _GetBTComPort(m_profileSection, port) != 0 ? 1 : 0;
}

int CBTDetector::_GetBTComPort(const CxString& section, int& port)
{
    if (m_ruleFile.IsEmpty() || section.IsEmpty())
        return 0;
    const RuleFile file(m_ruleFile);
    if (file.handle() == 0)
        return 0;
    const int count = static_cast<int>(RD_INT(static_cast<const char16_t*>(section), u"nCount", 0, file.handle()));
    // A count of 0 also skips the Toshiba fallback below.
    if (count == 0)
        return 0;
    for (int i = 1; i <= count; ++i) {
        CxString ruleSection;
        // Rules are numbered from 1, so the first one of section "SPP" is "SPP.DEVICE1".
        ruleSection.Format(u"%s.%s%d", static_cast<const char16_t*>(section), u"DEVICE", i);
        Rule rule;
        // A rule with an unknown root is passed over, and the next number is tried.
        if (!_GetSearchMethod(file.handle(), ruleSection, rule))
            continue;
        int found = -1;
        if (_IsRegValueFound(rule, found)) {
            port = found;
            return found;
        }
    }
    // This runs for the model's section as well, so a Toshiba port can be returned before the
    // profile's rules are read.
    if (m_profile == 0) {
        int found = -1;
        if (_IsToshibaIPCN075A(found)) {
            port = found;
            return 1;
        }
    }
    return 0;
}

// Rewrites RegPath for the store: "HKEY_CURRENT_USER\Software\X" becomes "Software\X", while a
// machine path keeps its root name as the first key. The lengths 17 and 18 are those of the two
// root names.
bool CBTDetector::_GetSearchMethod(unsigned long profileHandle, const CxString& ruleSection, Rule& rule)
{
    const DWORD handle = static_cast<DWORD>(profileHandle);
    const CxString place = readText(handle, ruleSection, u"RegPath");
    static constexpr char16_t kUser[] = u"HKEY_CURRENT_USER";
    static constexpr char16_t kMachine[] = u"HKEY_LOCAL_MACHINE";
    const auto rest = [&](int rootLength) {
        CxString path = place.Mid(rootLength);
        // Leading separators go, so that joining with the branch name gives exactly one.
        while (!path.IsEmpty() && (path.GetAt(0) == u'\\' || path.GetAt(0) == u'/'))
            path = path.Mid(1);
        return path;
    };
    if (place.Left(17) == CxString(kUser)) {
        rule.keyPath = rest(17);
    } else if (place.Left(18) == CxString(kMachine)) {
        const CxString below = rest(18);
        rule.keyPath = below.IsEmpty() ? CxString(kMachineBranch) : CxString(kMachineBranch) + u"\\" + below;
    } else {
        return false;
    }
    rule.valueName = readText(handle, ruleSection, u"RegKey");
    rule.conditionName = readText(handle, ruleSection, u"ConRegKey");
    rule.conditionValue = readText(handle, ruleSection, u"ConRegValue");
    rule.dataType = static_cast<int>(RD_INT(static_cast<const char16_t*>(ruleSection), u"RegDataType", 0, handle));
    rule.searchSubPath
        = static_cast<int>(RD_INT(static_cast<const char16_t*>(ruleSection), u"SearchSubPath", 0, handle));
    return true;
}

bool CBTDetector::_IsRegValueFound(const Rule& rule, int& port)
{
    port = -1;
    if (_IsRegValueCurPathFound(rule.keyPath, rule, port))
        return true;
    return rule.searchSubPath != 0 && searchBelow(rule.keyPath, rule, port, 0);
}

// Walks depth first: a child is tested before its own subkeys, and those before the next sibling.
// depth is 0 at the rule's key, so keys down to 16 levels below it are tested.
bool CBTDetector::searchBelow(const CxString& keyPath, const Rule& rule, int& port, int depth)
{
    if (depth >= kSearchDepth)
        return false;
    // The names are copied and the key closed before descending, so the recursion holds no chain
    // of open keys.
    std::vector<CxString> names;
    {
        const Key key(keyPath);
        if (!key.open())
            return false;
        names = key.subkeys();
    }
    for (const CxString& name : names) {
        const CxString child = keyPath.IsEmpty() ? name : keyPath + u"\\" + name;
        if (_IsRegValueCurPathFound(child, rule, port) || searchBelow(child, rule, port, depth + 1))
            return true;
    }
    return false;
}

bool CBTDetector::_IsRegValueCurPathFound(const CxString& keyPath, const Rule& rule, int& port)
{
    const Key key(keyPath);
    if (!key.open())
        return false;
    DWORD type = 0;
    std::vector<BYTE> data;
    // The condition applies only when both its name and its value are given; it must then hold in
    // the same key as the port value.
    if (!rule.conditionName.IsEmpty() && !rule.conditionValue.IsEmpty()) {
        if (!key.read(rule.conditionName, type, data))
            return false;
        const std::u16string expected(static_cast<const char16_t*>(rule.conditionValue));
        // Numbers are compared by value: "1" matches the bytes 01 00 00 00, and "-1" matches FF FF
        // FF FF.
        if (type == REG_DWORD) {
            int wanted = 0;
            if (data.size() < 4 || !parseNumber(expected, wanted))
                return false;
            const DWORD value = data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24;
            if (value != static_cast<DWORD>(wanted))
                return false;
        } else if (textOf(type, data) != expected) {
            return false;
        }
    }
    if (!key.read(rule.valueName, type, data))
        return false;
    int found = -1;
    // Type 0 takes the first two bytes as a number, low byte first, so 0C 01 gives 268. Other
    // types are read as text such as "COM7".
    if (rule.dataType == 0) {
        if (data.size() < 2)
            return false;
        found = data[0] | data[1] << 8;
    } else if (data.size() <= 3 || !portFromText(textOf(type, data), found)) {
        return false;
    }
    // Written on success alone, so a failed key leaves the caller's -1 in place while the walk
    // goes on.
    port = found;
    return true;
}

// The port number comes from the name of a subkey, such as "COM7"; the "Owner" value tells whether
// the entry counts.
bool CBTDetector::_IsToshibaIPCN075A(int& port)
{
    port = -1;
    std::vector<CxString> names;
    {
        const Key ports{CxString(kToshibaPorts)};
        if (!ports.open())
            return false;
        names = ports.subkeys();
    }
    for (const CxString& name : names) {
        const Key key(CxString(kToshibaPorts) + u"\\" + name);
        DWORD type = 0;
        std::vector<BYTE> data;
        if (!key.open() || !key.read(CxString(u"Owner"), type, data))
            continue;
        if (textOf(type, data) != u"BluetoothSettings")
            continue;
        const std::u16string text(static_cast<const char16_t*>(name));
        // The first entry with the right owner settles the search, even when its name holds no
        // number.
        return portFromText(text, port);
    }
    return false;
}
