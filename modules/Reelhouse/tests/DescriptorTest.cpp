// The module's entry and descriptor as the host sees them: ids, buttons,
// both sidebar roots, the menus its ids name, and the folders it makes.
#include "compat/ui/CMenu.h"
#include "compat/win/Paths.h"
#include "modules/Reelhouse/CVideoFunDLLInfo.h"
#include "sdk/tests/support/DescriptorExpect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

extern "C" CFunDLLInfo* InitFunDLLModule(HINSTANCE module);

namespace {

std::unique_ptr<CFunDLLInfo> loadReelhouse()
{
    // The caller owns the descriptor, as the host does.
    return std::unique_ptr<CFunDLLInfo>(InitFunDLLModule(nullptr));
}

} // namespace

TEST(ReelhouseDescriptor, EntryFillsTheDescriptorAndBothRoots)
{
    auto info = loadReelhouse();
    ASSERT_NE(info, nullptr);
    verdigo::test::expectDescriptor(
        *info, {u"Reelhouse", u"VideoMgr", 13, u"Videos", 6, 7, 9014, 9015, 9016, 0, 0x200401B7});
    EXPECT_EQ(info->m_PCRoot.m_dwFlags, 0x19u);
    EXPECT_EQ(info->m_PCRoot.m_strModuleText, CxString(u"*.mp4;*.3gp;*.avi;*.mpg;*.mpeg;*.wmv"));
    EXPECT_EQ(info->m_HSRoot.m_strName, CxString(u"Videos"));
    EXPECT_EQ(info->m_HSRoot.m_dwFlags, 0x01u);
    EXPECT_EQ(info->m_HSRoot.m_nImage, 6);
    EXPECT_EQ(info->m_HSRoot.m_nSelImage, 7);
}

TEST(ReelhouseDescriptor, SidebarMenuFollowsTheSideOfTheCurrentNode)
{
    auto info = loadReelhouse();
    ASSERT_NE(info, nullptr);
    const struct
    {
        const char* name;
        CFunItemInfo* current;
        UINT menu;
    } cases[] = {
        {"PC root", &info->m_PCRoot, 9020},
        {"handset root", &info->m_HSRoot, 9021},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        info->SetPopupItemInfo(c.current);
        info->SetCurItemInfo(c.current);
        EXPECT_EQ(info->GetSideBarMenuID(), c.menu);
    }
}

// Each id the descriptor answers names a menu of the module's resources with
// the commands the views handle, in order.
TEST(ReelhouseDescriptor, MenuIdsNameTheModulesMenus)
{
    auto info = loadReelhouse();
    ASSERT_NE(info, nullptr);
    info->SetPopupItemInfo(&info->m_PCRoot);
    info->SetCurItemInfo(&info->m_PCRoot);
    const UINT pcSide = info->GetSideBarMenuID();
    info->SetPopupItemInfo(&info->m_HSRoot);
    info->SetCurItemInfo(&info->m_HSRoot);
    const UINT handsetSide = info->GetSideBarMenuID();
    const struct
    {
        UINT id;
        const char* title;
        std::vector<UINT> commands;
    } menus[] = {
        {info->GetFileMenuID(), "File", {35034, 35032, 35033, 35043, 57665}},
        {info->GetEditMenuID(), "Edit", {35038, 35040}},
        {info->GetOptionMenuID(), "Control", {35041, 35042}},
        {pcSide, "Sidebar(PC)", {35054, 35055, 35056, 35058, 35057}},
        {handsetSide, "Sidebar(HS)", {35059}},
    };
    for (const auto& m : menus) {
        SCOPED_TRACE(m.title);
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(m.id)) << m.id;
        CMenu* popup = menu.GetSubMenu(0);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->menu()->title().remove(QLatin1Char('&')), QString::fromLatin1(m.title));
        std::vector<UINT> commands;
        for (int i = 0; i < popup->GetMenuItemCount(); ++i)
            commands.push_back(popup->GetMenuItemID(i));
        EXPECT_EQ(commands, m.commands);
    }
}

TEST(ReelhouseDescriptor, EntryMakesTheVideoFolderAndTheStore)
{
    auto info = loadReelhouse();
    ASSERT_NE(info, nullptr);
    namespace fs = std::filesystem;
    EXPECT_TRUE(fs::is_directory(compat::userFolder(compat::UserFolder::Videos) / "Verdigo"));
    const fs::path root = compat::dataFolder() / "Video";
    for (const char* dir : {"", "[FFF010].[V]", "[FF0000].[F]", "[000000].[C]"}) {
        SCOPED_TRACE(dir);
        EXPECT_TRUE(fs::is_directory(root / dir / "VIDEO.DB"));
    }
}

// A test program, like the host after a reload, makes the module more than
// once: each load keeps its own state, named by its own descriptor.
TEST(ReelhouseDescriptor, EachLoadKeepsItsOwnState)
{
    auto first = loadReelhouse();
    auto second = loadReelhouse();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    reelhouse::VideoState& one = static_cast<CVideoFunDLLInfo&>(*first).State();
    reelhouse::VideoState& two = static_cast<CVideoFunDLLInfo&>(*second).State();
    ASSERT_NE(&one, &two);
    EXPECT_EQ(one.descriptor, first.get());
    EXPECT_EQ(two.descriptor, second.get());
    one.noRestartNote = true;
    one.refreshPending = true;
    EXPECT_FALSE(two.noRestartNote);
    EXPECT_FALSE(two.refreshPending);
    // Each load is a holder of the suite's sync lock of its own: a handler
    // inside another of its load passes, the other load's is refused.
    {
        const auto held = one.HoldSyncLock();
        ASSERT_TRUE(held);
        EXPECT_TRUE(one.HoldSyncLock());
        EXPECT_FALSE(two.HoldSyncLock());
    }
    EXPECT_TRUE(two.HoldSyncLock()) << "free again once the first let go";
}
