// The store on disk through the document: first run, backup on the second
// save, an unreadable store moved aside and reported (never overwritten),
// a failed save reported, import and export of the suite's own files.
#include "modules/Rolodeck/store/ContactStoreFile.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "modules/Rolodeck/CRolodeckDoc.h"
#include "modules/Rolodeck/tests/RolodeckTestData.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"

#include <QString>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace rolodeck;
using verdigo::test::FakeMessageBox;

namespace {

fs::path storeFolder()
{
    return compat::dataFolder() / "Contacts";
}

std::vector<std::uint8_t> fileBytes(const fs::path& path)
{
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(ContactStoreFile::ReadWholeFile(path, bytes, nullptr)) << path;
    return bytes;
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<fs::path> movedAside()
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(storeFolder())) {
        if (entry.path().filename().string().starts_with("Contacts.pbf.damaged-"))
            found.push_back(entry.path());
    }
    return found;
}

} // namespace

TEST(ContactStoreFile, FirstRunCreatesFoldersAndStartsEmpty)
{
    CRolodeckDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_TRUE(fs::is_directory(storeFolder()));
    EXPECT_TRUE(fs::is_directory(storeFolder() / "Thumb"));
    EXPECT_TRUE(doc.m_listContacts.empty());
}

// The host started on its own, under an open umask, made the phone book's
// folders open to all; they are the user's alone, and a folder an older
// run left open is closed.
TEST(ContactStoreFile, PhoneBookFoldersAreTheUsersAlone)
{
    const mode_t previous = ::umask(0);
    fs::create_directories(storeFolder());
    fs::permissions(storeFolder(), fs::perms::all);
    {
        CRolodeckDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        doc.m_listContacts = test::MakeBook(2);
        ASSERT_TRUE(doc.SaveContacts());
    }
    ::umask(previous);
    for (const fs::path& folder : {storeFolder(), storeFolder() / "Thumb"}) {
        SCOPED_TRACE(folder.string());
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    }
    EXPECT_EQ(fs::status(storeFolder() / "Contacts.pbf").permissions() & (fs::perms::group_all | fs::perms::others_all),
        fs::perms::none);
}

TEST(ContactStoreFile, SecondSaveKeepsThePreviousStoreAsBackup)
{
    CRolodeckDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_listContacts.push_back(test::MakeContact(u"One"));
    ASSERT_TRUE(doc.SaveContacts());
    EXPECT_TRUE(fs::exists(storeFolder() / "Contacts.pbf"));
    EXPECT_FALSE(fs::exists(storeFolder() / "Backup.pbf"));
    const auto first = fileBytes(storeFolder() / "Contacts.pbf");

    doc.m_listContacts.push_back(test::MakeContact(u"Two"));
    ASSERT_TRUE(doc.SaveContacts());
    EXPECT_EQ(fileBytes(storeFolder() / "Backup.pbf"), first);
    EXPECT_EQ(fileBytes(storeFolder() / "Contacts.pbf"),
        ContactStore::WriteStore(doc.m_listAccounts, doc.m_listGroups, doc.m_listContacts));

    CRolodeckDoc again;
    ASSERT_TRUE(again.OnNewDocument());
    EXPECT_EQ(again.m_listContacts.size(), 2u);
}

// The backup is made without copying where it can (a second name of the
// store's file, which the save then replaces by a rename): whichever way,
// it holds the previous bytes and the store the new ones.
TEST(ContactStoreFile, TheBackupHoldsThePreviousBytesHoweverTheStoreIsReached)
{
    const fs::path store = storeFolder() / "Contacts.pbf";
    const fs::path backup = storeFolder() / "Backup.pbf";
    const fs::path elsewhere = compat::dataFolder() / "elsewhere.pbf";
    const struct
    {
        const char* name;
        void (*arrange)(const fs::path& store, const fs::path& backup, const fs::path& elsewhere);
    } cases[] = {
        {"a plain file", [](const fs::path&, const fs::path&, const fs::path&) {}},
        {"a link to a file elsewhere",
            [](const fs::path& store, const fs::path&, const fs::path& elsewhere) {
                fs::rename(store, elsewhere);
                fs::create_symlink(elsewhere, store);
            }},
        {"the backup already a second name of the store (a save failed after making it)",
            [](const fs::path& store, const fs::path& backup, const fs::path&) {
                fs::remove(backup);
                fs::create_hard_link(store, backup);
            }},
        {"a name for the link left by a save that was cut off",
            [](const fs::path&, const fs::path& backup, const fs::path&) {
                writeFile(fs::path(backup) += ".link", {1, 2, 3});
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(storeFolder());
        fs::remove(elsewhere);
        ContactStoreFile file(storeFolder());
        ContactList book = test::MakeBook(3, 10);
        ASSERT_TRUE(file.Save({}, {}, book, nullptr));
        book.push_back(test::MakeContact(u"Second"));
        ASSERT_TRUE(file.Save({}, {}, book, nullptr));
        const auto previous = fileBytes(store);
        c.arrange(store, backup, elsewhere);

        book.push_back(test::MakeContact(u"Third"));
        std::string why;
        ASSERT_TRUE(file.Save({}, {}, book, &why)) << why;
        EXPECT_EQ(fileBytes(store), ContactStore::WriteStore({}, {}, book));
        EXPECT_EQ(fileBytes(backup), previous);
        EXPECT_FALSE(fs::is_symlink(backup));
        EXPECT_FALSE(fs::exists(fs::path(backup) += ".link"));

        // And once more: the backup moves on with the store.
        const auto third = fileBytes(store);
        book.push_back(test::MakeContact(u"Fourth"));
        ASSERT_TRUE(file.Save({}, {}, book, nullptr));
        EXPECT_EQ(fileBytes(backup), third);
        EXPECT_EQ(fileBytes(store), ContactStore::WriteStore({}, {}, book));
    }
    fs::remove(elsewhere);
}

TEST(ContactStoreFile, UnreadableStoreIsMovedAsideReportedAndNeverOverwritten)
{
    const auto good = ContactStore::WriteStore({}, {}, test::MakeBook(3, 100));
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t kept;
    };
    std::vector<std::uint8_t> unknown = good;
    unknown[0] = 0x0A;
    const Case cases[] = {
        {"unknown version", unknown, 0},
        {"truncated", std::vector<std::uint8_t>(good.begin(), good.end() - 10), 2},
        {"huge count", {0x0B, 0x01, 0x03, 0x06, 0xFF, 0xFF, 0xFF, 0x0F}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(storeFolder());
        writeFile(storeFolder() / "Contacts.pbf", c.bytes);
        FakeMessageBox boxes({IDOK});
        CRolodeckDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].text.find(u"moved aside"), std::u16string::npos);
        EXPECT_EQ(doc.m_listContacts.size(), c.kept);
        const auto aside = movedAside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(fileBytes(aside[0]), c.bytes);
        EXPECT_NE(boxes.shown[0].text.find(compat::utf8ToUtf16(aside[0].string())), std::u16string::npos);

        ASSERT_TRUE(doc.SaveContacts());
        EXPECT_EQ(fileBytes(aside[0]), c.bytes) << "the damaged store is kept as it was";
        EXPECT_FALSE(fs::exists(storeFolder() / "Backup.pbf"));
    }
}

TEST(ContactStoreFile, FailedSaveIsReportedAndLeavesNothingHalfWritten)
{
    CRolodeckDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_listContacts = test::MakeBook(5);
    ASSERT_TRUE(doc.SaveContacts());
    const auto before = fileBytes(storeFolder() / "Contacts.pbf");

    // The store's name taken by a folder: the write cannot replace it.
    fs::rename(storeFolder() / "Contacts.pbf", storeFolder() / "saved.pbf");
    fs::create_directory(storeFolder() / "Contacts.pbf");
    FakeMessageBox boxes({IDOK});
    EXPECT_EQ(doc.SaveContacts(), 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find(u"Failed to save the contacts"), std::u16string::npos);
    EXPECT_EQ(boxes.shown[0].caption, u"Verdigo");
    for (const auto& entry : fs::directory_iterator(storeFolder())) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(entry.path().filename(), "saved.pbf") << "no temporary file left";
        }
    }
    EXPECT_EQ(fileBytes(storeFolder() / "saved.pbf"), before);
}

TEST(ContactStoreFile, SavesProposeAFileNameAndOpensAPattern)
{
    CRolodeckDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_listContacts = test::MakeBook(1, 2);
    const struct
    {
        void (CRolodeckDoc::*command)();
        compat::ui::FileDialogRequest::Kind kind;
        std::u16string name;
    } cases[] = {
        {&CRolodeckDoc::OnExportCsv, compat::ui::FileDialogRequest::Kind::Save, u"Contacts.csv"},
        {&CRolodeckDoc::OnExportPbf, compat::ui::FileDialogRequest::Kind::Save, u"Contacts.pbf"},
        {&CRolodeckDoc::OnImportPbf, compat::ui::FileDialogRequest::Kind::Open, u"*.pbf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(compat::utf16ToUtf8(c.name));
        // Cancelled: nothing is written and nothing is said.
        verdigo::test::FakeFileDialog dialogs({std::nullopt});
        FakeMessageBox boxes;
        (doc.*c.command)();
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_EQ(dialogs.asked[0].kind, c.kind);
        EXPECT_EQ(dialogs.asked[0].fileName, c.name);
        EXPECT_TRUE(boxes.shown.empty());
    }
}

TEST(ContactStoreFile, ExportOfLiveContactsImportsAsNewCopies)
{
    CRolodeckDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    Pim::CAccount account(u"Me", u"com.google");
    account.SetHandle(u"acc");
    doc.m_listAccounts.push_back(account);
    doc.m_listContacts = test::MakeBook(4, 10);
    doc.m_listContacts.back().SetFlag(kFlagDeleted);
    EXPECT_TRUE(doc.HasLiveContacts());

    const fs::path file = compat::dataFolder() / "export.pbf";
    verdigo::test::FakeFileDialog dialogs({compat::utf8ToUtf16(file.string())});
    FakeMessageBox boxes({IDOK});
    doc.OnExportPbf();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"File exported successfully.");

    doc.m_listAccounts.clear();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(doc.ImportPbfFile(file));
        EXPECT_EQ(doc.m_listContacts.size(), 4u + 3u * std::size_t(round));
    }
    auto it = std::next(doc.m_listContacts.begin(), 4);
    for (int i = 0; i < 6; ++i, ++it) {
        EXPECT_EQ(it->GetHandle(), kNoHandle);
        EXPECT_EQ(it->GetFlag(), kFlagChanged);
        EXPECT_EQ(std::u16string(it->GetName()), u"Person " + QString::number(i % 3).toStdU16String());
    }
    ASSERT_EQ(doc.m_listAccounts.size(), 1u);
    EXPECT_EQ(doc.m_listAccounts.front().GetHandle(), CxString(u"acc"));
}

// The dialog asks about replacing the name as the user typed it, and the
// extension comes after: a file of the whole name is replaced only when the
// user says so; declined, the dialog comes again.
TEST(ContactStoreFile, AnExportNamedWithoutItsExtensionAsksBeforeReplacing)
{
    CRolodeckDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_listContacts = test::MakeBook(2);
    const fs::path folder = compat::dataFolder() / "exports";
    const fs::path typed = folder / "Contacts";
    const std::vector<std::uint8_t> mine{'m', 'i', 'n', 'e'};
    const struct
    {
        void (CRolodeckDoc::*command)();
        const char* extension;
    } commands[] = {{&CRolodeckDoc::OnExportCsv, ".csv"}, {&CRolodeckDoc::OnExportPbf, ".pbf"}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.extension);
        const fs::path target = folder / (std::string("Contacts") + c.extension);
        const std::u16string targetText = compat::utf8ToUtf16(target.string());
        writeFile(target, mine);
        {
            verdigo::test::FakeFileDialog dialogs({compat::utf8ToUtf16(typed.string()), std::nullopt});
            FakeMessageBox boxes({IDNO});
            (doc.*c.command)();
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_NE(boxes.shown[0].text.find(targetText), std::u16string::npos)
                << compat::utf16ToUtf8(boxes.shown[0].text);
            ASSERT_EQ(dialogs.asked.size(), 2u);
            EXPECT_EQ(dialogs.asked[1].folder, compat::utf8ToUtf16(folder.string()));
            EXPECT_EQ(fileBytes(target), mine);
            EXPECT_FALSE(fs::exists(typed));
        }
        {
            verdigo::test::FakeFileDialog dialogs({compat::utf8ToUtf16(typed.string())});
            FakeMessageBox boxes({IDYES, IDOK});
            (doc.*c.command)();
            ASSERT_EQ(boxes.shown.size(), 2u);
            EXPECT_EQ(boxes.shown[1].text, u"File exported successfully.");
            EXPECT_NE(fileBytes(target), mine);
        }
        // A free name is written without a question.
        fs::remove(target);
        {
            verdigo::test::FakeFileDialog dialogs({compat::utf8ToUtf16(typed.string())});
            FakeMessageBox boxes({IDOK});
            (doc.*c.command)();
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, u"File exported successfully.");
            EXPECT_TRUE(fs::is_regular_file(target));
        }
    }
}

// An open dialog answers a file that is there: one without an extension is
// imported itself, not a file of that name with ".pbf" added.
TEST(ContactStoreFile, TheFileChosenForAnImportIsTheOneRead)
{
    CRolodeckDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    const fs::path chosen = compat::dataFolder() / "imports" / "book";
    fs::create_directories(chosen.parent_path());
    doc.m_listContacts = test::MakeBook(3);
    ASSERT_TRUE(doc.WritePbfFile(chosen));
    doc.m_listContacts = test::MakeBook(1);
    ASSERT_TRUE(doc.WritePbfFile(fs::path(chosen) += ".pbf"));
    doc.m_listContacts.clear();

    verdigo::test::FakeFileDialog dialogs({compat::utf8ToUtf16(chosen.string())});
    FakeMessageBox boxes;
    doc.OnImportPbf();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(doc.m_listContacts.size(), 3u);
}

namespace {

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A store of count contacts as small as the format allows (an empty 8-bit
// name, group, memory, handle, flag and no fields): 21 bytes each.
std::vector<std::uint8_t> smallestContacts(std::uint32_t count)
{
    std::vector<std::uint8_t> bytes;
    putU32(bytes, ContactStore::kVersion010B);
    putU32(bytes, 0); // accounts
    putU32(bytes, 0); // groups
    putU32(bytes, count);
    bytes.reserve(bytes.size() + std::size_t(count) * 21);
    for (std::uint32_t i = 0; i < count; ++i) {
        bytes.push_back(0); // empty name
        for (int word = 0; word < 5; ++word) // group, memory, handle, flag, field count
            putU32(bytes, 0);
    }
    return bytes;
}

} // namespace

// A file that cannot be read whole is refused and changes nothing: the
// document's contacts, accounts and groups stay, and the store on disk and
// its backup stay byte for byte (no save that would push a backup out).
TEST(ContactStoreFile, RefusedImportChangesNothingAndSavesNothing)
{
    Pim::CAccount account(u"Me", u"com.google");
    account.SetHandle(u"acc");
    Pim::CGroup group(u"Friends", 0);
    group.SetHandle(u"g1");
    const auto good = ContactStore::WriteStore({account}, {group}, test::MakeBook(3, 100));
    std::vector<std::uint8_t> unknown = good;
    unknown[0] = 0x0A;
    std::vector<std::uint8_t> negative = good;
    negative[4] = negative[5] = negative[6] = negative[7] = 0xFF; // account count -1
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"cut inside the contacts", std::vector<std::uint8_t>(good.begin(), good.end() - 5)},
        {"cut inside the accounts", std::vector<std::uint8_t>(good.begin(), good.begin() + 40)},
        {"cut after the version", std::vector<std::uint8_t>(good.begin(), good.begin() + 6)},
        {"negative account count", negative},
        {"unknown version", unknown},
        {"empty", {}},
        {"more contacts than a store may hold", smallestContacts(ContactStore::kMaxContacts + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(storeFolder());
        CRolodeckDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        doc.m_listAccounts = {account};
        doc.m_listGroups = {group};
        doc.m_listContacts = test::MakeBook(2, 7);
        ASSERT_TRUE(doc.SaveContacts());
        doc.m_listContacts.push_back(test::MakeContact(u"Third"));
        ASSERT_TRUE(doc.SaveContacts());
        const auto store = fileBytes(storeFolder() / "Contacts.pbf");
        const auto backup = fileBytes(storeFolder() / "Backup.pbf");

        const fs::path file = compat::dataFolder() / "import.pbf";
        writeFile(file, c.bytes);
        verdigo::test::FakeFileDialog dialogs({compat::utf8ToUtf16(file.string())});
        FakeMessageBox boxes({IDOK});
        doc.OnImportPbf();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Failed to import the file!");
        EXPECT_EQ(doc.m_listContacts.size(), 3u);
        ASSERT_EQ(doc.m_listAccounts.size(), 1u);
        EXPECT_EQ(doc.m_listAccounts.front().GetHandle(), CxString(u"acc"));
        ASSERT_EQ(doc.m_listGroups.size(), 1u);
        EXPECT_EQ(fileBytes(storeFolder() / "Contacts.pbf"), store);
        EXPECT_EQ(fileBytes(storeFolder() / "Backup.pbf"), backup);
        EXPECT_FALSE(fs::exists(storeFolder() / "Backup-1.pbf"));
    }
}

// One bad save (say, of a mistaken import) followed by another still leaves
// the store as it was before both among the backups.
TEST(ContactStoreFile, SavesKeepThreeBackups)
{
    CRolodeckDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    std::vector<std::vector<std::uint8_t>> saved;
    for (int round = 1; round <= 5; ++round) {
        doc.m_listContacts.push_back(test::MakeContact(u"Person"));
        ASSERT_TRUE(doc.SaveContacts());
        saved.push_back(fileBytes(storeFolder() / "Contacts.pbf"));
    }
    EXPECT_EQ(fileBytes(storeFolder() / "Backup.pbf"), saved[3]);
    EXPECT_EQ(fileBytes(storeFolder() / "Backup-1.pbf"), saved[2]);
    EXPECT_EQ(fileBytes(storeFolder() / "Backup-2.pbf"), saved[1]);
    // A save that changed nothing keeps the older backups.
    ASSERT_TRUE(doc.SaveContacts());
    ASSERT_TRUE(doc.SaveContacts());
    EXPECT_EQ(fileBytes(storeFolder() / "Backup-1.pbf"), saved[3]);
    EXPECT_EQ(fileBytes(storeFolder() / "Backup-2.pbf"), saved[2]);
}

// 21 MB of the smallest contacts would take some 8 GB as contact records:
// the store is refused before anything is allocated, moved aside and
// reported, and the next start is clean.
TEST(ContactStoreFile, StoreThatWouldTakeGigabytesIsMovedAsideAtLoad)
{
    const auto huge = smallestContacts(1'000'000);
    ASSERT_GT(huge.size(), 21'000'000u);
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* why;
    } cases[] = {
        {"the 21 MB store", huge, "more than a store may hold"},
        {"just over the cap", smallestContacts(ContactStore::kMaxContacts + 1), "more than a store may hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(storeFolder());
        writeFile(storeFolder() / "Contacts.pbf", c.bytes);
        ContactStoreFile file(storeFolder());
        ContactList contacts;
        AccountList accounts;
        GroupList groups;
        const auto outcome = file.Load(contacts, accounts, groups);
        EXPECT_EQ(outcome.kind, ContactStoreFile::LoadKind::MovedAside);
        EXPECT_NE(outcome.why.find(c.why), std::string::npos) << outcome.why;
        EXPECT_TRUE(contacts.empty());
        ASSERT_FALSE(outcome.movedTo.empty());
        EXPECT_EQ(fs::file_size(outcome.movedTo), c.bytes.size());
        EXPECT_EQ(
            ContactStoreFile(storeFolder()).Load(contacts, accounts, groups).kind, ContactStoreFile::LoadKind::Missing);
    }
    // A store at the cap fits the memory a read may take, with room for its
    // strings; a big phone's store loads.
    EXPECT_LT(ContactStore::kMaxContacts * (sizeof(CPersonalInfo) + 64), ContactStore::kMemoryBudget / 4 * 3);
    const auto big = smallestContacts(5000);
    ContactList contacts;
    AccountList accounts;
    GroupList groups;
    EXPECT_EQ(ContactStore::ReadStore(big, contacts, accounts, groups), ContactStore::Result::Ok);
    EXPECT_EQ(contacts.size(), 5000u);
}

TEST(ContactStoreFile, AllDeletedDisablesTheExports)
{
    CRolodeckDoc doc;
    doc.m_listContacts = test::MakeBook(2);
    for (auto& contact : doc.m_listContacts)
        contact.SetFlag(0x01 | kFlagDeleted);
    EXPECT_TRUE(doc.HasLiveContacts()) << "33 is not exactly 32";
    for (auto& contact : doc.m_listContacts)
        contact.SetFlag(kFlagDeleted);
    EXPECT_FALSE(doc.HasLiveContacts());
}

// The reader refuses a store of more contacts than the cap, so nothing may
// write one: an import that would take the book past it is refused, and a
// save or an export of such a book fails and says so. The store on disk
// stays one the next start loads.
TEST(ContactStoreFile, NoStoreOrExportIsWrittenThatTheNextReadWouldRefuse)
{
    CRolodeckDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_listContacts = ContactList(ContactStore::kMaxContacts, test::MakeContact(u"Person", u"123"));
    ASSERT_TRUE(doc.SaveContacts());
    const auto store = fileBytes(storeFolder() / "Contacts.pbf");

    const fs::path file = compat::dataFolder() / "one.pbf";
    writeFile(file, ContactStore::WriteStore({}, {}, {test::MakeContact(u"New", u"456")}));
    {
        verdigo::test::FakeFileDialog dialogs({compat::utf8ToUtf16(file.string())});
        FakeMessageBox boxes({IDOK});
        doc.OnImportPbf();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Failed to import the file!");
        EXPECT_EQ(doc.m_listContacts.size(), ContactStore::kMaxContacts);
        EXPECT_EQ(fileBytes(storeFolder() / "Contacts.pbf"), store);
    }

    // Grown some other way (a download merged into it).
    doc.m_listContacts.push_back(test::MakeContact(u"New", u"456"));
    {
        FakeMessageBox boxes({IDOK});
        EXPECT_EQ(doc.SaveContacts(), 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].text.find(u"Failed to save the contacts"), std::u16string::npos);
        EXPECT_EQ(fileBytes(storeFolder() / "Contacts.pbf"), store);
    }
    const fs::path exported = compat::dataFolder() / "export.pbf";
    EXPECT_EQ(doc.WritePbfFile(exported), 0);
    EXPECT_FALSE(fs::exists(exported));

    ContactList contacts;
    AccountList accounts;
    GroupList groups;
    EXPECT_EQ(
        ContactStoreFile(storeFolder()).Load(contacts, accounts, groups).kind, ContactStoreFile::LoadKind::Loaded);
    EXPECT_EQ(contacts.size(), ContactStore::kMaxContacts);
}
