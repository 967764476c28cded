/*
 * Cuts a line of source text into tokens and checks the values found in such text. tokenize splits
 * at blanks and passes the inside of each quoted part to unescape, while parseNumberList splits at
 * commas and passes each piece to parseNumber. isUtf8 and isIdentifier are separate yes-or-no
 * checks. The parsers return an empty optional on bad input, and tokenize and unescape also put
 * the reason in error. No state is shared between calls.
 */
#include "tools/vxrc/SourceLine.h"

#include "compat/win/TextCodec.h"

#include <charconv>

namespace vxrc {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendCodePoint(std::string& out, char32_t cp)
{
    // Four bytes hold the longest UTF-8 sequence.
    char buffer[4];
    out.append(buffer, compat::encodeUtf8(cp, buffer));
}

} // namespace

std::optional<std::string> unescape(std::string_view text, std::string& error)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) {
            error = "a backslash ends the text";
            return std::nullopt;
        }
        switch (text[i]) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '0':
            // Puts a real zero byte into the result, so its length must be taken from the string.
            // No further digits are read: "\01" gives a zero byte and then the character 1.
            out += '\0';
            break;
        case '\\':
        case '"':
        case '\'':
            out += text[i];
            break;
        case 'x':
        case 'u': {
            const std::size_t digits = text[i] == 'x' ? 2 : 4;
            // The last digit sits at i + digits, which must still be inside the text. In "\x41" i
            // is 1, and 1 + 2 is below the size of 4.
            if (i + digits >= text.size()) {
                error = "a \\x or \\u escape is cut short";
                return std::nullopt;
            }
            char32_t cp = 0;
            for (std::size_t d = 1; d <= digits; ++d) {
                const int v = hexValue(text[i + d]);
                if (v < 0) {
                    error = "a \\x or \\u escape has a non-hex digit";
                    return std::nullopt;
                }
                cp = cp * 16 + static_cast<char32_t>(v);
            }
            if (cp >= 0xD800 && cp <= 0xDFFF) {
                error = "a \\u escape names a surrogate";
                return std::nullopt;
            }
            // \x names a code point, not a raw byte: "\xE9" adds the two bytes C3 A9.
            appendCodePoint(out, cp);
            i += digits;
            break;
        }
        default:
            error = std::string("unknown escape \\") + text[i];
            return std::nullopt;
        }
    }
    return out;
}

std::optional<std::vector<Token>> tokenize(std::string_view line, std::string& error)
{
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        // A quote opens a quoted text only at the start of a token; in ab"c it is an ordinary
        // character.
        if (line[i] != '"') {
            const std::size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                ++i;
            tokens.push_back({std::string(line.substr(start, i - start)), false});
            continue;
        }
        const std::size_t start = ++i;
        while (i < line.size() && line[i] != '"')
            i += line[i] == '\\' ? 2 : 1;
        if (i >= line.size()) {
            error = "a quoted text is not closed";
            return std::nullopt;
        }
        const std::optional<std::string> text = unescape(line.substr(start, i - start), error);
        if (!text)
            return std::nullopt;
        // The flag tells quoted tokens from bare ones. Only a quoted token can be empty.
        tokens.push_back({*text, true});
        ++i;
    }
    return tokens;
}

std::optional<long> parseNumber(std::string_view text, long min, long max)
{
    int base = 10;
    std::string_view digits = text;
    bool negative = false;
    // The sign is removed before the prefix test, so "-0x10" is read as hex and gives -16.
    if (!digits.empty() && digits.front() == '-') {
        negative = true;
        digits.remove_prefix(1);
    }
    // from_chars does not accept a 0x prefix, so it is removed here. A lone "0x" is too short for
    // this branch and fails below, where the x is left over.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty())
        return std::nullopt;
    long value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // The whole text must be used up, so "12px" is refused, as is a number too large for long.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    if (negative)
        value = -value;
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<std::vector<int>> parseNumberList(std::string_view text, std::size_t count)
{
    std::vector<int> numbers;
    while (true) {
        const std::size_t comma = text.find(',');
        // Without a comma, substr takes the rest of the text. An empty piece, as in "1,,2" or
        // after a trailing comma, fails, and so does a space after a comma.
        const std::optional<long> n = parseNumber(text.substr(0, comma), -32768, 32767);
        if (!n)
            return std::nullopt;
        numbers.push_back(static_cast<int>(*n));
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    // The count must match exactly: "1,2,3" is refused when 4 numbers are asked for.
    if (numbers.size() != count)
        return std::nullopt;
    return numbers;
}

bool isUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    bool malformed = false;
    // The loop relies on decodeUtf8 to move p forward, and stops at the first malformed sequence.
    // Empty text counts as valid.
    while (p < end && !malformed)
        compat::decodeUtf8(p, end, &malformed);
    return !malformed;
}

bool isIdentifier(std::string_view name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (char c : name) {
        // Plain range tests admit ASCII only and do not depend on the locale, as isalnum would.
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

} // namespace vxrc
