// The handset pane's context menus: what a right click on a folder of the
// tree or on the file list offers, from the folder's permissions and the
// selected rows; and the showing of such a list of entries, which both
// panes share.
#pragma once

#include "dossola_export.h"

#include "modules/Dossola/handset/HandsetObjects.h"

#include <vector>

class CWnd;
class QPoint;
class QTreeWidget;
class QTreeWidgetItem;

namespace dossola {

inline constexpr UINT kCmdDownload = 38023;
inline constexpr UINT kCmdDeleteFiles = 38026;
inline constexpr UINT kCmdRenameFile = 38027;
inline constexpr UINT kCmdNewFolder = 38030;
inline constexpr UINT kCmdNewFolderToo = 38001;
inline constexpr UINT kCmdRenameFolder = 38031;
inline constexpr UINT kCmdDeleteFolder = 38032;
inline constexpr UINT kCmdCopy = 38034;
inline constexpr UINT kCmdRefresh = 38035;
inline constexpr UINT kCmdPaste = 38036;
inline constexpr UINT kCmdCut = 38037;

struct MenuEntry
{
    UINT command;
    UINT text; // string id
    bool separatorAfter = false;
    bool operator==(const MenuEntry&) const = default;
};

// The tree's menu for a folder (the root folder for the root item).
DOSSOLA_EXPORT std::vector<MenuEntry> TreeMenuEntries(const CHandSetFolder& folder, bool rootItem);
// The list's menu for the selected rows of the current folder.
DOSSOLA_EXPORT std::vector<MenuEntry> ListMenuEntries(
    const std::vector<const CHandSetFile*>& selected, const CHandSetFolder* folder, bool pcFolderKnown);

// Shows the entries as a pop-up at screen; the chosen one is posted to owner.
DOSSOLA_EXPORT void TrackMenuEntries(const std::vector<MenuEntry>& entries, UINT flags, QPoint screen, CWnd* owner);
// Where a menu the keyboard opens shows: below the middle of item when it is
// shown, else at the view's top left corner (screen coordinates).
DOSSOLA_EXPORT QPoint KeyboardMenuPoint(const QTreeWidget& view, const QTreeWidgetItem* item);

} // namespace dossola
