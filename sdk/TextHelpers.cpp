/*
 * Splits, unquotes, searches and replaces text. The splitter and the quote remover write into the
 * caller's buffer, so it must be writable, and the parts point into it and last no longer than it
 * does. The search only reads, and the replacer works on its own copy.
 */
#include "sdk/TextHelpers.h"

#include <cstring>

namespace {

constexpr char16_t kQuote = u'"';

} // namespace

int BreakString(char16_t separator, char16_t* text, char16_t** parts, int count)
{
    return BreakString(separator, text, parts, count, -1);
}

int BreakString(char16_t separator, char16_t* text, char16_t** parts, int count, int length)
{
    if (!text || !parts || count < 1)
        return 0;
    // With a length given, a 0 unit inside the range is ordinary text and does not end the scan.
    auto inText = [&](int i) { return length < 0 ? text[i] != 0 : i < length; };

    int found = 0;
    int start = 0;
    bool quoted = inText(0) && text[0] == kQuote;
    int quotes = 0;
    int i = 0;
    while (inText(i)) {
        const char16_t ch = text[i];
        if (ch == kQuote) {
            ++quotes;
        } else if (ch == separator && found < count - 1) {
            // Inside a quoted part a separator cuts only right after a closing quote, so "a,b",c
            // splits into "a,b" with its quotes and c.
            const bool ends = !quoted || (i > start && text[i - 1] == kQuote && quotes >= 2);
            if (ends) {
                parts[found++] = text + start;
                text[i] = 0;
                ++i;
                // Spaces go before the quote test, so a quote after ", " still opens a quoted
                // part.
                while (inText(i) && text[i] == u' ')
                    ++i;
                start = i;
                quoted = inText(i) && text[i] == kQuote;
                quotes = 0;
                continue;
            }
        }
        ++i;
    }
    parts[found++] = text + start;
    for (int k = found; k < count; ++k)
        parts[k] = text + i;
    // quotes restarts with each part, so it speaks for the last one: a,"b returns -2.
    return quotes == 1 ? -found : found;
}

namespace {

template<typename Ch>
int removeQuote(Ch* text)
{
    if (!text)
        return 1;
    std::size_t n = 0;
    while (text[n])
        ++n;
    // The minimum of two keeps a lone quote from counting as both ends.
    if (n >= 2 && text[0] == Ch('"') && text[n - 1] == Ch('"')) {
        std::memmove(text, text + 1, (n - 2) * sizeof(Ch));
        text[n - 2] = 0;
    }
    return 1;
}

} // namespace

int RemoveQuote(char16_t* text)
{
    return removeQuote(text);
}

int RemoveQuote(char* text)
{
    return removeQuote(text);
}

const char* memstr(const char* buffer, const char* needle, unsigned int length)
{
    if (!buffer || !needle)
        return nullptr;
    const std::size_t size = std::strlen(needle);
    if (size == 0)
        return buffer;
    for (std::size_t at = 0; at + size <= length; ++at) {
        const void* hit = std::memchr(buffer + at, needle[0], length - at);
        if (!hit)
            return nullptr;
        // Jump to the hit; if the needle no longer fits here, it fits at no later place either.
        at = std::size_t(static_cast<const char*>(hit) - buffer);
        if (at + size > length)
            return nullptr;
        if (std::memcmp(buffer + at, needle, size) == 0)
            return buffer + at;
    }
    return nullptr;
}

std::u16string replaceAll(std::u16string text, std::u16string_view from, std::u16string_view to)
{
    // An empty from would match at every position and the loop would never end.
    if (from.empty())
        return text;
    // The search resumes behind the inserted text, so replacing "a" by "aa" in "aba" gives "aabaa"
    // and stops.
    for (std::size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}
