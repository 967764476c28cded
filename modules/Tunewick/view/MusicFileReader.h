// What a music file brings into the library: its type must be one the
// library takes; an MP3's tag and length come from the MP3 toolbox (the
// length measured from its frames, never by playing it); other types take
// their file name as the title. Pure file reading; any thread.
#pragma once

#include "tunewick_export.h"

#include "modules/Tunewick/store/MusicTrack.h"

#include <filesystem>

namespace tunewick {

// mp3, m4a, mid, midi, 3gp, ogg, wav, aac, mp4 and wma, in any case.
TUNEWICK_EXPORT bool IsMusicFileType(const std::filesystem::path& path);

// Fills track (id, name, texts, length) from the file; false when the
// library does not take the file (another type) or it cannot be read. An
// MP3 without a tag or frames comes in with empty texts and length 0.
TUNEWICK_EXPORT bool ReadMusicFile(const std::filesystem::path& path, CMusicTrack& track);

} // namespace tunewick
