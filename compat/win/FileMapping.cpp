#include "compat/win/FileMapping.h"

#include "compat/win/UniqueFd.h"

#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace compat {

namespace {

std::mutex g_viewsLock;
std::map<void*, std::size_t>& views()
{
    static std::map<void*, std::size_t> table;
    return table;
}

} // namespace

void* mapDescriptorView(int fd, bool write, std::uint32_t& size)
{
    struct stat st
    { };
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    std::uint64_t length = size;
    if (length == 0) {
        // A view of a file larger than 4 GiB cannot be described by the
        // 32-bit size the callers pass back and forth.
        if (st.st_size <= 0 || static_cast<std::uint64_t>(st.st_size) > UINT32_MAX)
            return nullptr;
        length = static_cast<std::uint64_t>(st.st_size);
    }
    if (write && static_cast<std::uint64_t>(st.st_size) < length && ftruncate(fd, static_cast<off_t>(length)) != 0)
        return nullptr;
    // A read view past the end of the file would fault on access.
    if (!write && static_cast<std::uint64_t>(st.st_size) < length)
        return nullptr;
    void* view = mmap(nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        return nullptr;
    std::lock_guard lock(g_viewsLock);
    views()[view] = length;
    size = static_cast<std::uint32_t>(length);
    return view;
}

void* mapFileView(const std::filesystem::path& file, bool write, std::uint32_t& size)
{
    // The view keeps the mapping alive after the descriptor closes.
    const UniqueFd fd(
        write ? ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666) : ::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return nullptr;
    return mapDescriptorView(fd.get(), write, size);
}

bool unmapView(void* view)
{
    std::size_t length = 0;
    {
        std::lock_guard lock(g_viewsLock);
        auto it = views().find(view);
        if (it == views().end())
            return false;
        length = it->second;
        views().erase(it);
    }
    return munmap(view, length) == 0;
}

} // namespace compat
