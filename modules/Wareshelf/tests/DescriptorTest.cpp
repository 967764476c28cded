// The module's entry and descriptor as the host sees them: the sidebar's
// three items, the menus, the button mask, drops on the items, and a skin
// without the page's constants.
#include "compat/commonry/AppDB.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Wareshelf/AppData.h"
#include "modules/Wareshelf/CAppMgrModuleInfo.h"
#include "sdk/CxStringList.h"
#include "sdk/tests/support/DescriptorExpect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

// Loads the module's entry function in the way a host would and checks the descriptor it returns:
// names, numbers, child nodes and exported data. The entry reads the process-wide skin handle, so
// the fixture loads the skin and opens the shared database before each test that calls it. The
// drop filter is tested on its own, since it works on a list of paths and needs neither.
extern "C" CFunDLLInfo* InitFunDLLModule(HINSTANCE module);

namespace {

class WareshelfDescriptor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr);
        ASSERT_TRUE(
            GetAppDB()->Init((std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "appdb22").u16string().c_str()));
    }
    void TearDown() override { GetAppDB()->Cleanup(); }
};

TEST_F(WareshelfDescriptor, EntryFillsTheDescriptorAndItsNodes)
{
    // The entry hands over ownership, and the unique_ptr deletes the descriptor when the test
    // ends.
    std::unique_ptr<CFunDLLInfo> info(InitFunDLLModule(nullptr));
    ASSERT_NE(info, nullptr);
    verdigo::test::expectDescriptor(
        *info, {u"Wareshelf", u"AppMgr", 17, u"Application", 26, 27, 7001, 7008, 7009, 7010, 0x100});
    const CFunItemInfo& root = info->m_PCRoot;
    EXPECT_EQ(root.m_dwFlags, 17u);
    EXPECT_EQ(root.m_nKind, 0);
    EXPECT_EQ(root.m_strModuleText, CxString(u"*.apk"));
    ASSERT_EQ(root.m_Children.GetCount(), 2);
    struct Expected
    {
        const char16_t* name;
        int kind;
        int image;
        int selected;
    };
    const Expected children[] = {{u"Installed", 1, 26, 27}, {u"Not Installed", 2, 30, 31}};
    // GetNext returns the node at the position and moves it on, so the children must come in the
    // order of the table. The count was asserted first, which keeps the walk inside the list.
    POSITION pos = root.m_Children.GetHeadPosition();
    for (const Expected& e : children) {
        const auto* node = static_cast<const CFunItemInfo*>(root.m_Children.GetNext(pos, nullptr));
        EXPECT_EQ(node->m_strName, CxString(e.name));
        EXPECT_EQ(node->m_dwFlags, 1u);
        EXPECT_EQ(node->m_nKind, e.kind);
        EXPECT_EQ(node->m_nImage, e.image);
        EXPECT_EQ(node->m_nSelImage, e.selected);
    }
    EXPECT_EQ(info->NewFunItemInfo(&info->m_PCRoot, 0, u"x", nullptr, nullptr, false), nullptr);
}

TEST_F(WareshelfDescriptor, ASkinWithoutThePageConstantsKeepsTheModuleOut)
{
    // The handle is shared by the whole process, so it is saved and put back. EXPECT_EQ does not
    // leave the test on failure, so the restore still runs, and the second call proves that the
    // missing skin was the only obstacle.
    const HINSTANCE skin = g_hSkinInstance;
    g_hSkinInstance = nullptr;
    EXPECT_EQ(InitFunDLLModule(nullptr), nullptr);
    g_hSkinInstance = skin;
    std::unique_ptr<CFunDLLInfo> info(InitFunDLLModule(nullptr));
    EXPECT_NE(info, nullptr);
}

TEST(WareshelfDrops, OnlyApkFilesAreTaken)
{
    CxStringList files;
    // The end of the path decides, in any letter case: "Game.APK" and even a bare ".apk" pass,
    // while "/a/b.apk/readme" fails although a folder in it ends that way. The order of the list
    // is kept.
    for (const char16_t* path : {u"/a/Game.APK", u"/a/notes.txt", u"/a/b.apk/readme", u"/a/.apk", u"/a/x.apk"})
        files.AddTail(path);
    EXPECT_EQ(
        CAppMgrModuleInfo::ApkPathsOf(files), (std::vector<std::u16string>{u"/a/Game.APK", u"/a/.apk", u"/a/x.apk"}));
    CxStringList none;
    none.AddTail(u"/a/notes.txt");
    EXPECT_TRUE(CAppMgrModuleInfo::ApkPathsOf(none).empty());
}

TEST_F(WareshelfDescriptor, LoadsByNameWithTheEntryAndFourEmptyProviders)
{
    HINSTANCE module = LoadLibraryW(u"Wareshelf");
    ASSERT_NE(module, nullptr) << moduleLoadError();
    EXPECT_NE(GetProcAddress(module, "InitFunDLLModule"), nullptr);
    auto* exported = reinterpret_cast<CONTENT_PROVIDER*>(GetProcAddress(module, "g_cpAppData"));
    ASSERT_NE(exported, nullptr);
    // The looked-up address must equal the array this program links to. Two copies would let one
    // side fill providers that the other never sees.
    EXPECT_EQ(exported, &g_cpAppData[0]) << "one array, found by name";
    EXPECT_EQ(sizeof g_cpAppData / sizeof g_cpAppData[0], 4u);
    for (int i = 0; i < kAppDataProviders; ++i) {
        EXPECT_TRUE(exported[i].name.empty()) << i;
        EXPECT_TRUE(exported[i].url.empty()) << i;
        EXPECT_TRUE(exported[i].uid.empty()) << i;
        EXPECT_FALSE(exported[i].allowed) << i;
        EXPECT_FALSE(exported[i].answered) << i;
    }
    // Neither the entry nor the page fills them.
    std::unique_ptr<CFunDLLInfo> info(InitFunDLLModule(module));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(exported[0].url.empty());
}

} // namespace
