// The module's entry and descriptor as the host sees them.
#include "modules/Rolodeck/CContactsFunDLLInfo.h"
#include "sdk/tests/support/DescriptorExpect.h"

#include <gtest/gtest.h>

#include <memory>

extern "C" CFunDLLInfo* InitFunDLLModule(HINSTANCE module);

TEST(Descriptor, EntryFillsTheDescriptor)
{
    // The caller owns the descriptor, as the host does.
    std::unique_ptr<CFunDLLInfo> info(InitFunDLLModule(nullptr));
    ASSERT_NE(info, nullptr);
    // The suite's phone record lists no image kinds (the buttons).
    verdigo::test::expectDescriptor(
        *info, {u"Rolodeck", u"Contact", 4000, u"Contacts", 0, 1, 4006, 4007, 4008, 0, 0x120401B6});
}
