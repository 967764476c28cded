// Between a library track and its file's tag: the tag record written from a
// track through a field mask, the fields a file's tag brings in, and the
// cover picture as the library keeps it (a JPEG within 800 x 800 pixels).
// Pure data and file work; any thread.
#pragma once

#include "tunewick_export.h"

#include "media/Kantora/Id3Tag.h"
#include "modules/Tunewick/store/MusicTrack.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace tunewick {

inline constexpr int kCoverSide = 800;
inline constexpr std::uint32_t kAllTagFields = 0xFFFFFFFFu;

// The picture decoded (any format the image library reads, within its size
// limits), scaled into 800 x 800 when larger and encoded as JPEG; false,
// out empty, when it cannot be decoded or encoded.
TUNEWICK_EXPORT bool NormaliseCover(const std::uint8_t* bytes, std::size_t size, std::vector<BYTE>& out, int quality);

// The tag record of a track for writing: the fields of mask (a missing text
// as the empty text), the tag kind always; the change mask is the caller's.
TUNEWICK_EXPORT ID3Data ToTagData(const CMusicTrack& track, std::uint32_t mask = kAllTagFields);

// The fields the basic tag reader leaves: album artist, lyrics, lyricist,
// track and disc texts, grouping, composer, BPM, and the cover normalised.
TUNEWICK_EXPORT void FillExtraFromTag(const ID3Data& tag, CMusicTrack& track);

// The cover of the file's own tag, normalised; false (out empty) when the
// file does not exist or its tag holds no picture that decodes.
TUNEWICK_EXPORT bool CoverFromFileTag(const std::u16string& path, std::vector<BYTE>& out);

// Writes the track's fields of mask into its file (pName); false when the
// file is not an MP3 or the write failed, the file then as it was.
TUNEWICK_EXPORT bool WriteTrackTag(const CMusicTrack& track, std::uint32_t mask);

// The batch editor's copy: the template's fields of mask (texts, BPM with
// none as 0, cover) into track; an empty template text clears the field.
TUNEWICK_EXPORT void ApplyEditFields(const CMusicTrack& edit, std::uint32_t fields, CMusicTrack& track);

// Whether the library can write the tag of the file: an ".mp3" name.
TUNEWICK_EXPORT bool IsTaggableFile(const std::u16string& path);

} // namespace tunewick
