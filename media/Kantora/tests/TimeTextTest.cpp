/*
 * Pins down the text form of clip times, such as "61.500-65.20", in both directions and against
 * real audio. clipTimeText turns milliseconds into text, SEditList::add reads text back into
 * seconds and microseconds and also settles the source path, and validateTimes judges the outcome
 * against an indexed MP3. The tests walk tables of cases, with SCOPED_TRACE naming the row in a
 * failure.
 */
#include "media/Kantora/Mp3ClipWriter.h"
#include "media/Kantora/tests/Mp3Fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace kantora::test;

TEST(TimeTextTest, ClipTimesBecomeTimeTexts)
{
    const struct
    {
        std::uint32_t start, end;
        const char* timeText;
    } cases[] = {
        {0, 0, "0.0-0.0"},
        {61500, 65020, "61.500-65.20"}, // milliseconds unpadded
        {999, 1001, "0.999-1.1"},
        {4294967295u, 4294967295u, "4294967.295-4294967.295"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeText);
        EXPECT_EQ(kantora::clipTimeText(c.start, c.end), c.timeText);
    }
}

TEST(TimeTextTest, TimeTextsAreReadAsTimes)
{
    // An open end is this value in the seconds with 0 microseconds. Oversized numbers stop at the
    // same value, so a huge end time cannot be told from "to the end".
    constexpr std::int32_t kEnd = kantora::kToEnd;
    const struct
    {
        const char* timeText;
        // Seconds, then microseconds at 1000 for each millisecond in the text: the "20" of "65.20"
        // gives 20000, while the "1234" of "3.1234" is capped first and gives 999000.
        kantora::SMP3Time start, end;
    } cases[] = {
        {"61.500-65.20", {61, 500000}, {65, 20000}},
        {"1:02.5-1:03", {62, 5000}, {63, 0}}, // "m:" minutes; ".5" is 5 ms
        {"3.1234-4", {3, 999000}, {4, 0}}, // milliseconds capped at 999
        {"-7", {0, 0}, {7, 0}}, // no start
        {"12", {12, 0}, {kEnd, 0}}, // no "-": to the end
        {"5.0-0.0", {5, 0}, {kEnd, 0}}, // end 0: to the end
        {"1-2-3", {1, 0}, {3, 0}}, // the end follows the last "-"
        {"99999999-99999999", {kEnd, 0}, {kEnd, 0}}, // huge numbers stop at the end mark
        {"", {0, 0}, {kEnd, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeText);
        kantora::SEditList list;
        list.add("a.mp3", c.timeText);
        // Stops the test here if add took no entry, since entries[0] below would then read past
        // the end.
        ASSERT_EQ(list.entries.size(), 1u);
        const kantora::SEditEntry& entry = list.entries[0];
        EXPECT_EQ(entry.timeText, c.timeText);
        EXPECT_EQ(entry.start.seconds, c.start.seconds);
        EXPECT_EQ(entry.start.micros, c.start.micros);
        EXPECT_EQ(entry.end.seconds, c.end.seconds);
        EXPECT_EQ(entry.end.micros, c.end.micros);
    }
}

TEST(TimeTextTest, IndexFileNamesBecomeTheirSource)
{
    const struct
    {
        const char* path;
        const char* source;
    } cases[] = {
        {"C:\\music\\song.tps", "C:/music/song.mp3"}, {"/music/song.lvl", "/music/song.mp3"},
        {"/music/song.mp3", "/music/song.mp3"},
        {"/music.tps/song", "/music.tps/song"}, // a dot in the folder is no extension
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        kantora::SEditList list;
        list.add(c.path, "0.0-1.0");
        EXPECT_EQ(list.entries.at(0).path, c.source);
    }
}

TEST(TimeTextTest, ValidationTextsAgainstTheIndex)
{
    const auto folder = workFolder();
    const std::string source = (folder / "fixture.mp3").string();
    writeFile(source, frames(100)); // 2.6122 s of audio
    auto builder = kantora::Mp3IndexBuilder::open(source);
    ASSERT_TRUE(builder);
    // Each step does part of the indexing; the loop runs until step reports that it is done.
    while (!builder->step()) { }
    // The builder is gone before the cases run. validateTimes gets just the path, the text and the
    // times, so it has to find what it needs through the path.
    builder.reset();

    const std::string missing = (folder / "missing.mp3").string();
    const struct
    {
        const char* name;
        std::string path;
        const char* timeText;
        // No value means the times are accepted; otherwise this is the exact message, quoting the
        // path and the time text.
        std::optional<std::string> text;
    } cases[] = {
        {"inside the audio", source, "0.500-2.0", std::nullopt},
        {"to the end", source, "1.0-0.0", std::nullopt},
        {"end before start", source, "2.0-1.0", "file '" + source + "', start time is larger than end time '2.0-1.0'"},
        {"no source", missing, "0.0-1.0", "file name '" + missing + "' invalid"},
        {"start beyond the audio", source, "5.0-6.0", "file '" + source + "', bad start time '5.0-6.0'"},
        {"end beyond the audio", source, "1.0-9.0", "file '" + source + "', bad end time '1.0-9.0'"},
        {"start at the very end", source, "2.612-0.0", "file '" + source + "', bad end time '2.612-0.0'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kantora::SEditList list;
        list.add(c.path, c.timeText);
        const kantora::SEditEntry& entry = list.entries.at(0);
        EXPECT_EQ(kantora::validateTimes(entry.path, entry.timeText, entry.start, entry.end), c.text);
    }
}

} // namespace
