/*
 * Turns a tab id into what the contact list filters by: a mode and, for the kana rows, a flat list
 * of letters. kanaRow names each row's half-width, hiragana and katakana ranges, and letters
 * expands them.
 */
#include "modules/Rolodeck/view/ContactIndexTabs.h"

#include <initializer_list>
#include <utility>

namespace rolodeck {

namespace {

using Range = std::pair<char16_t, char16_t>;

// Both ends are included: 0xFF67 to 0xFF6B gives five letters. The wider counter cannot wrap
// round, even for a range ending at 0xFFFF.
std::vector<char16_t> letters(std::initializer_list<Range> ranges)
{
    std::vector<char16_t> out;
    for (const auto& [first, last] : ranges)
        for (char32_t c = first; c <= last; ++c)
            out.push_back(static_cast<char16_t>(c));
    return out;
}

// Rows may overlap: 0x30F4 is listed for tab 1 and also falls in the last range of tab 10.
std::vector<char16_t> kanaRow(int tab)
{
    switch (tab) {
    case 1:
        return letters({{0xFF67, 0xFF6B}, {0xFF71, 0xFF75}, {0x3041, 0x304A}, {0x30A1, 0x30AA}, {0x30F4, 0x30F4}});
    case 2:
        return letters({{0xFF76, 0xFF7A}, {0x304B, 0x3054}, {0x30AB, 0x30B4}, {0x30F5, 0x30F6}});
    case 3:
        return letters({{0xFF7B, 0xFF7F}, {0x3055, 0x305E}, {0x30B5, 0x30BE}});
    case 4:
        return letters({{0xFF6F, 0xFF6F}, {0xFF80, 0xFF84}, {0x305F, 0x3069}, {0x30BF, 0x30C9}});
    case 5:
        return letters({{0xFF85, 0xFF89}, {0x306A, 0x306E}, {0x30CA, 0x30CE}});
    case 6:
        return letters({{0xFF8A, 0xFF8E}, {0x306F, 0x307D}, {0x30CF, 0x30DD}});
    case 7:
        return letters({{0xFF8F, 0xFF93}, {0x307E, 0x3082}, {0x30DE, 0x30E2}});
    case 8:
        return letters({{0xFF6C, 0xFF6E}, {0xFF94, 0xFF96}, {0x3083, 0x3088}, {0x30E3, 0x30E8}});
    case 9:
        return letters({{0xFF97, 0xFF9B}, {0x3089, 0x308D}, {0x30E9, 0x30ED}});
    case 10:
        return letters({{0xFF66, 0xFF66}, {0xFF9C, 0xFF9D}, {0x308E, 0x3093}, {0x30EE, 0x30F4}});
    default:
        return {};
    }
}

} // namespace

IndexFilter IndexFilterForTab(int tabId)
{
    if (tabId >= 1 && tabId <= 10)
        return {kIndexKana, kanaRow(tabId)};
    if (tabId == kTabEnglish)
        return {kIndexEnglish, {}};
    if (tabId == kTabOther)
        return {kIndexOther, {}};
    return {kIndexAll, {}};
}

// The gap between the first two ranges is deliberate in effect: 0xFF70 belongs to no kana row, so
// it counts as outside.
bool IsOutsideKana(char16_t c)
{
    const auto in = [c](char16_t first, char16_t last) { return c >= first && c <= last; };
    return !(in(0xFF66, 0xFF6F) || in(0xFF71, 0xFF9D) || in(0x3041, 0x3093) || in(0x30A1, 0x30F6));
}

} // namespace rolodeck
