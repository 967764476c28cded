/*
 * Decodes an MP3 into raw PCM or a WAVE file. convertMp3ToPcm settles the output format from the
 * request and the source's own data, sets up a decoder limited to that format, then opens the
 * source and last the output, so a bad format or a missing source leaves an existing output as it
 * was. Blocks are read, fed and drained in a loop, and the caller's notify function can stop it
 * after each one. A WAVE header is written first with size 0 and again once the size is known. The
 * outcome goes to a per-thread code read by lastConvertError.
 */
#include "media/Kantora/Mp3ToPcm.h"

#include "media/Kantora/CSxWave.h"
#include "media/Kantora/Mp3FrameReader.h"

#include "compat/win/ContainedFiles.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace kantora {

namespace {

constexpr std::size_t kBlock = 4000;
// The kinds given to the notify function: progress, where an answer of false stops the run, and
// the closing call, whose answer is ignored.
constexpr int kConverting = 4;
constexpr int kConverted = 5;

thread_local std::uint32_t t_lastError = 0;

struct HandleCloser
{
    void operator()(mpg123_handle* handle) const
    {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The library is set up once, by the first caller; a failure is remembered too and not tried
// again.
bool initLibrary()
{
    // Safe to call more than once; needed by library versions before 1.27.
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

// Gives 0 for an unsupported width, which the caller turns into kConvertBadFormat. 8-bit samples
// are unsigned because WAVE stores them so; the wider ones are signed.
int encodingFor(int bits)
{
    switch (bits) {
    case 8:
        return MPG123_ENC_UNSIGNED_8;
    case 16:
        return MPG123_ENC_SIGNED_16;
    case 24:
        return MPG123_ENC_SIGNED_24;
    case 32:
        return MPG123_ENC_SIGNED_32;
    default:
        return 0;
    }
}

// The header of PCM samples as the decoder hands them out.
void waveHeader(std::uint8_t (&h)[44], int channels, int rate, int bits, std::uint32_t dataSize)
{
    WaveFormat format;
    format.wFormatTag = 1;
    format.nChannels = static_cast<std::uint16_t>(channels);
    format.nSamplesPerSec = static_cast<std::uint32_t>(rate);
    // One sample for all channels: 16-bit stereo gives 2 * 16 / 8 = 4 bytes, and at 44100 Hz the
    // next line makes 176400 bytes a second.
    format.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    format.wBitsPerSample = static_cast<std::uint16_t>(bits);
    WriteWaveHeader(h, format, dataSize);
}

// Returns false so that a caller can store the code and leave in one statement.
bool fail(std::uint32_t code)
{
    t_lastError = code;
    return false;
}

} // namespace

std::uint32_t lastConvertError()
{
    return t_lastError;
}

bool mp3DecoderAvailable()
{
    if (!initLibrary())
        return false;
    const char** decoders = mpg123_supported_decoders();
    // The list ends with a null pointer, so a null first entry means no decoder at all.
    return decoders && decoders[0];
}

bool convertMp3ToPcm(const PcmRequest& r)
{
    if (!r.source || !*r.source)
        return fail(kConvertInvalidParameter);
    Mp3AudioInfo info;
    const bool measured = readMp3AudioInfo(r.source, info);
    const int sourceRate = measured && info.sampleRate ? static_cast<int>(info.sampleRate) : 44100;
    // A rate above the source's is kept only when channels and bits are both given: 48000 with
    // channels 0 on a 44100 Hz source becomes 44100. A negative rate asks for half the source's,
    // here 22050.
    int rate = r.sampleRate;
    int channels = r.channels;
    int bits = r.bitsPerSample;
    // A rate of 0 always means the source's rate.
    if (rate == 0 || ((channels == 0 || bits == 0) && rate > sourceRate))
        rate = sourceRate;
    else if (rate < 0)
        rate = sourceRate / 2;
    // Mono is chosen only for a source measured as mono; one that could not be measured becomes
    // stereo.
    if (channels == 0)
        channels = measured && info.channels == 1 ? 1 : 2;
    if (bits == 0)
        bits = 16;
    const int encoding = encodingFor(bits);
    if (channels < 1 || channels > 2 || encoding == 0 || !initLibrary())
        return fail(kConvertBadFormat);

    int error = 0;
    // The decoder's whole format list is cleared and one entry added, so a combination it cannot
    // take fails here, before any file is opened. Feed mode leaves the reading of the source to
    // the loop below.
    std::unique_ptr<mpg123_handle, HandleCloser> handle(mpg123_new(nullptr, &error));
    if (!handle || mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0) != MPG123_OK
        || mpg123_format_none(handle.get()) != MPG123_OK
        || mpg123_format(handle.get(), rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, encoding) != MPG123_OK
        || mpg123_open_feed(handle.get()) != MPG123_OK)
        return fail(kConvertBadFormat);

    std::unique_ptr<std::FILE, FileCloser> source(compat::openRegularFileStream(std::filesystem::path(r.source)));
    if (!source)
        return fail(kConvertOpenFailed);
    // Opening the output empties it: an output that is the source itself, by
    // any name, would destroy the song it is made from.
    std::error_code sameError;
    // An output that does not exist yet compares as not equivalent, with or without an error, and
    // goes on to be created.
    if (r.output && std::filesystem::equivalent(r.source, r.output, sameError))
        return fail(kConvertOpenFailed);
    std::unique_ptr<std::FILE, FileCloser> output(r.output ? std::fopen(r.output, "wb") : nullptr);
    if (!output)
        return fail(kConvertOpenFailed);
    std::error_code sizeError;
    const auto sourceSize = static_cast<std::uint32_t>(std::filesystem::file_size(r.source, sizeError));

    std::uint8_t header[44];
    waveHeader(header, channels, rate, bits, 0);
    // A failed header write skips the loop but still reaches the common ending, where the output
    // is closed and removed.
    bool ok = !r.waveHeader || std::fwrite(header, 1, sizeof header, output.get()) == sizeof header;
    std::uint32_t code = ok ? kConvertOk : kConvertWriteFault;
    std::uint64_t dataSize = 0;
    std::uint32_t consumed = 0;
    // Stopping through notify is no failure: ok stays true, so the samples written so far are
    // kept, the header gets their size and the call returns true.
    bool goOn = !r.notify || r.notify(kConverting, r.source, 0, sourceSize, r.user);
    std::vector<unsigned char> in(kBlock);
    std::vector<unsigned char> out(64 * 1024);
    bool formatChecked = false;
    while (ok && goOn) {
        const std::size_t got = std::fread(in.data(), 1, in.size(), source.get());
        if (got == 0 && std::ferror(source.get())) {
            ok = false;
            code = kConvertReadFault;
            break;
        }
        // The decoder keeps input it has not used yet for the next block.
        const unsigned char* feed = got ? in.data() : nullptr;
        std::size_t feedSize = got;
        // One block can give more samples than the output buffer holds. The input is handed over
        // on the first turn only, and later turns pass none and draw out the rest until the
        // decoder asks for more.
        for (;;) {
            std::size_t done = 0;
            const int result = mpg123_decode(handle.get(), feed, feedSize, out.data(), out.size(), &done);
            feed = nullptr;
            feedSize = 0;
            // Checked before samples from the same call are written, because the header already
            // states the asked format.
            if (result == MPG123_NEW_FORMAT && !formatChecked) {
                long gotRate = 0;
                int gotChannels = 0;
                int gotEncoding = 0;
                mpg123_getformat(handle.get(), &gotRate, &gotChannels, &gotEncoding);
                formatChecked = true;
                if (gotRate != rate || gotChannels != channels || gotEncoding != encoding) {
                    ok = false;
                    code = kConvertBadFormat;
                    break;
                }
            }
            if (done > 0) {
                if (std::fwrite(out.data(), 1, done, output.get()) != done) {
                    ok = false;
                    code = kConvertWriteFault;
                    break;
                }
                dataSize += done;
            }
            if (result == MPG123_NEED_MORE || result == MPG123_DONE)
                break;
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
                ok = false;
                code = kConvertWriteFault;
                break;
            }
        }
        consumed += static_cast<std::uint32_t>(got);
        // An empty read ends the loop only here, after the decoder has been drained one last time.
        if (!ok || got == 0)
            break;
        goOn = !r.notify || r.notify(kConverting, r.source, consumed, sourceSize, r.user);
    }
    if (ok && r.waveHeader) {
        // The RIFF size field counts the data plus 36 header bytes, so the data size is capped to
        // keep that sum within 32 bits.
        const auto size = static_cast<std::uint32_t>(std::min<std::uint64_t>(dataSize, 0xFFFFFFFFull - 36));
        waveHeader(header, channels, rate, bits, size);
        ok = std::fseek(output.get(), 0, SEEK_SET) == 0
            && std::fwrite(header, 1, sizeof header, output.get()) == sizeof header;
        if (!ok)
            code = kConvertWriteFault;
    }
    // The close flushes buffered samples and can itself fail, for instance on a full disk, so its
    // result counts. release() keeps the deleter from closing the file a second time, and closing
    // comes before the removal below.
    if (std::fclose(output.release()) != 0 && ok) {
        ok = false;
        code = kConvertWriteFault;
    }
    if (!ok) {
        // No half-written output is left behind.
        std::error_code removeError;
        std::filesystem::remove(r.output, removeError);
    }
    if (r.notify)
        r.notify(kConverted, r.source, consumed, sourceSize, r.user);
    // A success stores kConvertOk, replacing the code of an earlier failure on this thread.
    t_lastError = code;
    return ok;
}

} // namespace kantora
