// The handset pane end to end with real processes: verdigo-agent with its
// sample phone on 127.0.0.1, Veyor started as the panel starts it, the
// host's relay thread, and the pane with its real progress dialogs. It lists
// the phone, downloads a folder, uploads files and deletes one, and compares
// the agent's storage tree with the PC folder.
#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "host/relay/CommandRelay.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/handset/HandsetPane.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/engine/EngineHarness.h"
#include "sdk/tests/support/engine/RelayedEngine.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <map>

namespace fs = std::filesystem;
using namespace dossola;
using verdigo::test::FakeMessageBox;

namespace {

std::map<std::string, std::string> filesIn(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()]
            = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return files;
}

CHandSetFolder* childByHandle(CHandSetFolder* folder, std::u16string_view handle)
{
    for (CHandSetFolder* child : folder->children)
        if (child->obj.hHandle == handle)
            return child;
    return nullptr;
}

TEST(DossolaWithVeyor, ListsDownloadsUploadsAndDeletesOnTheSamplePhone)
{
    const fs::path root = std::getenv("VERDIGO_ROOT");
    const fs::path image = root / "agent-image";
    const fs::path pc = root / "pc";
    fs::create_directories(pc);
    verdigo::harness::RelayedEngine session(image, 5);
    ASSERT_TRUE(session.start());
    {
        CDossolaDoc doc;
        doc.m_strPCFolder = pc.u16string();
        HandsetPane pane(&doc);
        ASSERT_TRUE(pane.Create());
        SetCacheModify(false);
        pane.OnEngineConnect(true);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return pane.m_pRootFolder != nullptr; }, std::chrono::seconds(30)));
        // The engine's cache may hold no root yet: refresh asks the phone.
        pane.Refresh();
        // The engine shows each top folder of the storage under the memory
        // card's marked name; the handle tells them apart.
        CHandSetFolder* music = childByHandle(pane.m_pRootFolder, u"/Music");
        ASSERT_NE(music, nullptr);
        pane.OpenFolder(music);
        ASSERT_FALSE(pane.m_rows.empty());

        // Download the whole folder.
        for (CHandSetFile* row : pane.m_rows)
            row->selected = true;
        {
            FakeMessageBox boxes({IDOK});
            EXPECT_TRUE(pane.DownloadSelected());
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, u"Downloaded from handset successfully.");
        }
        const fs::path storage = image / "storage";
        const auto musicFiles = filesIn(storage / "Music");
        EXPECT_FALSE(musicFiles.empty());
        EXPECT_TRUE(filesIn(pc) == musicFiles) << filesIn(pc).size() << " of " << musicFiles.size() << " files";

        // Upload two files into Download, then delete one.
        CHandSetFolder* download = childByHandle(pane.m_pRootFolder, u"/Download");
        ASSERT_NE(download, nullptr);
        pane.OpenFolder(download);
        // The free space of the storage arrives before anything is sent.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return pane.m_bFreeSpaceKnown && pane.m_bTotalSpaceKnown; }));
        const fs::path outgoing = root / "outgoing";
        fs::create_directories(outgoing);
        std::ofstream(outgoing / "notes.txt") << "first upload";
        std::ofstream(outgoing / "data;1.bin", std::ios::binary) << std::string(70000, '\x5A');
        doc.m_strPCFolder = outgoing.u16string();
        EXPECT_TRUE(pane.Upload({u"notes.txt", u"data;1.bin"}));
        auto onPhone = filesIn(storage / "Download");
        onPhone.erase("welcome.txt"); // the sample's own
        EXPECT_TRUE(onPhone == filesIn(outgoing)) << onPhone.size() << " files on the phone";
        pane.SelectRows({u"notes.txt"});
        {
            FakeMessageBox boxes({IDYES});
            EXPECT_TRUE(pane.DeleteSelected());
        }
        EXPECT_FALSE(fs::exists(storage / "Download" / "notes.txt"));
        EXPECT_TRUE(fs::exists(storage / "Download" / "data;1.bin"));
        std::vector<std::u16string> rows;
        for (const CHandSetFile* row : pane.m_rows)
            rows.push_back(row->obj.strName);
        EXPECT_EQ(rows, (std::vector<std::u16string>{u"data;1.bin", u"welcome.txt"}));

        // A folder made on the phone since Download was listed: the phone
        // makes it "again" without a word, and the pane does not take it
        // for an empty one, so an upload asks before it replaces a file.
        fs::create_directories(storage / "Download" / "Docs");
        std::ofstream(storage / "Download" / "Docs" / "kept.txt") << "the phone's own";
        std::ofstream(outgoing / "kept.txt") << "from the PC";
        ASSERT_TRUE(pane.NewFolder(u"Docs"));
        ASSERT_EQ(pane.m_pCurFolder->obj.hHandle, u"/Download/Docs");
        {
            FakeMessageBox boxes({IDCANCEL});
            EXPECT_FALSE(pane.Upload({u"kept.txt"}));
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, u"File name already exists! Do you want to overwrite this file?\nkept.txt");
        }
        EXPECT_EQ(filesIn(storage / "Download" / "Docs"),
            (std::map<std::string, std::string>{{"kept.txt", "the phone's own"}}));
        verdigo::test::pumpUntilIdle();
    }
    session.stop();
}

} // namespace
