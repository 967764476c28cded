// Twinner's page in the whole suite (agent with the sample phone, panel,
// engine and host as real processes): a folder pair kept from an earlier
// run is synchronised through the file manager, the phone's files arrive
// in the PC folder and the page shows the file manager's log.
#include "compat/win/Paths.h"
#include "modules/Dossola/sync/FolderSyncMessage.h"
#include "modules/substitutes/Twinner/TwinnerControls.h"
#include "sdk/ProfileFile.h"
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

// The event texts of the page's log.
std::vector<std::string> logTexts(ProbeClient& probe)
{
    std::vector<std::string> out;
    for (const auto& row : probe.ask({"items", kHostTitle, std::to_string(twinner::kLogList)}).rows)
        if (row.size() >= 4 && row[0] == "item")
            out.push_back(row[3]);
    return out;
}

bool buttonEnabled(ProbeClient& probe, int id)
{
    const auto row = probe.control(kHostTitle, id);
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

TEST(TwinnerInSuite, AKeptFolderPairFetchesThePhonesFilesAndTheLogShows)
{
    verdigo::test::SuiteRun suite;
    suite.startAgent(5);
    ASSERT_NE(suite.agent().port(), 0) << "see " << suite.agent().log();
    suite.pointEngineAtAgent();

    // A pair the page kept: the phone's ringtones to a PC folder.
    const fs::path pc = fs::path(std::getenv("VERDIGO_ROOT")) / "pc" / "Ringtones";
    const fs::path pairs = compat::dataFolder() / "sync" / "folders.ini";
    fs::create_directories(pairs.parent_path());
    const DWORD file = WR_BEGIN(pairs.u16string().c_str(), false);
    ASSERT_NE(file, 0u);
    WR_INT(u"Folders", u"Count", 1, file);
    WR_INT(u"Pair1", u"Mode", dossola::SYNC_MODE_HANDSET_TO_PC, file);
    WR_STRING(u"Pair1", u"PC", (pc.u16string() + u"/").c_str(), file);
    WR_STRING(u"Pair1", u"Handset", u"Ringtones\\", file);
    WR_INT(u"Pair1", u"Enabled", 1, file);
    ASSERT_TRUE(WR_END(file));

    ASSERT_TRUE(suite.startSuiteAndConnect(true));
    ProbeClient probe(suite.hostProcess());
    const auto sync = probe.askUntilOk({"item", kHostTitle, "0", "Sync"});
    ASSERT_TRUE(sync.ok) << sync.error;
    ASSERT_TRUE(verdigo::test::waitUntil(
        [&] { return buttonEnabled(probe, twinner::kSyncFoldersButton); }, std::chrono::seconds(30)));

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
