// Where the phone's pictures go on the PC, as the photo synchronisation and
// the downloads find it, and the request about one row of a phone folder.
// The synchronisation itself is CAlbumViewBase's (PhotoSync.cpp). Host UI
// thread only.
#pragma once

#include "modules/MediaShelf/TransferRecords.h"
#include "modules/Pictora/AlbumState.h"
#include "modules/Pictora/handset/HandsetPictures.h"

#include <filesystem>
#include <optional>
#include <string>

class CFunItemInfo;

namespace pictora {

struct PictureTarget
{
    // The album under "Downloads from Handset" that mirrors the phone
    // folder; null before the folder's first download.
    CFunItemInfo* album = nullptr;
    // The link entry in the album's data folder (none without the album)
    // and the picture file under the photo folder; none when the folder key
    // or the name is not one file name.
    std::optional<std::filesystem::path> entry;
    std::optional<std::filesystem::path> file;
};

// The album is looked up unless given.
PictureTarget FindPictureTarget(const AlbumState& state, const std::u16string& folderKey, const std::u16string& name,
    CFunItemInfo* album = nullptr);

// A request of operation about row index of folder, for a picture of kind.
mediashelf::OwnedRecord PictureRowRequest(
    int operation, const CPictureFolder& folder, std::size_t index, std::uint32_t kind);

} // namespace pictora
