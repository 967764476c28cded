/*
 * Sends lines of text to whichever logger the process has set, falling back to the platform's
 * problem log, and defines the process-wide pointers and flags, which start null or false.
 */
#include "compat/commonry/Commonry.h"

#include "compat/win/ProblemLog.h"
#include "compat/win/TextCodec.h"
#include "sdk/CxLogMsg.h"

#include <string>

// Null until a program makes its logger.
CxLogMsg* g_pDbgUI = nullptr;
CxLogMsg* g_pDbgEng = nullptr;
CxLogMsg* g_pDbgPanel = nullptr;

HWND g_pMainFrame = nullptr;
CxMsgQueue* g_pQueue = nullptr;
bool g_bSafekeepExecFlag = false;
bool g_bProcessRefresh = false;

namespace commonry {

namespace {

CxLogMsg* programLog()
{
    return g_pDbgUI ? g_pDbgUI : (g_pDbgPanel ? g_pDbgPanel : g_pDbgEng);
}

void problemLine(const std::u16string& line)
{
    std::string text = compat::utf16ToUtf8(line);
    // Strips every trailing newline: "lost\n\n" is logged as "lost", and a line of newlines alone
    // as an empty one.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    compat::logProblem(text);
}

} // namespace

void logLine(const std::u16string& line)
{
    // The line goes in as an argument, so a percent sign in it is not read as a format.
    if (CxLogMsg* log = programLog())
        log->LogMsg(u"%s", line.c_str());
    else
        problemLine(line);
}

void reportProblem(const std::u16string& line)
{
    if (CxLogMsg* log = programLog())
        log->LogMsg(u"%s", line.c_str());
    problemLine(line);
}

bool logLibraryLine(const char16_t* line)
{
    // No fallback here: without this logger the line is dropped.
    if (g_pDbgUI)
        g_pDbgUI->LogMsg(u"%s", line);
    return true;
}

LibraryEndLine::~LibraryEndLine()
{
    // Only the pointer was kept, so the text must outlive this object, as a literal does.
    logLibraryLine(m_line);
}

} // namespace commonry
