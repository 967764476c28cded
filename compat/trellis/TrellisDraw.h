// The drawing, text and path helpers the suite's windows share: the UI
// font, mirrored pictures, a window shape from a picture, magenta-keyed
// drawing, fitting sizes without distortion, wrapping text to a width and
// resource strings. GUI thread only (the arithmetic ones any thread).
#pragma once

#include "compat/trellis/CFont.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/UiTypes.h"

#include <QRegion>

#include <string>
#include <string_view>

class CWnd;
class QFontMetrics;
class QPainter;

// The suite's UI font (face Arial, that is Liberation Sans, height the
// given one or -12) into font, and onto the window when apply is set. A
// face name replaces Arial. FALSE without a font object.
TRELLISU_EXPORT BOOL CreateWndTextFont(
    CWnd* window, void* dc, CFont* font, const char16_t* face = nullptr, BOOL apply = TRUE, int height = 0);

// A new bitmap: the picture mirrored left to right; null for null.
TRELLISU_EXPORT HBITMAP CreateMirrorBitmap(HBITMAP bitmap);

// The shape of every pixel that is not the key colour (within tolerance on
// each channel). GetBitmapRegion(bitmap, 0, 0): every non-black pixel.
TRELLISU_EXPORT QRegion GetBitmapRegion(HBITMAP bitmap, COLORREF key = 0, COLORREF tolerance = 0);

// Draws the bitmap at (x, y) at its own size, leaving pixels of the key
// colour out.
TRELLISU_EXPORT void DrawTransparentBitmap(QPainter* painter, HBITMAP bitmap, int x, int y, COLORREF key = 0xFF00FF);

// Scales width x height to the largest size with the same proportions that
// fits boxWidth x boxHeight (truncating). With enlarge FALSE a size that
// already fits stays. Zero or negative sizes stay as they are.
TRELLISU_EXPORT void GetNoDistortionSize(int boxWidth, int boxHeight, int& width, int& height, BOOL enlarge = TRUE);

// Breaks text into lines no wider than width (at characters; every line
// holds at least one), joined by "\n"; existing line breaks stay breaks.
TRELLISU_EXPORT std::u16string GetTxtReformat(const QFontMetrics& metrics, std::u16string_view text, int width);

TRELLISU_EXPORT int GetBitmapWidth(HBITMAP bitmap);
TRELLISU_EXPORT int GetBitmapHeight(HBITMAP bitmap);

// The string of an id from the resource chain; empty when none has it.
TRELLISU_EXPORT std::u16string LoadResStr(UINT id);
// The program's folder, without a trailing separator.
TRELLISU_EXPORT std::u16string GetCurrentExecPath();
// Folder and name joined by one separator.
TRELLISU_EXPORT std::u16string ToFullPathName(std::u16string_view folder, std::u16string_view name);
// Posts message (0, 0) to the window once the thread's input is idle.
TRELLISU_EXPORT void ReplyMessageWhenInputIdle(HWND window, UINT message);
// Qt shows tool tips of disabled widgets itself: nothing to relay.
TRELLISU_EXPORT BOOL CxRelayMouseMessageForDisabledControls(CWnd* window, const void* message);
