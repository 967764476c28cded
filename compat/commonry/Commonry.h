// The shared-functions library every program of the suite loads. This first
// cut holds only each process's loggers: every call site tests the pointer
// for null before logging. Set once at start-up by the program's main thread.
#pragma once

#include "commonry_export.h"

class CxLogMsg;

// The main window host and the modules, the phone engine, the launcher panel.
COMMONRY_EXPORT extern CxLogMsg* g_pDbgUI;
COMMONRY_EXPORT extern CxLogMsg* g_pDbgEng;
COMMONRY_EXPORT extern CxLogMsg* g_pDbgPanel;
