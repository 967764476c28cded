#include "modules/MediaShelf/store/WholeFile.h"

#include "compat/win/AtomicFile.h"
#include "compat/win/ContainedFiles.h"

#include <vector>

namespace mediashelf {

namespace {

constexpr std::size_t kWholeFileBuffer = std::size_t{1} << 20;

} // namespace

bool ReplaceFileWhole(const std::filesystem::path& source, const std::filesystem::path& target,
    std::atomic<std::uint64_t>* progress, const std::atomic<bool>* cancel)
{
    std::error_code ec;
    // The store's own files are never links: one planted there is not
    // followed out of it.
    if (std::filesystem::is_symlink(target, ec))
        return false;
    compat::UniqueFd in = compat::openRegularFileForReading(source);
    if (!in)
        return false;
    compat::AtomicFile out;
    if (!out.open(target))
        return false;
    std::vector<std::uint8_t> buffer(kWholeFileBuffer);
    for (std::int64_t at = 0;;) {
        if (cancel && cancel->load())
            return false;
        const std::int64_t got = compat::readAt(in.get(), buffer.data(), buffer.size(), at);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (!out.write({buffer.data(), static_cast<std::size_t>(got)}))
            return false;
        at += got;
        if (progress)
            *progress += static_cast<std::uint64_t>(got);
    }
    return out.commit();
}

} // namespace mediashelf
