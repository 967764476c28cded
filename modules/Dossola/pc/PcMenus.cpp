/*
 * Turns a snapshot of the pane's state into the entries of its two context menus. Entries that do
 * not apply are left out, not greyed, and the order of the push_back calls is the order on screen.
 * Refresh has no condition, so neither menu is ever empty.
 */
#include "modules/Dossola/pc/PcMenus.h"

#include "dossola_ids.h"
#include "modules/Dossola/pc/CDossolaView.h"

namespace dossola {

std::vector<MenuEntry> PcTreeMenuEntries(const PcTreeMenuState& s)
{
    std::vector<MenuEntry> entries;
    if (s.currentFolder && !s.onlyFolderShortcut)
        entries.push_back({CDossolaView::kCmdTreeNew, dossola::ids::kMenuNewText});
    // Deleting and renaming change the folder itself, so the user's places at the top level are
    // excluded as well as read-only folders.
    if (s.currentFolder && !s.topLevel && s.itemHasFolder && s.folderWritable) {
        entries.push_back({CDossolaView::kCmdTreeDelete, dossola::ids::kMenuDeleteText});
        entries.push_back({CDossolaView::kCmdTreeRename, dossola::ids::kMenuRenameText, true});
    }
    if (s.clipValid && s.currentFolder)
        entries.push_back({CDossolaView::kCmdPaste, dossola::ids::kPasteText, true});
    entries.push_back({CDossolaView::kCmdRefreshTree, dossola::ids::kMenuRefreshText});
    return entries;
}

std::vector<MenuEntry> PcListMenuEntries(const PcListMenuState& s)
{
    std::vector<MenuEntry> entries;
    // Upload needs a target on the phone as well as selected rows, hence the three handset
    // conditions.
    if (s.selected > 0 && s.handsetReady && !s.handsetRootSelected && s.handsetFolderListed)
        entries.push_back({CDossolaView::kCmdUpload, dossola::ids::kUploadText, true});
    if (s.selected > 0) {
        entries.push_back({CDossolaView::kCmdCopy, dossola::ids::kCopyText});
        entries.push_back({CDossolaView::kCmdCut, dossola::ids::kCutText});
    }
    // Paste depends on the folder, not on the selection: with no row selected and a valid
    // clipboard the menu is Paste and Refresh.
    if (s.clipValid && s.currentFolder)
        entries.push_back({CDossolaView::kCmdPaste, dossola::ids::kPasteText, true});
    if (s.selected > 0)
        entries.push_back({CDossolaView::kCmdListDelete, dossola::ids::kMenuDeleteText});
    // A rename takes one new name, so it is offered for exactly one row.
    if (s.selected == 1)
        entries.push_back({CDossolaView::kCmdListRename, dossola::ids::kMenuRenameText, true});
    entries.push_back({CDossolaView::kCmdRefreshList, dossola::ids::kMenuRefreshText});
    return entries;
}

} // namespace dossola
