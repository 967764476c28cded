#include "compat/win/ProblemLog.h"

#include <cstdio>
#include <string>

namespace compat {

void logProblem(std::string_view line)
{
    // One write per line, so lines of several threads do not interleave.
    const std::string text = "verdigo: " + std::string(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace compat
