/*
 * Builds the detail dialog's texts with free functions that keep no state, so each result depends
 * on the arguments alone.
 */
#include "modules/Tunewick/details/DetailTexts.h"

#include "modules/Tunewick/import/ITunesLibrary.h"
#include "tunewick_ids.h"

namespace tunewick {

namespace {

std::u16string decimal(int value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

std::u16string DetailNumberText(int value)
{
    return value > 0 ? decimal(value) : std::u16string();
}

std::u16string DetailTrackText(const std::u16string& number, const std::u16string& count)
{
    if (!number.empty() && !count.empty()) {
        // A count below the number is dropped: 3 and 12 give "3/12", 12 and 3 give "12", 0 and 10
        // give "0/10".
        const int n = plistInteger(number);
        const int c = plistInteger(count);
        if (n == 0 && c == 0)
            return {};
        if (n == 0)
            return u"0/" + decimal(c);
        if (c == 0 || c < n)
            return decimal(n);
        return decimal(n) + u"/" + decimal(c);
    }
    // With one field empty the other is not parsed: count "10" gives "0/10", and number "07" stays
    // "07".
    if (!count.empty())
        return u"0/" + count;
    return number;
}

std::u16string DetailGenreText(
    int entryId, const std::u16string& entryText, const std::u16string& entryString, const std::u16string& editText)
{
    if (entryId == 0 || entryId == tunewick::ids::kGenreUserDefine)
        return editText;
    // Entry 11104 gives 11104 - 11087 = 17, so "(17)" goes before the name.
    if (entryText == entryString)
        return u"(" + decimal(entryId - kGenreFirst) + u")" + entryString;
    return entryText;
}

std::u16string DetailLyricsText(const std::u16string& lyrics)
{
    std::u16string out;
    out.reserve(lyrics.size() + lyrics.size() / 16);
    for (std::size_t i = 0; i < lyrics.size(); ++i) {
        const char16_t c = lyrics[i];
        if (c == u'\r' || c == u'\n') {
            // The LF of a pair is skipped, or one break would become two.
            if (c == u'\r' && i + 1 < lyrics.size() && lyrics[i + 1] == u'\n')
                ++i;
            out += u"\r\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace tunewick
