// What a module's entry must fill in its descriptor, checked field by field,
// for the modules' descriptor tests.
#pragma once

#include "datamodel/CFunDLLInfo.h"

#include <gtest/gtest.h>

namespace verdigo::test {

struct ExpectedDescriptor
{
    const char16_t* library;
    const char16_t* function;
    int resourceId;
    const char16_t* rootName;
    int rootImage;
    int rootSelectedImage;
    unsigned fileMenu;
    unsigned editMenu;
    unsigned optionMenu;
    unsigned sidebarMenu;
    unsigned buttons;
};

// Also: the search box shows, no item is current, one document template.
inline void expectDescriptor(CFunDLLInfo& info, const ExpectedDescriptor& expected)
{
    EXPECT_EQ(info.m_strLibrary, CxString(expected.library));
    EXPECT_EQ(info.m_strFunName, CxString(expected.function));
    EXPECT_EQ(info.m_nResID, expected.resourceId);
    EXPECT_TRUE(info.IsShowSearchWnd());
    EXPECT_EQ(info.m_pCurPCItem, nullptr);
    EXPECT_EQ(info.m_pCurHSItem, nullptr);
    EXPECT_EQ(info.m_PCRoot.m_strName, CxString(expected.rootName));
    EXPECT_EQ(info.m_PCRoot.m_nImage, expected.rootImage);
    EXPECT_EQ(info.m_PCRoot.m_nSelImage, expected.rootSelectedImage);
    EXPECT_EQ(info.m_Templates.GetCount(), 1);
    EXPECT_EQ(info.GetFileMenuID(), expected.fileMenu);
    EXPECT_EQ(info.GetEditMenuID(), expected.editMenu);
    EXPECT_EQ(info.GetOptionMenuID(), expected.optionMenu);
    EXPECT_EQ(info.GetSideBarMenuID(), expected.sidebarMenu);
    EXPECT_EQ(info.GetFuncBtns(), expected.buttons);
}

} // namespace verdigo::test
