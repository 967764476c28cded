/*
 * Builds the process-wide table of picture formats and looks up a file's format in it. Both
 * initialisers go through fill(), which copies the first rows of the constant table, adds an
 * all-formats row behind them and then sets the row count. The lookup reads only as many rows as
 * that count says, so an initialiser must have run before it can find anything. It matches on the
 * file name's extension alone and does not open the file.
 */
#include "datamodel/ImageFormats.h"

#include "compat/mfc/ResourceChain.h"
#include "sdk/PathHelpers.h"

IMG_FORMAT_TABLE g_ImgFormatArray[kImgFormatRows];
int g_nImgFmtCount = 0;
bool g_gif_tiff_enable = false;

namespace {

struct ImageFormatRow
{
    const char16_t* name;
    const char16_t* filter;
    int descriptionId;
    // The host's English text, for a process whose chain lacks the string:
    // an empty description would switch the format off.
    const char16_t* description;
    std::int32_t code;
    bool gifOrTif;
};

// The order matters: the public table takes the first rows, so a new public format belongs before
// MDF, with kPublicRows and kFullRows raised to suit. The full table with its all-formats row must
// still fit in kImgFormatRows.
constexpr ImageFormatRow kRows[] = {
    {u"JPG", u"*.jpg;*.jpeg", 3012, u"JPEG Format (*.jpg;*.jpeg)", CXIMAGE_FORMAT_JPG, false},
    {u"BMP", u"*.bmp", 3013, u"Windows Bitmaps (*.bmp)", CXIMAGE_FORMAT_BMP, false},
    {u"GIF", u"*.gif", 3014, u"Graphics Interchange Format (*.gif)", CXIMAGE_FORMAT_GIF, true},
    {u"PNG", u"*.png", 3015, u"Portable Network Graphics (*.png)", CXIMAGE_FORMAT_PNG, false},
    {u"ICO", u"*.ico", 3016, u"ICON Bitmaps (*.ico)", CXIMAGE_FORMAT_ICO, false},
    {u"TIF", u"*.tif;*.tiff", 3017, u"Tagged Image File Format (*.tif;*.tiff)", CXIMAGE_FORMAT_TIF, true},
    {u"TGA", u"*.tga", 3018, u"Targa File Format (*.tga)", CXIMAGE_FORMAT_TGA, false},
    {u"PCX", u"*.pcx", 3019, u"PC Paintbrush (*.pcx)", CXIMAGE_FORMAT_PCX, false},
    {u"WBMP", u"*.wbm;*.wbmp", 3021, u"Wireless Bitmaps (*.wbm;*.wbmp)", CXIMAGE_FORMAT_WBMP, false},
    {u"MDF", u"*.mdf", 3022, u"VX Sketchery Format (*.mdf)", CXIMAGE_FORMAT_MDF, false},
    {u"ANF", u"*.anf", 3026, u"VX Animation Format (*.anf)", CXIMAGE_FORMAT_ANF, false},
    {u"XPE", u"*.xpe", 3027, u"VX Picture Format (*.xpe)", CXIMAGE_FORMAT_XPE, false},
    {u"XAN", u"*.xan", 3028, u"VX Animation Format (*.xan)", CXIMAGE_FORMAT_XAN, false},
};
constexpr int kPublicRows = 9;
constexpr int kFullRows = 13;

CxString loadText(int id, const char16_t* fallback)
{
    const std::u16string text = compat::ResourceChain::process().loadString(static_cast<compat::ResourceId>(id));
    return text.empty() ? CxString(fallback) : CxString(text.c_str(), static_cast<int>(text.size()));
}

// May be called again to change the table. Going from the full to the public set leaves old text
// in rows 10 to 13, but the count of 10 keeps the lookup from reading them.
void fill(int formatRows, bool gifTif)
{
    for (int i = 0; i < formatRows; ++i) {
        const ImageFormatRow& format = kRows[i];
        IMG_FORMAT_TABLE& row = g_ImgFormatArray[i];
        row.strFormat = format.name;
        row.strFilter = format.filter;
        // Only the description is emptied for a format that is switched off. Its pattern and code
        // stay, so GetImageFileFormat still recognises a .gif file while the all-formats row
        // leaves the pattern out.
        row.strDescription
            = format.gifOrTif && !gifTif ? CxString() : loadText(format.descriptionId, format.description);
        row.nFormatId = format.code;
    }
    // The all-formats row joins the patterns of the rows that are on.
    CxString joined;
    for (int i = 0; i < formatRows; ++i) {
        if (g_ImgFormatArray[i].strDescription.IsEmpty())
            continue;
        joined += g_ImgFormatArray[i].strFilter;
        if (i != formatRows - 1)
            joined += u';';
    }
    IMG_FORMAT_TABLE& all = g_ImgFormatArray[formatRows];
    all.strFormat = u"*.*";
    all.strFilter = joined;
    all.strDescription = loadText(3020, u"All Image Files");
    // This code marks the joined row, which GetImageFileFormat passes over so that it reports only
    // single formats.
    all.nFormatId = CXIMAGE_FORMAT_ALL;
    g_gif_tiff_enable = gifTif;
    g_nImgFmtCount = formatRows + 1;
}

// True when one of the ";"-separated patterns is "*." + extension. A
// substring test would take "p" or "pg" for JPEG.
bool filterNames(const CxString& filter, const CxString& extension)
{
    int start = 0;
    const int length = filter.GetLength();
    // For "*.jpg;*.jpeg" (length 12) the first pass takes 0 to 5 and the second starts at 6. No
    // further ";" is found, so end becomes 12, and start = 13 then ends the loop.
    while (start <= length) {
        int end = filter.Find(u';', start);
        if (end < 0)
            end = length;
        const CxString pattern = filter.Mid(start, end - start);
        if (pattern.GetLength() > 2 && pattern.Left(2) == CxString(u"*.")
            && pattern.Mid(2).CompareNoCase(extension) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

void InitialPublicImageFormatArray()
{
    fill(kPublicRows, true);
}

void InitialImageFormatArray(bool bGifTif)
{
    fill(kFullRows, bGifTif);
}

std::int32_t GetImageFileFormat(const CxString& strPath, const CxString& strName, CxString& strFormat)
{
    strFormat.Empty();
    CxString extension = GetFileType(strName.IsEmpty() ? strPath : strName);
    extension.MakeLower();
    if (extension.IsEmpty())
        return CXIMAGE_FORMAT_ALL;
    // The count is an exported variable that other code can change, so it is clamped to the array
    // before it is used as a bound.
    const int rows = g_nImgFmtCount < 0 ? 0 : (g_nImgFmtCount > kImgFormatRows ? kImgFormatRows : g_nImgFmtCount);
    for (int i = 0; i < rows; ++i) {
        const IMG_FORMAT_TABLE& row = g_ImgFormatArray[i];
        if (row.nFormatId != CXIMAGE_FORMAT_ALL && filterNames(row.strFilter, extension)) {
            strFormat = row.strFormat;
            return row.nFormatId;
        }
    }
    return CXIMAGE_FORMAT_ALL;
}
