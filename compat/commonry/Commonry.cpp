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

namespace commonry {

void logLine(const std::u16string& line)
{
    CxLogMsg* log = g_pDbgUI ? g_pDbgUI : (g_pDbgPanel ? g_pDbgPanel : g_pDbgEng);
    if (log) {
        log->LogMsg(u"%s", line.c_str());
        return;
    }
    std::string text = compat::utf16ToUtf8(line);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    compat::logProblem(text);
}

} // namespace commonry
