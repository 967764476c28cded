/*
 * Runs the demo program as a separate process on two test clips, then has GStreamer's discoverer
 * describe the MP4 it wrote. The demo must exit with 0 before the output is examined, and the
 * checks search the report's text for the streams and the duration.
 */
#include "media/Plexum/tests/TestClips.h"

#include "compat/win/Process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <string>

namespace {

using plexum::test::Clip;
using plexum::test::clipPath;

std::string discover(const std::string& path)
{
    // The path stands in single quotes for the shell, so it must contain none itself. Error output
    // joins the report, and a failed popen gives an empty one.
    FILE* pipe = popen(("/usr/bin/gst-discoverer-1.0 '" + path + "' 2>&1").c_str(), "r");
    std::string out;
    char line[512];
    while (pipe && std::fgets(line, sizeof line, pipe))
        out += line;
    if (pipe)
        pclose(pipe);
    return out;
}

TEST(PlexumDemoTool, EncodesTwoClipsWithAWipeAndAnEffectToMp4)
{
    const char* root = std::getenv("VERDIGO_ROOT");
    const std::string out = std::string(root ? root : "/tmp") + "/demo.mp4";
    compat::StartOptions options;
    options.quiet = true;
    options.noInput = true;
    auto demo = compat::Process::start(compat::programFolder() / "plexum-demo",
        {out, clipPath(Clip::VideoAudioMp4).string(), clipPath(Clip::VideoAvi).string()}, options);
    ASSERT_NE(demo, nullptr);
    const std::optional<int> code = demo->wait(180000);
    // Without an exit code the demo is killed so that it does not outlive the test, and the empty
    // optional then fails the assertion.
    if (!code)
        demo->signal(SIGKILL);
    ASSERT_EQ(code, std::optional<int>(0));

    const std::string report = discover(out);
    EXPECT_NE(report.find("video #"), std::string::npos) << report;
    EXPECT_NE(report.find("ITU H.26n"), std::string::npos) << report; // its name for H.263
    EXPECT_NE(report.find("audio #"), std::string::npos) << report;
    EXPECT_NE(report.find("AMR"), std::string::npos) << report;
    const auto at = report.find("Duration: ");
    ASSERT_NE(at, std::string::npos) << report;
    unsigned hours = 9, minutes = 9;
    double seconds = 0;
    ASSERT_EQ(std::sscanf(report.c_str() + at, "Duration: %u:%u:%lf", &hours, &minutes, &seconds), 3);
    EXPECT_EQ(hours * 60 + minutes, 0u);
    EXPECT_NEAR(seconds, 3.5, 0.1) << report;
}

} // namespace
