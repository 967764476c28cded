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

TEST(ContactStoreFile, DamagedImportAddsWhatWasReadAndSaysSo)
{
    CRolodeckDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    const auto good = ContactStore::WriteStore({}, {}, test::MakeBook(3, 100));
    const fs::path file = compat::dataFolder() / "broken.pbf";
    writeFile(file, std::vector<std::uint8_t>(good.begin(), good.end() - 5));
    verdigo::test::FakeFileDialog dialogs({compat::utf8ToUtf16(file.string())});
    FakeMessageBox boxes({IDOK});
    doc.OnImportPbf();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Failed to import the file!");
    EXPECT_EQ(doc.m_listContacts.size(), 2u);
    EXPECT_TRUE(fs::exists(storeFolder() / "Contacts.pbf")) << "the import is saved";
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
