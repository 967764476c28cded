// The video records as the transfer dialog reads them and the requests the
// handset view builds: download, delete, an empty item, and uploads that
// replace a same-named video or go in at the end.
#include "modules/Reelhouse/handset/VideoRecords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace reelhouse;

namespace {

TEST(VideoRecords, TheDialogReadsVideoAndRefreshRecords)
{
    const VideoRecords& records = videoRecords();
    EXPECT_EQ(records.recordKind(), relay::kKindVideo);
    EXPECT_EQ(records.replyMessage(), 0x8089u);
    EXPECT_EQ(records.moduleBit(), 128u);
    const mediashelf::TransferTexts texts = records.texts();
    EXPECT_EQ(texts.uploadFailed, 2217u);
    EXPECT_EQ(texts.downloadFailed, 2218u);
    EXPECT_EQ(texts.memoryLow, 11612u);

    // The six arguments are the operation, a null pointer, then session type 2, operation type 1,
    // index 7 and item kind 20, as the checks below show. Swapping two of the integers would still
    // compile, so each has a different value.
    auto begin = records.makeRequest(mediashelf::kOpBegin, nullptr, 2, 1, 7, 20);
    mediashelf::TransferItem item = records.read(begin.get());
    EXPECT_EQ(item.recordKind, relay::kKindVideo);
    EXPECT_EQ(item.operation, mediashelf::kOpBegin);
    EXPECT_EQ(item.index, 7);
    EXPECT_EQ(item.itemKind, 20u);
    // The downcast is unchecked and relies on makeRequest building a CVideoCmdBlk; session and
    // operation type are checked on that concrete record.
    const auto* video = static_cast<const CVideoCmdBlk*>(begin.get());
    EXPECT_EQ(video->m_nSessionType, 2);
    EXPECT_EQ(video->m_nOperType, 1);

    // Allocated with a bare new because release() below takes ownership and frees it. Deleting it
    // here as well would free it twice.
    auto* refresh = new CReflashCmdBlk;
    refresh->m_nCmd = 1;
    refresh->m_nResult = 1;
    // No kind is passed in: read() has to tell a refresh record from a video record by looking at
    // the record itself.
    EXPECT_EQ(records.read(refresh).recordKind, relay::kKindReflash);
    records.release(refresh); // freed as what it is (AddressSanitizer checks)
    // The inner release() makes the smart pointer give up ownership, so the record is freed once,
    // by the outer call.
    records.release(NewVideoRequest(mediashelf::kOpGet, nullptr).release());

    for (int op : {kOpGetCurDir, kOpSetCurDir})
        EXPECT_TRUE(records.isFolderOperation(op));
    EXPECT_FALSE(records.isFolderOperation(mediashelf::kOpGet));
    EXPECT_FALSE(records.isSetAsOperation(11));
}

TEST(VideoRecords, AnUnsupportedFormatNamesTheVideoAsText)
{
    mediashelf::TransferItem item;
    item.lastError = kErrUnsupportedFormat;
    // The percent signs must come through unchanged, which would fail if the name were ever used
    // as a format string.
    item.name = u"100%s %d.3gp";
    auto text = videoRecords().extraJobFailure(item, true);
    // ASSERT stops the test here when no text comes back, so the dereference below never touches
    // an empty result.
    ASSERT_TRUE(text);
    EXPECT_EQ(
        *text, u"Warning! '100%s %d.3gp' is not a supported handset file format, and cannot be played in handset.");
    EXPECT_FALSE(videoRecords().extraJobFailure(item, false)) << "only uploads";
    // Any error code other than the unsupported format one will do here: even for an upload, it
    // must give no extra text.
    item.lastError = 87;
    EXPECT_FALSE(videoRecords().extraJobFailure(item, true));
}

TEST(VideoRecords, ItemRequestsCarryTheFoldersTables)
{
    // In order: index 4, handle 0x1234, name and size. The item kind is not part of the phone's
    // entry, so 20 is passed separately below.
    const PhoneVideo video{4, 0x1234, u"trip.3gp", 99'000};
    struct Case
    {
        int operation;
    };
    for (int operation : {mediashelf::kOpGet, mediashelf::kOpRemove}) {
        SCOPED_TRACE(operation);
        auto record = VideoItemRequest(operation, video, 20, nullptr);
        EXPECT_EQ(record->m_nCmd, operation);
        EXPECT_EQ(record->m_nIndex, 4);
        EXPECT_EQ(record->m_video.hHandle, 0x1234u);
        EXPECT_EQ(record->m_video.nVideoType, 20u);
        EXPECT_EQ(record->m_video.nFileSize, 99'000u);
        EXPECT_EQ(record->m_video.szName, u"trip.3gp");
        EXPECT_EQ(record->m_nReplyMsg, WM_VIDEO_REPLY);
        EXPECT_FALSE(ReplaceFlag(*record));
    }
    // An empty item shares kOpModify with uploads; what marks it out here is index 0 and an empty
    // name.
    auto empty = EmptyItemRequest(21, nullptr);
    EXPECT_EQ(empty->m_nCmd, mediashelf::kOpModify);
    EXPECT_EQ(empty->m_nIndex, 0);
    EXPECT_EQ(empty->m_video.nVideoType, 21u);
    EXPECT_TRUE(empty->m_video.szName.empty());
}

TEST(VideoRecords, UploadsReplaceASameNamedVideoOrGoInAtTheEnd)
{
    const char* root = std::getenv("VERDIGO_ROOT");
    const auto folder = std::filesystem::path(root ? root : ".");
    const auto pcFile = folder / "Trip.3GP";
    // The temporary stream closes at the end of this statement, so all 1234 bytes are on disk
    // before UploadRequest looks up the size.
    std::ofstream(pcFile, std::ios::binary) << std::string(1234, 'v');
    // The indexes have a gap at 2, so the end position 4 passed below differs from the list's
    // count of 3. An insert that used the count would fail the index checks.
    const std::vector<PhoneVideo> phone = {{0, 0x10, u"a.3gp", 1}, {1, 0x11, u"trip.3gp", 2}, {3, 0x13, u"b.mp4", 3}};
    struct Case
    {
        const char* what;
        std::filesystem::path file;
        bool namesMayRepeat;
        int index;
        std::uint32_t handle;
        bool replace;
        std::uint32_t size;
    };
    // In the first case Trip.3GP matches trip.3gp, so the request takes that entry's index 1 and
    // handle 0x11, but the size is the PC file's 1234, not the phone's 2. Allowing repeated names
    // skips the match: index 4, handle 0, no replace flag. The last case names a file the test
    // never creates, so a request is still built, with size 0.
    const Case cases[] = {
        {"a name there in another case replaces it", pcFile, false, 1, 0x11, true, 1234},
        {"where names may repeat, a new item at the end", pcFile, true, 4, 0, false, 1234},
        {"a new name goes in at the end", folder / "new.mp4", false, 4, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = UploadRequest(phone, 4, c.file.u16string(), 20, c.namesMayRepeat, nullptr);
        EXPECT_EQ(record->m_nCmd, mediashelf::kOpModify);
        EXPECT_EQ(record->m_nIndex, c.index);
        EXPECT_EQ(record->m_video.hHandle, c.handle);
        EXPECT_EQ(ReplaceFlag(*record), c.replace);
        // The name keeps the PC file's spelling, even when it replaces an entry spelled in another
        // case.
        EXPECT_EQ(record->m_video.szName, c.file.filename().u16string());
        EXPECT_EQ(record->m_video.nFileSize, c.size) << "0 when the file cannot be read";
        EXPECT_EQ(record->m_video.szFullPathName, c.file.u16string());
        EXPECT_EQ(record->m_video.nVideoType, 20u);
    }
}

} // namespace
