/*
 * Collects independent helpers for drawing and text: fonts, bitmap pictures and regions, sizes,
 * line breaking, paths and delayed messages. The bitmap helpers read their pixels through
 * BitmapImage and treat a null image as nothing to do, giving back null, an empty region or 0, or
 * drawing nothing. They keep no state between calls.
 */
#include "compat/trellis/TrellisDraw.h"

#include "compat/ui/CImageList.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/IdleHub.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "compat/win/Process.h"

#include <QFontMetrics>
#include <QPainter>

#include <cstdlib>
#include <vector>

BOOL CreateWndTextFont(CWnd* window, void*, CFont* font, const char16_t* face, BOOL apply, int height)
{
    if (!font)
        return FALSE;
    LOGFONT description;
    // By the LOGFONT convention a negative height means the character height and a positive one
    // the cell height; 0 selects -12.
    description.lfHeight = height != 0 ? height : -12;
    description.lfWeight = FW_NORMAL;
    const std::u16string_view name = face && *face ? std::u16string_view(face) : std::u16string_view(u"Arial");
    // lfFaceName has 32 places and the last belongs to the terminator, so a longer name is cut to
    // 31 characters.
    for (std::size_t i = 0; i < name.size() && i < 31; ++i)
        description.lfFaceName[i] = name[i];
    font->CreateFontIndirect(&description);
    if (apply && window && window->widget())
        window->widget()->setFont(font->font());
    return TRUE;
}

HBITMAP CreateMirrorBitmap(HBITMAP bitmap)
{
    const QImage image = BitmapImage(bitmap);
    if (image.isNull())
        return nullptr;
    // Only the horizontal flag is set: left and right swap, and the rows keep their order.
    return CreateBitmapFromImage(image.mirrored(true, false));
}

QRegion GetBitmapRegion(HBITMAP bitmap, COLORREF key, COLORREF tolerance)
{
    // RGB32 lets each scan line be read as an array of QRgb. Converting a null image gives a null
    // image, so the check can follow.
    const QImage image = BitmapImage(bitmap).convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // A COLORREF holds red in its low byte, then green, then blue. The tolerance is packed the
    // same way, one limit per channel.
    const int kr = key & 0xFF, kg = (key >> 8) & 0xFF, kb = (key >> 16) & 0xFF;
    const int tr = tolerance & 0xFF, tg = (tolerance >> 8) & 0xFF, tb = (tolerance >> 16) & 0xFF;
    // One rectangle per run of kept pixels in a row.
    std::vector<QRect> runs;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int start = -1;
        // Goes one step past the last column, where keep is false, to close a run touching the
        // right edge: with width 5 and pixels 3 and 4 kept, x = 5 adds a run at 3 of width 2.
        for (int x = 0; x <= image.width(); ++x) {
            bool keep = false;
            if (x < image.width()) {
                const QRgb p = row[x];
                // One channel outside its tolerance is enough to keep a pixel. For a key red of
                // 255 and a tolerance of 5, red 250 still matches and 249 does not.
                keep = std::abs(qRed(p) - kr) > tr || std::abs(qGreen(p) - kg) > tg || std::abs(qBlue(p) - kb) > tb;
            }
            if (keep && start < 0)
                start = x;
            else if (!keep && start >= 0) {
                runs.emplace_back(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    QRegion region;
    // setRects needs rectangles sorted by row, then column, that neither overlap nor touch
    // sideways. The scan order and the dropped pixel between two runs ensure that.
    region.setRects(runs.data(), static_cast<int>(runs.size()));
    return region;
}

void DrawTransparentBitmap(QPainter* painter, HBITMAP bitmap, int x, int y, COLORREF key)
{
    const QImage image = BitmapImage(bitmap);
    if (!painter || image.isNull())
        return;
    painter->drawImage(x, y, compat::ui::keyedImage(image, key));
}

void GetNoDistortionSize(int boxWidth, int boxHeight, int& width, int& height, BOOL enlarge)
{
    if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return;
    if (!enlarge && width <= boxWidth && height <= boxHeight)
        return;
    // The products below are formed in 64 bits, as two large int sizes could overflow.
    const long long w = width, h = height;
    // Compares the proportions by cross-multiplying, without rounding. 400x200 in a 100x100 box
    // gives 100x50; 1000x1 would give a height of 0, which is raised to 1.
    if (w * boxHeight >= h * boxWidth) {
        // Wider than the box: the width decides.
        width = boxWidth;
        height = static_cast<int>(std::max(1LL, h * boxWidth / w));
    } else {
        height = boxHeight;
        width = static_cast<int>(std::max(1LL, w * boxHeight / h));
    }
}

// Breaks text into lines no wider than width by the given metrics, between any two characters and
// not at words. Breaks already in the text are kept and written as a single "\n".
std::u16string GetTxtReformat(const QFontMetrics& metrics, std::u16string_view text, int width)
{
    std::u16string result;
    std::u16string line;
    auto widthOf = [&](const std::u16string& s) {
        return metrics.horizontalAdvance(QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())));
    };
    auto flush = [&] {
        if (!result.empty())
            result += u'\n';
        result += line;
        line.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            flush();
            continue;
        }
        line += c;
        // The size test lets a single character wider than the limit stand on its own line. With
        // characters 10 wide and a limit of 25, "abcd" overflows at "c" and becomes "ab" and "cd".
        if (line.size() > 1 && widthOf(line) > width) {
            line.pop_back();
            flush();
            line += c;
        }
    }
    // A break at the very end adds no empty line: "ab\n" gives "ab".
    if (!line.empty() || result.empty())
        flush();
    return result;
}

int GetBitmapWidth(HBITMAP bitmap)
{
    return BitmapImage(bitmap).width();
}

int GetBitmapHeight(HBITMAP bitmap)
{
    return BitmapImage(bitmap).height();
}

std::u16string LoadResStr(UINT id)
{
    return compat::ui::loadString(id);
}

std::u16string GetCurrentExecPath()
{
    return compat::ui::fromQString(QString::fromStdString(compat::programFolder().string()));
}

// Joins the two with exactly one "/", whatever slashes or backslashes stood at the seam: "a\" and
// "/b" give "a/b".
std::u16string ToFullPathName(std::u16string_view folder, std::u16string_view name)
{
    std::u16string path(folder);
    while (!path.empty() && (path.back() == u'/' || path.back() == u'\\'))
        path.pop_back();
    std::u16string_view rest = name;
    while (!rest.empty() && (rest.front() == u'/' || rest.front() == u'\\'))
        rest.remove_prefix(1);
    // A folder of slashes alone is the root and gives "/b", while an empty folder gives the bare
    // name "b".
    if (path.empty())
        return std::u16string(folder.empty() ? u"" : u"/") + std::u16string(rest);
    return path + u'/' + std::u16string(rest);
}

void ReplyMessageWhenInputIdle(HWND window, UINT message)
{
    // The handle and message id are captured by value, so the callback does not depend on this
    // call's parameters. The message is posted with both parameters 0, so the window takes it from
    // its queue.
    compat::ui::IdleHub::instance().whenIdle([window, message] { ::PostMessage(window, message, 0, 0); });
}

BOOL CxRelayMouseMessageForDisabledControls(CWnd*, const void*)
{
    return FALSE;
}
