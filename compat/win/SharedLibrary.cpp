/*
 * Wraps dlopen handles so that each is closed by its owner, and offers keptLibraryEntry for code
 * that must stay loaded. That function opens a library, looks up one entry and, on success, moves
 * the owner into a process-wide list.
 */
#include "compat/win/SharedLibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <vector>

namespace compat {

SharedLibrary SharedLibrary::open(const std::filesystem::path& file)
{
    SharedLibrary library;
    library.m_handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    return library;
}

SharedLibrary::~SharedLibrary()
{
    if (m_handle)
        ::dlclose(m_handle);
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept
{
    if (this != &other) {
        if (m_handle)
            ::dlclose(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

void* SharedLibrary::symbol(const char* name) const
{
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

void* keptLibraryEntry(const std::filesystem::path& file, const char* entry, const std::string& what, std::string& why)
{
    SharedLibrary library = SharedLibrary::open(file);
    if (!library) {
        why = what + " could not be loaded from " + file.string();
        return nullptr;
    }
    void* address = library.symbol(entry);
    // On this path the local owner unloads the library again.
    if (!address) {
        why = file.filename().string() + " lacks its entry " + entry;
        return nullptr;
    }
    static std::mutex mutex;
    // Never deleted, so no static destructor unloads code that other threads may still be running
    // at exit.
    static auto* kept = new std::vector<SharedLibrary>();
    std::lock_guard lock(mutex);
    kept->push_back(std::move(library));
    return address;
}

} // namespace compat
