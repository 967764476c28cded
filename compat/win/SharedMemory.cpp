/*
 * Gives named and anonymous memory blocks a movable owner on top of the named object store. The
 * factory functions build a request, let openNamed or openAnonymous do the locking and mapping,
 * and keep either the object or the errno. The accessors read that object, while grow and flush
 * split the blocks between them: grow takes named blocks in memory, flush those backed by a file.
 * removeIfLeftover works on the lock file directly and maps nothing.
 */
#include "compat/win/SharedMemory.h"

#include "compat/win/NamedObjectStore.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace compat {

using namespace store;

// Defaulted here rather than in the header, where KernelObject is only declared: unique_ptr needs
// the complete type to destroy it.
SharedMemory::SharedMemory() = default;
SharedMemory::~SharedMemory() = default;
SharedMemory::SharedMemory(SharedMemory&& other) noexcept = default;
SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept = default;

namespace {

struct Fill
{
    int byte;
    std::size_t size;
};

// Runs under the opener's guard lock, so no other opener sees the block
// before it is filled (nor has its own writes filled over).
bool fillBlock(void* view, const void* argument)
{
    const auto* fill = static_cast<const Fill*>(argument);
    std::memset(view, fill->byte, fill->size);
    return true;
}

} // namespace

SharedMemory SharedMemory::openOrCreate(std::u16string_view name, std::size_t size, bool* existed, int fill)
{
    SharedMemory result;
    const Fill with{fill, size};
    // Anything outside a byte's range, such as the default -1, means no fill callback; 0 still
    // runs one. The request points at the local Fill, which lives until openNamed returns.
    const bool filled = fill >= 0 && fill <= 0xFF;
    result.m_object
        = openNamed({Kind::Memory, name, size, true, filled ? fillBlock : nullptr, filled ? &with : nullptr}, existed,
            &result.m_error);
    return result;
}

std::filesystem::path SharedMemory::backingFileOf(std::u16string_view name)
{
    return currentNamespace().dataFolder / backingFileName(objectFileName(Kind::Memory, name));
}

SharedMemory SharedMemory::openOrCreateBacked(std::u16string_view name, std::size_t size, bool* existed, int fill)
{
    SharedMemory result;
    const Fill with{fill, size};
    const bool filled = fill >= 0 && fill <= 0xFF;
    OpenRequest request{Kind::Memory, name, size, true, filled ? fillBlock : nullptr, filled ? &with : nullptr};
    request.backed = true;
    result.m_object = openNamed(request, existed, &result.m_error);
    return result;
}

SharedMemory SharedMemory::openExisting(std::u16string_view name)
{
    SharedMemory result;
    // Size 0 goes with the create flag being false: the block's own size is used.
    result.m_object = openNamed({Kind::Memory, name, 0, false, nullptr, nullptr}, nullptr, &result.m_error);
    return result;
}

std::string SharedMemory::describeFailure(std::u16string_view name, int error)
{
    const Namespace& space = currentNamespace();
    const std::string fileName = objectFileName(Kind::Memory, name);
    const std::string shm = "/dev/shm/" + space.shmPrefix + fileName;
    // The text after the first '.' of the file name is shown; without a dot, find gives npos, npos
    // + 1 wraps to 0 and the whole name appears.
    std::string text
        = "the shared object " + fileName.substr(fileName.find('.') + 1) + " (" + shm + ") cannot be used: ";
    if (error == EEXIST || error == EACCES || error == EPERM)
        return text + "another user made or owns it, or it is open to others; remove it as its owner or as root ("
            + "rm " + shm + "), or give this user its own XDG_RUNTIME_DIR or VERDIGO_ROOT";
    return text + std::strerror(error) + "; remove " + shm + " and " + (space.lockFolder / fileName).string()
        + " if no program of the suite runs";
}

bool SharedMemory::removeIfLeftover(std::u16string_view name)
{
    if (name.empty())
        return false;
    const Namespace& space = currentNamespace();
    const std::string fileName = objectFileName(Kind::Memory, name);
    const fs::path lockPath = space.lockFolder / fileName;
    // Without O_CREAT, so asking about a name nobody used leaves no lock file behind.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    // The same steps as an opener that finds no live holder, without mapping.
    if (lockByte(fd, kGuardByte, F_WRLCK, true) && stillLinked(fd, lockPath)
        && lockByte(fd, kHolderByte, F_WRLCK, false)) {
        // Storage goes first and the lock file last, both under the guard. An opener that was
        // waiting for the guard then finds through stillLinked that its lock file is gone.
        removeStorage(fd, space.dataFolder, fileName, "/" + space.shmPrefix + fileName);
        ::unlink(lockPath.c_str());
        removed = true;
    }
    ::close(fd);
    return removed;
}

SharedMemory SharedMemory::createAnonymous(std::size_t size)
{
    SharedMemory result;
    result.m_object = openAnonymous(Kind::Memory, size, nullptr, nullptr, &result.m_error);
    return result;
}

void* SharedMemory::data() const
{
    return m_object ? m_object->view : nullptr;
}

std::size_t SharedMemory::size() const
{
    return m_object ? m_object->size : 0;
}

const std::u16string& SharedMemory::name() const
{
    return nameOf(m_object);
}

bool SharedMemory::grow(std::size_t size)
{
    if (!m_object || m_object->kind != Kind::Memory || m_object->backed || m_object->lockPath.empty())
        return false;
    // Never shrinks: a smaller request succeeds and leaves the view as it is.
    if (size <= m_object->size)
        return true;
    // While we hold the block nobody can remove or replace it, so the name
    // still opens it.
    const int fd = shm_open(m_object->shmName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat status
    { };
    // Another process may have grown the block already. If we map 4096 bytes, ask for 8192 and the
    // object has 16384, ftruncate is skipped, since it would cut the others' bytes off. The object
    // must be long enough before the view is, because touching pages past its end raises SIGBUS.
    bool ok = fstat(fd, &status) == 0
        && (static_cast<std::size_t>(status.st_size) >= size || ftruncate(fd, static_cast<off_t>(size)) == 0);
    ::close(fd);
    if (!ok)
        return false;
    // Pointers taken from data() earlier are stale if the mapping moves.
    void* view = mremap(m_object->view, m_object->size, size, MREMAP_MAYMOVE);
    if (view == MAP_FAILED)
        return false;
    m_object->view = view;
    m_object->size = size;
    return true;
}

bool SharedMemory::flush(std::size_t offset, std::size_t bytes) const
{
    if (!m_object || !m_object->backed || offset >= m_object->size)
        return false;
    // Comparing with the remainder rather than testing offset + bytes avoids overflow, and a range
    // that is too long is cut at the block's end.
    if (bytes == 0 || bytes > m_object->size - offset)
        bytes = m_object->size - offset;
    // msync wants a page-aligned start.
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, offset 5000 and 100 bytes give start 4096 and a length of 100 + 904 =
    // 1004.
    const std::size_t start = offset - offset % page;
    return msync(static_cast<char*>(m_object->view) + start, bytes + (offset - start), MS_SYNC) == 0;
}

} // namespace compat
