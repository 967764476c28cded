// The PC pane's context menus: what a right click on a folder of the tree
// or on the file list offers, from the current folder, the selected rows,
// the clipboard and the phone folder an upload would go into. Pure; the
// view gathers the state and shows the menus.
#pragma once

#include "dossola_export.h"

#include "modules/Dossola/view/HandsetMenus.h"

#include <cstddef>
#include <vector>

namespace dossola {

struct PcTreeMenuState
{
    bool currentFolder = false; // the selected item is a folder on disk
    bool onlyFolderShortcut = false; // the list holds just one "TARGET.LNK"
    bool topLevel = false; // one of the user's places (home, a volume)
    bool itemHasFolder = false;
    bool folderWritable = false; // its status read, and not read-only
    bool clipValid = false;
};

struct PcListMenuState
{
    std::size_t selected = 0;
    bool currentFolder = false;
    bool clipValid = false;
    bool handsetReady = false;
    // The handset tree's selected item is its root (an item without a folder).
    bool handsetRootSelected = false;
    // The handset's current folder is unknown yet or has its first
    // permission bit (listed); whether it takes the files is asked later.
    bool handsetFolderListed = false;
};

DOSSOLA_EXPORT std::vector<MenuEntry> PcTreeMenuEntries(const PcTreeMenuState& state);
DOSSOLA_EXPORT std::vector<MenuEntry> PcListMenuEntries(const PcListMenuState& state);

} // namespace dossola
