#include "compat/mfc/CFile.h"

#include "compat/win/TextCodec.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::filesystem::path pathFromText(const char16_t* text)
{
    return fs::path(compat::utf16ToUtf8(text ? std::u16string_view(text) : std::u16string_view()));
}

void syncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

CFile::CFile() = default;

CFile::~CFile()
{
    if (m_fd >= 0)
        Abort();
}

bool CFile::fail()
{
    m_error = errno ? errno : EIO;
    return false;
}

bool CFile::Open(const char16_t* path, UINT flags)
{
    if (!path || !*path) {
        m_error = ENOENT;
        return false;
    }
    return Open(pathFromText(path), flags);
}

bool CFile::Open(const fs::path& path, UINT flags)
{
    if (IsOpen()) {
        m_error = EBUSY;
        return false;
    }
    m_error = 0;
    const UINT access = flags & 3;
    if (access == 3) {
        m_error = EINVAL;
        return false;
    }
    int oflags = O_CLOEXEC | (access == modeRead ? O_RDONLY : access == modeWrite ? O_WRONLY : O_RDWR);
    if (flags & modeCreate)
        oflags |= O_CREAT | ((flags & modeNoTruncate) ? 0 : O_TRUNC);

    if (flags & modeReplace) {
        if (!(flags & modeCreate) || (flags & modeNoTruncate) || access == modeRead) {
            m_error = EINVAL;
            return false;
        }
        std::error_code ec;
        fs::path target = path;
        // Replacing a link would turn it into a plain file; replace what it names.
        if (fs::is_symlink(path, ec)) {
            target = fs::weakly_canonical(path, ec);
            if (ec) {
                m_error = ENOENT;
                return false;
            }
        }
        struct stat old
        { };
        const bool exists = ::stat(target.c_str(), &old) == 0;
        if (exists && S_ISDIR(old.st_mode)) {
            m_error = EISDIR;
            return false;
        }
        const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            // Short enough for NAME_MAX however long the target's name is.
            m_temp = folder
                / ("." + target.filename().string().substr(0, 200) + "." + std::to_string(::getpid()) + "."
                    + std::to_string(counter.fetch_add(1)) + ".new");
            m_fd = ::open(m_temp.c_str(), (oflags & ~O_TRUNC) | O_EXCL | O_NOFOLLOW, 0600);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
        if (m_fd < 0) {
            m_temp.clear();
            return fail();
        }
        if (exists && S_ISREG(old.st_mode) && ::fchmod(m_fd, old.st_mode & 07777) != 0) {
            fail();
            discardTemp();
            return false;
        }
        m_target = target;
        m_path = compat::utf8ToUtf16(path.string());
        return true;
    }

    m_fd = ::open(path.c_str(), oflags, 0600);
    if (m_fd < 0)
        return fail();
    struct stat st
    { };
    if (::fstat(m_fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        m_error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_path = compat::utf8ToUtf16(path.string());
    return true;
}

UINT CFile::Read(void* buffer, UINT count)
{
    if (m_fd < 0 || (!buffer && count > 0)) {
        m_error = EBADF;
        return 0;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    UINT done = 0;
    while (done < count) {
        const ssize_t n = ::read(m_fd, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail();
            break;
        }
        if (n == 0)
            break;
        done += static_cast<UINT>(n);
    }
    return done;
}

bool CFile::Write(const void* buffer, UINT count)
{
    if (m_fd < 0 || (!buffer && count > 0)) {
        m_error = EBADF;
        return false;
    }
    const auto* in = static_cast<const unsigned char*>(buffer);
    UINT done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail();
        }
        done += static_cast<UINT>(n);
    }
    return true;
}

LONGLONG CFile::Seek(LONGLONG offset, UINT from)
{
    if (m_fd < 0) {
        m_error = EBADF;
        return -1;
    }
    const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : from == end ? SEEK_END : -1;
    if (whence < 0) {
        m_error = EINVAL;
        return -1;
    }
    const off_t at = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (at < 0) {
        fail();
        return -1;
    }
    return at;
}

ULONGLONG CFile::SeekToEnd()
{
    const LONGLONG at = Seek(0, end);
    return at < 0 ? GetPosition() : static_cast<ULONGLONG>(at);
}

ULONGLONG CFile::GetPosition() const
{
    if (m_fd < 0)
        return 0;
    const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<ULONGLONG>(at);
}

ULONGLONG CFile::GetLength() const
{
    struct stat st
    { };
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return 0;
    return static_cast<ULONGLONG>(st.st_size);
}

bool CFile::SetLength(ULONGLONG length)
{
    if (m_fd < 0) {
        m_error = EBADF;
        return false;
    }
    if (length > static_cast<ULONGLONG>(INT64_MAX)) {
        m_error = EINVAL;
        return false;
    }
    return ::ftruncate(m_fd, static_cast<off_t>(length)) == 0 || fail();
}

bool CFile::Flush()
{
    if (m_fd < 0) {
        m_error = EBADF;
        return false;
    }
    return ::fsync(m_fd) == 0 || fail();
}

void CFile::discardTemp()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    m_temp.clear();
    m_target.clear();
}

bool CFile::Close()
{
    if (m_fd < 0)
        return true;
    bool ok = true;
    if (!m_temp.empty()) {
        ok = ::fsync(m_fd) == 0 || fail();
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && ok)
            ok = fail();
        if (ok && ::rename(m_temp.c_str(), m_target.c_str()) != 0)
            ok = fail();
        if (ok) {
            // The rename lasts only once the folder is synced.
            syncFolder(m_target.parent_path().empty() ? fs::path(".") : m_target.parent_path());
            m_temp.clear();
        }
        discardTemp();
    } else {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            ok = fail();
    }
    return ok;
}

void CFile::Abort()
{
    discardTemp();
}

bool CFile::GetStatus(const char16_t* path, CFileStatus& status)
{
    if (!path || !*path)
        return false;
    const fs::path p = pathFromText(path);
    struct stat st
    { };
    if (::stat(p.c_str(), &st) != 0)
        return false;
    status.m_ctime = st.st_ctime;
    status.m_mtime = st.st_mtime;
    status.m_atime = st.st_atime;
    status.m_size = static_cast<ULONGLONG>(st.st_size);
    status.m_attribute = S_ISDIR(st.st_mode) ? 0x10 : 0x80;
    if (!(st.st_mode & S_IWUSR))
        status.m_attribute |= 0x01;
    std::error_code ec;
    const fs::path full = fs::absolute(p, ec);
    status.m_szFullName = compat::utf8ToUtf16((ec ? p : full).string());
    return true;
}
