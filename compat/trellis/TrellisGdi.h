// Bitmap handles, font descriptions and the one-time problem log the
// controls share. An HBITMAP owns a copy of its picture until
// DeleteObject; the suite's code passes handles as it did on Win32. GUI
// thread only.
#pragma once

#include "compat/win/WinGdiTypes.h"
#include "compat/win/WinHandles.h"
#include "compat/win/WinTypes.h"
#include "trellisu_export.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <string_view>

struct HBITMAP__
{
    QImage image;
};

// The Win32 font description, byte for byte (92 bytes): modules copy it
// whole between labels.
struct LOGFONT
{
    std::int32_t lfHeight = 0;
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = 0;
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = 0;
    std::uint8_t lfOutPrecision = 0;
    std::uint8_t lfClipPrecision = 0;
    std::uint8_t lfQuality = 0;
    std::uint8_t lfPitchAndFamily = 0;
    char16_t lfFaceName[32] = {};
};
static_assert(sizeof(LOGFONT) == 92);

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;

// A new handle owning a copy of the image; null for a null image.
TRELLISU_EXPORT HBITMAP CreateBitmapFromImage(const QImage& image);
// The picture of a handle; null image for a null handle.
TRELLISU_EXPORT QImage BitmapImage(HBITMAP bitmap);
TRELLISU_EXPORT BOOL DeleteObject(HBITMAP bitmap);
// LoadBitmap on a module, by id or by name ("PANEL_TOOLBAR_BMP"); null when
// the module has no such picture (reported once in the log).
TRELLISU_EXPORT HBITMAP LoadBitmap(HINSTANCE module, UINT id);
TRELLISU_EXPORT HBITMAP LoadBitmap(HINSTANCE module, const char16_t* name);

namespace compat::trellis {

// The library's one way to log a problem: a "TrellisU: " line in Qt's log.
TRELLISU_EXPORT void report(const QString& message);
// Logs a problem once per process for each distinct key, so a control
// repainting with a missing picture does not flood the log.
TRELLISU_EXPORT void reportOnce(std::string_view key, std::string_view message);

} // namespace compat::trellis
