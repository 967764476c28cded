/*
 * Puts pictures on disk through WriteFile, either at once or from a queue that Flush empties in
 * the order they came. Leaving deferred mode and destroying the writer both flush, and Flush
 * clears the queue even after a failure, so a failed picture is not tried again.
 */
#include "engine/ContactPhotoWriter.h"

#include "compat/win/Paths.h"
#include "compat/win/UniqueFd.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace engine {

ContactPhotoWriter::~ContactPhotoWriter()
{
    Flush();
}

void ContactPhotoWriter::SetDeferred(bool deferred)
{
    // Flushing before the mode changes keeps the order: a later immediate write to the same path
    // cannot be overwritten by an older queued one.
    if (!deferred)
        Flush();
    m_deferred = deferred;
}

bool ContactPhotoWriter::Write(const std::filesystem::path& path, std::vector<std::uint8_t> bytes)
{
    if (bytes.empty())
        return false;
    if (!m_deferred)
        return WriteFile(path, bytes);
    m_pending.push_back({path, std::move(bytes)});
    return true;
}

bool ContactPhotoWriter::Flush()
{
    bool ok = true;
    // The call stands left of && so that one failure does not stop the pictures after it.
    for (const Picture& picture : m_pending)
        ok = WriteFile(picture.path, picture.bytes) && ok;
    m_pending.clear();
    return ok;
}

bool ContactPhotoWriter::WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    // Opened inside its folder without following a link at either step, so
    // a link planted under the picture's name never sends the bytes elsewhere.
    const compat::UniqueFd folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        return false;
    const std::string name = path.filename().string();
    compat::UniqueFd out(
        ::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat st
    { };
    if (!out || ::fstat(out.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    bool ok = compat::writeAll(out.get(), bytes.data(), bytes.size());
    // Closing comes first in the expression so that it runs even after a failed write, and a
    // failed close counts as a failed picture.
    ok = out.close() && ok;
    if (!ok)
        ::unlinkat(folder.get(), name.c_str(), 0);
    return ok;
}

} // namespace engine
