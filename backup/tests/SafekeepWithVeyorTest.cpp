// Backup and restore end to end with real processes: verdigo-agent with a
// sample phone on 127.0.0.1, Veyor started as the panel starts it, and the
// host's relay thread. Everything, two folders of files included, is backed
// up; the agent's phone then loses a contact, a message, an event, a
// bookmark, a file and a whole folder, and gains a bookmark; the restore
// brings back what the merge rules give, which the agent's image then holds,
// and a second restore of the same file adds nothing.
#include "agent/BookmarkFile.h"
#include "agent/PhoneImage.h"
#include "agent/PimSql.h"
#include "backup/tests/FolderNames.h"
#include "backup/wizard/CBackupWizProcessPage.h"
#include "backup/wizard/CFolderDownloadDlg.h"
#include "backup/wizard/CRestoreWizProcessPage.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "sdk/tests/support/ZoneForTest.h"
#include "sdk/tests/support/engine/RelayedEngine.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

namespace fs = std::filesystem;
using namespace safekeep;

namespace {

using safekeep::test::namesIn;

constexpr auto kRunDeadline = std::chrono::seconds(120);

struct Image
{
    std::int64_t contacts = 0, messages = 0, events = 0;
    // Events whose calendar the phone does not have.
    std::int64_t eventsWithoutCalendar = 0;
    // The contacts' pictures, in order of their bytes.
    std::vector<std::vector<std::uint8_t>> pictures;
    std::vector<agent::Bookmark> bookmarks;
    std::string welcome;
    // The storage's top folders and the files of Ringtones, by name.
    std::vector<std::string> top, ringtones;
};

std::int64_t rows(sqlite3* db, const char* table)
{
    agent::Sql q(db, (std::string("SELECT count(*) FROM ") + table).c_str());
    return q.step() == SQLITE_ROW ? q.integer(0) : -1;
}

Image readImage(const fs::path& folder)
{
    std::string error;
    auto phone = agent::PhoneImage::open(folder, error);
    EXPECT_TRUE(phone) << error;
    Image image;
    if (!phone)
        return image;
    sqlite3* db = phone->database();
    image.contacts = rows(db, "contacts");
    image.messages = rows(db, "messages");
    image.events = rows(db, "events");
    agent::Sql orphans(db, "SELECT count(*) FROM events WHERE calendar_id NOT IN (SELECT id FROM calendars)");
    image.eventsWithoutCalendar = orphans.step() == SQLITE_ROW ? orphans.integer(0) : -1;
    agent::Sql pictures(db, "SELECT data FROM contact_data WHERE type = 65104 ORDER BY data");
    while (pictures.step() == SQLITE_ROW)
        image.pictures.push_back(pictures.blob(0));
    agent::Sql q(db, "SELECT number, url, title FROM bookmarks ORDER BY id");
    while (q.step() == SQLITE_ROW)
        image.bookmarks.push_back({std::uint32_t(q.integer(0)), q.text(1), q.text(2), {}});
    std::ifstream in(phone->storageFolder() / "Download" / "welcome.txt", std::ios::binary);
    image.welcome.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    image.top = namesIn(phone->storageFolder());
    image.ringtones = namesIn(phone->storageFolder() / "Ringtones");
    return image;
}

// The listing of a phone folder through the folder dialog.
std::unique_ptr<relay::CFmgrCmdBlk> list(const relay::ME_FMOBJ& folder)
{
    CFolderDownloadDlg dialog;
    dialog.m_folder = folder;
    EXPECT_EQ(verdigo::test::runModal(dialog, {}, std::chrono::seconds(60)), IDOK);
    CFolderDownloadDlg::EndFolderSession();
    return dialog.TakeReply();
}

// The wizard's process pages against the agent's phone of an image, with
// the skin loaded and every message box caught.
class SafekeepWithVeyor : public testing::Test
{
protected:
    void SetUp() override
    {
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr) << moduleLoadError();
        boxes.emplace();
    }

    // Runs step with Veyor and the relay serving the image's phone.
    template<class Step>
    void withEngine(const fs::path& image, Step step)
    {
        verdigo::harness::RelayedEngine session(image, 5);
        ASSERT_TRUE(session.start());
        step();
        session.stop();
    }

    // A backup to its end, the engine running; grab names its picture.
    void backUp(const BackupSelection& selection, const char* grab = nullptr)
    {
        CBackupWizProcessPage page(1);
        page.setSelection(selection);
        page.resize(560, 360);
        page.show();
        page.Start();
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return page.runState() == kFinished; }, kRunDeadline));
        EXPECT_TRUE(page.written()) << page.status()->text().toStdString();
        if (grab)
            verdigo::test::grab(&page, grab);
    }

    // A restore to its end, the engine running; grab names its picture.
    void restore(const RestoreSelection& selection, const char* grab = nullptr)
    {
        CRestoreWizProcessPage page(1);
        page.setSelection(selection);
        page.resize(560, 360);
        page.show();
        page.Start();
        ASSERT_TRUE(
            verdigo::test::pumpUntil([&] { return page.runState() == kFinished || page.cancelled(); }, kRunDeadline));
        EXPECT_TRUE(page.restored()) << page.status()->text().toStdString();
        if (grab)
            verdigo::test::grab(&page, grab);
    }

    const fs::path root{std::getenv("VERDIGO_ROOT")};
    // Made once the skin is there.
    std::optional<verdigo::test::FakeMessageBox> boxes;
};

} // namespace

TEST_F(SafekeepWithVeyor, BackUpChangeTheAgentsPhoneAndRestore)
{
    const fs::path image = root / "agent-image";
    const fs::path backup = root / "backups" / "agent.mbk";

    ASSERT_NO_FATAL_FAILURE(withEngine(image, [&] {
        // The phone's root (the agent lists its storage's folders there) and
        // its Download and Ringtones folders, as the select page learns them
        // (the engine shows Ringtones under a display name of its own).
        relay::ME_FMOBJ top;
        top.objType = 2;
        const auto rootListing = list(top);
        ASSERT_TRUE(rootListing && rootListing->m_nResult) << "the phone's root was not listed";
        SelectedFolder download, ringtones;
        for (const auto& f : rootListing->m_src.folders) {
            if (f->strName == u"Download")
                download.folder = *f;
            if (f->hHandle == u"/Ringtones")
                ringtones.folder = *f;
        }
        ASSERT_EQ(download.folder.strName, u"Download");
        ASSERT_NE(ringtones.folder.strName, u"Ringtones");
        for (SelectedFolder* f : {&download, &ringtones}) {
            f->folder.folders.clear();
            f->folder.files.clear();
        }

        BackupSelection selection;
        selection.path = backup.u16string();
        selection.note = u"end to end";
        selection.modules = 31;
        selection.checkedFolders = {download, ringtones};
        selection.storageRoot = rootListing->m_src.hHandle;
        backUp(selection, "backup-agent");
    }));
    EXPECT_TRUE(boxes->shown.empty());
    const Image before = readImage(image);
    ASSERT_EQ(before.contacts, 5);
    ASSERT_EQ(before.pictures.size(), 1u);
    ASSERT_EQ(before.eventsWithoutCalendar, 0);
    ASSERT_FALSE(before.bookmarks.empty());
    ASSERT_FALSE(before.welcome.empty());
    ASSERT_FALSE(before.ringtones.empty());

    CBackupFile file;
    ASSERT_TRUE(file.Verify(backup));
    ASSERT_EQ(file.Parse(backup), ParseResult::Complete);
    EXPECT_EQ(file.Parsed().contacts.size(), 5u);
    EXPECT_EQ(std::int64_t(file.Parsed().messages.size()), before.messages);
    EXPECT_EQ(std::int64_t(file.Parsed().events.size()), before.events);
    EXPECT_EQ(file.Parsed().bookmarks.size(), before.bookmarks.size());
    file.Close();

    // The phone changes while no engine runs.
    {
        std::string error;
        auto phone = agent::PhoneImage::open(image, error);
        ASSERT_TRUE(phone) << error;
        sqlite3* db = phone->database();
        // The last contact, and the one with a picture (the first).
        for (const char* change : {"DELETE FROM contact_data WHERE contact_id = (SELECT max(id) FROM contacts)",
                 "DELETE FROM contacts WHERE id = (SELECT max(id) FROM contacts)",
                 "DELETE FROM contacts WHERE id IN (SELECT contact_id FROM contact_data WHERE type = 65104)",
                 "DELETE FROM contact_data WHERE contact_id NOT IN (SELECT id FROM contacts)",
                 "DELETE FROM messages WHERE id = (SELECT min(id) FROM messages)",
                 "DELETE FROM events WHERE id = (SELECT min(id) FROM events)",
                 // A bookmark lost and one saved since the backup.
                 "DELETE FROM bookmarks WHERE id = (SELECT min(id) FROM bookmarks)",
                 "INSERT INTO bookmarks (number, url, title) VALUES (90, 'https://later.example/', 'Saved since')"})
            ASSERT_EQ(sqlite3_exec(db, change, nullptr, nullptr, nullptr), SQLITE_OK) << change;
        fs::remove(phone->storageFolder() / "Download" / "welcome.txt");
        fs::remove_all(phone->storageFolder() / "Ringtones");
    }
    const Image changed = readImage(image);
    ASSERT_EQ(changed.contacts, before.contacts - 2);
    ASSERT_TRUE(changed.pictures.empty());
    ASSERT_EQ(changed.bookmarks.size(), before.bookmarks.size());
    ASSERT_TRUE(changed.welcome.empty());

    ASSERT_NO_FATAL_FAILURE(withEngine(image, [&] { restore({backup.u16string(), 31}, "restore-agent"); }));
    EXPECT_TRUE(boxes->shown.empty());
    const Image after = readImage(image);
    // What was lost is back once; what stayed is not doubled.
    EXPECT_EQ(after.contacts, before.contacts);
    EXPECT_EQ(after.messages, before.messages);
    EXPECT_EQ(after.events, before.events);
    // The restored contact has its picture again, and the restored event
    // is in one of the phone's calendars.
    EXPECT_EQ(after.pictures, before.pictures);
    EXPECT_EQ(after.eventsWithoutCalendar, 0);
    // The bookmark saved since the backup stays; the lost one follows.
    std::vector<agent::Bookmark> bookmarks = changed.bookmarks;
    bookmarks.push_back(before.bookmarks.front());
    EXPECT_EQ(after.bookmarks, bookmarks);
    EXPECT_EQ(after.welcome, before.welcome);
    // The folder comes back under its own name, not the one the PC shows.
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.ringtones, before.ringtones);

    // The same backup again finds everything there and adds nothing.
    ASSERT_NO_FATAL_FAILURE(withEngine(image, [&] { restore({backup.u16string(), 31}); }));
    EXPECT_TRUE(boxes->shown.empty());
    const Image again = readImage(image);
    EXPECT_EQ(again.contacts, after.contacts);
    EXPECT_EQ(again.messages, after.messages);
    EXPECT_EQ(again.events, after.events);
    EXPECT_EQ(again.pictures, after.pictures);
    EXPECT_EQ(again.bookmarks, after.bookmarks);
    EXPECT_EQ(again.top, after.top);
    EXPECT_EQ(again.ringtones, after.ringtones);
}

namespace {

// The phone's events by subject: all-day flag, start, end, repeat kind,
// repeat end and reminder minutes as the agent's table holds them.
std::map<std::string, std::vector<std::int64_t>> eventsOf(const fs::path& folder)
{
    std::map<std::string, std::vector<std::int64_t>> events;
    std::string error;
    auto phone = agent::PhoneImage::open(folder, error);
    EXPECT_TRUE(phone) << error;
    if (!phone)
        return events;
    agent::Sql q(phone->database(),
        "SELECT subject, all_day, start_time, end_time, repeat_kind, repeat_end, coalesce(reminder_minutes, -1), rule "
        "FROM events");
    while (q.step() == SQLITE_ROW) {
        auto& e = events[q.text(0) + (q.text(7).empty() ? "" : " (" + q.text(7) + ")")];
        for (int i = 1; i <= 6; ++i)
            e.push_back(q.integer(i));
    }
    return events;
}

} // namespace

// On a PC in UTC or in another zone, every event of the phone comes back
// from its backup with its days and times: all-day events on the same UTC
// days, timed ones at the same moments, reminders as they were, series with
// the same occurrences.
TEST_F(SafekeepWithVeyor, EventsComeBackWithTheirDaysAndTimesInUtcAndInOtherZones)
{
    for (const char* zone : {"UTC", "America/New_York", "Asia/Tokyo"}) {
        SCOPED_TRACE(zone);
        // The engine the session starts lives in the zone too.
        verdigo::test::ZoneForTest inZone(zone);
        std::string name = std::string("zone-image-") + zone;
        std::replace(name.begin(), name.end(), '/', '-');
        const fs::path image = root / name;
        const fs::path backup = root / "backups" / (image.filename().string() + ".mbk");
        BackupSelection selection;
        selection.path = backup.u16string();
        selection.modules = kModuleCalendar;
        ASSERT_NO_FATAL_FAILURE(withEngine(image, [&] { backUp(selection); }));
        const auto before = eventsOf(image);
        ASSERT_EQ(before.size(), 12u);
        {
            std::string error;
            auto phone = agent::PhoneImage::open(image, error);
            ASSERT_TRUE(phone) << error;
            ASSERT_EQ(sqlite3_exec(phone->database(), "DELETE FROM events", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        ASSERT_NO_FATAL_FAILURE(withEngine(image, [&] { restore({backup.u16string(), kModuleCalendar}); }));
        const auto after = eventsOf(image);
        ASSERT_EQ(after.size(), before.size());
        for (const auto& [subject, was] : before) {
            SCOPED_TRACE(subject);
            // The key holds the recurrence rule too: a series made by a rule
            // comes back with it, not as a single event.
            ASSERT_EQ(after.count(subject), 1u);
            const auto& is = after.at(subject);
            for (const int i : {0, 1, 2, 3, 5})
                EXPECT_EQ(is[i], was[i]) << "column " << i;
            if (was[4] == 0)
                continue;
            // The repeat end may move within a day, past no occurrence:
            // those start whole days after the first one.
            const auto low = std::min(is[4], was[4]);
            const auto high = std::max(is[4], was[4]);
            const auto next = was[1] + ((low - was[1]) / 86400 + 1) * 86400;
            EXPECT_TRUE(low >= was[1] && next > high) << "repeat end " << was[4] << " became " << is[4];
        }
    }
    EXPECT_TRUE(boxes->shown.empty());
}
