/*
 * Translates between picture format codes and Qt plugin names. QtReaderName holds the names and
 * the other two functions build on it. A new Qt format needs both a case there and an entry in
 * kQtFormats, or FormatOfQtName will not find it.
 */
#include "compat/pixmill/QtPlugins.h"

#include "compat/pixmill/PixmillFormats.h"

namespace compat::pixmill {

namespace {

constexpr std::int32_t kQtFormats[] = {CXIMAGE_FORMAT_BMP, CXIMAGE_FORMAT_JPG, CXIMAGE_FORMAT_PNG, CXIMAGE_FORMAT_ICO,
    CXIMAGE_FORMAT_TIF, CXIMAGE_FORMAT_TGA, CXIMAGE_FORMAT_WBMP};

} // namespace

const char* QtReaderName(std::int32_t format)
{
    switch (format) {
    case CXIMAGE_FORMAT_BMP:
        return "bmp";
    case CXIMAGE_FORMAT_JPG:
        return "jpeg";
    case CXIMAGE_FORMAT_PNG:
        return "png";
    case CXIMAGE_FORMAT_ICO:
        return "ico";
    case CXIMAGE_FORMAT_TIF:
        return "tiff";
    case CXIMAGE_FORMAT_TGA:
        return "tga";
    case CXIMAGE_FORMAT_WBMP:
        return "wbmp";
    default:
        return "";
    }
}

const char* QtWriterName(std::int32_t format)
{
    return format == CXIMAGE_FORMAT_TGA ? "" : QtReaderName(format);
}

std::int32_t FormatOfQtName(const QByteArray& name)
{
    for (std::int32_t code : kQtFormats)
        if (name == QtReaderName(code))
            return code;
    // Names must match exactly: "jpeg" is found, while "jpg" ends here.
    return -1;
}

} // namespace compat::pixmill
