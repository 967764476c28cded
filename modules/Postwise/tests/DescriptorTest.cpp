// The module's entry and descriptor as the host sees them.
#include "compat/commonry/Commonry.h"
#include "compat/win/Process.h"
#include "modules/Postwise/CPostwiseFunDLLInfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

extern "C" CFunDLLInfo* InitFunDLLModule(HINSTANCE module);

TEST(PostwiseDescriptor, EntryFillsTheDescriptor)
{
    std::unique_ptr<CFunDLLInfo> info(InitFunDLLModule(nullptr));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_strLibrary, CxString(u"Postwise"));
    EXPECT_EQ(info->m_strFunName, CxString(u"Message"));
    EXPECT_EQ(info->m_nResID, 14000);
    EXPECT_TRUE(info->IsShowSearchWnd());
    EXPECT_EQ(info->m_pCurPCItem, nullptr);
    EXPECT_EQ(info->m_pCurHSItem, nullptr);
    EXPECT_EQ(info->m_PCRoot.m_strName, CxString(u"Messages"));
    EXPECT_EQ(info->m_PCRoot.m_nImage, 28);
    EXPECT_EQ(info->m_PCRoot.m_nSelImage, 29);
    EXPECT_EQ(info->m_Templates.GetCount(), 1);
    EXPECT_EQ(info->GetFileMenuID(), 14003u);
    EXPECT_EQ(info->GetEditMenuID(), 0u);
    EXPECT_EQ(info->GetOptionMenuID(), 0u);
    EXPECT_EQ(info->GetSideBarMenuID(), 0u);
    EXPECT_EQ(info->GetFuncBtns(), 0x120401B6u);
}

TEST(PostwiseSound, TheNewMessageSoundLiesBesideThePrograms)
{
    std::ifstream in(compat::programFolder() / "messagein.wav", std::ios::binary);
    ASSERT_TRUE(in.good());
    char head[12] = {};
    in.read(head, sizeof head);
    EXPECT_EQ(std::string(head, 4), "RIFF");
    EXPECT_EQ(std::string(head + 8, 4), "WAVE");
}
