// The library's runtime: GStreamer starts when the library loads, player
// events reach the loading thread through a hidden window, and every part of
// the library logs through Log.
#pragma once

#include "plexum_export.h"

#include <cstdio>

namespace Plexum {

// printf-style. Written whole to the debug file when one is set (flushed at
// once), and to the debugger output cut to 4095 bytes.
PLEXUM_EXPORT void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Replaces the debug file (null stops file logging); returns the previous
// one. The library never opens or closes it.
PLEXUM_EXPORT FILE* SetDebugFile(FILE* file);

// For callers' threads that use the library. GStreamer needs nothing per
// thread, so it only keeps the outcome a caller may look at.
class PLEXUM_EXPORT Initializer
{
public:
    Initializer();
    ~Initializer();
    Initializer(const Initializer&) = delete;
    // Assignment keeps the target as it is.
    Initializer& operator=(const Initializer&) { return *this; }
    bool Succeeded() const { return m_succeeded; }

private:
    bool m_succeeded;
};

} // namespace Plexum
