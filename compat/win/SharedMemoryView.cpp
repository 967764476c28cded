#include "compat/win/SharedMemoryView.h"

#include "compat/win/NamedObjectStore.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace compat {

using namespace store;

namespace {

// The entry of a block in memory, owned by us and by nobody else.
bool privateEntry(const struct stat& status)
{
    return S_ISREG(status.st_mode) && status.st_uid == getuid() && (status.st_mode & 077) == 0 && status.st_size > 0;
}

} // namespace

SharedMemoryView::~SharedMemoryView()
{
    unmap();
}

SharedMemoryView::SharedMemoryView(SharedMemoryView&& other) noexcept
    : m_lock(std::move(other.m_lock))
    , m_view(std::exchange(other.m_view, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_device(other.m_device)
    , m_inode(other.m_inode)
    , m_shmName(std::move(other.m_shmName))
    , m_shmPath(std::move(other.m_shmPath))
{ }

SharedMemoryView& SharedMemoryView::operator=(SharedMemoryView&& other) noexcept
{
    if (this != &other) {
        unmap();
        m_lock = std::move(other.m_lock);
        m_view = std::exchange(other.m_view, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_device = other.m_device;
        m_inode = other.m_inode;
        m_shmName = std::move(other.m_shmName);
        m_shmPath = std::move(other.m_shmPath);
    }
    return *this;
}

void SharedMemoryView::unmap()
{
    if (m_view)
        munmap(const_cast<void*>(m_view), m_size);
    m_view = nullptr;
    m_size = 0;
}

SharedMemoryView SharedMemoryView::open(std::u16string_view name)
{
    SharedMemoryView result;
    if (name.empty())
        return result;
    const Namespace& space = currentNamespace();
    const std::string fileName = objectFileName(Kind::Memory, name);
    const fs::path lockPath = space.lockFolder / fileName;
    UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!lock)
        return result;
    // Under the guard no holder comes or goes, so the holder seen and the
    // block mapped belong to one another.
    if (!lockByte(lock.get(), kGuardByte, F_WRLCK, true))
        return result;
    struct stat lockStatus
    { };
    // A lock file with a storage record belongs to a block kept in a file.
    const bool usable = stillLinked(lock.get(), lockPath) && fstat(lock.get(), &lockStatus) == 0
        && lockStatus.st_size == 0 && hasHolder(lock.get());
    const std::string shmName = "/" + space.shmPrefix + fileName;
    UniqueFd block(usable ? shm_open(shmName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0) : -1);
    struct stat status
    { };
    if (block && fstat(block.get(), &status) == 0 && privateEntry(status)) {
        void* view = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_SHARED, block.get(), 0);
        if (view != MAP_FAILED) {
            result.m_view = view;
            result.m_size = static_cast<std::size_t>(status.st_size);
            result.m_device = status.st_dev;
            result.m_inode = status.st_ino;
            result.m_shmName = shmName;
            result.m_shmPath = space.shmFolder + space.shmPrefix + fileName;
        }
    }
    unlockByte(lock.get(), kGuardByte);
    if (result.m_view)
        result.m_lock = std::move(lock);
    return result;
}

bool SharedMemoryView::current() const
{
    if (!m_view)
        return false;
    // tmpfs numbers its inodes in ascending order and does not hand a number
    // out again, so the same number means the same block.
    struct stat status
    { };
    return stat(m_shmPath.c_str(), &status) == 0 && status.st_ino == m_inode && status.st_dev == m_device
        && hasHolder(m_lock.get());
}

bool SharedMemoryView::cover(std::size_t bytes)
{
    if (!m_view)
        return false;
    if (bytes <= m_size)
        return true;
    std::size_t size = 0;
    UniqueFd block = openSame(bytes, size);
    if (!block)
        return false;
    void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, block.get(), 0);
    if (view == MAP_FAILED)
        return false;
    unmap();
    m_view = view;
    m_size = size;
    return true;
}

UniqueFd SharedMemoryView::openSame(std::size_t bytes, std::size_t& size) const
{
    UniqueFd block(shm_open(m_shmName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0));
    struct stat status
    { };
    if (!block || fstat(block.get(), &status) != 0 || !privateEntry(status) || status.st_ino != m_inode
        || status.st_dev != m_device || static_cast<std::size_t>(status.st_size) < bytes)
        return UniqueFd();
    size = static_cast<std::size_t>(status.st_size);
    return block;
}

PrivateMapping SharedMemoryView::mapPrivate(std::size_t bytes) const
{
    PrivateMapping result;
    if (!m_view || bytes == 0)
        return result;
    std::size_t size = 0;
    UniqueFd block = openSame(bytes, size);
    if (!block)
        return result;
    // Populated at once: the reader walks it all, and one call maps the
    // pages far faster than a fault for each. Populated read-only, so no page
    // is copied; a later write copies just its page.
    void* view = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, block.get(), 0);
    if (view == MAP_FAILED)
        return result;
    if (mprotect(view, bytes, PROT_READ | PROT_WRITE) != 0) {
        munmap(view, bytes);
        return result;
    }
    result.m_data = view;
    result.m_size = bytes;
    return result;
}

PrivateMapping::~PrivateMapping()
{
    reset();
}

PrivateMapping::PrivateMapping(PrivateMapping&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{ }

PrivateMapping& PrivateMapping::operator=(PrivateMapping&& other) noexcept
{
    if (this != &other) {
        reset();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void PrivateMapping::reset()
{
    if (m_data)
        munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}

} // namespace compat
