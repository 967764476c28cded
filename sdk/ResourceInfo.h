// Version information of a program or library file, read from the version
// record every binary of the suite carries (see compat/win/VersionRecord.h)
// without running the file. Any thread.
#pragma once

#include "basaltu_export.h"
#include "compat/win/VersionRecord.h"
#include "compat/win/WinTypes.h"
#include "sdk/CxString.h"

// Which version: 1 the product version, 2 the file version.
enum VERTYPE { VERTYPE_PRODUCT = 1, VERTYPE_FILE = 2 };

struct BASALTU_EXPORT RESOURCE_INFO
{
    CxString strVersion; // "%d.%d.%d.%X": the revision in upper-case hex
    int nMajor = 0;
    int nMinor = 0;
    int nBuild = 0;
    int nRevision = 0;
    WORD wLanguage = 0;
    CxString strCompanyName;
};

// A null or empty path means the running program. 1 on success; 0 when the
// file has no version record (the result then holds empty texts and zeros).
BASALTU_EXPORT int GetResourceInfo(VERTYPE type, const char16_t* path, RESOURCE_INFO* info);
BASALTU_EXPORT int GetVersionFromResource(VERTYPE type, const char16_t* path, CxString& version);
// Each pointer is written only when not null, also on failure (then 0).
BASALTU_EXPORT int GetVersionFromResource(
    VERTYPE type, const char16_t* path, int* major, int* minor, int* build, int* revision);

namespace basalt {

// The result for one record; type 2 the file version, else the product's.
BASALTU_EXPORT void fillResourceInfo(const compat::VersionRecord& record, VERTYPE type, RESOURCE_INFO& info);

} // namespace basalt
