// What the album module knows of the phone's pictures: one CPictureKind per
// image kind of the phone's capability record that has a size and a shown
// name, the folders of each kind, and per folder a table with one row per
// picture, filled from the listing replies. Host UI thread only.
#pragma once

#include "pictora_export.h"

#include "compat/pixmill/CPixmill.h"
#include "datamodel/PayloadObjects.h"
#include "modules/MediaShelf/MediaKinds.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pictora {

// Function bits of an image kind.
namespace picfun {
inline constexpr std::uint32_t kCallerGroups = 0x1;
inline constexpr std::uint32_t kNumbered = 0x2;
inline constexpr std::uint32_t kNamedSlots = 0x4;
inline constexpr std::uint32_t kHasFolders = 0x8;
inline constexpr std::uint32_t kReadable = 0x1000;
inline constexpr std::uint32_t kReadable2 = 0x2000;
inline constexpr std::uint32_t kUploads = 0x4000;
inline constexpr std::uint32_t kUploads2 = 0x8000;
inline constexpr std::uint32_t kRestarts = 0x10000000;
} // namespace picfun

inline constexpr std::uint32_t kNoFormat = 10;
inline constexpr std::uint32_t kCameraPicture = 1;
inline constexpr std::uint32_t kMayDelete = 0x4;
inline constexpr std::uint32_t kFolderNoUploads = 0x40;
inline constexpr int kErrFolderNode = 55;

// True when the phone's kind has the function bit (false for a kind the
// phone lacks).
PICTORA_EXPORT bool KindHasFunction(std::uint32_t kind, std::uint32_t bit);

// The module's folder key of a phone folder: its uid with "/" (and "\")
// made "_", blanks trimmed, a leading "_" dropped.
PICTORA_EXPORT std::u16string FolderKeyFromUid(const std::u16string& uid);

struct PictureRow
{
    std::unique_ptr<CPixmill> thumb;
    std::uint32_t handle = 0;
    std::u16string name;
    std::uint32_t permission = 0;
    std::uint32_t size = 0;
    std::u16string dimension;
    std::uint32_t date = 0xFFFFFFFFu;
    std::uint32_t takenDate = 0xFFFFFFFFu;
    std::uint32_t flags = 0;
    std::vector<std::uint8_t> raw;
    std::uint32_t format = kNoFormat;
    // A deleted picture's row: it keeps its place so that later rows keep
    // their indexes, and shows no more.
    bool removed = false;

    void Empty() { *this = PictureRow{.removed = true}; }
};

struct CPictureFolder
{
    bool m_bListed = false;
    std::u16string m_strPhoneName;
    std::u16string m_strKey;
    std::uint32_t m_hHandle = 0;
    std::uint32_t m_dwPermission = 0;
    std::uint32_t m_dwFlags = 0;
    std::vector<PictureRow> m_Rows;

    void Clear()
    {
        m_Rows.clear();
        m_bListed = false;
    }
};

struct CPictureKind : mediashelf::MediaKind<CPictureFolder>
{ };

class PICTORA_EXPORT HandsetPictures : public mediashelf::MediaKinds<CPictureKind>
{
public:
    // Reads the kinds from the phone's capability record (g_cap).
    void LoadKinds();
    CPictureKind* FindPictureKind(std::uint32_t kind) const { return FindKind(kind); }
    // The first folder with that key; it becomes the kind's current folder
    // (none when no folder matches).
    CPictureFolder* FindFolderByDir(CPictureKind& kind, const std::u16string& key) const;

    struct FolderEntryResult
    {
        CPictureFolder* folder = nullptr;
        bool added = false;
    };
    // A folder entry of a listing; the end of the list (51) adds nothing,
    // nor does a folder whose key is not one path component.
    FolderEntryResult FolderEntry(CPictureKind& kind, const relay::ME_PICTURE& entry, int lastError);
    // A picture entry of the kind's current folder; false at the end of the
    // list or without a current folder.
    bool PictureEntry(CPictureKind& kind, const relay::ME_PICTURE& entry, int lastError);

    // The name a picture row shows, by the kind's function bits.
    static std::u16string DisplayName(
        std::uint32_t kind, std::size_t row, const std::u16string& phoneName, int lastError);
};

} // namespace pictora
