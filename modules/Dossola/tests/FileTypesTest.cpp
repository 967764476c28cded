// The file manager's name and type rules: the type mask in its test order,
// extensions in and out of a folder, the names that may come from the phone,
// the handset data signatures and the column texts.
#include "modules/Dossola/handset/FileTypes.h"
#include "dossola_ids.h"
#include "modules/Dossola/handset/HandsetObjects.h"
#include "modules/Dossola/handset/MessageText.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace dossola;

namespace {

// Builds a mask from bit numbers, which must lie between 0 and 63: bits({1, 0}) is 3. The cast
// comes before the shift because a plain int can't hold bits such as 62.
std::uint64_t bits(std::initializer_list<int> list)
{
    std::uint64_t mask = 0;
    for (int b : list)
        mask |= std::uint64_t(1) << b;
    return mask;
}

// NextTypeExtension takes the mask by reference, clears the bit it names and returns an empty
// string once no named bit is left. The order of the results is its own, not that of the bit
// numbers.
TEST(FileTypes, MaskGivesExtensionsInTestOrder)
{
    const struct
    {
        std::uint64_t mask;
        std::vector<std::u16string> order;
    } cases[] = {
        {bits({0}), {u"BMP"}},
        {bits({1, 0}), {u"BMP", u"JPG"}},
        // Bit 21 (RNG) is tested before bit 8 (MID); bit 14 (MP3) after 27 (RM).
        {bits({8, 21, 14, 27}), {u"RNG", u"MID", u"RM", u"MP3"}},
        {bits({62, 63, 28, 59}), {u"XMF0", u"XMF1", u"MIDI", u"JPE"}},
        {bits({51, 60}), {u"3G2", u"JPEG"}},
        {bits({57}), {}},
        {0, {}},
    };
    for (const auto& c : cases) {
        // The calls use up the mask, so they work on a copy and the case keeps the original for
        // the check below.
        std::uint64_t mask = c.mask;
        std::vector<std::u16string> got;
        for (auto ext = NextTypeExtension(mask); !ext.empty(); ext = NextTypeExtension(mask))
            got.push_back(ext);
        EXPECT_EQ(got, c.order);
        // Bit 57 has no extension, so it must stay set where the case had it; all other bits must
        // be gone.
        EXPECT_EQ(mask, c.mask & bits({57}));
    }
    // Every type bit but 57 is named exactly once.
    std::uint64_t all = kAnyFileType;
    int count = 0;
    while (!NextTypeExtension(all).empty())
        ++count;
    // Of 64 bits one is left, so 63 calls must have cleared one bit each. A call that cleared two
    // would make the count smaller.
    EXPECT_EQ(all, bits({57}));
    EXPECT_EQ(count, 63);
}

TEST(FileTypes, ExtensionsInAndOutOfAFolder)
{
    const std::vector<std::u16string> none;
    // A name gets in through its type bit or through the extra list, without regard to case. The
    // JPG bit also admits .jpeg but not .jpe, which has a bit of its own (59). Bit 62 stands for
    // the extension XMF0, so .xmf needs the extra entry. For "a.mp3.txt" the extension is "txt",
    // and the MP3 bit doesn't help.
    const struct
    {
        const char* what;
        std::u16string name;
        std::uint64_t mask;
        std::vector<std::u16string> extra;
        bool allowed;
    } cases[] = {
        {"all ones admits anything", u"noextension", kAnyFileType, none, true},
        {"jpg bit, .jpeg", u"a.jpeg", bits({1}), none, true},
        {"jpg bit, .JPG", u"a.JPG", bits({1}), none, true},
        {"jpg bit, .jpe", u"a.jpe", bits({1}), none, false},
        {"xmf0 bit, .xmf", u"a.xmf", bits({62}), none, false},
        {"xmf0 bit, extra XMF", u"a.xmf", bits({62}), {u"xmf"}, true},
        {"extra star", u"a.anything", 0, {u"*"}, true},
        {"nothing", u"a.mp3", 0, none, false},
        {"mp3 bit", u"song.Mp3", bits({14}), none, true},
        {"last dot counts", u"a.mp3.txt", bits({14}), none, false},
        {"no extension, no star", u"README", bits({20}), none, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTypeAllowed(c.name, c.mask, c.extra), c.allowed) << c.what;
}

TEST(FileTypes, NamesFromOutsideAreOneComponent)
{
    // A name that passes can be joined to a folder path without leaving that folder. Only the
    // whole names "." and ".." are refused for their dots, so "..hidden" passes. The back slash
    // counts as a separator on every platform, and 0x7F counts as a control character.
    const struct
    {
        std::u16string name;
        bool ok;
    } cases[] = {
        {u"photo.jpg", true},
        {u"a;b.txt", true},
        {u"..hidden", true},
        {u"", false},
        {u".", false},
        {u"..", false},
        {u"a/b", false},
        {u"a\\b", false},
        {u"/etc", false},
        {u"line\nbreak", false},
        {u"bell\x07", false},
        {u"del\x7F", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOneComponent(c.name), c.ok) << std::string(c.name.begin(), c.name.end());
    // This is a separate check for characters that IsOneComponent isn't tested on here; a
    // semicolon passes both.
    EXPECT_TRUE(HasInvalidNameChar(u"a:b"));
    EXPECT_TRUE(HasInvalidNameChar(u"a|b"));
    EXPECT_FALSE(HasInvalidNameChar(u"a;b.txt"));
}

TEST(FileTypes, WavAndAmrSignatures)
{
    // Makes a header of the given size with the format tag at bytes 20 and 21, low byte first:
    // 0x0001 becomes 01 00.
    auto wav = [](std::uint16_t tag, std::size_t size) {
        std::vector<unsigned char> d(size, 0);
        const char head[] = "RIFF\0\0\0\0WAVEfmt ";
        // The literal holds 16 characters and a closing zero; the limit of 16 leaves that zero
        // out, and a smaller size cuts the copy to fit the buffer.
        std::copy(head, head + std::min<std::size_t>(16, size), d.begin());
        // Byte 21 exists only from 22 bytes on, so the 21-byte case stays without a tag.
        if (size >= 22) {
            d[20] = static_cast<unsigned char>(tag);
            d[21] = static_cast<unsigned char>(tag >> 8);
        }
        return d;
    };
    const struct
    {
        std::vector<unsigned char> data;
        bool handsetWav;
    } wavs[] = {{wav(0x0101, 22), true}, {wav(0x0101, 44), true}, {wav(0x0001, 44), false}, {wav(0x0101, 21), false}};
    for (const auto& c : wavs)
        EXPECT_EQ(IsHandsetWav(c.data.data(), c.data.size()), c.handsetWav) << c.data.size();
    // A null pointer must be refused before any byte is read, even though the size claims 100.
    EXPECT_FALSE(IsHandsetWav(nullptr, 100));

    // The closing new line is part of each signature: "#!AMR" without it is refused.
    const struct
    {
        std::string data;
        bool amr;
    } amrs[] = {{"#!AMR\n", true}, {"#!AMR-WB\n", true}, {"#!AMR_MC1.0\n", true}, {"#!AMR-WB_MC1.0\n", true},
        {"#!AMR", false}, {"RIFF....", false}, {"", false}};
    for (const auto& c : amrs)
        EXPECT_EQ(IsAmrData(reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size()), c.amr) << c.data;
}

TEST(FileTypes, ListRowsSortByTheirShownTexts)
{
    // Column 0 compares the names, 1 the byte counts, 2 and 3 the given texts. Direction 1 keeps
    // the result and -1 turns it; other values give 0. "B" (0x42) sorts before "a" (0x61) because
    // names keep their case. The low 32 bits of 5 << 32 are all zero, so a comparison cut to 32
    // bits would put that size below 1. Dates can be compared as text because the year comes
    // first.
    const struct
    {
        const char* what;
        int column, direction;
        std::u16string nameA;
        std::uint64_t sizeA;
        std::u16string textA, nameB;
        std::uint64_t sizeB;
        std::u16string textB;
        int expected;
    } cases[] = {
        {"names as text", 0, 1, u"b.txt", 1, u"", u"a.txt", 1, u"", 1},
        {"names turned", 0, -1, u"b.txt", 1, u"", u"a.txt", 1, u"", -1},
        {"names keep their case", 0, 1, u"B.txt", 1, u"", u"a.txt", 1, u"", -1},
        {"sizes as numbers", 1, 1, u"a", 2048, u"", u"b", 1025, u"", 1},
        {"sizes turned", 1, -1, u"a", 2048, u"", u"b", 1025, u"", -1},
        {"equal sizes are not told apart", 1, 1, u"a", 7, u"", u"b", 7, u"", 0},
        {"sizes above the 32-bit range", 1, 1, u"a", 5ull << 32, u"", u"b", 1, u"", 1},
        {"attributes upper-cased", 2, 1, u"a", 0, u"r/w", u"b", 0, u"R/D", 1},
        {"modified by its text, not its time", 3, 1, u"a", 0, u"2024/01/02 00:00:00", u"b", 0, u"2023/12/31 23:59:59",
            1},
        {"no direction: all equal", 0, 0, u"b", 0, u"", u"a", 0, u"", 0},
        {"an unknown direction: all equal", 0, 2, u"b", 0, u"", u"a", 0, u"", 0},
        {"an unknown column", 7, 1, u"b", 0, u"", u"a", 0, u"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            CompareListRows(c.nameA, c.sizeA, c.textA, c.nameB, c.sizeB, c.textB, c.column, c.direction), c.expected)
            << c.what;
}

TEST(FileTypes, ColumnTexts)
{
    // Zero shows the fallback text. Above 1024 an exact multiple shows one more: 2048 gives 3KB.
    // For 1047552, which is 1023 * 1024, that extra one reaches 1024 KB, shown as 1MB.
    const struct
    {
        std::uint64_t bytes;
        std::u16string text;
    } sizes[] = {{0, u"Unknown"}, {1, u"1Bytes"}, {1023, u"1023Bytes"}, {1024, u"1KB"}, {1025, u"2KB"}, {2048, u"3KB"},
        {1047552, u"1MB"}, {1048576, u"1MB"}, {1073741824, u"1GB"}, {std::uint64_t(5) << 30, u"5GB"}};
    for (const auto& c : sizes)
        EXPECT_EQ(SizeColumnText(c.bytes, u"Unknown"), c.text) << c.bytes;

    // Unlike the column text, this is a plain rounding up: 2048 gives 2, and 2^33 bytes give 2^23.
    const struct
    {
        std::uint64_t bytes, kb;
    } kbs[] = {{0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {2048, 2}, {std::uint64_t(1) << 33, std::uint64_t(1) << 23}};
    for (const auto& c : kbs)
        EXPECT_EQ(KilobytesRoundedUp(c.bytes), c.kb) << c.bytes;

    // 0x01 is R, 0x02 adds W and 0x04 adds D. Without 0x01 the others don't count, so 0x06 is
    // unknown; the higher bits in 0x1F change nothing.
    const struct
    {
        std::uint32_t permission;
        std::u16string text;
    } attributes[] = {{0, u"Unknown"}, {0x01, u"R"}, {0x03, u"R/W"}, {0x05, u"R/D"}, {0x07, u"R/W/D"},
        {0x06, u"Unknown"}, {0x1F, u"R/W/D"}};
    for (const auto& c : attributes)
        EXPECT_EQ(AttributeText(c.permission, u"Unknown"), c.text) << c.permission;

    const char* previous = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv; later the pointer is only
    // tested for null.
    const std::string saved = previous ? previous : "";
    // The expected texts are in UTC whatever the machine's zone. Use only EXPECT from here on: a
    // failing ASSERT would return before the zone is restored.
    setenv("TZ", "UTC", 1);
    tzset();
    // -1 means no date, while 0 is a real time and shows 1970.
    EXPECT_EQ(DateText(-1, u"Unknown"), u"Unknown");
    EXPECT_EQ(DateText(1744632005, u"Unknown"), u"2025/04/14 12:00:05");
    EXPECT_EQ(DateText(0, u"Unknown"), u"1970/01/01 00:00:00");

    // A row makes its attributes and date texts from its object when they
    // are first shown, not when it is listed: the object as it is then.
    const std::u16string unknown = LoadText(dossola::ids::kUnknownText);
    // The row's text methods take no fallback argument, so the expected text is loaded from the
    // resources.
    const struct
    {
        std::uint32_t permission, date;
        std::u16string attributes, shownDate;
    } rows[] = {{0x07, 1744632005u, u"R/W/D", u"2025/04/14 12:00:05"}, {0x01, 0, u"R", u"1970/01/01 00:00:00"},
        {0x06, 0xFFFFFFFFu, unknown, unknown}};
    for (const auto& c : rows) {
        // Each case needs a new row, since a row keeps the texts it has once made.
        CHandSetFile row;
        EXPECT_EQ(row.obj.tDate, 0xFFFFFFFFu) << "a new row's date is unknown";
        row.obj.dwPermission = c.permission;
        row.obj.tDate = c.date;
        EXPECT_EQ(row.attributeText(), c.attributes) << c.permission;
        EXPECT_EQ(row.dateText(), c.shownDate) << c.date;
        // 0x1F would read "R/W/D" if the text were made again, so the rows showing "R" and the
        // unknown text prove that it is kept.
        row.obj.dwPermission = 0x1F;
        EXPECT_EQ(row.attributeText(), c.attributes) << "made once, kept while the row lives";
    }

    // An unset TZ isn't the same as an empty one, so it is removed again rather than set to an
    // empty string.
    if (previous)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // Makes the C library take up the restored zone for the tests that follow in this process.
    tzset();
}

} // namespace
