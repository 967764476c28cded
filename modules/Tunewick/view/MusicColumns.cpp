/*
 * Turns library tracks and phone songs into cell texts, and orders two of either by a column. The
 * cell functions and the comparers switch on the same column ids, so a new column needs a case in
 * both or it shows blank and sorts as equal. Missing titles fall back to the file name, and genres
 * go through number decoding in both paths, though with different results for unknown numbers. The
 * comparers work out an ascending result first and apply the direction last. No state is kept
 * between calls.
 */
#include "modules/Tunewick/view/MusicColumns.h"

#include "compat/ui/UiStrings.h"
#include "datamodel/CAudioFile.h"
#include "media/Kantora/Mp3Property.h"
#include "modules/Tunewick/store/MusicTrack.h"
#include "sdk/CxString.h"
#include "tunewick_ids.h"

#include <cstdio>
#include <ctime>

namespace tunewick {

namespace {

// Widens byte by byte up to the terminating zero; text must not be null. The step through unsigned
// char stops sign extension where char is signed: byte 0xE9 becomes U+00E9, not U+FFE9.
std::u16string asciiText(const char* text)
{
    std::u16string out;
    while (*text)
        out += static_cast<char16_t>(static_cast<unsigned char>(*text++));
    return out;
}

// The number at the start of text as atoi reads it: blanks, a sign, digits.
long long leadingNumber(const std::u16string& text, std::size_t at = 0)
{
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t'))
        ++at;
    bool negative = false;
    // One sign at most is taken, and the index moves past it inside the comparison. Text without
    // digits ends as 0, which the year, track and disc cells treat as nothing to show.
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        negative = text[at++] == u'-';
    long long value = 0;
    // The bound is tested before each digit, so value never passes 9,999,999,999 and cannot
    // overflow. "12345678901" stops after ten digits as 1234567890.
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9' && value < 1000000000LL; ++at)
        value = value * 10 + (text[at] - u'0');
    return negative ? -value : value;
}

std::u16string decimalText(long long value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// The range check comes before the table lookup, so a number read from a tag never reaches it
// outside 0 to 147.
std::u16string genreName(long long number)
{
    return number >= 0 && number <= 147 ? asciiText(id3v1GenreName(static_cast<int>(number))) : std::u16string();
}

// Sorting reads "(n)" as its genre name and leaves any other text as it is.
std::u16string sortGenre(const std::u16string& genre)
{
    // Text after the number is ignored, so "(17)" and "(17)abc" sort alike. "(200)" is above 147
    // and sorts as the literal text, although GenreCellText shows it blank.
    if (genre.size() > 1 && genre[0] == u'(' && genre[1] >= u'0' && genre[1] <= u'9') {
        const long long number = leadingNumber(genre, 1);
        if (number <= 147)
            return genreName(number);
    }
    return genre;
}

std::u16string text16(const CxString& text)
{
    // The conversion may give a null pointer, which must not reach the string constructor.
    const char16_t* units = text;
    return units ? std::u16string(units) : std::u16string();
}

int compareText(const std::u16string& a, const std::u16string& b)
{
    return StringCompare(a.c_str(), b.c_str(), -1);
}

// Compares instead of subtracting, so unsigned or far apart values cannot wrap into the wrong
// sign.
template<typename T>
int compareNumber(T a, T b)
{
    return a > b ? 1 : a < b ? -1 : 0;
}

// Any direction other than 1 or -1 makes all rows equal, so a stable sort leaves them in the order
// they had.
int directed(int result, int direction)
{
    if (direction == 1)
        return result;
    if (direction == -1)
        return -result;
    return 0;
}

std::u16string trackTitle(const CMusicTrack& track)
{
    return track.pTitle.empty() ? fileNameOf(track.pName) : track.pTitle;
}

std::u16string songTitle(const CAudioFile& song)
{
    return song.m_sTitle.IsEmpty() ? text16(song.m_szName) : text16(song.m_sTitle);
}

} // namespace

std::u16string LengthText(DWORD seconds)
{
    // Values with the top bit set are negative lengths stored in a DWORD and show as blank. A
    // length of 0 is not blank but "00:00".
    if (seconds == kNone || static_cast<std::int32_t>(seconds) < 0)
        return {};
    char text[32];
    // Minutes are not folded into hours: 3725 seconds gives "62:05".
    std::snprintf(text, sizeof text, "%02u:%02u", seconds / 60, seconds % 60);
    return asciiText(text);
}

std::u16string DateText(std::int32_t time)
{
    if (time == -1)
        return {};
    const std::time_t when = time;
    // localtime_r fills this local struct rather than a shared one, so threads can format dates at
    // the same time.
    std::tm local{};
    if (!localtime_r(&when, &local))
        return {};
    char text[64];
    // A result of 0 means the text did not fit and the buffer holds nothing usable.
    if (std::strftime(text, sizeof text, "%Y/%m/%d %p %I:%M:%S", &local) == 0)
        return {};
    return asciiText(text);
}

std::u16string GenreCellText(const std::u16string& genre)
{
    if (genre.size() <= 1)
        return {};
    // A bracket counts as a number only when a digit or a minus follows it. "(17)" becomes the
    // name of genre 17, "(-1)" the user-defined text, "(200)" and "(-5)" nothing, while "(Live)"
    // is shown as it stands.
    if (genre[0] == u'(' && ((genre[1] >= u'0' && genre[1] <= u'9') || genre[1] == u'-')) {
        const long long number = leadingNumber(genre, 1);
        return number == -1 ? compat::ui::loadString(tunewick::ids::kGenreUserDefine) : genreName(number);
    }
    return genre;
}

std::u16string TrackCellText(const CMusicTrack& t, int column)
{
    switch (column) {
    case kColTitle:
        // A title of a single space counts as no title here.
        return t.pTitle.empty() || t.pTitle == u" " ? fileNameOf(t.pName) : t.pTitle;
    case kColArtist:
        return t.pArtist;
    case kColAlbum:
        return t.pAlbum;
    case kColBand:
        return t.pBand;
    case kColGrouping:
        return t.pContentGroup;
    case kColComposer:
        return t.pComposer;
    case kColComment:
        return t.pComment;
    case kColGenre:
        return GenreCellText(t.pGenre);
    case kColYear:
        // The number only decides whether the year is shown; the stored text is returned whole, so
        // "1999-05-01" stays complete. Track and disc show the number itself: "03/12" becomes "3".
        return leadingNumber(t.pYear) > 0 ? t.pYear : std::u16string();
    case kColTrack:
        return leadingNumber(t.pTrack) > 0 ? decimalText(leadingNumber(t.pTrack)) : std::u16string();
    case kColDisc:
        return leadingNumber(t.pPartOfSet) > 0 ? decimalText(leadingNumber(t.pPartOfSet)) : std::u16string();
    case kColBpm:
        return t.m_dwBPM == kNone || t.m_dwBPM == 0 ? std::u16string()
                                                    : decimalText(static_cast<std::int32_t>(t.m_dwBPM));
    case kColPath:
        // Lower case is for display only; CompareTracks hands over pId as it is stored.
        return lowerText(t.pId);
    case kColLength:
        return LengthText(t.m_dwLength);
    case kColLastPlayed:
        return DateText(t.tLastListen);
    case kColPlays:
        return decimalText(t.nPlayTimes);
    case kColImported:
        return DateText(t.tImportTime);
    default:
        return {};
    }
}

std::u16string HandsetCellText(const CAudioFile& song, int column)
{
    switch (column) {
    case kColTitle:
        return songTitle(song);
    case kColArtist:
        return text16(song.m_sArtistName);
    case kColAlbum:
        return text16(song.m_sAlbumName);
    case kColComposer:
        return text16(song.m_sComposer);
    case kColProvider:
        return text16(song.m_sProvider);
    case kColGenre:
        return GenreCellText(text16(song.m_sGenre));
    case kColLength:
        // A duration of -1 turns into 0xFFFFFFFF in the cast, which LengthText leaves blank.
        return LengthText(static_cast<DWORD>(song.m_tDuration));
    default:
        return {};
    }
}

int CompareTracks(const CMusicTrack& a, const CMusicTrack& b, int column, int direction)
{
    // Stays 0 for a column without a case, such as the icon or provider column, so such a sort
    // treats all tracks as equal.
    int result = 0;
    switch (column) {
    case kColTitle:
        result = compareText(trackTitle(a), trackTitle(b));
        break;
    case kColArtist:
        result = compareText(a.pArtist, b.pArtist);
        break;
    case kColAlbum:
        result = compareText(a.pAlbum, b.pAlbum);
        break;
    case kColBand:
        result = compareText(a.pBand, b.pBand);
        break;
    case kColGrouping:
        result = compareText(a.pContentGroup, b.pContentGroup);
        break;
    case kColComposer:
        result = compareText(a.pComposer, b.pComposer);
        break;
    case kColComment:
        result = compareText(a.pComment, b.pComment);
        break;
    case kColGenre:
        // Both sides are decoded first, so a track tagged "(17)" sorts together with one that
        // carries the genre's name as text.
        result = compareText(sortGenre(a.pGenre), sortGenre(b.pGenre));
        break;
    case kColYear:
        result = compareText(a.pYear, b.pYear);
        break;
    case kColTrack:
        result = compareText(a.pTrack, b.pTrack);
        break;
    case kColDisc:
        result = compareText(a.pPartOfSet, b.pPartOfSet);
        break;
    case kColPath:
        result = compareText(a.pId, b.pId);
        break;
    case kColPlays:
        // Counts are compared as digit strings, like year, track and disc, so StringCompare's
        // rules decide their order and not compareNumber.
        result = compareText(decimalText(a.nPlayTimes), decimalText(b.nPlayTimes));
        break;
    case kColBpm:
        result = compareNumber(a.m_dwBPM, b.m_dwBPM);
        break;
    case kColLength:
        result = compareNumber(a.m_dwLength, b.m_dwLength);
        break;
    case kColLastPlayed:
        result = compareNumber(a.tLastListen, b.tLastListen);
        break;
    case kColImported:
        result = compareNumber(a.tImportTime, b.tImportTime);
        break;
    default:
        break;
    }
    // The cases above must stay ascending, since the direction is applied once, here.
    return directed(result, direction);
}

// Follows the same pattern as CompareTracks for the fields a phone song has. Each text is copied
// out of its CxString on every call, which counts when a long list is sorted.
int CompareSongs(const CAudioFile& a, const CAudioFile& b, int column, int direction)
{
    int result = 0;
    switch (column) {
    case kColTitle:
        result = compareText(songTitle(a), songTitle(b));
        break;
    case kColArtist:
        result = compareText(text16(a.m_sArtistName), text16(b.m_sArtistName));
        break;
    case kColAlbum:
        result = compareText(text16(a.m_sAlbumName), text16(b.m_sAlbumName));
        break;
    case kColComposer:
        result = compareText(text16(a.m_sComposer), text16(b.m_sComposer));
        break;
    case kColProvider:
        result = compareText(text16(a.m_sProvider), text16(b.m_sProvider));
        break;
    case kColGenre:
        result = compareText(sortGenre(text16(a.m_sGenre)), sortGenre(text16(b.m_sGenre)));
        break;
    case kColLength:
        // Uses the raw duration, so a song whose length cell is blank still takes part by its
        // stored value.
        result = compareNumber(a.m_tDuration, b.m_tDuration);
        break;
    default:
        break;
    }
    return directed(result, direction);
}

} // namespace tunewick
