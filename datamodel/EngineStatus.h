// The engine-presence signal: a named mutex "VX_ENGINE_[<name>]_STATUS" that
// the engine holds while it is connected, which every other process of the
// user can test without waiting. One handle per process, set up on one thread
// before others use it; no locks.
#pragma once

#include "sundrix_export.h"

// Owner: creates or opens with initial ownership; 1 when a handle was got.
// Not owner: opens; 1 only when the mutex already existed (else nothing is kept).
SUNDRIX_EXPORT int InitialEngineStatus(const char16_t* name, int owner);
// 1 while another thread or process holds the mutex; 0 without a handle.
SUNDRIX_EXPORT int IsEngineConnect();
// 1 once the holder has gone (abandoned) or without a handle.
SUNDRIX_EXPORT int IsEngineShutdown();
// true takes the mutex (at most 5000 ms), false releases it.
SUNDRIX_EXPORT void SetEngineConnect(bool connected);
// Takes the mutex (at most 5000 ms) and drops the handle.
SUNDRIX_EXPORT void SetEngineShutdown();
