// Backup and restore in the whole suite: verdigo-agent with its sample
// phone, the panel, the engine and the host as real processes on
// 127.0.0.1. The host's Backup command runs the wizard, which backs the
// contacts, messages, calendar and bookmarks up into a file; the phone then
// loses a contact, a message, an event and its bookmarks; the host's Restore
// command runs the wizard on that file, and the agent's image holds again
// what it held.
#include "agent/PhoneImage.h"
#include "agent/PimSql.h"
#include "sdk/tests/support/WaitUntil.h"
#include "sdk/tests/support/gui/ProbeClient.h"
#include "sdk/tests/support/suite/SuiteRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using verdigo::test::ProbeClient;

namespace {

constexpr const char* kHostTitle = "Verdigo";
constexpr const char* kWizard = "Safekeep";
constexpr int kBackupCommand = 32791;
constexpr int kRestoreCommand = 32792;
constexpr int kNextButton = 0x3024;
constexpr int kFinishButton = 0x3025;
constexpr int kBackupPath = 12211;
constexpr int kBackupBookmarks = 12237;
constexpr int kRestoreList = 12218;

struct Counts
{
    std::int64_t contacts = -1, messages = -1, events = -1, bookmarks = -1;
    bool operator==(const Counts&) const = default;
};

void PrintTo(const Counts& c, std::ostream* out)
{
    *out << c.contacts << " contacts, " << c.messages << " messages, " << c.events << " events, " << c.bookmarks
         << " bookmarks";
}

std::int64_t tableRows(sqlite3* db, const char* table)
{
    agent::Sql q(db, (std::string("SELECT count(*) FROM ") + table).c_str());
    return q.step() == SQLITE_ROW ? q.integer(0) : -1;
}

Counts phoneCounts(const fs::path& image)
{
    std::string error;
    auto phone = agent::PhoneImage::open(image, error);
    EXPECT_TRUE(phone) << error;
    if (!phone)
        return {};
    sqlite3* db = phone->database();
    return {tableRows(db, "contacts"), tableRows(db, "messages"), tableRows(db, "events"), tableRows(db, "bookmarks")};
}

// A wizard control on and enabled.
bool wizardControlOn(ProbeClient& probe, int id)
{
    const auto row = probe.control(kWizard, id);
    return row && row->size() > 4 && (*row)[4] == "1";
}

// The row of the list whose first cell reads name is selected.
bool rowSelected(ProbeClient& probe, int list, const std::string& name)
{
    const auto items = probe.ask({"items", kWizard, std::to_string(list)});
    for (const auto& row : items.rows)
        if (row.size() > 2 && row[0] == "item" && row[2] == name)
            return row[1] == "1";
    return false;
}

// Starts the run from the select page and ends the wizard with Finish.
void runToFinish(ProbeClient& probe, const char* what)
{
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return wizardControlOn(probe, kNextButton); }, std::chrono::seconds(60)))
        << what << ": Start stays off";
    ASSERT_TRUE(probe.ask({"click", kWizard, std::to_string(kNextButton)}).ok);
    ASSERT_TRUE(
        verdigo::test::waitUntil([&] { return wizardControlOn(probe, kFinishButton); }, std::chrono::seconds(120)))
        << what << ": no Finish; boxes: " << ::testing::PrintToString(probe.boxTexts());
    EXPECT_TRUE(probe.keepGrab(kWizard, std::string("SafekeepInSuite-") + what));
    ASSERT_TRUE(probe.ask({"click", kWizard, std::to_string(kFinishButton)}).ok);
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return !probe.windowShows(kWizard); }, std::chrono::seconds(30)));
}

TEST(SafekeepInSuite, BackUpChangeThePhoneAndRestoreThroughTheHost)
{
    verdigo::test::SuiteRun suite;
    suite.startAgent(5);
    ASSERT_NE(suite.agent().port(), 0) << "see " << suite.agent().log();
    suite.pointEngineAtAgent();
    ASSERT_TRUE(suite.startSuiteAndConnect(true));
    const fs::path image = suite.phoneImage();
    const fs::path backup = fs::path(std::getenv("VERDIGO_ROOT")) / "in-suite.mbk";
    {
        ProbeClient probe(suite.hostProcess());
        ASSERT_TRUE(probe.ask({"command", kHostTitle, std::to_string(kBackupCommand)}).ok);
        ASSERT_TRUE(verdigo::test::waitUntil([&] { return probe.windowShows(kWizard); }, std::chrono::seconds(30)))
            << "the backup wizard does not show";
        // The default modules (contacts, messages, calendar) and the bookmarks.
        ASSERT_TRUE(probe.ask({"click", kWizard, std::to_string(kBackupBookmarks)}).ok);
        ASSERT_TRUE(probe.ask({"type", kWizard, std::to_string(kBackupPath), backup.string()}).ok);
        runToFinish(probe, "backup");
    }
    ASSERT_TRUE(fs::is_regular_file(backup));

    const Counts before = phoneCounts(image);
    {
        std::string error;
        auto phone = agent::PhoneImage::open(image, error);
        ASSERT_TRUE(phone) << error;
        for (const char* change : {"DELETE FROM contact_data WHERE contact_id = (SELECT max(id) FROM contacts)",
                 "DELETE FROM contacts WHERE id = (SELECT max(id) FROM contacts)",
                 "DELETE FROM messages WHERE id = (SELECT min(id) FROM messages)",
                 "DELETE FROM events WHERE id = (SELECT min(id) FROM events)", "DELETE FROM bookmarks"})
            ASSERT_EQ(sqlite3_exec(phone->database(), change, nullptr, nullptr, nullptr), SQLITE_OK) << change;
    }
    ASSERT_NE(phoneCounts(image), before);

    {
        ProbeClient probe(suite.hostProcess());
        ASSERT_TRUE(probe.ask({"command", kHostTitle, std::to_string(kRestoreCommand)}).ok);
        ASSERT_TRUE(verdigo::test::waitUntil([&] { return probe.windowShows(kWizard); }, std::chrono::seconds(30)))
            << "the restore wizard does not show";
        // The folder of the last backup is listed; its row chosen, with its
        // modules. The page lists its folder twice as it opens (the folder
        // box's first text counts as a change), and the second listing would
        // drop a click made between them: both are posted before the wizard
        // shows, so the click waits for what was posted until now.
        ASSERT_TRUE(probe.waitForPosted());
        const std::string name = backup.filename().string();
        ASSERT_TRUE(verdigo::test::waitUntil(
            [&] {
                return probe.ask({"item", kWizard, std::to_string(kRestoreList), name}).ok;
            },
            std::chrono::seconds(30)))
            << "the backup is not listed";
        ASSERT_TRUE(
            verdigo::test::waitUntil([&] { return rowSelected(probe, kRestoreList, name); }, std::chrono::seconds(30)))
            << "the backup's row is not chosen";
        runToFinish(probe, "restore");
        EXPECT_EQ(probe.boxTexts(), std::vector<std::string>());
    }
    suite.stopSuiteWithNothingLeft();
    EXPECT_EQ(phoneCounts(image), before);
}

} // namespace
