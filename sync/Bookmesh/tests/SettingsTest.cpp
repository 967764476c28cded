/*
 * Checks how stored values become sync settings, how the mapping file's name is formed and how
 * progress is packed into one number. The settings test reads a model before and after writing its
 * registry values, with the conflict option passing through the same split that the first test
 * covers. The file name tests feed in model, phone text, target and folder, and expect either a
 * full path or no value at all.
 */
#include "sync/Bookmesh/core/PbSyncSettings.h"

#include "datamodel/Checksums.h"
#include "sdk/CxRegSDK.h"

#include <gtest/gtest.h>

namespace {

using namespace bookmesh;

TEST(BookmeshSettings, ConflictOptionCarriesTheDisplayModeAboveSixteenBits)
{
    struct Case
    {
        std::uint32_t value;
        int rule;
        std::uint32_t mode;
    };
    // Up to 0xFFFF the whole value is the rule and the mode is 0. Above that the mode keeps its
    // place in the upper bits and the rule is cut down to the lowest ones: 0x2FFF3 gives mode
    // 0x20000 and rule 3, not 0xFFF3.
    const Case cases[] = {
        {0, 0, 0},
        {1, 1, 0},
        {2, 2, 0},
        {0xFFFF, 0xFFFF, 0}, // not split: any value but 1 and 2 asks
        {0x20002, 2, 0x20000},
        {0x10001, 1, 0x10000},
        {0x2FFF3, 3, 0x20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Start values that no case expects, so an output left unwritten fails the comparison.
        int rule = -1;
        std::uint32_t mode = 1;
        SplitConflictOption(c.value, rule, mode);
        EXPECT_EQ(rule, c.rule);
        EXPECT_EQ(mode, c.mode);
    }
}

TEST(BookmeshSettings, MissingValuesGiveDefaultsAndSetOnesAreRead)
{
    // Has to come before the writes below, as it depends on the model having no stored values.
    const PbSyncSettings defaults = ReadPbSyncSettings(u"Model");
    EXPECT_EQ(defaults.conflictRule, 0);
    EXPECT_EQ(defaults.displayMode, 0u);
    EXPECT_EQ(defaults.folder, u"");
    EXPECT_EQ(defaults.syncTarget, 0);
    EXPECT_FALSE(defaults.quickSync);
    EXPECT_TRUE(defaults.addNew);
    EXPECT_FALSE(defaults.doDelete);
    EXPECT_EQ(defaults.account, u"");

    // The model name is the last part of the key, which keeps models apart. The conflict option
    // sits in a section of its own, [PimSync].
    CxRegSDK key(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\GUI\\V2P1\\Model");
    key.WriteProfileInt(u"[PimSync]", u"ConflictOption", 0x20002);
    key.WriteProfileStringW(u"[PbSync]", u"Folder", u"/home/me/contacts");
    key.WriteProfileInt(u"[PbSync]", u"SyncTarget", 1);
    key.WriteProfileInt(u"[PbSync]", u"QuickSync", 1);
    key.WriteProfileInt(u"[PbSync]", u"AddNew", 0);
    key.WriteProfileInt(u"[PbSync]", u"DoDelete", 1);
    key.WriteProfileStringW(u"[PbSync]", u"Account", u"7");
    const PbSyncSettings set = ReadPbSyncSettings(u"Model");
    EXPECT_EQ(set.conflictRule, 2);
    EXPECT_EQ(set.displayMode, 0x20000u);
    EXPECT_EQ(set.folder, u"/home/me/contacts");
    EXPECT_TRUE(set.outlook());
    EXPECT_TRUE(set.quickSync);
    EXPECT_FALSE(set.addNew);
    EXPECT_TRUE(set.doDelete);
    EXPECT_EQ(set.account, u"7");
    // Another model's settings are its own.
    EXPECT_EQ(ReadPbSyncSettings(u"Other").syncTarget, 0);
}

TEST(BookmeshSettings, MappingFileNamePerTarget)
{
    const std::filesystem::path sync = "/data/Sync";
    const std::u16string folder = u"Kontakte";
    // The folder name as UTF-16LE without a terminator, 16 bytes, which is the form the checksum
    // is taken over.
    const unsigned char bytes[] = {'K', 0, 'o', 0, 'n', 0, 't', 0, 'a', 0, 'k', 0, 't', 0, 'e', 0};
    char fcs[8];
    std::snprintf(fcs, sizeof fcs, "%04X", unsigned(ComputeFCS(bytes, sizeof bytes)));

    struct Case
    {
        int target;
        std::u16string folder;
        std::string name;
    };
    const Case cases[] = {
        {0, folder, "V95OLE-M1-35-0000.pb"}, // the address book never uses the folder
        {1, folder, std::string("V95OL-M1-35-") + fcs + ".pb"}, {1, u"", "V95OL-M1-35-0000.pb"}, // the FCS of no bytes
        {7, folder, "V95OLE-M1-35-0000.pb"}, // any other target is target 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = MappingFilePath(sync, u"M1", u"35", c.target, c.folder);
        ASSERT_TRUE(path);
        EXPECT_EQ(*path, sync / c.name);
    }
    EXPECT_EQ(FolderChecksum(1, u""), ComputeFCS(nullptr, 0));
}

TEST(BookmeshSettings, PhoneTextsThatWouldLeaveTheFolderAreRefused)
{
    // The explicit length 3 keeps the embedded zero; without it the string would end after "a" and
    // test nothing.
    for (const std::u16string& imei :
        std::vector<std::u16string>{u"../../x", u"a/b", std::u16string(u"a\0b", 3), u"a\nb"}) {
        SCOPED_TRACE(std::string(imei.begin(), imei.end()));
        // Both texts become part of the file name, so each is tried in turn, with the other one
        // valid.
        EXPECT_FALSE(MappingFilePath("/data/Sync", u"M", imei, 0, u""));
        EXPECT_FALSE(MappingFilePath("/data/Sync", imei, u"35", 1, u""));
    }
}

TEST(BookmeshSettings, ProgressWords)
{
    EXPECT_EQ(ProgressParam(33, kStageDownload), (33u << 8) + 2);
    // The percentage works out at 100 + 256 = 356, or 0x164; its low 8 bits are 100 again, so the
    // result is 25603.
    EXPECT_EQ(ProgressParam(100u * 201 / 201 + 256, kStageUpdate), (100u << 8) + 3); // kept to 8 bits
}

} // namespace
