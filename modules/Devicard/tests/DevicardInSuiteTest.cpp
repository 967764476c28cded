// The handset information page in the whole suite: verdigo-agent with its
// sample phone, the panel, the engine and the host as real processes on
// 127.0.0.1. The host loads the module first of all; its handset-side row
// opens the page, whose Refresh button comes on with the phone and asks
// the phone again.
#include "devicard_ids.h"
#include "sdk/tests/support/WaitUntil.h"
#include "sdk/tests/support/gui/ProbeClient.h"
#include "sdk/tests/support/suite/SuiteRun.h"

#include <gtest/gtest.h>

#include <string>

using verdigo::test::ProbeClient;

namespace {

constexpr const char* kHostTitle = "Verdigo";
constexpr UINT kPanels[]
    = {devicard::ids::kIdentityPanel, devicard::ids::kInternalGauge, devicard::ids::kExternalGauge};

TEST(DevicardInSuite, TheHandsetRowOpensThePage)
{
    verdigo::test::SuiteRun suite;
    suite.startAgent(5);
    ASSERT_NE(suite.agent().port(), 0) << "see " << suite.agent().log();
    suite.pointEngineAtAgent();
    ASSERT_TRUE(suite.startSuiteAndConnect(true));
    ProbeClient probe(suite.hostProcess());

    ASSERT_TRUE(probe.askUntilOk({"item", kHostTitle, "0", "Information", "last"}).ok)
        << "no Information row on the handset side";
    for (const UINT id : kPanels)
        EXPECT_TRUE(verdigo::test::waitUntil(
            [&] { return probe.control(kHostTitle, int(id)).has_value(); }, std::chrono::seconds(30)))
            << "panel " << id << " does not show";
    // On once the phone is connected and the engine idle.
    EXPECT_TRUE(verdigo::test::waitUntil(
        [&] {
            const auto button = probe.control(kHostTitle, devicard::ids::kRefreshButton);
            return button && button->size() > 4 && (*button)[4] == "1";
        },
        std::chrono::seconds(30)))
        << "Refresh stays off";
    EXPECT_TRUE(probe.ask({"click", kHostTitle, std::to_string(devicard::ids::kRefreshButton)}).ok);
    EXPECT_TRUE(probe.keepGrab(kHostTitle, "DevicardInSuite-page"));
    EXPECT_EQ(probe.boxTexts(), std::vector<std::string>());
    suite.stopSuiteWithNothingLeft();
}

} // namespace
