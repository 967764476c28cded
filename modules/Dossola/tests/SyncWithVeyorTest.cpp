// Folder sync end to end with real processes: verdigo-agent with its sample
// phone on 127.0.0.1, Veyor, the host's relay thread and the PC pane, driven
// the way the sync module drives it (WM_FOLDER_SYNC 200). One pair runs in
// each mode, both trees compared after each run; a phone folder named as a
// deleted PC file survives; then the agent dies while files go up, and
// nothing on either side is lost or left half written.
#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/handset/HandsetPane.h"
#include "modules/Dossola/handset/MessageText.h"
#include "modules/Dossola/pc/CDossolaView.h"
#include "modules/Dossola/sync/FolderSyncRequest.h"
#include "modules/Dossola/sync/SyncPlan.h"
#include "modules/Dossola/tests/support/FolderContents.h"
#include "sdk/tests/support/engine/RelayedEngine.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>
#include <fstream>
#include <map>

namespace fs = std::filesystem;
using namespace dossola;
using dossola::test::ReadFolderContents;

namespace {

using SyncTree = std::map<std::string, std::string>;

// The names of a tree, for failure messages (the contents stay unprinted).
std::string namesOf(const SyncTree& tree)
{
    std::string names;
    for (const auto& entry : tree)
        names += entry.first + " (" + std::to_string(entry.second.size()) + " bytes) ";
    return names;
}

std::string contentOf(const SyncTree& tree, const std::string& name)
{
    const auto it = tree.find(name);
    return it == tree.end() ? "(missing)" : it->second;
}

std::string logOf(const FOLDERSYNC_REQUEST& request)
{
    std::string text;
    for (const auto& entry : request.log)
        text += QString::fromStdU16String(entry->text).toStdString() + " | ";
    return text;
}

#define EXPECT_SAME_TREES(a, b)                                                                                        \
    do {                                                                                                               \
        const SyncTree left = (a), right = (b);                                                                        \
        EXPECT_TRUE(left == right) << namesOf(left) << "\n  against\n" << namesOf(right);                              \
    } while (0)

SyncTree treeOf(const fs::path& folder)
{
    return ReadFolderContents(folder);
}

void writeSyncFile(const fs::path& path, const std::string& bytes, std::chrono::seconds age = {})
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    if (age.count())
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

class DossolaSyncWithVeyor : public testing::Test
{
protected:
    void SetUp() override
    {
        root = std::getenv("VERDIGO_ROOT");
        image = root / "agent-image";
        pc = root / "pc" / "Box";
        session = std::make_unique<verdigo::harness::RelayedEngine>(image, 5);
        ASSERT_TRUE(session->start());
        doc = std::make_unique<CDossolaDoc>();
        pane = std::make_unique<HandsetPane>(doc.get());
        ASSERT_TRUE(pane->Create());
        // The pane lists the phone first, as it has by the time a user syncs.
        SetCacheModify(false);
        pane->OnEngineConnect(true);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return pane->m_pRootFolder != nullptr; }, std::chrono::seconds(30)));
        pane->Refresh();
        // The pair's phone folder lies under the first top folder shown.
        ASSERT_FALSE(pane->m_pRootFolder->children.empty());
        phoneDisplay = FolderDisplayName(pane->m_pRootFolder->children.front()->obj.strName) + u"\\Box\\";
        view.SetTreeRoot((root / "pc").u16string());
        view.resize(600, 300);
        view.OnInitialUpdate();
    }

    void TearDown() override
    {
        pane.reset();
        doc.reset();
        verdigo::test::pumpUntilIdle();
        session->stop();
    }

    // Where the phone keeps the pair's folder, once the first run made it.
    fs::path phoneBox() const
    {
        for (const auto& top : fs::directory_iterator(image / "storage"))
            if (fs::is_directory(top.path() / "Box"))
                return top.path() / "Box";
        return image / "storage" / "no-box";
    }

    FOLDERSYNC_REQUEST run(int mode)
    {
        task.mode = mode;
        task.pcFolder = pc.u16string() + u"/";
        task.hsFolder = phoneDisplay;
        tasks = {&task};
        FOLDERSYNC_REQUEST request;
        request.tasks = &tasks;
        view.SendMessage(WM_FOLDER_SYNC, kFolderSyncRun, reinterpret_cast<LPARAM>(&request));
        return request;
    }

    static std::u16string summary(const FOLDERSYNC_REQUEST& request)
    {
        return request.log.empty() ? std::u16string() : request.log.back()->text;
    }

    fs::path root, image, pc;
    std::unique_ptr<verdigo::harness::RelayedEngine> session;
    std::unique_ptr<CDossolaDoc> doc;
    std::unique_ptr<HandsetPane> pane;
    std::u16string phoneDisplay;
    CDossolaView view;
    FOLDERSYNC_TASK task;
    std::vector<FOLDERSYNC_TASK*> tasks;
};

TEST_F(DossolaSyncWithVeyor, APairRunInEachModeLeavesBothTreesAlike)
{
    // PC to phone into a phone folder that is not there yet.
    writeSyncFile(pc / "notes.txt", "first notes", std::chrono::hours(2));
    writeSyncFile(pc / "Photos" / "cat.jpg", std::string(70000, '\x11'), std::chrono::hours(2));
    FOLDERSYNC_REQUEST up = run(SYNC_MODE_PC_TO_HANDSET);
    EXPECT_EQ(up.cancelled, 0) << logOf(up);
    EXPECT_EQ(summary(up).substr(0, 43), u"Folder synchronized - Added: 2, Modified: 0");
    EXPECT_SAME_TREES(treeOf(phoneBox()), treeOf(pc));

    // Phone to PC: a file that appeared on the phone comes down, and the
    // two the phone stamped when they arrived come back with its times.
    writeSyncFile(phoneBox() / "Photos" / "dog.jpg", "woof");
    FOLDERSYNC_REQUEST down = run(SYNC_MODE_HANDSET_TO_PC);
    EXPECT_EQ(summary(down).substr(0, 43), u"Folder synchronized - Added: 1, Modified: 2");
    EXPECT_SAME_TREES(treeOf(pc), treeOf(phoneBox()));
    EXPECT_EQ(contentOf(treeOf(pc), "Photos/dog.jpg"), "woof");

    // Both ways with the pair's history: a first run records, then a file
    // deleted on the PC goes on the phone, a changed one goes up, and one
    // new on the phone comes down.
    CSyncPairStore store;
    store.Load();
    store.AddPair(task.pcFolder, task.hsFolder);
    ASSERT_TRUE(store.Save(false));
    FOLDERSYNC_REQUEST first = run(SYNC_MODE_BOTH);
    EXPECT_EQ(first.cancelled, 0) << QString::fromStdU16String(summary(first)).toStdString();
    fs::remove(pc / "Photos" / "dog.jpg");
    writeSyncFile(pc / "notes.txt", "second notes");
    fs::last_write_time(pc / "notes.txt", fs::file_time_type::clock::now() + std::chrono::hours(1));
    writeSyncFile(phoneBox() / "fresh.txt", "from the phone");
    FOLDERSYNC_REQUEST both = run(SYNC_MODE_BOTH);
    EXPECT_EQ(both.cancelled, 0);
    EXPECT_EQ(summary(both).substr(0, 43), u"Folder synchronized - Added: 1, Modified: 1");
    const SyncTree after = treeOf(pc);
    EXPECT_SAME_TREES(after, treeOf(phoneBox()));
    EXPECT_EQ(after.count("Photos/dog.jpg"), 0u);
    EXPECT_EQ(contentOf(after, "notes.txt"), "second notes");
    EXPECT_EQ(contentOf(after, "fresh.txt"), "from the phone");
}

// The agent deletes a folder with all it holds: a PC file that shares its
// name with a phone folder is never taken for that folder, so deleting the
// PC file later leaves the folder and its pictures where they are; a synced
// folder deleted on the PC goes on the phone once its file has gone.
TEST_F(DossolaSyncWithVeyor, APcFileDeletedLeavesAPhoneFolderOfItsNameAlone)
{
    writeSyncFile(pc / "keep.txt", "kept", std::chrono::hours(3));
    writeSyncFile(pc / "Album" / "song.txt", "la la", std::chrono::hours(3));
    ASSERT_EQ(run(SYNC_MODE_PC_TO_HANDSET).cancelled, 0);
    writeSyncFile(phoneBox() / "Camera" / "one.jpg", "picture one");
    writeSyncFile(phoneBox() / "Camera" / "two.jpg", "picture two");
    writeSyncFile(pc / "Camera", "a PC file, older than the phone folder", std::chrono::hours(2));
    CSyncPairStore store;
    store.Load();
    store.AddPair(task.pcFolder, task.hsFolder);
    ASSERT_TRUE(store.Save(false));
    const FOLDERSYNC_REQUEST first = run(SYNC_MODE_BOTH);
    EXPECT_EQ(first.cancelled, 0) << logOf(first);
    fs::remove(pc / "Camera");
    fs::remove_all(pc / "Album");
    const FOLDERSYNC_REQUEST second = run(SYNC_MODE_BOTH);
    EXPECT_EQ(second.cancelled, 0) << logOf(second);
    const SyncTree phone = treeOf(phoneBox());
    EXPECT_EQ(contentOf(phone, "Camera/one.jpg"), "picture one");
    EXPECT_EQ(contentOf(phone, "Camera/two.jpg"), "picture two");
    EXPECT_SAME_TREES(treeOf(pc), phone);
    EXPECT_FALSE(fs::exists(phoneBox() / "Album"));
}

TEST_F(DossolaSyncWithVeyor, AnAgentThatDiesMidwayLosesNothing)
{
    SyncTree sent;
    for (int i = 0; i < 16; ++i) {
        const std::string name = "file" + std::to_string(100 + i) + ".bin";
        const std::string bytes(20000 + i * 997, char('a' + i));
        writeSyncFile(pc / name, bytes, std::chrono::hours(1));
        sent[name] = bytes;
    }
    // The phone goes once a few files have arrived.
    QTimer watch;
    bool killed = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!killed && fs::exists(phoneBox())
            && std::distance(fs::directory_iterator(phoneBox()), fs::directory_iterator()) >= 4) {
            killed = true;
            EXPECT_TRUE(session->killAgent(30000));
        }
    });
    watch.start(5);
    FOLDERSYNC_REQUEST request = run(SYNC_MODE_PC_TO_HANDSET);
    watch.stop();
    ASSERT_TRUE(killed);
    // The engine reports the phone gone, so the run stops at the request
    // that met the loss instead of failing file after file; the phone may
    // hold one file more than was counted, the one whose answer died with
    // the agent.
    const SyncTree onPhone = treeOf(phoneBox());
    EXPECT_LT(onPhone.size(), sent.size());
    const std::u16string text = summary(request);
    EXPECT_TRUE(text.starts_with(u"User aborted synchronization")) << logOf(request);
    EXPECT_EQ(request.cancelled, 1);
    const std::size_t at = text.find(u"Added: ");
    ASSERT_NE(at, std::u16string::npos) << logOf(request);
    const std::size_t added = std::stoul(QString::fromStdU16String(text.substr(at + 7)).toStdString());
    std::size_t failures = 0;
    for (const auto& entry : request.log)
        failures += entry->flag == 1 && entry->text.find(u"Failed to synchronize data from") != std::u16string::npos;
    EXPECT_EQ(failures, 0u) << logOf(request);
    EXPECT_LT(added, sent.size());
    EXPECT_LE(added, onPhone.size());
    EXPECT_LE(onPhone.size(), added + 1);
    // The PC keeps every file; each file on the phone is whole.
    EXPECT_SAME_TREES(treeOf(pc), sent);
    for (const auto& [name, bytes] : onPhone) {
        ASSERT_TRUE(sent.count(name)) << name;
        EXPECT_TRUE(bytes == sent.at(name)) << name << " is not whole";
    }
}

} // namespace
