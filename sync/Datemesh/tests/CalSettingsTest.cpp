// The settings of a run with and without values, the split of the conflict
// option, and the mapping file's name per model, phone and folder setting.
#include "sync/Datemesh/CalSettings.h"

#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/win/Paths.h"
#include "compat/win/Registry.h"
#include "datamodel/Checksums.h"
#include "sdk/CxRegSDK.h"
#include "sdk/tests/support/LogRecorder.h"
#include "sync/Datemesh/CalSync.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(DatemeshSettings, DefaultsAndValues)
{
    auto s = datemesh::ReadCalSyncSettings(u"AndroidME");
    EXPECT_EQ(s.conflictOption, 0);
    EXPECT_EQ(s.progressFlags, 0u);
    EXPECT_TRUE(s.folder.empty());
    EXPECT_EQ(s.beginInterval, 0);
    EXPECT_EQ(s.endInterval, 1);
    EXPECT_EQ(s.hiPriority, 0);
    EXPECT_EQ(s.quickSync, 0);
    EXPECT_EQ(datemesh::MappingFilePath("/s", u"AndroidME", u"35000", s.folder).filename().string(),
        "OL-AndroidME-35000-0000.cal.calendar");

    CxRegSDK registry(HKEY_CURRENT_USER, datemesh::CalSettingsKey(u"AndroidME").c_str());
    registry.WriteProfileInt(u"[PimSync]", u"ConflictOption", 65538);
    registry.WriteProfileStringW(u"[CalSync]", u"Folder", u"/home/u/cal");
    registry.WriteProfileInt(u"[CalSync]", u"BeginInterval", 3);
    registry.WriteProfileInt(u"[CalSync]", u"EndInterval", 7);
    registry.WriteProfileInt(u"[CalSync]", u"HiPriority", 1);
    registry.WriteProfileInt(u"[CalSync]", u"QuickSync", 1);
    s = datemesh::ReadCalSyncSettings(u"AndroidME");
    EXPECT_EQ(s.conflictOption, 2);
    EXPECT_EQ(s.progressFlags, 0x10000u);
    EXPECT_EQ(s.folder, u"/home/u/cal");
    EXPECT_EQ(s.beginInterval, 3);
    EXPECT_EQ(s.endInterval, 7);
    EXPECT_EQ(s.hiPriority, 1);
    EXPECT_EQ(s.quickSync, 1);
    EXPECT_EQ(datemesh::CalendarFolder(s.folder), std::filesystem::path("/home/u/cal"));
    // Another model reads its own key.
    EXPECT_EQ(datemesh::ReadCalSyncSettings(u"Other").conflictOption, 0);

    struct Split
    {
        int value;
        int option;
        DWORD flags;
    };
    for (const Split& c :
        {Split{65538, 2, 0x10000}, Split{65535, 65535, 0}, Split{0x7FFF0001, 1, 0x7FFF0000}, Split{3, 3, 0}}) {
        int option = -1;
        DWORD flags = 1;
        datemesh::SplitConflictOption(c.value, option, flags);
        EXPECT_EQ(option, c.option) << c.value;
        EXPECT_EQ(flags, c.flags) << c.value;
    }
}

TEST(DatemeshSettings, MappingFileNames)
{
    // The folder check is the FCS of the setting's UTF-16LE bytes.
    const auto a = datemesh::MappingFilePath("/s", u"AndroidME", u"35", u"/home/u/cal");
    const auto b = datemesh::MappingFilePath("/s", u"AndroidME", u"35", u"/home/u/other");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), std::filesystem::path("/s"));
    EXPECT_EQ(a.filename().string().substr(0, 16), "OL-AndroidME-35-");
    EXPECT_EQ(a.filename().string().size(), 16u + 4 + 13);
    // "1" as UTF-16LE is 31 00.
    const unsigned char one[] = {0x31, 0x00};
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", ComputeFCS(one, 2));
    EXPECT_EQ(datemesh::MappingFilePath("/s", u"M", u"P", u"1").filename().string(),
        std::string("OL-M-P-") + hex + ".cal.calendar");
    // Names from the phone stay one name.
    EXPECT_TRUE(datemesh::MappingFilePath("/s", u"../x", u"1", u"").empty());
    EXPECT_TRUE(datemesh::MappingFilePath("/s", u"M", u"a/b", u"").empty());
    EXPECT_TRUE(datemesh::MappingFilePath("/s", u"M", u"..", u"").empty());
}

// A run prepared from the shared state: the model and the phone's
// identifier name the mapping file, the settings key is logged, the sync
// folder is made, and the capability's flag 0x100 asks for the calendar to
// be replaced whole.
TEST(DatemeshSettings, APreparedRun)
{
    struct Restore
    {
        std::u16string model = g_szTL_Model.str();
        ~Restore() { g_szTL_Model.set(model.c_str()); }
    } restore;
    g_szTL_Model.set(u"AndroidME");
    for (const std::uint32_t flags : {0x000u, 0x100u}) {
        ME_CAPABILITY cap{};
        commonry::copyText(cap.szDeviceId, std::size(cap.szDeviceId), u"350000000000001");
        cap.dwSyncFlags = flags;
        commonry::publishCapability(cap, commonry::CapabilityTables{});
        LogRecorder log;
        const datemesh::CalSyncRun run = datemesh::PrepareCalSync(nullptr);
        EXPECT_TRUE(run.problem.empty()) << run.problem;
        EXPECT_EQ(log.count(u"ZENTOR_ROOT_PATH=Software\\Veltrax\\Verdigo\\GUI\\V2P1\\AndroidME\n"), 1);
        EXPECT_EQ(run.phoneId, u"350000000000001");
        EXPECT_EQ(run.mappingPath.filename().string(), "OL-AndroidME-350000000000001-0000.cal.calendar");
        EXPECT_EQ(run.mappingPath.parent_path(), datemesh::SyncFolder());
        EXPECT_TRUE(std::filesystem::is_directory(run.syncFolder));
        EXPECT_EQ(run.replaceOnly, flags != 0);
    }
}

} // namespace
