/*
 * Finds elements in SyncML text by plain string search and converts between escaped text and the
 * characters it stands for. Walking a body goes through nextElement, which reads a tag name, has
 * findElement locate the element, then cuts the body just after it. The search and trim functions
 * return views into the caller's text, so that text must outlive them, while the decoders build
 * new strings. readId and itemData put trimming and CDATA handling in front of decodeEntities, and
 * escapeXml works in the opposite direction.
 */
#include "syncml/SyncTags.h"

#include <algorithm>
#include <climits>

namespace syncml {

bool findElement(std::string_view text, std::string_view name, TagElement& element)
{
    if (name.empty())
        return false;
    std::string open = "<" + std::string(name) + ">";
    std::size_t begin = text.find(open);
    if (begin == std::string_view::npos) {
        // Swapping the final bracket for a space, rather than dropping it, keeps a search for Item
        // from matching Items. This form is tried only when the plain tag occurs nowhere in the
        // text.
        open.back() = ' ';
        begin = text.find(open);
        if (begin == std::string_view::npos)
            return false;
    }
    const std::string close = "</" + std::string(name) + ">";
    // Searching from begin skips closing tags that stand before the opening one.
    const std::size_t closeAt = text.find(close, begin);
    if (closeAt == std::string_view::npos)
        return false;
    const std::size_t gt = text.find('>', begin);
    // When the opening tag has no bracket of its own, the first one found belongs to the closing
    // tag. Content is then empty, and the length below cannot wrap under zero.
    const std::size_t contentBegin = gt < closeAt ? gt + 1 : closeAt;
    element.end = closeAt + close.size();
    element.whole = text.substr(begin, element.end - begin);
    element.content = text.substr(contentBegin, closeAt - contentBegin);
    return true;
}

std::string_view contentOf(std::string_view text, std::string_view name, bool* found)
{
    TagElement element;
    const bool ok = findElement(text, name, element);
    if (found)
        *found = ok;
    return ok ? element.content : std::string_view();
}

// Call in a loop until false. Each failure also empties body, so the loop cannot meet the same
// unreadable rest again. Use name and element only after true.
bool nextElement(std::string_view& body, std::string& name, TagElement& element)
{
    body = trimBlanks(body);
    const std::size_t lt = body.find('<');
    const std::size_t gt = body.find('>');
    if (lt == std::string_view::npos || gt == std::string_view::npos || gt <= lt) {
        body = {};
        return false;
    }
    name.assign(body.substr(lt + 1, gt - lt - 1));
    // An opening tag with attributes is named by its first word.
    if (const std::size_t blank = name.find(' '); blank != std::string::npos)
        name.resize(blank);
    if (!findElement(body, name, element)) {
        body = {};
        return false;
    }
    // element.end counts from the start of the trimmed body, the same view findElement was given,
    // so it can cut that view directly.
    body = body.substr(element.end);
    return true;
}

// Tabs stay: only space, CR and LF are taken off.
std::string_view trimId(std::string_view text)
{
    auto isTrimmed = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
    while (!text.empty() && isTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Leaves value untouched on false. Characters after the digits are ignored, so "12abc" gives 12,
// and numbers out of range are clamped to the limits of int.
bool readNumber(std::string_view text, int& value)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    if (at >= text.size() || text[at] < '0' || text[at] > '9')
        return false;
    long long number = 0;
    // Capping at 2147483648, one past INT_MAX, at each digit keeps the product far from
    // overflowing long long, yet lets "-2147483648" come out exactly. "99999999999" stops at the
    // cap and becomes 2147483647 below.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        number = std::min<long long>(number * 10 + (text[at] - '0'), 1LL + INT_MAX);
    if (negative)
        number = -number;
    value = static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, number)));
    return true;
}

namespace {

// Writes one to four bytes, six bits in each continuation byte: 0x20AC becomes E2 82 AC. It does
// no range check, so the caller must have ruled out surrogates and values above 0x10FFFF.
void appendUtf8(std::string& out, unsigned long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The character an entity names, or false to keep it as it stands.
bool decodeEntity(std::string_view entity, std::string& out)
{
    static constexpr std::pair<std::string_view, char> named[]
        = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [name, c] : named)
        if (entity == name) {
            out += c;
            return true;
        }
    if (entity.size() < 2 || entity[0] != '#')
        return false;
    const bool hex = entity[1] == 'x' || entity[1] == 'X';
    const std::string_view digits = entity.substr(hex ? 2 : 1);
    // Eight digits reach at most 0xFFFFFFFF, so code cannot wrap even where unsigned long has 32
    // bits.
    if (digits.empty() || digits.size() > 8)
        return false;
    unsigned long code = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            return false;
        code = code * (hex ? 16 : 10) + static_cast<unsigned long>(d);
    }
    // Refuses NUL, surrogate halves and values beyond Unicode, none of which may be written as
    // UTF-8 text here; the reference then stays in the text as written.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    appendUtf8(out, code);
    return true;
}

} // namespace

std::string decodeEntities(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '&') {
            const std::size_t semicolon = text.find(';', at);
            // Leaves at most nine characters between the ampersand and the semicolon: "#" with
            // eight decimal digits, or "#x" with seven hex digits.
            if (semicolon != std::string_view::npos && semicolon - at <= 10
                && decodeEntity(text.substr(at + 1, semicolon - at - 1), out)) {
                // Continues behind the semicolon and never rescans the output, so "&amp;lt;" gives
                // "&lt;" and not a bracket.
                at = semicolon + 1;
                continue;
            }
        }
        out += text[at++];
    }
    return out;
}

// Trims before decoding, so a space written as "&#32;" at either end survives.
std::string readId(std::string_view text)
{
    return decodeEntities(trimId(text));
}

std::string itemData(std::string_view content)
{
    constexpr std::string_view open = "<![CDATA[";
    constexpr std::string_view close = "]]>";
    // Once one section is present, text outside the sections is dropped, including line breaks
    // around them, and nothing is entity-decoded.
    if (content.find(open) != std::string_view::npos) {
        // A "]]>" inside the data is sent as two sections: join them.
        std::string data;
        for (std::size_t at = content.find(open); at != std::string_view::npos; at = content.find(open, at)) {
            at += open.size();
            const std::size_t end = content.find(close, at);
            // A section without its end mark takes the rest of the content.
            data.append(content.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
            if (end == std::string_view::npos)
                break;
            at = end + close.size();
        }
        return data;
    }
    // Done before decoding, so a final line feed written as "&#10;" is kept.
    if (!content.empty() && content.back() == '\n')
        content.remove_suffix(1);
    return decodeEntities(content);
}

// Works in one pass, so the ampersands it adds are not escaped again, and decodeEntities restores
// the original text. Apostrophes pass unchanged.
std::string escapeXml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace syncml
