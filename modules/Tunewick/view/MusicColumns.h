// The columns of the music view's song lists: which field each column shows,
// the cell texts, and the order rows sort in by a column. Pure; any thread
// (the genre names and string-table texts are read through the host's
// string table).
#pragma once

#include "tunewick_export.h"

#include "compat/win/WinTypes.h"

#include <cstdint>
#include <string>

class CAudioFile;

namespace tunewick {

class CMusicTrack;

enum MusicColumnId : int {
    kColIcon = 1000,
    kColTitle = 1001,
    kColArtist = 1002,
    kColAlbum = 1003,
    kColBand = 1004,
    kColGrouping = 1005,
    kColComposer = 1006,
    kColProvider = 1007,
    kColComment = 1008,
    kColGenre = 1009,
    kColYear = 1010,
    kColTrack = 1011,
    kColDisc = 1012,
    kColBpm = 1013,
    kColPath = 1014,
    kColLength = 1019,
    kColLastPlayed = 1020,
    kColPlays = 1021,
    kColImported = 1024,
};

struct MusicColumn
{
    UINT text; // string id; 0 for the icon column
    int width;
    int id;
};

// The library and song lists: every column, and the ones shown at first in
// their order.
inline constexpr MusicColumn kTrackColumns[] = {{0, 20, kColIcon}, {11074, 162, kColTitle}, {11075, 100, kColArtist},
    {11076, 100, kColAlbum}, {11077, 100, kColBand}, {11078, 100, kColComment}, {11079, 100, kColPlays},
    {11080, 100, kColYear}, {11081, 100, kColTrack}, {11082, 100, kColGenre}, {11255, 100, kColGrouping},
    {11256, 100, kColComposer}, {11257, 100, kColDisc}, {11258, 100, kColBpm}, {11259, 100, kColPath},
    {11263, 100, kColLength}, {11266, 100, kColLastPlayed}, {11278, 100, kColImported}};
inline constexpr int kTrackColumnsShown[] = {0, 1, 15, 2, 3, 9, 6};
// The phone's song lists.
inline constexpr MusicColumn kHandsetColumns[] = {{0, 20, kColIcon}, {11074, 162, kColTitle}, {11075, 100, kColArtist},
    {11076, 100, kColAlbum}, {11263, 100, kColLength}};
inline constexpr int kHandsetColumnsShown[] = {0, 1, 4, 2, 3};

// "mm:ss" of a length in seconds; empty for none.
TUNEWICK_EXPORT std::u16string LengthText(DWORD seconds);
// "%Y/%m/%d %p %I:%M:%S" in local time; empty for -1.
TUNEWICK_EXPORT std::u16string DateText(std::int32_t time);
// A genre as a cell shows it: "(n)" is the ID3v1 genre n (or "User define"
// for -1), a text of one character or an unknown number shows nothing.
TUNEWICK_EXPORT std::u16string GenreCellText(const std::u16string& genre);

TUNEWICK_EXPORT std::u16string TrackCellText(const CMusicTrack& track, int column);
TUNEWICK_EXPORT std::u16string HandsetCellText(const CAudioFile& song, int column);

// -1, 0 or 1 for a sort by column; direction 1 ascending, -1 descending,
// anything else unsorted (every row equal).
TUNEWICK_EXPORT int CompareTracks(const CMusicTrack& a, const CMusicTrack& b, int column, int direction);
TUNEWICK_EXPORT int CompareSongs(const CAudioFile& a, const CAudioFile& b, int column, int direction);

} // namespace tunewick
