#include "modules/MediaShelf/store/SafeNames.h"

#include "compat/win/TextCodec.h"
#include "modules/MediaShelf/dialogs/NameDialogs.h"
#include "modules/MediaShelf/store/ShelfPaths.h"

namespace mediashelf {

bool IsSingleComponent(const std::u16string& name)
{
    return detail::IsSingleComponent(name);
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

std::u16string FolderKeyFromUid(const std::u16string& uid)
{
    std::u16string key = uid;
    for (auto& c : key)
        if (c == u'/' || c == u'\\')
            c = u'_';
    key = TrimName(key);
    if (!key.empty() && key.front() == u'_')
        key.erase(0, 1);
    return key;
}

std::u16string LastComponent(const std::u16string& path)
{
    const auto slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

} // namespace mediashelf
