#include "compat/win/NamedObjectStore.h"

#include "compat/win/Paths.h"
#include "compat/win/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace compat::store {

namespace {

// Encoded names longer than this are cut and completed by a hash, so that the
// lock file and the /dev/shm entry stay below NAME_MAX.
constexpr std::size_t kMaxEncodedName = 180;
constexpr std::size_t kCutEncodedName = 120;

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

} // namespace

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

namespace {

// Every process of the suite opens objects all the time; the namespace only
// changes when VERDIGO_ROOT (or the folders it stands in for) does.
std::string environmentKey()
{
    std::string key;
    for (const char* variable : {"VERDIGO_ROOT", "XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        key += value ? value : "";
        key += '\n';
    }
    return key;
}

Namespace makeNamespace()
{
    Namespace space;
    space.lockFolder = runtimeFolder() / "objects";
    ensurePrivateFolder(space.lockFolder);
    space.dataFolder = tempFolder();
    space.shmPrefix = shmPrefixFor(space.lockFolder);
    space.shmFolder = "/dev/shm/";
    return space;
}

} // namespace

std::string shmPrefixFor(const std::filesystem::path& lockFolder)
{
    const std::string key = lockFolder.string();
    return "vdg." + std::to_string(getuid()) + "." + hex64(fnv1a(key.data(), key.size())) + ".";
}

const Namespace& currentNamespace()
{
    static std::mutex lock;
    // Entries are never removed, so references handed out stay valid.
    static std::map<std::string, Namespace> known;
    static std::map<std::string, bool> swept;
    const std::string key = environmentKey();
    std::unique_lock<std::mutex> guard(lock);
    auto found = known.find(key);
    if (found != known.end())
        return found->second;
    const Namespace& space = known.emplace(key, makeNamespace()).first->second;
    // Two roots may name the same folder: sweep each folder once.
    const bool first = swept.emplace(space.lockFolder.string(), true).second;
    guard.unlock();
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

std::string objectFileName(Kind kind, std::u16string_view name)
{
    return std::string(kindTag(kind)) + "." + encodeName(name);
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

bool hasHolder(int fd)
{
    struct flock lock
    { };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kHolderByte;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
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

// A block kept in a file says so in its lock file: the size as 8
// little-endian bytes, then the name of its file (for whoever looks; the
// name used is always worked out from the object's name). Empty for a block
// in memory.
namespace {

struct StorageRecord
{
    std::uint64_t size = 0;
    bool backed = false;
};

StorageRecord readRecord(int fd)
{
    StorageRecord record;
    struct stat status
    { };
    if (fstat(fd, &status) != 0 || status.st_size < 8)
        return record;
    unsigned char bytes[8];
    if (pread(fd, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return record;
    for (int i = 7; i >= 0; --i)
        record.size = (record.size << 8) | bytes[i];
    record.backed = true;
    return record;
}

bool writeRecord(int fd, const StorageRecord& record, const std::string& fileName)
{
    if (ftruncate(fd, 0) != 0)
        return false;
    if (!record.backed)
        return true;
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((record.size >> (8 * i)) & 0xFF);
    bytes += fileName;
    return pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
}

UniqueFd openFolder(const fs::path& folder)
{
    return UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

} // namespace

std::string backingFileName(const std::string& lockFileName)
{
    const auto dot = lockFileName.find('.');
    return (dot == std::string::npos ? lockFileName : lockFileName.substr(dot + 1)) + ".TMP";
}

void removeStorage(int lockFd, const fs::path& dataFolder, const std::string& lockFileName, const std::string& shmName)
{
    if (readRecord(lockFd).backed) {
        if (UniqueFd folder = openFolder(dataFolder))
            ::unlinkat(folder.get(), backingFileName(lockFileName).c_str(), 0);
    }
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
            const std::string name = path.filename().string();
            removeStorage(fd, space.dataFolder, name, "/" + space.shmPrefix + name);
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

} // namespace compat::store

namespace compat::detail {

using namespace compat::store;

KernelObject::~KernelObject()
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
        removeStorage(lockFd, dataFolder, lockPath.filename().string(), shmName);
        ::unlink(lockPath.c_str());
    }
    ::close(lockFd);
}

} // namespace compat::detail

namespace compat::store {

namespace {

// Opens (or, with create, makes) the file that keeps a block's bytes, by
// its name inside the data folder, never through a link.
int openBackingFile(const fs::path& dataFolder, const std::string& name, bool create)
{
    const UniqueFd folder = openFolder(dataFolder);
    if (!folder)
        return -1;
    const int fd = ::openat(folder.get(), name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    struct stat status
    { };
    if (fd >= 0 && (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != getuid())) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

} // namespace

std::unique_ptr<detail::KernelObject> openNamed(const OpenRequest& request, bool* existed, int* error)
{
    *error = 0;
    if (existed)
        *existed = false;
    if (request.name.empty() || (request.create && request.size == 0)) {
        *error = EINVAL;
        return nullptr;
    }
    const Namespace& space = currentNamespace();
    const std::string fileName = objectFileName(request.kind, request.name);

    auto object = std::make_unique<detail::KernelObject>();
    object->kind = request.kind;
    object->name = std::u16string(request.name);
    object->lockPath = space.lockFolder / fileName;
    object->dataFolder = space.dataFolder;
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
        if (record.backed) {
            shmFd = openBackingFile(space.dataFolder, backingFileName(fileName), false);
            mapSize = static_cast<std::size_t>(record.size);
        } else {
            shmFd = shm_open(object->shmName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        }
        if (shmFd < 0 && (errno != ENOENT || !request.create))
            return fail(errno);
    }
    if (shmFd < 0) {
        if (request.backed) {
            const std::string backingName = backingFileName(fileName);
            shmFd = openBackingFile(space.dataFolder, backingName, true);
            if (shmFd < 0)
                return fail(errno);
            if (!writeRecord(fd, {request.size, true}, backingName)) {
                ::close(shmFd);
                return fail(EIO);
            }
            mapSize = request.size;
        } else {
            shmFd = shm_open(object->shmName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (shmFd < 0)
                return fail(errno);
            writeRecord(fd, {}, {});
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
    object->backed = request.backed || readRecord(fd).backed;
    // A large new block in memory is about to be filled whole (a queue's
    // element of megabytes): its pages are made in one call, not a fault each.
    constexpr std::size_t kPopulateFrom = 1024 * 1024;
    const int populate = created && !object->backed && object->size >= kPopulateFrom ? MAP_POPULATE : 0;
    object->view = mmap(nullptr, object->size, PROT_READ | PROT_WRITE, MAP_SHARED | populate, shmFd, 0);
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

} // namespace compat::store
