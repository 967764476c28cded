/*
 * Checks how the agent reads its command line and fault texts, and how a fault plan hands its
 * faults out. A fault text is parsed into a rule of kind, count, optional command and skip; a plan
 * holds such rules, is asked with a command number, and answers with a fault or with nothing. The
 * parsers report failure through their result and a message in an error string, so the tests look
 * at both.
 */
#include "agent/Options.h"

#include <gtest/gtest.h>

using agent::FaultKind;
using agent::FaultRule;

TEST(AgentOptions, FaultTexts)
{
    struct Case
    {
        const char* text;
        std::optional<FaultRule> expected;
    };
    // A rule lists kind, count, command and skip. In "drop-mid-reply@112+4" no count is written,
    // so it is 1, the command is 112 and the skip 4. Without an @ part the command stays nullopt,
    // which is not the same as "stall@0", a rule for command 0.
    const Case cases[] = {
        {"busy", FaultRule{FaultKind::Busy, 1, std::nullopt, 0}},
        {"busy:3", FaultRule{FaultKind::Busy, 3, std::nullopt, 0}},
        {"busy:2@111", FaultRule{FaultKind::Busy, 2, 111, 0}},
        {"drop-mid-reply@112+4", FaultRule{FaultKind::DropMidReply, 1, 112, 4}},
        {"stall@0", FaultRule{FaultKind::Stall, 1, 0, 0}},
        {"bad-header+1", FaultRule{FaultKind::BadHeader, 1, std::nullopt, 1}},
        {"retry:2@111", FaultRule{FaultKind::Retry, 2, 111, 0}},
        {"busy:0", std::nullopt},
        {"busy:x", std::nullopt},
        {"busy@", std::nullopt},
        {"busy@32769", std::nullopt},
        {"busy@70000", std::nullopt},
        {"busy+", std::nullopt},
        {"sleep", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_EQ(agent::parseFault(c.text, error), c.expected);
        // The message and the result must agree: a refused text leaves a message, an accepted one
        // leaves the string empty.
        EXPECT_EQ(error.empty(), c.expected.has_value());
    }
}

TEST(AgentOptions, FaultsFireAfterTheirSkipForTheirCount)
{
    agent::FaultPlan plan;
    // Two rules wait side by side: Busy twice for command 111 after letting one pass, and
    // BadHeader once for any command.
    plan.add({FaultKind::Busy, 2, 111, 1});
    plan.add({FaultKind::BadHeader, 1, std::nullopt, 0});
    // Any command: the bad header fires first, once.
    EXPECT_EQ(plan.next(1), FaultKind::BadHeader);
    // The bad header is spent, and the Busy rule is bound to 111, so command 1 gets nothing.
    EXPECT_EQ(plan.next(1), std::nullopt);
    EXPECT_EQ(plan.next(111), std::nullopt); // skipped
    // Another command neither gets the Busy fault nor uses up its count: both are still there for
    // the next two 111s.
    EXPECT_EQ(plan.next(112), std::nullopt);
    EXPECT_EQ(plan.next(111), FaultKind::Busy);
    EXPECT_EQ(plan.next(111), FaultKind::Busy);
    EXPECT_EQ(plan.next(111), std::nullopt);
}

TEST(AgentOptions, CommandLine)
{
    agent::AgentOptions options;
    std::string error;
    // An option may come twice where it collects: the two --fault texts become two rules. The
    // discovery port takes -1, one below the lowest value of --port.
    ASSERT_TRUE(agent::parseArguments({"--image", "/tmp/x", "--port", "0", "--discovery-port", "-1", "--sample", "5",
                                          "--fault", "busy:2@1", "--fault", "stall", "--stall-ms", "100"},
        options, error))
        << error;
    EXPECT_EQ(options.image, "/tmp/x");
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(options.discoveryPort, -1);
    EXPECT_EQ(options.sample, 5);
    ASSERT_EQ(options.faults.size(), 2u);
    EXPECT_EQ(options.stallMs, 100);
    EXPECT_TRUE(options.token.empty());

    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--port", "1"},
        {"--image", "x", "--port", "65536"},
        {"--image", "x", "--port"},
        {"--image", "x", "--fault", "nap"},
        {"--image", "x", "--discovery-key", "00"},
        {"--image", "x", "--token-file", "/nonexistent/token"},
        {"--image", "x", "--what", "1"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.empty() ? "(none)" : args.back());
        agent::AgentOptions o;
        std::string e;
        EXPECT_FALSE(agent::parseArguments(args, o, e));
        EXPECT_FALSE(e.empty());
    }
}

TEST(AgentOptions, RefusalsSayWhatIsAllowed)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* said; // part of the error
    };
    // The allowed range is part of the message. A value that is no number, such as abc, is
    // answered with the same range as one that is too small, such as 5.
    const Case cases[] = {
        {{"--image", "x", "--port", "65536"}, "from 0 to 65535"},
        {{"--image", "x", "--discovery-port", "-2"}, "from -1 to 65535"},
        {{"--image", "x", "--idle-timeout", "5"}, "from 100 to 3600000"},
        {{"--image", "x", "--hello-timeout", "abc"}, "from 100 to 3600000"},
        {{"--image", "x", "--what"}, "unknown option --what"},
        {{"--image", "x", "stray"}, "unknown option stray"},
        {{"--image", "x", "--fault", "nap"}, "hostile-names"},
        {{"--image", "x", "--fault", "busy@40000"}, "0 to 32767"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        agent::AgentOptions options;
        std::string error;
        EXPECT_FALSE(agent::parseArguments(c.args, options, error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
    // Every fault kind and every option is in the usage text.
    const std::string usage = agent::usageText();
    for (const char* word : {"drop-mid-reply", "stall", "busy", "bad-header", "retry", "hostile-names", "--image",
             "--sample", "--address", "--port", "--discovery-port", "--token-file", "--token", "--discovery-key",
             "--idle-timeout", "--hello-timeout", "--stall-ms", "--fault", "--help"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}
