// The texts of the song details dialog without its window: the numbers it
// shows, the track and disc texts it stores from its number and count
// fields, the genre it stores from its list, and the lyrics' line breaks.
#pragma once

#include "tunewick_export.h"

#include <string>

namespace tunewick {

// String ids of the genre list: "User define", then ID3v1 genre n at 11087 + n.
inline constexpr int kGenreFirst = 11087;

// A number as its field shows it: empty when missing (below 0) or 0.
TUNEWICK_EXPORT std::u16string DetailNumberText(int value);

// The track (or disc) text stored from a number field and a count field.
TUNEWICK_EXPORT std::u16string DetailTrackText(const std::u16string& number, const std::u16string& count);

// The genre stored from the list: the edit text for "User define" or no
// entry (entryId 0), else the entry's text, as "(n)name" when the entry
// shows its own genre string.
TUNEWICK_EXPORT std::u16string DetailGenreText(
    int entryId, const std::u16string& entryText, const std::u16string& entryString, const std::u16string& editText);

// Lyrics with every line break (CR LF, LF or CR) made CR LF.
TUNEWICK_EXPORT std::u16string DetailLyricsText(const std::u16string& lyrics);

} // namespace tunewick
