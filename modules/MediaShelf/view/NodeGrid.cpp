/*
 * Ties grid tiles to sidebar nodes by id. A tile's item data holds the node's id, not a pointer,
 * so GridRowOf finds a node's row and GridTileNode goes back by looking among the root's present
 * children. CoverJob carries the same id to the thumbnail worker, and SetGridTile puts a finished
 * image into a row. The rest serves the lists around the grid: drag and drop rights, tip markup,
 * and the callbacks that ask the user.
 */
#include "modules/MediaShelf/view/NodeGrid.h"

#include "compat/commonry/MessageHelpers.h"
#include "modules/MediaShelf/dialogs/NameDialogs.h"

#include <QString>

namespace mediashelf {

ThumbnailJob CoverJob(const StoreLayout& layout, LatestList& latest, const CFunItemInfo& node, int row)
{
    ThumbnailJob job;
    job.row = row;
    job.key = node.m_dwUniqueID;
    job.folder = GetNodeDataPath(layout, &node);
    if (node.m_nKind == kNodeSpecial) {
        const auto newest = latest.Latest(1);
        job.name = newest.empty() ? std::u16string() : newest.front();
    } else if (!node.m_strText.IsEmpty()) {
        job.name = static_cast<const char16_t*>(node.m_strText);
    }
    return job;
}

int GridRowOf(const CxListCtrl& grid, DWORD id)
{
    for (int row = 0; row < grid.GetItemCount(); ++row)
        if (static_cast<DWORD>(grid.GetItemData(row)) == id)
            return row;
    return -1;
}

CFunItemInfo* GridTileNode(const CxListCtrl& grid, const CFunItemInfo* root, int row)
{
    if (!root || row < 0 || row >= grid.GetItemCount())
        return nullptr;
    const auto id = static_cast<DWORD>(grid.GetItemData(row));
    for (CFunItemInfo* child : ChildNodes(*root))
        if (child->m_dwUniqueID == id)
            return child;
    return nullptr;
}

LRESULT RenameGridNode(const StoreLayout& layout, CxListCtrl& grid, const CFunItemInfo* gridRoot, CFunItemInfo& node,
    const NodeQuestions& ui)
{
    const std::u16string name
        = node.m_strLast.IsEmpty() ? std::u16string() : static_cast<const char16_t*>(node.m_strLast);
    // The waiting name is copied out and cleared before RenameNode runs, so a refused rename
    // leaves nothing behind for the next one.
    node.m_strLast = u"";
    const LRESULT result = RenameNode(layout, node, name, ui);
    if (const int row = GridRowOf(grid, node.m_dwUniqueID); result && row >= 0 && node.m_pParent == gridRoot)
        grid.SetItemText(row, 0, node.m_strName);
    return result;
}

void SetGridTile(CxListCtrl& grid, int row, const QImage& tile, int plainImages)
{
    const int image = grid.GetItemImage(row);
    // Images below plainImages are shared, and replacing one would change the other rows that use
    // it. With plainImages 2, a row on image 1 gets an added image of its own, while a row on
    // image 5 has that one replaced in place.
    if (image >= plainImages)
        grid.ReplaceIcon(image, tile, tile);
    else
        grid.SetItem(row, 0, LVIF_IMAGE, nullptr, grid.AddIcon(tile, tile), 0, 0, 0);
}

ListRights NodeListRights(const CFunItemInfo* node, const CFunItemInfo* downloads, bool search,
    const std::u16string& recentDir, const std::u16string& wallpaperDir)
{
    if (search || !node)
        return {};
    const std::u16string dir
        = node->m_strDir.IsEmpty() ? std::u16string() : static_cast<const char16_t*>(node->m_strDir);
    // Without the null test, a node that has no parent would equal a null downloads pointer. Asked
    // before the system flag, this holds for a downloaded playlist whatever its flags are.
    if (downloads && node->m_pParent == downloads)
        return {true, false};
    if (!(node->m_dwFlags & kNodeSystem))
        return {true, true};
    if (dir == recentDir || node == downloads)
        return {};
    if (dir == wallpaperDir)
        return {true, false};
    return {true, true};
}

std::u16string TipEscaped(const std::u16string& text)
{
    return QString::fromStdU16String(text).toHtmlEscaped().toStdU16String();
}

std::u16string ListTipText(const std::u16string& title, const std::u16string& body)
{
    return u"<ct=0x0000FF><al_c>" + TipEscaped(title) + u"<br><ct=0x008000><hr=100%><br><cti=17><al_l>"
        + TipEscaped(body);
}

std::u16string MissingSourceTipText(const std::u16string& title, const std::u16string& body, std::u16string where)
{
    // The cut comes before escaping, so no entity is split. A place of 89 characters stays whole;
    // one of 90 becomes 87 plus three dots, again 90.
    constexpr std::size_t kShown = 87, kCut = 89;
    if (where.size() > kCut)
        where = where.substr(0, kShown) + u"...";
    return ListTipText(title, body) + u"<br><br><al_l>\"" + TipEscaped(where) + u"\"";
}

NodeQuestions NodeQuestionsFor(CWnd* parent, UINT nameDialog, UINT nameEdit, UINT hint)
{
    NodeQuestions ui;
    // The callbacks outlive this call and so capture by value; parent is a bare pointer and must
    // still be valid when a name is asked for. Cancel gives nullopt, which keeps it apart from a
    // confirmed empty name.
    ui.askName = [=](const std::u16string& proposal) -> std::optional<std::u16string> {
        CInputNameDlg dialog(nameDialog, nameEdit, parent);
        dialog.m_strName = proposal;
        if (dialog.DoModal() != IDOK)
            return std::nullopt;
        return dialog.m_strName;
    };
    ui.confirm = [hint](const std::u16string& text) {
        return ShowMessageWithHint(text.c_str(), MB_OKCANCEL | MB_ICONQUESTION, hint, 0, nullptr) == IDOK;
    };
    ui.tell = [hint](const std::u16string& text) {
        ShowMessageWithHint(text.c_str(), MB_OK | MB_ICONWARNING, hint, 0, nullptr);
    };
    return ui;
}

} // namespace mediashelf
