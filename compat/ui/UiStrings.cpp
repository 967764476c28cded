/*
 * Looks up strings by id in the process's resource chain and fills printf-like templates with
 * texts that are already written out. Numbers are first turned into decimal text and then take the
 * same path as texts, so one scanner does the substitution. Byte sizes go another way: snprintf
 * writes the number and the string lookup gives the unit word behind it.
 */
#include "compat/ui/UiStrings.h"

#include "compat/mfc/ResourceChain.h"

#include <cstdio>
#include <string>
#include <vector>

namespace compat::ui {

std::u16string loadString(UINT id)
{
    // The chain is asked first, so a resource that carries a framework id replaces the English
    // text below.
    if (const std::u16string* text = compat::ResourceChain::process().findString(id))
        return *text;
    switch (id) {
    case AFX_IDP_PARSE_INT:
        return u"Please enter an integer.";
    case AFX_IDP_PARSE_INT_RANGE:
        return u"Please enter an integer between %d and %d.";
    case AFX_IDP_PARSE_STRING_SIZE:
        return u"Please enter no more than %d characters.";
    default:
        return {};
    }
}

std::u16string formatTexts(std::u16string_view format, std::span<const std::u16string_view> texts)
{
    std::u16string out;
    auto next = texts.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // j runs over digits, dots and l to the conversion letter: in "%5.2f" it passes "5.2" and
        // stops at f.
        std::size_t j = i + 1;
        while (
            j < format.size() && (format[j] == u'l' || format[j] == u'.' || (format[j] >= u'0' && format[j] <= u'9')))
            ++j;
        if (j < format.size() && (format[j] == u's' || format[j] == u'd' || format[j] == u'u' || format[j] == u'f')) {
            // A placeholder with no text left vanishes from the output; texts left over are
            // ignored.
            if (next != texts.end())
                out += *next++;
            i = j;
            continue;
        }
        // Copies just the %, so the characters behind it pass through the loop as plain text.
        out += format[i];
    }
    return out;
}

std::u16string formatInts(std::u16string_view format, std::initializer_list<long long> values)
{
    std::vector<std::u16string> numbers;
    for (long long value : values) {
        const std::string digits = std::to_string(value);
        numbers.emplace_back(digits.begin(), digits.end());
    }
    // The views point into numbers, which must stay unchanged until formatTexts returns.
    const std::vector<std::u16string_view> texts(numbers.begin(), numbers.end());
    return formatTexts(format, texts);
}

std::u16string formatByteSize(std::uint64_t bytes)
{
    constexpr std::uint64_t kKiB = 1024;
    UINT unit = 2208;
    char number[64];
    if (bytes < kKiB) {
        std::snprintf(number, sizeof number, "%llu ", static_cast<unsigned long long>(bytes));
    } else {
        std::uint64_t scale = kKiB;
        unit = 2209;
        // The largest unit is tested first; 1536 bytes fails both tests, keeps the scale 1024 and
        // gives "1.50 " with string 2209.
        if (bytes >= kKiB * kKiB * kKiB) {
            scale = kKiB * kKiB * kKiB;
            unit = 2211;
        } else if (bytes >= kKiB * kKiB) {
            scale = kKiB * kKiB;
            unit = 2210;
        }
        std::snprintf(number, sizeof number, "%.2f ", static_cast<double>(bytes) / static_cast<double>(scale));
    }
    std::u16string text(number, number + std::char_traits<char>::length(number));
    return text + loadString(unit);
}

} // namespace compat::ui
