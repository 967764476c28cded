/*
 * Formats one trace line into a fixed buffer and writes it to standard error.
 */
#include "gsm/ErrorStatus.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace Briefpost {

void DebugTrace(const char* format, ...)
{
    // Looked up once, at the first call; later changes to the environment have no effect.
    static const bool enabled = std::getenv("BRIEFPOST_TRACE") != nullptr;
    if (!enabled || !format) {
        return;
    }
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fputs(line, stderr);
}

} // namespace Briefpost
