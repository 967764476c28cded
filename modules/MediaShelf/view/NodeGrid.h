// What the media modules' library grids share: each tile keyed by its
// node's id (a node the sidebar deletes is never reached through a stale
// tile), the job that makes a node's cover on the worker, the tile's image,
// and the questions the sidebar operations ask through the module's name
// dialog and boxes. Host UI thread only.
#pragma once

#include "mediashelf_export.h"

#include "compat/trellis/CxListCtrl.h"
#include "modules/MediaShelf/store/NodeOps.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/view/ThumbnailLoader.h"

#include <QImage>

class CWnd;

namespace mediashelf {

// The cover job of node's tile in row: its data folder and cover page, or
// for Recently Added the newest file of the recent list.
MEDIASHELF_EXPORT ThumbnailJob CoverJob(
    const StoreLayout& layout, LatestList& latest, const CFunItemInfo& node, int row);
// The row of the tile of the node with that id; -1 when none shows it.
MEDIASHELF_EXPORT int GridRowOf(const CxListCtrl& grid, DWORD id);
// The child of root that the row shows; null when it is gone.
MEDIASHELF_EXPORT CFunItemInfo* GridTileNode(const CxListCtrl& grid, const CFunItemInfo* root, int row);
// The host's rename of a sidebar node, whose new name waits in m_strLast
// (taken once): RenameNode's answer, and on success the node's tile in the
// grid, when the grid shows gridRoot's children, shows the new name.
MEDIASHELF_EXPORT LRESULT RenameGridNode(const StoreLayout& layout, CxListCtrl& grid, const CFunItemInfo* gridRoot,
    CFunItemInfo& node, const NodeQuestions& ui);
// Gives the row its own image of tile; the first plainImages images are the
// plain tiles rows share.
MEDIASHELF_EXPORT void SetGridTile(CxListCtrl& grid, int row, const QImage& tile, int plainImages);
// What a node's file list allows: the playlist of a downloaded folder drags
// out only, a user's node both; of the system nodes the recent list and the
// downloads folder neither, the wallpaper node drags out only, the others
// both. Nothing during a search or without a node.
struct ListRights
{
    bool dragOut = false;
    bool dropIn = false;
};
MEDIASHELF_EXPORT ListRights NodeListRights(const CFunItemInfo* node, const CFunItemInfo* downloads, bool search,
    const std::u16string& recentDir, const std::u16string& wallpaperDir);

// A media list's tool tip in the tip's markup: a title, a rule, then the
// body; both shown as text ("<", ">" and "&" as entities), so a name from
// the phone or the disk adds no markup of its own.
MEDIASHELF_EXPORT std::u16string TipEscaped(const std::u16string& text);
MEDIASHELF_EXPORT std::u16string ListTipText(const std::u16string& title, const std::u16string& body);
// The tip of a row whose source file is gone: ListTipText, then where it
// was in double quotes (a long place cut to its first 87 characters and
// "...").
MEDIASHELF_EXPORT std::u16string MissingSourceTipText(
    const std::u16string& title, const std::u16string& body, std::u16string where);

// The sidebar operations' questions: the name dialog of that template and
// edit, and boxes under the module's hint.
MEDIASHELF_EXPORT NodeQuestions NodeQuestionsFor(CWnd* parent, UINT nameDialog, UINT nameEdit, UINT hint);

} // namespace mediashelf
