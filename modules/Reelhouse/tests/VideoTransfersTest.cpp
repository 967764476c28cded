// Videos moved through the transfer dialog with the video records against
// the fake relay, as tables: download, delete and upload batches compared on
// both sides, the phone vanishing, cancel in the middle, and the upload
// failure that names an unsupported format.
#include "mediashelf_ids.h"
#include "modules/MediaShelf/CTransferProgressDlg.h"
#include "modules/Reelhouse/handset/VideoRecords.h"
#include "modules/Reelhouse/tests/support/FakeRelay.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include "compat/commonry/Commonry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

using mediashelf::CTransferProgressDlg;
using mediashelf::JobList;
using reelhouse::test::FakeRelay;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file in binary mode, so no byte is translated on the way. A path that cannot be
// opened gives an empty vector, which then shows up as a mismatch in the comparisons below.
Bytes readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The view standing in as owner: keeps each reply and the downloaded bytes.
class ReplyOwner : public CWnd
{
public:
    ReplyOwner() { CreateMessageOnly(u"VideoReplyOwner"); }
    ~ReplyOwner() override { DestroyWindow(); }

    // Handles one reply per message: lParam carries the address of a video record. The order
    // matters: the item is copied out, the downloaded file is read by the path held inside the
    // record, and only then is the record released. Other messages go on to CWnd.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != reelhouse::WM_VIDEO_REPLY)
            return CWnd::WindowProc(message, wParam, lParam);
        const auto item = reelhouse::videoRecords().read(reinterpret_cast<void*>(lParam));
        replies.push_back(item);
        // Only a successful video download adds to `downloaded`; other replies are kept in
        // `replies` alone. So the two lists need not be of equal length, and `downloaded` holds
        // the files in the order their replies came.
        if (item.recordKind == relay::kKindVideo && item.operation == mediashelf::kOpGet && item.result) {
            const auto* record = reinterpret_cast<const reelhouse::CVideoCmdBlk*>(lParam);
            downloaded.push_back(readBytes(std::filesystem::path(record->m_video.szFullPathName)));
        }
        reelhouse::ReleaseVideoReply(lParam);
        return 0;
    }

    std::vector<mediashelf::TransferItem> replies;
    std::vector<Bytes> downloaded;
};

// A phone with one camera folder of three videos.
void fillPhone(FakeRelay& relay)
{
    auto& folder = relay.AddFolder(u"/sdcard/DCIM/Camera", u"Camera", 0x10);
    // Each video differs in both size and content: 3000 bytes of 0x41, 3500 of 0x42 and 4000 of
    // 0x43. A swapped, shortened or mixed-up transfer therefore cannot compare equal.
    for (int i = 0; i < 3; ++i)
        relay.AddVideo(folder, u"VID_" + std::u16string(1, char16_t(u'1' + i)) + u".mp4",
            Bytes(3000 + 500 * i, static_cast<std::uint8_t>(0x41 + i)));
}

// Builds the request's view of a video from what the relay holds now, so fillPhone must have run
// first and i must be 0 to 2; the index is not checked.
reelhouse::PhoneVideo phoneVideo(const FakeRelay& relay, int i)
{
    const auto& video = relay.folders[0].videos[static_cast<std::size_t>(i)];
    return {i, video.handle, video.name, static_cast<std::uint32_t>(video.bytes.size())};
}

// Each test gets a fresh fixture and so a fresh owner window, while the globals that SetUp resets
// outlive a test and would otherwise carry over into the next one.
class VideoTransfers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_bRestartPhone = 0;
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& p) { p.bLargePayload = 0; });
    }

    // Runs one batch to its end and gives back the dialog's result. The dialog holds only pointers
    // to the owner and the job list, so both must outlive the call. The kinds used here are 1 for
    // download, 2 for delete and 3 for upload; an empty driver leaves the dialog to finish by
    // itself.
    INT_PTR run(FakeRelay& relay, JobList& jobs, int kind, const std::function<void(CDialog&)>& driver = {})
    {
        CTransferProgressDlg dialog(reelhouse::videoRecords(), nullptr, kind, true, false, nullptr);
        dialog.m_pOwnerWnd = &owner;
        dialog.m_pJobList = &jobs;
        INT_PTR result = verdigo::test::runModal(dialog, driver);
        // The relay is stopped before the caller looks at its operations and folders, so the
        // checks read a state that no longer moves.
        relay.Stop();
        return result;
    }

    std::filesystem::path pcFile(const char* name, std::size_t size, char fill)
    {
        const char* root = std::getenv("VERDIGO_ROOT");
        const auto path = std::filesystem::path(root ? root : ".") / name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before its path is handed to a request.
        std::ofstream(path, std::ios::binary) << std::string(size, fill);
        return path;
    }

    ReplyOwner owner;
};

TEST_F(VideoTransfers, DownloadDeleteAndUploadKeepEveryByte)
{
    // The name differs from the phone's VID_2.mp4 only in case. The upload is expected to count as
    // the same video: the phone keeps its own spelling and its second slot, and takes the new 777
    // bytes.
    const auto replaced = pcFile("vid_2.MP4", 777, 'r');
    const auto added = pcFile("holiday.mp4", 4321, 'n');
    struct Case
    {
        const char* what;
        int kind;
        // A function rather than a ready list, because the requests need handles and names from a
        // relay that the loop creates anew for each case.
        std::function<JobList(const FakeRelay&)> jobs;
        // The expected order is one opening 1, one operation per job and one closing 2. Two
        // downloads give 1, 5, 5, 2, and a delete or upload batch puts 8 or 7 in place of the 5s.
        std::vector<int> operations;
        std::vector<std::u16string> phoneAfter;
    };
    const Case cases[] = {
        {"download two", 1,
            [&](const FakeRelay& relay) {
                JobList jobs;
                // The middle video is skipped, so the two results must match before[0] and
                // before[2]; a run that simply took the first two would fail.
                for (int i : {0, 2})
                    jobs.push_back(mediashelf::ownRecord(
                        reelhouse::VideoItemRequest(mediashelf::kOpGet, phoneVideo(relay, i), 20, owner).release()));
                return jobs;
            },
            {1, 5, 5, 2}, {u"VID_1.mp4", u"VID_2.mp4", u"VID_3.mp4"}},
        {"delete two", 2,
            [&](const FakeRelay& relay) {
                JobList jobs;
                for (int i : {0, 1})
                    jobs.push_back(mediashelf::ownRecord(
                        reelhouse::VideoItemRequest(mediashelf::kOpRemove, phoneVideo(relay, i), 20, owner).release()));
                return jobs;
            },
            {1, 8, 8, 2}, {u"VID_3.mp4"}},
        {"upload one over a same-named video and one new", 3,
            [&](const FakeRelay& relay) {
                // Both uploads get the phone's listing as it stood before the batch, which is
                // where the name clash with VID_2.mp4 can be seen.
                std::vector<reelhouse::PhoneVideo> folder;
                for (int i = 0; i < 3; ++i)
                    folder.push_back(phoneVideo(relay, i));
                JobList jobs;
                for (const auto& file : {replaced, added})
                    jobs.push_back(mediashelf::ownRecord(
                        reelhouse::UploadRequest(folder, 3, file.u16string(), 20, false, owner).release()));
                return jobs;
            },
            {1, 7, 7, 2}, {u"VID_1.mp4", u"VID_2.mp4", u"VID_3.mp4", u"holiday.mp4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRelay relay;
        fillPhone(relay);
        // A copy, taken before the run, because the relay's own list changes when videos are
        // deleted or uploaded.
        const auto before = relay.folders[0].videos;
        owner.replies.clear();
        owner.downloaded.clear();
        JobList jobs = c.jobs(relay);
        EXPECT_EQ(run(relay, jobs, c.kind), IDOK);
        EXPECT_EQ(relay.Operations(), c.operations);
        std::vector<std::u16string> names;
        for (const auto& video : relay.folders[0].videos)
            names.push_back(video.name);
        EXPECT_EQ(names, c.phoneAfter);
        if (c.kind == 1) {
            // The count is asserted, not just expected, because the next two lines index into the
            // list.
            ASSERT_EQ(owner.downloaded.size(), 2u);
            EXPECT_EQ(owner.downloaded[0], before[0].bytes);
            EXPECT_EQ(owner.downloaded[1], before[2].bytes);
        }
        if (c.kind == 3) {
            EXPECT_EQ(relay.folders[0].videos[1].bytes, readBytes(replaced)) << "replaced in its slot";
            EXPECT_EQ(relay.folders[0].videos[3].bytes, readBytes(added));
        }
    }
}

// Both ways of stopping early must give IDCANCEL, still send the closing 2 and leave the phone's
// three videos alone. With the failure at the second video only the first reply reaches the owner,
// and the third video is never asked for.
TEST_F(VideoTransfers, APhoneThatVanishesOrACancelEndsTheRun)
{
    struct Case
    {
        const char* what;
        bool cancel;
        std::vector<int> operations;
        std::size_t replies;
    };
    const Case cases[] = {
        {"the phone vanishes at the second video", false, {1, 5, 5, 2}, 1},
        {"cancel while the first is in flight: its reply is freed unread", true, {1, 5, 2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRelay relay;
        fillPhone(relay);
        owner.replies.clear();
        if (c.cancel)
            relay.HoldAt(5, 1);
        else
            relay.FailOn(5, 2, 54);
        JobList jobs;
        for (int i = 0; i < 3; ++i)
            jobs.push_back(mediashelf::ownRecord(
                reelhouse::VideoItemRequest(mediashelf::kOpGet, phoneVideo(relay, i), 20, owner).release()));
        // A vanishing phone can end the run before the dialog is first polled, so only the
        // cancel case drives it.
        std::function<void(CDialog&)> cancel;
        if (c.cancel)
            cancel = [&](CDialog& d) {
                ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
                // Cancel is clicked while the relay still holds the first download, and the hold
                // is lifted only afterwards. Releasing first could let that video finish and its
                // reply reach the owner, and the expected count of 0 replies would depend on
                // timing.
                verdigo::test::click(verdigo::test::control(d.widget(), IDCANCEL));
                relay.Release();
            };
        const INT_PTR result = run(relay, jobs, 1, cancel);
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(relay.Operations(), c.operations);
        EXPECT_EQ(owner.replies.size(), c.replies);
        EXPECT_EQ(relay.folders[0].videos.size(), 3u) << "nothing lost on the phone";
    }
}

TEST_F(VideoTransfers, TheDialogShowsTheVideoInFlight)
{
    FakeRelay relay;
    fillPhone(relay);
    // Holding the second operation 5 freezes the batch with one video done and one under way,
    // which is the state the dialog's texts are checked in.
    relay.HoldAt(5, 2);
    JobList jobs;
    for (int i = 0; i < 3; ++i)
        jobs.push_back(mediashelf::ownRecord(
            reelhouse::VideoItemRequest(mediashelf::kOpGet, phoneVideo(relay, i), 20, owner).release()));
    std::u16string name, count;
    EXPECT_EQ(run(relay, jobs, 1,
                  [&](CDialog& d) {
                      ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
                      // The relay can be holding before the dialog has shown the new name, so the
                      // text is waited for separately. The count is read after that, while the
                      // dialog still exists.
                      ASSERT_TRUE(verdigo::test::pumpUntil(
                          [&] { return d.GetDlgItemText(mediashelf::ids::kName) == u"VID_2.mp4"; }));
                      count = d.GetDlgItemText(mediashelf::ids::kCount);
                      verdigo::test::grab(d.widget(), "download");
                      // Without this release the held download could not complete, and the IDOK
                      // and the three downloaded files expected below would not come.
                      relay.Release();
                  }),
        IDOK);
    EXPECT_EQ(count, u"1/3") << "one done, the second in flight";
    EXPECT_EQ(owner.downloaded.size(), 3u);
}

TEST_F(VideoTransfers, AnUploadInAFormatThePhoneCannotPlayIsNamed)
{
    FakeRelay relay;
    fillPhone(relay);
    relay.FailOn(7, 1, reelhouse::kErrUnsupportedFormat);
    // The %s in the name is deliberate: the message must show it literally, which fails if the
    // finished text is ever used as a format string again.
    const auto file = pcFile("clip %s.mkv", 100, 'k');
    JobList jobs;
    jobs.push_back(
        mediashelf::ownRecord(reelhouse::UploadRequest({}, 3, file.u16string(), 20, false, owner).release()));
    // Must exist before the run, since it is what answers the warning with IDOK and records its
    // text.
    verdigo::test::FakeMessageBox boxes({IDOK});
    run(relay, jobs, 3);
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown[0].text,
        u"Warning! 'clip %s.mkv' is not a supported handset file format, and cannot be played in handset.");
}

} // namespace
