// Icon handles over the resource chain for code without Qt: an HICON names
// an image entry of the chain, and the window layer turns it into a picture.
// Handles are shared per entry and live for the life of the process, like
// shared icons on Win32. Any thread.
#pragma once

#include "verdigomfc_export.h"

#include "compat/mfc/ResourceSet.h"
#include "compat/win/WinHandles.h"

struct HICON__
{
    const compat::ImageEntry* image = nullptr;
};

namespace compat {

// The icon (or cursor) of that id in the process chain's search order; null
// when no library has an icon or cursor of that id.
VERDIGOMFC_EXPORT HICON loadChainIcon(ResourceId id);

// The same, in one library's resources only (LoadIcon on a module).
VERDIGOMFC_EXPORT HICON loadLibraryIcon(const ResourceSet* resources, ResourceId id);

} // namespace compat
