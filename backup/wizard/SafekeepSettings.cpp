/*
 * Each reader and writer builds a fresh CxRegSDK for its one value, so no settings object is kept
 * between calls.
 */
#include "backup/wizard/SafekeepSettings.h"

#include "datamodel/SundrixGlobals.h"

namespace safekeep {

CxRegSDK SafekeepSettings()
{
    std::u16string root(static_cast<const char16_t*>(g_szRegRootPath));
    // With the root global empty a fixed root takes its place, so the key never starts at a bare
    // "\GUI".
    if (root.empty())
        root = u"Software\\Veltrax\\Verdigo";
    return CxRegSDK(HKEY_CURRENT_USER, (root + u"\\GUI\\V2P1\\[Safekeep]").c_str());
}

std::u16string ReadLastBackupFile()
{
    return static_cast<const char16_t*>(SafekeepSettings().GetProfileStringW(u"", kLastBackupFile, u""));
}

std::uint32_t ReadLastBackupOption(std::uint32_t fallback)
{
    // A fallback of 0x80000000 goes in as a negative int and converts back to the same mask.
    return static_cast<std::uint32_t>(SafekeepSettings().GetProfileIntW(u"", kLastBackupOption, int(fallback)));
}

void WriteLastBackupFile(const std::u16string& path)
{
    SafekeepSettings().WriteProfileStringW(u"", kLastBackupFile, path.c_str());
}

void WriteLastBackupOption(std::uint32_t modules)
{
    SafekeepSettings().WriteProfileInt(u"", kLastBackupOption, int(modules));
}

} // namespace safekeep
