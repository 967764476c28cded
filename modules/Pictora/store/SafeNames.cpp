/*
 * Joins a folder and a UTF-16 name into a path, giving an empty optional when MediaShelf's check
 * finds the name is not a single component. Names become paths, and paths names, by way of UTF-8.
 */
#include "modules/Pictora/store/SafeNames.h"

#include "compat/win/TextCodec.h"
#include "modules/MediaShelf/store/ShelfPaths.h"

namespace pictora {

bool IsSingleComponent(const std::u16string& name)
{
    return mediashelf::detail::IsSingleComponent(name);
}

std::optional<std::filesystem::path> ChildPath(const std::filesystem::path& folder, const std::u16string& name)
{
    if (!IsSingleComponent(name))
        return std::nullopt;
    return folder / ToPath(name);
}

std::filesystem::path ToPath(const std::u16string& text)
{
    return std::filesystem::path(compat::utf16ToUtf8(text));
}

std::u16string FromPath(const std::filesystem::path& path)
{
    return compat::utf8ToUtf16(path.string());
}

} // namespace pictora
