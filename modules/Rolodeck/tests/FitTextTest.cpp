// Fitting a label's text to its width, with a measure of 10 pixels a
// character.
#include "modules/Rolodeck/view/FitText.h"

#include <gtest/gtest.h>

using rolodeck::FitTextToWidth;

TEST(FitText, CutsEachTooWideLine)
{
    const auto measure = [](std::u16string_view text) { return int(text.size()) * 10; };
    struct Case
    {
        const char* name;
        std::u16string text;
        int width;
        std::u16string fitted;
    };
    // Once a line is cut, the lines are joined by a single LF and blank ones dropped. A line must
    // measure less than the width: "Bartho..." is 90 and fits in 100, ten characters do not. At
    // width 35 even "B..." needs 40, so the text comes back whole.
    const Case cases[] = {
        {"fits, line breaks kept", u"Ann\r\nBob", 100, u"Ann\r\nBob"},
        {"long name", u"Bartholomew Higginbotham", 100, u"Bartho..."},
        {"second line too wide", u"Ann\r\nBartholomew", 100, u"Ann\nBartho..."},
        {"blank lines vanish", u"Ann\r\n\r\n\nBartholomew", 100, u"Ann\nBartho..."},
        {"nothing fits", u"Bartholomew", 35, u"Bartholomew"},
        {"exact width is too wide", u"0123456789", 100, u"012345..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fitted = FitTextToWidth(c.text, c.width, measure);
        EXPECT_EQ(fitted, c.fitted);
    }
}
