// The module's entry and descriptor as the host sees them.
#include "modules/Rolodeck/CContactsFunDLLInfo.h"

#include <gtest/gtest.h>

#include <memory>

extern "C" CFunDLLInfo* InitFunDLLModule(HINSTANCE module);

TEST(Descriptor, EntryFillsTheDescriptor)
{
    // The caller owns the descriptor, as the host does.
    std::unique_ptr<CFunDLLInfo> info(InitFunDLLModule(nullptr));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_strLibrary, CxString(u"Rolodeck"));
    EXPECT_EQ(info->m_strFunName, CxString(u"Contact"));
    EXPECT_EQ(info->m_nResID, 4000);
    EXPECT_TRUE(info->IsShowSearchWnd());
    EXPECT_EQ(info->m_pCurPCItem, nullptr);
    EXPECT_EQ(info->m_pCurHSItem, nullptr);
    EXPECT_EQ(info->m_PCRoot.m_strName, CxString(u"Contacts"));
    EXPECT_EQ(info->m_PCRoot.m_nImage, 0);
    EXPECT_EQ(info->m_PCRoot.m_nSelImage, 1);
    EXPECT_EQ(info->m_Templates.GetCount(), 1);
    EXPECT_EQ(info->GetFileMenuID(), 4006u);
    EXPECT_EQ(info->GetEditMenuID(), 4007u);
    EXPECT_EQ(info->GetOptionMenuID(), 4008u);
    EXPECT_EQ(info->GetSideBarMenuID(), 0u);
    // The suite's phone record lists no image kinds.
    EXPECT_EQ(info->GetFuncBtns(), 0x120401B6u);
}
