// A named block of memory that every process of the user maps by name, as a
// Win32 file mapping; it lives while some process holds it. A movable owner;
// its calls may come from any thread.
#pragma once

#include "verdigowin_export.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace compat {

namespace detail {
struct KernelObject;
}

// A named block of memory mapped read/write by every process that opens it.
class VERDIGOWIN_EXPORT SharedMemory
{
public:
    SharedMemory();
    ~SharedMemory();
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Opens the block, or creates it zero-filled with size bytes. An existing
    // block keeps its own size (see size()). existed, when given, tells whether
    // the name was already held. size 0 fails. A fill byte (0-255) is written
    // over a block this call creates before any other opener can map it.
    static SharedMemory openOrCreate(
        std::u16string_view name, std::size_t size, bool* existed = nullptr, int fill = -1);
    // The same, with the block's bytes kept in a file (backingFileOf(name),
    // created 0600 when missing, grown to size) instead of memory. Later
    // openers map the creator's storage whatever they pass; the last holder
    // removes the file.
    static SharedMemory openOrCreateBacked(
        std::u16string_view name, std::size_t size, bool* existed = nullptr, int fill = -1);
    // The file that keeps a block made by openOrCreateBacked: its encoded
    // name with ".TMP", in the suite's temp folder.
    static std::filesystem::path backingFileOf(std::u16string_view name);
    // Opens only a block that some live process holds; a leftover of a crashed
    // holder counts as absent (and is removed).
    static SharedMemory openExisting(std::u16string_view name);
    // Removes what a crashed holder left under the name, without opening a
    // block some live process holds. True when something was removed.
    static bool removeIfLeftover(std::u16string_view name);
    // A block without a name, zero-filled, private to this process.
    static SharedMemory createAnonymous(std::size_t size);
    // Words for a failed open of the named block (error as from error()):
    // the object's name and file and what to do, for the caller to report.
    static std::string describeFailure(std::u16string_view name, int error);

    bool isValid() const { return m_object != nullptr; }
    explicit operator bool() const { return isValid(); }
    // errno of the failed open; 0 for a valid handle.
    int error() const { return m_error; }

    void* data() const;
    std::size_t size() const;
    // Makes a named block in memory at least size bytes long, in place: it
    // stays the same block, so other processes' views of it stay valid and
    // see the growth once they map it. data() may move. False (nothing
    // changed) for a block kept in a file or without a name.
    bool grow(std::size_t size);
    const std::u16string& name() const;
    // Writes bytes from offset (0 bytes: to the end) through to the backing
    // file; false for a block without one.
    bool flush(std::size_t offset, std::size_t bytes) const;

private:
    std::unique_ptr<detail::KernelObject> m_object;
    int m_error = 0;
};

} // namespace compat
