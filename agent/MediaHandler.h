// Media listings and the music library: agent commands 601 (media folders
// of a kind), 602 (media files of a folder), 604 (upload a file into the
// storage), 605 (delete a media file), 607 and 608 (playlists and songs),
// 610 to 613 (create, add to, rename and empty a playlist) and 614 (set a
// song as the ringtone). Media ids are numbers the image keeps per storage
// path; a folder's id is its media kind and its phone path ("10:/DCIM").
#pragma once

#include "agent/CommandFamily.h"

#include <cstdint>

namespace agent {

namespace cmd {
inline constexpr std::uint16_t kMediaFolders = 601;
inline constexpr std::uint16_t kMediaFiles = 602;
inline constexpr std::uint16_t kMediaUpload = 604;
inline constexpr std::uint16_t kMediaDelete = 605;
inline constexpr std::uint16_t kPlaylists = 607;
inline constexpr std::uint16_t kSongs = 608;
inline constexpr std::uint16_t kCreatePlaylist = 610;
inline constexpr std::uint16_t kAddToPlaylist = 611;
inline constexpr std::uint16_t kRenamePlaylist = 612;
inline constexpr std::uint16_t kClearPlaylist = 613;
inline constexpr std::uint16_t kSetRingtone = 614;
} // namespace cmd

// Media kinds of command 601.
inline constexpr std::uint16_t kKindPictures = 10;
inline constexpr std::uint16_t kKindVideos = 20;

// Flags of a 601 folder entry.
inline constexpr std::uint16_t kFolderEntry = 0x0001;
inline constexpr std::uint16_t kFolderReadable = 0x0002;
inline constexpr std::uint16_t kFolderWritable = 0x0004;
inline constexpr std::uint16_t kFolderUpload = 0x8000;

class MediaHandler : public CommandFamily
{
public:
    std::span<const std::uint16_t> commands() const override;
    Reply handle(const Request& request, PhoneImage& image) override;
};

} // namespace agent
