// Folder-sync runs against the fake relay, started the way the sync module
// starts them (WM_FOLDER_SYNC 200 sent to the PC pane): each mode over one
// sample with both trees compared afterwards, the pair's history over two
// runs, the clearing question, the log lines, and what a failed listing, a
// phone that vanishes, hostile phone names, a PC file named as a phone
// folder and files the user saves during a run leave behind.
#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "modules/Dossola/handset/FmgrRequests.h"
#include "modules/Dossola/pc/CDossolaView.h"
#include "modules/Dossola/sync/FolderSyncRequest.h"
#include "modules/Dossola/sync/SyncPlan.h"
#include "modules/Dossola/tests/ZipTestArchives.h"
#include "modules/Dossola/tests/support/FakeRelay.h"
#include "modules/Dossola/tests/support/FolderContents.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>
#include <ctime>
#include <fstream>
#include <map>

using namespace dossola;
using namespace dossola::test;
using verdigo::test::FakeMessageBox;
namespace fs = std::filesystem;

namespace {

constexpr int kT0 = 1600000000;
constexpr std::u16string_view kPhoneFolder = u"Phone\\Sync\\";

using Tree = std::map<std::string, std::string>;

void writeRunFile(const fs::path& path, const std::string& bytes, int time)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    fs::last_write_time(path, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(time))));
}

Tree pcTree(const fs::path& folder)
{
    return ReadFolderContents(folder);
}

void collectPhone(const StorageNode& node, const std::string& prefix, Tree& tree)
{
    for (const auto& child : node.children) {
        const std::string name = prefix + QString::fromStdU16String(child->name).toStdString();
        if (child->folder)
            collectPhone(*child, name + "/", tree);
        else
            tree[name] = child->data;
    }
}

// The log's texts, the run's seconds shown as "#": how long a run takes is
// the machine's business.
std::vector<std::u16string> logTexts(const FOLDERSYNC_REQUEST& request)
{
    std::vector<std::u16string> texts;
    for (const auto& entry : request.log) {
        std::u16string text = entry->text;
        if (const std::size_t at = text.find(u"Time: "); at != std::u16string::npos) {
            std::size_t end = at + 6;
            while (end < text.size() && text[end] >= u'0' && text[end] <= u'9')
                ++end;
            text.replace(at + 6, end - at - 6, u"#");
        }
        texts.push_back(text);
    }
    return texts;
}

class SyncRunTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ME_CAPABILITY cap{};
        commonry::publishCapability(cap, {});
        pcRoot = fs::path(ScratchFolder("run-pc"));
        pc = pcRoot / "Sync";
        view.SetTreeRoot(pcRoot.u16string());
        view.resize(600, 300);
        view.OnInitialUpdate();
    }

    StorageNode& phone()
    {
        StorageNode* top = storage.root.child(u"Phone");
        if (!top)
            top = &storage.root.addFolder(u"Phone");
        StorageNode* sync = top->child(u"Sync");
        return sync ? *sync : top->addFolder(u"Sync");
    }

    StorageNode& phoneFile(StorageNode& folder, std::u16string name, std::string bytes, int time)
    {
        StorageNode& file = folder.addFile(std::move(name), std::move(bytes));
        file.date = time;
        return file;
    }

    // The sample every mode runs over: equal, newer on either side, only on
    // either side, and a sub-folder on each side.
    void sample()
    {
        writeRunFile(pc / "equal.txt", "equal-pc", kT0);
        writeRunFile(pc / "pcnewer.txt", "pc-newer", kT0 + 100);
        writeRunFile(pc / "phonenewer.txt", "pc-older", kT0);
        writeRunFile(pc / "onlypc.txt", "only-pc", kT0);
        writeRunFile(pc / "Sub" / "deep.txt", "deep-pc", kT0);
        StorageNode& folder = phone();
        phoneFile(folder, u"equal.txt", "equal-phone", kT0);
        phoneFile(folder, u"pcnewer.txt", "phone-older", kT0);
        phoneFile(folder, u"phonenewer.txt", "phone-newer", kT0 + 100);
        phoneFile(folder, u"onlyphone.txt", "only-phone", kT0);
        phoneFile(folder.addFolder(u"Deep"), u"far.txt", "far-phone", kT0);
    }

    Tree phoneTree()
    {
        return relay.WithStorage([](ScriptedStorage& s) {
            Tree tree;
            if (StorageNode* folder = s.Find(u"/Phone/Sync"))
                collectPhone(*folder, "", tree);
            return tree;
        });
    }

    FOLDERSYNC_REQUEST run(int mode, bool enabled = true)
    {
        task.mode = mode;
        task.pcFolder = pc.u16string() + u"/";
        task.hsFolder = std::u16string(kPhoneFolder);
        task.enabled = enabled ? 1 : 0;
        tasks = {&task};
        FOLDERSYNC_REQUEST request;
        request.tasks = &tasks;
        view.SendMessage(WM_FOLDER_SYNC, kFolderSyncRun, reinterpret_cast<LPARAM>(&request));
        EXPECT_TRUE(verdigo::test::pumpUntil([this] { return relay.Settled(); }));
        return request;
    }

    void addPair()
    {
        CSyncPairStore store;
        store.Load();
        store.AddPair(pc.u16string() + u"/", std::u16string(kPhoneFolder));
        ASSERT_TRUE(store.Save(false));
    }

    // The transfers and removals sent (not the listings, nor folders made while planning).
    std::vector<int> sentOps()
    {
        std::vector<int> ops;
        for (const RelayedFmgr& r : relay.Requests())
            if (!r.refresh && r.operType != 1
                && (r.op == kFmgrSet || r.op == kFmgrGet || r.op == kFmgrRemove || r.op == 17))
                ops.push_back(r.op);
        return ops;
    }

    ScriptedPhone scriptedPhone;
    ScriptedStorage& storage = scriptedPhone.storage;
    FakeRelay relay{scriptedPhone};
    fs::path pcRoot, pc;
    CDossolaView view;
    FOLDERSYNC_TASK task;
    std::vector<FOLDERSYNC_TASK*> tasks;
};

TEST_F(SyncRunTest, EachModeLeavesBothTreesAsItSays)
{
    const Tree pcBefore = {{"equal.txt", "equal-pc"}, {"pcnewer.txt", "pc-newer"}, {"phonenewer.txt", "pc-older"},
        {"onlypc.txt", "only-pc"}, {"Sub/deep.txt", "deep-pc"}};
    const Tree phoneBefore = {{"equal.txt", "equal-phone"}, {"pcnewer.txt", "phone-older"},
        {"phonenewer.txt", "phone-newer"}, {"onlyphone.txt", "only-phone"}, {"Deep/far.txt", "far-phone"}};
    const struct
    {
        int mode;
        Tree pcAfter, phoneAfter;
        const char16_t* summary;
    } cases[] = {
        {SYNC_MODE_PC_TO_HANDSET, pcBefore,
            {{"equal.txt", "equal-phone"}, {"pcnewer.txt", "pc-newer"}, {"phonenewer.txt", "phone-newer"},
                {"onlyphone.txt", "only-phone"}, {"Deep/far.txt", "far-phone"}, {"onlypc.txt", "only-pc"},
                {"Sub/deep.txt", "deep-pc"}},
            u"Folder synchronized - Added: 2, Modified: 1, Time: # sec."},
        {SYNC_MODE_HANDSET_TO_PC,
            {{"equal.txt", "equal-pc"}, {"pcnewer.txt", "pc-newer"}, {"phonenewer.txt", "phone-newer"},
                {"onlypc.txt", "only-pc"}, {"Sub/deep.txt", "deep-pc"}, {"onlyphone.txt", "only-phone"},
                {"Deep/far.txt", "far-phone"}},
            phoneBefore, u"Folder synchronized - Added: 2, Modified: 1, Time: # sec."},
        // Both ways without a pair: each copy converges on the newer one;
        // equal times never move a file.
        {SYNC_MODE_BOTH,
            {{"equal.txt", "equal-pc"}, {"pcnewer.txt", "pc-newer"}, {"phonenewer.txt", "phone-newer"},
                {"onlypc.txt", "only-pc"}, {"Sub/deep.txt", "deep-pc"}, {"onlyphone.txt", "only-phone"},
                {"Deep/far.txt", "far-phone"}},
            {{"equal.txt", "equal-phone"}, {"pcnewer.txt", "pc-newer"}, {"phonenewer.txt", "phone-newer"},
                {"onlyphone.txt", "only-phone"}, {"Deep/far.txt", "far-phone"}, {"onlypc.txt", "only-pc"},
                {"Sub/deep.txt", "deep-pc"}},
            u"Folder synchronized - Added: 4, Modified: 2, Time: # sec."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        fs::remove_all(pc);
        relay.WithStorage([](ScriptedStorage& s) { return s.root.children.clear(), 0; });
        sample();
        const FOLDERSYNC_REQUEST request = run(c.mode);
        EXPECT_EQ(pcTree(pc), c.pcAfter);
        EXPECT_EQ(phoneTree(), c.phoneAfter);
        EXPECT_EQ(logTexts(request), (std::vector<std::u16string>{u"Started folder synchronization. \n", c.summary}));
        EXPECT_EQ(request.cancelled, 0);
        EXPECT_EQ(request.log.back()->flag, 0);
    }
    // A downloaded file carries the phone's time.
    EXPECT_EQ(PcFileTime(pc / "phonenewer.txt"), kT0 + 100);
}

TEST_F(SyncRunTest, TheLogOfRunsThatPlanNothing)
{
    // No task at all: the start line alone.
    FOLDERSYNC_REQUEST empty;
    std::vector<FOLDERSYNC_TASK*> none;
    empty.tasks = &none;
    view.SendMessage(WM_FOLDER_SYNC, kFolderSyncRun, reinterpret_cast<LPARAM>(&empty));
    EXPECT_EQ(logTexts(empty), std::vector<std::u16string>{u"Started folder synchronization. \n"});

    sample();
    const FOLDERSYNC_REQUEST disabled = run(SYNC_MODE_BOTH, false);
    EXPECT_EQ(logTexts(disabled).back(), u"Folder synchronized - Added: 0, Modified: 0, Time: # sec.");
    EXPECT_TRUE(sentOps().empty());

    // Phone to PC from a phone folder that is not there: nothing to fetch.
    relay.WithStorage([](ScriptedStorage& s) { return s.root.children.clear(), 0; });
    relay.WithStorage([](ScriptedStorage& s) { return &s.root.addFolder(u"Phone"); });
    const FOLDERSYNC_REQUEST nothing = run(SYNC_MODE_HANDSET_TO_PC);
    EXPECT_EQ(logTexts(nothing).back(), u"Folder synchronized - Added: 0, Modified: 0, Time: # sec.");
    EXPECT_TRUE(sentOps().empty());
}

TEST_F(SyncRunTest, MissingFoldersAreMadeOnTheWayDown)
{
    // PC to phone into "Phone\Sync\New\Inner\": both folders are made on
    // the phone while planning, then the files go up.
    relay.WithStorage([](ScriptedStorage& s) { return &s.root.addFolder(u"Phone"); });
    writeRunFile(pc / "a.txt", "a", kT0);
    task.mode = SYNC_MODE_PC_TO_HANDSET;
    task.pcFolder = pc.u16string() + u"/";
    task.hsFolder = u"Phone\\Sync\\Inner\\";
    tasks = {&task};
    FOLDERSYNC_REQUEST request;
    request.tasks = &tasks;
    view.SendMessage(WM_FOLDER_SYNC, kFolderSyncRun, reinterpret_cast<LPARAM>(&request));
    EXPECT_EQ(logTexts(request).back(), u"Folder synchronized - Added: 1, Modified: 0, Time: # sec.");
    EXPECT_EQ(
        relay.WithStorage([](ScriptedStorage& s) { return s.Find(u"/Phone/Sync/Inner/a.txt") != nullptr; }), true);

    // A missing PC folder is made and gets nothing from an empty phone folder.
    fs::remove_all(pc);
    const FOLDERSYNC_REQUEST made = run(SYNC_MODE_PC_TO_HANDSET);
    EXPECT_TRUE(fs::is_directory(pc));
    EXPECT_EQ(logTexts(made).back(), u"Folder synchronized - Added: 0, Modified: 0, Time: # sec.");

    // A phone whose top level has no such folder cannot be planned.
    task.hsFolder = u"Elsewhere\\Sync\\";
    FOLDERSYNC_REQUEST lost;
    lost.tasks = &tasks;
    view.SendMessage(WM_FOLDER_SYNC, kFolderSyncRun, reinterpret_cast<LPARAM>(&lost));
    EXPECT_EQ(lost.cancelled, 1);
    EXPECT_EQ(logTexts(lost).back(), u"User aborted synchronization - Added: 0, Modified: 0, Time: # sec.");
}

TEST_F(SyncRunTest, ThePairsHistoryCarriesDeletionsAndChangesToTheOtherSide)
{
    sample();
    addPair();
    const FOLDERSYNC_REQUEST first = run(SYNC_MODE_BOTH);
    EXPECT_EQ(logTexts(first).back(), u"Folder synchronized - Added: 4, Modified: 2, Time: # sec.");
    ASSERT_EQ(pcTree(pc).size(), phoneTree().size());

    // Gone from the PC, changed on the phone, changed on the PC.
    fs::remove(pc / "onlypc.txt");
    relay.WithStorage([](ScriptedStorage& s) {
        StorageNode* file = s.Find(u"/Phone/Sync/equal.txt");
        file->data = "equal-phone-2";
        file->date += 500;
        return 0;
    });
    writeRunFile(pc / "Sub" / "deep.txt", "deep-pc-2", int(std::time(nullptr)) + 50);
    const FOLDERSYNC_REQUEST second = run(SYNC_MODE_BOTH);
    EXPECT_EQ(logTexts(second).back(), u"Folder synchronized - Added: 0, Modified: 2, Time: # sec.");
    const Tree phoneAfter = phoneTree();
    EXPECT_EQ(phoneAfter.count("onlypc.txt"), 0u);
    EXPECT_EQ(phoneAfter.at("Sub/deep.txt"), "deep-pc-2");
    EXPECT_EQ(pcTree(pc).at("equal.txt"), "equal-phone-2");
    EXPECT_EQ(pcTree(pc), phoneAfter);

    // Nothing changed: a third run moves nothing.
    const std::size_t before = sentOps().size();
    const FOLDERSYNC_REQUEST third = run(SYNC_MODE_BOTH);
    EXPECT_EQ(sentOps().size(), before);
    EXPECT_EQ(logTexts(third).back(), u"Folder synchronized - Added: 0, Modified: 0, Time: # sec.");
}

TEST_F(SyncRunTest, AGonePcFolderOfASyncedPairAsksBeforeClearingThePhone)
{
    sample();
    addPair();
    run(SYNC_MODE_BOTH);
    // Never synchronised: stays on the phone whatever the answer.
    relay.WithStorage([this](ScriptedStorage& s) {
        phoneFile(*s.Find(u"/Phone/Sync"), u"later.txt", "later", kT0);
        return 0;
    });
    fs::remove_all(pc);
    {
        FakeMessageBox boxes({IDNO});
        const FOLDERSYNC_REQUEST refused = run(SYNC_MODE_BOTH);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"All data on Phone\\Sync\\ will be cleared. Continue anyway?");
        EXPECT_EQ(refused.cancelled, 1);
        EXPECT_EQ(logTexts(refused).back(), u"User aborted synchronization - Added: 0, Modified: 0, Time: # sec.");
        EXPECT_FALSE(fs::exists(pc));
        EXPECT_EQ(phoneTree().size(), 8u);
    }
    FakeMessageBox boxes({IDYES});
    const FOLDERSYNC_REQUEST cleared = run(SYNC_MODE_BOTH);
    EXPECT_EQ(boxes.shown.size(), 1u);
    // The recorded files go; the one never synchronised comes down.
    EXPECT_EQ(phoneTree(), (Tree{{"later.txt", "later"}}));
    EXPECT_EQ(pcTree(pc), (Tree{{"later.txt", "later"}}));
    EXPECT_EQ(logTexts(cleared).back(), u"Folder synchronized - Added: 1, Modified: 0, Time: # sec.");
}

TEST_F(SyncRunTest, AFailedListingPlansNothingAndDeletesNothing)
{
    sample();
    addPair();
    run(SYNC_MODE_BOTH);
    const Tree phoneBefore = phoneTree();
    ASSERT_EQ(phoneBefore.size(), 7u);
    // A recorded file gone from the PC while the phone's "Deep" cannot be
    // listed: without the whole listing nothing is planned, so nothing goes.
    fs::remove(pc / "onlyphone.txt");
    const std::size_t sent = sentOps().size();
    relay.WithStorage([](ScriptedStorage& s) { return s.unreadable.insert(u"/Phone/Sync/Deep"), 0; });
    const FOLDERSYNC_REQUEST failed = run(SYNC_MODE_BOTH);
    EXPECT_EQ(failed.cancelled, 1);
    EXPECT_EQ(logTexts(failed).back(), u"User aborted synchronization - Added: 0, Modified: 0, Time: # sec.");
    EXPECT_EQ(sentOps().size(), sent);
    EXPECT_EQ(phoneTree(), phoneBefore);
}

TEST_F(SyncRunTest, APhoneThatVanishesMidwayKeepsWhatWasDone)
{
    sample();
    // Planning makes "Sub" on the phone (the first upload record); the
    // uploads are onlypc.txt, pcnewer.txt and Sub/deep.txt, and the phone is
    // gone when the second of them is answered.
    relay.WithStorage([](ScriptedStorage& s) { return s.FailOn(kFmgrSet, 3, kErrNotConnected), 0; });
    const Tree pcBefore = pcTree(pc);
    const FOLDERSYNC_REQUEST request = run(SYNC_MODE_PC_TO_HANDSET);
    EXPECT_EQ(request.cancelled, 1);
    EXPECT_EQ(logTexts(request).back(), u"User aborted synchronization - Added: 1, Modified: 0, Time: # sec.");
    EXPECT_EQ(request.log.back()->flag, 1);
    EXPECT_EQ(pcTree(pc), pcBefore);
    const Tree phoneAfter = phoneTree();
    EXPECT_EQ(phoneAfter.at("onlypc.txt"), "only-pc");
    EXPECT_EQ(phoneAfter.at("pcnewer.txt"), "phone-older");
    EXPECT_EQ(phoneAfter.count("Sub/deep.txt"), 0u);
    // Nothing after the vanished reply was sent; the session was closed.
    EXPECT_EQ(sentOps(), (std::vector<int>{kFmgrSet, kFmgrSet}));
    EXPECT_EQ(relay.Ops().back(), kFmgrEnd);
}

// A PC file and a phone folder of one name are two things: the file is
// never recorded against the folder, so deleting the PC file later never
// takes the phone folder, and what it holds, with it.
TEST_F(SyncRunTest, APcFileNeverStandsForAPhoneFolderOfItsName)
{
    writeRunFile(pc / "Photos", "pc-photos", kT0);
    StorageNode& photos = phone().addFolder(u"Photos");
    phoneFile(photos, u"a.jpg", "phone-a", kT0);
    ASSERT_GT(photos.date, kT0) << "the folder is newer than the PC file";
    addPair();
    run(SYNC_MODE_BOTH);
    EXPECT_EQ(phoneTree(), (Tree{{"Photos/a.jpg", "phone-a"}}));
    fs::remove(pc / "Photos");
    const FOLDERSYNC_REQUEST second = run(SYNC_MODE_BOTH);
    EXPECT_EQ(phoneTree(), (Tree{{"Photos/a.jpg", "phone-a"}}));
    EXPECT_EQ(pcTree(pc), (Tree{{"Photos/a.jpg", "phone-a"}}));
    EXPECT_EQ(second.cancelled, 0);
}

// What the user saves on the PC while a run is under way is newer than the
// plan: a download planned over a file that was not there, or over a file
// that has changed since, leaves the user's file as it is and says so.
TEST_F(SyncRunTest, APcFileWrittenAfterThePlanIsNotOverwritten)
{
    const struct
    {
        int mode;
        bool pair;
    } cases[] = {{SYNC_MODE_HANDSET_TO_PC, false}, {SYNC_MODE_BOTH, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        fs::remove_all(pc);
        relay.WithStorage([](ScriptedStorage& s) { return s.root.children.clear(), 0; });
        writeRunFile(pc / "changed.txt", "pc-old", kT0);
        phoneFile(phone(), u"changed.txt", "phone-old", kT0);
        if (c.pair) {
            addPair();
            run(SYNC_MODE_BOTH);
        }
        // Planned: changed.txt comes down changed, new.txt as new.
        relay.WithStorage([this](ScriptedStorage& s) {
            StorageNode* file = s.Find(u"/Phone/Sync/changed.txt");
            file->data = "phone-newer";
            file->date = kT0 + 100;
            phoneFile(*s.Find(u"/Phone/Sync"), u"new.txt", "phone-new", kT0);
            return 0;
        });
        // The top folder comes from the cache; "Phone" and "Sync" are the
        // first two reads, the first download the third: it is held while
        // the user saves both files.
        relay.HoldAt(kFmgrGet, 3);
        int heldOp = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!relay.Holding())
                return;
            poll.stop();
            heldOp = relay.Requests().back().operType;
            const int now = int(std::time(nullptr));
            writeRunFile(pc / "changed.txt", "user-edit", now);
            writeRunFile(pc / "new.txt", "user-new", now);
            relay.Release();
        });
        poll.start(5);
        const FOLDERSYNC_REQUEST request = run(c.mode);
        EXPECT_EQ(heldOp, 4) << "a download was held";
        EXPECT_EQ(pcTree(pc), (Tree{{"changed.txt", "user-edit"}, {"new.txt", "user-new"}}));
        EXPECT_EQ(logTexts(request).back(), u"Folder synchronized - Added: 0, Modified: 0, Time: # sec.");
        int kept = 0;
        for (const auto& entry : request.log)
            if (entry->flag == 1 && entry->text.find(u"changed on the PC") != std::u16string::npos)
                ++kept;
        EXPECT_EQ(kept, 2);
        if (c.pair) {
            // The next run sends the user's files up in their turn.
            run(SYNC_MODE_BOTH);
            EXPECT_EQ(phoneTree(), (Tree{{"changed.txt", "user-edit"}, {"new.txt", "user-new"}}));
        }
    }
}

TEST_F(SyncRunTest, HostilePhoneNamesNeverBecomePcPaths)
{
    writeRunFile(pc / "keep.txt", "keep", kT0);
    StorageNode& folder = phone();
    phoneFile(folder, u"fine.txt", "fine", kT0);
    phoneFile(folder, u"..", "dots", kT0);
    phoneFile(folder, u"up\\..\\escape.txt", "escape", kT0);
    phoneFile(folder.addFolder(u".."), u"under.txt", "under", kT0);
    const FOLDERSYNC_REQUEST request = run(SYNC_MODE_HANDSET_TO_PC);
    EXPECT_EQ(pcTree(pc), (Tree{{"fine.txt", "fine"}, {"keep.txt", "keep"}}));
    EXPECT_EQ(pcTree(pcRoot).size(), 2u);
    int refused = 0;
    for (const auto& entry : request.log)
        if (entry->text.starts_with(u"Refused the phone's name")) {
            ++refused;
            EXPECT_EQ(entry->flag, 1);
        }
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(logTexts(request).back(), u"Folder synchronized - Added: 1, Modified: 0, Time: # sec.");
}

} // namespace
