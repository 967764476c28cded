#include "compat/win/SharedLibrary.h"

#include <dlfcn.h>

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

} // namespace compat
