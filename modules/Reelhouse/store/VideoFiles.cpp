#include "modules/Reelhouse/store/VideoFiles.h"

#include "compat/win/AtomicFile.h"
#include "compat/win/ContainedFiles.h"

#include <cstdint>
#include <vector>

namespace reelhouse {

std::u16string LowerAscii(std::u16string_view text)
{
    std::u16string lower(text);
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return lower;
}

bool IsVideoFile(std::u16string_view path, std::u16string_view filter)
{
    std::size_t slash = path.find_last_of(u"/\\");
    std::u16string_view name = slash == path.npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind(u'.');
    if (dot == name.npos || dot + 1 == name.size())
        return false;
    const std::u16string extension = LowerAscii(name.substr(dot + 1));
    const std::u16string lowerFilter = LowerAscii(filter);
    std::size_t start = 0;
    while (start <= lowerFilter.size()) {
        std::size_t end = lowerFilter.find(u';', start);
        if (end == std::u16string::npos)
            end = lowerFilter.size();
        std::u16string_view item = std::u16string_view(lowerFilter).substr(start, end - start);
        if (item.size() > 2 && item.substr(0, 2) == u"*." && item.substr(2) == extension)
            return true;
        start = end + 1;
    }
    return false;
}

bool ReplaceVideoFile(const std::filesystem::path& source, const std::filesystem::path& target)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The store's own files are never links: one planted there is not
    // followed out of it.
    if (fs::is_symlink(target, ec))
        return false;
    compat::UniqueFd in = compat::openRegularFileForReading(source);
    if (!in)
        return false;
    // The copy is made under a fresh name of its own (never opened through a
    // link) and renamed over the target once whole.
    compat::AtomicFile out;
    if (!out.open(target))
        return false;
    std::vector<std::uint8_t> buffer(1 << 20);
    for (std::int64_t at = 0;;) {
        const std::int64_t got = compat::readAt(in.get(), buffer.data(), buffer.size(), at);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (!out.write({buffer.data(), static_cast<std::size_t>(got)}))
            return false;
        at += got;
    }
    return out.commit();
}

} // namespace reelhouse
