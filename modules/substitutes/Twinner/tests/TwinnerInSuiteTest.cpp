// Twinner's page in the whole suite (agent with the sample phone, panel,
// engine and host as real processes): a folder pair added through the file
// manager's settings dialog is kept and synchronised, the phone's files
// arrive in the PC folder and the page shows the file manager's log.
#include "compat/win/Paths.h"
#include "modules/substitutes/Twinner/TwinnerControls.h"
#include "sdk/tests/support/WaitUntil.h"
#include "sdk/tests/support/gui/ProbeClient.h"
#include "sdk/tests/support/suite/SuiteRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using verdigo::test::ProbeClient;

namespace {

constexpr const char* kHostTitle = "Verdigo";
constexpr const char* kSettingsTitle = "Sync Settings";
constexpr int kSettingsOk = 1;

// The event texts of the page's log.
std::vector<std::string> logTexts(ProbeClient& probe)
{
    std::vector<std::string> out;
    for (const auto& row : probe.ask({"items", kHostTitle, std::to_string(twinner::kLogList)}).rows)
        if (row.size() >= 4 && row[0] == "item")
            out.push_back(row[3]);
    return out;
}

bool buttonEnabled(ProbeClient& probe, int id, const char* window = kHostTitle)
{
    const auto row = probe.control(window, id);
    return row && row->size() >= 5 && (*row)[4] == "1";
}

std::map<std::string, std::uintmax_t> filesIn(const fs::path& folder)
{
    std::map<std::string, std::uintmax_t> out;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file())
            out[entry.path().filename().string()] = entry.file_size();
    return out;
}

TEST(TwinnerInSuite, AFolderPairAddedAndRunFetchesThePhonesFilesAndTheLogShows)
{
    verdigo::test::SuiteRun suite;
    suite.startAgent(5);
    ASSERT_NE(suite.agent().port(), 0) << "see " << suite.agent().log();
    suite.pointEngineAtAgent();

    // The PC folder the pair will use: the suite's Videos folder, one of the
    // places the settings dialog's PC tree shows at its top (a name the
    // phone's tree does not show).
    const fs::path pc = compat::userFolder(compat::UserFolder::Videos);
    fs::create_directories(pc);
    ASSERT_TRUE(filesIn(pc).empty());

    ASSERT_TRUE(suite.startSuiteAndConnect(true));
    ProbeClient probe(suite.hostProcess());
    const auto sync = probe.askUntilOk({"item", kHostTitle, "0", "Sync"});
    ASSERT_TRUE(sync.ok) << sync.error;
    ASSERT_TRUE(
        verdigo::test::waitUntil([&] { return buttonEnabled(probe, twinner::kAddButton); }, std::chrono::seconds(30)));

    // Added as a person adds it: the file manager's settings dialog, the
    // direction, a folder on each side, OK.
    ASSERT_TRUE(probe.ask({"click", kHostTitle, std::to_string(twinner::kAddButton)}).ok);
    ASSERT_TRUE(probe.waitForWindows([&](const auto&) { return probe.windowShows(kSettingsTitle); }))
        << "the settings dialog does not show";
    ASSERT_TRUE(probe.askUntilOk({"click", kSettingsTitle, "6213"}).ok);
    const auto phoneFolder = probe.askUntilOk({"item", kSettingsTitle, "6205", "Ringtones"});
    ASSERT_TRUE(phoneFolder.ok) << phoneFolder.error;
    // The PC tree is the list inside control 6204: found by its row.
    const auto pcFolder = probe.askUntilOk({"item", kSettingsTitle, "0", pc.filename().string()});
    ASSERT_TRUE(pcFolder.ok) << pcFolder.error;
    // The probe's clicks on the rows are played after their answers: OK is
    // taken once both have landed (it stays off until a folder is chosen on
    // each side).
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return buttonEnabled(probe, kSettingsOk, kSettingsTitle); }))
        << "OK stays off";
    EXPECT_TRUE(probe.keepGrab(kSettingsTitle, "TwinnerInSuite-settings"));
    const auto ok = probe.ask({"click", kSettingsTitle, std::to_string(kSettingsOk)});
    ASSERT_TRUE(ok.ok) << ok.error;
    std::vector<std::string> pair;
    ASSERT_TRUE(verdigo::test::waitUntil(
        [&] {
            const auto rows = probe.ask({"items", kHostTitle, std::to_string(twinner::kPairList)}).rows;
            if (rows.size() != 1 || rows[0].size() < 5)
                return false;
            pair = rows[0];
            return true;
        },
        std::chrono::seconds(30)))
        << "no pair in the list";
    EXPECT_EQ(pair[3], "Ringtones\\");
    EXPECT_EQ(pair[4], "Phone to PC");
    ASSERT_TRUE(fs::exists(compat::dataFolder() / "sync" / "folders.ini")) << "the pair is kept";

    ASSERT_TRUE(probe.ask({"click", kHostTitle, std::to_string(twinner::kSyncFoldersButton)}).ok);
    std::vector<std::string> lines;
    const bool ended = verdigo::test::waitUntil(
        [&] {
            lines = logTexts(probe);
            return lines.size() >= 2;
        },
        std::chrono::seconds(120));
    ASSERT_TRUE(ended) << "the log shows: " << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Started folder synchronization.");
    const auto onPhone = filesIn(suite.phoneImage() / "storage" / "Ringtones");
    ASSERT_FALSE(onPhone.empty());
    const std::string summary
        = "Folder synchronized - Added: " + std::to_string(onPhone.size()) + ", Modified: 0, Time: ";
    EXPECT_EQ(lines[1].rfind(summary, 0), 0u) << lines[1];
    EXPECT_EQ(filesIn(pc), onPhone);
    EXPECT_TRUE(probe.keepGrab(kHostTitle, "TwinnerInSuite-folders"));

    suite.stopSuiteWithNothingLeft();
}

} // namespace
