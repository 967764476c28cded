/*
 * Implements file access straight on a POSIX descriptor, with no buffer of its own; a negative
 * m_fd means closed. Open either opens the path itself or, with modeReplace, borrows the
 * descriptor of m_replacement, so reading, writing and seeking are the same for both and the
 * difference matters again in Close and Abort. Failures leave an errno value in m_error, which
 * later successful reads and writes do not clear.
 */
#include "compat/mfc/CFile.h"

#include "compat/win/TextCodec.h"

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

} // namespace

CFile::CFile() = default;

CFile::~CFile()
{
    // Inside a destructor this reaches CFile's own Abort, not an override. A CMemFile leaves m_fd
    // at -1 and so skips it.
    if (m_fd >= 0)
        Abort();
}

bool CFile::fail()
{
    // Call this before anything else can change errno. EIO stands in for an errno of 0, so a
    // failure always leaves GetError() non-zero.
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
    // The low two bits hold the access mode; 3 would be modeWrite and modeReadWrite together and
    // is refused.
    const UINT access = flags & 3;
    if (access == 3) {
        m_error = EINVAL;
        return false;
    }
    int oflags = O_CLOEXEC | (access == modeRead ? O_RDONLY : access == modeWrite ? O_WRONLY : O_RDWR);
    if (flags & modeCreate)
        oflags |= O_CREAT | ((flags & modeNoTruncate) ? 0 : O_TRUNC);

    if (flags & modeReplace) {
        // A replacement starts empty and must be written, so read-only access or keeping the old
        // bytes contradicts it. oflags plays no part on this path.
        if (!(flags & modeCreate) || (flags & modeNoTruncate) || access == modeRead) {
            m_error = EINVAL;
            return false;
        }
        if (!m_replacement.open(path))
            return fail();
        m_fd = m_replacement.fd();
        m_path = compat::utf8ToUtf16(path.string());
        return true;
    }

    m_fd = ::open(path.c_str(), oflags, 0600);
    if (m_fd < 0)
        return fail();
    struct stat st
    { };
    if (::fstat(m_fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // Stored before ::close, which may change errno. When fstat failed, st is still zeroed, so
        // S_ISDIR is false and errno is taken.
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
    // One ::read may return less than asked, so the loop goes on until count is met, the data ends
    // (n == 0) or an error occurs. After an error the bytes already read are still returned.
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
    // A failure midway leaves the bytes of earlier rounds written and the position past them.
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
    // A larger value would turn negative in the cast to off_t. The file position stays where it
    // was, even when the file shrinks below it.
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
    if (m_replacement.isOpen()) {
        m_fd = -1;
        m_replacement.discard();
    }
}

bool CFile::Close()
{
    if (m_fd < 0)
        return true;
    bool ok = true;
    if (m_replacement.isOpen()) {
        // The descriptor belongs to m_replacement, so it is forgotten here and not closed
        // directly.
        m_fd = -1;
        if (!m_replacement.commit())
            ok = fail();
    } else {
        const int fd = m_fd;
        // Cleared before ::close because Linux releases the descriptor even when close reports an
        // error; a second close could hit an unrelated file.
        m_fd = -1;
        if (::close(fd) != 0)
            ok = fail();
    }
    return ok;
}

void CFile::Abort()
{
    if (m_replacement.isOpen()) {
        discardTemp();
        return;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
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
    // The read-only bit is added to either value: a file without owner write permission gives
    // 0x81, such a directory 0x11.
    status.m_attribute = S_ISDIR(st.st_mode) ? 0x10 : 0x80;
    if (!(st.st_mode & S_IWUSR))
        status.m_attribute |= 0x01;
    std::error_code ec;
    const fs::path full = fs::absolute(p, ec);
    status.m_szFullName = compat::utf8ToUtf16((ec ? p : full).string());
    return true;
}
