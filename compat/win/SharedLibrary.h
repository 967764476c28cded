// A loaded shared library, unloaded when the owner goes: dlopen with
// immediate binding and local symbols. Move-only; one owner thread.
#pragma once

#include "verdigowin_export.h"

#include <filesystem>
#include <string>
#include <utility>

namespace compat {

class VERDIGOWIN_EXPORT SharedLibrary
{
public:
    SharedLibrary() = default;
    // Loads the file at that path (no search); empty on failure.
    static SharedLibrary open(const std::filesystem::path& file);
    ~SharedLibrary();
    SharedLibrary(SharedLibrary&& other) noexcept
        : m_handle(std::exchange(other.m_handle, nullptr))
    { }
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    explicit operator bool() const { return m_handle != nullptr; }
    // The exported symbol's address; null when absent.
    void* symbol(const char* name) const;

private:
    void* m_handle = nullptr;
};

// Loads a library whose code others may run on any thread, keeps it to the
// process's end and returns its entry's address; null, with why naming what
// could not be loaded or the missing entry, when either fails.
VERDIGOWIN_EXPORT void* keptLibraryEntry(
    const std::filesystem::path& file, const char* entry, const std::string& what, std::string& why);

} // namespace compat
