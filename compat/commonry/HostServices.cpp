#include "compat/commonry/HostServices.h"

#include <string_view>

void ReplaceChars(std::u16string& text, const char16_t* characters, char16_t replacement)
{
    if (!characters)
        return;
    const std::u16string_view set(characters);
    for (char16_t& c : text) {
        if (set.find(c) != std::u16string_view::npos)
            c = replacement;
    }
}
