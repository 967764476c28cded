/*
 * Opens, creates and reads files through descriptors, testing what was actually opened instead of
 * trusting a name. The functions that need a regular file share one fstat check, and those that
 * create below a root walk the folders one descriptor at a time. Descriptors are held in UniqueFd,
 * so early returns close them.
 */
#include "compat/win/ContainedFiles.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace compat {

namespace {

// Asks the descriptor, not the path, so a file swapped in under the same name cannot change the
// answer.
bool isRegularFile(int fd)
{
    struct stat st
    { };
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// The folder below root after count parts, each made when missing; invalid
// when a part is missing and cannot be made, or is a link or no folder.
UniqueFd openFolders(const std::filesystem::path& root, const std::vector<std::string>& parts, std::size_t count)
{
    UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t i = 0; i < count && dir; ++i) {
        // EEXIST does not say what is there; the openat below refuses anything but a real folder.
        if (parts[i].empty() || (::mkdirat(dir.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST))
            return {};
        dir = UniqueFd(::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return dir;
}

} // namespace

DuplicateResult duplicateRegularFile(int fd, UniqueFd& copy, std::int64_t& position)
{
    if (!isRegularFile(fd))
        return DuplicateResult::NotRegularFile;
    // The duplicate shares its file offset with fd, so moving one moves the other. position
    // records where it stood, and readAt reads without moving it.
    copy = UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy)
        return DuplicateResult::Failed;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    position = at < 0 ? 0 : std::int64_t(at);
    return DuplicateResult::Ok;
}

UniqueFd openRegularFileForReading(const std::filesystem::path& file)
{
    // Opened without waiting: a pipe named there would block the open until a
    // writer came, a device could do anything. Reads then wait as usual.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd)
        return {};
    // Checked before O_NONBLOCK is cleared, so nothing but a regular file is returned.
    if (!isRegularFile(fd.get())) {
        errno = EINVAL;
        return {};
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return {};
    return fd;
}

std::FILE* openRegularFileStream(const std::filesystem::path& file)
{
    UniqueFd fd = openRegularFileForReading(file);
    if (!fd)
        return nullptr;
    std::FILE* stream = ::fdopen(fd.get(), "rb");
    if (!stream) {
        errno = ENOMEM;
        return nullptr;
    }
    // The stream owns the descriptor only once fdopen has succeeded; until then the UniqueFd
    // closes it on failure.
    fd.release();
    return stream;
}

bool createNewFile(const std::filesystem::path& file)
{
    // O_EXCL makes this fail when the name exists, even as a dangling link. The descriptor is
    // closed again at once.
    return UniqueFd(::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600)).valid();
}

std::int64_t readAt(int fd, void* buffer, std::size_t size, std::int64_t offset)
{
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, size, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // May be fewer bytes than asked for; 0 means end of file and -1 an error.
        return got;
    }
}

std::int64_t fileSizeOf(int fd)
{
    struct stat st
    { };
    return ::fstat(fd, &st) == 0 ? std::int64_t(st.st_size) : -1;
}

// With no parts this only tests that root opens as a folder; root itself is never created.
bool makeFoldersBelow(const std::filesystem::path& root, const std::vector<std::string>& parts)
{
    return bool(openFolders(root, parts, parts.size()));
}

UniqueFd createFileBelow(const std::filesystem::path& root, const std::vector<std::string>& parts, bool readOnly)
{
    if (parts.empty() || parts.back().empty())
        return {};
    const UniqueFd dir = openFolders(root, parts, parts.size() - 1);
    if (!dir)
        return {};
    // An existing file is emptied and keeps its mode. For a new one 0444 limits later opens only,
    // so the returned descriptor can still write. Folders made on the way stay if this fails.
    return UniqueFd(::openat(dir.get(), parts.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
        readOnly ? 0444 : 0644));
}

void setRegularFileTimes(int fd, std::int64_t accessed, std::int64_t modified)
{
    if (!isRegularFile(fd))
        return;
    // Zeroed, so both times fall on whole seconds; futimens takes the access time first.
    timespec times[2] = {};
    times[0].tv_sec = time_t(accessed);
    times[1].tv_sec = time_t(modified);
    ::futimens(fd, times);
}

} // namespace compat
