// The shell's "open" verb: web addresses (http and https only) go to the
// desktop's browser, existing local files and folders to their program.
// Anything else (other schemes, relative or missing paths) is refused before
// it reaches the desktop. Replaceable for tests. GUI thread only.
#pragma once

#include "compat/ui/UiTypes.h"
#include "verdigoui_export.h"

#include <string>
#include <string_view>

namespace compat::ui {

class VERDIGOUI_EXPORT OpenService
{
public:
    virtual ~OpenService() = default;
    // Called only for targets isOpenableTarget accepted.
    virtual bool open(const std::u16string& target) = 0;

    static OpenService& current();
    static void install(OpenService* service);
};

VERDIGOUI_EXPORT bool isOpenableTarget(std::u16string_view target);

} // namespace compat::ui

// ShellExecute with the "open" verb (or none); > 32 on success, 2 (file not
// found) for a refused target, 31 for another verb.
VERDIGOUI_EXPORT std::intptr_t ShellExecute(HWND owner, const char16_t* verb, const char16_t* file,
    const char16_t* parameters, const char16_t* folder, int show);
