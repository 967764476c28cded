/*
 * Replaces files by preparing the new one under a temporary name in the target's folder and
 * renaming it into place. An AtomicFile goes through open, any number of writes and commit;
 * discard, which the destructor also runs, drops whatever was not committed. m_temp is non-empty
 * only while this object has a temporary file to remove. Failures are reported through errno, so
 * cleanup saves and restores it. The names carry the writer's process id, by which
 * removeAbandonedTemporaries later tells leftovers from files still being written.
 */
#include "compat/win/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace compat {

namespace {

// ".<name>." of a target's temporary files, which go on "<pid>.<n>.new". The
// name stays within NAME_MAX however long the file's own name is.
std::string temporaryPrefix(const fs::path& target)
{
    // Appended step by step: g++ 12 at -O3 sees a false overlap in "." + string.
    std::string prefix = ".";
    prefix += target.filename().string().substr(0, 200);
    prefix += '.';
    return prefix;
}

// "<prefix><pid>.<n>.new": the name removeAbandonedTemporaries knows.
std::string temporaryName(const fs::path& target)
{
    // One counter for the whole process, so two threads replacing the same target get different
    // names: for a.txt in process 1234, ".a.txt.1234.0.new" and then ".a.txt.1234.1.new".
    static std::atomic<unsigned> counter{0};
    std::string name = temporaryPrefix(target);
    name += std::to_string(::getpid());
    name += '.';
    name += std::to_string(counter.fetch_add(1));
    name += ".new";
    return name;
}

bool allDigits(std::string_view text)
{
    // Empty text is refused as well, since std::stol would throw on it.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

AtomicFile::~AtomicFile()
{
    discard();
}

bool AtomicFile::open(const fs::path& path)
{
    discard();
    std::error_code ec;
    fs::path target = path;
    // rename replaces a link itself, not the file it points to, so the link is resolved first.
    if (fs::is_symlink(path, ec)) {
        target = fs::weakly_canonical(path, ec);
        if (ec) {
            errno = ENOENT;
            return false;
        }
    }
    struct stat old
    { };
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // A device, pipe or socket is never replaced by a plain file.
    if (exists && !S_ISREG(old.st_mode)) {
        errno = EINVAL;
        return false;
    }
    // A bare file name has an empty parent path, which open would reject. The temporary file must
    // share the target's file system, or the rename would fail.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();

    // O_EXCL refuses a name that exists, perhaps left by a dead process that had the same id. Only
    // that case moves on to the next number; another error ends the loop.
    for (int attempt = 0; attempt < 100 && !m_fd; ++attempt) {
        m_temp = folder / temporaryName(target);
        m_fd.reset(::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!m_fd && errno != EEXIST)
            break;
    }
    if (!m_fd) {
        // This name was never created here, so discard must not unlink it.
        m_temp.clear();
        return false;
    }
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644
    // becomes 0644.
    if (exists && ::fchmod(m_fd.get(), old.st_mode & 07777) != 0) {
        const int saved = errno;
        discard();
        errno = saved;
        return false;
    }
    m_target = target;
    return true;
}

bool AtomicFile::write(std::span<const std::uint8_t> bytes)
{
    if (!m_fd) {
        errno = EBADF;
        return false;
    }
    // write may take only part of the bytes: if it takes 4 of 10, the loop goes on with the other
    // 6. On failure the temporary file stays open with what was written, until discard.
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes = bytes.subspan(std::size_t(n));
    }
    return true;
}

bool AtomicFile::commit()
{
    if (!m_fd) {
        errno = EBADF;
        return false;
    }
    const fs::path folder = m_target.parent_path().empty() ? fs::path(".") : m_target.parent_path();
    // The folder is opened before the rename, so a folder that cannot be
    // synced stops the replacement rather than leaving it unsure.
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The contents must be on disk before the rename, or a crash could leave the target's name on
    // incomplete data. If the folder did not open, fsync is skipped and errno still holds the
    // reason.
    bool ok = folderFd.valid() && ::fsync(m_fd.get()) == 0;
    int saved = errno;
    // close can report a late write error, so its result counts. release gives up the descriptor
    // first, so it is not closed twice, and an earlier error is kept over this one.
    if (::close(m_fd.release()) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && ::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        discard();
        errno = saved;
        return false;
    }
    // After the rename the temporary name is gone, so discard must find nothing to unlink, even
    // when the folder sync below fails.
    m_temp.clear();
    m_target.clear();
    // The rename itself lasts only once the folder is synced.
    return ::fsync(folderFd.get()) == 0;
}

void AtomicFile::discard()
{
    m_fd.reset();
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    m_temp.clear();
    m_target.clear();
}

bool replaceWithLink(const fs::path& target, const fs::path& source)
{
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd)
        return false;
    fs::path temp;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = folder / temporaryName(target);
        // link fails with EEXIST on a taken name, so it needs no separate check. Source and target
        // must be on the same file system.
        if (::link(source.c_str(), temp.c_str()) == 0)
            break;
        if (errno != EEXIST)
            return false;
        // An empty path after the loop means that all 100 names were taken.
        temp.clear();
    }
    if (temp.empty())
        return false;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return false;
    }
    return ::fsync(folderFd.get()) == 0;
}

bool replaceFileContents(const fs::path& path, std::span<const std::uint8_t> bytes)
{
    AtomicFile file;
    if (!file.open(path))
        return false;
    if (!file.write(bytes)) {
        const int saved = errno;
        // Discarded here so that the destructor has no file left to unlink after errno is
        // restored.
        file.discard();
        errno = saved;
        return false;
    }
    return file.commit();
}

bool replaceFileContents(const fs::path& path, std::span<const std::uint8_t> bytes, std::string* why)
{
    if (replaceFileContents(path, bytes))
        return true;
    if (why)
        *why = "cannot write " + path.string() + ": " + std::strerror(errno);
    return false;
}

int removeAbandonedTemporaries(const fs::path& target)
{
    const std::string prefix = temporaryPrefix(target);
    constexpr std::string_view suffix = ".new";
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    int removed = 0;
    std::error_code ec;
    // A folder that cannot be read ends the loop, and the count so far is returned.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(suffix))
            continue;
        // "<pid>.<n>" between them, nothing else.
        const std::string_view middle
            = std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        // For ".a.txt.1234.0.new" the middle is "1234.0". Limiting the first number to nine digits
        // keeps it within both long and pid_t.
        const auto dot = middle.find('.');
        if (dot == std::string_view::npos || !allDigits(middle.substr(0, dot)) || !allDigits(middle.substr(dot + 1))
            || dot > 9)
            continue;
        // Signal 0 only asks whether the process exists. A refusal for lack of permission also
        // means it does, so only ESRCH marks the file as abandoned.
        const pid_t pid = static_cast<pid_t>(std::stol(std::string(middle.substr(0, dot))));
        // A running writer (this process included) may still commit its file.
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat info
        { };
        if (::lstat(it->path().c_str(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        if (::unlink(it->path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

fs::path moveFileAside(const fs::path& path, std::string_view tag)
{
    const auto stamp
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // With tag "bad" and stamp 1700000000, a.cfg becomes "a.cfg.bad-1700000000", then
    // "a.cfg.bad-1700000000-1" if that is taken. A failed rename returns an empty path at once,
    // without trying further names.
    for (int n = 0; n < 1000; ++n) {
        auto target = path;
        target += "." + std::string(tag) + "-" + std::to_string(stamp) + (n ? "-" + std::to_string(n) : std::string());
        std::error_code ec;
        if (fs::exists(target, ec))
            continue;
        fs::rename(path, target, ec);
        return ec ? fs::path() : target;
    }
    return {};
}

} // namespace compat
