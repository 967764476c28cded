/*
 * Reads the synchronisation's settings from the current user's key for the phone model, and
 * derives from them the file and folder names a run uses. The mapping file's name carries model,
 * IMEI and a folder checksum, so different phones get separate tables, and different Outlook
 * folders normally do too. The functions share no state of their own and can be called in any
 * order.
 */
#include "sync/Bookmesh/core/PbSyncSettings.h"

#include "compat/win/Paths.h"
#include "datamodel/Checksums.h"
#include "sdk/CxRegSDK.h"
#include "sdk/PathHelpers.h"

#include <cstdio>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace bookmesh {

namespace {

constexpr char16_t kPimSection[] = u"[PimSync]";
constexpr char16_t kPbSection[] = u"[PbSync]";

} // namespace

std::u16string SettingsKey(std::u16string_view model)
{
    return u"Software\\Veltrax\\Verdigo\\GUI\\V2P1\\" + std::u16string(model);
}

// 0x20001 gives display mode 0x20000 and rule 1. A plain 2 gives display mode 0 and rule 2.
void SplitConflictOption(std::uint32_t value, int& rule, std::uint32_t& displayMode)
{
    displayMode = 0;
    if (value > 0xFFFF) {
        displayMode = value & 0xFFFF0000u;
        value &= 0x0F;
    }
    rule = static_cast<int>(value);
}

PbSyncSettings ReadPbSyncSettings(std::u16string_view model)
{
    CxRegSDK key(HKEY_CURRENT_USER, SettingsKey(model).c_str());
    PbSyncSettings settings;
    const auto conflict = static_cast<std::uint32_t>(key.GetProfileIntW(kPimSection, u"ConflictOption", 0));
    SplitConflictOption(conflict, settings.conflictRule, settings.displayMode);
    settings.folder = static_cast<const char16_t*>(key.GetProfileStringW(kPbSection, u"Folder", u""));
    settings.syncTarget = key.GetProfileIntW(kPbSection, u"SyncTarget", 0);
    settings.quickSync = key.GetProfileIntW(kPbSection, u"QuickSync", 0) != 0;
    // With nothing stored, new entries are added but deletions stay off.
    settings.addNew = key.GetProfileIntW(kPbSection, u"AddNew", 1) != 0;
    settings.doDelete = key.GetProfileIntW(kPbSection, u"DoDelete", 0) != 0;
    settings.account = static_cast<const char16_t*>(key.GetProfileStringW(kPbSection, u"Account", u""));
    return settings;
}

std::uint16_t FolderChecksum(int target, std::u16string_view folder)
{
    if (target != 1)
        return 0;
    std::vector<unsigned char> bytes;
    bytes.reserve(folder.size() * 2);
    // Low byte first whatever the host's byte order, so a folder keeps its checksum and with it
    // its mapping file.
    for (char16_t unit : folder) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return ComputeFCS(bytes.data(), static_cast<unsigned>(bytes.size()));
}

// Target 0, model "M1" and IMEI "123" give "V95OLE-M1-123-0000.pb". An embedded NUL is tested
// separately, because the name check receives a C string and would see only the part before it.
std::optional<fs::path> MappingFilePath(const fs::path& syncFolder, std::u16string_view model, std::u16string_view imei,
    int target, std::u16string_view folder)
{
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%04X", unsigned(FolderChecksum(target, folder)));
    std::u16string name = target == 1 ? u"V95OL-" : u"V95OLE-";
    name += model;
    name += u'-';
    name += imei;
    name += u'-';
    for (const char* digit = checksum; *digit; ++digit)
        name += char16_t(*digit);
    name += u".pb";
    // Model and IMEI come from the phone.
    if (name.find(u'\0') != std::u16string::npos || !CheckFileNameOnly(name.c_str()))
        return std::nullopt;
    return syncFolder / fs::path(name);
}

fs::path SyncFolder()
{
    return compat::dataFolder() / "Sync";
}

fs::path ThumbFolder()
{
    return compat::dataFolder() / "PbSync" / "Thumb";
}

bool CreateDirectoryPath(const fs::path& folder)
{
    std::error_code error;
    // The result is not used, since it is also false for a folder that already existed. The test
    // below decides.
    fs::create_directories(folder, error);
    return fs::is_directory(folder, error);
}

} // namespace bookmesh
