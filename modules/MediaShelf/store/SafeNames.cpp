/*
 * Turns names from the phone into PC names and paths. A phone folder's uid becomes a folder key
 * that cannot fall on a name the store uses itself, and ChildPath joins a name to a folder only
 * after the component check.
 */
#include "modules/MediaShelf/store/SafeNames.h"

#include "compat/win/TextCodec.h"
#include "modules/MediaShelf/dialogs/NameDialogs.h"
#include "modules/MediaShelf/store/ShelfPaths.h"
#include "modules/MediaShelf/store/StorePurge.h"

#include <algorithm>
#include <string_view>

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

bool IsReservedStoreName(const std::u16string& name)
{
    if (IsNodeFolderName(name))
        return true;
    if (!name.empty() && name.front() == u'[' && name.back() == u']')
        return true;
    // The entries must be upper case, since the comparison folds only the letters of the name it
    // is given, and only a to z.
    static const char16_t* const kStoreFiles[]
        = {u"ALBUM.DB", u"VIDEO.DB", u"PROFILE.INI", u"ALBUM.INI", u"VIDEO.INI", u"COVERPAGE.INI", u"LATEST.INI"};
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; };
    for (const char16_t* file : kStoreFiles) {
        const std::u16string_view reserved(file);
        if (reserved.size() == name.size()
            && std::equal(
                name.begin(), name.end(), reserved.begin(), [&](char16_t a, char16_t b) { return upper(a) == b; }))
            return true;
    }
    return false;
}

std::u16string FolderKeyFromUid(const std::u16string& uid)
{
    std::u16string key = uid;
    for (auto& c : key)
        if (c == u'/' || c == u'\\')
            c = u'_';
    // The order matters: dropping the "_" can uncover a reserved name, so that test comes last.
    // "/album.db" becomes "_album.db", then "album.db", then "album.db.[P]". Only one "_" goes, so
    // "//x" gives "_x".
    key = TrimName(key);
    if (!key.empty() && key.front() == u'_')
        key.erase(0, 1);
    if (IsReservedStoreName(key))
        key += u".[P]";
    return key;
}

std::u16string LastComponent(const std::u16string& path)
{
    // A path that ends in a separator gives an empty name.
    const auto slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

} // namespace mediashelf
