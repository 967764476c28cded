#include "compat/commonry/HostServices.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Modules.h"
#include "sdk/CxLogMsg.h"

#include <cstring>

HINSTANCE _LoadSkinResource(const char16_t* component, UINT, UINT)
{
    if (!component || !*component)
        return nullptr;
    HINSTANCE skin = LoadLibraryW(component);
    if (!skin && g_pDbgUI) {
        const std::string why = moduleLoadError();
        std::u16string reason(why.begin(), why.end());
        g_pDbgUI->LogMsg(u"skin library %s not loaded: %s\n", component, reason.c_str());
    }
    return skin;
}

HINSTANCE _LoadLanguageResource(const char16_t* component, UINT, UINT)
{
    // English is built into every program; the language files of other
    // languages are registered by the window layer, not loaded as libraries.
    if (!component)
        return nullptr;
    return nullptr;
}

bool ReadSkinConst(HINSTANCE skin, const char* name, std::int32_t* value)
{
    if (!skin || !name || !value)
        return false;
    FARPROC address = GetProcAddress(skin, name);
    if (!address)
        return false;
    std::memcpy(value, reinterpret_cast<const void*>(address), sizeof(*value));
    return true;
}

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
