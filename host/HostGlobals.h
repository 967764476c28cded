// Process globals of the host: the frame's last size type (read by the
// bars' maximise and restore buttons), the closing flag that stops the
// size handling, the automatic-sync state and the pointers to the sidebar
// and the status bar. UI thread only.
#pragma once

#include "keystoneframe_export.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/WinHandles.h"

class CFuncDialog;
class CStatusBarDialog;
struct SIDEBAR_ENTRY;

namespace host {
// 0 normal, 1 minimised, 2 maximised.
KEYSTONEFRAME_EXPORT extern int g_nLastSizeType;
KEYSTONEFRAME_EXPORT extern bool g_bFrameClosing;
KEYSTONEFRAME_EXPORT extern bool g_bAgentNoticeShown;
KEYSTONEFRAME_EXPORT extern bool g_bAutoSyncDone;
KEYSTONEFRAME_EXPORT extern bool g_bLinkReady;
KEYSTONEFRAME_EXPORT extern bool g_bEnableMMediaSave;
// The backup wizard runs; the shared-functions library holds it for the modules.
using ::g_bSafekeepExecFlag;
KEYSTONEFRAME_EXPORT extern CFuncDialog* g_pFuncDialog;
KEYSTONEFRAME_EXPORT extern CStatusBarDialog* g_pStatusBar;
KEYSTONEFRAME_EXPORT extern SIDEBAR_ENTRY* g_pSyncEntry;
} // namespace host

// One host log line through g_pDbgUI, when there is a logger.
#define HOST_LOG(...)                                                                                                  \
    do {                                                                                                               \
        if (g_pDbgUI)                                                                                                  \
            g_pDbgUI->LogMsg(__VA_ARGS__);                                                                             \
    } while (false)
