#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every test runs with a VERDIGO_ROOT of its own, so none sees another's
// registry store, temp files or kernel objects.
class FreshRootListener : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override { m_root = std::make_unique<verdigo::test::TestRoot>(); }
    void OnTestEnd(const testing::TestInfo&) override { m_root.reset(); }

    std::unique_ptr<verdigo::test::TestRoot> m_root;
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshRootListener);
    return RUN_ALL_TESTS();
}
