// The transfer dialog against the fake relay, with the album module's
// picture records: batches and listings, the refresh record at the end,
// cancel in the middle, failures and their texts, the phone vanishing; and
// the dialog's pure helpers (byte sizes, the shortened name); and a file
// the owner copies for a reply, on a worker beside the running window.
#include "compat/commonry/Commonry.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "mediashelf_ids.h"
#include "modules/MediaShelf/CFileCopyDlg.h"
#include "modules/MediaShelf/CTransferProgressDlg.h"
#include "modules/MediaShelf/TransferAnimation.h"
#include "modules/Pictora/tests/support/FakeRelay.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/gui/RefusingQueue.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

using mediashelf::CTransferProgressDlg;
using mediashelf::JobList;
using pictora::CLogoCmdBlk;
using pictora::test::FakeRelay;
using verdigo::test::FakeMessageBox;
using verdigo::test::RefusingQueue;

namespace {

// What one reply said, copied out field by field because the record itself is released inside the
// handler. `last` is the message's wParam, which the batch tests expect to be 1 on the final reply
// and 0 before it.
struct OwnerReply
{
    WPARAM last = 0;
    DWORD kind = 0;
    int operation = 0;
    int result = 0;
    int lastError = 0;
    std::u16string name;
};

// The owner window: keeps what each reply said, frees the record, and
// answers a chosen value for the nth reply.
class ReplyOwner : public CWnd
{
public:
    ReplyOwner() { CreateMessageOnly(u"ReplyOwner"); }
    ~ReplyOwner() override { DestroyWindow(); }

    // Answers the run's reply messages and passes other messages to CWnd. The fields are copied
    // first and ReleaseLogoReply comes after, since the record must not be read once it is
    // released. The owner releases each reply it gets.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != pictora::WM_LOGO_REPLY)
            return CWnd::WindowProc(message, wParam, lParam);
        OwnerReply reply;
        reply.last = wParam;
        const auto item = pictora::logoRecords().read(reinterpret_cast<void*>(lParam));
        reply.kind = item.recordKind;
        reply.operation = item.operation;
        reply.result = item.result;
        reply.lastError = item.lastError;
        reply.name = item.name;
        pictora::ReleaseLogoReply(lParam);
        replies.push_back(reply);
        // The size is taken after the push, so cancelAt counts from 1: with cancelAt 1 the first
        // reply is answered 1, which asks the dialog to stop. A reply makes the size at least 1,
        // so the default 0 never matches and the run goes on.
        return static_cast<int>(replies.size()) == cancelAt ? 1 : 0;
    }

    std::vector<OwnerReply> replies;
    int cancelAt = 0;
};

// Builds one picture request with the fields that the dialog's name and byte count are checked
// against. The caller gets the ownership and hands it on with release() to mediashelf::ownRecord,
// which puts it in a JobList.
std::unique_ptr<CLogoCmdBlk> job(int operation, std::uint32_t handle, const std::u16string& name, std::uint32_t size)
{
    auto record = pictora::NewLogoRequest(operation, nullptr);
    record->m_picture.hHandle = handle;
    record->m_picture.szName = name;
    record->m_picture.nFileSize = size;
    return record;
}

// Gives each test a relay whose phone has two folders, the first with three pictures and the
// second empty, and an owner that notes the replies. Tests with a table of cases copy these
// folders into a relay of their own, so that recorded operations and replies start empty for each
// case.
class TransferDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both globals outlive a single test, so they are put back here; a restart flag left at 1
        // would keep the dialog from running at all.
        g_bRestartPhone = 0;
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& p) { p.bLargePayload = 0; });
        auto& folder = relay.AddFolder(u"/sdcard/DCIM/Camera", u"Camera", 0x10);
        // Gives IMG_1.jpg, IMG_2.jpg and IMG_3.jpg with 2000, 2100 and 2200 bytes. The sizes
        // differ so that a progress value tells which files it has counted; the progress test
        // depends on these numbers.
        for (int i = 0; i < 3; ++i)
            relay.AddPicture(folder, u"IMG_" + std::u16string(1, char16_t(u'1' + i)) + u".jpg",
                std::vector<std::uint8_t>(2000 + 100 * i, 0x5A));
        relay.AddFolder(u"/sdcard/Pictures", u"Pictures", 0x11);
    }

    // GETs of every picture of the first folder, as the download builds them.
    JobList downloads()
    {
        // The size in each job is the picture's real byte count, so a full batch adds up to 6300
        // bytes. The order is that of the folder, which the tests rely on when they speak of the
        // second or third GET.
        JobList jobs;
        for (const auto& picture : relay.folders[0].pictures)
            jobs.push_back(mediashelf::ownRecord(
                job(5, picture.handle, picture.name, static_cast<std::uint32_t>(picture.bytes.size())).release()));
        return jobs;
    }

    FakeRelay relay;
    ReplyOwner owner;
};

std::u16string text(const CDialog& dialog, int id)
{
    return dialog.GetDlgItemText(id);
}

} // namespace

// Runs whole batches without a failure. In the operation lists 1 is BEGIN, 5 a GET, 101 the
// refresh record and 2 END. An empty batch still sends BEGIN and END, but the owner hears nothing.
// With the refresh at the end, that record gets the reply marked last and is part of the total,
// yet the count stays at 2/3.
TEST_F(TransferDialogTest, BatchesRunOneRecordAtATime)
{
    struct Case
    {
        const char* name;
        int jobs; // GETs of the first folder, 0 to 3
        bool refreshLast;
        std::vector<int> operations;
        std::vector<WPARAM> lasts;
        std::u16string count;
    };
    const std::vector<Case> cases = {
        {"empty batch", 0, false, {1, 2}, {}, u"0/0"},
        {"three pictures", 3, false, {1, 5, 5, 5, 2}, {0, 0, 1}, u"3/3"},
        {"two and the refresh", 2, true, {1, 5, 5, 101, 2}, {0, 0, 1}, u"2/3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRelay caseRelay;
        caseRelay.folders = relay.folders;
        ReplyOwner caseOwner;
        JobList jobs = downloads();
        // Keeps the first c.jobs downloads and drops the rest, so c.jobs must not exceed the three
        // that downloads() builds.
        jobs.erase(jobs.begin() + c.jobs, jobs.end());
        if (c.refreshLast) {
            auto refresh = std::make_unique<pictora::CReflashCmdBlk>();
            // This record does not come from job(), so its command and reply message are set by
            // hand. The message has to be WM_LOGO_REPLY, as the owner counts no other.
            refresh->m_nCmd = pictora::kReflashAllMedia;
            refresh->m_nReplyMsg = pictora::WM_LOGO_REPLY;
            jobs.push_back(mediashelf::ownRecord(refresh.release()));
        }
        // The third argument is the kind of transfer: 1 for downloads, 2 for the deletes and
        // uploads here, 4 for a listing. The fourth is true for the runs that take a job list and
        // false for the listings. The fifth makes the run quiet, and the last is the log a quiet
        // run writes to.
        CTransferProgressDlg dialog(pictora::logoRecords(), nullptr, 1, true, false, nullptr);
        dialog.m_pOwnerWnd = &caseOwner;
        // The dialog works on the caller's list through this pointer and empties it, so the list
        // has to outlive the modal run.
        dialog.m_pJobList = &jobs;
        EXPECT_EQ(verdigo::test::runModal(dialog), IDOK);
        // END asks for no reply, so the dialog can close before the relay has taken it. The relay
        // is stopped before its record of operations is read.
        caseRelay.Stop();
        EXPECT_EQ(caseRelay.Operations(), c.operations);
        std::vector<WPARAM> lasts;
        for (const auto& reply : caseOwner.replies)
            lasts.push_back(reply.last);
        EXPECT_EQ(lasts, c.lasts);
        EXPECT_EQ(text(dialog, mediashelf::ids::kCount), c.count);
        EXPECT_TRUE(jobs.empty());
        // END carries no reply window: the relay frees it.
        EXPECT_FALSE(caseRelay.Requests().back().answered);
    }
}

// Stops the third GET in the relay and reads the window meanwhile: two files are done, so the bar
// stands at 4100 of 6300, while the name is already that of the third file.
TEST_F(TransferDialogTest, ProgressCountsEveryByteAndShowsTheFileInFlight)
{
    JobList jobs = downloads();
    CTransferProgressDlg dialog(pictora::logoRecords(), nullptr, 1, true, false, nullptr);
    dialog.m_pOwnerWnd = &owner;
    dialog.m_pJobList = &jobs;
    // Holds the third request with operation 5. It must be set before the run starts, or the GET
    // could pass before the hold is in place.
    relay.HoldAt(5, 3);
    std::u16string nameInFlight;
    int position = 0;
    EXPECT_EQ(verdigo::test::runModal(dialog,
                  [&](CDialog& d) {
                      ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
                      // The relay's hold and the window's labels change independently, so the
                      // count is awaited as well before the name and the bar are read.
                      ASSERT_TRUE(verdigo::test::pumpUntil([&] { return text(d, mediashelf::ids::kCount) == u"2/3"; }));
                      nameInFlight = text(d, mediashelf::ids::kName);
                      position = verdigo::test::control<QProgressBar>(d.widget(), mediashelf::ids::kProgress)->value();
                      verdigo::test::grab(d.widget(), "download");
                      // The held request gets no answer until this call, and the run cannot finish
                      // without one.
                      relay.Release();
                  }),
        IDOK);
    EXPECT_EQ(nameInFlight, u"IMG_3.jpg");
    EXPECT_EQ(position, 2000 + 2100);
    EXPECT_EQ(verdigo::test::control<QProgressBar>(dialog.widget(), mediashelf::ids::kProgress)->maximum(),
        2000 + 2100 + 2200);
    // The size line belongs to the last file alone: 2200 / 1024 = 2.148, shown as 2.15 KB.
    EXPECT_EQ(text(dialog, mediashelf::ids::kSize), u"2.15 KB / 2.15 KB");
    ASSERT_EQ(owner.replies.size(), 3u);
    EXPECT_EQ(owner.replies[2].name, u"IMG_3.jpg");
}

// Cancels during the first GET. That request is allowed to finish, but its reply is not passed to
// the owner; the two jobs behind it leave the list without being sent, and END still goes out,
// which gives 1, 5, 2.
TEST_F(TransferDialogTest, CancelWhileAJobIsInFlightFreesTheRestUnsent)
{
    JobList jobs = downloads();
    CTransferProgressDlg dialog(pictora::logoRecords(), nullptr, 1, true, false, nullptr);
    dialog.m_pOwnerWnd = &owner;
    dialog.m_pJobList = &jobs;
    relay.HoldAt(5, 1);
    bool buttonGreyed = false;
    EXPECT_EQ(verdigo::test::runModal(dialog,
                  [&](CDialog& d) {
                      ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
                      verdigo::test::click(verdigo::test::control(d.widget(), IDCANCEL));
                      // Read before the relay is released, so it shows that the click greys the
                      // button at once and not when the run ends. The bCancel flag below is
                      // checked at the same moment for the same reason.
                      buttonGreyed = !d.GetDlgItem(IDCANCEL)->IsWindowEnabled();
                      EXPECT_EQ(g_pCommunicationInfo->load().bCancel, 1);
                      relay.Release();
                  }),
        IDCANCEL);
    relay.Stop();
    EXPECT_TRUE(buttonGreyed);
    EXPECT_EQ(relay.Operations(), (std::vector<int>{1, 5, 2}));
    EXPECT_TRUE(owner.replies.empty());
    EXPECT_TRUE(jobs.empty());
}

// The owner stops the run by its answer instead of the button. The operations are the same as
// after a click on Cancel, but here the owner has received the first reply, since its answer to
// that reply is what stops the run.
TEST_F(TransferDialogTest, AnOwnerAnsweringOneStopsTheRun)
{
    JobList jobs = downloads();
    owner.cancelAt = 1;
    CTransferProgressDlg dialog(pictora::logoRecords(), nullptr, 1, true, false, nullptr);
    dialog.m_pOwnerWnd = &owner;
    dialog.m_pJobList = &jobs;
    EXPECT_EQ(verdigo::test::runModal(dialog), IDCANCEL);
    relay.Stop();
    // The owner is asked before the next job goes out.
    EXPECT_EQ(relay.Operations(), (std::vector<int>{1, 5, 2}));
    EXPECT_EQ(owner.replies.size(), 1u);
}

namespace {

// An owner that does more for its first reply, as the video view saves the
// downloaded file.
class WorkingOwner : public ReplyOwner
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The base class goes first: it stores the reply, which makes replies.size() 1 for the
        // first one, and releases the record. onFirst then runs before the message is answered, so
        // the dialog is still waiting in its reply handling. The answer is kept and returned
        // afterwards.
        const LRESULT answer = ReplyOwner::WindowProc(message, wParam, lParam);
        if (message == pictora::WM_LOGO_REPLY && replies.size() == 1 && onFirst)
            onFirst();
        return answer;
    }

    // Called once, during the first reply; left empty, the class behaves as ReplyOwner.
    std::function<void()> onFirst;
};

std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A worker's copy that waits in CFileCopyDlg's test hook until let go.
struct HeldCopy
{
    // Guards both flags below, which the copying worker and the test's own thread share.
    std::mutex lock;
    std::condition_variable changed;
    // Neither flag is set back, so one HeldCopy holds one copy: after release() a later copy would
    // pass straight through.
    bool inCopy = false;
    bool letGo = false;

    // Installs a hook that captures this object, so the object must stay alive while a copy may
    // still call it.
    HeldCopy()
    {
        mediashelf::CFileCopyDlg::setBeforeCopy([this](std::size_t) {
            std::unique_lock held(lock);
            inCopy = true;
            changed.notify_all();
            // The wait gives up the mutex, so copying() and release() can take it meanwhile. After
            // 30 seconds the worker goes on by itself, so a test that never calls release() does
            // not block it for good.
            changed.wait_for(held, std::chrono::seconds(30), [this] { return letGo; });
        });
    }
    // The hook is set for the whole class and points at this object, so it is removed before the
    // object goes.
    ~HeldCopy() { mediashelf::CFileCopyDlg::setBeforeCopy(nullptr); }
    bool copying()
    {
        std::lock_guard held(lock);
        return inCopy;
    }
    void release()
    {
        std::lock_guard held(lock);
        letGo = true;
        changed.notify_all();
    }
};

} // namespace

// The owner copies the reply's file on a worker: meanwhile the run's window
// answers, shows the file's bytes, and a Cancel waits for the copy to end.
TEST_F(TransferDialogTest, AnOwnersCopyGoesBesideTheRunAndACancelWaitsForIt)
{
    const auto folder = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "owner-copy";
    std::filesystem::create_directories(folder);
    const auto source = folder / "clip.3gp";
    const auto target = folder / "saved.3gp";
    // 2 << 20 is 2097152 bytes, exactly the 2.00 MB that the size line is checked for. The target
    // starts with other contents, so that equal files at the end prove the replacement.
    std::ofstream(source, std::ios::binary) << std::string(2 << 20, 'v');
    std::ofstream(target, std::ios::binary) << "old";

    JobList jobs = downloads();
    WorkingOwner copier;
    CTransferProgressDlg dialog(pictora::logoRecords(), nullptr, 1, true, false, nullptr);
    dialog.m_pOwnerWnd = &copier;
    dialog.m_pJobList = &jobs;
    HeldCopy held;
    bool copied = false;
    bool greyed = false;
    bool shownMeanwhile = false;
    // Runs inside the owner's handling of the first reply. The zero timer is queued before the
    // copy starts and fires once the copy's wait processes events; if that wait blocked the
    // window's thread, the timer could not run to let the worker go.
    copier.onFirst = [&] {
        EXPECT_EQ(CTransferProgressDlg::HandlingReply(), &dialog);
        // Runs while the owner waits for its copy.
        QTimer::singleShot(0, [&] {
            // First the worker must have reached the hook, then the window must show the copy's
            // own size, 0 of 2.00 MB, in place of the picture's. The click comes after both, so it
            // falls in the middle of the copy.
            EXPECT_TRUE(verdigo::test::pumpUntil([&] { return held.copying(); }));
            EXPECT_TRUE(
                verdigo::test::pumpUntil([&] { return text(dialog, mediashelf::ids::kSize) == u"0 Bytes / 2.00 MB"; }));
            verdigo::test::click(verdigo::test::control(dialog.widget(), IDCANCEL));
            greyed = !dialog.GetDlgItem(IDCANCEL)->IsWindowEnabled();
            // Read after the click and before the release: the cancelled run keeps its window open
            // as long as the copy is held.
            shownMeanwhile = dialog.widget()->isVisible();
            held.release();
        });
        // Returns when the copy has ended, so the reply is answered after that. The cancel does
        // not abort the copy, which is why it still reports success.
        copied = mediashelf::ReplaceFileDuringTransfer(source, target);
    };
    EXPECT_EQ(verdigo::test::runModal(dialog), IDCANCEL);
    relay.Stop();
    EXPECT_TRUE(greyed);
    EXPECT_TRUE(shownMeanwhile) << "the run ended before the copy";
    EXPECT_TRUE(copied);
    EXPECT_EQ(fileBytes(target), fileBytes(source));
    // The size line keeps the copy's final values, not those of the 2000-byte picture that was
    // downloaded.
    EXPECT_EQ(text(dialog, mediashelf::ids::kSize), u"2.00 MB / 2.00 MB");
    // No job went out after the cancelled one's copy.
    EXPECT_EQ(relay.Operations(), (std::vector<int>{1, 5, 2}));
    EXPECT_EQ(copier.replies.size(), 1u);
    // The dialog is registered as handling a reply just for the time of that reply; after the run
    // nothing is left registered.
    EXPECT_EQ(CTransferProgressDlg::HandlingReply(), nullptr);
}

// Outside a run the copy still goes on a worker; a failure keeps the old file.
TEST_F(TransferDialogTest, AnOwnersCopyOutsideARun)
{
    const auto folder = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "lone-copy";
    std::filesystem::create_directories(folder);
    const auto source = folder / "clip.mp4";
    const auto target = folder / "saved.mp4";
    std::ofstream(source, std::ios::binary) << "new bytes";
    std::ofstream(target, std::ios::binary) << "old";
    // The failing copy is tried first, while the target still says "old"; the successful one would
    // hide whether the failure had touched it.
    EXPECT_FALSE(mediashelf::ReplaceFileDuringTransfer(folder / "missing.mp4", target));
    EXPECT_EQ(fileBytes(target), "old");
    EXPECT_TRUE(mediashelf::ReplaceFileDuringTransfer(source, target));
    EXPECT_EQ(fileBytes(target), "new bytes");
}

// A listing builds its own requests instead of taking a job list: 3 asks for the first folder and
// 4 for the next. Two folders need three requests, with index 0 for Camera, 1 for Pictures and 2
// for the answer that there are no more.
TEST_F(TransferDialogTest, ListingsWalkThePhoneUntilTheEnd)
{
    CTransferProgressDlg dialog(pictora::logoRecords(), nullptr, 4, false, false, nullptr);
    dialog.m_pOwnerWnd = &owner;
    dialog.m_nOperType = 1;
    dialog.m_nMediaKind = 7;
    EXPECT_EQ(verdigo::test::runModal(dialog), IDOK);
    relay.Stop();
    EXPECT_EQ(relay.Operations(), (std::vector<int>{1, 3, 4, 4, 2}));
    const auto requests = relay.Requests();
    // Skips BEGIN at the front and END at the back, so request i carries index i - 1. Writing i +
    // 1 < size() avoids a subtraction that would wrap around on an empty list.
    for (std::size_t i = 1; i + 1 < requests.size(); ++i) {
        EXPECT_EQ(requests[i].operType, 1);
        EXPECT_EQ(requests[i].index, static_cast<int>(i - 1));
    }
    ASSERT_EQ(owner.replies.size(), 3u);
    EXPECT_EQ(owner.replies[0].name, u"Camera");
    EXPECT_EQ(owner.replies[1].name, u"Pictures");
    // Error 51 marks the end of the list. It reaches the owner as a reply too, flagged as the last
    // one, and shows no message.
    EXPECT_EQ(owner.replies[2].lastError, 51);
    EXPECT_EQ(owner.replies[2].last, 1u);
}

// The first request of the chosen operation fails, and the error number decides what follows.
// Error 60 stops a download with a box, while 87 shows a box and lets the other two pictures come.
// In a quiet run even 60 goes to the log and the batch goes on.
TEST_F(TransferDialogTest, FailuresAndTheirTexts)
{
    struct Case
    {
        const char* name;
        int transferKind;
        int operation; // of the jobs
        int failing;
        int error;
        bool quiet;
        int result;
        std::vector<int> operations;
        std::u16string text;
    };
    const std::u16string restricted = u"This file is restricted from downloading. We cannot download it without "
                                      u"authorization. (This file may have DRM issue.)";
    const std::vector<Case> cases = {
        {"download fails: named, run stops", 1, 5, 5, 60, false, IDCANCEL, {1, 5, 2},
            u"Failed to download \"IMG_1.jpg\" from handset!"},
        {"restricted download goes on", 1, 5, 5, 87, false, IDOK, {1, 5, 5, 5, 2}, restricted},
        {"delete of a protected picture", 2, 8, 8, 83, false, IDCANCEL, {1, 8, 2},
            u"This file is a protected item in handset."},
        {"upload past the storage", 2, 7, 7, 79, false, IDCANCEL, {1, 7, 2},
            u"Maximum storage space on the handset is exceeded!"},
        {"quiet: logged, the batch goes on", 1, 5, 5, 60, true, IDOK, {1, 5, 5, 5, 2}, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRelay caseRelay;
        caseRelay.folders = relay.folders;
        // The arguments are the operation, which of its requests fails, and the error it gets.
        caseRelay.FailOn(c.failing, 1, c.error);
        ReplyOwner caseOwner;
        JobList jobs;
        for (const auto& picture : caseRelay.folders[0].pictures)
            jobs.push_back(mediashelf::ownRecord(job(c.operation, picture.handle, picture.name, 10).release()));
        pictora::LogoRecords records;
        // Supplies the name that the failure text is filled with. The failing job is the first, so
        // the first picture's name is the right one.
        records.itemNames = [&](int) { return caseRelay.folders[0].pictures[0].name; };
        std::deque<int> answers;
        // A quiet run must not ask, so it gets no prepared answer; the other cases expect exactly
        // one box.
        if (!c.quiet)
            answers.push_back(IDOK);
        FakeMessageBox boxes(answers);
        mediashelf::TransferLog log;
        CTransferProgressDlg dialog(records, nullptr, c.transferKind, true, c.quiet, &log);
        dialog.m_pOwnerWnd = &caseOwner;
        dialog.m_pJobList = &jobs;
        EXPECT_EQ(verdigo::test::runModal(dialog), c.result);
        caseRelay.Stop();
        EXPECT_EQ(caseRelay.Operations(), c.operations);
        // In the quiet case the text is checked in the log and the box list must stay empty, which
        // is why that case's own text is empty.
        if (c.quiet) {
            EXPECT_TRUE(boxes.shown.empty());
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log.front().text, u"Failed to download \"IMG_1.jpg\" from handset!");
            EXPECT_EQ(log.front().level, 1);
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, c.text);
        }
        // Also holds for the runs that stopped early: the jobs that were never sent are taken off
        // the list as well.
        EXPECT_TRUE(jobs.empty());
    }
}

// The refusal happens when a request is put in the queue, so the relay never sees that request.
// For insert 3, the second GET, the relay records 1, 5, 2 when the run stops and 1, 5, 5, 2 when a
// quiet run goes on. With Retry the same job is sent again and all three GETs appear.
TEST_F(TransferDialogTest, ARequestTheFullQueueRefusesFailsLikeAnyOtherAndTheDialogEnds)
{
    struct Case
    {
        const char* name;
        int refused; // the insert the queue refuses: 1 BEGIN, 2 to 4 the GETs, 5 END
        bool quiet;
        std::deque<int> answers;
        int result;
        std::vector<int> operations;
        std::u16string text;
        // The results the owner gets, 1 for success and 0 for the refused job. A refused job is
        // still reported to the owner, but a refused BEGIN leaves no job to report. After a
        // successful retry the owner sees just the success.
        std::vector<int> ownerResults;
    };
    const std::u16string failed = u"Failed to download \"IMG_2.jpg\" from handset!";
    const std::vector<Case> cases = {
        {"BEGIN refused: shown, the run ends", 1, false, {IDOK}, IDCANCEL, {2}, failed, {}},
        {"a job refused: shown, the run stops", 3, false, {IDOK}, IDCANCEL, {1, 5, 2}, failed, {1, 0}},
        {"a job refused, retried once the queue takes it", 3, false, {IDRETRY}, IDOK, {1, 5, 5, 5, 2}, failed,
            {1, 1, 1}},
        {"quiet: logged, the batch goes on", 3, true, {}, IDOK, {1, 5, 5, 2}, failed, {1, 0, 1}},
        {"END refused: nothing waits for it", 5, false, {}, IDOK, {1, 5, 5, 5}, u"", {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRelay caseRelay;
        caseRelay.folders = relay.folders;
        ReplyOwner caseOwner;
        JobList jobs = downloads();
        pictora::LogoRecords records;
        // A fixed name, so the text also names IMG_2.jpg when BEGIN is refused and no picture has
        // been reached.
        records.itemNames = [](int) { return std::u16string(u"IMG_2.jpg"); };
        FakeMessageBox boxes(c.answers);
        mediashelf::TransferLog log;
        RefusingQueue queue({c.refused});
        CTransferProgressDlg dialog(records, nullptr, 1, true, c.quiet, &log);
        dialog.m_pOwnerWnd = &caseOwner;
        dialog.m_pJobList = &jobs;
        EXPECT_EQ(verdigo::test::runModal(dialog), c.result);
        caseRelay.Stop();
        EXPECT_EQ(caseRelay.Operations(), c.operations);
        // The text comes from the box or, in a quiet run, from the log. The sum checked below
        // makes sure the message appeared in one of them and not in both.
        std::u16string shown;
        if (!boxes.shown.empty())
            shown = boxes.shown.front().text;
        else if (!log.empty())
            shown = log.front().text;
        EXPECT_EQ(shown, c.text);
        EXPECT_EQ(boxes.shown.size() + log.size(), c.text.empty() ? 0u : 1u);
        std::vector<int> ownerResults;
        for (const auto& reply : caseOwner.replies)
            ownerResults.push_back(reply.result);
        EXPECT_EQ(ownerResults, c.ownerResults);
        EXPECT_TRUE(jobs.empty());
    }
}

// Insert 1 is BEGIN, 2 the request for the first folder and 3 the first request for a next one.
// That one never reaches the relay, so two requests with operation 4 are recorded, as in a listing
// with no refusal.
TEST_F(TransferDialogTest, AListingRequestTheFullQueueRefusesIsShownAndTheWalkGoesOn)
{
    FakeMessageBox boxes({IDOK});
    RefusingQueue queue({3}); // the first GETNEXT
    CTransferProgressDlg dialog(pictora::logoRecords(), nullptr, 4, false, false, nullptr);
    dialog.m_pOwnerWnd = &owner;
    dialog.m_nMediaKind = 7;
    EXPECT_EQ(verdigo::test::runModal(dialog), IDOK);
    relay.Stop();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Failed to download image from handset!");
    EXPECT_EQ(relay.Operations(), (std::vector<int>{1, 3, 4, 4, 2}));
}

// Error 54 on the second GET ends the run at once: the first picture has been reported, the failed
// one is not, the third is not sent, and END still closes the batch. Error 60 would have shown a
// box.
TEST_F(TransferDialogTest, APhoneThatVanishesEndsTheRunWithoutAWord)
{
    relay.FailOn(5, 2, 54);
    JobList jobs = downloads();
    CTransferProgressDlg dialog(pictora::logoRecords(), nullptr, 1, true, false, nullptr);
    dialog.m_pOwnerWnd = &owner;
    dialog.m_pJobList = &jobs;
    EXPECT_EQ(verdigo::test::runModal(dialog), IDCANCEL);
    relay.Stop();
    EXPECT_EQ(relay.Operations(), (std::vector<int>{1, 5, 5, 2}));
    EXPECT_EQ(owner.replies.size(), 1u);
}

// Unlike a refused request, this one reaches the relay and fails there with 60, so three requests
// with operation 4 are recorded instead of two. The text names no folder, just the kind.
TEST_F(TransferDialogTest, AFailedListingOfTheDefaultKindIsShownAndTheWalkGoesOn)
{
    relay.FailOn(4, 1, 60);
    FakeMessageBox boxes({IDOK});
    CTransferProgressDlg dialog(pictora::logoRecords(), nullptr, 4, false, false, nullptr);
    dialog.m_pOwnerWnd = &owner;
    dialog.m_nMediaKind = 7;
    EXPECT_EQ(verdigo::test::runModal(dialog), IDOK);
    relay.Stop();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Failed to download image from handset!");
    EXPECT_EQ(relay.Operations(), (std::vector<int>{1, 3, 4, 4, 4, 2}));
}

// With the restart flag set, DoModal returns kRestarting without a window and without sending even
// BEGIN. It is called directly, since there is no running window for a test step to act on.
TEST_F(TransferDialogTest, NothingShowsWhileThePhoneRestarts)
{
    g_bRestartPhone = 1;
    JobList jobs = downloads();
    CTransferProgressDlg dialog(pictora::logoRecords(), nullptr, 1, true, false, nullptr);
    dialog.m_pJobList = &jobs;
    EXPECT_EQ(dialog.DoModal(), CTransferProgressDlg::kRestarting);
    g_bRestartPhone = 0;
    relay.Stop();
    EXPECT_TRUE(relay.Requests().empty());
}

// The animation shown follows the transfer kind: kind 2 with delete jobs plays number 2, and 0 and
// 1 stay hidden. The delete is held in the relay so that the window is still open while this is
// checked.
TEST_F(TransferDialogTest, DeletesPlayTheDeleteAnimation)
{
    JobList jobs;
    jobs.push_back(mediashelf::ownRecord(job(8, relay.folders[0].pictures[0].handle, u"IMG_1.jpg", 10).release()));
    CTransferProgressDlg dialog(pictora::logoRecords(), nullptr, 2, true, false, nullptr);
    dialog.m_pOwnerWnd = &owner;
    dialog.m_pJobList = &jobs;
    relay.HoldAt(8, 1);
    verdigo::test::runModal(dialog, [&](CDialog&) {
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
        EXPECT_TRUE(dialog.animation(2)->isVisible());
        EXPECT_TRUE(dialog.animation(2)->playing());
        EXPECT_FALSE(dialog.animation(0)->isVisible());
        EXPECT_FALSE(dialog.animation(1)->isVisible());
        verdigo::test::grab(dialog.widget(), "delete");
        relay.Release();
    });
}

// The unit changes exactly at a power of 1024: 1023 is still in bytes and 1024 is 1.00 KB.
// 4294967295 is one byte short of 4 GB and rounds up to it, and 6 << 30 does not fit in 32 bits,
// so it shows that the size is not cut.
TEST(TransferTexts, ByteSizes)
{
    const std::vector<std::pair<std::uint64_t, std::u16string>> cases = {
        {0, u"0 Bytes"},
        {1023, u"1023 Bytes"},
        {1024, u"1.00 KB"},
        {1048576, u"1.00 MB"},
        {1073741824, u"1.00 GB"},
        {4294967295ull, u"4.00 GB"},
        {6ull << 30, u"6.00 GB"},
    };
    for (const auto& [n, expected] : cases)
        EXPECT_EQ(compat::ui::formatByteSize(n), expected) << n;
}

// Names of up to ten characters come back whole, even with room for 3. A longer one that does not
// fit loses the end of its stem but keeps its extension, and at least ten leading characters stay:
// with room 5 the result is 10 + 3 dots + 4 for ".jpg" = 17 wide. The room is therefore a goal and
// not a strict limit.
TEST(TransferTexts, ShortenedNames)
{
    // One pixel a character makes the rule plain to read.
    const auto width = [](const std::u16string& text) { return static_cast<int>(text.size()); };
    struct Case
    {
        std::u16string name;
        int room;
        std::u16string shown;
    };
    const std::vector<Case> cases = {
        {u"short.jpg", 3, u"short.jpg"},
        {u"ten_chars.", 3, u"ten_chars."},
        {u"a_long_picture_name.jpg", 40, u"a_long_picture_name.jpg"},
        {u"a_long_picture_name.jpg", 20, u"a_long_picture....jpg"},
        {u"a_long_picture_name.jpg", 5, u"a_long_pic....jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTransferProgressDlg::ShortenName(c.name, c.room, width), c.shown) << c.room;
}

// A name that comes from the phone is put in as plain text, so the percent signs in it stay as
// they are and are not read as format fields.
TEST(TransferTexts, PeerTextNeverActsAsAFormat)
{
    EXPECT_EQ(mediashelf::FillText(u"Failed to download \"%s\" from handset!", u"%s%n%d.jpg"),
        u"Failed to download \"%s%n%d.jpg\" from handset!");
    mediashelf::TransferLog log;
    // Three calls leave one entry: the long text is cut so that it has kMaxLogText characters with
    // the closing dots included, an empty text is not logged, and a null log is accepted and
    // ignored.
    mediashelf::AddTransferLog(&log, 1, std::u16string(2000, u'x'));
    mediashelf::AddTransferLog(&log, 1, u"");
    mediashelf::AddTransferLog(nullptr, 1, u"nobody");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.front().text.size(), mediashelf::kMaxLogText);
    EXPECT_EQ(log.front().text.substr(log.front().text.size() - 3), u"...");
}
