// Folder and recent-path lookups in the suite's registry profile below
// g_szRegRootPath: sample and tool-data folders that the user may override,
// per-tool lists of up to 16 recent paths, and the players' shared sound
// settings. One thread at a time per call;
// the registry store itself is safe between processes.
#pragma once

#include "sundrix_export.h"

#include "sdk/CxString.h"

#include "sdk/CxStringFwd.h"

// Value name of "<root>\SAMPLE"; default: the program's folder and name.
SUNDRIX_EXPORT CxString GetProductSamplePath(const CxString& name);
// Value name of "<root>\TOOLDATA"; default: the program's folder, "TOOLDATA" and name.
SUNDRIX_EXPORT CxString GetToolDataPath(const CxString& name);
// Appends the non-empty values "[0]" to "[15]" of section below
// "<root>\GUI\<tool>"; returns how many were appended.
SUNDRIX_EXPORT int GetToolPathList(CxStringList& list, const CxString& tool, const CxString& section);
// Writes the list's first 16 texts as "[0]", "[1]", …; later values stay.
// Returns how many were written.
SUNDRIX_EXPORT int SetToolPathList(const CxStringList& list, const CxString& tool, const CxString& section);

// Integer values of "<root>\GUI\[Sound]", which the music and video players
// share (lastvolume); the default when missing.
SUNDRIX_EXPORT int GetSoundSetting(const char16_t* name, int defaultValue);
SUNDRIX_EXPORT bool SetSoundSetting(const char16_t* name, int value);
// Text values of the same key; empty when missing.
SUNDRIX_EXPORT std::u16string GetSoundText(const char16_t* name);
SUNDRIX_EXPORT bool SetSoundText(const char16_t* name, const char16_t* value);
