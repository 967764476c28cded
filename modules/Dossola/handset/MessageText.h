// The module's message texts: strings by id, filled printf-style, and the
// boxes they show in (caption "Verdigo", right to left for "Arabic", the
// string id as help id). GUI thread.
#pragma once

#include "dossola_export.h"

#include "compat/win/WinMessages.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace dossola {

// One argument of a format: a text or a number.
struct DOSSOLA_EXPORT TextArg
{
    TextArg(std::u16string_view text)
        : text(text)
    { }
    TextArg(const std::u16string& text)
        : text(text)
    { }
    TextArg(const char16_t* text)
        : text(text)
    { }
    TextArg(std::int64_t number);
    TextArg(int number)
        : TextArg(std::int64_t(number))
    { }
    TextArg(std::uint64_t number)
        : TextArg(std::int64_t(number))
    { }
    TextArg(std::uint32_t number)
        : TextArg(std::int64_t(number))
    { }
    std::u16string text;
};

// Each conversion (%s, %d, %ld, %u, %lu, %.2f) takes the next argument, as
// text the caller formatted, in order;
// "%%" is one "%". Missing arguments leave the conversion out.
DOSSOLA_EXPORT std::u16string FormatText(std::u16string_view format, std::initializer_list<TextArg> args);
DOSSOLA_EXPORT std::u16string LoadText(UINT id);
DOSSOLA_EXPORT std::u16string FormatString(UINT id, std::initializer_list<TextArg> args);

// A box of the module with the string id as help id.
DOSSOLA_EXPORT int ShowText(const std::u16string& text, UINT style, UINT helpId);
DOSSOLA_EXPORT int ShowString(UINT id, UINT style);
// The phone-side failure box the user may silence (remembered in *answer).
DOSSOLA_EXPORT int ShowHint(const std::u16string& text, int* answer);

// A phone folder's shown name: a marked name "@$@...,n,...@$@" shows the
// file manager's folder text n when there is one.
DOSSOLA_EXPORT std::u16string FolderDisplayName(const std::u16string& name);

// The connected phone's model name equals model.
DOSSOLA_EXPORT bool Check_TL_ModelName(std::u16string_view model);

} // namespace dossola
