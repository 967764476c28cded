/*
 * These tests pin what the logger produces at three levels: the text layout and trace records
 * built by free functions, the bytes that reach a log file, and the records handed to a trace
 * window. The file tests mostly keep a CxLogMsg in an inner block, so its destructor has run
 * before the file is read back and decoded from UTF-16LE. The trace-window tests swap in their own
 * starter, first with a fake sink and then with a real message queue, and set it back to nullptr
 * afterwards. That order matters because the starter and the logger count are shared by the whole
 * process, so one test could otherwise disturb the next.
 */
#include "sdk/CxLogMsg.h"
#include "sdk/CxSysMsgQueue.h"
#include "sdk/LogLayout.h"

#include "compat/win/HostSystem.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The eight fields all hold different values, so two swapped fields show up in a comparison. The
// single-digit millisecond also proves the zero padding, as 7 must print as 007.
compat::CalendarTime fixedTime()
{
    compat::CalendarTime t;
    t.year = 2038;
    t.month = 12;
    t.day = 31;
    t.hour = 23;
    t.minute = 59;
    t.second = 58;
    t.millisecond = 7;
    t.weekday = 5;
    return t;
}

// Binary mode keeps line ends as stored. A file that cannot be opened also yields an empty string,
// so comparing with "" does not tell a missing file from an empty one.
std::string readBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The UTF-16LE bytes of an ASCII text.
std::string le(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Joins two bytes into one unit, low byte first, and drops an odd last byte. The casts to unsigned
// char prevent sign extension: where char is signed, the byte E9 of é would otherwise set all the
// high bits instead of giving 0x00E9.
std::u16string fromLe(const std::string& bytes)
{
    std::u16string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out += static_cast<char16_t>(
            static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return out;
}

// The narrow path must be UTF-8, because its bytes go straight to the UTF-8 decoder.
std::u16string u16(const fs::path& p)
{
    return compat::utf8ToUtf16(p.string());
}

} // namespace

TEST(LogLayout, PrefixAndContinuationLinesArePinned)
{
    struct Case
    {
        DWORD flags;
        const char16_t* message;
        const char16_t* expected;
    };
    // The rows show the flag bits one by one: 0x01 is month and day, 0x02 the year, 0x04 the time,
    // 0x08 the milliseconds and 0x10 the thread id. Continuation lines are indented by the prefix
    // width, 17 columns for "12/31 23:59:58 - ". Leading line breaks stay in front of the prefix,
    // an empty line in the middle is dropped, and with no flags the text passes through with its
    // bare \n.
    const Case cases[] = {
        {0x05, u"a\nb\n", u"12/31 23:59:58 - a\r\n                 b\r\n"},
        {0x1F, u"x", u"12/31/2038 23:59:58:007 [    1234] - x"},
        {0x10, u"x", u"[    1234] - x"},
        {0x02, u"x", u"2038 - x"},
        {0x08, u"x", u"007 - x"},
        {0x09, u"x", u"12/31:007 - x"},
        {0x00, u"a\nb", u"a\nb"},
        {0x04, u"\r\nx", u"\r\n23:59:58 - x"},
        {0x04, u"\n\n", u"\n\n23:59:58 - \r\n"},
        {0x04, u"a\r\n\r\nb", u"23:59:58 - a\r\n           b"},
        {0x04, u"", u"23:59:58 - "},
    };
    for (const auto& c : cases) {
        // The flags appear in decimal in a failure message, so 0x1F is shown as 31.
        SCOPED_TRACE(compat::utf16ToUtf8(c.message) + " / " + std::to_string(c.flags));
        EXPECT_EQ(basalt::layOutLogLine(c.message, c.flags, fixedTime(), 1234), c.expected);
    }
}

TEST(LogLayout, LongMessagesAreCut)
{
    std::u16string message(2000, u'm');
    std::u16string cut = basalt::cutLogMessage(message);
    // 1048 units survive and the four units of "...\n" follow, which makes 1052.
    EXPECT_EQ(cut, std::u16string(1048, u'm') + u"...\n");
    EXPECT_EQ(basalt::cutLogMessage(std::u16string(1047, u'm')).size(), 1047u);
    // A message of exactly 1048 units already counts as too long: nothing of it is lost, yet the
    // suffix is added. The longest text left alone has 1047 units.
    EXPECT_EQ(basalt::cutLogMessage(std::u16string(1048, u'm')).size(), 1052u);
}

TEST(LogLayout, TraceRecordsArePinned)
{
    compat::CalendarTime t = fixedTime();
    // 0x15 sets the thread bit 0x10 and the time bits 0x04 and 0x01. The record still carries the
    // year (0x07F6 is 2038) and the milliseconds, whose own bits 0x02 and 0x08 are off, so the
    // time is stored as a whole.
    auto line = basalt::traceRecord(basalt::TraceKind::Line, 0x11223344, 0x15, 0, &t, 0xABCD, u"hi");
    const std::vector<std::uint8_t> expected = {
        1, 0, 0, 0, // kind: line
        0x44, 0x33, 0x22, 0x11, // logger identity
        0xF6, 0x07, 12, 0, 5, 0, 31, 0, 23, 0, 59, 0, 58, 0, 7, 0, // SYSTEMTIME
        0xCD, 0xAB, 0, 0, // thread id (bit 0x10 set)
        'h', 0, 'i', 0, 0, 0, // text and terminator
    };
    EXPECT_EQ(line, expected);

    // Without time bits and thread bit those fields stay zero.
    auto bare = basalt::traceRecord(basalt::TraceKind::Line, 1, 0, 0, &t, 0xABCD, u"");
    // An empty line is the 28-byte header plus a two-byte terminator, 30 bytes in all.
    EXPECT_EQ(bare,
        std::vector<std::uint8_t>(
            {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // A register record uses the time area for other data: the option 0x40 lands at offset 8 and
    // the layout flags 0x1F at offset 12. The name starts at 28, so "A" and its terminator give 32
    // bytes.
    auto reg = basalt::traceRecord(basalt::TraceKind::Register, 2, 0x1F, 0x40, nullptr, 0, u"A");
    EXPECT_EQ(reg.size(), 32u);
    EXPECT_EQ(reg[8], 0x40);
    EXPECT_EQ(reg[12], 0x1F);
    EXPECT_EQ(reg[28], 'A');
    // An empty-call record drops the text it is given but keeps the terminator, hence 30 bytes.
    // The two closing kinds below end after the header, at 28.
    EXPECT_EQ(basalt::traceRecord(basalt::TraceKind::EmptyCall, 2, 0, 0, nullptr, 0, u"ignored").size(), 30u);
    EXPECT_EQ(basalt::traceRecord(basalt::TraceKind::LoggerClosed, 2, 0, 0, nullptr, 0, u"x").size(), 28u);
    EXPECT_EQ(basalt::traceRecord(basalt::TraceKind::CloseWindow, 2, 0, 0, nullptr, 0, u"").size(), 28u);
}

TEST(Logger, WritesUtf16LeLinesAfterAByteOrderMark)
{
    fs::path file = compat::tempFolder() / "plain.log";
    {
        // The temporary stream is closed at the end of this statement, so the old content is on
        // disk before the logger opens the file.
        std::ofstream(file) << "old content";
        // The 1 after the path starts the file over, so "old content" must vanish; the 0 used
        // further down appends instead.
        CxLogMsg log(kLogToFile, u16(file).c_str(), 1, 0, 0, 100000);
        log.LogMsg(u"n=%d %s\n", 5, u"\u00e9t\u00e9");
        log.LogMsg(u"");
        log.LogMsg(nullptr);
        // Between EnableTrace(0) and EnableTrace(1) messages are discarded, not held back:
        // "hidden" must not turn up later.
        log.EnableTrace(0);
        log.LogMsg(u"hidden\n");
        log.EnableTrace(1);
        log.LogMsg(u"a\nb");
    }
    std::string bytes = readBytes(file);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(fromLe(bytes.substr(2)), u"n=5 \u00e9t\u00e9\na\nb");

    // Appending keeps what is there and adds no second mark.
    {
        CxLogMsg log(kLogToFile, u16(file).c_str(), 0, 0, 0, 100000);
        log.LogMsg(u"more");
    }
    EXPECT_EQ(readBytes(file), bytes + le("more"));
}

TEST(Logger, RotatesToPreviousAtTheSizeLimit)
{
    fs::path file = compat::tempFolder() / "rot.log";
    fs::path previous = compat::tempFolder() / "rot.log.previous";
    std::ofstream(previous) << "an older previous file";
    {
        // The limit of 10 counts UTF-16 units of text. The byte-order mark is left out of the
        // count, or a different total would be reached at the second message.
        CxLogMsg log(kLogToFile, u16(file).c_str(), 1, 0, 0, 10);
        log.LogMsg(u"12345"); // 5 units: below the limit
        EXPECT_EQ(readBytes(previous), "an older previous file");
        log.LogMsg(u"67890"); // brings the count to 10: written, then rotated
        EXPECT_EQ(readBytes(previous), "\xFF\xFE" + le("1234567890"));
        EXPECT_EQ(readBytes(file), "");
        log.LogMsg(u"abc");
    }
    EXPECT_EQ(readBytes(file), le("abc")); // the new file has no byte-order mark

    fs::path every = compat::tempFolder() / "every.log";
    {
        // With a limit of 0 every message reaches it and rotates at once. "one" moves to the
        // previous file, then "two" replaces it there, without a mark because its file was created
        // by a rotation.
        CxLogMsg log(kLogToFile, u16(every).c_str(), 1, 0, 0, 0);
        log.LogMsg(u"one");
        log.LogMsg(u"two");
    }
    EXPECT_EQ(readBytes(every), "");
    EXPECT_EQ(readBytes(compat::tempFolder() / "every.log.previous"), le("two"));
}

TEST(Logger, ConcurrentWritersLoseAndTearNoLine)
{
    // Runs once with the writer thread and once with the callers writing themselves, since the two
    // paths must give the same guarantee.
    for (DWORD flags : {kLogToFile | kLogWriterThread, kLogToFile}) {
        SCOPED_TRACE(flags);
        fs::path file = compat::tempFolder() / ("threads" + std::to_string(flags) + ".log");
        constexpr int kThreads = 8, kLines = 200;
        {
            // 0x10 puts the caller's thread id before the text, and the huge limit rules out a
            // rotation that would move lines out of the file. The threads hold a reference to this
            // logger, so they are joined before the block ends.
            CxLogMsg log(flags, u16(file).c_str(), 1, 0x10, 0, 0xFFFFFFFF);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&log, t] {
                    for (int i = 0; i < kLines; ++i)
                        log.LogMsg(u"thread %d line %d\n", t, i);
                });
            for (auto& th : threads)
                th.join();
        }
        std::string text = compat::utf16ToUtf8(fromLe(readBytes(file).substr(2)));
        std::istringstream lines(text);
        std::string line;
        std::map<int, int> next;
        int count = 0;
        while (std::getline(lines, line)) {
            int t = -1, i = -1;
            unsigned tid = 0;
            // All three numbers must be read, so a line torn by another writer or lacking its
            // prefix fails here. The \r is left over because getline removes just the \n of the
            // \r\n that the layout writes.
            ASSERT_EQ(std::sscanf(line.c_str(), "[%8u] - thread %d line %d\r", &tid, &t, &i), 3) << line;
            // A thread not yet seen starts at 0 in the map, so its first line must be number 0 and
            // no number may be skipped or repeated.
            EXPECT_EQ(i, next[t]++); // each thread's lines stay in order
            ++count;
        }
        EXPECT_EQ(count, kThreads * kLines);
    }
}

TEST(Logger, PlantedLinkDoesNotRedirectTheLog)
{
    fs::path target = compat::tempFolder() / "target.txt";
    std::ofstream(target) << "keep";
    fs::path link = compat::tempFolder() / "link.log";
    fs::create_symlink(target, link);
    {
        CxLogMsg log(kLogToFile, u16(link).c_str(), 1, 0, 0, 1000);
        // Had the logger opened the file through the link, the target would hold a byte-order mark
        // and this text instead of "keep".
        log.LogMsg(u"should go nowhere");
    }
    EXPECT_EQ(readBytes(target), "keep");
}

namespace {

// Stands in for the trace window and notes what it is sent. Its counters are static because the
// sink itself is destroyed with the last logger, before the test looks at the results.
struct FakeWindow : basalt::TraceSink
{
    void send(const std::vector<std::uint8_t>& record, bool atHead) override
    {
        // The first byte is enough to tell the kinds apart: the kind is a little-endian number and
        // the values in use run from 0 to 4.
        records.push_back({record[0], atHead, record.size()});
    }
    void waitForWindowExit() override { ++waits; }
    ~FakeWindow() override { ++destroyed; }

    struct Sent
    {
        int kind;
        bool atHead;
        std::size_t size;
    };
    static inline std::vector<Sent> records;
    static inline int waits = 0;
    static inline int destroyed = 0;
    static inline int started = 0;
};

// The sink passes to the logging code, which deletes it; the destroyed count in the test below
// checks this.
basalt::TraceSink* startFake(int)
{
    ++FakeWindow::started;
    return new FakeWindow;
}

} // namespace

TEST(Logger, WindowModeLoggersShareOneTraceWindow)
{
    FakeWindow::records.clear();
    // Static counters keep their values between tests, so they are cleared before a logger can
    // change them.
    FakeWindow::waits = FakeWindow::destroyed = FakeWindow::started = 0;
    basalt::setTraceWindowStarter(&startFake);
    {
        CxLogMsg first(kLogTraceWindow, nullptr, 0, 0x1F, 0, 0);
        {
            CxLogMsg second(kLogTraceWindow | kLogWindowOption, nullptr, 0, 0, 0, 0);
            second.LogMsg(u"line");
            second.LogMsg(nullptr);
        }
        EXPECT_EQ(FakeWindow::waits, 0); // the first logger still lives
        first.LogMsg(u"x");
    }
    basalt::setTraceWindowStarter(nullptr);
    // One start for two loggers: the second joins the window that the first opened, and the wait
    // and the deletion happen when the last one goes.
    EXPECT_EQ(FakeWindow::started, 1);
    EXPECT_EQ(FakeWindow::waits, 1);
    EXPECT_EQ(FakeWindow::destroyed, 1);
    // The count rests at -1, not 0, when no logger is alive.
    EXPECT_EQ(CxLogMsg::m_nLogCount.load(), -1);
    const std::vector<std::pair<int, bool>> expected = {
        {0, false}, {0, false}, // register, register
        {1, false}, {2, false}, {3, true}, // second: line, empty call, closed
        {1, false}, {3, true}, {4, true}, // first: line, closed, close window
    };
    // A fatal check, because the loop below would read past the end of the records if fewer had
    // arrived.
    ASSERT_EQ(FakeWindow::records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(FakeWindow::records[i].kind, expected[i].first);
        EXPECT_EQ(FakeWindow::records[i].atHead, expected[i].second);
    }
    EXPECT_EQ(FakeWindow::records[0].size, 28u + 8u); // "000" and terminator
    EXPECT_EQ(FakeWindow::records[3].size, 30u);
}

TEST(Logger, WithoutTraceWindowStillLogs)
{
    fs::path file = compat::tempFolder() / "window.log";
    {
        // This test installs no starter, so it relies on the others having put nullptr back.
        // Asking for a window that cannot be had must neither stop the file output nor upset the
        // logger count.
        CxLogMsg log(kLogTraceWindow | kLogToFile, u16(file).c_str(), 1, 0, 0, 1000);
        log.LogMsg(u"kept");
    }
    EXPECT_EQ(readBytes(file), "\xFF\xFE" + le("kept"));
    EXPECT_EQ(CxLogMsg::m_nLogCount.load(), -1);
}

TEST(Logger, TraceToAStream)
{
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    // A stream receives plain 8-bit text without a byte-order mark, and the \n stays as it is. The
    // empty text and the null stream that follow add nothing.
    CxTRACE(stream, 0, u"v=%d\n", 3);
    CxTRACE(stream, 0, u"");
    CxTRACE(nullptr, 0, u"x");
    std::rewind(stream);
    char buffer[32] = {};
    std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, stream);
    std::fclose(stream);
    EXPECT_EQ(std::string(buffer, n), "v=3\n");
}

namespace {

int g_windowWaits = 0;

// Connects the logger to a real queue. The callback takes the place of waiting for the window to
// exit; it counts and returns, so closing the logger does not block.
basalt::TraceSink* startQueueWindow(int)
{
    return basalt::openTraceQueue(0x1A2B, 0x3C, [] { ++g_windowWaits; });
}

} // namespace

TEST(Logger, TraceRecordsTravelOnTheSystemQueue)
{
    // Both numbers go into the name as upper-case hexadecimal, so the window side must build the
    // same text to find the queue.
    EXPECT_EQ(basalt::traceQueueName(0x1A2B, 0x3C), u"CX_TRACEQUEUE_1A2B_3C");
    // The window's side of the queue, made first as the window program would.
    CxSysMsgQueue window(u"CX_TRACEQUEUE_1A2B_3C", 2048, 1);
    g_windowWaits = 0;
    basalt::setTraceWindowStarter(&startQueueWindow);
    {
        CxLogMsg log(kLogTraceWindow, nullptr, 0, 0x10, 0, 0);
        log.LogMsg(u"over %s", u"the queue");
    }
    basalt::setTraceWindowStarter(nullptr);
    EXPECT_EQ(g_windowWaits, 1);

    // Closed and close-window records went to the head.
    const std::vector<std::uint32_t> kinds = {4, 3, 0, 1};
    ASSERT_EQ(window.GetMessageCount(), 4);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(i);
        MSGQUEUE_INFO info;
        // The returned record belongs to the caller and is released with std::free at the end of
        // the loop body.
        auto* record = static_cast<std::uint8_t*>(window.GetMessageW(0, &info, 1));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record[0], kinds[i]);
        if (kinds[i] == 1) {
            std::u16string text;
            // The text starts after the 28-byte header and ends at the first zero unit. The check
            // against nLength keeps the loop inside the record if no terminator is found.
            for (std::size_t at = 28; at + 1 < info.nLength && (record[at] || record[at + 1]); at += 2)
                text += static_cast<char16_t>(record[at] | record[at + 1] << 8);
            EXPECT_EQ(text, u"over the queue");
            EXPECT_NE(record[24] | record[25] << 8 | record[26] << 16, 0); // thread id, bit 0x10
        }
        if (kinds[i] == 0) {
            EXPECT_EQ(info.nLength, 28u + 8u); // name "000"
        }
        std::free(record);
    }
}

TEST(Logger, PrefixedLinesAndCutMessagesReachTheFileAsPinned)
{
    // The messages are logged from this thread, so its id is expected in both rounds, even when
    // another thread does the writing.
    const DWORD tid = compat::hostThreadId();
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "[%8u] - ", static_cast<unsigned>(tid));
    const std::string indent(std::strlen(prefix), ' ');
    for (DWORD flags : {kLogToFile, kLogToFile | kLogWriterThread}) {
        SCOPED_TRACE(flags);
        fs::path file = compat::tempFolder() / ("pinned" + std::to_string(flags) + ".log");
        {
            CxLogMsg log(flags, u16(file).c_str(), 1, 0x10, 0, 0xFFFFFFFF);
            log.LogMsg(u"first %d\nsecond\n", 1);
            // The cut comes before the layout: 2000 units shrink to 1048 plus "...\n", and the \n
            // then becomes \r\n in the file.
            log.LogMsg(u"%s", std::u16string(2000, u'm').c_str());
        }
        EXPECT_EQ(readBytes(file),
            "\xFF\xFE"
                + le(std::string(prefix) + "first 1\r\n" + indent + "second\r\n" + prefix + std::string(1048, 'm')
                    + "...\r\n"));
    }
}

TEST(Logger, FourThreadsOfManyLinesLoseNoneAndKeepTheirOrder)
{
    fs::path file = compat::tempFolder() / "many.log";
    constexpr int kThreads = 4, kLines = 100000;
    {
        // Without layout flags there is no prefix and \n stays bare, so the file holds nothing but
        // digits, spaces and \n for the parser below.
        CxLogMsg log(kLogToFile | kLogWriterThread, u16(file).c_str(), 1, 0, 0, 0xFFFFFFFF);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < kLines; ++i)
                    log.LogMsg(u"%d %d\n", t, i);
            });
        for (auto& th : threads)
            th.join();
    }
    const std::string bytes = readBytes(file);
    ASSERT_GE(bytes.size(), 2u);
    int next[kThreads] = {};
    int lines = 0;
    int t = 0, i = 0, field = 0;
    // Set once the current number has a digit, so that a line with a missing number fails instead
    // of being read as 0.
    bool digits = false;
    // Parsed by hand: 400,000 lines through a stream parser take too long under the sanitizers.
    for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
        const char c = bytes[at];
        ASSERT_EQ(bytes[at + 1], '\0') << "at byte " << at;
        if (c >= '0' && c <= '9') {
            int& value = field == 0 ? t : i;
            value = value * 10 + (c - '0');
            digits = true;
        } else if (c == ' ' && field == 0 && digits) {
            field = 1;
            digits = false;
        } else if (c == '\n' && field == 1 && digits) {
            ASSERT_TRUE(t >= 0 && t < kThreads) << "line " << lines;
            // Stopping at the first mismatch names the exact line; carrying on could report a
            // failure for a great many of the 400,000 lines.
            ASSERT_EQ(i, next[t]) << "thread " << t << ", line " << lines;
            ++next[t];
            ++lines;
            t = i = field = 0;
            digits = false;
        } else {
            FAIL() << "unexpected unit " << int(c) << " in line " << lines;
        }
    }
    EXPECT_EQ(lines, kThreads * kLines);
    for (int n : next)
        EXPECT_EQ(n, kLines);
}

TEST(Logger, UnwritableLogFolderDoesNotStopTheProgram)
{
    // A folder below a plain file can never be made, whatever the rights.
    const fs::path blocker = compat::tempFolder() / "not-a-folder";
    std::ofstream(blocker) << "x";
    for (DWORD flags : {kLogToFile, kLogToFile | kLogWriterThread}) {
        SCOPED_TRACE(flags);
        const fs::path file = blocker / "logs" / "app.log";
        {
            // The limit of 10 is far below the twenty lines logged, so both writing and rotation
            // are asked of a file that cannot exist.
            CxLogMsg log(flags, u16(file).c_str(), 1, 0x1F, 0, 10);
            for (int i = 0; i < 20; ++i)
                log.LogMsg(u"line %d\n", i);
        }
        EXPECT_FALSE(fs::exists(file));
    }
    // Removes the plain file, since the temporary folder is shared with other tests.
    fs::remove(blocker);
}
