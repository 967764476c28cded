// The machinery behind SharedMemory, NamedMutex and NamedSemaphore: the
// per-user object namespace, the lock files that tell who holds an object, and
// the open and close of a named or anonymous block. Internal to VerdigoWin.
//
// Every lock file carries two one-byte locks (open file description locks, so
// each handle counts on its own, even within one process):
//   byte 0, exclusive: held briefly while a handle opens or closes, so that
//     "am I the only holder" and the create/remove that follows are one step;
//   byte 1, shared: held by every handle for its whole life. Taking it
//     exclusively succeeds only when no other handle exists.
#pragma once

#include "compat/win/NamedObjects.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <pthread.h>
#include <semaphore.h>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace compat::store {

constexpr off_t kGuardByte = 0;
constexpr off_t kHolderByte = 1;

constexpr std::uint32_t kMutexMagic = 0x5854554D; // "MUTX"
constexpr std::uint32_t kSemaphoreMagic = 0x414D4553; // "SEMA"

enum class Kind { Memory, Mutex, Semaphore };

const char* kindTag(Kind kind);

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

struct Namespace
{
    std::filesystem::path lockFolder;
    // Where blocks kept in files keep them: each file's name comes from its
    // object's name, never from what a lock file says.
    std::filesystem::path dataFolder;
    std::string shmPrefix; // without the leading '/'
    std::string shmFolder; // where shm_open keeps the entries, with a trailing '/'
};

// The namespace of the current VERDIGO_ROOT (or user runtime folder). Worked
// out, its folder made and its leftovers swept once per process and root;
// later calls only read the environment.
const Namespace& currentNamespace();
void sweepFolder(const Namespace& space);
// The /dev/shm prefix of the namespace whose lock files are in lockFolder.
std::string shmPrefixFor(const std::filesystem::path& lockFolder);

// The lock file's name of an object (kind tag and encoded name).
std::string objectFileName(Kind kind, std::u16string_view name);

bool lockByte(int fd, off_t byte, short type, bool wait);
void unlockByte(int fd, off_t byte);
// True when some handle holds the object whose lock file fd is open,
// without taking any lock.
bool hasHolder(int fd);
// True when fd is still the file linked at path.
bool stillLinked(int fd, const std::filesystem::path& path);
// The name of the file that keeps the bytes of a block kept in a file, from
// its lock file's name: "<encoded name>.TMP".
std::string backingFileName(const std::string& lockFileName);
// Removes the storage of an object nobody holds any more.
void removeStorage(
    int lockFd, const std::filesystem::path& dataFolder, const std::string& lockFileName, const std::string& shmName);

bool ownerIsCallingThread(const pthread_mutex_t& mutex);
bool ownerIsInThisProcess(const pthread_mutex_t& mutex);
bool initRobustMutex(pthread_mutex_t* mutex, bool recursive);
timespec deadlineAfter(int timeoutMs);
// Takes a robust mutex; a dead owner's mutex is made consistent and reported.
WaitResult lockRobust(pthread_mutex_t* mutex, int timeoutMs);

// Runs on a fresh block of the object's kind; false leaves it unusable.
using Initialiser = bool (*)(void* view, const void* argument);

struct OpenRequest
{
    Kind kind;
    std::u16string_view name;
    std::size_t size;
    bool create;
    Initialiser init;
    const void* argument;
    bool backed = false; // bytes in a file in the namespace's data folder
};

std::unique_ptr<detail::KernelObject> openNamed(const OpenRequest& request, bool* existed, int* error);
std::unique_ptr<detail::KernelObject> openAnonymous(
    Kind kind, std::size_t size, Initialiser init, const void* argument, int* error);
const std::u16string& nameOf(const std::unique_ptr<detail::KernelObject>& object);

} // namespace compat::store

namespace compat::detail {

struct KernelObject
{
    store::Kind kind = store::Kind::Memory;
    std::u16string name;
    std::filesystem::path lockPath; // empty for an anonymous object
    std::filesystem::path dataFolder;
    std::string shmName;
    int lockFd = -1;
    void* view = nullptr;
    std::size_t size = 0;
    bool backed = false;

    KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;
    ~KernelObject();
};

} // namespace compat::detail
