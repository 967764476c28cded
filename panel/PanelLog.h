// The panel's log calls, skipped while the panel has no logger.
#pragma once

#include "compat/commonry/Commonry.h"
#include "sdk/CxLogMsg.h"

// The do-while wrapper makes the call a single statement, so it fits an if without braces before
// an else. Without a logger the arguments are not evaluated, so they must have no needed side
// effects.
#define PANEL_LOG(...)                                                                                                 \
    do {                                                                                                               \
        if (g_pDbgPanel)                                                                                               \
            g_pDbgPanel->LogMsg(__VA_ARGS__);                                                                          \
    } while (0)
