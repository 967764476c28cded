/*
 * Checks the user interface's language and charset settings, which are shared between processes.
 * The first two tests expect the defaults at their start, so they depend on settings nobody has
 * changed yet. The last one uses a peer program to read and write the same values.
 */
#include "sdk/VXLibConfig.h"

#include "compat/testing/ChildProcess.h"
#include "sdk/tests/support/TestRoot.h"

#include "sdk/tests/support/OwnProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the config peer by absolute path and returns its exit code (-1 when
// it did not end in time).
int runPeer(std::vector<std::string> args)
{
    // The program path goes first, ahead of the arguments for the peer.
    args.insert(args.begin(), (verdigo::test::programFolder() / "BasaltUConfigPeer").string());
    verdigo::test::ChildProcess peer(args);
    return peer.wait().value_or(-1);
}

} // namespace

TEST(VXLibConfig, CharsetDefaultsToOne)
{
    struct Case
    {
        int set;
        int read;
    };
    EXPECT_EQ(VXLibConfig::GetUICharset(), 1);
    // 136 and 0 are read back as 1, while 238 and 178 are kept.
    for (Case c : {Case{136, 1}, Case{238, 238}, Case{0, 1}, Case{178, 178}}) {
        SCOPED_TRACE(c.set);
        VXLibConfig::SetCharset(c.set);
        EXPECT_EQ(VXLibConfig::GetUICharset(), c.read);
    }
}

TEST(VXLibConfig, LanguageIsCutTo255Units)
{
    EXPECT_EQ(std::u16string(VXLibConfig::GetUILanguage()), u"English");
    const std::u16string longName(300, u'L');
    VXLibConfig::SetLanguage(longName.c_str());
    EXPECT_EQ(std::u16string(VXLibConfig::GetUILanguage()), longName.substr(0, 255));
    // Null empties the name; it does not bring back "English".
    VXLibConfig::SetLanguage(nullptr);
    EXPECT_EQ(std::u16string(VXLibConfig::GetUILanguage()), u"");
}

TEST(VXLibConfig, ValuesAreSharedBetweenProcesses)
{
    if (verdigo::test::ranInOwnProcess())
        return;
    VXLibConfig::SetLanguage(u"Arabic");
    // Both directions are tested: the peer reads what this process set, then this process reads
    // what the peer set.
    EXPECT_EQ(runPeer({"language-is", "Arabic"}), 0);
    EXPECT_EQ(runPeer({"set", "Hebrew", "177"}), 0);
    EXPECT_EQ(std::u16string(VXLibConfig::GetUILanguage()), u"Hebrew");
    EXPECT_EQ(VXLibConfig::GetUICharset(), 177);
}
