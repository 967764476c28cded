// libTidewell.so: the custom actions of the suite's package, called by the
// package setup program where the package's sequence calls them and by the
// command-line front end for maintainer scripts. Each action takes the
// installer's session and returns an installer result code (0 success).
#pragma once

#include "setup/customactions/InstallerSession.h"
#include "tidewell_export.h"

extern "C" {

TIDEWELL_EXPORT unsigned OnInit(tidewell::InstallerSession* session);
TIDEWELL_EXPORT unsigned OnReady(tidewell::InstallerSession* session);
TIDEWELL_EXPORT unsigned OnTest(tidewell::InstallerSession* session);
// Sets "IsProgramRunning" to "1" or "0".
TIDEWELL_EXPORT unsigned CheckProgramRunning(tidewell::InstallerSession* session);
TIDEWELL_EXPORT unsigned SetRegLang(tidewell::InstallerSession* session);
TIDEWELL_EXPORT unsigned TuneLanguage(tidewell::InstallerSession* session);
// 0 after the clean-up; 1 when the install folder cannot be read.
TIDEWELL_EXPORT unsigned OnUninstall(tidewell::InstallerSession* session);
// The extra command line for the setup program at path, into buffer; false
// when an argument is missing or the text does not fit (the buffer is then empty).
TIDEWELL_EXPORT int SetupGetCommandLine(const char* path, char* buffer, int size);
}
