// A file, or anonymous memory, whose bytes are reached through views mapped at
// chosen offsets (the stand-in for a file mapping object and its views). The
// owner unmaps its views before close. One thread at a time.
#pragma once

#include "verdigowin_export.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace compat {

class VERDIGOWIN_EXPORT MappedStore
{
public:
    MappedStore() = default;
    ~MappedStore();
    MappedStore(const MappedStore&) = delete;
    MappedStore& operator=(const MappedStore&) = delete;

    // readOnly: an existing file; else opened for reading and writing, created
    // when missing (mode 0600). size gets the file's size.
    bool openFile(const std::filesystem::path& file, bool readOnly, std::uint64_t& size);
    // Memory of no file, readable and writable, size 0.
    bool openAnonymous();
    // Sets the length of a writable store.
    bool resize(std::uint64_t size);
    // Maps length bytes at offset (a multiple of the page size); null on failure.
    void* map(std::uint64_t offset, std::size_t length, bool write);
    // A private copy of length bytes at offset, released by unmap; null when
    // the file no longer holds them. Unlike a view of the file, it cannot
    // fault when another process cuts the file short.
    void* copy(std::uint64_t offset, std::size_t length);
    static void unmap(void* view, std::size_t length);
    void close();
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace compat
