/*
 * Reads an entry's times with statx, and tests or widens its access rights by path, without
 * keeping any state.
 */
#include "compat/win/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace compat {

std::optional<FileTimes> fileTimes(const std::filesystem::path& file)
{
    struct statx st
    { };
    if (statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return std::nullopt;
    FileTimes times;
    times.modified = st.stx_mtime.tv_sec;
    // The kernel leaves this bit clear when it has no birth time.
    if (st.stx_mask & STATX_BTIME)
        times.created = st.stx_btime.tv_sec;
    else
        times.created = st.stx_ctime.tv_sec < st.stx_mtime.tv_sec ? st.stx_ctime.tv_sec : st.stx_mtime.tv_sec;
    return times;
}

bool makeOwnerWritable(const std::filesystem::path& entry)
{
    struct stat st
    { };
    if (lstat(entry.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    // Bits are only added: a 0444 file becomes 0644, a 0555 folder 0755. When none is missing,
    // chmod is not called.
    mode_t wanted = st.st_mode | S_IRUSR | S_IWUSR | (S_ISDIR(st.st_mode) ? S_IXUSR : 0);
    return (st.st_mode & 07777) == (wanted & 07777) || chmod(entry.c_str(), wanted & 07777) == 0;
}

bool isWritable(const std::filesystem::path& entry)
{
    return ::access(entry.c_str(), W_OK) == 0;
}

} // namespace compat
