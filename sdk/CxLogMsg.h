// The suite's logger. A program makes one and reaches it through its global
// pointer (g_pDbgUI, g_pDbgEng, g_pDbgPanel); LogMsg may be called from any
// thread. Lines go to a UTF-16LE file (directly or from a writer thread),
// which moves to "<name>.previous" at its size limit, and, in window mode, to
// the trace window as trace records. The trace window program is not part of
// the suite: without one the logger still logs. Never pass secrets to it.
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinTypes.h"
#include "sdk/CxMsgQueue.h"
#include "sdk/CxString.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Constructor flags.
constexpr DWORD kLogToFile = 0x01;
constexpr DWORD kLogWriterThread = 0x02;
constexpr DWORD kLogTraceWindow = 0x10;
constexpr DWORD kLogTraceConsole = 0x20;
constexpr DWORD kLogWindowOption = 0x40;

namespace basalt {

// Where trace records go: the queue of a running trace window.
class BASALTU_EXPORT TraceSink
{
public:
    virtual ~TraceSink() = default;
    virtual void send(const std::vector<std::uint8_t>& record, bool atHead) = 0;
    // Blocks until the window program has ended after a close-window record.
    virtual void waitForWindowExit() = 0;
};

// Starts the trace window for the first window-mode logger of the process and
// returns the sink of its queue (owned by the logger side), or null. The
// default finds no window program and returns null.
using TraceWindowStarter = TraceSink* (*)(int priority);
BASALTU_EXPORT void setTraceWindowStarter(TraceWindowStarter starter);

// "CX_TRACEQUEUE_%0X_%0X": the queue a trace window reads, named by its main
// thread id and its window handle.
BASALTU_EXPORT CxString traceQueueName(DWORD threadId, DWORD window);
// A sink on that system-wide queue (capacity 2048, the oldest record dropped
// when full); waitForExit blocks until the window program has ended.
BASALTU_EXPORT TraceSink* openTraceQueue(DWORD threadId, DWORD window, std::function<void()> waitForExit);

} // namespace basalt

class BASALTU_EXPORT CxLogMsg
{
public:
    // flags: kLogToFile (with kLogWriterThread: from a thread of its own),
    // kLogTraceWindow, kLogTraceConsole, kLogWindowOption. newFile: start the
    // file anew with a byte-order mark. prefixFlags: the line prefix bits.
    // priority: kept for the callers; Linux threads of one user share one.
    // sizeLimit: rotation threshold in UTF-16 units.
    CxLogMsg(DWORD flags, const char16_t* fileName, int newFile, DWORD prefixFlags, int priority, DWORD sizeLimit);
    virtual ~CxLogMsg();
    CxLogMsg(const CxLogMsg&) = delete;
    CxLogMsg& operator=(const CxLogMsg&) = delete;

    // printf style as CxString::Format; always 0.
    virtual int LogMsg(const char16_t* format, ...);
    virtual void EnableTrace(int on);

    // Window-mode loggers of the process minus one.
    static std::atomic<LONG> m_nLogCount;

private:
    struct Line;
    void write(const Line& line);
    void writeFile(const std::u16string& text);
    void rotate();
    void writerLoop();
    void startOrJoinTraceWindow();

    std::atomic<int> m_bEnable{1};
    int m_bConnected = 0;
    int m_bWindowMode = 0;
    DWORD m_nWindowOption = 0;
    CxString m_strName;
    DWORD m_nPrefixFlags = 0;
    DWORD m_nWritten = 0;
    DWORD m_nSizeLimit = 0;
    std::FILE* m_pFile = nullptr;
    std::string m_systemPath;
    int m_nPriority = 0;

    // The writer thread's line queue: 2048 waiting lines; a logging thread
    // waits while it is full, so no line is lost. A null entry ends the thread.
    CxMsgQueue m_lines{2048, 0};
    std::thread m_writer;
    bool m_hasWriter = false;

    std::recursive_mutex m_lock;
};

// One laid-out line to a stream, as UTF-8; nothing for a null stream or an
// empty format. No rotation, no lock, no trace window.
BASALTU_EXPORT void CxTRACE(std::FILE* stream, DWORD prefixFlags, const char16_t* format, ...);

// A warning box about a failed call, with the system's text for errno.
BASALTU_EXPORT void _ErrorMsg(const char16_t* call, const char16_t* sourceFile, int line, DWORD unused);
