// The rules that pick what opens a file: check-byte patterns against bytes,
// type pairs matched exactly and loosely, the candidate order, and how the
// rendering of a filter's pins adds up.
#include "modules/Reelhouse/graph/SourceRules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace reelhouse;

namespace {

// Stands in for a file: the lambda captures its own copy of the bytes, so the reader stays usable
// after the vector passed in is gone.
ByteReader bytesReader(std::vector<std::uint8_t> bytes)
{
    return [bytes](std::int64_t offset, std::size_t count) -> std::optional<std::vector<std::uint8_t>> {
        // A negative offset is turned into a position from the start. With the 16 bytes used
        // below, -2 becomes 14, while -20 becomes -4 and is turned away by the next check.
        std::int64_t at = offset < 0 ? static_cast<std::int64_t>(bytes.size()) + offset : offset;
        // A read is all or nothing. One that ends exactly at the last byte passes (14 + 2 = 16),
        // but 14 + 4 = 18 runs past 16 and gives nullopt, not a shortened result.
        if (at < 0 || at + static_cast<std::int64_t>(count) > static_cast<std::int64_t>(bytes.size()))
            return std::nullopt;
        return std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + static_cast<std::int64_t>(count));
    };
}

TEST(CheckBytes, PatternsAgainstAFilesBytes)
{
    // "RIFF", size, "AVI " ... ending in 0xAB 0xCD.
    const std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F', 1, 2, 3, 4, 'A', 'V', 'I', ' ', 0x10, 0x3F, 0xAB, 0xCD};
    struct Case
    {
        const char* pattern;
        bool matches;
        const char* why;
    };
    // A pattern is a run of offset, count, mask, value quadruples, and all of them have to match.
    // The mask is applied to the file's byte and not to the value: at 13, 0x3F under F0 gives 30
    // and matches, while under 0F it gives 0F, which differs from the 3F asked for. Malformed
    // patterns and reads out of range are plain mismatches.
    const Case cases[] = {
        {"0,4,,52494646", true, "an empty mask is all F"},
        {"0,4,FFFFFFFF,52494646,8,4,,41564920", true, "two quadruples"},
        {"0,4,,52494646,8,4,,41564921", false, "the second differs"},
        {"-2,2,,ABCD", true, "a negative offset counts from the end"},
        {"-4,2,,ABCD", false, "from the end, but the wrong place"},
        {"12,1,F0,10", true, "the mask clears the low bits"},
        {"13,1,F0,30", true, "0x3F masked with F0"},
        {"13,1,F,3F", true, "a one-digit mask filled up to FF"},
        {"13,1,0,3F", false, "a one-digit mask 0 filled up to 0F"},
        {"0,2,FF,5249", true, "a mask shorter than the value is filled up with F"},
        {"0,4,,5249464", false, "an odd value"},
        {"0,4,,524946", false, "a value not twice the count"},
        {",4,,52494646", false, "an empty offset"},
        {"0,,,52494646", false, "an empty count"},
        {"0,4,,52494646,8", false, "an item left over"},
        {"14,4,,ABCD0000", false, "past the end"},
        {"-20,2,,5249", false, "before the start"},
        {"0,4,,5249464G", false, "not hexadecimal"},
        {"x,4,,52494646", false, "an offset that is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        SCOPED_TRACE(c.why);
        // EXPECT, not ASSERT, so one failing pattern doesn't hide the ones after it; the two
        // traces name the row.
        EXPECT_EQ(CheckBytes(bytesReader(file), c.pattern), c.matches);
    }
}

TEST(CheckBytes, ReadsARealFileFromEitherEnd)
{
    const char* root = std::getenv("VERDIGO_ROOT");
    // getenv gives null when the variable is unset; the file then goes into the current directory.
    const auto path = std::filesystem::path(root ? root : ".") / "pattern.bin";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the readers below open the file. The space after \xA3 also ends the hex escape.
    std::ofstream(path, std::ios::binary) << "\x1A\x45\xDF\xA3 middle bytes END";
    EXPECT_TRUE(CheckBytes(FileByteReader(path.string()), "0,4,,1A45DFA3,-3,3,,454E44"));
    EXPECT_FALSE(CheckBytes(FileByteReader(path.string()), "0,4,,1A45DFA4"));
    // Nothing creates none.bin: a file that can't be opened has to count as a mismatch.
    EXPECT_FALSE(CheckBytes(FileByteReader((path.parent_path() / "none.bin").string()), "0,1,,1A"));
}

TEST(TypesMatch, ExactAndLoose)
{
    const std::vector<TypePair> mpegVideo = {{"video", "mpeg1"}};
    const std::vector<TypePair> anyVideo = {{"video", ""}};
    const std::vector<TypePair> audio = {{"audio", "pcm"}};
    const std::vector<TypePair> nothing = {{"", ""}};
    struct Case
    {
        const char* what;
        const std::vector<TypePair>& candidate;
        const std::vector<TypePair>& pin;
        bool exact;
        bool loose;
    };
    // An empty string is the null type. Loosely it matches whatever stands opposite; exactly it
    // matches nothing, not even another empty one, as the third row shows.
    const Case cases[] = {
        {"the same pair", mpegVideo, mpegVideo, true, true},
        {"a null subtype", anyVideo, mpegVideo, false, true},
        {"a null subtype on both sides", anyVideo, anyVideo, false, true},
        {"other major types", mpegVideo, audio, false, false},
        {"all null", nothing, audio, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TypesMatch(c.candidate, c.pin, true), c.exact);
        EXPECT_EQ(TypesMatch(c.candidate, c.pin, false), c.loose);
    }
    // One shared pair is enough, even though the first pairs on the two sides differ.
    EXPECT_TRUE(TypesMatch({{"audio", "mp3"}, {"video", "mpeg1"}}, {{"stream", ""}, {"video", "mpeg1"}}, true));
}

TEST(CandidateList, OrderedByGroupMeritExactnessThenInsertion)
{
    CandidateList list;
    auto candidate = [](const char* clsid, std::uint64_t merit, const char* moniker = "") {
        FilterCandidate c;
        c.clsid = clsid;
        c.name = clsid;
        c.merit = merit;
        c.moniker = moniker;
        return c;
    };
    EXPECT_TRUE(list.Insert(candidate("async-source", kDefaultMerit), 9, false));
    EXPECT_TRUE(list.Insert(candidate("url-reader", kDefaultMerit), 6, false));
    EXPECT_TRUE(list.Insert(candidate("low", kDefaultMerit), 0, false));
    EXPECT_TRUE(list.Insert(candidate("high", 0x6000000000ULL), 0, false));
    EXPECT_TRUE(list.Insert(candidate("low-exact", kDefaultMerit), 0, true));
    // One below the default merit: Insert still accepts it, but Sorted leaves it out, so it is
    // missing from the order expected below.
    EXPECT_TRUE(list.Insert(candidate("unwanted", kDefaultMerit - 1), 0, true));
    EXPECT_TRUE(list.Insert(candidate("by-bytes", kDefaultMerit), 7, false));
    // The same class twice in one group is tried once; in another group again.
    EXPECT_FALSE(list.Insert(candidate("by-bytes", 0x8000000000ULL), 7, true));
    EXPECT_TRUE(list.Insert(candidate("by-bytes", kDefaultMerit), 9, false));
    // The same moniker, though without a class id.
    EXPECT_TRUE(list.Insert(candidate("", kDefaultMerit, "@device:x"), 4, false));
    EXPECT_FALSE(list.Insert(candidate("", kDefaultMerit, "@device:x"), 4, false));
    // No class id and no moniker: never equal to another.
    EXPECT_TRUE(list.Insert(candidate("", kDefaultMerit), 5, false));
    EXPECT_TRUE(list.Insert(candidate("", kDefaultMerit), 5, false));

    std::vector<std::string> order;
    for (const FilterCandidate& c : list.Sorted())
        order.push_back(c.moniker.empty() ? c.clsid : c.moniker);
    // Lower groups come first. In group 0 the higher merit beats an exact match, and at equal
    // merit the exact one passes "low", which was inserted earlier. In group 9 everything ties, so
    // insertion order decides. The refused second "by-bytes" leaves the entry in group 7 as it
    // was.
    EXPECT_EQ(order,
        (std::vector<std::string>{
            "high", "low-exact", "low", "@device:x", "", "", "url-reader", "by-bytes", "async-source", "by-bytes"}));
}

TEST(RenderResult, HowAFiltersPinsAddUp)
{
    struct Case
    {
        int tried, succeeded;
        std::int32_t result;
    };
    // No pins tried has a result of its own, apart from pins tried without success. Three of three
    // gives 0, none of two is a failure, and one of three is partial.
    for (const Case& c :
        {Case{0, 0, kRenderNothingTried}, Case{3, 3, 0}, Case{2, 0, kCannotRender}, Case{3, 1, kRenderPartial}}) {
        SCOPED_TRACE(c.tried);
        EXPECT_EQ(RenderResult(c.tried, c.succeeded), c.result);
    }
    // A leading tilde in the pin's name keeps it from being rendered.
    EXPECT_FALSE(PinIsRendered(u"~Stream 1"));
    EXPECT_TRUE(PinIsRendered(u"Output"));
}

} // namespace
