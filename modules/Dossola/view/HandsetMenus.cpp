/*
 * Builds the two context menus as plain lists of entries, then shows such a list. The builders
 * have no side effects: they read permission bits, the selection and its limit, and leave out what
 * is not allowed instead of greying it. TrackMenuEntries turns the list into a real pop-up, at a
 * point that KeyboardMenuPoint can supply for keyboard use.
 */
#include "modules/Dossola/view/HandsetMenus.h"

#include "dossola_ids.h"
#include "modules/Dossola/CDossolaDoc.h"

#include "compat/ui/CMenu.h"
#include "compat/ui/UiStrings.h"

#include <QPoint>
#include <QTreeWidget>

namespace dossola {

std::vector<MenuEntry> TreeMenuEntries(const CHandSetFolder& folder, bool rootItem)
{
    const std::uint32_t p = folder.obj.dwPermission;
    std::vector<MenuEntry> entries;
    if (p & kPermNewFolder)
        entries.push_back({kCmdNewFolder, dossola::ids::kMenuNewText});
    // The root item is never offered delete or rename, whatever its permission bits say.
    if ((p & kPermDelete) && !rootItem)
        entries.push_back({kCmdDeleteFolder, dossola::ids::kMenuDeleteText});
    if ((p & kPermRename) && !rootItem)
        entries.push_back({kCmdRenameFolder, dossola::ids::kMenuRenameText, true});
    // Refresh needs no permission, so the menu is never empty; being last, it also keeps a
    // separator from ending the menu.
    entries.push_back({kCmdRefresh, dossola::ids::kMenuRefreshText});
    return entries;
}

std::vector<MenuEntry> ListMenuEntries(
    const std::vector<const CHandSetFile*>& selected, const CHandSetFolder* folder, bool pcFolderKnown)
{
    const std::size_t s = selected.size();
    std::vector<MenuEntry> entries;
    if (s > 0 && pcFolderKnown)
        entries.push_back({kCmdDownload, dossola::ids::kDownloadText, true});
    // The delete entry heeds the upload's selection limit, not the
    // download's.
    const std::int64_t limit = folder ? std::int64_t(std::int32_t(folder->obj.nMaxULMultiSelObj)) : -1;
    // The signed cast makes 0xFFFFFFFF read as -1, no limit, which a null folder also gets. With a
    // limit of 3, three rows can be deleted but four lose the entry, and a limit of 0 always hides
    // it.
    if (s > 0 && CDossolaDoc::AllHavePermission(selected, kPermDelete) && (limit == -1 || limit >= std::int64_t(s)))
        entries.push_back({kCmdDeleteFiles, dossola::ids::kMenuDeleteText});
    if (s == 1 && CDossolaDoc::AllHavePermission(selected, kPermRename))
        entries.push_back({kCmdRenameFile, dossola::ids::kMenuRenameText, true});
    entries.push_back({kCmdRefresh, dossola::ids::kMenuRefreshText});
    return entries;
}

void TrackMenuEntries(const std::vector<MenuEntry>& entries, UINT flags, QPoint screen, CWnd* owner)
{
    CMenu menu;
    menu.CreatePopupMenu();
    for (const MenuEntry& entry : entries) {
        menu.AppendMenu(MF_STRING, entry.command, compat::ui::loadString(entry.text));
        if (entry.separatorAfter)
            menu.AppendMenu(MF_SEPARATOR);
    }
    menu.TrackPopupMenu(flags, screen.x(), screen.y(), owner);
}

QPoint KeyboardMenuPoint(const QTreeWidget& view, const QTreeWidgetItem* item)
{
    const QRect rect = item ? view.visualItemRect(item) : QRect();
    const QWidget* port = view.viewport();
    // A null item leaves an empty rectangle, so it takes the same corner as an item scrolled out
    // of view.
    if (rect.isEmpty() || !port->rect().intersects(rect))
        return port->mapToGlobal(QPoint(0, 0));
    return port->mapToGlobal(QPoint(rect.center().x(), rect.bottom()));
}

} // namespace dossola
