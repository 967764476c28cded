/*
 * Keeps one descriptor, of a regular file or of memfd memory, and gives out ranges of it as shared
 * mappings or as copies read with pread. Each open first closes what was held, and a failed one
 * leaves m_fd at -1, which map, copy and resize test before doing anything. Views carry their own
 * lifetime: the caller hands each back to unmap with the length it was made with.
 */
#include "compat/win/MappedStore.h"

#include "compat/win/ContainedFiles.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace compat {

MappedStore::~MappedStore()
{
    close();
}

bool MappedStore::openFile(const std::filesystem::path& file, bool readOnly, std::uint64_t& size)
{
    close();
    // Read-only, the file is refused before any wait: a pipe named there would
    // hold the open until a writer came.
    m_fd = readOnly ? openRegularFileForReading(file).release()
                    : ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct stat st
    { };
    // size is written only on success, so a caller must not read it after false.
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        return false;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool MappedStore::openAnonymous()
{
    close();
    m_fd = ::memfd_create("verdigo-mapped", MFD_CLOEXEC);
    return m_fd >= 0;
}

bool MappedStore::resize(std::uint64_t size)
{
    return m_fd >= 0 && ::ftruncate(m_fd, static_cast<off_t>(size)) == 0;
}

void* MappedStore::map(std::uint64_t offset, std::size_t length, bool write)
{
    if (m_fd < 0 || length == 0)
        return nullptr;
    void* view = ::mmap(
        nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, m_fd, static_cast<off_t>(offset));
    return view == MAP_FAILED ? nullptr : view;
}

void* MappedStore::copy(std::uint64_t offset, std::size_t length)
{
    // mmap refuses a length of zero, so an empty range gives null here just as a failure does.
    if (m_fd < 0 || length == 0)
        return nullptr;
    void* view = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (view == MAP_FAILED)
        return nullptr;
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got
            = ::pread(m_fd, static_cast<char*>(view) + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the end of the file: copying 100 bytes at offset 50 of a 100-byte file reads
        // 50, then 0, and the partial copy is dropped.
        if (got <= 0) {
            ::munmap(view, length);
            return nullptr;
        }
        done += static_cast<std::size_t>(got);
    }
    return view;
}

void MappedStore::unmap(void* view, std::size_t length)
{
    if (view)
        ::munmap(view, length);
}

void MappedStore::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace compat
