/*
 * Checks the binary language table, a map from string id to text, by encoding and decoding a good
 * table and by damaging an encoded one in one way per case to see the decoder refuse it.
 */
#include "compat/commonry/LanguageTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The encoder returns a string but the decoder takes bytes, so the tests convert between them
// here.
std::vector<std::uint8_t> bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

} // namespace

TEST(LanguageTable, RoundTrips)
{
    // The ids sit at both ends of the accepted range, 0 and 65535, and the texts include an empty
    // one and one outside ASCII.
    const std::map<std::uint32_t, std::u16string> strings{
        {0, u""}, {1113, u"DLL319(2004/12/14)"}, {2300, u"\u0627\u0644\u0628\u0631\u064a\u062f"}, {65535, u"\n"}};
    std::string error;
    const auto decoded = commonry::decodeLanguageTable(bytes(commonry::encodeLanguageTable(strings)), error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(*decoded, strings);
}

TEST(LanguageTable, RefusesDamagedTables)
{
    // The edits below rely on the layout: format at byte 4, count at 8, first entry at 12, its
    // length at 16.
    const std::string good = commonry::encodeLanguageTable({{10, u"ab"}, {20, u"c"}});
    std::string countTooHigh = good;
    countTooHigh[8] = 3;
    std::string lengthPastEnd = good;
    lengthPastEnd[16] = 100; // the first string's length
    std::string outOfOrder = commonry::encodeLanguageTable({{10, u"ab"}});
    outOfOrder += outOfOrder.substr(12); // the same id again
    // The count is raised to match the two entries, so the repeated id is the only thing wrong.
    outOfOrder[8] = 2;
    std::string idTooLarge = commonry::encodeLanguageTable({{65536, u"x"}});
    std::string hugeLength = good;
    hugeLength[16] = '\xFF';
    hugeLength[17] = '\xFF';
    hugeLength[18] = '\xFF';
    hugeLength[19] = '\xFF';
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"no magic", "VXLX" + good.substr(4)},
        {"other format", good.substr(0, 4) + std::string("\x02\0\0\0", 4) + good.substr(8)},
        {"truncated inside a string", good.substr(0, good.size() - 1)},
        {"truncated inside a header", good.substr(0, 14)},
        {"count too high", countTooHigh},
        {"length past the end", lengthPastEnd},
        {"huge length", hugeLength},
        {"same id twice", outOfOrder},
        {"id out of range", idTooLarge},
        {"bytes after the end", good + "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The string is new for each case, so a message left by an earlier one cannot satisfy the
        // check.
        std::string error;
        EXPECT_FALSE(commonry::decodeLanguageTable(bytes(c.bytes), error));
        EXPECT_FALSE(error.empty());
    }
}
