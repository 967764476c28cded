// The suite's one writer that replaces a file whole and never leaves it half
// written: the bytes go to a new file beside the target, which is synced,
// renamed over the old one, and the folder synced. One thread per object.
#pragma once

#include "verdigowin_export.h"

#include "compat/win/UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace compat {

class VERDIGOWIN_EXPORT AtomicFile
{
public:
    AtomicFile() = default;
    // Discards an uncommitted file; the target stays as it was.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file beside target (a link at target is followed,
    // so the file it names is the one replaced). A new file gets the usual
    // mode (0666 less the umask), a replaced one keeps its mode. False (errno
    // set) when it cannot be made, or target is a folder (EISDIR) or anything
    // else but a regular file (EINVAL: a device is never swapped for a file).
    bool open(const std::filesystem::path& target);
    bool isOpen() const { return m_fd.valid(); }
    // The temporary file's descriptor, for writers that stream into it.
    int fd() const { return m_fd.get(); }
    // Where the new contents are until the commit (empty when not open):
    // for a tool that must see the new file before it replaces the old.
    const std::filesystem::path& temporaryPath() const { return m_temp; }

    bool write(std::span<const std::uint8_t> bytes);
    // Syncs the file, renames it over the target and syncs the folder. False
    // (errno set) when a step failed: before the rename the target is
    // untouched and the temporary file removed; a failed folder sync after it
    // leaves the new contents in place but not yet sure to survive a crash.
    bool commit();
    // Drops the temporary file; the target stays as it was.
    void discard();

private:
    UniqueFd m_fd;
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
};

// Replaces path's contents with bytes through an AtomicFile.
VERDIGOWIN_EXPORT bool replaceFileContents(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
// The same; on failure why (when given) says "cannot write <path>: <reason>".
VERDIGOWIN_EXPORT bool replaceFileContents(
    const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::string* why);

// Makes target a second name of source's file (a link made beside target and
// renamed over it, then the folder synced): a copy that costs no write, for
// a source that is only ever replaced whole, never written in place. Neither
// may be a symbolic link. False (errno set) when a step failed; before the
// rename target is untouched.
VERDIGOWIN_EXPORT bool replaceWithLink(const std::filesystem::path& target, const std::filesystem::path& source);

// Removes the temporary files an AtomicFile of target left behind when its
// process died before the commit (kill -9, a crash, power loss): those of
// processes no longer running. The target itself is never touched; links are
// removed, never followed. The number removed.
VERDIGOWIN_EXPORT int removeAbandonedTemporaries(const std::filesystem::path& target);

// Renames path to "<path>.<tag>-<seconds since the epoch>" (with "-1", "-2",
// ... added while that name is taken), so a file that could not be read is
// kept rather than overwritten. The new path, or empty when it stayed.
VERDIGOWIN_EXPORT std::filesystem::path moveFileAside(const std::filesystem::path& path, std::string_view tag);

} // namespace compat
