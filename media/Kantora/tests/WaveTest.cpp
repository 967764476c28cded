/*
 * Checks CSxWave and CSxMemFile on files built byte by byte. wave() turns a WaveShape into a WAV
 * image whose header may disagree with its contents, the tests write that image to a work folder,
 * and CSxWave then loads, measures or saves it. The same builder supplies the expected bytes for
 * Save, so a change to its plain layout changes both sides of those comparisons. The last test
 * covers CSxMemFile by itself, as a file on disk and as plain memory.
 */
#include "media/Kantora/CSxWave.h"

#include "compat/mfc/CFile.h"
#include "media/Kantora/tests/Mp3Fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using namespace kantora::test;

// Appends the low size bytes of value, lowest first, as WAV fields are stored.
void put(Bytes& out, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The defaults describe 100 frames of 16-bit stereo: 400 bytes at 4 bytes a frame, 12.5 ms at 8000
// Hz. The fields are not derived from one another, so a case that changes the channels or bits has
// to set blockAlign to match.
struct WaveShape
{
    std::uint32_t fmtSize = 16;
    std::uint32_t tag = 1;
    std::uint32_t channels = 2;
    std::uint32_t rate = 8000;
    std::uint32_t blockAlign = 4;
    std::uint32_t bits = 16;
    // The size the data chunk claims; it differs from present where a case needs a header that
    // does not match the file.
    std::uint32_t dataSize = 400;
    std::uint32_t present = 400; // PCM bytes actually in the file
    std::uint8_t fill = 0;
    Bytes between; // chunks between the format and the data
};

Bytes wave(const WaveShape& s)
{
    Bytes out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // Counts the plain layout and the PCM present, but not extra fmt bytes or chunks in between.
    // Those cases load all the same, so Load does not depend on this number.
    put(out, 36 + s.present, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(out, s.fmtSize, 4);
    put(out, s.tag, 2);
    put(out, s.channels, 2);
    put(out, s.rate, 4);
    put(out, s.rate * s.blockAlign, 4);
    put(out, s.blockAlign, 2);
    put(out, s.bits, 2);
    // Pads the fmt chunk to its stated size. fmtSize must be at least 16, since the subtraction is
    // unsigned and would wrap to a huge count.
    out.insert(out.end(), s.fmtSize - 16, 0);
    out.insert(out.end(), s.between.begin(), s.between.end());
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(out, s.dataSize, 4);
    out.insert(out.end(), s.present, s.fill);
    return out;
}

// frames is compared only when ok is set. reportedTag is what the caller's zeroed variable must
// hold after Load: it stays 0 even for PCM and becomes 3 for the floating point file.
struct LoadCase
{
    const char* name;
    Bytes file;
    bool ok;
    std::uint32_t frames;
    std::uint32_t reportedTag;
};

TEST(WaveTest, LoadRules)
{
    Bytes noRiff = wave({});
    noRiff[0] = 'X';
    Bytes noData = wave({});
    // In the plain layout the data id starts at 36: 12 bytes of RIFF header, 8 of fmt header and
    // 16 of fmt fields.
    noData[36] = 'X';
    const Bytes list = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
    // The size says 3, but a zero byte pads the chunk, so the next one starts 12 bytes on, not 11.
    const Bytes odd = {'f', 'a', 'c', 't', 3, 0, 0, 0, 1, 2, 3, 0};
    // Claims 0xFFFFFFF0 bytes. Its body starts at offset 44, and in 32 bits 44 + 0xFFFFFFF0 wraps
    // to 28, back inside the file, so the end has to be checked without that wrap.
    const Bytes huge = {'j', 'u', 'n', 'k', 0xF0, 0xFF, 0xFF, 0xFF};
    const LoadCase cases[] = {
        {"plain PCM", wave({}), true, 100, 0},
        {"an 18-byte fmt chunk", wave({.fmtSize = 18}), true, 100, 0},
        {"a 17-byte fmt chunk", wave({.fmtSize = 17}), false, 0, 0},
        {"floating point reports its tag", wave({.tag = 3}), false, 0, 3},
        {"not RIFF", noRiff, false, 0, 0},
        {"no data chunk", noData, false, 0, 0},
        {"shorter than 16 bytes", slice(wave({}), 0, 15), false, 0, 0},
        {"header cut before the data size", slice(wave({}), 0, 40), false, 0, 0},
        {"empty file", Bytes(), false, 0, 0},
        {"block align 0", wave({.blockAlign = 0}), false, 0, 0},
        {"no channels", wave({.channels = 0}), false, 0, 0},
        {"rate 0", wave({.rate = 0}), false, 0, 0},
        {"a data size past the end counts the bytes present", wave({.dataSize = 100000, .present = 402}), true, 100, 0},
        {"a LIST chunk before the data", wave({.fill = 0x5A, .between = list}), true, 100, 0},
        {"an odd-sized chunk padded to even", wave({.fill = 0x5A, .between = odd}), true, 100, 0},
        {"a chunk claiming more than the file", wave({.between = huge}), false, 0, 0},
    };
    const auto path = workFolder() / "sound.wav";
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.file);
        // By path, and through a file the caller opened.
        for (const bool byFile : {false, true}) {
            SCOPED_TRACE(byFile ? "CFile" : "path");
            CSxWave sound;
            std::uint32_t tag = 0;
            CFile file;
            if (byFile) {
                ASSERT_TRUE(file.Open(path, CFile::modeRead));
                EXPECT_EQ(sound.Load(&file, &tag), c.ok);
            } else {
                EXPECT_EQ(sound.Load(path.c_str(), &tag), c.ok);
            }
            EXPECT_EQ(tag, c.reportedTag);
            if (c.ok) {
                // Only whole frames count: the case with 402 bytes present gives 100 frames and
                // leaves 2 bytes over.
                EXPECT_EQ(sound.GetSamples(), c.frames);
                // 12.5 ms is cut to whole milliseconds.
                EXPECT_EQ(sound.GetPlayTime(), 12u); // 100 frames at 8000 Hz
                EXPECT_EQ(sound.GetBytesPerSecond(), 32000u);
                std::uint32_t available = 0;
                const unsigned char* pcm = sound.GetPCMData(0, &available);
                ASSERT_NE(pcm, nullptr);
                // The PCM bytes in a file are all alike, so the last byte of the file is also the
                // first sample byte. With the 0x5A fill, a start inside the chunk before the data
                // would show another value.
                EXPECT_EQ(pcm[0], c.file.back()) << "the data start where the data chunk says";
            }
        }
    }
    CSxWave sound;
    EXPECT_FALSE(sound.Load((workFolder() / "missing.wav").c_str(), nullptr));
    CFile closed;
    EXPECT_FALSE(sound.Load(&closed, nullptr));
    // The cast picks the CFile overload; a bare nullptr would fit the path version as well.
    EXPECT_FALSE(sound.Load(static_cast<CFile*>(nullptr), nullptr));
}

TEST(WaveTest, SaveWritesAPlainHeaderAndTheFrames)
{
    const auto folder = workFolder();
    // The input has an 18-byte fmt chunk and 3 bytes after its 400 data bytes. Save writes
    // neither: the result is the 44-byte header and 400 bytes.
    Bytes file = wave({.fmtSize = 18, .dataSize = 400, .present = 403, .fill = 7});
    writeFile(folder / "in.wav", file);
    CSxWave sound;
    ASSERT_TRUE(sound.Load((folder / "in.wav").c_str(), nullptr));
    ASSERT_TRUE(sound.Save((folder / "out.wav").c_str()));
    EXPECT_EQ(readFile(folder / "out.wav"), wave({.fill = 7}));

    // Through an open file: the header and frames go where the file stands.
    {
        CFile out;
        ASSERT_TRUE(out.Open(folder / "file.wav", CFile::modeCreate | CFile::modeWrite));
        // Moves the file position to 4, so a Save that went back to the start would overwrite
        // these bytes.
        ASSERT_TRUE(out.Write("lead", 4));
        ASSERT_TRUE(sound.Save(&out));
        ASSERT_TRUE(out.Close());
        EXPECT_EQ(readFile(folder / "file.wav"), concat({Bytes{'l', 'e', 'a', 'd'}, wave({.fill = 7})}));
        EXPECT_FALSE(sound.Save(&out)); // closed
    }
    EXPECT_FALSE(sound.Save((folder / "no-such-folder" / "x.wav").c_str()));

    // The copy must carry the PCM data too, as the saved file is compared byte for byte.
    CSxWave copy(sound);
    EXPECT_EQ(copy.GetSamples(), 100u);
    ASSERT_TRUE(copy.Save((folder / "copy.wav").c_str()));
    EXPECT_EQ(readFile(folder / "copy.wav"), wave({.fill = 7}));
}

TEST(WaveTest, PeaksAndRanges)
{
    const auto folder = workFolder();
    struct Case
    {
        const char* name;
        WaveShape shape;
    };
    const Case silences[] = {
        {"8-bit silence", {.channels = 1, .blockAlign = 1, .bits = 8, .dataSize = 800, .present = 800, .fill = 128}},
        {"16-bit silence", {.fill = 0}},
    };
    for (const Case& c : silences) {
        SCOPED_TRACE(c.name);
        writeFile(folder / "s.wav", wave(c.shape));
        CSxWave sound;
        ASSERT_TRUE(sound.Load((folder / "s.wav").c_str(), nullptr));
        unsigned char buffer[1024];
        // Goes in as the room in the buffer and comes back as the bytes written, so it has to be
        // set again before each call.
        int length = sizeof buffer;
        ADIV peaks[2];
        ASSERT_TRUE(sound.GetWaveData(0, 10, buffer, &length, &peaks));
        EXPECT_EQ(length, 80 * static_cast<int>(c.shape.blockAlign)); // 10 ms at 8000 Hz
        for (unsigned ch = 0; ch < c.shape.channels; ++ch) {
            // Set even for silence: it tells that the peak was filled in, not that there was
            // sound.
            EXPECT_TRUE(peaks[ch].bChanged);
            EXPECT_EQ(peaks[ch].nMax, 0);
            EXPECT_EQ(peaks[ch].nMin, 0);
        }
    }

    writeFile(folder / "s.wav", wave({}));
    CSxWave sound;
    ASSERT_TRUE(sound.Load((folder / "s.wav").c_str(), nullptr));
    unsigned char buffer[1024];
    int length = sizeof buffer;
    // The end millisecond counts when it equals the start: 5 to 5 gives 8 frames of 4 bytes.
    ASSERT_TRUE(sound.GetWaveData(5, 5, buffer, &length, nullptr));
    EXPECT_EQ(length, 8 * 4); // one millisecond
    length = sizeof buffer;
    // A reversed range is refused here, while CSxWavePlayer::Play puts its ends in order.
    EXPECT_FALSE(sound.GetWaveData(6, 5, buffer, &length, nullptr));
    length = 10;
    // 10 ms need 320 bytes. With room for 10 the call fails and leaves the length alone instead of
    // filling a part.
    EXPECT_FALSE(sound.GetWaveData(0, 10, buffer, &length, nullptr));
    EXPECT_EQ(length, 10);
    // Past the data: only the bytes present.
    length = sizeof buffer;
    ASSERT_TRUE(sound.GetWaveData(10, 20, buffer, &length, nullptr));
    // 10 ms in is byte 320 of 400, so 80 bytes, or 20 frames, are left of the 80 frames asked for.
    EXPECT_EQ(length, 400 - 80 * 4);
}

TEST(WaveTest, AFileCutShortWhileLoadedIsReadSafely)
{
    // Another program empties or cuts the file while the sound holds it:
    // what is gone reads as missing, never as a fault of the whole process.
    const auto path = workFolder() / "shrinks.wav";
    WaveShape shape;
    // 1.5 MiB of PCM, so nearly all of it is gone once the file is cut to 100 bytes.
    shape.dataSize = shape.present = 3 * 512 * 1024;
    shape.fill = 7;
    writeFile(path, wave(shape));
    CSxWave sound;
    ASSERT_TRUE(sound.Load(path.c_str(), nullptr));
    std::filesystem::resize_file(path, 100);

    std::uint32_t available = 0;
    EXPECT_EQ(sound.GetPCMData(600 * 1024, &available), nullptr);
    std::vector<unsigned char> buffer(4000);
    int length = static_cast<int>(buffer.size());
    // Success and failure are both allowed here; if bytes are returned, they may not exceed the
    // 100 ms asked for, 800 frames of 4 bytes.
    if (sound.GetWaveData(1000, 1100, buffer.data(), &length, nullptr))
        EXPECT_LE(length, 3200);
    // Save has to report the missing data instead of passing off a short file as complete.
    EXPECT_FALSE(sound.Save((workFolder() / "copy.wav").c_str()));
}

TEST(WaveTest, MemFileReadWrite)
{
    const auto path = workFolder() / "bytes.bin";
    writeFile(path, Bytes(1000, 9));
    CSxMemFile readOnly(path.c_str(), true, 0);
    ASSERT_TRUE(readOnly.IsOpen());
    unsigned char buffer[16];
    std::uint32_t length = sizeof buffer;
    // Reading past the end is no error: the call succeeds and the length tells how much was there,
    // 0 at offset 2000 and 5 at offset 995 of 1000.
    EXPECT_TRUE(readOnly.Read(2000, buffer, length));
    EXPECT_EQ(length, 0u);
    length = sizeof buffer;
    EXPECT_TRUE(readOnly.Read(995, buffer, length));
    EXPECT_EQ(length, 5u);
    length = 4;
    EXPECT_FALSE(readOnly.Write(0, buffer, length));

    // Without a path the object is backed by memory and takes writes, although it is given the
    // same true as the file above.
    CSxMemFile memory(nullptr, true, 0);
    ASSERT_TRUE(memory.IsOpen());
    // A little more than one view, so the write and the read below have to cross a view boundary.
    const std::uint32_t big = memory.GetMaxViewSize() + 100;
    Bytes data(big);
    // Neighbouring bytes differ by 7 modulo 256, so data displaced by fewer than 256 bytes would
    // not compare equal.
    for (std::uint32_t i = 0; i < big; ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    length = big;
    ASSERT_TRUE(memory.Write(0, data.data(), length));
    EXPECT_EQ(length, big);
    EXPECT_EQ(memory.GetMemoryPoolSize(), big);
    Bytes back(big);
    length = big;
    ASSERT_TRUE(memory.Read(0, back.data(), length)); // across two views
    EXPECT_EQ(back, data);

    CSxMemFile copy(nullptr, false, 0);
    ASSERT_TRUE(copy.Copy(memory));
    length = big;
    ASSERT_TRUE(copy.Read(0, back.data(), length));
    EXPECT_EQ(back, data);
}

} // namespace
