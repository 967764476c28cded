// What the video module knows of the phone's videos: one CVideoKind per
// video kind of the phone's capability record that has a picture size and a
// shown name, the folders of each kind, and per folder a table with one row
// per video, filled from the listing replies. Row indexes are stable: a
// deleted video leaves an emptied row. Host UI thread only.
#pragma once

#include "reelhouse_export.h"

#include "datamodel/PayloadObjects.h"
#include "modules/MediaShelf/MediaKinds.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace reelhouse {

// Function bits of a video kind.
namespace vidfun {
inline constexpr std::uint32_t kPickByList = 0x1;
inline constexpr std::uint32_t kPickByList2 = 0x2;
inline constexpr std::uint32_t kPickByName = 0x4;
inline constexpr std::uint32_t kHasFolders = 0x8;
inline constexpr std::uint32_t kEmptyNeedsSize = 0x10;
inline constexpr std::uint32_t kReadable = 0x1000;
inline constexpr std::uint32_t kReadable2 = 0x2000;
inline constexpr std::uint32_t kUploads = 0x4000;
inline constexpr std::uint32_t kUploads2 = 0x8000;
inline constexpr std::uint32_t kNamesMayRepeat = 0x80000;
inline constexpr std::uint32_t kNoAllVideosEntry = 0x100000;
inline constexpr std::uint32_t kNoDownloadAll = 0x200000;
inline constexpr std::uint32_t kRereadQueued = 0x1000000;
inline constexpr std::uint32_t kRereadPosted = 0x2000000;
inline constexpr std::uint32_t kRestartsAfter = 0x20000000;
} // namespace vidfun

inline constexpr std::uint32_t kNoVideoFormat = 10;
inline constexpr std::uint32_t kCameraVideo = 1;
inline constexpr std::uint32_t kVideoMayDelete = 0x4;
inline constexpr std::uint32_t kVideoFolderNoUploads = 0x40;
inline constexpr int kErrVideoFolderNode = 55;

// True when the phone's kind has the function bit (false for a kind the
// phone lacks).
REELHOUSE_EXPORT bool VideoKindHas(std::uint32_t kind, std::uint32_t bit);
// The kind can download (either way).
REELHOUSE_EXPORT bool VideoKindReadable(std::uint32_t kind);
// The kind takes uploads.
REELHOUSE_EXPORT bool VideoKindUploads(std::uint32_t kind);

struct VideoRow
{
    QImage thumb;
    std::uint32_t handle = 0;
    std::u16string name;
    std::uint32_t permission = 0;
    std::uint32_t size = 0;
    std::u16string dimension;
    std::uint32_t date = 0xFFFFFFFFu;
    std::uint32_t takenDate = 0xFFFFFFFFu;
    std::uint32_t flags = 0;
    std::uint32_t format = kNoVideoFormat;

    // An emptied row: what a deleted video leaves.
    void Empty() { *this = VideoRow{}; }
};

struct CVideoFolder
{
    bool m_bListed = false;
    std::u16string m_strName;
    std::u16string m_strDir;
    std::uint32_t m_hHandle = 0;
    std::uint32_t m_dwPermission = 0;
    std::uint32_t m_dwFlags = 0;
    std::vector<VideoRow> m_Rows;

    void Clear()
    {
        m_Rows.clear();
        m_bListed = false;
    }
    // The row of a name, case ignored; -1 when none.
    int FindName(const std::u16string& name) const;
};

struct CVideoKind : mediashelf::MediaKind<CVideoFolder>
{ };

class REELHOUSE_EXPORT HandsetVideos : public mediashelf::MediaKinds<CVideoKind>
{
public:
    // Reads the kinds from the phone's capability record (g_cap).
    void LoadKinds();
    CVideoKind* FindVideoKind(std::uint32_t kind) const { return FindKind(kind); }
    // The folder with that key becomes the kind's current folder; the last
    // folder when no key matches (none when the kind has no folders).
    CVideoFolder* SelectFolder(CVideoKind& kind, const std::u16string& key) const;

    struct FolderEntryResult
    {
        CVideoFolder* folder = nullptr;
        bool added = false;
    };
    // A folder entry of a listing; the end of the list (51) adds nothing,
    // nor does a folder whose key is not one path component.
    FolderEntryResult FolderEntry(CVideoKind& kind, const relay::ME_VIDEO& entry, int lastError);
    // A video entry of the kind's current folder; false at the end of the
    // list, without a current folder, or for an entry without permission.
    bool VideoEntry(CVideoKind& kind, const relay::ME_VIDEO& entry, int lastError);
    // The row of an uploaded video: the name's row when the reply carries a
    // handle and the name is there, else index; the row gets the reply's
    // values. False when the index is out of reach.
    bool UploadedEntry(CVideoFolder& folder, int index, const relay::ME_VIDEO& entry);
};

} // namespace reelhouse
