// The windows of a folder-sync run against the fake relay: the size text,
// the step window behind its wait window, and the transfer-list window (a
// single request that cannot be cancelled, Cancel while a download is out,
// a vanished phone on the last request, failures logged with their texts,
// downloads that would land outside the task's folder or through a link,
// removals whose target is no longer as planned); grabs of the wait and
// transfer windows.
#include "modules/Dossola/sync/SyncWindows.h"
#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/Commonry.h"
#include "dossola_ids.h"
#include "modules/Dossola/sync/SyncRequests.h"
#include "modules/Dossola/tests/ZipTestArchives.h"
#include "modules/Dossola/tests/support/FakeRelay.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <chrono>
#include <fstream>

using namespace dossola;
using namespace dossola::test;
using verdigo::test::pumpUntil;
namespace fs = std::filesystem;

namespace {

// Runs the sync windows against a scripted phone and checks what they show, send, log and leave on
// disk. The first tests call the size text, the log and the step window on their own. The transfer
// tests share a fixture: its helpers turn a planned action into a request, prepare() ties the
// dialog to the fixture's log and done index, and the test queues the requests and runs the dialog
// modally. Holds and failures are set on the relay or the storage before the run. Afterwards the
// per-request results, the log texts and the folders of both sides are compared.
TEST(SyncSizeText, UnitsAndDecimals)
{
    // The unit is picked from the byte count before rounding: 1048575 is one byte short of a
    // megabyte, so it stays in KB and reads 1024KB. KB has no decimals, the other units have two.
    // The last row is the largest 32-bit size, 4294967295 / 1073741824 = 3.9999..., shown as
    // 4.00GB.
    const struct
    {
        std::uint32_t bytes;
        const char16_t* text;
    } cases[] = {{0, u"0.00Bytes"}, {500, u"500.00Bytes"}, {1023, u"1023.00Bytes"}, {1024, u"1KB"}, {2048, u"2KB"},
        {1048575, u"1024KB"}, {1048576, u"1.00MB"}, {3145728, u"3.00MB"}, {1073741824, u"1.00GB"},
        {0xFFFFFFFFu, u"4.00GB"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatSizeText(c.bytes), c.text) << c.bytes;
}

TEST(SyncLog, LongLinesAreCutAndEmptyOnesLeftOut)
{
    FOLDERSYNC_REQUEST request;
    // An empty text adds no entry, so the long line below becomes log[0].
    AppendSyncLog(request, 0, u"");
    AppendSyncLog(request, 1, std::u16string(2000, u'x'));
    ASSERT_EQ(request.log.size(), 1u);
    EXPECT_EQ(request.log[0]->flag, 1);
    // The limit counts the three dots: 1045 of the 2000 characters are kept and "..." brings the
    // text to 1048.
    EXPECT_EQ(request.log[0]->text.size(), 1048u);
    EXPECT_TRUE(request.log[0]->text.ends_with(u"x..."));
}

TEST(SyncStepWindow, StepsRunBehindTheWaitWindowUntilDone)
{
    CSyncStepDlg step;
    std::vector<int> positions;
    bool waitShown = false;
    // The same SyncStep comes back on each call, so what one step writes into position and node is
    // what the next one reads.
    step.SetStepCallback(
        [&](SyncStep& s) {
            // The wait window may not exist or be visible yet on the early calls, hence both tests
            // before it is grabbed, once.
            if (CSyncWaitDlg* wait = step.WaitWindow(); wait && wait->isVisible() && !waitShown) {
                waitShown = true;
                verdigo::test::grab(wait, "wait");
            }
            // Nodes 0, 1 and 2 each make a step; the fourth call finds node 3 and ends the run,
            // which is why positions holds 0, 1, 2 and no 3.
            if (s.node == 3)
                return kSyncStepDone;
            s.range = 3;
            s.text = u"step";
            positions.push_back(s.position);
            ++s.position;
            ++s.node;
            return kSyncStepMade;
        },
        0);
    EXPECT_EQ(step.DoModal(), IDOK);
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(waitShown);
    // The step window itself stays at most one pixel wide; the user sees just the wait window,
    // which must be hidden again when the run is over.
    EXPECT_LE(step.width(), 1);
    EXPECT_FALSE(step.WaitWindow()->isVisible());

    // A failed step ends it with Cancel; a cancel, where allowed, makes one
    // last call marked as the stop.
    CSyncStepDlg failing;
    failing.SetStepCallback([](SyncStep&) { return kSyncStepFailed; }, 0);
    EXPECT_EQ(failing.DoModal(), IDCANCEL);
    CSyncStepDlg cancelled;
    cancelled.m_bCancelAllowed = true;
    bool stopSeen = false;
    cancelled.SetStepCallback(
        [&](SyncStep& s) {
            if (s.stop) {
                // The stop call is told apart by its flag and carries -1 for both position and
                // range, so a callback must not use them as a place in its work.
                stopSeen = s.position == -1 && s.range == -1;
                return kSyncStepDone;
            }
            // Queued, so the cancel arrives from the event loop after this step has returned, as a
            // user's click would, and not in the middle of the callback.
            QMetaObject::invokeMethod(
                &cancelled, [&] { cancelled.SendMessage(WM_COMMAND, IDCANCEL, 0); }, Qt::QueuedConnection);
            return kSyncStepMade;
        },
        0);
    // The stop call answered kSyncStepDone, yet the result is still IDCANCEL: once cancelled, the
    // callback can't turn the run into a success.
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_TRUE(stopSeen);
}

class SyncTransferTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A zeroed record with empty tables is published before any request is made, so the tests
        // don't depend on a capability record published earlier.
        ME_CAPABILITY cap{};
        commonry::publishCapability(cap, {});
        pc = fs::path(ScratchFolder("transfer-pc"));
        // The trailing slash is part of the folder text: file names are appended to it directly,
        // here and in the expected log texts.
        task = pc.u16string() + u"/";
        StorageNode& music = storage.root.addFolder(u"Music");
        music.addFile(u"one.mp3", "first song");
        music.addFile(u"two.mp3", "second song");
        music.addFile(u"three.mp3", "third song");
    }

    // An empty folder means the task's own folder; a test passes another one, with its trailing
    // slash, to aim the download elsewhere.
    std::unique_ptr<CFmgrCmdBlk> download(const std::u16string& name, const std::u16string& folder = {})
    {
        CSyncAction action;
        action.kind = SYNC_DOWNLOAD_NEW;
        action.text0 = folder.empty() ? task : folder;
        action.text1 = u"/Music/" + name;
        action.text3 = name;
        action.hsTime = 1700000000;
        // The planned size is 10 for whichever file is named. It matches "first song" but not the
        // 11 bytes of "second song", so a size shown in the window can be traced to the plan.
        action.hsSize = 10;
        return MakeSyncRequest(action, task, u"Music\\");
    }

    // The file must exist already, since its time and size are read here and file_size throws
    // without it. Unlike a download, text1 names just the phone folder and the file name travels
    // in text3.
    std::unique_ptr<CFmgrCmdBlk> upload(const fs::path& file)
    {
        CSyncAction action;
        action.kind = SYNC_UPLOAD_NEW;
        action.text0 = file.u16string();
        action.text1 = u"/Music";
        action.text3 = file.filename().u16string();
        action.pcTime = PcFileTime(file);
        action.pcSize = std::uint32_t(fs::file_size(file));
        return MakeSyncRequest(action, task, u"Music\\");
    }

    // PC removals carry their path in text0, phone removals in text1. No planned time is set, so a
    // test that depends on the PC file's time builds its action itself.
    std::unique_ptr<CFmgrCmdBlk> removal(int kind, const std::u16string& handle)
    {
        CSyncAction action;
        action.kind = kind;
        (kind == SYNC_DELETE_PC_FILE || kind == SYNC_DELETE_PC_FOLDER ? action.text0 : action.text1) = handle;
        return MakeSyncRequest(action, task, u"Music\\");
    }

    std::vector<std::u16string> logTexts() const
    {
        std::vector<std::u16string> texts;
        for (const auto& entry : request.log)
            texts.push_back(entry->text);
        return texts;
    }

    // The dialog gets pointers to the fixture's request and done index, so results can be read
    // after the run without asking the dialog. The queue is left to the test.
    void prepare(CSyncTransferDlg& dialog)
    {
        dialog.m_pRequest = &request;
        dialog.m_bShowDetails = true;
        dialog.m_bShowProgress = true;
        dialog.m_pDoneIndex = &done;
    }

    // Order matters: storage refers into scriptedPhone and relay is built on it, so the phone has
    // to be declared first and is destroyed last.
    ScriptedPhone scriptedPhone;
    ScriptedStorage& storage = scriptedPhone.storage;
    FakeRelay relay{scriptedPhone};
    fs::path pc;
    std::u16string task;
    FOLDERSYNC_REQUEST request;
    // Index of the last finished request; -1 until one has finished.
    int done = -1;
};

TEST_F(SyncTransferTest, ASingleRequestCannotBeCancelled)
{
    CSyncTransferDlg dialog(nullptr, true);
    prepare(dialog);
    dialog.m_requests.push_back(download(u"one.mp3"));
    // Holding the first get keeps the request out for as long as the checks in the callback need;
    // Release() lets the modal run come to its end.
    relay.HoldAt(kFmgrGet, 1);
    const int result = verdigo::test::runModal(dialog, [&](CDialog&) {
        ASSERT_TRUE(pumpUntil([&] { return relay.Holding(); }));
        verdigo::test::pumpUntilIdle();
        EXPECT_FALSE(dialog.GetDlgItem(IDCANCEL)->IsWindowEnabled());
        // The button is cut off below the window's edge.
        EXPECT_GT(dialog.GetDlgItem(IDCANCEL)->widget()->geometry().bottom(), dialog.height());
        EXPECT_EQ(dialog.Animation(), TransferAnimation::kDownloadClip);
        verdigo::test::grab(dialog.widget(), "one");
        // The command is sent straight to the dialog, past the disabled button, to show that the
        // handler ignores it too.
        dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
        EXPECT_FALSE(dialog.CancelPending());
        relay.Release();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_succeeded, std::vector<bool>{true});
    EXPECT_EQ(done, 0);
    std::ifstream in(pc / "one.mp3", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "first song");
}

TEST_F(SyncTransferTest, CancelWaitsForTheRequestThatIsOut)
{
    CSyncTransferDlg dialog(nullptr, true);
    prepare(dialog);
    for (const char16_t* name : {u"one.mp3", u"two.mp3", u"three.mp3"})
        dialog.m_requests.push_back(download(name));
    relay.HoldAt(kFmgrGet, 2);
    const int result = verdigo::test::runModal(dialog, [&](CDialog&) {
        ASSERT_TRUE(pumpUntil([&] { return relay.Holding(); }));
        verdigo::test::pumpUntilIdle();
        // The second request is out, yet the counter says 1/3: it gives the requests finished
        // before this one.
        EXPECT_EQ(dialog.GetDlgItemText(dossola::ids::kCounter), u"1/3");
        EXPECT_EQ(dialog.GetDlgItemText(dossola::ids::kSize), u"10.00Bytes");
        verdigo::test::grab(dialog.widget(), "second-of-three");
        verdigo::test::click(verdigo::test::control(dialog.widget(), IDCANCEL));
        // The click is only remembered. The window stays up with its button disabled until the
        // held answer has arrived.
        EXPECT_TRUE(dialog.CancelPending());
        EXPECT_FALSE(dialog.GetDlgItem(IDCANCEL)->IsWindowEnabled());
        EXPECT_TRUE(dialog.isVisible());
        relay.Release();
    });
    EXPECT_EQ(result, IDCANCEL);
    // The answer that came in is kept: the phone had sent it whole.
    EXPECT_EQ(dialog.m_succeeded, (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(fs::exists(pc / "two.mp3"));
    EXPECT_FALSE(fs::exists(pc / "three.mp3"));
    // The closing kFmgrEnd can reach the relay after the modal run has returned, so the operations
    // are read once it has settled.
    ASSERT_TRUE(pumpUntil([&] { return relay.Settled(); }));
    const std::vector<int> ops = relay.Ops();
    // Two gets between one begin and one end: the third download was never sent.
    EXPECT_EQ(ops, (std::vector<int>{kFmgrBegin, kFmgrGet, kFmgrGet, kFmgrEnd}));
}

TEST_F(SyncTransferTest, AVanishedPhoneOnTheLastRequestEndsWithCancel)
{
    CSyncTransferDlg dialog(nullptr, false);
    prepare(dialog);
    dialog.m_requests.push_back(download(u"one.mp3"));
    dialog.m_requests.push_back(removal(SYNC_DELETE_HANDSET_FILE, u"/Music/two.mp3"));
    // With no request left to skip, the result alone has to tell that the phone went away. The
    // lost connection ends the run and is not logged as a failed removal.
    storage.FailOn(kFmgrRemove, 1, kErrNotConnected);
    EXPECT_EQ(dialog.RunModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_succeeded, (std::vector<bool>{true, false}));
    EXPECT_TRUE(request.log.empty());
}

TEST_F(SyncTransferTest, FailuresAreLoggedAndTheRestGoesOn)
{
    const fs::path song = pc / "up.mp3";
    std::ofstream(song, std::ios::binary) << "upload";
    const fs::path outside = fs::path(ScratchFolder("outside"));
    fs::create_directories(pc / "real");
    // The link has an ordinary name inside the task's folder but leads out of it, so the path text
    // alone doesn't give it away.
    fs::create_symlink(outside, pc / "linked");
    CSyncTransferDlg dialog(nullptr, false);
    prepare(dialog);
    // kErrRights on an upload is reported as full phone storage, the first text expected below.
    storage.FailOn(kFmgrSet, 1, kErrRights);
    dialog.m_requests.push_back(upload(song));
    dialog.m_requests.push_back(removal(SYNC_DELETE_HANDSET_FOLDER, u"/Music/Gone"));
    dialog.m_requests.push_back(removal(SYNC_DELETE_HANDSET_FILE, u"/Music/gone.mp3"));
    dialog.m_requests.push_back(download(u"nowhere.mp3"));
    // Downloads whose PC folder lies outside the task's folder, or behind a link.
    dialog.m_requests.push_back(download(u"one.mp3", outside.u16string() + u"/"));
    dialog.m_requests.push_back(download(u"two.mp3", task + u"linked/"));
    // This path begins with the task's folder and then climbs out: real/.. is the folder itself
    // and the second .. its parent. Comparing beginnings would let it through.
    dialog.m_requests.push_back(download(u"three.mp3", task + u"real/../../outside/"));
    // An ordinary subfolder as the last request shows that subfolders as such are not refused and
    // that seven failures don't stop the run.
    dialog.m_requests.push_back(download(u"three.mp3", task + u"real/"));
    EXPECT_EQ(dialog.RunModal(), IDOK);
    const std::u16string outsideText = outside.u16string();
    // Seven texts in the order of the requests. Failures on the phone name the phone path,
    // refusals on the PC name the PC path as the plan spelled it, with its ".." unresolved.
    EXPECT_EQ(logTexts(),
        (std::vector<std::u16string>{
            u"(Maximum storage space on the handset is exceeded!) Failed to synchronize data from " + song.u16string()
                + u" to /Music.",
            u"Failed to delete folder! /Music/Gone", u"Failed to remove file! /Music/gone.mp3",
            u"Failed to download file! /Music/nowhere.mp3", u"Failed to copy file! " + outsideText + u"/one.mp3",
            u"Failed to copy file! " + task + u"linked/two.mp3",
            u"Failed to copy file! " + task + u"real/../../outside/three.mp3"}));
    for (const auto& entry : request.log)
        EXPECT_EQ(entry->flag, 1);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(fs::exists(pc / "real" / "three.mp3"));
    EXPECT_EQ(dialog.m_succeeded, (std::vector<bool>{false, false, false, false, false, false, false, true}));
}

// A PC name that is a link is refused: the file it leads to keeps its bytes
// and the link stays a link.
TEST_F(SyncTransferTest, ADownloadNeverWritesThroughALink)
{
    const fs::path outside = fs::path(ScratchFolder("link-target"));
    std::ofstream(outside / "mine.txt", std::ios::binary) << "mine";
    // Here the folder is fine and the file name itself is the link, unlike the linked folder in
    // the test before.
    fs::create_symlink(outside / "mine.txt", pc / "one.mp3");
    CSyncTransferDlg dialog(nullptr, false);
    prepare(dialog);
    dialog.m_requests.push_back(download(u"one.mp3"));
    EXPECT_EQ(dialog.RunModal(), IDOK);
    EXPECT_EQ(logTexts(), (std::vector<std::u16string>{u"Failed to copy file! " + task + u"one.mp3"}));
    EXPECT_EQ(dialog.m_succeeded, (std::vector<bool>{false}));
    // symlink_status looks at the link and not at its target, so a link replaced by a plain file
    // would be noticed.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(pc / "one.mp3")));
    std::ifstream in(outside / "mine.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
}

// While the phone's connection restarts the window neither shows nor sends.
TEST_F(SyncTransferTest, NothingShowsOrGoesOutWhileTheConnectionRestarts)
{
    CSyncTransferDlg dialog(nullptr, true);
    prepare(dialog);
    dialog.m_requests.push_back(download(u"one.mp3"));
    g_bRestartPhone = 1;
    const INT_PTR result = dialog.RunModal();
    // The flag is global, so it is cleared before the first check and can't leak into later tests.
    g_bRestartPhone = 0;
    EXPECT_EQ(result, CSyncTransferDlg::kRestarting);
    EXPECT_EQ(done, -1);
    // The result list stays empty instead of holding a false for the waiting request, which was
    // not tried.
    EXPECT_TRUE(dialog.m_succeeded.empty());
    EXPECT_TRUE(relay.Ops().empty());
    EXPECT_FALSE(fs::exists(pc / "one.mp3"));
}

// A phone folder planned for deletion as empty goes only while it is: one
// that holds something by the time its turn comes (a file saved on the phone
// meanwhile) keeps it, and the run goes on.
TEST_F(SyncTransferTest, APhoneFolderThatHoldsFilesIsNotDeleted)
{
    storage.root.addFolder(u"Empty");
    CSyncTransferDlg dialog(nullptr, false);
    prepare(dialog);
    dialog.m_requests.push_back(removal(SYNC_DELETE_HANDSET_FOLDER, u"/Music"));
    dialog.m_requests.push_back(removal(SYNC_DELETE_HANDSET_FOLDER, u"/Empty"));
    dialog.m_requests.push_back(download(u"one.mp3"));
    EXPECT_EQ(dialog.RunModal(), IDOK);
    // /Music still holds three files and is refused, /Empty goes, and the download after them runs
    // as planned.
    EXPECT_EQ(dialog.m_succeeded, (std::vector<bool>{false, true, true}));
    ASSERT_NE(storage.Find(u"/Music/one.mp3"), nullptr);
    EXPECT_EQ(storage.Find(u"/Empty"), nullptr);
    EXPECT_TRUE(fs::exists(pc / "one.mp3"));
    ASSERT_FALSE(request.log.empty());
    EXPECT_EQ(request.log[0]->text, u"Kept the phone folder /Music: it holds files never synchronised");
}

// A PC file planned for deletion goes only as the plan saw it: one the user
// saved again meanwhile stays, with what was saved.
TEST_F(SyncTransferTest, APcFileChangedAfterThePlanIsNotDeleted)
{
    // The old write time is set before pcTime is read, so the plan records 1600000000. Without it,
    // a second save right after the first could carry the same time and look unchanged.
    const auto planned = [&](const fs::path& file) {
        std::ofstream(file, std::ios::binary) << "as planned";
        fs::last_write_time(
            file, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1600000000))));
        CSyncAction action;
        action.kind = SYNC_DELETE_PC_FILE;
        action.text0 = file.u16string();
        action.pcTime = PcFileTime(file);
        return MakeSyncRequest(action, task, u"Music\\");
    };
    CSyncTransferDlg dialog(nullptr, false);
    prepare(dialog);
    dialog.m_requests.push_back(planned(pc / "edited.txt"));
    dialog.m_requests.push_back(planned(pc / "untouched.txt"));
    // Saved between planning and running, which moves its write time away from the planned one;
    // untouched.txt keeps its time and is deleted.
    std::ofstream(pc / "edited.txt", std::ios::binary) << "saved again";
    EXPECT_EQ(dialog.RunModal(), IDOK);
    EXPECT_EQ(dialog.m_succeeded, (std::vector<bool>{false, true}));
    std::ifstream in(pc / "edited.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "saved again");
    EXPECT_FALSE(fs::exists(pc / "untouched.txt"));
    ASSERT_FALSE(request.log.empty());
    EXPECT_EQ(
        request.log[0]->text, u"Left alone, changed on the PC after planning: " + (pc / "edited.txt").u16string());
}

TEST_F(SyncTransferTest, ANameTakenByAFolderIsNotReplaced)
{
    // The folder has content, so it can't be swapped for the file by simply removing an empty
    // folder.
    fs::create_directories(pc / "two.mp3" / "inside");
    CSyncTransferDlg dialog(nullptr, false);
    prepare(dialog);
    dialog.m_requests.push_back(download(u"two.mp3"));
    EXPECT_EQ(dialog.RunModal(), IDOK);
    EXPECT_TRUE(fs::is_directory(pc / "two.mp3" / "inside"));
    EXPECT_EQ(dialog.m_succeeded, std::vector<bool>{false});
    EXPECT_EQ(logTexts(), std::vector<std::u16string>{u"Failed to copy file! " + task + u"two.mp3"});
    // No half copy is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(pc), fs::directory_iterator()), 1);
}

} // namespace
