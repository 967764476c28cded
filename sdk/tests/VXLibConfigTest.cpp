#include "sdk/VXLibConfig.h"

#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// Runs the config peer by absolute path and returns its exit code.
int runPeer(std::vector<std::string> args)
{
    const std::string program = (verdigo::test::programFolder() / "BasaltUConfigPeer").string();
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    VXLibConfig::SetLanguage(nullptr);
    EXPECT_EQ(std::u16string(VXLibConfig::GetUILanguage()), u"");
}

TEST(VXLibConfig, ValuesAreSharedBetweenProcesses)
{
    VXLibConfig::SetLanguage(u"Arabic");
    EXPECT_EQ(runPeer({"language-is", "Arabic"}), 0);
    EXPECT_EQ(runPeer({"set", "Hebrew", "177"}), 0);
    EXPECT_EQ(std::u16string(VXLibConfig::GetUILanguage()), u"Hebrew");
    EXPECT_EQ(VXLibConfig::GetUICharset(), 177);
}
