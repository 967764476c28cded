// Runs an outside program by its absolute path with an argument vector,
// never through a shell, its output discarded. Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace compat::net {

enum : int { kProgramNotStarted = -1, kProgramTimedOut = -2 };

// The exit code (128 + signal when killed by one), kProgramNotStarted when
// the path is not an absolute path to an executable file or the start
// failed, kProgramTimedOut when it outlived timeoutMs (it is then killed).
int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments, int timeoutMs);

} // namespace compat::net
