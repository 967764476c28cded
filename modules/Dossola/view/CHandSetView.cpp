/*
 * Connects the handset pane's folder and file data to a tree, a list and the frame around them.
 * OnInitialUpdate creates the pane and sets the callbacks through which it reports changes; a
 * change leads to Fill, which rebuilds both controls from the pane's data, or is put off while a
 * name is being edited. In the other direction, choosing or opening a folder ends in the pane's
 * OpenFolder. Items and rows carry raw pointers to the pane's objects, so collectHolds tells the
 * pane which ones the window still uses, and m_bFilling keeps a rebuild from being taken for a
 * user's choice.
 */
#include "modules/Dossola/view/CHandSetView.h"

#include "compat/commonry/Commonry.h"
#include "compat/trellis/TrellisDraw.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/CFrameWnd.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/ControlNotifier.h"
#include "compat/ui/UiStrings.h"
#include "datamodel/SundrixGlobals.h"
#include "dossola_ids.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/handset/FileTypes.h"
#include "modules/Dossola/handset/FolderTips.h"
#include "modules/Dossola/handset/MessageText.h"
#include "modules/Dossola/pc/CDossolaView.h"
#include "modules/Dossola/view/PaneSkin.h"
#include "sdk/ModuleMessages.h"
#include "sdk/VXLibConfig.h"

#include <QHeaderView>
#include <QPainter>
#include <QTimer>

#include <QTreeWidget>
#include <algorithm>
#include <iterator>

using namespace dossola;

namespace {

// The titles stand in the order of the column numbers that CellText switches on.
constexpr UINT kViewColumnTitles[] = {13000, 13001, 13002, 13003};

// The list stores no texts: it asks here for a cell, with the view as parameter and the row
// pointer given to InsertItemEx as data. A null row gives an empty cell.
void handsetCellText(void* parameter, int column, DWORD_PTR data, std::u16string& text)
{
    const auto* view = static_cast<const CHandSetView*>(parameter);
    const auto* row = reinterpret_cast<const CHandSetFile*>(data);
    text = row ? view->CellText(column, *row) : std::u16string();
}

} // namespace

BEGIN_MESSAGE_MAP(CHandSetView, CFormView)
ON_MESSAGE(modmsg::WM_ENGINE_CONNECT, &CHandSetView::OnEngineConnect)
ON_NOTIFY(TVN_SELCHANGED, dossola::ids::kTree, &CHandSetView::OnTreeSelChanged)
ON_NOTIFY(TVN_ITEMEXPANDED, dossola::ids::kTree, &CHandSetView::OnTreeItemExpanded)
ON_NOTIFY(NM_RCLICK, dossola::ids::kTree, &CHandSetView::OnTreeRightClick)
ON_NOTIFY(TVN_KEYDOWN, dossola::ids::kTree, &CHandSetView::OnTreeKeyDown)
ON_NOTIFY(LVN_KEYDOWN, dossola::ids::kHandsetList, &CHandSetView::OnListKeyDown)
ON_NOTIFY(TVN_ENDLABELEDIT, dossola::ids::kTree, &CHandSetView::OnTreeEndLabelEdit)
ON_NOTIFY(LVN_ENDLABELEDIT, dossola::ids::kHandsetList, &CHandSetView::OnListEndLabelEdit)
ON_MESSAGE(WM_LIST_RCLICK, &CHandSetView::OnListRightClick)
ON_MESSAGE(WM_CONTEXTMENU, &CHandSetView::OnContextMenu)
ON_MESSAGE(WM_LIST_OWNER_READY, &CHandSetView::OnListOwnerReady)
ON_MESSAGE(WM_LIST_BEGINDRAG, &CHandSetView::OnListBeginDrag)
ON_WM_TIMER()
ON_MESSAGE(WM_LIST_COLUMN_CLICK, &CHandSetView::OnListSort)
ON_NOTIFY(NM_CLICK, dossola::ids::kHandsetList, &CHandSetView::OnListClick)
ON_NOTIFY(NM_CLICK, dossola::ids::kTree, &CHandSetView::OnTreeClick)
ON_MESSAGE(modmsg::WM_UPDATE_OP, &CHandSetView::OnUpdateOp)
ON_NOTIFY(CxToolTip::kDisplayCode, dossola::ids::kTree, &CHandSetView::OnTreeTip)
ON_COMMAND(kCmdDownload, &CHandSetView::OnDownload)
ON_BN_CLICKED(dossola::ids::kDownloadButton, &CHandSetView::OnDownload)
ON_COMMAND(kCmdDeleteFiles, &CHandSetView::OnDeleteFiles)
ON_COMMAND(kCmdRenameFile, &CHandSetView::OnRenameFile)
ON_COMMAND(kCmdNewFolder, &CHandSetView::OnNewFolder)
ON_COMMAND(kCmdNewFolderToo, &CHandSetView::OnNewFolder)
ON_COMMAND(kCmdRenameFolder, &CHandSetView::OnRenameFolder)
ON_COMMAND(kCmdDeleteFolder, &CHandSetView::OnDeleteFolder)
ON_COMMAND(kCmdCopy, &CHandSetView::OnCopy)
ON_COMMAND(kCmdRefresh, &CHandSetView::OnRefresh)
ON_COMMAND(kCmdPaste, &CHandSetView::OnPaste)
ON_COMMAND(ID_EDIT_PASTE, &CHandSetView::OnPaste)
ON_COMMAND(kCmdCut, &CHandSetView::OnCut)
ON_COMMAND(ID_EDIT_CUT, &CHandSetView::OnCut)
END_MESSAGE_MAP()

CHandSetView::CHandSetView()
    : CFormView(IDD)
{ }

CHandSetView::~CHandSetView()
{
    KillTimer(kHintTimer);
}

CDossolaDoc* CHandSetView::Document() const
{
    return dynamic_cast<CDossolaDoc*>(GetDocument());
}

void CHandSetView::DoDataExchange(CDataExchange* pDX)
{
    CFormView::DoDataExchange(pDX);
    DDX_Control(pDX, dossola::ids::kTree, m_wndTree);
    DDX_Control(pDX, dossola::ids::kHandsetList, m_wndList);
    DDX_Control(pDX, dossola::ids::kDownloadButton, m_btnDownload);
    DDX_Control(pDX, dossola::ids::kHiddenButton, m_btnHidden);
}

void CHandSetView::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    CDossolaDoc* doc = Document();
    if (doc)
        doc->m_pHandSetView = this;
    // The pane must exist before Fill, which uses it without a test. Create runs while onChanged
    // is still unset, so it cannot call back into controls that have no columns or pictures yet;
    // the Fill further down shows what it left.
    m_pane = std::make_unique<HandsetPane>(doc);
    m_pane->Create();
    // The menu key and Shift+F10 open the tree's menu.
    compat::ui::sendKeyboardContextMenu(m_wndTree.control());
    m_pane->onChanged = [this] {
        // A refill would take the edited item, and its name, away: the
        // tree and the list are filled when the edit ends.
        if (m_pane->m_bNewFolderPending || m_pane->m_bTreeLabelEdit || m_pane->m_bListLabelEdit)
            m_bRefillAfterEdit = true;
        else
            Fill();
        // Tried even when the refill is put off: sliding the row open does not depend on the
        // controls' content.
        openRowOnceAnswered();
    };
    m_pane->collectWindowHolds = [this](HandsetPane::WindowHolds& holds) { collectHolds(holds); };
    m_dropTarget.Register(this);
    m_wndTree.SetSelectionBitmap(kTreeSelectionBitmap);
    m_wndTree.InstallLook();
    BuildFolderImages(m_imgTree);
    m_wndTree.SetImageList(&m_imgTree);
    setUpFonts();
    // The Modified column is as wide as its widest date and time, so it
    // never ends in an ellipsis.
    const QString widestDate = QString::fromStdU16String(DateText(4102444799, u""));
    // A date 130 pixels wide gives a column of 146. Without a list widget the width is 0 and the
    // column falls back to 90.
    const int dateWidth = m_wndList.widget() ? m_wndList.widget()->fontMetrics().horizontalAdvance(widestDate) + 16 : 0;
    const int widths[] = {90, 90, 90, std::max(90, dateWidth)};
    for (int i = 0; i < 4; ++i)
        m_wndList.InsertColumn(
            i, compat::ui::loadString(kViewColumnTitles[i]).c_str(), i == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT, widths[i]);
    m_wndList.SetItemHeight(24);
    m_wndList.SetCellLeftOffset(5);
    m_wndList.SetCellTextColor(0x303030);
    m_wndList.SetHeaderColor(0xEFEFEF, 0xE7E7E7, 0xE7E7E7);
    m_wndList.SetRowCellColor(0xFFFFFF, 0xFFFFFF);
    m_wndList.SetCellBorderColor(0xD3D3D3, 0xE1E1E1);
    // Set before the first Fill, so the rows have their text source as soon as they are inserted.
    m_wndList.SetCellTextCallback(&handsetCellText, this);
    m_wndList.SetMsgWnd(this);
    // Whole rows are selected; the columns may be dragged into another order.
    m_wndList.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    if (QTreeWidget* list = m_wndList.control())
        list->header()->setSectionsMovable(true);
    m_wndList.SetImageList(&m_fileTypes.List(), LVSIL_SMALL);
    m_wndList.SetSelRowBkImage(kSelectedRowBitmap);
    m_wndList.SetSortImage(kSortUpBitmap, kSortDownBitmap);
    // The header's layout is kept per user; without the user's data folder
    // (no suite around) nothing is kept.
    if (const std::u16string data = g_szAppDataPath; !data.empty())
        m_wndList.SetHeaderProfile((data + u"\\fm\\hslist.ini").c_str());
    const int order[] = {0, 1, 2, 3};
    m_wndList.InitColumn(order, 4);
    Fill();
    layoutControls();
    SetTimer(kHintTimer, kHintInterval);
    setUpToolTip();
    setUpSkin();
    m_wndPaneSplitter.SetColor(0xA8A8A8);
    // Comes after setUpSkin, because BindPanes puts a control's id on the wrapper that holds it,
    // and the wrapper has to exist by then.
    m_wndPaneSplitter.BindPanes(this, dossola::ids::kHandsetSplitter, m_wndTree, m_wndList);
    // Laid out a second time, as the tree may now sit in the scroll bar wrapper, which has to be
    // moved in its place.
    layoutControls();
}

void CHandSetView::setUpFonts()
{
    m_nUICharset = static_cast<BYTE>(VXLibConfig::GetUICharset());
    CreateWndTextFont(&m_wndTree, nullptr, &m_fontTree, nullptr, TRUE, 0);
    LOGFONT description{};
    // Zeroed at the start, so the face name copied in below without its terminator still ends in a
    // null. The negative height asks for a character height of 12 and not a cell height.
    description.lfHeight = -12;
    description.lfWeight = 400;
    description.lfCharSet = m_nUICharset;
    const std::u16string_view face = u"Arial";
    std::copy(face.begin(), face.end(), description.lfFaceName);
    m_fontList.CreateFontIndirect(&description);
    if (QWidget* list = m_wndList.widget())
        list->setFont(m_fontList.font());
}

void CHandSetView::setUpToolTip()
{
    m_toolTip.Create(this);
    m_toolTip.SetEffectBk(6, 2);
    m_toolTip.SetGradientColors(0xFFE1E1, 0xFFFFFF, 0xFFE1E1);
    m_toolTip.SetDelayTime(1000);
    m_toolTip.SetFont(u"MS Sans Serif", 8);
    // With notification on, the tip's text is asked for through kDisplayCode, which the message
    // map sends to OnTreeTip; no fixed text is given to AddTool.
    m_toolTip.SetNotify(TRUE);
    m_toolTip.AddTool(&m_wndTree);
}

void CHandSetView::setUpSkin()
{
    // Without a skin module the controls keep their own scroll bars and m_pTreeScroll stays as it
    // was.
    if (!g_hSkinInstance)
        return;
    // Without the skin's place the hidden buttons keep their plain look;
    // they are out of sight either way.
    FuncButtonPlace place;
    if (ReadFuncButtonPlace(g_hSkinInstance, place)) {
        SkinFuncButton(m_btnDownload, {6069, 6068, 6070, 6067, 0, 0, 0, 0}, place);
        SkinFuncButton(m_btnHidden, {6048, 6046, 6049, 6048, 0, 0, 0, 0}, place);
    }
    SkinListScrollBars(m_wndList);
    // The test keeps a repeated call from wrapping the tree twice.
    if (!m_pTreeScroll)
        m_pTreeScroll = SkinTreeScrollBars(m_wndTree);
}

void CHandSetView::OnTreeTip(NMHDR* header, LRESULT* result)
{
    *result = 0;
    // The notification header is the start of the larger display record, so the same pointer
    // reaches the point to test and the text to fill in.
    auto* display = reinterpret_cast<CxToolTip::NM_TOOLTIP_DISPLAY*>(header);
    display->text = TreeTipAt(QPoint(display->pt.x, display->pt.y));
}

// Returns an empty text unless some folder is selected and the point lies on an item's name or
// picture. The folder described is the one under the pointer, which need not be the selected one.
std::u16string CHandSetView::TreeTipAt(QPoint point) const
{
    QTreeWidget* tree = m_wndTree.control();
    if (!tree || !m_wndTree.GetSelectedItem())
        return {};
    QTreeWidgetItem* item = tree->itemAt(point);
    if (!item)
        return {};
    // Only over the name (and its picture), not the rest of the row.
    const QRect row = tree->visualItemRect(item);
    // With the row starting at 40, a picture of 16 and a name of 50 pixels, the limit is 40 + 16 +
    // 8 + 50 = 114; a point at 115 gets no tip.
    const int nameRight
        = row.left() + tree->iconSize().width() + 8 + tree->fontMetrics().horizontalAdvance(item->text(0));
    if (point.x() > nameRight)
        return {};
    FolderTipInput in;
    in.ready = m_pane->IsHandsetReady();
    in.folder = reinterpret_cast<const CHandSetFolder*>(m_wndTree.GetItemData(reinterpret_cast<HTREEITEM>(item)));
    in.itemText = compat::ui::fromQString(item->text(0));
    const ME_CAPABILITY cap = g_cap;
    const auto fieldText = [](const auto& field) {
        // Copies up to the first null, or the whole array when it has none, so a completely filled
        // field is not read past its end.
        return std::u16string(std::begin(field), std::find(std::begin(field), std::end(field), u'\0'));
    };
    in.phoneName = fieldText(cap.szModelName);
    in.model = fieldText(cap.szModel);
    in.maxFileSize = cap.nMaxFileSize;
    // The file types are asked for only with a ready handset and an item that carries a folder;
    // otherwise the field keeps its initial value.
    if (in.ready && in.folder)
        in.fileTypes = m_pane->Checks().GetFileTypeCaps();
    return FolderTipText(in);
}

std::u16string CHandSetView::CellText(int column, const CHandSetFile& row) const
{
    switch (column) {
    case 0:
        return row.obj.strName;
    case 1:
        return SizeColumnText(row.obj.nFileSize, LoadText(dossola::ids::kUnknownText));
    case 2:
        return row.attributeText();
    case 3:
        return row.dateText();
    default:
        return {};
    }
}

HTREEITEM CHandSetView::ItemOf(const CHandSetFolder* folder) const
{
    // The pointer is just compared, never followed, so a folder that has left the tree can be
    // looked up and gives null.
    const auto it = m_items.find(folder);
    return it == m_items.end() ? nullptr : it->second;
}

// Adds the folder's children below parent, depth first, and records each in m_items for ItemOf.
// The item data is the folder pointer that the tree's handlers read back.
void CHandSetView::fillFolder(HTREEITEM parent, const CHandSetFolder* folder)
{
    for (const CHandSetFolder* child : folder->children) {
        // Marked names of the phone show their text in the user's language.
        const std::u16string shown = FolderDisplayName(child->obj.strName);
        HTREEITEM item = m_wndTree.InsertItem(shown.c_str(), parent);
        m_wndTree.SetItemData(item, reinterpret_cast<DWORD_PTR>(child));
        const int image = FolderIconIndex(child->obj.dwDirModule);
        // The open picture follows the closed one in the list: an index of 4 gives the pair 4 and
        // 5.
        m_wndTree.SetItemImage(item, image, image + 1);
        m_items[child] = item;
        // A folder not read yet may hold folders: it offers to open.
        if (!child->listed && child->children.empty())
            m_wndTree.SetItemHasChildren(item, TRUE);
        // The subtree is filled before this level is expanded. The expand notifications this
        // causes are ignored, because Fill keeps m_bFilling set meanwhile.
        fillFolder(item, child);
    }
    // A folder without folders stays shut: its expander still reads it.
    if (!folder->children.empty())
        m_wndTree.Expand(parent, TVE_EXPAND);
}

// Collects the folders and rows the window refers to by raw pointer: those shown, those a new
// folder or a drop refers to, and those waiting in delayed calls. Code that keeps such a pointer
// anywhere else has to add it here. Entries are not tested for null.
void CHandSetView::collectHolds(HandsetPane::WindowHolds& holds) const
{
    for (const auto& [folder, item] : m_items)
        holds.folders.push_back(folder);
    holds.folders.push_back(m_pNewFolderParent);
    holds.folders.push_back(m_pDropFolder);
    holds.folders.insert(holds.folders.end(), m_laterFolders.begin(), m_laterFolders.end());
    for (int i = 0; i < m_wndList.GetItemCount(); ++i)
        holds.rows.push_back(reinterpret_cast<const CHandSetFile*>(m_wndList.GetItemData(i)));
    holds.rows.insert(holds.rows.end(), m_laterRows.begin(), m_laterRows.end());
}

void CHandSetView::Fill()
{
    m_bRefillAfterEdit = false;
    if (!m_wndTree.widget())
        return;
    // Deleting, expanding and selecting items below raise the same notifications as the user does.
    // Without the flag OnTreeSelChanged would call OpenFolder in the middle of the rebuild.
    m_bFilling = true;
    m_wndTree.DeleteAllItems();
    // The old item handles died with the items, so the map is emptied along with the tree.
    m_items.clear();
    m_hRootItem = m_wndTree.InsertItem(compat::ui::loadString(dossola::ids::kHandsetText).c_str());
    m_wndTree.SetItemImage(m_hRootItem, 0, 1);
    HandsetPane& pane = *m_pane;
    if (pane.m_pRootFolder) {
        // The root item is tied to its folder by this map alone; unlike the items of fillFolder it
        // is given no item data here.
        m_items[pane.m_pRootFolder] = m_hRootItem;
        fillFolder(m_hRootItem, pane.m_pRootFolder);
    }
    // A selected folder that is no longer in the tree has no item, and then nothing is selected
    // here.
    if (HTREEITEM current = ItemOf(pane.m_pSelectedFolder))
        m_wndTree.SelectItem(current);
    fillList();
    m_bFilling = false;
}

void CHandSetView::fillList()
{
    // The rows in the order of the header's sort state, as last clicked.
    std::vector<CHandSetFile*> rows = m_pane->m_rows;
    // GetSortStatus writes the sorted column here. A direction of 0 leaves the rows in the pane's
    // order, and the sort works on a copy, so m_rows itself is not reordered.
    int column = -1;
    const int direction = m_wndList.GetSortStatus(&column);
    if (direction != 0)
        std::stable_sort(rows.begin(), rows.end(), [&](const CHandSetFile* a, const CHandSetFile* b) {
            const auto text = [column](const CHandSetFile* row) -> const std::u16string& {
                return column == 2 ? row->attributeText() : row->dateText();
            };
            // Only a negative result puts a before b; equal rows compare false both ways, and the
            // stable sort leaves them in the pane's order.
            return CompareListRows(a->obj.strName, a->obj.nFileSize, text(a), b->obj.strName, b->obj.nFileSize, text(b),
                       column, direction)
                < 0;
        });
    m_wndList.DeleteAllItems();
    int index = 0;
    for (CHandSetFile* row : rows)
        m_wndList.InsertItemEx(index++, reinterpret_cast<DWORD_PTR>(row), m_fileTypes.ImageOf(row->obj.strName));
}

LRESULT CHandSetView::OnListSort(WPARAM, LPARAM)
{
    // Must come before fillList, which deletes the list's items and their selected state with
    // them. The loop afterwards restores the selection from each row's own flag.
    SyncSelection();
    fillList();
    // The selection stays with its rows.
    for (int i = 0; i < m_wndList.GetItemCount(); ++i)
        if (const auto* row = reinterpret_cast<const CHandSetFile*>(m_wndList.GetItemData(i)); row && row->selected)
            m_wndList.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    return 0;
}

void CHandSetView::OnListClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    CDossolaDoc* doc = Document();
    if (!doc)
        return;
    doc->HandsetClicked();
    // Index -1 stands for all items: a click in this list clears the selection of the PC list, so
    // the two do not show chosen files side by side.
    if (doc->m_pPCView)
        doc->m_pPCView->m_wndFileList.SetItemState(-1, 0, LVIS_SELECTED);
}

void CHandSetView::OnTreeClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    if (CDossolaDoc* doc = Document())
        doc->HandsetClicked();
    // A click in the tree moves the choice to the folder, so this pane's own file selection is
    // dropped, document or not.
    m_wndList.SetItemState(-1, 0, LVIS_SELECTED);
}

LRESULT CHandSetView::OnUpdateOp(WPARAM, LPARAM)
{
    if (auto* frame = dynamic_cast<CMDIChildWnd*>(GetParentFrame()))
        frame->MDIActivate();
    return 0;
}

void CHandSetView::OnUpdate(CView*, LPARAM hint, void*)
{
    // Empties the control alone; the pane's m_rows is left as it is, and the next fillList reads
    // it again.
    if (hint == kHintClearList)
        m_wndList.DeleteAllItems();
}

void CHandSetView::OnTreeSelChanged(NMHDR*, LRESULT* result)
{
    *result = 0;
    if (m_bFilling)
        return;
    if ((m_pane->m_bNewFolderPending || m_pane->m_bTreeLabelEdit) && m_hEditItem) {
        // The item being named keeps the selection until its edit ends.
        m_bFilling = true;
        // Selecting the item again raises this very notification; the flag makes the nested call
        // return at once.
        m_wndTree.SelectItem(m_hEditItem);
        m_bFilling = false;
        return;
    }
    HTREEITEM item = m_wndTree.GetSelectedItem();
    auto* folder = reinterpret_cast<CHandSetFolder*>(item ? m_wndTree.GetItemData(item) : 0);
    // With nothing selected, or an item without data, the pane is handed a null folder.
    m_pane->OpenFolder(folder);
}

void CHandSetView::OnTreeItemExpanded(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const auto* record = reinterpret_cast<NMTREEVIEW*>(header);
    const auto* folder = reinterpret_cast<const CHandSetFolder*>(record->itemNew.lParam);
    // Opening a folder not read yet reads it, as choosing it does: its
    // folders come with its listing.
    if (m_bFilling || !folder || folder->listed || m_pane->m_bNewFolderPending || m_pane->m_bTreeLabelEdit
        || m_pane->m_bListLabelEdit || !m_pane->IsHandsetReady())
        return;
    // After the tree is done expanding: the listing fills the tree anew.
    m_laterFolders.push_back(folder);
    // The view is the timer's context object, so Qt drops the call if the view is destroyed first.
    QTimer::singleShot(0, this, [this, folder] {
        // Looked up anew, since a refill may have replaced the item, and skipped if the folder was
        // read meanwhile. The selection then leads through OnTreeSelChanged to OpenFolder.
        if (HTREEITEM item = ItemOf(folder); item && !folder->listed)
            m_wndTree.SelectItem(item);
        forgetLater(m_laterFolders, folder);
    });
}

LRESULT CHandSetView::OnEngineConnect(WPARAM wParam, LPARAM)
{
    // The frame shuts the handset row at once; it slides it open only once
    // the phone answered, as the host reports the link up at its start
    // whether a phone is there or not.
    if (!wParam) {
        // Reset on a lost link, so that the next connection can open the row again.
        m_bRowOpened = false;
        if (CWnd* frame = GetParentFrame())
            frame->PostMessage(modmsg::WM_ENGINE_CONNECT, 0, 0);
    }
    // The pane learns of the new state before the row is tried. If the phone has not answered by
    // then, the pane's next onChanged tries again.
    m_pane->OnEngineConnect(wParam != 0);
    if (wParam)
        openRowOnceAnswered();
    return 0;
}

// Posts the opening message once per connection, when the phone is open and its root folder has
// been answered. It is called from every change of the pane, so m_bRowOpened is what stops
// repeats.
void CHandSetView::openRowOnceAnswered()
{
    if (m_bRowOpened || !m_pane->m_bPhoneOpened || !m_pane->m_bRootAnswered)
        return;
    m_bRowOpened = true;
    if (CWnd* frame = GetParentFrame())
        frame->PostMessage(modmsg::WM_ENGINE_CONNECT, 1, 0);
}

void CHandSetView::layoutControls()
{
    // A resize can arrive before the controls are attached; OnInitialUpdate lays them out later.
    if (!m_wndTree.widget() || !m_wndList.widget())
        return;
    const int w = width(), h = height();
    // At a width of 600 the tree takes 220 pixels, the bar stands at 220 and the list runs from
    // 221 with 379; each side may shrink to 150. The tree starts below the caption, while the list
    // uses the full height.
    const int treeWidth = w / 3 + 20;
    MoveControl(m_wndTree, m_pTreeScroll, 0, kCaptionHeight, treeWidth, h - kCaptionHeight);
    if (CWnd* bar = GetDlgItem(dossola::ids::kHandsetSplitter))
        bar->MoveWindow(treeWidth, 0, 1, h);
    // Neither side narrower than a quarter of the pane when the bar is dragged.
    m_wndPaneSplitter.SetMinWidth(w / 4, w / 4);
    m_wndList.MoveWindow(treeWidth + 1, 0, w - treeWidth - 1, h);
    for (CxSkinButton* button : {&m_btnDownload, &m_btnHidden})
        if (button->widget())
            button->MoveWindow(-1, -1, 0, 0);
}

void CHandSetView::resizeEvent(QResizeEvent* event)
{
    CFormView::resizeEvent(event);
    layoutControls();
}

void CHandSetView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 32), Qt::white);
    p.fillRect(QRect(0, 0, width(), kCaptionHeight - 1), QColor(0xEF, 0xEF, 0xEF));
    p.fillRect(QRect(0, kCaptionHeight - 1, width(), 1), QColor(0xC8, 0xC8, 0xC8));
    p.setPen(QColor(0x30, 0x30, 0x30));
    // At a width of 600 the text spans 5 to 215 and stays clear of the bar at 220; a longer
    // caption is cut with an ellipsis.
    const QRect text(5, 0, width() / 3 + 10, kCaptionHeight - 1);
    const QString caption = QString::fromStdU16String(compat::ui::loadString(dossola::ids::kViewCaptionText));
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        p.fontMetrics().elidedText(caption, Qt::ElideRight, text.width()));
}
