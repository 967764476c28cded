/*
 * Sends each message to standard error and, between a successful OpenLog and the next CloseLog, to
 * a log file with the local time in front. One process-wide Log holds the file pointer, and its
 * mutex is held for every use of that pointer, so no thread writes to a file another is closing.
 * OpenLog closes the previous log, rotates the old files, writes the system report and only then
 * stores the pointer, so the report comes first in the file.
 */
#include "setup/cdinstall/InstallLog.h"

#include "compat/win/Process.h"
#include "setup/cdinstall/SystemChecks.h"
#include "setup/cdinstall/shared/SetupHelpers.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {

namespace {

struct Log
{
    std::mutex mutex;
    FILE* file = nullptr;
};

Log& theLog()
{
    // Never deleted, so a message logged while static objects are being destroyed still finds a
    // live mutex.
    static auto* log = new Log;
    return *log;
}

} // namespace

void LogMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char small[1024];
    va_list again;
    // The first vsnprintf uses up args, so the second pass for long text needs its own copy.
    va_copy(again, args);
    const int size = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    // The returned size leaves out the terminator: 1023 characters fit in the buffer, 1024 do not
    // and are formatted again at full length. A negative size means a format error and leaves the
    // text empty.
    if (size >= int(sizeof small)) {
        text.resize(std::size_t(size));
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    } else if (size > 0) {
        text.assign(small, std::size_t(size));
    }
    va_end(again);

    std::lock_guard lock(theLog().mutex);
    std::fputs(text.c_str(), stderr);
    if (FILE* file = theLog().file) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::fprintf(file, "[%02d:%02d:%02d] %s", local.tm_hour, local.tm_min, local.tm_sec, text.c_str());
        std::fflush(file);
    }
}

bool OpenLog(const std::string& folder)
{
    CloseLog();
    if (!FolderExists(folder))
        return false;
    const std::string path = folder + "/Install.log";
    if (FileExists(path))
        RotateFileCopies(path, 2);
    // A link in the log's place is replaced, never written through: the
    // log folder may be any folder the disc names.
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        ::unlink(path.c_str());
    // O_NOFOLLOW makes the open fail if a link turns up again after the unlink.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    FILE* file = ::fdopen(fd, "w+");
    if (!file) {
        ::close(fd);
        return false;
    }
    const std::string report = BuildSystemReport(kLogTitle);
    std::fputs(report.c_str(), file);
    std::fflush(file);
    std::fputs(report.c_str(), stderr);
    // The mutex is not recursive, so it is taken only after the report is built: a LogMessage call
    // under it would deadlock.
    std::lock_guard lock(theLog().mutex);
    theLog().file = file;
    return true;
}

bool IsLogOpen()
{
    std::lock_guard lock(theLog().mutex);
    return theLog().file != nullptr;
}

void CloseLog()
{
    std::lock_guard lock(theLog().mutex);
    if (theLog().file)
        std::fclose(theLog().file);
    theLog().file = nullptr;
}

std::string BuildSystemReport(const std::string& title)
{
    const std::time_t now = std::time(nullptr);
    const std::string version = GetFileVersionText(compat::programPath().string());
    const std::string titleText = FormatText("%s (Build %s)", title.c_str(), version.c_str());
    const std::string rule(titleText.size() + 4, '=');
    char date[64] = "";
    ctime_r(&now, date);
    std::string os = GetOSName();
    // Linux has no service packs: its name says all.
    if (CurrentOsVersion().platform != OsVersion::Platform::Linux
        && (IsWindowsNT() || !CurrentOsVersion().reportsServicePack))
        os += FormatText(" (SP%u)", unsigned(GetServicePack() & 0xFFFF));
    // ctime_r ends the date with a newline, so none is added before the OS line.
    return rule + "\n" + "  " + titleText + "  \n" + "    Date: " + date + "      OS: " + os + "\n"
        + "    User: " + GetLogonUserName() + "\n" + rule + "\n";
}

std::string NumberedCopyName(const std::string& path, int number)
{
    // Only the file name's own dot counts: a dotted folder is no extension.
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasDot ? path.substr(0, dot) : path;
    return stem + FormatText(" (%d).", number) + GetExtension(hasDot ? path.substr(dot) : std::string());
}

void RotateFileCopies(const std::string& path, int copies)
{
    namespace fs = std::filesystem;
    // Highest number first, so copy 1 is passed on before it is overwritten: with copies = 2, copy
    // 2 is deleted, copy 1 is copied to 2, then the file to copy 1. The file itself stays in
    // place.
    for (int k = copies; k >= 1; --k) {
        const std::string target = NumberedCopyName(path, k);
        DeleteFileLogged(target);
        const std::string source = k == 1 ? path : NumberedCopyName(path, k - 1);
        std::error_code error;
        if (fs::is_regular_file(fs::symlink_status(source, error)))
            fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
    }
}

} // namespace setup
