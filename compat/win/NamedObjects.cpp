#include "compat/win/NamedObjects.h"

#include "compat/win/Paths.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <semaphore.h>
#include <set>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace compat {

namespace {

// Every lock file carries two one-byte locks (open file description locks, so
// each handle counts on its own, even within one process):
//   byte 0, exclusive: held briefly while a handle opens or closes, so that
//     "am I the only holder" and the create/remove that follows are one step;
//   byte 1, shared: held by every handle for its whole life. Taking it
//     exclusively succeeds only when no other handle exists.
constexpr off_t kGuardByte = 0;
constexpr off_t kHolderByte = 1;

constexpr std::uint32_t kMutexMagic = 0x5854554D; // "MUTX"
constexpr std::uint32_t kSemaphoreMagic = 0x414D4553; // "SEMA"

// Encoded names longer than this are cut and completed by a hash, so that the
// lock file and the /dev/shm entry stay below NAME_MAX.
constexpr std::size_t kMaxEncodedName = 180;
constexpr std::size_t kCutEncodedName = 120;

enum class Kind { Memory, Mutex, Semaphore };

const char* kindTag(Kind kind)
{
    switch (kind) {
    case Kind::Memory:
        return "mem";
    case Kind::Mutex:
        return "mtx";
    case Kind::Semaphore:
        return "sem";
    }
    return "mem";
}

struct MutexBlock
{
    std::uint32_t magic;
    std::uint32_t reserved;
    pthread_mutex_t mutex;
};

struct SemaphoreBlock
{
    std::uint32_t magic;
    std::int32_t maximum;
    // Serialises releases, so that "would pass the maximum" and the post are one step.
    pthread_mutex_t guard;
    sem_t semaphore;
};

std::uint64_t fnv1a(const void* data, std::size_t size, std::uint64_t hash = 0xcbf29ce484222325ULL)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::uint64_t mix(std::uint64_t value)
{
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

std::string hex64(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// One-to-one: letters, digits, '_' and '-' stay, every other UTF-16 unit
// becomes "%XXXX". No '/', no '.', nothing the file system treats specially.
std::string encodeName(std::u16string_view name)
{
    std::string encoded;
    for (char16_t unit : name) {
        if ((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9')
            || unit == u'_' || unit == u'-') {
            encoded += static_cast<char>(unit);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "%%%04X", static_cast<unsigned>(unit));
            encoded += escape;
        }
    }
    if (encoded.size() > kMaxEncodedName) {
        // '~' never appears in a short encoding, so a cut name cannot equal one.
        const std::uint64_t first = fnv1a(name.data(), name.size() * sizeof(char16_t));
        const std::uint64_t second = mix(fnv1a(name.data(), name.size() * sizeof(char16_t), 0x84222325cbf29ce4ULL));
        encoded = encoded.substr(0, kCutEncodedName) + "~" + hex64(first) + hex64(second);
    }
    return encoded;
}

struct Namespace
{
    fs::path lockFolder;
    std::string shmPrefix; // without the leading '/'
};

void sweepFolder(const Namespace& space);

Namespace currentNamespace()
{
    Namespace space;
    space.lockFolder = runtimeFolder() / "objects";
    ensurePrivateFolder(space.lockFolder);
    const std::string key = space.lockFolder.string();
    space.shmPrefix = "vdg." + std::to_string(getuid()) + "." + hex64(fnv1a(key.data(), key.size())) + ".";

    static std::mutex sweptLock;
    static std::set<std::string> swept;
    bool first = false;
    {
        std::lock_guard<std::mutex> guard(sweptLock);
        first = swept.insert(key).second;
    }
    if (first) {
        // Each holder keeps one descriptor per object; a process that writes
        // many queue messages holds many, so use the whole hard limit.
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        sweepFolder(space);
    }
    return space;
}

bool lockByte(int fd, off_t byte, short type, bool wait)
{
    struct flock lock
    { };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

void unlockByte(int fd, off_t byte)
{
    struct flock lock
    { };
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    fcntl(fd, F_OFD_SETLK, &lock);
}

// True when fd is still the file linked at path (a closing last holder may
// have removed it between our open and our lock).
bool stillLinked(int fd, const fs::path& path)
{
    struct stat opened
    { };
    struct stat linked
    { };
    if (fstat(fd, &opened) != 0 || lstat(path.c_str(), &linked) != 0)
        return false;
    return opened.st_dev == linked.st_dev && opened.st_ino == linked.st_ino;
}

// A block kept in a file records that file in its lock file: the size as 8
// little-endian bytes, then the path. Empty for a block in memory.
struct StorageRecord
{
    std::uint64_t size = 0;
    std::string backing;
};

StorageRecord readRecord(int fd)
{
    StorageRecord record;
    struct stat status
    { };
    if (fstat(fd, &status) != 0 || status.st_size <= 8 || status.st_size > 8 + 4096)
        return record;
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    if (pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        return record;
    for (int i = 7; i >= 0; --i)
        record.size = (record.size << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    record.backing = bytes.substr(8);
    return record;
}

bool writeRecord(int fd, const StorageRecord& record)
{
    if (ftruncate(fd, 0) != 0)
        return false;
    if (record.backing.empty())
        return true;
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((record.size >> (8 * i)) & 0xFF);
    bytes += record.backing;
    return pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
}

// Removes the storage of an object nobody holds any more.
void removeStorage(int lockFd, const std::string& shmName)
{
    const StorageRecord record = readRecord(lockFd);
    if (!record.backing.empty())
        ::unlink(record.backing.c_str());
    shm_unlink(shmName.c_str());
}

void sweepFolder(const Namespace& space)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(space.lockFolder, ec)) {
        const fs::path path = entry.path();
        const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (lockByte(fd, kGuardByte, F_WRLCK, false) && stillLinked(fd, path)
            && lockByte(fd, kHolderByte, F_WRLCK, false)) {
            // No live holder: what is there is a crashed holder's leftover.
            removeStorage(fd, "/" + space.shmPrefix + path.filename().string());
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
}

bool ownerIsCallingThread(const pthread_mutex_t& mutex)
{
    // glibc keeps the owner's thread id in the public layout; the robust bits
    // live above it.
    return (mutex.__data.__owner & 0x3FFFFFFF) == gettid();
}

bool ownerIsInThisProcess(const pthread_mutex_t& mutex)
{
    const int owner = mutex.__data.__owner & 0x3FFFFFFF;
    if (owner == 0)
        return false;
    return access(("/proc/self/task/" + std::to_string(owner)).c_str(), F_OK) == 0;
}

bool initRobustMutex(pthread_mutex_t* mutex, bool recursive)
{
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0)
        return false;
    bool ok = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0
        && pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0
        && pthread_mutexattr_settype(&attributes, recursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_NORMAL) == 0
        && pthread_mutex_init(mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    return ok;
}

timespec deadlineAfter(int timeoutMs)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    now.tv_sec += timeoutMs / 1000;
    now.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (now.tv_nsec >= 1000000000L) {
        now.tv_sec += 1;
        now.tv_nsec -= 1000000000L;
    }
    return now;
}

// Runs on a fresh block of the object's kind; false leaves it unusable.
using Initialiser = bool (*)(void* view, const void* argument);

} // namespace

namespace detail {

struct KernelObject
{
    Kind kind = Kind::Memory;
    std::u16string name;
    fs::path lockPath; // empty for an anonymous object
    std::string shmName;
    int lockFd = -1;
    void* view = nullptr;
    std::size_t size = 0;
    bool backed = false;

    KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    ~KernelObject()
    {
        bool unmap = view != nullptr;
        if (view && kind == Kind::Mutex) {
            auto* block = static_cast<MutexBlock*>(view);
            // The kernel's robust list of the owning thread points into this
            // view: unmapping it under a live owner would let the kernel write
            // into whatever is mapped there later.
            if (ownerIsCallingThread(block->mutex)) {
                while (pthread_mutex_unlock(&block->mutex) == 0) { }
            } else if (ownerIsInThisProcess(block->mutex)) {
                unmap = false;
            }
        }
        if (unmap)
            munmap(view, size);
        if (lockFd < 0)
            return;
        lockByte(lockFd, kGuardByte, F_WRLCK, true);
        if (lockByte(lockFd, kHolderByte, F_WRLCK, false)) {
            removeStorage(lockFd, shmName);
            ::unlink(lockPath.c_str());
        }
        ::close(lockFd);
    }
};

} // namespace detail

namespace {

struct OpenRequest
{
    Kind kind;
    std::u16string_view name;
    std::size_t size;
    bool create;
    Initialiser init;
    const void* argument;
    const fs::path* backing = nullptr;
};

// Opens (or, with create, makes) the file that keeps a block's bytes.
int openBackingFile(const std::string& path, bool create)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    struct stat status
    { };
    if (fd >= 0 && (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != getuid())) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

std::unique_ptr<detail::KernelObject> openNamed(const OpenRequest& request, bool* existed, int* error)
{
    *error = 0;
    if (existed)
        *existed = false;
    if (request.name.empty() || (request.create && request.size == 0)) {
        *error = EINVAL;
        return nullptr;
    }
    const Namespace space = currentNamespace();
    const std::string fileName = std::string(kindTag(request.kind)) + "." + encodeName(request.name);

    auto object = std::make_unique<detail::KernelObject>();
    object->kind = request.kind;
    object->name = std::u16string(request.name);
    object->lockPath = space.lockFolder / fileName;
    object->shmName = "/" + space.shmPrefix + fileName;

    int fd = -1;
    for (;;) {
        fd = ::open(object->lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | (request.create ? O_CREAT : 0), 0600);
        if (fd < 0) {
            *error = errno;
            return nullptr;
        }
        if (!lockByte(fd, kGuardByte, F_WRLCK, true)) {
            *error = errno;
            ::close(fd);
            return nullptr;
        }
        if (stillLinked(fd, object->lockPath))
            break;
        ::close(fd);
    }

    const bool alone = lockByte(fd, kHolderByte, F_WRLCK, false);
    auto fail = [&](int code) {
        *error = code;
        if (alone) {
            shm_unlink(object->shmName.c_str());
            ::unlink(object->lockPath.c_str());
        }
        ::close(fd);
        return nullptr;
    };

    int shmFd = -1;
    bool created = false;
    std::size_t mapSize = 0;
    if (alone) {
        // Whatever carries this name now was left by a holder that died.
        shm_unlink(object->shmName.c_str());
        if (!request.create)
            return fail(ENOENT);
    } else {
        const StorageRecord record = readRecord(fd);
        if (!record.backing.empty()) {
            shmFd = openBackingFile(record.backing, false);
            mapSize = static_cast<std::size_t>(record.size);
        } else {
            shmFd = shm_open(object->shmName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        }
        if (shmFd < 0 && (errno != ENOENT || !request.create))
            return fail(errno);
    }
    if (shmFd < 0) {
        if (request.backing) {
            const StorageRecord record{request.size, request.backing->string()};
            shmFd = openBackingFile(record.backing, true);
            if (shmFd < 0)
                return fail(errno);
            if (!writeRecord(fd, record)) {
                ::close(shmFd);
                return fail(EIO);
            }
            mapSize = request.size;
        } else {
            shmFd = shm_open(object->shmName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (shmFd < 0)
                return fail(errno);
            writeRecord(fd, {});
        }
        created = true;
        struct stat current
        { };
        if (fstat(shmFd, &current) != 0
            || (static_cast<std::size_t>(current.st_size) < request.size
                && ftruncate(shmFd, static_cast<off_t>(request.size)) != 0)) {
            const int code = errno;
            ::close(shmFd);
            shm_unlink(object->shmName.c_str());
            return fail(code);
        }
    }

    struct stat status
    { };
    if (fstat(shmFd, &status) != 0 || status.st_uid != getuid() || (status.st_mode & 077) != 0 || status.st_size <= 0) {
        ::close(shmFd);
        return fail(EACCES);
    }
    if (mapSize == 0 || mapSize > static_cast<std::size_t>(status.st_size))
        mapSize = static_cast<std::size_t>(status.st_size);
    object->size = mapSize;
    object->backed = request.backing != nullptr || !readRecord(fd).backing.empty();
    object->view = mmap(nullptr, object->size, PROT_READ | PROT_WRITE, MAP_SHARED, shmFd, 0);
    ::close(shmFd);
    if (object->view == MAP_FAILED) {
        object->view = nullptr;
        if (created)
            shm_unlink(object->shmName.c_str());
        return fail(errno);
    }
    if (created && request.init && !request.init(object->view, request.argument)) {
        munmap(object->view, object->size);
        object->view = nullptr;
        shm_unlink(object->shmName.c_str());
        return fail(EIO);
    }

    // Other holders only ever hold this byte shared, and nobody can take it
    // exclusively while we hold the guard, so this never waits.
    lockByte(fd, kHolderByte, F_RDLCK, false);
    unlockByte(fd, kGuardByte);
    object->lockFd = fd;
    if (existed)
        *existed = !created;
    return object;
}

std::unique_ptr<detail::KernelObject> openAnonymous(
    Kind kind, std::size_t size, Initialiser init, const void* argument, int* error)
{
    *error = 0;
    if (size == 0) {
        *error = EINVAL;
        return nullptr;
    }
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (view == MAP_FAILED) {
        *error = errno;
        return nullptr;
    }
    auto object = std::make_unique<detail::KernelObject>();
    object->kind = kind;
    object->view = view;
    object->size = size;
    if (init && !init(view, argument)) {
        *error = EIO;
        return nullptr;
    }
    return object;
}

bool initMutex(void* view, const void* argument)
{
    auto* block = static_cast<MutexBlock*>(view);
    if (!initRobustMutex(&block->mutex, true))
        return false;
    if (*static_cast<const bool*>(argument) && pthread_mutex_lock(&block->mutex) != 0)
        return false;
    block->magic = kMutexMagic;
    return true;
}

struct SemaphoreArgs
{
    int initial;
    int maximum;
};

bool initSemaphore(void* view, const void* argument)
{
    const auto* args = static_cast<const SemaphoreArgs*>(argument);
    auto* block = static_cast<SemaphoreBlock*>(view);
    if (!initRobustMutex(&block->guard, false)
        || sem_init(&block->semaphore, 1, static_cast<unsigned>(args->initial)) != 0)
        return false;
    block->maximum = args->maximum;
    block->magic = kSemaphoreMagic;
    return true;
}

bool validSemaphoreArgs(int initial, int maximum)
{
    return maximum >= 1 && initial >= 0 && initial <= maximum;
}

const std::u16string& nameOf(const std::unique_ptr<detail::KernelObject>& object)
{
    static const std::u16string empty;
    return object ? object->name : empty;
}

// Takes a robust mutex; a dead owner's mutex is made consistent and reported.
WaitResult lockRobust(pthread_mutex_t* mutex, int timeoutMs)
{
    int rc = 0;
    if (timeoutMs < 0) {
        rc = pthread_mutex_lock(mutex);
    } else if (timeoutMs == 0) {
        rc = pthread_mutex_trylock(mutex);
    } else {
        const timespec deadline = deadlineAfter(timeoutMs);
        rc = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
    }
    switch (rc) {
    case 0:
        return WaitResult::Signaled;
    case EOWNERDEAD:
        return pthread_mutex_consistent(mutex) == 0 ? WaitResult::Abandoned : WaitResult::Failed;
    case EBUSY:
    case ETIMEDOUT:
        return WaitResult::Timeout;
    default:
        return WaitResult::Failed;
    }
}

} // namespace

// ---- SharedMemory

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
    const bool filled = fill >= 0 && fill <= 0xFF;
    result.m_object
        = openNamed({Kind::Memory, name, size, true, filled ? fillBlock : nullptr, filled ? &with : nullptr}, existed,
            &result.m_error);
    return result;
}

std::string SharedMemory::describeFailure(std::u16string_view name, int error)
{
    const Namespace space = currentNamespace();
    const std::string fileName = std::string(kindTag(Kind::Memory)) + "." + encodeName(name);
    const std::string shm = "/dev/shm/" + space.shmPrefix + fileName;
    std::string text = "the shared object " + encodeName(name) + " (" + shm + ") cannot be used: ";
    if (error == EEXIST || error == EACCES || error == EPERM)
        return text + "another user made or owns it, or it is open to others; remove it as its owner or as root ("
            + "rm " + shm + "), or give this user its own XDG_RUNTIME_DIR or VERDIGO_ROOT";
    return text + std::strerror(error) + "; remove " + shm + " and " + (space.lockFolder / fileName).string()
        + " if no program of the suite runs";
}

SharedMemory SharedMemory::openOrCreateBacked(
    std::u16string_view name, std::size_t size, const std::filesystem::path& backingFile, bool* existed, int fill)
{
    SharedMemory result;
    const Fill with{fill, size};
    const bool filled = fill >= 0 && fill <= 0xFF;
    OpenRequest request{Kind::Memory, name, size, true, filled ? fillBlock : nullptr, filled ? &with : nullptr};
    request.backing = &backingFile;
    result.m_object = openNamed(request, existed, &result.m_error);
    return result;
}

SharedMemory SharedMemory::openExisting(std::u16string_view name)
{
    SharedMemory result;
    result.m_object = openNamed({Kind::Memory, name, 0, false, nullptr, nullptr}, nullptr, &result.m_error);
    return result;
}

bool SharedMemory::removeIfLeftover(std::u16string_view name)
{
    if (name.empty())
        return false;
    const Namespace space = currentNamespace();
    const std::string fileName = std::string(kindTag(Kind::Memory)) + "." + encodeName(name);
    const fs::path lockPath = space.lockFolder / fileName;
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    // The same steps as an opener that finds no live holder, without mapping.
    if (lockByte(fd, kGuardByte, F_WRLCK, true) && stillLinked(fd, lockPath)
        && lockByte(fd, kHolderByte, F_WRLCK, false)) {
        removeStorage(fd, "/" + space.shmPrefix + fileName);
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

bool SharedMemory::flush(std::size_t offset, std::size_t bytes) const
{
    if (!m_object || !m_object->backed || offset >= m_object->size)
        return false;
    if (bytes == 0 || bytes > m_object->size - offset)
        bytes = m_object->size - offset;
    // msync wants a page-aligned start.
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t start = offset - offset % page;
    return msync(static_cast<char*>(m_object->view) + start, bytes + (offset - start), MS_SYNC) == 0;
}

// ---- NamedMutex

NamedMutex::NamedMutex() = default;
NamedMutex::~NamedMutex() = default;
NamedMutex::NamedMutex(NamedMutex&& other) noexcept = default;
NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept = default;

NamedMutex NamedMutex::openOrCreate(std::u16string_view name, bool initiallyOwned, bool* existed)
{
    NamedMutex result;
    result.m_object = openNamed(
        {Kind::Mutex, name, sizeof(MutexBlock), true, initMutex, &initiallyOwned}, existed, &result.m_error);
    return result;
}

NamedMutex NamedMutex::openExisting(std::u16string_view name)
{
    NamedMutex result;
    result.m_object = openNamed({Kind::Mutex, name, 0, false, nullptr, nullptr}, nullptr, &result.m_error);
    return result;
}

NamedMutex NamedMutex::createAnonymous(bool initiallyOwned)
{
    NamedMutex result;
    result.m_object = openAnonymous(Kind::Mutex, sizeof(MutexBlock), initMutex, &initiallyOwned, &result.m_error);
    return result;
}

const std::u16string& NamedMutex::name() const
{
    return nameOf(m_object);
}

WaitResult NamedMutex::wait(int timeoutMs)
{
    if (!m_object || m_object->size < sizeof(MutexBlock))
        return WaitResult::Failed;
    auto* block = static_cast<MutexBlock*>(m_object->view);
    if (block->magic != kMutexMagic)
        return WaitResult::Failed;
    return lockRobust(&block->mutex, timeoutMs);
}

bool NamedMutex::release()
{
    if (!m_object || m_object->size < sizeof(MutexBlock))
        return false;
    auto* block = static_cast<MutexBlock*>(m_object->view);
    return block->magic == kMutexMagic && pthread_mutex_unlock(&block->mutex) == 0;
}

// ---- NamedSemaphore

NamedSemaphore::NamedSemaphore() = default;
NamedSemaphore::~NamedSemaphore() = default;
NamedSemaphore::NamedSemaphore(NamedSemaphore&& other) noexcept = default;
NamedSemaphore& NamedSemaphore::operator=(NamedSemaphore&& other) noexcept = default;

NamedSemaphore NamedSemaphore::openOrCreate(std::u16string_view name, int initial, int maximum, bool* existed)
{
    NamedSemaphore result;
    if (!validSemaphoreArgs(initial, maximum)) {
        result.m_error = EINVAL;
        return result;
    }
    const SemaphoreArgs args{initial, maximum};
    result.m_object = openNamed(
        {Kind::Semaphore, name, sizeof(SemaphoreBlock), true, initSemaphore, &args}, existed, &result.m_error);
    return result;
}

NamedSemaphore NamedSemaphore::openExisting(std::u16string_view name)
{
    NamedSemaphore result;
    result.m_object = openNamed({Kind::Semaphore, name, 0, false, nullptr, nullptr}, nullptr, &result.m_error);
    return result;
}

NamedSemaphore NamedSemaphore::createAnonymous(int initial, int maximum)
{
    NamedSemaphore result;
    if (!validSemaphoreArgs(initial, maximum)) {
        result.m_error = EINVAL;
        return result;
    }
    const SemaphoreArgs args{initial, maximum};
    result.m_object = openAnonymous(Kind::Semaphore, sizeof(SemaphoreBlock), initSemaphore, &args, &result.m_error);
    return result;
}

const std::u16string& NamedSemaphore::name() const
{
    return nameOf(m_object);
}

namespace {

SemaphoreBlock* semaphoreBlock(const std::unique_ptr<detail::KernelObject>& object)
{
    if (!object || object->size < sizeof(SemaphoreBlock))
        return nullptr;
    auto* block = static_cast<SemaphoreBlock*>(object->view);
    return block->magic == kSemaphoreMagic ? block : nullptr;
}

} // namespace

WaitResult NamedSemaphore::wait(int timeoutMs)
{
    SemaphoreBlock* block = semaphoreBlock(m_object);
    if (!block)
        return WaitResult::Failed;
    const timespec deadline = deadlineAfter(timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        int rc = 0;
        if (timeoutMs < 0)
            rc = sem_wait(&block->semaphore);
        else if (timeoutMs == 0)
            rc = sem_trywait(&block->semaphore);
        else
            rc = sem_clockwait(&block->semaphore, CLOCK_MONOTONIC, &deadline);
        if (rc == 0)
            return WaitResult::Signaled;
        if (errno == EINTR)
            continue;
        return (errno == EAGAIN || errno == ETIMEDOUT) ? WaitResult::Timeout : WaitResult::Failed;
    }
}

bool NamedSemaphore::release(int count, int* previous)
{
    SemaphoreBlock* block = semaphoreBlock(m_object);
    if (!block || count < 1)
        return false;
    const WaitResult locked = lockRobust(&block->guard, kInfinite);
    if (locked != WaitResult::Signaled && locked != WaitResult::Abandoned)
        return false;
    int value = 0;
    bool ok = sem_getvalue(&block->semaphore, &value) == 0 && value >= 0 && count <= block->maximum - value;
    if (ok) {
        if (previous)
            *previous = value;
        for (int i = 0; i < count && ok; ++i)
            ok = sem_post(&block->semaphore) == 0;
    }
    pthread_mutex_unlock(&block->guard);
    return ok;
}

int NamedSemaphore::maximum() const
{
    SemaphoreBlock* block = semaphoreBlock(m_object);
    return block ? block->maximum : 0;
}

// ---- namespace

std::uint32_t systemThreadId()
{
    return static_cast<std::uint32_t>(gettid());
}

void removeLeftoverObjects()
{
    const Namespace space = currentNamespace();
    sweepFolder(space);
}

std::string objectShmPrefix()
{
    return currentNamespace().shmPrefix;
}

fs::path objectLockFolder()
{
    return currentNamespace().lockFolder;
}

} // namespace compat
