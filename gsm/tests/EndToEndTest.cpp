// End to end with real processes: the command-line tool sends a long message
// with a picture through the fake-modem program on a pseudo-terminal, the
// modem checks every PDU with its own reading of TS 23.040, and the tool
// lists the message back.
#include "compat/testing/ChildProcess.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using verdigo::test::ChildOptions;
using verdigo::test::ChildProcess;

namespace {

std::string program(const char* name)
{
    return (verdigo::test::programFolder() / name).string();
}

// Runs the tool to its end; its output lines and exit status.
std::vector<std::string> runTool(const std::vector<std::string>& args, int* status)
{
    std::vector<std::string> all{program("briefpost-sms")};
    all.insert(all.end(), args.begin(), args.end());
    ChildProcess tool(all);
    std::vector<std::string> lines;
    for (std::string line = tool.readLine(20000); !line.empty(); line = tool.readLine(20000)) {
        lines.push_back(line);
    }
    const auto exit = tool.wait(20000);
    *status = exit ? *exit : -1;
    return lines;
}

} // namespace

TEST(BriefpostEndToEnd, ToolSendsALongMessageWithAPictureAndListsItBack)
{
    ChildProcess modem({program("briefpost-fake-modem")});
    const std::string first = modem.readLine(10000);
    ASSERT_EQ(first.rfind("PORT ", 0), 0u) << first;
    const std::string port = first.substr(5);

    const std::filesystem::path picture = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "smiley.pbm";
    {
        std::ofstream out(picture);
        out << "P1\n16 16\n";
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                out << ((x == y || x + y == 15) ? "1 " : "0 ");
            }
            out << "\n";
        }
    }
    const std::string text = std::string(170, 'a') + " and the end";
    int status = -1;
    const auto sent = runTool({"--device", port, "send", "+4915112345", text, "--picture", picture.string()}, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(sent, std::vector<std::string>{"sent"});

    // The modem's verdict on each part.
    std::vector<std::string> checks;
    for (int i = 0; i < 2; ++i) {
        checks.push_back(modem.readLine(10000));
    }
    for (const std::string& check : checks) {
        EXPECT_EQ(check.rfind("CHECK ok", 0), 0u) << check;
    }
    EXPECT_NE(checks[0].find("part=1/2"), std::string::npos) << checks[0];
    EXPECT_NE(checks[1].find("part=2/2"), std::string::npos) << checks[1];
    // The picture stands behind the text, so it travels in the second part.
    EXPECT_NE(checks[1].find("picture=16x16"), std::string::npos) << checks[1];

    const auto listed = runTool({"--device", port, "list"}, &status);
    ASSERT_EQ(status, 0);
    ASSERT_GE(listed.size(), 3u);
    EXPECT_NE(listed[0].find("sent +4915112345 parts=2"), std::string::npos) << listed[0];
    std::string joined;
    bool pictureListed = false;
    for (const std::string& line : listed) {
        if (line.rfind("  text ", 0) == 0) {
            joined += line.substr(7);
        }
        pictureListed = pictureListed || line == "  picture 16x16 at 182";
    }
    EXPECT_EQ(joined, text);
    EXPECT_TRUE(pictureListed);

    // A wrong command line and a missing device.
    runTool({"--device", port, "frobnicate"}, &status);
    EXPECT_EQ(status, 1);
    runTool({"--device", "/dev/nonexistent-modem", "list"}, &status);
    EXPECT_EQ(status, 2);
}
