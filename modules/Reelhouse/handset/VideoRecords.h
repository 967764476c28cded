// The video module's records as the transfer dialog drives them:
// CVideoCmdBlk (0x55B8) with reply message 0x8089, the media-cache refresh
// record, the video texts and module bit 128; and the requests the handset
// view builds (download, delete, upload, an empty item). Host UI thread only.
#pragma once

#include "reelhouse_export.h"

#include "datamodel/CmdBlkRecords.h"
#include "modules/MediaShelf/MediaRecords.h"

#include <memory>
#include <string>
#include <vector>

namespace reelhouse {

using relay::CReflashCmdBlk;
using relay::CVideoCmdBlk;
using relay::WM_VIDEO_REPLY;

inline constexpr int kOpGetCurDir = 11;
inline constexpr int kOpSetCurDir = 12;
// Last error of an upload in a format the phone cannot play.
inline constexpr int kErrUnsupportedFormat = 72;

class REELHOUSE_EXPORT VideoRecords
    : public mediashelf::MediaRecords<CVideoCmdBlk, &CVideoCmdBlk::m_video, &relay::ME_VIDEO::nVideoType>
{
public:
    DWORD recordKind() const override { return relay::kKindVideo; }
    UINT replyMessage() const override { return WM_VIDEO_REPLY; }
    UINT moduleBit() const override { return 128; }
    mediashelf::TransferTexts texts() const override { return {2217, 2218, 11612}; }
    std::uint32_t storageLimit(std::uint32_t kind) const override;
    bool isFolderOperation(int operation) const override;
    bool isSetAsOperation(int) const override { return false; }
    std::optional<std::u16string> extraJobFailure(const mediashelf::TransferItem& item, bool upload) const override;
};

// The records without a view's hooks (no row names, nothing reset at a run's
// start); a view describes its own records with its hooks.
REELHOUSE_EXPORT const VideoRecords& videoRecords();

// A new video request: operation, reply window and message set, every other
// member at its default.
REELHOUSE_EXPORT std::unique_ptr<CVideoCmdBlk> NewVideoRequest(int operation, HWND replyWindow);
// Frees a record that came back with WM_VIDEO_REPLY (a video or a refresh).
REELHOUSE_EXPORT void ReleaseVideoReply(LPARAM record);

// One video of a handset folder's tables, as a request needs it.
struct PhoneVideo
{
    int index = 0;
    std::uint32_t handle = 0;
    std::u16string name;
    std::uint32_t size = 0;
};

// Download (GET) or delete (REMOVE) of one video of kind.
REELHOUSE_EXPORT std::unique_ptr<CVideoCmdBlk> VideoItemRequest(
    int operation, const PhoneVideo& video, std::uint32_t kind, HWND replyWindow);
// An empty item 0 of kind (MODIFY).
REELHOUSE_EXPORT std::unique_ptr<CVideoCmdBlk> EmptyItemRequest(std::uint32_t kind, HWND replyWindow);
// The replace flag of an upload: the byte after the last error, which the
// engine does not read.
REELHOUSE_EXPORT bool ReplaceFlag(const CVideoCmdBlk& record);

// An upload of the PC file pcFile into a folder holding videos: a name that
// is already there (case ignored, unless names may repeat) replaces that
// item; otherwise the video goes in at the end. fileSize is 0 when the file
// cannot be read.
REELHOUSE_EXPORT std::unique_ptr<CVideoCmdBlk> UploadRequest(const std::vector<PhoneVideo>& folder, int itemCount,
    const std::u16string& pcFile, std::uint32_t kind, bool namesMayRepeat, HWND replyWindow);

} // namespace reelhouse
