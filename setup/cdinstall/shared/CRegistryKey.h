// One root key and base path of the registry store with one subkey kept open,
// reopened only when another subkey or more access is asked for. Names and
// texts are UTF-8. Values that were machine-wide elsewhere (the installer's
// Exit, Reboot and TempDir) live under the same names in the user's store:
// kMachineRoot says so where they are used. One thread at a time per object.
#pragma once

#include "sdk/CxRegSDK.h"

#include <cstdint>
#include <string>
#include <vector>

namespace setup {

inline const HKEY kMachineRoot = HKEY_CURRENT_USER;

class CRegistryKey : private CxRegSDK
{
public:
    CRegistryKey(HKEY root, const char* basePath);
    ~CRegistryKey() override;
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    // The open key, or null.
    HKEY Open(const char* subkey, bool create, DWORD access);
    void Close();
    // The value's bytes; false (and no bytes) when it cannot be read.
    bool ReadRaw(const char* subkey, const char* valueName, std::vector<std::uint8_t>& bytes);
    // At most four bytes of the value whatever its type; the default when unreadable.
    DWORD ReadDword(const char* subkey, const char* valueName, DWORD defaultValue);
    std::string ReadText(const char* subkey, const char* valueName, const char* defaultValue);
    bool WriteText(const char* subkey, const char* valueName, const char* text);
    bool WriteDword(const char* subkey, const char* valueName, DWORD value);
    // The value, or with an empty name the subkey and all below it.
    bool Delete(const char* subkey, const char* valueName);
};

} // namespace setup
