/*
 * Reads the global picture format table for the image dialogs, matches file names against its
 * filters and loads pictures. The table is filled on first need by imageFormatRows and
 * formatOfName, and the rows are handed out as copies. Loading first takes a format from the file
 * name, then corrects it from the type the opened picture reports. The GIF/TIF switch is consulted
 * only by gifTifEnabled and hiddenFormat, so loadImageData does not apply it itself.
 */
#include "datamodel/ui/ImageDlgFormats.h"

#include "compat/win/TextCodec.h"
#include "datamodel/ImageFormats.h"

#include <algorithm>
#include <filesystem>

namespace sundrix::ui {

namespace {

// Folds only A to Z; accented and other letters stay as they are and so compare case-sensitively.
std::u16string lower(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

std::u16string trimmedRight(std::u16string text)
{
    while (
        !text.empty() && (text.back() == u' ' || text.back() == u'\t' || text.back() == u'\r' || text.back() == u'\n'))
        text.pop_back();
    return text;
}

// "*.jpg" against "photo.JPG": a pattern is "*" plus a suffix, or a whole name.
bool matchesPattern(std::u16string_view pattern, std::u16string_view name)
{
    // Unlike a plain suffix test, "*.*" also accepts names without a dot.
    if (pattern == u"*.*" || pattern == u"*")
        return true;
    if (!pattern.empty() && pattern.front() == u'*') {
        const std::u16string_view suffix = pattern.substr(1);
        // The length test comes first because the subtraction is unsigned and would wrap for a
        // name shorter than the suffix. For "*.jpg" the last four characters of "photo.jpg" are
        // compared with ".jpg".
        return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
    }
    return pattern == name;
}

} // namespace

std::vector<ImageFormatRow> imageFormatRows()
{
    // The host fills the table at start; a process that did not still gets
    // the public formats rather than an empty type list.
    if (g_nImgFmtCount == 0)
        InitialPublicImageFormatArray();
    std::vector<ImageFormatRow> rows;
    // Bounded by the array size as well as the count, so a count that is too large cannot read
    // past the table.
    for (int i = 0; i < g_nImgFmtCount && i < kImgFormatRows; ++i) {
        const IMG_FORMAT_TABLE& row = g_ImgFormatArray[i];
        rows.push_back({static_cast<const char16_t*>(row.strFormat), static_cast<const char16_t*>(row.strFilter),
            static_cast<const char16_t*>(row.strDescription), row.nFormatId});
    }
    return rows;
}

std::u16string allFormatsDescription()
{
    for (const auto& row : imageFormatRows())
        if (row.code == CXIMAGE_FORMAT_ALL)
            return row.description;
    return u"All Image Files";
}

bool gifTifEnabled()
{
    return g_gif_tiff_enable;
}

bool matchesFilter(std::u16string_view filter, std::u16string_view fileName)
{
    const std::u16string name = lower(fileName);
    while (!filter.empty()) {
        const std::size_t end = filter.find(u';');
        // With "*.jpg;*.jpeg" the first pass takes "*.jpg". The last pass finds no semicolon, and
        // substr then takes all that remains. Empty pieces, as in ";;", match nothing.
        const std::u16string pattern = lower(filter.substr(0, end));
        if (!pattern.empty() && matchesPattern(pattern, name))
            return true;
        if (end == std::u16string_view::npos)
            break;
        filter.remove_prefix(end + 1);
    }
    return false;
}

std::int32_t formatOfName(std::u16string_view fileName, std::u16string* formatName)
{
    if (g_nImgFmtCount == 0)
        InitialPublicImageFormatArray();
    CxString format;
    const std::u16string name(fileName);
    const std::int32_t code = GetImageFileFormat(CxString(name.c_str()), CxString(), format);
    if (formatName)
        *formatName = static_cast<const char16_t*>(format);
    return code;
}

CPixmill* loadImageData(const std::u16string& folder, const std::u16string& name, std::u16string& format)
{
    namespace fs = std::filesystem;
    const std::u16string base = trimmedRight(folder);
    std::u16string path = base;
    // An empty name means that folder already holds the whole path.
    if (!name.empty()) {
        if (!path.empty() && path.back() != u'/')
            path += u'/';
        path += name;
    }
    // Sets format even if loading fails below, so callers should go by the returned pointer.
    std::int32_t code = formatOfName(name.empty() ? std::u16string_view(path) : std::u16string_view(name), &format);
    std::error_code error;
    // A pipe or device named like a picture would block the reader.
    if (!fs::is_regular_file(fs::path(compat::utf16ToUtf8(path)), error))
        return nullptr;
    // The all-formats code names no single format, so the picture is opened as unknown instead.
    auto* picture = new CPixmill(path.c_str(), code == CXIMAGE_FORMAT_ALL ? CXIMAGE_FORMAT_UNKNOWN : code);
    if (!picture->IsValid()) {
        delete picture;
        return nullptr;
    }
    // The picture's reported type wins over its extension: a PNG called "a.jpg" that reports
    // itself as PNG gets the PNG row's name. With no matching row, the name from the extension
    // stays.
    for (const auto& row : imageFormatRows()) {
        if (row.code == picture->GetType()) {
            format = row.format;
            break;
        }
    }
    return picture;
}

bool hiddenFormat(std::u16string_view format)
{
    // Compares exactly, so it expects the upper-case row names that loadImageData hands back.
    return !gifTifEnabled() && (format == u"GIF" || format == u"TIF");
}

} // namespace sundrix::ui
