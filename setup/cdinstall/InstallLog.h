// The install log: every line to standard error and, while the log is open,
// time-stamped to "Install.log" in the log folder, which is never created
// (file logging is switched on by making the folder). Older logs are kept as
// numbered copies. Any thread; lines are written whole.
#pragma once

#include <string>

namespace setup {

inline constexpr const char* kLogTitle = "Veltrax Installation Log";

void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Opens folder/Install.log anew after rotating the older copies; false when
// the folder does not exist or the file cannot be made.
bool OpenLog(const std::string& folder);
bool IsLogOpen();
void CloseLog();

// The framed header: title and build, date, system and user.
std::string BuildSystemReport(const std::string& title);
// "name (n).ext" for "name.ext"; "name (n)." for a file name without '.'.
std::string NumberedCopyName(const std::string& path, int number);
// Shifts copies 1..n-1 up by one and copies the file into copy 1.
void RotateFileCopies(const std::string& path, int copies);

} // namespace setup
