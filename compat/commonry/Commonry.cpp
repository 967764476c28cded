#include "compat/commonry/Commonry.h"

#include "compat/win/TextCodec.h"
#include "sdk/CxLogMsg.h"

#include <cstdio>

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
    if (CxLogMsg* log = g_pDbgUI ? g_pDbgUI : g_pDbgPanel) {
        log->LogMsg(u"%s", line.c_str());
        return;
    }
    std::fputs(compat::utf16ToUtf8(line).c_str(), stderr);
}

} // namespace commonry
