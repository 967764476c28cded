/*
 * Gives the registry store typed reads and writes with UTF-8 names on top of CxRegSDK. Reads pass
 * through ReadRaw, which opens the subkey with Open and fetches the bytes; ReadDword and ReadText
 * then interpret them or fall back to the caller's default. Writing and deleting do not use Open
 * but hand converted names to the base class.
 */
#include "setup/cdinstall/shared/CRegistryKey.h"

#include "compat/win/TextCodec.h"

#include <cstring>

namespace setup {

namespace {

// A null pointer becomes an empty text, so the methods below accept null names.
std::u16string wide(const char* text)
{
    return compat::utf8ToUtf16(text ? text : "");
}

} // namespace

CRegistryKey::CRegistryKey(HKEY root, const char* basePath)
    : CxRegSDK(root, wide(basePath).c_str())
{ }

CRegistryKey::~CRegistryKey() = default;

HKEY CRegistryKey::Open(const char* subkey, bool create, DWORD access)
{
    return _ChangeSession(wide(subkey).c_str(), create ? 1 : 0, access);
}

void CRegistryKey::Close()
{
    // Without an open key the next Open opens afresh.
    _CloseSession();
}

bool CRegistryKey::ReadRaw(const char* subkey, const char* valueName, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    HKEY key = Open(subkey, false, KEY_READ);
    if (!key)
        return false;
    const std::u16string name = wide(valueName);
    // The value may grow between asking its size and reading it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Each round asks the size anew. If a value grows from 4 to 12 bytes in between, the read
        // reports ERROR_MORE_DATA and the next round allocates 12; other errors end the loop.
        DWORD type = 0;
        DWORD size = 0;
        if (compat::RegQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return false;
        bytes.assign(size, 0);
        const LONG rc = compat::RegQueryValueEx(key, name.c_str(), nullptr, &type, bytes.data(), &size);
        if (rc == ERROR_SUCCESS) {
            // The value may also have shrunk, so the buffer is cut to what was really read.
            bytes.resize(size);
            return true;
        }
        if (rc != ERROR_MORE_DATA)
            break;
    }
    bytes.clear();
    return false;
}

DWORD CRegistryKey::ReadDword(const char* subkey, const char* valueName, DWORD defaultValue)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadRaw(subkey, valueName, bytes) || bytes.empty())
        return defaultValue;
    DWORD value = 0;
    // The lowest byte comes first: 10 27 gives 0x2710, or 10000. Shorter values leave the upper
    // bytes 0.
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i)
        value |= DWORD(bytes[i]) << (8 * i);
    return value;
}

std::string CRegistryKey::ReadText(const char* subkey, const char* valueName, const char* defaultValue)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadRaw(subkey, valueName, bytes))
        return defaultValue ? defaultValue : "";
    // The store keeps texts as UTF-16LE with their terminating 0.
    std::u16string text;
    // Stopping at i + 1 leaves out an odd last byte.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(char16_t(bytes[i] | (bytes[i + 1] << 8)));
    // Cuts at the first 0, so the terminator and anything behind it stay out of the result.
    text.resize(std::u16string_view(text.c_str()).size());
    return compat::utf16ToUtf8(text);
}

bool CRegistryKey::WriteText(const char* subkey, const char* valueName, const char* text)
{
    return WriteProfileStringW(wide(subkey).c_str(), wide(valueName).c_str(), wide(text).c_str()) != 0;
}

bool CRegistryKey::WriteDword(const char* subkey, const char* valueName, DWORD value)
{
    return WriteProfileInt(wide(subkey).c_str(), wide(valueName).c_str(), int(value)) != 0;
}

bool CRegistryKey::Delete(const char* subkey, const char* valueName)
{
    // A null value name works like an empty one and removes the whole subkey, so callers must be
    // sure the name is filled when they mean one value.
    return RemoveSessionKey(wide(subkey).c_str(), valueName && *valueName ? wide(valueName).c_str() : nullptr) != 0;
}

} // namespace setup
