/*
 * Builds the request records for the phone's videos and answers the video-specific questions of
 * the transfer code. NewVideoRequest makes the bare record, and the item, empty and upload
 * requests fill it in for their purpose. The caller owns each record through the returned pointer,
 * while ReleaseVideoReply gives back a reply that arrived as a message parameter.
 */
#include "modules/Reelhouse/handset/VideoRecords.h"

#include "modules/Reelhouse/store/VideoFiles.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/TextCodec.h"

#include <filesystem>

namespace reelhouse {

using mediashelf::TransferItem;

std::unique_ptr<CVideoCmdBlk> NewVideoRequest(int operation, HWND replyWindow)
{
    return VideoRecords::newRequest(operation, replyWindow);
}

void ReleaseVideoReply(LPARAM lParam)
{
    VideoRecords::releaseReply(reinterpret_cast<void*>(lParam));
}

// Takes the limit of the first capability entry with this kind; 0 means that no entry was found.
std::uint32_t VideoRecords::storageLimit(std::uint32_t kind) const
{
    const int count = g_cap.GetVideoCapCount();
    for (int i = 0; i < count; ++i) {
        VIDEO_CAP_INFO info{};
        if (g_cap.GetVideoCapByIndex(i, &info) && info.nKind == kind)
            return info.nMaxFileSize;
    }
    return 0;
}

bool VideoRecords::isFolderOperation(int operation) const
{
    return operation == kOpGetCurDir || operation == kOpSetCurDir;
}

std::optional<std::u16string> VideoRecords::extraJobFailure(const TransferItem& item, bool upload) const
{
    // Only an upload refused for its format gets its own text; nullopt stands for every other
    // case.
    if (!upload || item.lastError != kErrUnsupportedFormat)
        return std::nullopt;
    std::u16string text = compat::ui::loadString(35071);
    if (text.empty())
        text = u"Warning! '%s' is not a supported handset file format, and cannot be played in handset.";
    // The phone's name goes in as text, never as a format.
    if (std::size_t at = text.find(u"%s"); at != std::u16string::npos)
        text.replace(at, 2, item.name);
    return text;
}

const VideoRecords& videoRecords()
{
    static const VideoRecords records;
    return records;
}

std::unique_ptr<CVideoCmdBlk> VideoItemRequest(
    int operation, const PhoneVideo& video, std::uint32_t kind, HWND replyWindow)
{
    auto record = NewVideoRequest(operation, replyWindow);
    record->m_nIndex = video.index;
    record->m_video.hHandle = video.handle;
    record->m_video.nVideoType = kind;
    record->m_video.nFileSize = video.size;
    record->m_video.szName = video.name;
    return record;
}

std::unique_ptr<CVideoCmdBlk> EmptyItemRequest(std::uint32_t kind, HWND replyWindow)
{
    auto record = NewVideoRequest(mediashelf::kOpModify, replyWindow);
    record->m_nIndex = 0;
    record->m_video.nVideoType = kind;
    return record;
}

// Only the low byte counts: 0x1200 gives false and 0x1201 true. UploadRequest sets this byte to 1
// when it finds a video of the same name.
bool ReplaceFlag(const CVideoCmdBlk& record)
{
    return (record.m_dwReserved & 0xFF) != 0;
}

std::unique_ptr<CVideoCmdBlk> UploadRequest(const std::vector<PhoneVideo>& folder, int itemCount,
    const std::u16string& pcFile, std::uint32_t kind, bool namesMayRepeat, HWND replyWindow)
{
    const std::filesystem::path file(compat::utf16ToUtf8(pcFile));
    const std::u16string name = compat::utf8ToUtf16(file.filename().string());
    auto record = NewVideoRequest(mediashelf::kOpModify, replyWindow);
    // Starts out as a new video placed after the existing ones. With itemCount 5 the index is 5,
    // unless "Clip.MP4" meets a "clip.mp4" at index 2, whose index and handle are then taken over.
    record->m_nIndex = itemCount;
    if (!namesMayRepeat) {
        const std::u16string wanted = LowerAscii(name);
        for (const PhoneVideo& video : folder)
            if (LowerAscii(video.name) == wanted) {
                record->m_nIndex = video.index;
                record->m_video.hHandle = video.handle;
                // Replaces the low byte alone and leaves the upper bits as they were.
                record->m_dwReserved = (record->m_dwReserved & ~0xFFu) | 1u;
                break;
            }
    }
    record->m_video.szName = name;
    record->m_video.nVideoType = kind;
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // The record's size field has 32 bits. 4294967295 bytes still fit, while one byte more, or a
    // file whose size can't be read, is sent as 0.
    record->m_video.nFileSize = error || size > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(size);
    record->m_video.szFullPathName = pcFile;
    return record;
}

} // namespace reelhouse
