#include "compat/commonry/Commonry.h"

// Null until a program makes its logger.
CxLogMsg* g_pDbgUI = nullptr;
CxLogMsg* g_pDbgEng = nullptr;
CxLogMsg* g_pDbgPanel = nullptr;

HWND g_pMainFrame = nullptr;
CxMsgQueue* g_pQueue = nullptr;
