// The album module's picture records as the transfer dialog drives them:
// CLogoCmdBlk (0x55AF) with reply message 0x806E, the media-cache refresh
// record, the photo texts and module bit 16. Host UI thread only.
#pragma once

#include "pictora_export.h"

#include "datamodel/CmdBlkRecords.h"
#include "modules/MediaShelf/MediaRecords.h"

namespace pictora {

using relay::CLogoCmdBlk;
using relay::CReflashCmdBlk;
using relay::WM_LOGO_REPLY;

// Operation codes of the picture records beyond the shared ones.
inline constexpr int kOpSetWallpaper = 11;
inline constexpr int kOpSetScreenSaver = 18;
inline constexpr int kOpGetCurDir = 19;
inline constexpr int kOpSetCurDir = 20;
inline constexpr int kReflashAllMedia = 1;

class PICTORA_EXPORT LogoRecords
    : public mediashelf::MediaRecords<CLogoCmdBlk, &CLogoCmdBlk::m_picture, &relay::ME_PICTURE::nLogoType>
{
public:
    DWORD recordKind() const override { return relay::kKindLogo; }
    UINT replyMessage() const override { return WM_LOGO_REPLY; }
    UINT moduleBit() const override { return 16; }
    std::uint32_t storageLimit(std::uint32_t kind) const override;
    bool isFolderOperation(int operation) const override;
    bool isSetAsOperation(int operation) const override;
};

// The records without a view's hooks (no row names, nothing reset at a run's
// start); a view describes its own records with its hooks.
PICTORA_EXPORT const LogoRecords& logoRecords();

// A new picture request: operation, reply window and message set, every
// other member at its default.
PICTORA_EXPORT std::unique_ptr<CLogoCmdBlk> NewLogoRequest(int operation, HWND replyWindow);

// Frees a record that came back with WM_LOGO_REPLY (a picture or a refresh).
PICTORA_EXPORT void ReleaseLogoReply(LPARAM record);

} // namespace pictora
