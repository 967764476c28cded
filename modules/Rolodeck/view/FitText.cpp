/*
 * Text narrower than the width comes back untouched, line breaks included. Otherwise it is split
 * into non-empty lines, which are fitted one by one and joined with a single line feed.
 */
#include "modules/Rolodeck/view/FitText.h"

#include <vector>

namespace rolodeck {

namespace {

constexpr std::u16string_view kEllipsis = u"...";

std::vector<std::u16string_view> splitLines(std::u16string_view text)
{
    std::vector<std::u16string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of(u"\r\n", start);
        const std::size_t stop = end == std::u16string_view::npos ? text.size() : end;
        // A leading break would give an empty piece, which is dropped here.
        if (stop > start)
            lines.push_back(text.substr(start, stop - start));
        if (end == std::u16string_view::npos)
            break;
        start = text.find_first_not_of(u"\r\n", end);
        if (start == std::u16string_view::npos)
            break;
    }
    return lines;
}

std::u16string fitLine(std::u16string_view line, int width, const TextMeasure& measure)
{
    if (measure(line) < width)
        return std::u16string(line);
    const int ellipsis = measure(kEllipsis);
    // splitLines yields no empty line, so size() - 1 cannot wrap. At 10 units per character and a
    // width of 75, "abcdefgh" measures 80; five characters plus dots make 80, four make 70, giving
    // "abcd...".
    for (std::size_t length = line.size() - 1; length >= 1; --length) {
        const auto prefix = line.substr(0, length);
        if (measure(prefix) + ellipsis < width)
            return std::u16string(prefix) + std::u16string(kEllipsis);
    }
    return std::u16string(line); // not even one character fits: drawn whole
}

} // namespace

std::u16string FitTextToWidth(std::u16string_view text, int width, const TextMeasure& measure)
{
    if (measure(text) < width)
        return std::u16string(text);
    std::u16string fitted;
    for (const auto line : splitLines(text)) {
        if (!fitted.empty())
            fitted += u'\n';
        fitted += fitLine(line, width, measure);
    }
    return fitted;
}

} // namespace rolodeck
