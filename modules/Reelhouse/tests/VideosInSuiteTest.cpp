// The video module in the whole suite: verdigo-agent with its sample phone,
// the panel, the engine and the host as real processes on 127.0.0.1. The
// phone's Videos side lists the sample clip's folder; a double click opens
// it, and the clip downloaded through the host's Download button is on the
// PC byte for byte, its row shows a frame of it and the downloads page shows
// the folder's playlist.
#include "reelhouse_ids.h"
#include "sdk/tests/support/WaitUntil.h"
#include "sdk/tests/support/gui/ProbeClient.h"
#include "sdk/tests/support/suite/SuiteRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using verdigo::test::ProbeClient;

namespace {

constexpr const char* kHostTitle = "Verdigo";
constexpr const char* kHandsetList = "9217";
constexpr const char* kClip = "Harbour Walk.mp4";
constexpr const char* kGrid = "9204";
constexpr const char* kDownloads = "[Downloads from Handset]";

std::string wholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool listShows(ProbeClient& probe, const std::string& text)
{
    for (const auto& row : probe.ask({"items", kHostTitle, kHandsetList}).rows)
        if (row.size() >= 3 && row[0] == "item" && row[2] == text)
            return true;
    return false;
}

std::string rowsOf(ProbeClient& probe, const std::string& id)
{
    std::string text;
    for (const auto& row : probe.ask({"items", kHostTitle, id}).rows)
        text += testing::PrintToString(row) + " ";
    return text;
}

// The downloaded copies of the clip under the suite's folders, leaving out
// the phone's own storage and the thumbnail caches.
std::vector<fs::path> downloadedCopies(const fs::path& root, const fs::path& phone)
{
    std::vector<fs::path> copies;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const fs::path& path = it->path();
        // Thumbnail caches keep their cells under the video's name, in
        // folders named *.DB.
        if (it->is_directory() && path.extension() == ".DB") {
            it.disable_recursion_pending();
            continue;
        }
        if (path.filename() == kClip && !path.string().starts_with(phone.string()) && it->is_regular_file())
            copies.push_back(path);
    }
    return copies;
}

TEST(ReelhouseInSuite, ThePhonesSampleClipOpensAndDownloadsWhole)
{
    verdigo::test::SuiteRun suite;
    suite.startAgent(5);
    ASSERT_NE(suite.agent().port(), 0) << "see " << suite.agent().log();
    const fs::path phoneClip = suite.phoneImage() / "storage" / "Movies" / kClip;
    ASSERT_TRUE(fs::exists(phoneClip)) << "the sample phone has no clip";
    suite.pointEngineAtAgent();
    ASSERT_TRUE(suite.startSuiteAndConnect(true));
    ProbeClient probe(suite.hostProcess());

    // The handset side's Videos, below the PC side's row of the same name.
    ASSERT_TRUE(probe.askUntilOk({"item", kHostTitle, "0", "Videos", "last"}).ok);
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return listShows(probe, "Movies"); }, std::chrono::seconds(60)))
        << "the phone's video folders are not listed: " << rowsOf(probe, kHandsetList)
        << "; sidebar: " << rowsOf(probe, "0") << (probe.keepGrab(kHostTitle, "ReelhouseInSuite-folders"), "");
    ASSERT_TRUE(probe.ask({"item", kHostTitle, kHandsetList, "Movies", "double"}).ok);
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return listShows(probe, kClip); }, std::chrono::seconds(60)))
        << "the folder did not open on its clip: " << rowsOf(probe, kHandsetList)
        << (probe.keepGrab(kHostTitle, "ReelhouseInSuite-not-opened"), "");
    EXPECT_TRUE(probe.keepGrab(kHostTitle, "ReelhouseInSuite-movies"));

    // The Download button follows the selection at the host's idle pass.
    ASSERT_TRUE(probe.ask({"item", kHostTitle, kHandsetList, kClip}).ok);
    ASSERT_TRUE(verdigo::test::waitUntil(
        [&] {
            const auto button = probe.control(kHostTitle, reelhouse::ids::kDownloadButton);
            return button && button->back() == "1";
        },
        std::chrono::seconds(30)))
        << "Download stays disabled with the clip selected";
    ASSERT_TRUE(probe.ask({"click", kHostTitle, std::to_string(reelhouse::ids::kDownloadButton)}).ok);
    const fs::path root = std::getenv("VERDIGO_ROOT");
    // The video goes beside the user's videos; the playlist keeps a link
    // entry of the same name.
    const std::string clip = wholeFile(phoneClip);
    std::vector<fs::path> copies;
    ASSERT_TRUE(verdigo::test::waitUntil(
        [&] {
            copies = downloadedCopies(root, suite.phoneImage());
            return std::any_of(
                copies.begin(), copies.end(), [&](const fs::path& copy) { return wholeFile(copy) == clip; });
        },
        std::chrono::seconds(60)))
        << "the clip was not downloaded whole; copies: " << testing::PrintToString(copies)
        << "; boxes: " << testing::PrintToString(probe.boxTexts());

    // The clip's row shows a frame of it (its size in the last column).
    ASSERT_TRUE(verdigo::test::waitUntil(
        [&] {
            for (const auto& row : probe.ask({"items", kHostTitle, kHandsetList}).rows)
                if (row.size() > 2 && row[2] == kClip && row.back() == "160x96")
                    return true;
            return false;
        },
        std::chrono::seconds(60)))
        << "the clip's row has no thumbnail: " << rowsOf(probe, kHandsetList)
        << (probe.keepGrab(kHostTitle, "ReelhouseInSuite-no-thumbnail"), "");
    for (const std::string& box : probe.boxTexts())
        EXPECT_EQ(box.find("Failed to load"), std::string::npos) << box;
    // The downloads page shows the phone folder's playlist.
    ASSERT_TRUE(probe.askUntilOk({"item", kHostTitle, "0", "Videos"}).ok);
    // The root's grid is filled after the page shows: its downloads tile is
    // opened once it is there.
    ASSERT_TRUE(verdigo::test::waitUntil(
        [&] {
            const auto rows = probe.ask({"items", kHostTitle, kGrid}).rows;
            if (rows.size() == 1 && rows[0].size() > 2 && rows[0][2] == "Movies")
                return true;
            probe.ask({"item", kHostTitle, kGrid, kDownloads, "double"});
            return false;
        },
        std::chrono::seconds(30)))
        << "the downloads page does not show the playlist: " << rowsOf(probe, kGrid)
        << (probe.keepGrab(kHostTitle, "ReelhouseInSuite-downloads-page"), "");
    EXPECT_TRUE(probe.keepGrab(kHostTitle, "ReelhouseInSuite-downloads"));
    suite.stopSuiteWithNothingLeft();
}

} // namespace
