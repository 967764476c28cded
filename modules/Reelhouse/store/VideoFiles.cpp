/*
 * Decides by extension alone whether a path names a video, without opening the file.
 */
#include "modules/Reelhouse/store/VideoFiles.h"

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
    // Cutting the folders off first keeps a dot in a folder name from counting: "a.mp4/clip" has
    // no extension.
    std::size_t slash = path.find_last_of(u"/\\");
    std::u16string_view name = slash == path.npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind(u'.');
    // Both "clip" and "clip." are refused.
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
        // An item counts only in the form "*.ext"; spaces are not trimmed, and "*.*" is no
        // wildcard.
        if (item.size() > 2 && item.substr(0, 2) == u"*." && item.substr(2) == extension)
            return true;
        // After the last item this is size + 1, which ends the loop.
        start = end + 1;
    }
    return false;
}

} // namespace reelhouse
