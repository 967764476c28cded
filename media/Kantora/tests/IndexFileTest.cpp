/*
 * Builds .tps indexes from generated MP3 streams and compares them byte for byte with indexes put
 * together here word by word. expectedIndex() gives the expected bytes, and buildIndex() drives
 * Mp3IndexBuilder until it is done; the tests then read, damage, open and search the result.
 * Expected offsets and times follow from frames of 417 bytes and 26122 us. An index must be built
 * before it can be opened, and a refused one is gone from disk.
 */
#include "media/Kantora/Mp3IndexFile.h"
#include "media/Kantora/tests/Mp3Fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace kantora::test;
using kantora::FilePtr;

// Appends the value high byte first, so 3 becomes 00 00 00 03; the damage cases rely on this
// order.
void put(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// One seek point of eight bytes: a byte offset in the source, and how many microseconds after the
// whole second its frame starts. The second itself follows from the position in the table. The
// final entry has the high bit of micros set.
struct Entry
{
    std::uint32_t offset;
    std::uint32_t micros;
};

// The index file of a stream of 128 kbit/s MPEG-1 Layer III frames, as written.
Bytes expectedIndex(std::uint32_t frameCount, std::uint32_t bytes, std::initializer_list<Entry> entries,
    std::uint32_t seconds, std::uint32_t micros)
{
    Bytes out;
    put(out, 0xFFFFFFFF); // marker
    put(out, 3); // format version
    put(out, 128); // smallest bit rate
    put(out, 128); // largest bit rate
    put(out, 128 * frameCount); // sum of bit rates
    put(out, bytes);
    put(out, frameCount);
    put(out, seconds);
    put(out, micros);
    put(out, 0); // MPEG-1
    put(out, 3); // Layer III
    for (std::uint32_t index = 0; index < 16; ++index)
        put(out, index == 9 ? frameCount : 0); // frames per bit-rate index
    // The 27 words before this make 108 bytes, so the entry for second n lies at 108 + 8 * n.
    for (const Entry& entry : entries) {
        put(out, entry.offset);
        put(out, entry.micros);
    }
    return out;
}

std::string buildIndex(const std::filesystem::path& source, int* steps = nullptr)
{
    auto builder = kantora::Mp3IndexBuilder::open(source.string());
    EXPECT_TRUE(builder);
    // EXPECT_TRUE does not leave the function, and ASSERT_TRUE cannot be used where a value is
    // returned, hence the separate return.
    if (!builder)
        return {};
    // The call of step() that returns true finishes the index but never reaches the loop body, so
    // counting starts at 1.
    int count = 1;
    while (!builder->step())
        ++count;
    if (steps)
        *steps = count;
    return builder->indexPath();
}

TEST(IndexFileTest, FixtureIndexByteForByte)
{
    const auto folder = workFolder();
    const auto source = folder / "fixture.mp3";
    writeFile(source, frames(100));
    int steps = 0;
    const std::string path = buildIndex(source, &steps);
    EXPECT_EQ(path, (folder / "fixture.tps").string());
    EXPECT_EQ(steps, 3); // one step per second of audio, the last one to the end
    // Second 1 starts with frame 39 (39 * 26122 us), second 2 with frame 77.
    const Bytes expected = expectedIndex(
        100, 41700, {{0, 0}, {39 * 417, 18758}, {77 * 417, 11394}, {41700, 612200 | 0x80000000u}}, 2, 612200);
    EXPECT_EQ(readFile(path), expected);
    // A valid index is not built again.
    EXPECT_FALSE(kantora::Mp3IndexBuilder::open(source.string()));
}

TEST(IndexFileTest, LeadingTagsXingAndTrailingTag)
{
    const auto folder = workFolder();
    struct Case
    {
        const char* name;
        Bytes file;
        Bytes index;
    };
    const Bytes lead = concat({Bytes{'I', 'D', '3'}, Bytes(297, 0x20)});
    // The first three cases hold the same 100 frames, so their times agree and only offsets and
    // byte totals move. With the trailing tag the final offset is 41700 + 128 = 41828, while the
    // byte total stays 41700.
    const Case cases[] = {
        {"a leading tag of 300 bytes moves entry 0", concat({lead, frames(100)}),
            expectedIndex(100, 42000,
                {{300, 0}, {300 + 39 * 417, 18758}, {300 + 77 * 417, 11394}, {42000, 612200 | 0x80000000u}}, 2,
                612200)},
        {"a leading Xing frame is entry 0 and counts as bytes, not as a frame",
            concat({xingFrame(100, 41700), frames(100)}),
            expectedIndex(100, 42117,
                {{0, 0}, {417 + 39 * 417, 18758}, {417 + 77 * 417, 11394}, {42117, 612200 | 0x80000000u}}, 2, 612200)},
        {"a trailing ID3v1 tag is left out of the last frame", concat({frames(100), id3v1Tag()}),
            expectedIndex(
                100, 41700, {{0, 0}, {39 * 417, 18758}, {77 * 417, 11394}, {41828, 612200 | 0x80000000u}}, 2, 612200)},
        {"no frame at all: only the final entry", Bytes(3000, 0x20),
            [] {
                // Four words set here and 23 zeros make the 27 header words. With no frame
                // counted, the smallest and largest bit rates hold 1000000 and 0xFFFFFFFF.
                Bytes index;
                put(index, 0xFFFFFFFF);
                put(index, 3);
                put(index, 1000000);
                put(index, 0xFFFFFFFF);
                for (int i = 0; i < 23; ++i)
                    put(index, 0);
                put(index, 3000);
                put(index, 0x80000000u);
                return index;
            }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = folder / "song.mp3";
        // open() gives nothing when a valid index exists, so one left by the previous case could
        // block this build.
        std::filesystem::remove(folder / "song.tps");
        writeFile(source, c.file);
        EXPECT_EQ(readFile(buildIndex(source)), c.index);
    }
}

TEST(IndexFileTest, DamagedIndexFilesAreRefused)
{
    const auto folder = workFolder();
    const auto source = folder / "fixture.mp3";
    writeFile(source, frames(100));
    const Bytes good = readFile(buildIndex(source));
    struct Case
    {
        const char* name;
        Bytes index;
    };
    Bytes wrongMarker = good;
    wrongMarker[0] = 0;
    Bytes versionZero = good;
    versionZero[7] = 0;
    // The good index has 140 bytes: 108 of header and four entries of 8. The two cuts leave 132
    // bytes, whose last entry lacks the high bit, and 137, which end within an entry.
    const Case cases[] = {
        {"empty", {}},
        {"header only", slice(good, 0, 108)},
        {"cut before the final entry", slice(good, 0, good.size() - 8)},
        {"cut inside the final entry", slice(good, 0, good.size() - 3)},
        {"wrong marker", wrongMarker},
        {"version 0", versionZero},
    };
    const auto path = folder / "fixture.tps";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.index);
        EXPECT_FALSE(kantora::openIndex(source.string()));
        EXPECT_FALSE(std::filesystem::exists(path)); // deleted, so it is built again
    }
    // A source that grew no longer fits its index.
    writeFile(path, good);
    EXPECT_TRUE(kantora::openIndex(source.string()));
    writeFile(source, concat({frames(100), frames(1)}));
    EXPECT_FALSE(kantora::openIndex(source.string()));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(IndexFileTest, LookupAndSeek)
{
    const auto folder = workFolder();
    const auto source = folder / "fixture.mp3";
    writeFile(source, frames(100));
    buildIndex(source);
    FilePtr index = kantora::openIndex(source.string());
    ASSERT_TRUE(index);
    const auto end = kantora::readIndexEnd(index.get());
    ASSERT_TRUE(end);
    EXPECT_EQ(end->offset, 41700u);
    EXPECT_EQ(end->seconds, 2u); // the last whole second with an entry
    EXPECT_EQ(end->micros, 612200u);
    EXPECT_FALSE(kantora::lookupSecond(index.get(), 3)); // the final entry
    EXPECT_FALSE(kantora::lookupSecond(index.get(), 4000000));

    FilePtr file(std::fopen(source.c_str(), "rb"));
    struct Case
    {
        kantora::SMP3Time target;
        long position;
        kantora::SMP3Time reached;
    };
    // A seek lands on the first frame starting at or after the target. For 0.5 s, frame 19 starts
    // too early at 496318 us, so frame 20 at 522440 us is taken. For 2.5 s, the entry of second 2
    // gives frame 77, and 19 more frames lead to frame 96.
    const Case cases[] = {
        {{0, 0}, 0, {0, 0}},
        {{1, 0}, 39 * 417, {1, 18758}},
        {{0, 500000}, 20 * 417, {0, 522440}},
        // Second 2, then frames up to 2.5 s.
        {{2, 500000}, 96 * 417, {2, 507712}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.seconds * 1000 + c.target.micros / 1000);
        const auto reached = kantora::seekTime(file.get(), index.get(), c.target, 0);
        ASSERT_TRUE(reached);
        EXPECT_EQ(std::ftell(file.get()), c.position);
        EXPECT_EQ(reached->seconds, c.reached.seconds);
        EXPECT_EQ(reached->micros, c.reached.micros);
    }
    // The audio ends at 100 * 26122 = 2612200 us, so neither 3 s nor 2.7 s has a frame.
    EXPECT_FALSE(kantora::seekTime(file.get(), index.get(), {3, 0}, 0));
    EXPECT_FALSE(kantora::seekTime(file.get(), index.get(), {2, 700000}, 0)); // past the last frame
}

TEST(IndexFileTest, IndexPathAndFolder)
{
    const auto folder = workFolder();
    EXPECT_EQ(kantora::indexPathFor((folder / "a.song.mp3").string()), (folder / "a.song.tps").string());
    EXPECT_EQ(kantora::indexPathFor((folder / "plain").string()), (folder / "plain.tps").string());
    const auto other = folder / "indexes";
    std::filesystem::create_directory(other);
    // The setting replaces the source's own folder in later calls; just the file name is kept.
    kantora::setIndexFolder(other.c_str());
    EXPECT_EQ(kantora::indexPathFor("/somewhere/else/x.mp3"), (other / "x.tps").string());
    kantora::setIndexFolder("");
}

} // namespace
