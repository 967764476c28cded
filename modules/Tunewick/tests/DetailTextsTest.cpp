// The details dialog's texts as tables: numbers shown, track and disc texts
// stored from their fields, genres stored from the list, lyrics' breaks.
#include "modules/Tunewick/details/DetailTexts.h"

#include "tunewick_ids.h"

#include <gtest/gtest.h>

namespace tunewick {
namespace {

// Checks the functions that turn the details dialog's fields into shown or stored text, mostly as
// tables of inputs and expected results. They are called directly with strings and list ids,
// without a dialog.
TEST(DetailTexts, NumbersAndTrackTexts)
{
    EXPECT_EQ(DetailNumberText(-1), u"");
    EXPECT_EQ(DetailNumberText(0), u"");
    EXPECT_EQ(DetailNumberText(12), u"12");
    // An empty field counts as 0 and a count of 0 is left out. Leading zeros are dropped and the
    // digits read as decimal, so "010" gives 10.
    const struct
    {
        std::u16string number, count, text;
    } cases[] = {
        {u"3", u"12", u"3/12"},
        {u"3", u"0", u"3"},
        {u"5", u"2", u"5"}, // a count below the number is dropped
        {u"0", u"12", u"0/12"},
        {u"0", u"0", u""},
        {u"", u"12", u"0/12"},
        {u"7", u"", u"7"},
        {u"", u"", u""},
        {u"007", u"010", u"7/10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.number.begin(), c.number.end()) + "-" + std::string(c.count.begin(), c.count.end()));
        EXPECT_EQ(DetailTrackText(c.number, c.count), c.text);
    }
}

TEST(DetailTexts, GenresFromTheList)
{
    // A listed genre is stored with its distance from kGenreFirst, as in "(17)Rock". When the
    // entry's text differs from its string, the text is stored alone; with no entry or the
    // user-defined one, the edit field counts.
    const struct
    {
        int entryId;
        std::u16string entryText, entryString, editText, stored;
    } cases[] = {
        {0, u"", u"", u"Chiptune", u"Chiptune"},
        {tunewick::ids::kGenreUserDefine, u"User define", u"User define", u"Dub", u"Dub"},
        {kGenreFirst, u"Blues", u"Blues", u"", u"(0)Blues"},
        {kGenreFirst + 17, u"Rock", u"Rock", u"x", u"(17)Rock"},
        {kGenreFirst + 17, u"Rock (local)", u"Rock", u"x", u"Rock (local)"},
        {0, u"", u"", u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entryId);
        EXPECT_EQ(DetailGenreText(c.entryId, c.entryText, c.entryString, c.editText), c.stored);
    }
}

TEST(DetailTexts, LyricsLineBreaks)
{
    EXPECT_EQ(DetailLyricsText(u"a\r\nb\nc\rd"), u"a\r\nb\r\nc\r\nd");
    EXPECT_EQ(DetailLyricsText(u"\n\n"), u"\r\n\r\n");
    // The first \r is a break of its own and the second pairs with \n, giving two breaks, not
    // three.
    EXPECT_EQ(DetailLyricsText(u"\r\r\n"), u"\r\n\r\n");
    EXPECT_EQ(DetailLyricsText(u""), u"");
}

} // namespace
} // namespace tunewick
