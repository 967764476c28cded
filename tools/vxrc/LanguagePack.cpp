/*
 * Turns English resource strings into a pseudo-language and writes the two texts a language file
 * is built from. pseudoStrings sends each string that is not on the keep list through pseudoText,
 * stringsSource prints such a map as one tab-separated line per id, and languageQrc wraps the
 * table's file name in a resource list. The functions share no state; the caller carries the map
 * from one to the next.
 */
#include "tools/vxrc/LanguagePack.h"

#include "compat/win/TextCodec.h"

#include <cstdio>

namespace vxrc {

namespace {

char16_t accented(char16_t c)
{
    // The two strings are paired by position and must stay the same length: a letter found at
    // index 0 becomes the mark at index 0. Characters not listed, such as 'b', come back
    // unchanged.
    static const std::u16string plain = u"aceinosuyzACEINOSUYZdghjklrtwDGHJKLRTW";
    static const std::u16string marked = u"áçéîñöšüýžÅÇÉÎÑÖŠÜÝŽđĝĥĵķļŕţŵĐĜĤĴĶĻŔŢŴ";
    const std::size_t at = plain.find(c);
    return at == std::u16string::npos ? c : marked[at];
}

bool isConversionEnd(char16_t c)
{
    // The '%' at the end of the list makes "%%" count as a complete conversion.
    return std::u16string_view(u"diouxXeEfgGcCsSpn%").find(c) != std::u16string_view::npos;
}

} // namespace

std::u16string pseudoText(const std::u16string& english)
{
    if (english.empty())
        return english;
    std::size_t begin = 0;
    std::size_t end = english.size();
    while (begin < end && (english[begin] == u'\n' || english[begin] == u'\r'))
        ++begin;
    while (end > begin && (english[end - 1] == u'\n' || english[end - 1] == u'\r'))
        --end;
    std::u16string body;
    for (std::size_t i = begin; i < end; ++i) {
        const char16_t c = english[i];
        if (c == u'%' && i + 1 < end) {
            // Copy the whole conversion: flags, width, size, then its letter
            // ("%1" positional arguments are digits only).
            std::size_t j = i + 1;
            if (english[j] >= u'1' && english[j] <= u'9') {
                while (j < end && english[j] >= u'0' && english[j] <= u'9')
                    ++j;
            } else {
                // For "%02X" this stops at the X. The limit of 8 keeps a stray percent sign from
                // leaving a long stretch of text unaccented.
                while (j < end && !isConversionEnd(english[j]) && j - i < 8)
                    ++j;
                j = std::min(j + 1, end);
            }
            body.append(english, i, j - i);
            // Leaves i on the last copied character, because the loop's own ++i moves past it.
            i = j - 1;
        } else if (c == u'&' && i + 1 < end) {
            body += c;
            // Taking both characters together keeps the S of "&Save" plain, and "&&" whole.
            body += english[++i];
        } else {
            body += accented(c);
        }
    }
    // "Open" has 4 characters, so 4 * 2 / 5 + 1 gives 2 and the result is "[Öpéñ ~~]". The + 1
    // gives even the shortest text one tilde.
    const std::size_t extra = (end - begin) * 2 / 5 + 1;
    return english.substr(0, begin) + u"[" + body + u" " + std::u16string(extra, u'~') + u"]" + english.substr(end);
}

std::map<compat::ResourceId, std::u16string> pseudoStrings(
    const compat::ResourceSet& english, const std::set<compat::ResourceId>& keep)
{
    std::map<compat::ResourceId, std::u16string> out;
    for (const auto& [id, text] : english.strings())
        out[id] = keep.count(id) ? text : pseudoText(text);
    return out;
}

std::string stringsSource(const std::map<compat::ResourceId, std::u16string>& strings)
{
    std::string out;
    for (const auto& [id, text] : strings) {
        std::string line = std::to_string(id) + "\t";
        // The loop sees UTF-8 bytes. Those of a non-ASCII character are 0x80 or above, so they
        // match no case and are copied as they are.
        for (char c : compat::utf16ToUtf8(text)) {
            switch (c) {
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            case '\t':
                line += "\\t";
                break;
            case '\\':
                line += "\\\\";
                break;
            default:
                // Without the cast, a signed char would make bytes from 0x80 up negative and
                // escape them too.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
                    line += escaped;
                } else {
                    line += c;
                }
            }
        }
        out += line + "\n";
    }
    return out;
}

std::string languageQrc(const std::string& tableFile)
{
    // The alias fixes the name inside the resource, whatever path tableFile has.
    return "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/lng\">\n    <file alias=\"strings.bin\">"
        + tableFile + "</file>\n</qresource>\n</RCC>\n";
}

} // namespace vxrc
