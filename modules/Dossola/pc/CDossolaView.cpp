#include "modules/Dossola/pc/CDossolaView.h"

#include "compat/commonry/Commonry.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/ControlNotifier.h"
#include "compat/ui/CursorService.h"
#include "compat/ui/UiStrings.h"
#include "datamodel/SundrixGlobals.h"
#include "dossola_ids.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/handset/FmgrRequests.h"
#include "modules/Dossola/sync/FolderSyncRequest.h"
#include "modules/Dossola/sync/SyncRun.h"
#include "modules/Dossola/view/CChildFrame.h"
#include "modules/Dossola/view/PaneSkin.h"
#include "sdk/ModuleMessages.h"

#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>

#include <algorithm>

using namespace dossola;

namespace {

constexpr UINT kPcColumnTitles[] = {13000, 13001, 13015, 13003};
constexpr char16_t kHeaderBitmap[] = u"FM_BKCOLOR";
// The plain buttons' place, when the skin cannot draw them: wide enough
// for their captions.
constexpr int kPcButtonW = 112, kPcButtonH = 30, kPcButtonX = 10, kPcButtonY = 12;

void pcCellText(void* parameter, int column, DWORD_PTR data, std::u16string& text)
{
    const auto* view = static_cast<const CDossolaView*>(parameter);
    const auto* row = reinterpret_cast<const CPCFile*>(data);
    text = row ? view->CellText(column, *row) : std::u16string();
}

} // namespace

BEGIN_MESSAGE_MAP(CDossolaView, CFormView)
ON_MESSAGE(WM_LIST_COLUMN_CLICK, &CDossolaView::OnListSort)
ON_MESSAGE(dossola::WM_FOLDER_SYNC, &CDossolaView::OnFolderSync)
ON_MESSAGE(modmsg::WM_ENGINE_CONNECT, &CDossolaView::OnEngineConnect)
ON_MESSAGE(WM_LIST_DBLCLK, &CDossolaView::OnListDblClk)
ON_MESSAGE(WM_CXLIST_BEGINDRAG, &CDossolaView::OnListBeginDrag)
ON_MESSAGE(modmsg::WM_QUERY_CMD_UI, &CDossolaView::OnQueryCmdUi)
ON_COMMAND(CDossolaView::kCmdNewFolder, &CDossolaView::OnNewFolder)
ON_COMMAND(CDossolaView::kCmdTreeNew, &CDossolaView::OnNewFolder)
ON_COMMAND(CDossolaView::kCmdTreeRename, &CDossolaView::OnRenameFolder)
ON_COMMAND(CDossolaView::kCmdTreeDelete, &CDossolaView::OnDeleteFolder)
ON_COMMAND(CDossolaView::kCmdListDelete, &CDossolaView::DeleteSelectedFiles)
ON_COMMAND(CDossolaView::kCmdListRename, &CDossolaView::OnRenameFile)
ON_COMMAND(CDossolaView::kCmdCopy, &CDossolaView::OnCopy)
ON_COMMAND(ID_EDIT_COPY, &CDossolaView::OnCopy)
ON_COMMAND(CDossolaView::kCmdCut, &CDossolaView::OnCut)
ON_COMMAND(ID_EDIT_CUT, &CDossolaView::OnCut)
ON_COMMAND(CDossolaView::kCmdPaste, &CDossolaView::OnPaste)
ON_COMMAND(ID_EDIT_PASTE, &CDossolaView::OnPaste)
ON_COMMAND(CDossolaView::kCmdPasteDrop, &CDossolaView::OnPasteDrop)
ON_COMMAND(CDossolaView::kCmdRefreshTree, &CDossolaView::RefreshFolderTree)
ON_COMMAND(CDossolaView::kCmdRefreshList, &CDossolaView::OnRefreshList)
ON_BN_CLICKED(dossola::ids::kUpload, &CDossolaView::OnUpload)
ON_COMMAND(CDossolaView::kCmdUpload, &CDossolaView::OnUpload)
ON_BN_CLICKED(dossola::ids::kDownload, &CDossolaView::OnDownload)
ON_UPDATE_COMMAND_UI(dossola::ids::kUpload, &CDossolaView::OnUpdateUpload)
ON_UPDATE_COMMAND_UI(dossola::ids::kDownload, &CDossolaView::OnUpdateDownload)
ON_MESSAGE(WM_IDLEUPDATECMDUI, &CDossolaView::OnIdleUpdateCmdUI)
ON_NOTIFY(TVN_ENDLABELEDIT, dossola::ids::kPcFolderTree + 1000, &CDossolaView::OnTreeEndLabelEdit)
ON_NOTIFY(LVN_ENDLABELEDIT, dossola::ids::kList, &CDossolaView::OnListEndLabelEdit)
ON_NOTIFY(TVN_KEYDOWN, dossola::ids::kPcFolderTree + 1000, &CDossolaView::OnTreeKeyDown)
ON_NOTIFY(LVN_KEYDOWN, dossola::ids::kList, &CDossolaView::OnListKeyDown)
ON_NOTIFY(NM_CLICK, dossola::ids::kPcFolderTree + 1000, &CDossolaView::OnTreeClick)
ON_NOTIFY(NM_RCLICK, dossola::ids::kPcFolderTree + 1000, &CDossolaView::OnTreeRightClick)
ON_NOTIFY(NM_CLICK, dossola::ids::kList, &CDossolaView::OnListClick)
ON_MESSAGE(WM_LIST_RCLICK, &CDossolaView::OnListRightClick)
ON_MESSAGE(WM_CONTEXTMENU, &CDossolaView::OnContextMenu)
END_MESSAGE_MAP()

CDossolaView::CDossolaView()
    : CFormView(IDD)
{
    m_wndFolderTree.SetBusyInterval(50);
    m_wndFolderTree.m_bShowBusy = 1;
    m_nButtonX = kPcButtonX;
    m_nButtonY = kPcButtonY;
    m_nButtonW = kPcButtonW;
    m_nButtonH = kPcButtonH;
}

void CDossolaView::loadHeaderImage()
{
    if (HBITMAP band = LoadBitmap(g_hSkinInstance, kHeaderBitmap)) {
        m_headerImage = BitmapImage(band);
        DeleteObject(band);
    }
}

CDossolaView::~CDossolaView() = default;

CDossolaDoc* CDossolaView::Document() const
{
    return dynamic_cast<CDossolaDoc*>(GetDocument());
}

void CDossolaView::DoDataExchange(CDataExchange* pDX)
{
    CFormView::DoDataExchange(pDX);
    DDX_Control(pDX, dossola::ids::kList, m_wndFileList);
    DDX_Control(pDX, dossola::ids::kUpload, m_btnUpload);
    DDX_Control(pDX, dossola::ids::kDownload, m_btnDownload);
}

void CDossolaView::OnUpdate(CView*, LPARAM hint, void*)
{
    if (!m_wndFileList.widget())
        return;
    if (m_strCurFolder.empty())
        FillFileList({});
    else if (hint == CDossolaDoc::kHintReadPcFolder)
        RefreshFileList();
}

void CDossolaView::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    if (CDossolaDoc* doc = Document())
        doc->m_pPCView = this;
    // The tree is made here rather than from the template: it is the lazy tree.
    if (CWnd* slot = GetDlgItem(dossola::ids::kPcFolderTree)) {
        const QRect place = slot->widget()->geometry();
        slot->widget()->hide();
        m_wndFolderTree.Create(0x10000000, RECT{place.left(), place.top(), place.right(), place.bottom()}, this,
            dossola::ids::kPcFolderTree + 1000);
    }
    // The modified column fits its date and time without an ellipsis.
    for (int i = 0; i < 4; ++i)
        m_wndFileList.InsertColumn(i, compat::ui::loadString(kPcColumnTitles[i]).c_str(),
            i == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT, i == 3 ? 130 : 90);
    m_wndFileList.SetItemHeight(24);
    m_wndFileList.SetCellLeftOffset(5);
    m_wndFileList.SetCellTextColor(0x303030);
    m_wndFileList.SetHeaderColor(0xEFEFEF, 0xE7E7E7, 0xE7E7E7);
    m_wndFileList.SetBorderVisible(false, false, false, false);
    m_wndFileList.SetCellBorderVisible(true, true);
    m_wndFileList.SetRowCellColor(0xFFFFFF, 0xFFFFFF);
    m_wndFileList.SetCellBorderColor(0xD3D3D3, 0xE1E1E1);
    m_wndFileList.SetCellTextCallback(&pcCellText, this);
    m_wndFileList.SetMsgWnd(this);
    m_wndFileList.SetImageList(&m_fileTypes.List(), LVSIL_SMALL);
    // The last column takes the rest of the width, so the header and the
    // grid lines run to the list's edge.
    if (QTreeWidget* list = m_wndFileList.control())
        list->header()->setStretchLastSection(true);
    if (QTreeWidget* tree = m_wndFolderTree.control()) {
        QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [this] { onFolderSelected(); });
    }
    m_wndFolderTree.PopulateRoot(m_strTreeRoot, false);
    // The menu key and Shift+F10 open the tree's and the list's menus.
    compat::ui::sendKeyboardContextMenu(m_wndFolderTree.control());
    compat::ui::sendKeyboardContextMenu(m_wndFileList.widget());
    // The list only reports the drag's start; the pane makes the drag.
    m_wndFileList.EnableDrag(TRUE);
    m_dropTarget.Register(this);
    if (CWnd* band = GetDlgItem(dossola::ids::kBand))
        band->widget()->hide();
    loadHeaderImage();
    setUpSkin();
    m_wndTreeSplitter.SetColor(0xA8A8A8);
    m_wndTreeSplitter.BindPanes(this, dossola::ids::kSplitter, m_wndFolderTree, m_wndFileList);
    layoutControls();
}

void CDossolaView::setUpSkin()
{
    if (!g_hSkinInstance)
        return;
    FuncButtonPlace place;
    if (ReadFuncButtonPlace(g_hSkinInstance, place) && place.width > 0 && place.height > 0
        && SkinFuncButton(m_btnUpload, {6082, 6081, 6083, 6080, 6065, 6064, 6066, 6063}, place)
        && SkinFuncButton(m_btnDownload, {6078, 6076, 6079, 6075, 6069, 6068, 6070, 6067}, place)) {
        m_bButtonsSkinned = true;
        m_nButtonX = place.x;
        m_nButtonY = place.y;
        m_nButtonW = place.width;
        m_nButtonH = place.height;
        m_btnUpload.SetToolTipText(compat::ui::loadString(dossola::ids::kUploadTip).c_str());
        m_btnDownload.SetToolTipText(compat::ui::loadString(dossola::ids::kDownloadTip).c_str());
    }
    SkinListScrollBars(m_wndFileList);
    if (!m_hTreeScrollSkin)
        m_hTreeScrollSkin = SkinTreeScrollBars(m_wndFolderTree);
}

std::u16string CDossolaView::CellText(int column, const CPCFile& row) const
{
    switch (column) {
    case 0:
        return row.name;
    case 1:
        return PcSizeText(row.size);
    case 2:
        return row.typeText;
    case 3:
        return row.modifiedText;
    default:
        return {};
    }
}

void CDossolaView::onFolderSelected()
{
    QTreeWidget* tree = m_wndFolderTree.control();
    QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
    std::u16string folder = item ? m_wndFolderTree.ItemKey(reinterpret_cast<HTREEITEM>(item)) : std::u16string();
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    m_strCurFolder = folder;
    if (CDossolaDoc* doc = Document())
        doc->m_strPCFolder = folder;
    FillFileList(folder);
}

void CDossolaView::FillFileList(const std::u16string& folder)
{
    CWaitCursor wait;
    // The same folder read again keeps its cut marks: the files still wait
    // for a paste.
    std::vector<std::u16string> cut;
    if (folder == m_strListedFolder)
        for (const auto& row : m_rows)
            if (row->cut)
                cut.push_back(row->name);
    m_strListedFolder = folder;
    m_wndFileList.DeleteAllItems();
    m_rows.clear();
    if (folder.empty())
        return;
    for (CPCFile& file : ListPcFiles(folder)) {
        file.cut = std::ranges::find(cut, file.name) != cut.end();
        m_rows.push_back(std::make_unique<CPCFile>(std::move(file)));
    }
    sortRows();
}

void CDossolaView::sortRows()
{
    int column = 0;
    const int direction = m_wndFileList.GetSortStatus(&column);
    std::stable_sort(m_rows.begin(), m_rows.end(),
        [&](const auto& a, const auto& b) { return ComparePcFiles(*a, *b, m_nSortColumn, direction) < 0; });
    m_wndFileList.DeleteAllItems();
    int index = 0;
    for (const auto& row : m_rows)
        m_wndFileList.InsertItemEx(index++, reinterpret_cast<DWORD_PTR>(row.get()), m_fileTypes.ImageOf(row->name));
}

LRESULT CDossolaView::OnListSort(WPARAM wParam, LPARAM)
{
    m_nSortColumn = int(wParam);
    sortRows();
    return 0;
}

LRESULT CDossolaView::OnEngineConnect(WPARAM wParam, LPARAM lParam)
{
    // The host tells the document's first view, this one; the handset pane
    // below is the one that acts on the phone coming and going.
    CDocument* doc = GetDocument();
    if (!doc)
        return 0;
    const std::vector<CView*> others = doc->views(); // a copy: a view may go while told
    for (CView* view : others)
        if (view != this)
            view->SendMessage(modmsg::WM_ENGINE_CONNECT, wParam, lParam);
    return 0;
}

LRESULT CDossolaView::OnFolderSync(WPARAM wParam, LPARAM lParam)
{
    auto* request = reinterpret_cast<FOLDERSYNC_REQUEST*>(lParam);
    if (wParam == kFolderSyncRun)
        RunFolderSync(this, request);
    else
        HandleFolderSyncTask(this, wParam, request, m_strTreeRoot);
    return 0;
}

void CDossolaView::layoutControls()
{
    if (!m_wndFileList.widget())
        return;
    const int w = width(), h = height();
    if (m_wndFolderTree.widget())
        MoveControl(m_wndFolderTree, m_hTreeScrollSkin, 0, 79, w / 3 + 20, h - 79);
    m_wndFileList.MoveWindow(w / 3 + 21, kBandHeight, w - w / 3 - 21, h - kBandHeight);
    if (CWnd* splitter = GetDlgItem(dossola::ids::kSplitter))
        splitter->MoveWindow(w / 3 + 20, kBandHeight, 1, h - kBandHeight);
    // Neither side narrower than a quarter of the pane when the bar is dragged.
    m_wndTreeSplitter.SetMinWidth(w / 4, w / 4);
    const int uploadX = w - (m_nButtonW + m_nButtonX);
    m_btnUpload.MoveWindow(uploadX, m_nButtonY, m_nButtonW, m_nButtonH);
    m_btnDownload.MoveWindow(uploadX - m_nButtonW - 10, m_nButtonY, m_nButtonW, m_nButtonH);
    update();
}

void CDossolaView::resizeEvent(QResizeEvent* event)
{
    CFormView::resizeEvent(event);
    layoutControls();
}

void CDossolaView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width();
    // The top band: the skin's picture stretched across (the frame's colour
    // without one), then the title strip above the tree.
    if (!m_headerImage.isNull())
        p.drawImage(QRect(0, 0, w, kBandHeight), m_headerImage);
    else
        p.fillRect(QRect(0, 0, w, kBandHeight), QColor(0xE8, 0xF7, 0xF5));
    p.fillRect(QRect(0, 55, w, 31), Qt::white);
    p.fillRect(QRect(0, 55, w, 23), QColor(239, 239, 239));
    p.setPen(QColor(200, 200, 200));
    p.drawLine(0, 55, w, 55);
    p.drawLine(0, 78, w, 78);
    p.setPen(QColor(48, 48, 48));
    const QRect text(5, 56, w / 3 + 15 - 5, 22);
    const QString title = QString::fromStdU16String(compat::ui::loadString(dossola::ids::kViewCaptionText));
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        p.fontMetrics().elidedText(title, Qt::ElideRight, text.width()));
}
