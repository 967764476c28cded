/*
 * Fills the process-wide table of sound formats from constant rows and answers lookups against it
 * by name, extension, format bit or leading bytes. InitialMelodyFormatArray writes the rows,
 * builds the last row's pattern from those before it and then sets the row count that the table
 * lookups go by. Content recognition uses no table and works before the fill. The extension and
 * bit lookups stop short of the last row, because it stands for all files and not for one format.
 */
#include "datamodel/MelodyFormats.h"

#include "sdk/PathHelpers.h"

#include <cstring>

MELODY_FORMAT_TABLE g_MelodyFormatArray[kMelodyFormatRows];
int g_nMelodyFmtCount = kMelodyFormatRows;
int g_bMP3GlobalOn = 1;

namespace {

// The host's English texts for the format descriptions, by string id.
struct DescriptionText
{
    int id;
    const char16_t* text;
};

constexpr DescriptionText kDescriptions[] = {
    {3041, u"MIDI Sequence Format (*.mid)"},
    {3042, u"Yamaha SMAF Format (*.mmf)"},
    {3043, u"All Sound Files"},
    {3044, u"Wave Sound Format (*.wav)"},
    {3046, u"VX MIDI Format (*.xmi)"},
    {3070, u"AMR Sound Format (*.amr)"},
    {3073, u"VX Composer Format (*.auf)"},
    {3080, u"MPEG Layer-3 Audio (*.mp3)"},
    {3096, u"VX Audio Format (*.xau)"},
    {3115, u"AAC Audio Format (*.aac)"},
};

const char16_t* description(int id)
{
    for (const auto& entry : kDescriptions) {
        if (entry.id == id)
            return entry.text;
    }
    // An unknown id gives an empty text and not null, so setRow can assign the result unchecked.
    return u"";
}

struct FormatRow
{
    const char16_t* name;
    const char16_t* pattern;
    int descriptionId;
    MDYFMT format;
};

// Several rows may share a pattern, as GMIDI and SPMIDI do with "*.mid"; the extension lookup then
// returns all their bits together.
constexpr FormatRow kLeadingRows[] = {
    {u"GMIDI", u"*.mid", 3041, 0x8},
    {u"SPMIDI", u"*.mid", 3041, 0x10},
    {u"IMELODY", u"*.imy", 3041, 0x2},
    {u"EMELODY", u"*.emy", 3041, 0x4},
    {u"MMF_MA2", u"*.mmf", 3042, 0x20},
    {u"MMF_MA3", u"*.mmf", 3042, 0x40},
    {u"MMF_MA5", u"*.mmf", 3042, 0x4000},
    {u"WAVE", u"*.wav", 3044, 0x80},
    {u"AMR", u"*.amr", 3070, 0x100},
    {u"AAC", u"*.aac", 3115, 0x8000},
};

constexpr FormatRow kMp3Row = {u"MP3", u"*.mp3", 3080, 0x2000};

// The catch-all row must stay last: its pattern is overwritten with the joined list, and lookups
// leave the last row out by position.
constexpr FormatRow kTrailingRows[] = {
    {u"AUF", u"*.auf", 3073, 0x800},
    {u"XAU", u"*.xau", 3096, 0x1000},
    {u"QEV_MIDFMT", u"*.xmi", 3046, 0x400},
    {u"VX_UNKNOW", u"*.*", 3043, 0},
};

// The row is not checked. The constant rows need at most 10 + 1 + 4 = 15 of the table's 16 places;
// raise kMelodyFormatRows before adding more than one.
void setRow(int row, const FormatRow& format)
{
    MELODY_FORMAT_TABLE& entry = g_MelodyFormatArray[row];
    entry.szName = format.name;
    entry.szFilePattern = format.pattern;
    entry.szDescription = description(format.descriptionId);
    entry.dwFormat = format.format;
}

int validRows()
{
    // The count is an exported variable that other code can set, so it is held to the table: -1
    // gives 0 and 20 gives 16.
    return g_nMelodyFmtCount < 0 ? 0 : (g_nMelodyFmtCount > kMelodyFormatRows ? kMelodyFormatRows : g_nMelodyFmtCount);
}

bool startsWith(const void* data, int length, const char* magic)
{
    const auto size = static_cast<int>(std::strlen(magic));
    // The data must be longer than the magic: the four bytes "MThd" alone do not match, five or
    // more do. A zero or negative length fails before any byte is read.
    return length > size && std::memcmp(data, magic, static_cast<std::size_t>(size)) == 0;
}

} // namespace

void InitialMelodyFormatArray()
{
    int row = 0;
    for (const FormatRow& format : kLeadingRows)
        setRow(row++, format);
    if (IsMP3Enabled())
        setRow(row++, kMp3Row);
    for (const FormatRow& format : kTrailingRows)
        setRow(row++, format);

    // "All sound files": every pattern once, with one '|' per row after the
    // first, so rows that share a pattern leave an empty slot.
    const int last = row - 1;
    CxString joined;
    // The first four rows (mid, mid, imy, emy) give "*.mid|*.imy|*.emy|": the second adds only its
    // '|'.
    for (int i = 0; i < last; ++i) {
        const CxString& pattern = g_MelodyFormatArray[i].szFilePattern;
        if (joined.Find(pattern) < 0)
            joined += pattern;
        if (i > 0)
            joined += u'|';
    }
    g_MelodyFormatArray[last].szFilePattern = joined;
    g_nMelodyFmtCount = row;
}

MDYFMT GetMDYFMTByMdyName(const char16_t* name)
{
    if (!name)
        return 0;
    for (int i = 0; i < validRows(); ++i) {
        if (g_MelodyFormatArray[i].szName.CompareNoCase(name) == 0)
            return g_MelodyFormatArray[i].dwFormat;
    }
    return 0;
}

MDYFMT GetMDYFMTByMdyFileType(const char16_t* path)
{
    const CxString extension = GetFileType(path);
    if (extension.IsEmpty())
        return 0;
    MDYFMT formats = 0;
    // "song.MMF" matches the three MMF rows and gives 0x20 | 0x40 | 0x4000 = 0x4060, the same
    // value the content check returns for "MMMD".
    for (int i = 0; i < validRows() - 1; ++i) {
        const MELODY_FORMAT_TABLE& row = g_MelodyFormatArray[i];
        if (!row.szName.IsEmpty() && GetFileType(row.szFilePattern).CompareNoCase(extension) == 0)
            formats |= row.dwFormat;
    }
    return formats;
}

// The comparison is exact, so a combined value such as 0x18 finds no row; pass a single format.
// The pointer leads into the shared table, and a refill changes what it shows.
MELODY_FORMAT_TABLE* GetMdyTableByFmt(MDYFMT format)
{
    // Unnamed rows are the empty table's, never a format.
    for (int i = 0; i < validRows() - 1; ++i) {
        MELODY_FORMAT_TABLE& row = g_MelodyFormatArray[i];
        if (!row.szName.IsEmpty() && row.dwFormat == format)
            return &row;
    }
    return nullptr;
}

MDYFMT GetMdyFmtByMdyDataCont(const void* data, int length)
{
    if (!data)
        return 0;
    if (startsWith(data, length, "MThd"))
        return 0x18;
    if (startsWith(data, length, "MMMD"))
        return 0x4060;
    if (startsWith(data, length, "RIFF"))
        return 0x80;
    if (startsWith(data, length, "#!AMR"))
        return 0x100;
    return 0;
}

int IsMP3Enabled()
{
    // While this is 0 the MP3 row is left out of the table, so "MP3" and "*.mp3" find nothing and
    // the count is 14.
    return 0;
}

int IsAACDllEnabled()
{
    return IsMP3Enabled();
}

int IsAACDecoderEnable(DWORD flags)
{
    return static_cast<int>(flags & 1);
}

int IsAACEncoderEnable(DWORD flags)
{
    // Returns the bit itself, 2 and not 1, so callers must test for nonzero.
    return static_cast<int>(flags & 2);
}
