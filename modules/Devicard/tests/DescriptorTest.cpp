// The module's entry and descriptor as the host sees them, and the library
// as the host loads it by name.
#include "compat/ui/CMenu.h"
#include "compat/win/Modules.h"
#include "devicard_ids.h"
#include "modules/Devicard/CDevicardDoc.h"
#include "modules/Devicard/CDevicardFunDLLInfo.h"
#include "sdk/tests/support/DescriptorExpect.h"

#include <gtest/gtest.h>

#include <memory>

// Declared by hand with C linkage, so the name stays unmangled; the last test looks up this same
// plain name with GetProcAddress.
extern "C" CFunDLLInfo* InitFunDLLModule(HINSTANCE module);

namespace {

TEST(DevicardDescriptor, EntryFillsTheDescriptor)
{
    // The caller owns the descriptor the entry returns, so the unique_ptr deletes it at the end of
    // the test.
    std::unique_ptr<CFunDLLInfo> info(InitFunDLLModule(nullptr));
    ASSERT_NE(info, nullptr);
    verdigo::test::expectDescriptor(
        *info, {u"Devicard", u"HandsetInfo", 16300, u"HandsetInformation", 38, 39, 16302, 0, 0, 0, 0x40000});
    EXPECT_EQ(info->m_PCRoot.m_dwFlags, 25u);
    EXPECT_EQ(info->m_PCRoot.m_nKind, 0);
    EXPECT_EQ(info->m_PCRoot.m_strModuleText, CxString(u"*.mp4;*.3gp;*.avi;*.mpg"));
    EXPECT_EQ(info->m_PCRoot.m_Children.GetCount(), 0);
    EXPECT_EQ(info->m_HSRoot.m_strName, CxString(u"Information"));
    EXPECT_EQ(info->m_HSRoot.m_nImage, 38);
    EXPECT_EQ(info->m_HSRoot.m_nSelImage, 39);
    EXPECT_EQ(info->m_HSRoot.m_Children.GetCount(), 0);

    // The sidebar menu with Refresh belongs to the handset side only.
    info->SetCurItemInfo(info->GetHSItemInfo());
    // The answer follows the current item, so each query needs its own SetCurItemInfo before it:
    // 16303 for the handset item, 0 for the PC item.
    EXPECT_EQ(info->GetSideBarMenuID(), 16303u);
    info->SetCurItemInfo(info->GetPCItemInfo());
    EXPECT_EQ(info->GetSideBarMenuID(), 0u);
}

TEST(DevicardDescriptor, MenusHoldCloseAndRefresh)
{
    CMenu file;
    ASSERT_TRUE(file.LoadMenu(devicard::ids::kFileMenu));
    // The commands sit in the first popup of the loaded menu, so the count and the IDs are read
    // there and not from the menu itself.
    CMenu* filePopup = file.GetSubMenu(0);
    ASSERT_NE(filePopup, nullptr);
    ASSERT_EQ(filePopup->GetMenuItemCount(), 1);
    EXPECT_EQ(filePopup->GetMenuItemID(0), 57665u);

    CMenu sidebar;
    ASSERT_TRUE(sidebar.LoadMenu(devicard::ids::kSideBarMenu));
    CMenu* sidebarPopup = sidebar.GetSubMenu(0);
    ASSERT_NE(sidebarPopup, nullptr);
    ASSERT_EQ(sidebarPopup->GetMenuItemCount(), 1);
    EXPECT_EQ(sidebarPopup->GetMenuItemID(0), 42302u);
}

TEST(DevicardDescriptor, LoadsByNameWithItsExports)
{
    HINSTANCE module = LoadLibraryW(u"Devicard");
    ASSERT_NE(module, nullptr) << moduleLoadError();
    EXPECT_NE(GetProcAddress(module, "InitFunDLLModule"), nullptr);
    // For exported data GetProcAddress gives the address of the variable, not its value, hence the
    // pointer to a pointer. Reading through it again later shows what the variable holds by then.
    auto* exported = reinterpret_cast<CDevicardDoc**>(GetProcAddress(module, "g_pDevicardDoc"));
    ASSERT_NE(exported, nullptr);
    {
        // The inner scope ends the document's life before the last check: the export points to the
        // document once OnNewDocument has returned and must be null after its destruction.
        CDevicardDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        EXPECT_EQ(*exported, &doc);
    }
    EXPECT_EQ(*exported, nullptr) << "the export outlived its document";
}

} // namespace
