// Reply parsers of the media, music and application commands: 601 (media
// folders), 602 (media files), 607 (playlists), 608 (songs), 501 (the
// application list) and 502 (one application's properties). Pure functions
// over the reply payload; every length is checked before it is used. Any thread.
#pragma once

#include "datamodel/CAudioFolder.h"
#include "datamodel/CMediaDir.h"
#include "engine/MediaRecords.h"

#include <cstdint>
#include <span>
#include <string>

namespace engine {

// Content-type bit of the camera folder and its pictures.
inline constexpr DWORD kCameraMark = 0x20000000;
// Permission bit of a page's upload folder.
inline constexpr DWORD kUploadFolderBit = 0x8000000;

// 601: folders (flags bit 0) under root, with the camera mark when the
// lower-cased path begins with cameraLower (not empty). False for a reply
// under 4 bytes or a text that runs past the end (the folders read before
// it stay).
bool ParseMediaFolders(std::span<const std::uint8_t> payload, CMediaDir& root, const std::u16string& cameraLower);
// 602: the files, appended to folder; false for a reply under 4 bytes.
bool ParseMediaFiles(std::span<const std::uint8_t> payload, CMediaDir& folder);
// 607 and 608: playlists (permission 15) or songs appended to folder.
bool ParsePlaylists(std::span<const std::uint8_t> payload, CAudioFolder& playlists);
bool ParseSongs(std::span<const std::uint8_t> payload, CAudioFolder& folder);
// 501 and 502: false (object untouched) for a payload under 24 bytes or a
// property text that runs past the end.
bool ParseAppHandles(std::span<const std::uint8_t> payload, ME_APPOBJ& app);
bool ParseAppProperty(std::span<const std::uint8_t> payload, ME_APPOBJ& app);

} // namespace engine
