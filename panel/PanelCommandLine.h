// The panel's command line: the whole text after the program name, compared
// as one upper-cased text, gives the start mode and whether the panel opens
// the main window. Pure functions, any thread.
#pragma once

#include "dashletcore_export.h"

#include <string>
#include <string_view>

namespace panel {

enum StartMode { kStartNone = 0, kStartPimSync = 1, kStartPimSyncSetup = 2, kStartMobileInternet = 3, kStartWeb = 4 };

struct StartRequest
{
    int startMode = kStartNone;
    bool notHidden = true;
    // Mode 4: the command line in its received case, for the host's web install.
    std::u16string webInstallData;
};

DASHLETCORE_EXPORT StartRequest ParseCommandLine(std::u16string_view line);

// The arguments joined by single blanks, as the panel sees its command line.
DASHLETCORE_EXPORT std::u16string JoinArguments(int argc, char** argv);

} // namespace panel
