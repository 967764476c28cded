/*
 * Captures each log line on the calling thread, then hands it to up to two places: the
 * process-wide trace sink and the log file. The file is written either directly under m_lock or by
 * the writer thread, which takes lines from m_lines, so only one of the two ways touches m_pFile
 * while logging. Window-mode loggers share g_traceSink: the first one obtains it and the last one
 * deletes it, with m_nLogCount telling which is which.
 */
#include "sdk/CxLogMsg.h"

#include "compat/win/HostClock.h"
#include "compat/win/HostSystem.h"
#include "compat/win/MessageBoxHook.h"
#include "compat/win/PrivateFile.h"
#include "compat/win/TextCodec.h"
#include "sdk/CxSysMsgQueue.h"
#include "sdk/DriveTable.h"
#include "sdk/LogLayout.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Starting at -1 lets the first increment yield 0, which starts the window, and the last decrement
// yield -1 again, which closes it.
std::atomic<LONG> CxLogMsg::m_nLogCount{-1};

namespace {

// Keeps g_starter callable at any time, so its user needs no null check.
basalt::TraceSink* noTraceWindow(int)
{
    return nullptr;
}

std::atomic<basalt::TraceWindowStarter> g_starter{&noTraceWindow};

// Set by the first window-mode logger; loggers of one process are not made or
// destroyed concurrently, as with the original.
basalt::TraceSink* g_traceSink = nullptr;

std::u16string formatMessage(const char16_t* format, va_list args)
{
    CxString text;
    text.FormatV(format, args);
    return basalt::cutLogMessage(static_cast<const char16_t*>(text));
}

// Splits each unit by hand, low byte first, so the file has the same byte order on any host:
// 0x20AC becomes AC 20.
void writeLe(std::FILE* file, const std::u16string& text)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
}

} // namespace

namespace basalt {

// Null restores the default. The starter is read only when a window-mode logger brings the count
// to 0, so it must be set before that logger is made.
void setTraceWindowStarter(TraceWindowStarter starter)
{
    g_starter.store(starter ? starter : &noTraceWindow);
}

// The numbers are upper-case hex without padding: thread 255 and window 4096 give
// "CX_TRACEQUEUE_FF_1000".
CxString traceQueueName(DWORD threadId, DWORD window)
{
    CxString name;
    name.Format(u"CX_TRACEQUEUE_%0X_%0X", threadId, window);
    return name;
}

namespace {

class TraceQueueSink : public TraceSink
{
public:
    TraceQueueSink(DWORD threadId, DWORD window, std::function<void()> waitForExit)
        : m_queue(traceQueueName(threadId, window), 2048, 1)
        , m_waitForExit(std::move(waitForExit))
    { }

    void send(const std::vector<std::uint8_t>& record, bool atHead) override
    {
        // The info block is what brings a dropped record back to us, so that it can be freed.
        MSGQUEUE_INFO info;
        m_queue.InsertMessage(
            const_cast<std::uint8_t*>(record.data()), static_cast<DWORD>(record.size()), atHead ? 1 : 0, &info);
        std::free(info.pDroppedData); // the oldest record, dropped to make room
    }

    // With an empty function there is nothing to wait for, and the call returns at once.
    void waitForWindowExit() override
    {
        if (m_waitForExit)
            m_waitForExit();
    }

private:
    CxSysMsgQueue m_queue;
    std::function<void()> m_waitForExit;
};

} // namespace

// The caller owns the result; ~CxLogMsg ends it with a plain delete, so a sink must come from new.
TraceSink* openTraceQueue(DWORD threadId, DWORD window, std::function<void()> waitForExit)
{
    return new TraceQueueSink(threadId, window, std::move(waitForExit));
}

} // namespace basalt

// Time and thread id are stored with the text because the writer thread may lay the line out
// later, when both would be different.
struct CxLogMsg::Line
{
    compat::CalendarTime time;
    DWORD threadId = 0;
    std::u16string message;
};

CxLogMsg::CxLogMsg(DWORD flags, const char16_t* fileName, int newFile, DWORD prefixFlags, int priority, DWORD sizeLimit)
    : m_nWindowOption(flags & kLogWindowOption)
    , m_nPrefixFlags(prefixFlags)
    , m_nSizeLimit(sizeLimit)
    , m_nPriority(priority)
{
    // Without a file name the writer flag is ignored too. If the file cannot be opened, the thread
    // still runs and empties the queue, and write() skips the lines.
    if ((flags & kLogToFile) && fileName && *fileName) {
        m_strName = fileName;
        m_systemPath = basalt::toSystemPath(fileName).string();
        if (!m_systemPath.empty()) {
            if (newFile) {
                if (std::FILE* fresh = compat::openPrivateFile(m_systemPath, true)) {
                    const unsigned char bom[2] = {0xFF, 0xFE};
                    std::fwrite(bom, 1, 2, fresh);
                    std::fclose(fresh);
                }
            }
            m_pFile = compat::openPrivateFile(m_systemPath, false);
        }
        // The thread uses m_pFile without a lock, so it may start only after the file has been
        // opened.
        if (flags & kLogWriterThread) {
            m_hasWriter = true;
            m_writer = std::thread([this] { writerLoop(); });
        }
    }
    if (flags & kLogTraceWindow) {
        m_bWindowMode = 1;
        startOrJoinTraceWindow();
    }
    // kLogTraceConsole loaded a console library that was never passed a line;
    // there is none to load here.
}

// Count 0 means that this logger is the first and must obtain the sink; later ones join it. A
// logger without a file name is named after its count, so the fourth is "003".
void CxLogMsg::startOrJoinTraceWindow()
{
    LONG count = ++m_nLogCount;
    if (count == 0)
        g_traceSink = g_starter.load()(m_nPriority);
    if (m_strName.IsEmpty())
        m_strName.Format(u"%03d", static_cast<int>(count));
    m_bConnected = g_traceSink ? 1 : 0;
    if (g_traceSink)
        g_traceSink->send(basalt::traceRecord(basalt::TraceKind::Register,
                              static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this)), m_nPrefixFlags,
                              m_nWindowOption, nullptr, 0, static_cast<const char16_t*>(m_strName)),
            false);
}

// The order matters: sign off from the trace window, let the writer finish, then close the file it
// writes to.
CxLogMsg::~CxLogMsg()
{
    auto identity = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this));
    if (m_bConnected && g_traceSink)
        g_traceSink->send(basalt::traceRecord(basalt::TraceKind::LoggerClosed, identity, 0, 0, nullptr, 0, {}), true);
    // The decrement comes before the sink test, so the count stays balanced even when no window
    // was found.
    if (m_bWindowMode && --m_nLogCount == -1 && g_traceSink) {
        g_traceSink->send(basalt::traceRecord(basalt::TraceKind::CloseWindow, identity, 0, 0, nullptr, 0, {}), true);
        std::fputs("wait for close all trace windows...\n", stdout);
        g_traceSink->waitForWindowExit();
        delete g_traceSink;
        g_traceSink = nullptr;
    }
    // The null marker goes to the tail, so lines queued before it are still written before the
    // thread ends.
    if (m_hasWriter) {
        // The end marker must go in even when the queue is full, or the
        // thread would never end: the thread drains it, so try again.
        while (m_lines.InsertMessage(nullptr, 0, 0, nullptr) == -2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_writer.join();
        // Whatever a failed queue left behind.
        while (m_lines.GetMessageCount() > 0)
            delete static_cast<Line*>(m_lines.GetMessageW(0, nullptr, 1));
    }
    if (m_pFile)
        std::fclose(m_pFile);
}

int CxLogMsg::LogMsg(const char16_t* format, ...)
{
    if (!m_bEnable.load())
        return 0;
    if (!format) {
        if (m_bConnected && g_traceSink) {
            std::lock_guard lock(m_lock);
            g_traceSink->send(
                basalt::traceRecord(basalt::TraceKind::EmptyCall,
                    static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this)), 0, 0, nullptr, 0, {}),
                false);
        }
        return 0;
    }
    if (!*format)
        return 0;

    // The line is formatted and stamped before the lock is taken, to keep the locked part short.
    // Lines of different threads therefore go out in the order they get the lock, which can differ
    // slightly from their times.
    auto line = std::make_unique<Line>();
    va_list args;
    va_start(args, format);
    line->message = formatMessage(format, args);
    va_end(args);
    line->threadId = compat::hostThreadId();
    compat::localNow(line->time);

    // One lock around both destinations gives the trace window and the file the same order of
    // lines.
    std::lock_guard lock(m_lock);
    if (m_bConnected && g_traceSink)
        g_traceSink->send(basalt::traceRecord(basalt::TraceKind::Line,
                              static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this)), m_nPrefixFlags, 0,
                              &line->time, line->threadId, line->message),
            false);
    if (m_hasWriter) {
        // A full queue would drop the line: a burst of logging waits for the
        // writer to make room instead (the writer never waits on this lock).
        int position = -2;
        while ((position = m_lines.InsertMessage(line.get(), sizeof(Line), 0, nullptr)) == -2)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        // From here the writer thread frees the line; on any other failure the unique_ptr still
        // does.
        if (position >= 0)
            line.release();
    } else if (m_pFile) {
        write(*line);
    }
    return 0;
}

// Zero silences LogMsg altogether, the file included; the records for opening and closing a logger
// are still sent.
void CxLogMsg::EnableTrace(int on)
{
    m_bEnable.store(on);
}

// The file can be null here when it failed to open, at the start or again after a rotation; the
// line is then skipped.
void CxLogMsg::write(const Line& line)
{
    if (m_pFile)
        writeFile(basalt::layOutLogLine(line.message, m_nPrefixFlags, line.time, line.threadId));
}

// The size is checked after writing, so the line that reaches the limit stays whole in the old
// file: with a limit of 1000 and 950 written, a line of 60 units makes 1010 and rotates. Below the
// limit each line is flushed, so it is not left in the stream's buffer.
void CxLogMsg::writeFile(const std::u16string& text)
{
    writeLe(m_pFile, text);
    m_nWritten += static_cast<DWORD>(text.size());
    if (m_nWritten < m_nSizeLimit)
        std::fflush(m_pFile);
    else
        rotate();
}

// Keeps one older file: "app.log" replaces an earlier "app.log.previous". File system errors go
// into ec and are ignored, so logging goes on with whatever the reopening yields.
void CxLogMsg::rotate()
{
    std::fclose(m_pFile);
    m_pFile = nullptr;
    std::error_code ec;
    fs::path previous = m_systemPath + ".previous";
    fs::remove(previous, ec);
    fs::rename(m_systemPath, previous, ec);
    m_pFile = compat::openPrivateFile(m_systemPath, false);
    m_nWritten = 0;
}

void CxLogMsg::writerLoop()
{
    while (true) {
        // The unique_ptr frees each line after it is written; a null entry is the end marker from
        // the destructor.
        std::unique_ptr<Line> line(static_cast<Line*>(m_lines.GetMessageW(CxSysIDMsgQueue::kInfinite, nullptr, 1)));
        if (!line)
            return;
        write(*line);
    }
}

void CxTRACE(std::FILE* stream, DWORD prefixFlags, const char16_t* format, ...)
{
    if (!stream || !format || !*format)
        return;
    va_list args;
    va_start(args, format);
    std::u16string message = formatMessage(format, args);
    va_end(args);
    compat::CalendarTime now;
    compat::localNow(now);
    std::string text = compat::utf16ToUtf8(basalt::layOutLogLine(message, prefixFlags, now, compat::hostThreadId()));
    std::fwrite(text.data(), 1, text.size(), stream);
}

void _ErrorMsg(const char16_t* call, const char16_t* sourceFile, int line, DWORD)
{
    // errno is read before anything else here can change it, so call this directly after the
    // failed call.
    std::string reason = std::error_code(errno, std::system_category()).message();
    CxString text;
    text.Format(u"The following call failed at line [%d]\nin file [%s]\n--> %s\nReason: %S", line,
        sourceFile ? sourceFile : u"", call ? call : u"", reason.c_str());
    std::u16string caption = compat::utf8ToUtf16(compat::executablePath().string()).substr(0, 255);
    constexpr UINT kWarningTaskModalForeground = 0x30 | 0x2000 | 0x10000;
    compat::showMessageBox(0, static_cast<const char16_t*>(text), caption, kWarningTaskModalForeground);
}
