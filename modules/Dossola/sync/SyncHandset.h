// The phone side of a folder-sync plan: a shown folder path turned into the
// phone's handle, a phone folder read as a whole tree, a folder made. Each
// runs its own sessions of hidden one-request dialogs and returns when the
// replies are in; none touches the handset pane's tree or list. UI thread.
#pragma once

#include "dossola_export.h"

#include "modules/Dossola/sync/SyncPlan.h"

#include <string>

namespace dossola {

// The handle of the phone folder shown as display ("Phone\Music\"); false
// when a level's listing fails or has no such folder.
DOSSOLA_EXPORT bool ResolveHandsetPath(const std::u16string& display, std::u16string& handle);

// The phone folder handle with everything below it. False when the top
// folder cannot be listed; a sub-folder whose listing failed (or that lies
// deeper than the limit) is marked as not listed.
DOSSOLA_EXPORT bool ReadHandsetTree(const std::u16string& handle, SyncNode& tree, int depthLimit = kSyncDepthLimit);

// The entries directly in the phone folder handle, in one request and no
// session of its own (for a caller whose session is open); false when the
// listing failed.
DOSSOLA_EXPORT bool ReadHandsetLevel(const std::u16string& handle, SyncNode& level);

// Makes the folder name under parent; its handle, or false.
DOSSOLA_EXPORT bool CreateHandsetFolder(
    const std::u16string& parent, const std::u16string& name, std::u16string& handle);

} // namespace dossola
