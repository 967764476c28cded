/*
 * Converts a one-second tone with CMP3Toolbox and compares the output with what libmpg123 itself
 * decodes from the same file. referenceDecode() supplies that reference in a chosen rate and
 * channel count, and le16() and le32() read fields of the WAVE header. Later tests cover other
 * formats, a cancelled run, refused outputs and a damaged source, reading
 * kantora::lastConvertError() right after a failed call.
 */
#include "media/Kantora/CMP3Toolbox.h"
#include "media/Kantora/CSxWave.h"
#include "media/Kantora/Mp3ToPcm.h"
#include "media/Kantora/tests/Mp3Fixture.h"

#include <gtest/gtest.h>
#include <mpg123.h>

#include <cstring>

namespace {

using namespace kantora::test;

// One second of a 440 Hz and 660 Hz tone, 44100 Hz stereo, encoded by the
// project with "lame -b 128 -t" (no gapless tag, so every decoded sample counts).
const std::filesystem::path kTone = std::filesystem::path(KANTORA_TEST_DATA) / "tone-440-660-1s.mp3";

// libmpg123's own decode of a whole file, for comparison.
Bytes referenceDecode(const Bytes& mp3, long rate, int channels)
{
    mpg123_init();
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Clears the formats libmpg123 would accept for output, so the one added next is its sole
    // choice and it has to convert to it, for example from 44100 to 22050 Hz.
    mpg123_format_none(handle);
    mpg123_format(handle, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(handle);
    // The whole file goes in at once, so the reads below end with a request for more input, which
    // leaves the loop.
    mpg123_feed(handle, mp3.data(), mp3.size());
    Bytes pcm;
    unsigned char out[16384];
    for (;;) {
        std::size_t done = 0;
        const int result = mpg123_read(handle, out, sizeof out, &done);
        // Appended before the result is looked at, since the call that ends the loop may still
        // have delivered bytes. MPG123_NEW_FORMAT just announces the format and is no end.
        pcm.insert(pcm.end(), out, out + done);
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
            break;
    }
    mpg123_close(handle);
    mpg123_delete(handle);
    return pcm;
}

std::uint32_t le32(const Bytes& b, std::size_t at)
{
    // A byte shifted by 24 could reach the sign bit of int, so the last one is made unsigned
    // first.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

std::uint32_t le16(const Bytes& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8);
}

TEST(PcmTest, DecodesLikeLibmpg123)
{
    ASSERT_TRUE(CMP3Toolbox::IsCodecInstalled());
    const auto folder = workFolder();
    CMP3Toolbox toolbox(kTone.c_str());
    const Bytes reference = referenceDecode(readFile(kTone), 44100, 2);
    // One second of 16-bit stereo at 44100 Hz is 176400 bytes; less would mean the reference
    // itself had failed.
    ASSERT_GT(reference.size(), 44100u * 4);

    const auto wav = folder / "tone.wav";
    ASSERT_TRUE(toolbox.ConvertToPCM(wav.c_str(), 0, 0, 0, true));
    const Bytes written = readFile(wav);
    ASSERT_EQ(written.size(), 44 + reference.size());
    EXPECT_EQ(le32(written, 4), 36 + reference.size());
    EXPECT_EQ(le16(written, 22), 2u);
    EXPECT_EQ(le32(written, 24), 44100u);
    EXPECT_EQ(le16(written, 34), 16u);
    EXPECT_EQ(le32(written, 40), reference.size());
    EXPECT_TRUE(slice(written, 44, written.size()) == reference);
    // Every frame decodes to 1152 samples: nothing is lost between blocks.
    CMP3Toolbox::Attrib info;
    ASSERT_TRUE(toolbox.GetAudioInfo(&info));
    // Four bytes make one stereo sample. The frame count in info is expected to be one less than
    // the frames decoded.
    EXPECT_EQ(reference.size() / 4, (info.frames + 1) * 1152u);

    // The decoded sound loads as a WAVE file.
    CSxWave sound;
    ASSERT_TRUE(sound.Load(wav.c_str(), nullptr));
    EXPECT_EQ(sound.GetSamples(), reference.size() / 4);

    const auto raw = folder / "tone.pcm";
    ASSERT_TRUE(toolbox.ConvertToPCM(raw.c_str(), 0, 2, 16, false)); // rate 0: the source's rate
    EXPECT_TRUE(readFile(raw) == reference);
}

TEST(PcmTest, FormatChoices)
{
    const auto folder = workFolder();
    CMP3Toolbox toolbox(kTone.c_str());
    const auto half = folder / "half.wav";
    // Rate -1 asks for half the source's rate, 22050 Hz; the zeros for channels and bits give
    // stereo and 16 bits.
    ASSERT_TRUE(toolbox.ConvertToPCM(half.c_str(), -1, 0, 0, true));
    const Bytes written = readFile(half);
    ASSERT_GE(written.size(), 44u);
    EXPECT_EQ(le16(written, 22), 2u);
    EXPECT_EQ(le32(written, 24), 22050u);
    EXPECT_EQ(le16(written, 34), 16u);
    EXPECT_EQ(slice(written, 44, written.size()), referenceDecode(readFile(kTone), 22050, 2));

    const auto mono = folder / "mono.wav";
    ASSERT_TRUE(toolbox.ConvertToPCM(mono.c_str(), 0, 1, 16, true));
    EXPECT_EQ(le16(readFile(mono), 22), 1u);
    EXPECT_EQ(slice(readFile(mono), 44, readFile(mono).size()), referenceDecode(readFile(kTone), 44100, 1));
}

TEST(PcmTest, CancelAndFailures)
{
    const auto folder = workFolder();
    CMP3Toolbox toolbox(kTone.c_str());
    int notices = 0;
    toolbox.SetWaveConvertNtfCallback(
        [](EMP3ProgType kind, const char*, std::uint32_t, std::uint32_t, void* user) {
            ++*static_cast<int*>(user);
            // Returning false stops the conversion, so the first progress notice cancels it.
            return kind != MP3PROG_CONVERTING;
        },
        &notices);
    const auto cancelled = folder / "cancelled.wav";
    ASSERT_TRUE(toolbox.ConvertToPCM(cancelled.c_str(), 0, 0, 0, true));
    EXPECT_EQ(notices, 2); // the first block's notice, then the end
    const Bytes header = readFile(cancelled);
    ASSERT_EQ(header.size(), 44u);
    // A cancelled run still returns true and leaves a WAVE file without samples: 36 + 0 at byte 4
    // and 0 at byte 40.
    EXPECT_EQ(le32(header, 4), 36u);
    EXPECT_EQ(le32(header, 40), 0u);
    // The callback would cancel the conversions below too, and it writes to a local counter.
    toolbox.SetWaveConvertNtfCallback(nullptr, nullptr);

    EXPECT_FALSE(toolbox.ConvertToPCM((folder / "no" / "out.wav").c_str(), 0, 0, 0, true));
    EXPECT_EQ(kantora::lastConvertError(), 110u);
    EXPECT_FALSE(toolbox.ConvertToPCM((folder / "odd.wav").c_str(), 0, 2, 12, true));
    EXPECT_EQ(kantora::lastConvertError(), 11u);
    EXPECT_FALSE(std::filesystem::exists(folder / "odd.wav"));

    // The output never replaces the source, under its own name or another.
    const auto song = folder / "song.mp3";
    writeFile(song, readFile(kTone));
    // A hard link is the same file under an unrelated name, so comparing path text would not find
    // it.
    std::filesystem::create_hard_link(song, folder / "linked.mp3");
    CMP3Toolbox self(song.c_str());
    for (const auto& output : {song, folder / "." / "song.mp3", folder / "linked.mp3"}) {
        SCOPED_TRACE(output.string());
        EXPECT_FALSE(self.ConvertToPCM(output.c_str(), 0, 0, 0, true));
        EXPECT_EQ(kantora::lastConvertError(), 110u);
        EXPECT_EQ(readFile(song), readFile(kTone));
    }

    CMP3Toolbox empty;
    EXPECT_FALSE(empty.ConvertToPCM((folder / "x.wav").c_str(), 0, 0, 0, true));
    EXPECT_EQ(kantora::lastConvertError(), 87u);

    // A damaged source decodes what it can and never faults.
    const auto damaged = folder / "damaged.mp3";
    Bytes bytes = readFile(kTone);
    // XOR with a nonzero value changes each byte it touches, and the cut to half length ends the
    // stream early.
    for (std::size_t at = 1000; at < bytes.size(); at += 997)
        bytes[at] ^= 0x5A;
    writeFile(damaged, slice(bytes, 0, bytes.size() / 2));
    CMP3Toolbox broken(damaged.c_str());
    // The result is not checked, because how much of the damaged stream decodes is left open; the
    // call just has to return.
    broken.ConvertToPCM((folder / "damaged.wav").c_str(), 0, 0, 0, true);
}

} // namespace
