// The module's entry and descriptor as the host sees them.
#include "compat/commonry/Commonry.h"
#include "compat/win/Process.h"
#include "modules/Postwise/CPostwiseFunDLLInfo.h"
#include "sdk/tests/support/DescriptorExpect.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

extern "C" CFunDLLInfo* InitFunDLLModule(HINSTANCE module);

TEST(PostwiseDescriptor, EntryFillsTheDescriptor)
{
    std::unique_ptr<CFunDLLInfo> info(InitFunDLLModule(nullptr));
    ASSERT_NE(info, nullptr);
    verdigo::test::expectDescriptor(
        *info, {u"Postwise", u"Message", 14000, u"Messages", 28, 29, 14003, 0, 0, 0, 0x120401B6});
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
