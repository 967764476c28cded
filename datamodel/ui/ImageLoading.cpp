// Loading pictures: the standard formats through the image class, the
// editor formats through their readers in the data model library.
#include "datamodel/ui/ImageHelpers.h"

#include "compat/win/TextCodec.h"
#include "datamodel/EditorFiles.h"
#include "datamodel/ImageFormats.h"
#include "sdk/PathHelpers.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace {

bool isEditorFormat(std::int32_t code)
{
    return code >= CXIMAGE_FORMAT_MDF && code <= CXIMAGE_FORMAT_XAN;
}

void trimTrailingSpace(CxString& text)
{
    int length = text.GetLength();
    while (length > 0) {
        const char16_t c = text.GetAt(length - 1);
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            break;
        --length;
    }
    text = text.Left(length);
}

// The transparent colour shows as white, as every viewer of the suite shows it.
void flattenOntoWhite(CPixmill& image)
{
    const int index = image.GetTransIndex();
    if (index < 0)
        return;
    std::vector<RGBQUAD> palette(static_cast<std::size_t>(image.GetNumColors()));
    if (palette.empty() || !image.GetPalette(palette.data(), static_cast<int>(palette.size())))
        return;
    palette[static_cast<std::size_t>(index)] = RGBQUAD{0xFF, 0xFF, 0xFF, 0};
    image.SetPalette(palette.data(), static_cast<int>(palette.size()));
    image.SetTransIndex(-1);
}

// The table's name of the format the image class found; unchanged when the
// table has no row of it.
void nameFoundFormat(const CPixmill& image, CxString& strFormat)
{
    for (int i = 0; i < g_nImgFmtCount && i < kImgFormatRows; ++i) {
        if (g_ImgFormatArray[i].nFormatId == image.GetType()) {
            strFormat = g_ImgFormatArray[i].strFormat;
            return;
        }
    }
}

std::unique_ptr<CPixmill> finish(std::unique_ptr<CPixmill> image, CxString& strFormat)
{
    if (!image->IsValid())
        return nullptr;
    nameFoundFormat(*image, strFormat);
    if (image->GetType() == CXIMAGE_FORMAT_GIF)
        flattenOntoWhite(*image);
    return image;
}

} // namespace

std::unique_ptr<CPixmill> _CreateImageData(CxString strFolder, const CxString& strName, CxString& strFormat)
{
    trimTrailingSpace(strFolder);
    const CxString path = strName.IsEmpty() ? strFolder : ToFullPathName(strFolder, strName);
    const std::int32_t code = GetImageFileFormat(strFolder, strName, strFormat);
    if (path.IsEmpty())
        return nullptr;
    // A pipe or device named like a picture would block the reader.
    std::error_code error;
    if (!std::filesystem::is_regular_file(
            std::filesystem::path(compat::utf16ToUtf8(static_cast<const char16_t*>(path))), error))
        return nullptr;
    if (isEditorFormat(code)) {
        EditorPicture picture;
        if (!ReadEditorPicture(static_cast<const char16_t*>(path), code, picture))
            return nullptr;
        auto image = std::make_unique<CPixmill>(picture.bytes.data(), picture.bytes.size(), picture.format);
        if (!image->IsValid())
            return nullptr;
        return image;
    }
    const std::int32_t asked = code == CXIMAGE_FORMAT_ALL ? CXIMAGE_FORMAT_UNKNOWN : code;
    return finish(std::make_unique<CPixmill>(static_cast<const char16_t*>(path), asked), strFormat);
}

std::unique_ptr<CPixmill> CreateCxImageFromData(const BYTE* pData, int nLen)
{
    // Decoded in memory: the same recognition by content as a temporary file
    // of no known extension, without the file.
    if (pData == nullptr || nLen < 12)
        return nullptr;
    CxString format;
    return finish(std::make_unique<CPixmill>(pData, static_cast<std::size_t>(nLen), CXIMAGE_FORMAT_UNKNOWN), format);
}
