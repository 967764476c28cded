/*
 * Checks how a skin library is accepted or refused. _LoadSkinResource compares a stamp string in
 * the library with the caller's; on a mismatch it shows a warning box and takes the library's
 * resources out of the process-wide chain. The fixture records the boxes, and LogRecorder catches
 * the log lines. The same library, SkinWrongStamp, serves as the refused skin, the accepted one
 * and a source of constants.
 */
#include "compat/commonry/ResourceLoader.h"
#include "sdk/tests/support/LogRecorder.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/win/MessageBoxHook.h"

#include "sdk/tests/support/OwnProcess.h"

#include <gtest/gtest.h>

namespace {

struct Box
{
    std::u16string text;
    std::u16string caption;
    UINT type = 0;
};
// Global because the box handler is a plain function without context; SetUp empties it for each
// test.
std::vector<Box> g_boxes;

// Returns 1, the Win32 id of the OK button.
int recordBox(DWORD, std::u16string_view text, std::u16string_view caption, UINT type, UINT)
{
    g_boxes.push_back({std::u16string(text), std::u16string(caption), type});
    return 1;
}

class SkinLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_boxes.clear();
        compat::setMessageBoxHandler(&recordBox);
    }
    void TearDown() override { compat::setMessageBoxHandler(nullptr); }
};

} // namespace

TEST_F(SkinLoaderTest, AWrongStampShowsTheWarningAndLoadsNothing)
{
    LogRecorder log;
    EXPECT_EQ(_LoadSkinResource(u"SkinWrongStamp", 10041, 10042), nullptr);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, u"Warning! The language module 'SkinWrongStamp' does not match the program.");
    EXPECT_EQ(g_boxes[0].caption, u"Verdigo");
    EXPECT_EQ(g_boxes[0].type, 0x30u);
    EXPECT_EQ(log.count(u"SkinWrongStamp"), 1);

    // It joined the chain when it was opened; now nothing of it is found.
    const compat::ResourceChain& chain = compat::ResourceChain::process();
    EXPECT_EQ(chain.find("SkinWrongStamp"), nullptr);
    EXPECT_EQ(chain.findString(10041), nullptr);
    EXPECT_EQ(chain.findImage(1412), nullptr);
    // The library can still be loaded after the refusal, but its handle no longer leads to any
    // resources.
    HINSTANCE again = LoadLibraryW(u"SkinWrongStamp");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->resources, nullptr);
    // Asked again, it is refused again, without a second entry in the chain.
    EXPECT_EQ(_LoadSkinResource(u"SkinWrongStamp", 10041, 10042), nullptr);
    EXPECT_EQ(chain.find("SkinWrongStamp"), nullptr);
}

TEST_F(SkinLoaderTest, TheWarningIsTheCallersTextWithTheName)
{
    // The test adds a Program set to the chain of the whole process, where later tests would find
    // its strings, so it runs in a process of its own.
    if (verdigo::test::ranInOwnProcess())
        return;
    auto program = std::make_unique<compat::ResourceSet>("SkinLoaderCaller");
    program->addString(10041, u"DLL000(1999/01/01)");
    program->addString(10042, u"Skin '%s' is from another version. %d %n");
    ASSERT_TRUE(compat::ResourceChain::process().add(std::move(program), compat::ResourceRole::Program));
    // The caller's stamp is the fixture's, so this time it matches.
    EXPECT_NE(_LoadSkinResource(u"SkinWrongStamp", 10041, 10042), nullptr);
    EXPECT_TRUE(g_boxes.empty());
    // Against another stamp id the warning is the caller's, its printf
    // conversions left alone.
    EXPECT_EQ(_LoadSkinResource(u"SkinWrongStamp", 10043, 10042), nullptr);
    ASSERT_EQ(g_boxes.size(), 1u);
    // Only the %s is replaced, by the library's name; %d and %n stay as text.
    EXPECT_EQ(g_boxes[0].text, u"Skin 'SkinWrongStamp' is from another version. %d %n");
}

TEST_F(SkinLoaderTest, MissingLibrariesAndConstantsAreLoggedNotFatal)
{
    LogRecorder log;
    EXPECT_EQ(_LoadSkinResource(u"NoSuchSkin", 10041, 10042), nullptr);
    EXPECT_EQ(_LoadSkinResource(u"../NoSuchSkin", 10041, 10042), nullptr);
    EXPECT_EQ(_LoadSkinResource(nullptr, 10041, 10042), nullptr);
    EXPECT_TRUE(g_boxes.empty());
    // The plain name and the one with "../" each log a line holding this text; the null name adds
    // none.
    EXPECT_EQ(log.count(u"NoSuchSkin"), 2);

    HINSTANCE skin = LoadLibraryW(u"SkinWrongStamp");
    ASSERT_NE(skin, nullptr);
    std::int32_t value = -1;
    EXPECT_TRUE(ReadSkinConst(skin, "AppSkinTitleBar_H", value));
    EXPECT_EQ(value, 28);
    // -1 is a mark: if it is still there after the two failed reads, a failure leaves the caller's
    // value alone.
    value = -1;
    EXPECT_FALSE(ReadSkinConst(skin, "AppSkinResize_H", value));
    EXPECT_FALSE(ReadSkinConst(nullptr, "AppSkinTitleBar_H", value));
    EXPECT_EQ(value, -1);
    // The missing constant is logged once, by its name.
    EXPECT_EQ(log.count(u"AppSkinResize_H"), 1);
}
