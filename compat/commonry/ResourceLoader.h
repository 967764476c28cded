// Loads the skin and language libraries of the suite and reads skin
// constants. Skin libraries are shared libraries in the program folder;
// language libraries are language files "<Component>(<Lang>).lng" there
// (compiled Qt resources with a string table) that join the head of the
// resource chain. Both must carry the stamp string the caller's resources
// hold under the stamp id; a mismatch shows the caller's warning. Loaded
// modules live for the life of the process. Any thread, though the programs
// load them on their main thread at start.
#pragma once

#include "commonry_export.h"

#include "compat/win/Modules.h"

#include <cstdint>
#include <filesystem>
#include <string>

// The skin library of that component ("Lacquer"); null when it cannot be
// loaded or its stamp differs (the warning is shown, nothing is returned).
COMMONRY_EXPORT HINSTANCE _LoadSkinResource(const char16_t* component, UINT stampId, UINT warnId);

// The language library of that component ("Platform", "Panel", "Notewell")
// for the current UI language; null for English (built in), when the file
// is missing or when it is damaged (reported once in the log). A stamp
// mismatch shows the warning and still returns the library.
COMMONRY_EXPORT HINSTANCE _LoadLanguageResource(const char16_t* component, UINT stampId, UINT warnId);

// Reads the exported 32-bit constant name of a skin library into value.
// False, logged, when the library or the name is missing.
COMMONRY_EXPORT bool ReadSkinConst(HINSTANCE skin, const char* name, std::int32_t& value);

namespace commonry {

// "<program folder>/<component>(<language>).lng".
COMMONRY_EXPORT std::filesystem::path languageFilePath(std::u16string_view component, std::u16string_view language);

// Loads one language file as _LoadLanguageResource does; the same module
// for every later call with that file.
COMMONRY_EXPORT HINSTANCE loadLanguageFile(const std::filesystem::path& file, UINT stampId, UINT warnId);

// The stamp this build of the suite carries, used when the caller's own
// resources hold none under the stamp id.
inline constexpr const char16_t* kSuiteStamp = u"DLL319(2004/12/14)";

} // namespace commonry
