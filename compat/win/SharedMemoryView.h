// A read-only mapping of a named block that does not count as one of its
// holders: the block still goes when its last holder closes it (or dies), and
// the view then says so. For readers that come back to the same blocks again
// and again: opening costs a lock file, locks and a mapping, while checking a
// view that is already open costs two system calls. Move-only; one thread at
// a time.
#pragma once

#include "compat/win/UniqueFd.h"
#include "verdigowin_export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace compat {

// A private, writable mapping of a block's first bytes: its pages stay the
// block's until this process writes one (then that page is copied). Sound only
// for a block that nobody fills again. Move-only.
class VERDIGOWIN_EXPORT PrivateMapping
{
public:
    PrivateMapping() = default;
    ~PrivateMapping();
    PrivateMapping(PrivateMapping&& other) noexcept;
    PrivateMapping& operator=(PrivateMapping&& other) noexcept;
    PrivateMapping(const PrivateMapping&) = delete;
    PrivateMapping& operator=(const PrivateMapping&) = delete;

    bool isValid() const { return m_data != nullptr; }
    explicit operator bool() const { return isValid(); }
    void* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    friend class SharedMemoryView;
    void reset();

    void* m_data = nullptr;
    std::size_t m_size = 0;
};

class VERDIGOWIN_EXPORT SharedMemoryView
{
public:
    SharedMemoryView() = default;
    ~SharedMemoryView();
    SharedMemoryView(SharedMemoryView&& other) noexcept;
    SharedMemoryView& operator=(SharedMemoryView&& other) noexcept;
    SharedMemoryView(const SharedMemoryView&) = delete;
    SharedMemoryView& operator=(const SharedMemoryView&) = delete;

    // Maps the block that a live process holds under name; invalid when no
    // live process does, or when the block keeps its bytes in a file.
    static SharedMemoryView open(std::u16string_view name);

    bool isValid() const { return m_view != nullptr; }
    explicit operator bool() const { return isValid(); }

    // True while the name still names the very block this view maps and some
    // process still holds it. A block replaced under the same name, or one
    // whose holders are gone, is not current.
    bool current() const;
    // Makes at least bytes readable, following a block its holder grew;
    // false when the block is smaller or no longer the one mapped.
    bool cover(std::size_t bytes);

    const void* data() const { return m_view; }
    std::size_t size() const { return m_size; }

    // The first bytes of the very block this view maps, privately (see
    // PrivateMapping); invalid when the block is no longer that one or is
    // shorter.
    PrivateMapping mapPrivate(std::size_t bytes) const;

private:
    void unmap();
    // The block under the name when it is still the one mapped and holds at
    // least bytes (its size in size); else invalid.
    UniqueFd openSame(std::size_t bytes, std::size_t& size) const;

    UniqueFd m_lock;
    const void* m_view = nullptr;
    std::size_t m_size = 0;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    std::string m_shmName; // for shm_open, with the leading '/'
    std::string m_shmPath; // the same entry as a path, for stat
};

} // namespace compat
