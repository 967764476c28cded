/*
 * Reads the calendar sync's settings for a phone model from the current user's registry and
 * derives the folders and the mapping file's path from them. The folder setting has two uses: it
 * selects the calendar folder, and its checksum becomes part of the mapping file's name, so a
 * changed folder normally leads to another mapping file.
 */
#include "sync/Datemesh/CalSettings.h"

#include "compat/win/Paths.h"
#include "compat/win/Registry.h"
#include "compat/win/TextCodec.h"
#include "datamodel/Checksums.h"
#include "sdk/CxRegSDK.h"

#include <cstdio>
#include <vector>

namespace datemesh {

namespace {

// A name that comes from the phone stays one file name.
bool plainPart(const std::u16string& text)
{
    if (text == u"." || text == u"..")
        return false;
    for (const char16_t c : text) {
        if (c == u'/' || c == u'\\' || c < 0x20)
            return false;
    }
    return true;
}

} // namespace

std::u16string CalSettingsKey(const std::u16string& model)
{
    return u"Software\\Veltrax\\Verdigo\\GUI\\V2P1\\" + model;
}

// The value 0x10002 splits into flags 0x10000 and option 2; bits 4 to 15 are dropped. A value up
// to 0xFFFF is taken whole, without the mask. A negative value becomes a large DWORD and is split
// as well.
void SplitConflictOption(int value, int& option, DWORD& flags)
{
    const auto raw = static_cast<DWORD>(value);
    if (raw > 0xFFFF) {
        flags = raw & 0xFFFF0000u;
        option = static_cast<int>(raw & 0xF);
    } else {
        flags = 0;
        option = value;
    }
}

CalSyncSettings ReadCalSyncSettings(const std::u16string& model)
{
    CalSyncSettings s;
    const std::u16string key = CalSettingsKey(model);
    CxRegSDK registry(HKEY_CURRENT_USER, key.c_str());
    SplitConflictOption(registry.GetProfileIntW(u"[PimSync]", u"ConflictOption", 0), s.conflictOption, s.progressFlags);
    const CxString folder = registry.GetProfileStringW(u"[CalSync]", u"Folder", u"");
    s.folder = static_cast<const char16_t*>(folder);
    s.beginInterval = registry.GetProfileIntW(u"[CalSync]", u"BeginInterval", 0);
    s.endInterval = registry.GetProfileIntW(u"[CalSync]", u"EndInterval", 1);
    s.hiPriority = registry.GetProfileIntW(u"[CalSync]", u"HiPriority", 0);
    s.quickSync = registry.GetProfileIntW(u"[CalSync]", u"QuickSync", 0);
    return s;
}

std::filesystem::path SyncFolder()
{
    return compat::dataFolder() / "Sync";
}

std::filesystem::path CalendarFolder(const std::u16string& folderSetting)
{
    if (folderSetting.empty())
        return compat::dataFolder() / "Calendar";
    return std::filesystem::path(compat::utf16ToUtf8(folderSetting));
}

std::filesystem::path MappingFilePath(const std::filesystem::path& syncFolder, const std::u16string& model,
    const std::u16string& phoneId, const std::u16string& folderSetting)
{
    // The empty path is the failure signal; PrepareCalSync turns it into the run's problem text.
    if (!plainPart(model) || !plainPart(phoneId))
        return {};
    std::vector<unsigned char> bytes;
    // Each code unit goes in low byte first, so the checksum does not depend on the machine's byte
    // order: the letter A adds 0x41, 0x00.
    for (const char16_t c : folderSetting) {
        bytes.push_back(static_cast<unsigned char>(c));
        bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
    // Without a folder setting the name carries 0000, and ComputeFCS is not called on an empty
    // buffer.
    const unsigned short check
        = folderSetting.empty() ? 0 : ComputeFCS(bytes.data(), static_cast<unsigned>(bytes.size()));
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", check);
    const std::string name
        = "OL-" + compat::utf16ToUtf8(model) + "-" + compat::utf16ToUtf8(phoneId) + "-" + hex + ".cal.calendar";
    return syncFolder / name;
}

} // namespace datemesh
