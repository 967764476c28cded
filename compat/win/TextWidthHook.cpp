/*
 * Sends text measurement through one atomically replaceable function pointer that starts as the
 * per-character estimate, so callers get a width before any handler is installed.
 */
#include "compat/win/TextWidthHook.h"

#include <atomic>

namespace compat {

namespace {

bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
        || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

int estimate(HWND, std::u16string_view text)
{
    return estimateTextWidth(text);
}

std::atomic<TextWidthHandler> g_handler{&estimate};

} // namespace

int estimateTextWidth(std::u16string_view text)
{
    int width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A surrogate pair is one character.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which counts once and,
            // being outside isWide's ranges, adds 7 pixels.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        width += isWide(c) ? 2 * kNarrowCharWidth : kNarrowCharWidth;
    }
    return width;
}

void setTextWidthHandler(TextWidthHandler handler)
{
    // Null is replaced here, so the stored pointer is never null and textWidthPixels can call it
    // unchecked.
    g_handler.store(handler ? handler : &estimate);
}

int textWidthPixels(HWND window, std::u16string_view text)
{
    if (text.empty())
        return 0;
    return g_handler.load()(window, text);
}

} // namespace compat
