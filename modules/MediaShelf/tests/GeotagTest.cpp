// The geotag tool's hand-over: a stand-in program records what it was given;
// tools that hang, cannot start or are not absolute paths answer false, and
// the hand-over file never stays behind.
#include "modules/MediaShelf/store/Geotag.h"
#include "compat/win/TextCodec.h"
#include "sdk/ProfileFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct ToolCase
{
    const char* label;
    const char* script; // null: no program at that path
    bool relative = false;
    const char16_t* oldFile = u"/pictures/old.jpg";
    bool expected = true;
};

std::string readText(const fs::path& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(GeotagTest, TheToolGetsTheHandOverAndNeverKeepsItOrTheCallerWaiting)
{
    const fs::path root = std::getenv("VERDIGO_ROOT");
    const fs::path seen = root / "seen";
    const ToolCase cases[] = {
        {"a failing exit still ran", "exit 3"},
        {"hangs past the time", "exec sleep 30", false, u"/pictures/old.jpg", false},
        {"missing program", nullptr, false, u"/pictures/old.jpg", false},
        {"relative path", "exit 0", true, u"/pictures/old.jpg", false},
        {"a line break in a name", "exit 0", false, u"/pictures/a\n[PROP]\nCount=9.jpg", false},
        // Last, so that its record is read below.
        {"records its arguments", "echo \"$1 $#\" > '%SEEN%/args'; cp \"$2\" '%SEEN%/handover.ini'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(seen);
        fs::create_directories(seen);
        const fs::path handOverFolder = root / "appdata";
        fs::create_directories(handOverFolder);
        const fs::path program = root / "Geomend";
        fs::remove(program);
        if (c.script) {
            std::string body = c.script;
            for (auto at = body.find("%SEEN%"); at != std::string::npos; at = body.find("%SEEN%"))
                body.replace(at, 6, seen.string());
            std::ofstream(program) << "#!/bin/sh\n" << body << "\n";
            fs::permissions(program, fs::perms::owner_all);
        }
        mediashelf::GeotagTool tool;
        tool.program = c.relative ? fs::path("Geomend") : program;
        tool.handOverFolder = handOverFolder;
        // Only the hanging tool meets the short time; the others end well within theirs.
        tool.timeoutMs = c.expected ? 20000 : 500;
        auto result = mediashelf::FixGeoTag(tool, c.oldFile, u"/pictures/new Ä.jpg");
        ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(result.get(), c.expected);
        EXPECT_TRUE(fs::is_empty(handOverFolder)) << "the hand-over file is removed";
    }

    // The last case's record: "-VX", the hand-over file, and its keys.
    EXPECT_EQ(readText(seen / "args"), "-VX 2\n");
    const std::u16string handOver = compat::utf8ToUtf16((seen / "handover.ini").string());
    const DWORD file = RD_BEGIN(handOver.c_str(), true);
    ASSERT_NE(file, 0u);
    EXPECT_EQ(RD_INT(u"PROP", u"Count", 0, file), 1u);
    EXPECT_EQ(std::u16string(RD_STRING(u"File.0", u"Old File", u"", file, false)), u"/pictures/old.jpg");
    EXPECT_EQ(std::u16string(RD_STRING(u"File.0", u"New File", u"", file, false)), u"/pictures/new Ä.jpg");
    RD_END(file);
}

} // namespace
