/*
 * Cuts clips out of MP3 files by copying whole frames into one output, without decoding the sound.
 * The edit list turns time texts into entries; writeClips splits these into groups and gives each
 * group a Writer, the first of which creates the output while later ones append. A Writer finds
 * each start through the source's index, copies frames until the end time, and last rewrites the
 * counts in the output's leading Xing frame, if it has one. The first failure stops the run and
 * leaves what was written.
 */
#include "media/Kantora/Mp3ClipWriter.h"

#include "compat/win/Bytes.h"
#include "compat/win/ContainedFiles.h"
#include "compat/win/FileTimes.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kantora {

namespace {

enum Status {
    kOk = 0,
    kOutputUnusable = 1,
    kOutputExists = 2,
    kSourceUnreadable = 3,
    kIndexInvalid = 4,
    kOutputUnwritable = 5,
    kStartBeyondEnd = 6,
    kNoEntries = 7,
};

// Once n reaches 100000000 further digits are passed over, which keeps n below 1000000000 while p
// still ends on the first non-digit.
std::int64_t readNumber(const char*& p)
{
    std::int64_t n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (n < 100000000)
            n = n * 10 + (*p - '0');
        ++p;
    }
    return n;
}

// The part after the point is a count of milliseconds, not a decimal fraction: "1:05.20" gives 65
// seconds and 20000 micros. Missing parts are 0.
SMP3Time readTime(const char* p)
{
    std::int64_t seconds = readNumber(p);
    if (*p == ':') {
        ++p;
        seconds = seconds * 60 + readNumber(p);
    }
    std::int64_t millis = 0;
    if (*p == '.') {
        ++p;
        millis = std::min<std::int64_t>(readNumber(p), 999);
    }
    return {
        static_cast<std::int32_t>(std::min<std::int64_t>(seconds, kToEnd)), static_cast<std::int32_t>(millis * 1000)};
}

bool exists(const char* path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

struct FirstFrame
{
    std::array<std::uint8_t, 2048> bytes{};
    std::uint32_t length = 0;
    std::uint32_t tag = 0;
    bool xing = false;
};

// Whether the file begins directly with a frame carrying a "Xing" tag.
FirstFrame readFirstFrame(std::FILE* file)
{
    FirstFrame first;
    SMP3FrameInfo frame;
    if (std::fseek(file, 0, SEEK_SET) == 0 && std::fread(first.bytes.data(), 1, 4, file) == 4
        && decodeFrameHeader(first.bytes.data(), frame) && frame.length >= 5 && frame.length <= first.bytes.size()
        && std::fread(first.bytes.data() + 4, 1, frame.length - 4, file) == frame.length - 4
        && hasXingTag(first.bytes.data(), frame.length, frame)) {
        first.length = frame.length;
        first.tag = xingTagOffset(frame);
        first.xing = true;
    }
    return first;
}

class Writer
{
public:
    Writer(const char* output, bool append)
        : m_output(output)
        , m_append(append)
    { }

    int run(std::vector<SEditEntry*>& group);

private:
    int entry(SEditEntry& entry);
    int finish();

    const char* m_output;
    bool m_append;
    FilePtr m_out;
    FirstFrame m_xing;
    std::uint32_t m_frames = 0;
    std::uint32_t m_bytes = 0;
};

int Writer::run(std::vector<SEditEntry*>& group)
{
    if (group.empty())
        return kNoEntries;
    if (m_append && !exists(m_output))
        m_append = false;
    const int check = checkOutputPath(m_output, m_append);
    if (!m_append && check != 0)
        return check == 1 ? kOutputExists : kOutputUnusable;
    if (m_append && check == 2)
        return kOutputUnusable;
    for (SEditEntry* e : group) {
        if (const int status = entry(*e); status != kOk)
            return status;
    }
    return finish();
}

int Writer::entry(SEditEntry& entry)
{
    // Only a plain file: a pipe named like a song would hold the open.
    FilePtr source(compat::openRegularFileStream(std::filesystem::path(entry.path)));
    if (!source)
        return kSourceUnreadable;
    FilePtr index = openIndex(entry.path);
    if (!index || !readIndexEnd(index.get()))
        return kIndexInvalid;
    const FirstFrame sourceFirst = readFirstFrame(source.get());
    // Opened only when the first source and its index are accepted, so a bad first entry creates
    // no file.
    if (!m_out) {
        m_out.reset(std::fopen(m_output, m_append ? "ab+" : "wb"));
        if (!m_out)
            return kOutputUnwritable;
        if (m_append) {
            m_xing = readFirstFrame(m_out.get());
            // The counts sit after the tag's four letters and four flag bytes, so 16 bytes from
            // the tag must lie in the frame. An append counts on from them.
            if (m_xing.xing && m_xing.length >= m_xing.tag + 16) {
                m_frames = compat::getBe32(m_xing.bytes, m_xing.tag + 8);
                m_bytes = compat::getBe32(m_xing.bytes, m_xing.tag + 12);
            }
        } else if (sourceFirst.xing) {
            // A new output takes over the first source's Xing frame as its own; its bytes count,
            // but it is not counted as a frame.
            m_xing = sourceFirst;
            m_bytes = m_xing.length;
            if (std::fwrite(m_xing.bytes.data(), 1, m_xing.length, m_out.get()) != m_xing.length)
                return kOutputUnwritable;
        }
    }
    // The source's own Xing frame is passed over when a clip starts at its beginning.
    const auto reached = seekTime(source.get(), index.get(), entry.start, sourceFirst.xing ? sourceFirst.length : 0);
    if (!reached)
        return kStartBeyondEnd;
    // Time is counted from where the seek arrived, not from the start asked for.
    SMP3Time running = *reached;
    const long from = std::ftell(source.get());
    if (from < 0)
        return kSourceUnreadable;
    Mp3FrameScanner scanner(source.get(), static_cast<std::uint64_t>(from));
    const bool toEnd = entry.end.seconds >= kToEnd;
    SMP3FrameInfo frame;
    // A frame that begins before the end is copied whole, so a clip can run over by nearly one
    // frame: with 1152 samples at 44100 Hz (26.1 ms) and an end of 1.000 s, a frame at 0.990 s is
    // kept and ends at 1.016 s.
    while ((toEnd || running < entry.end) && scanner.next(frame)) {
        // A frame cut by the end of the data (a file cut short) is left out:
        // its header's length would run into the frames written after it.
        SMP3FrameInfo whole;
        if (!decodeFrameHeader(scanner.bytes(), whole) || whole.length != frame.length)
            break;
        // On an append stream that was just read, C requires a positioning call before a write.
        if (std::fseek(m_out.get(), 0, SEEK_END) != 0
            || std::fwrite(scanner.bytes(), 1, frame.length, m_out.get()) != frame.length)
            return kOutputUnwritable;
        scanner.consume(frame.length);
        running.add(frame.micros());
        ++m_frames;
        m_bytes += frame.skip + frame.length;
    }
    if (scanner.failed())
        return kSourceUnreadable;
    return kOk;
}

int Writer::finish()
{
    if (!m_out)
        return kOk;
    if (std::fflush(m_out.get()) != 0 || std::ferror(m_out.get()))
        return kOutputUnwritable;
    if (std::fclose(m_out.release()) != 0)
        return kOutputUnwritable;
    // The counts are known only now. The file is reopened with rb+ because a stream in append mode
    // writes at the end wherever it is positioned.
    if (m_xing.xing && m_xing.length >= m_xing.tag + 16) {
        compat::putBe32(m_xing.bytes, m_xing.tag + 8, m_frames);
        compat::putBe32(m_xing.bytes, m_xing.tag + 12, m_bytes);
        FilePtr out(std::fopen(m_output, "rb+"));
        if (!out || std::fwrite(m_xing.bytes.data(), 1, m_xing.length, out.get()) != m_xing.length
            || std::fclose(out.release()) != 0)
            return kOutputUnwritable;
    }
    return kOk;
}

} // namespace

// "5-10" runs from 5 to 10 seconds, "-10" from the default start to 10, and "5" or "5-" from 5 to
// the end, as an end of zero means no end.
void SEditList::add(const std::string& path, const std::string& timeText)
{
    SEditEntry entry;
    if (timeText.empty() || timeText[0] != '-')
        entry.start = readTime(timeText.c_str());
    const auto dash = timeText.rfind('-');
    if (dash != std::string::npos)
        entry.end = readTime(timeText.c_str() + dash + 1);
    if (dash == std::string::npos || (entry.end.seconds == 0 && entry.end.micros == 0))
        entry.end = {kToEnd, 0};
    entry.path = path;
    // Only a dot after the last slash begins an extension. An lvl or tps path is turned into the
    // mp3 beside it: "a\b.lvl" becomes "a/b.mp3", while other paths keep their backslashes.
    const auto dot = path.rfind('.');
    const auto slash = path.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        const std::string extension = path.substr(dot + 1);
        if (extension == "lvl" || extension == "tps") {
            entry.path = path.substr(0, dot) + ".mp3";
            for (char& c : entry.path) {
                if (c == '\\')
                    c = '/';
            }
        }
    }
    entry.timeText = timeText;
    entries.push_back(std::move(entry));
}

std::string clipTimeText(std::uint32_t startMs, std::uint32_t endMs)
{
    char timeText[64];
    std::snprintf(timeText, sizeof timeText, "%u.%u-%u.%u", startMs / 1000, startMs % 1000, endMs / 1000, endMs % 1000);
    return timeText;
}

int checkOutputPath(const char* path, bool append)
{
    if (!path || !*path)
        return 3;
    const std::string text(path);
    if (const auto slash = text.rfind('/'); slash != std::string::npos) {
        const std::string folder = slash == 0 ? "/" : text.substr(0, slash);
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error))
            return 4;
        if (!compat::isWritable(folder))
            return 5;
    } else if (!compat::isWritable(".")) {
        return 5;
    }
    if (exists(path)) {
        if (!append)
            return 1;
        if (!compat::isWritable(path))
            return 2;
    }
    return 0;
}

int writeClips(std::vector<SEditEntry>& entries, const char* output)
{
    // Path failures come back negated, so -4 is a missing folder and stays apart from the writer's
    // 4. A writable file that already exists passes here and is refused by the first Writer with
    // kOutputExists.
    if (const int check = checkOutputPath(output, true); check != 0)
        return -check;
    if (entries.empty())
        return 0;
    std::size_t i = 0;
    bool first = true;
    while (i < entries.size()) {
        std::vector<SEditEntry*> group;
        for (std::size_t j = i; j < entries.size(); ++j) {
            SEditEntry& e = entries[j];
            group.push_back(&e);
            // A group goes on until an entry has an end of its own or the next one has a start:
            // "5", "-" and "-10" form one group, and a "3-4" after them begins another.
            const bool explicitEnd = (e.end.seconds != 0 && e.end.seconds != kToEnd) || e.end.micros != 0;
            const bool nextStarts
                = j + 1 < entries.size() && (entries[j + 1].start.seconds != 0 || entries[j + 1].start.micros != 0);
            if (explicitEnd || nextStarts || j + 1 == entries.size())
                break;
        }
        for (SEditEntry* e : group) {
            if (e->end.seconds == 0 && e->end.micros == 0)
                e->end = {kToEnd, 0};
        }
        // The previous group's finish() has closed the output and written its counts before this
        // Writer reads them back.
        Writer writer(output, !first);
        if (const int status = writer.run(group); status != 0)
            return status;
        first = false;
        i += group.size();
    }
    return 0;
}

} // namespace kantora
