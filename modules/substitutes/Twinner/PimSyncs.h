// The PC synchronisations Twinner's page offers, each a library loaded by
// name from the program folder with one export that runs the whole
// synchronisation modally and reports its stages to the window it is given.
// One row per library; a library that is not there leaves its button off.
#pragma once

#include "compat/win/WinTypes.h"

#include <cstdint>
#include <string_view>

namespace twinner {

using PimSyncEntry = void (*)(HWND notify);

struct PimSync
{
    const char16_t* library;
    const char* exportName;
    unsigned label; // the button's text
    int controlId;
    // Its stages in WM_SYNC_PROGRESS: open, reading, writing, finished and
    // cancelled are firstStage to firstStage + 4.
    unsigned firstStage;
    // The stage texts in that order.
    unsigned stageTexts[5];
};

// The synchronisations in the order of their buttons.
extern const PimSync kPimSyncs[2];

// The export of a synchronisation library, null when it cannot be loaded.
PimSyncEntry LoadPimSync(const PimSync& sync);

// Writes the usual field pairs of the contacts synchronisation ("Mapping Of
// <target>") for a model that has none yet, so that a first run has fields
// to compare.
void EnsureContactMapping(std::u16string_view model, int target);

} // namespace twinner
