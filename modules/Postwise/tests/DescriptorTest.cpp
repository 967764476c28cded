// The module's entry and descriptor as the host sees them.
#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/Commonry.h"
#include "compat/testing/ProcessTools.h"
#include "compat/win/Process.h"
#include "modules/Postwise/CPostwiseFunDLLInfo.h"
#include "sdk/tests/support/DescriptorExpect.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Checks what a host gets from the module: the descriptor its C entry point returns, the sound
// file among the programs and the libraries its binary asks for. The caller owns the descriptor,
// so each test that makes one holds it in a unique_ptr. The button mask is read after the phone's
// capabilities are published, and these are shared state, which the button test empties again at
// its end.
extern "C" CFunDLLInfo* InitFunDLLModule(HINSTANCE module);

TEST(PostwiseDescriptor, EntryFillsTheDescriptor)
{
    std::unique_ptr<CFunDLLInfo> info(InitFunDLLModule(nullptr));
    ASSERT_NE(info, nullptr);
    verdigo::test::expectDescriptor(
        *info, {u"Postwise", u"Message", 14000, u"Messages", 28, 29, 14003, 0, 0, 0, 0x120401B6});
}

// Each picture kind's bits are or-ed in: several kinds with one bit set it once.
TEST(PostwiseDescriptor, FunctionButtonsFollowThePhonesPictureKinds)
{
    std::unique_ptr<CFunDLLInfo> info(InitFunDLLModule(nullptr));
    ASSERT_NE(info, nullptr);
    const auto kind = [](std::uint32_t options, std::uint32_t formats) {
        IMG_CAP_INFO entry{};
        entry.nKind = 1;
        entry.dwOptions = options;
        entry.dwFormats = formats;
        return entry;
    };
    // The base mask 0x120401B6 stays in each row; 0x00800000 and 0x00001000 are or-ed to it, so
    // both together add 0x00801000.
    const struct
    {
        const char* name;
        std::vector<IMG_CAP_INFO> kinds;
        UINT buttons;
    } cases[] = {
        {"no kinds", {}, 0x120401B6},
        {"a plain kind", {kind(0x8, 0)}, 0x120401B6},
        {"the format bit", {kind(0, 0x10000000)}, 0x120401B6 | 0x00800000},
        {"the option bit", {kind(0x04000000, 0)}, 0x120401B6 | 0x00001000},
        {"both bits", {kind(0x04000000, 0x10000000)}, 0x120401B6 | 0x00801000},
        {"two kinds with both bits", {kind(0x04000000, 0x10000000), kind(0x04000000, 0x10000000)},
            0x120401B6 | 0x00801000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        commonry::CapabilityTables tables;
        tables.images = c.kinds;
        // The descriptor was made before this, so the mask has to follow the tables published last
        // and cannot be fixed at creation.
        commonry::publishCapability(ME_CAPABILITY{}, tables);
        EXPECT_EQ(info->GetFuncBtns(), c.buttons);
    }
    commonry::publishCapability(ME_CAPABILITY{}, {});
}

TEST(PostwiseSound, TheNewMessageSoundLiesBesideThePrograms)
{
    std::ifstream in(compat::programFolder() / "messagein.wav", std::ios::binary);
    ASSERT_TRUE(in.good());
    // A RIFF header is four bytes of tag, four of size and four of form type; the size is skipped
    // because it depends on the sound.
    char head[12] = {};
    in.read(head, sizeof head);
    EXPECT_EQ(std::string(head, 4), "RIFF");
    EXPECT_EQ(std::string(head + 8, 4), "WAVE");
}

// The sound plays through the players' library loaded on first use: loading
// the module does not bring Qt Multimedia in.
TEST(PostwiseSound, TheModuleDoesNotLinkQtMultimedia)
{
    const std::vector<std::string> needed = verdigo::test::librariesNeededBy("libPostwise.so");
    // With an empty list the loop would check nothing and the test would pass.
    ASSERT_FALSE(needed.empty());
    for (const std::string& name : needed)
        EXPECT_EQ(name.find("Multimedia"), std::string::npos) << name;
}
