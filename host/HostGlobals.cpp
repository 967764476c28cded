/*
 * Defines the host's shared flags and pointers; g_bAutoSyncDone alone starts true, and the
 * pointers start null.
 */
#include "host/HostGlobals.h"

namespace host {
int g_nLastSizeType = 0;
bool g_bFrameClosing = false;
bool g_bAgentNoticeShown = false;
bool g_bAutoSyncDone = true;
bool g_bLinkReady = false;
bool g_bEnableMMediaSave = false;
CFuncDialog* g_pFuncDialog = nullptr;
CStatusBarDialog* g_pStatusBar = nullptr;
SIDEBAR_ENTRY* g_pSyncEntry = nullptr;
} // namespace host
