#include "modules/Pictora/store/SafeNames.h"

#include "compat/win/TextCodec.h"

namespace pictora {

bool IsSingleComponent(const std::u16string& name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    for (const char16_t c : name)
        if (c < 0x20 || c == u'/' || c == u'\\' || c == 0x7F)
            return false;
    return true;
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
