/*
 * Loads a host library by name, calls its RunFakeHost entry point and checks the record that the
 * host fills in while it drives the fake module. The record is the only channel between the two
 * sides. The answers mostly carry different numbers, so a call that lands in the wrong slot shows
 * up as a wrong value.
 */
#include "fixtures/FakeFunAnswers.h"

#include "compat/win/Modules.h"

#include <gtest/gtest.h>

TEST(FunModuleAbiTest, AHostLibraryDrivesEverySlotOfAModuleLoadedByName)
{
    HINSTANCE host = LoadLibraryW(u"FakeFunHost");
    ASSERT_NE(host, nullptr) << moduleLoadError();
    auto run = reinterpret_cast<void (*)(FakeFunAnswers*)>(GetProcAddress(host, "RunFakeHost"));
    ASSERT_NE(run, nullptr);
    FakeFunAnswers a;
    run(&a);
    // Stops here on an error, since the remaining fields mean nothing unless the host ran through.
    ASSERT_EQ(a.error, "");

    EXPECT_TRUE(a.sameModule);
    EXPECT_EQ(a.library, u"FakeFunModule");
    EXPECT_EQ(a.funName, u"Fake");
    EXPECT_EQ(a.title, u"Fake Module"); // from the module's own strings
    EXPECT_EQ(a.pcRootName, u"Fake Module");
    EXPECT_EQ(a.resourceId, 0x10000 | 7201);
    EXPECT_TRUE(a.showSearch);
    EXPECT_EQ(a.spare, 101u);
    EXPECT_EQ(a.iconId, 7201u); // the low 16 bits name the icon

    EXPECT_EQ(a.activeNoItem, 105);
    EXPECT_EQ(a.activeWithItem, 1002);
    EXPECT_EQ(a.afterOpen, 102u);
    EXPECT_EQ(a.fileMenu, 103u);
    EXPECT_EQ(a.editMenu, 104u);
    EXPECT_EQ(a.optionMenu, 105u);
    EXPECT_EQ(a.sideBarMenu, 106u);
    EXPECT_EQ(a.funcBtns, 107u);
    EXPECT_EQ(a.ext, 108);
    EXPECT_EQ(a.extResult, 42u);
    EXPECT_EQ(a.newItemKind, 110);
    EXPECT_TRUE(a.newItemUnderParent);
    EXPECT_EQ(a.fullPath, u"/card/110");
    EXPECT_EQ(a.dropFilesKind, 113);
    EXPECT_EQ(a.dropNodeImage, 112);
    EXPECT_EQ(a.destroyed, 1); // the module's destructor ran through slot 0
}
