/*
 * Runs the application library page: it lists the stored packages, shows details of the selected
 * one, collects install and uninstall marks, and handles import, export, deletion and sync. Each
 * refill joins the records with the current phone's sync table and the document's pending marks
 * into APP_LIST_ITEMs, which m_items owns and the rows point to. The document holds the marks
 * between refills, so marks set on rows are passed on to it through SetPendingMark.
 * OnInitialUpdate builds the controls, and the mode chosen in SwitchMode then decides what is
 * listed and which commands are enabled.
 */
#include "modules/Wareshelf/view/CAppMgrViewBase.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/commonry/ResourceLoader.h"
#include "compat/trellis/ListDefs.h"
#include "compat/trellis/SkinWndScroll.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/FileDialogService.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/NoticeService.h"
#include "compat/ui/ResourceImages.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/AtomicFile.h"
#include "datamodel/CFunDLLInfo.h"
#include "datamodel/CFunItemInfo.h"
#include "datamodel/SundrixGlobals.h"
#include "datamodel/ui/CReplaceConfirmDlg.h"
#include "modules/MediaShelf/dialogs/CStepProgressDlg.h"
#include "modules/MediaShelf/online/ProviderPageWnd.h"
#include "modules/MediaShelf/skin/SkinButtonLook.h"
#include "modules/Wareshelf/CWareshelfDoc.h"
#include "modules/Wareshelf/dialogs/AskUser.h"
#include "modules/Wareshelf/import/ApkImport.h"
#include "modules/Wareshelf/online/AppWebPage.h"
#include "modules/Wareshelf/online/ContentClient.h"
#include "modules/Wareshelf/store/PackageFolders.h"
#include "modules/Wareshelf/view/CAppInfoWndView.h"
#include "sdk/CxString.h"
#include "sdk/ModuleMessages.h"
#include "sdk/VXLibConfig.h"
#include "wareshelf_ids.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;
using namespace wareshelf;

namespace {

constexpr int kTopBand = 55;
constexpr int kPaneWidth = 340;
constexpr UINT kCmdSearchBox = 924;

std::u16string formatNumber(const char* format, double value, UINT unit)
{
    // The formats used here yield plain ASCII, so widening the text character by character is
    // enough.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    const std::string digits(text);
    return std::u16string(digits.begin(), digits.end()) + compat::ui::loadString(unit);
}

constexpr mediashelf::ButtonSkin kSyncSkin{13501, {7624, 7623, 7625, 7622}, 0, {7615, 7614, 7616, 7617}, true};

// The pictures of the skin's scroll bars: track, up, up pressed, down,
// down pressed, thumb, thumb pressed, horizontal track, corner.
constexpr UINT kScrollPieces[] = {779, 789, 793, 790, 794, 791, 795, 788, 792};

// The list's select callback. Through ShowItemDetails it also stores the row's new mark in the
// document, which is how a toggle made in the list survives a refill.
void showDetailsOf(void* view, int row)
{
    static_cast<CAppMgrViewBase*>(view)->ShowItemDetails(row);
}

int dragRow(void* view, CxListCtrl*, int row, std::u16string& path)
{
    path = static_cast<CAppMgrViewBase*>(view)->DragPathOf(row);
    // 0 tells the list that the row has no file to drag, 1 that path was filled in.
    return path.empty() ? 0 : 1;
}

int dropFile(void* view, HWND source, const char16_t* path, int index, int count)
{
    static_cast<CAppMgrViewBase*>(view)->OnListDropFile(source, path ? path : u"", index, count);
    return 1;
}

} // namespace

namespace wareshelf {

// Decodes the PNG at the first request and keeps the result in the item. The flag is set before
// decoding, so a missing or broken icon yields a null image without being tried again at each
// repaint; whoever replaces the icon bytes must reset the flag.
QImage RowIcon(const APP_LIST_ITEM& item)
{
    if (!item.pictureRead) {
        item.pictureRead = true;
        item.picture = QImage();
        if (!item.icon.empty())
            item.picture.loadFromData(item.icon.data(), static_cast<int>(item.icon.size()), "PNG");
    }
    return item.picture;
}

// Divides by 1024 until the value is below 1024 or gigabytes are reached. 512 gives "512.00" with
// the byte unit, 10240 gives "10" with the kilobyte unit, and 1572864 gives "1.50" with the
// megabyte unit.
std::u16string FormatSizeText(std::uint64_t bytes)
{
    if (bytes < 1024)
        return formatNumber("%.2f", static_cast<double>(bytes), ids::kSizeBytes);
    double size = static_cast<double>(bytes) / 1024;
    if (size < 1024)
        return formatNumber("%.0f", size, ids::kSizeKB);
    size /= 1024;
    if (size < 1024)
        return formatNumber("%.2f", size, ids::kSizeMB);
    return formatNumber("%.2f", size / 1024, ids::kSizeGB);
}

std::u16string FormatPackageSize(const fs::path& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    // A file that cannot be measured gives an empty text, not a size of zero.
    return error ? std::u16string() : FormatSizeText(size);
}

int ToggledMark(int installedState, int mark)
{
    // -1 stands for no mark. An installed row goes from -1 to the uninstall mark and back to -1; a
    // row in another state does the same with the install mark.
    if (mark != -1)
        return -1;
    return installedState == 1 ? kStateToUninstall : kStateToInstall;
}

int ShownState(int installedState, int mark)
{
    // A mark hides the installed state. Other mark values count as none, and an installed state
    // other than 1 is shown as 0, so the result stays within the four picture slots.
    if (mark == kStateToInstall || mark == kStateToUninstall)
        return mark;
    return installedState == 1 ? 1 : 0;
}

std::u16string StateText(int shownState, bool onMemoryCard)
{
    switch (shownState) {
    case kStateInstalled:
        // The memory card line is added for an installed package alone; in the other states the
        // flag is ignored.
        return compat::ui::loadString(ids::kStateSynchronised)
            + (onMemoryCard ? u"\r\n" + compat::ui::loadString(ids::kOnMemoryCard) : std::u16string());
    case kStateToInstall:
        return compat::ui::loadString(ids::kStateToInstall);
    case kStateToUninstall:
        return compat::ui::loadString(ids::kStateToUninstall);
    default:
        return compat::ui::loadString(ids::kStateNotInstalled);
    }
}

// Unlike ToggledMark this follows the command, not the old mark. Asking for what is already so
// clears the mark: install on an installed row gives -1 and thereby takes back a pending
// uninstall, and uninstall on a row that is not installed takes back a pending install.
int NextMark(bool install, int installedState)
{
    const bool installed = installedState == 1;
    if (install)
        return installed ? -1 : 3;
    return installed ? 2 : -1;
}

} // namespace wareshelf

// Several command ids share one handler, so an action behaves alike wherever it is started. The
// update range runs from kCmdListDelete to kCmdSideImport; a new command with an id outside it
// needs an entry of its own to reach OnUpdateCommand.
BEGIN_MESSAGE_MAP(CAppMgrViewBase, CView)
ON_MESSAGE(modmsg::WM_UPDATE_OP, &CAppMgrViewBase::OnUpdateOp)
ON_MESSAGE(modmsg::WM_SEARCH, &CAppMgrViewBase::OnSearchText)
ON_MESSAGE(modmsg::WM_ENGINE_CONNECT, &CAppMgrViewBase::OnEngineConnect)
ON_MESSAGE(modmsg::WM_QUERY_CMD_UI, &CAppMgrViewBase::OnQueryCmdUi)
ON_MESSAGE(wareshelf::kWmImportFiles, &CAppMgrViewBase::OnImportFiles)
ON_MESSAGE(WM_CXLIST_SELCHANGED, &CAppMgrViewBase::OnSelChange)
ON_MESSAGE(WM_CXLIST_BEGINDRAG, &CAppMgrViewBase::OnBeginDrag)
ON_MESSAGE(WM_CXLIST_ENDDRAG, &CAppMgrViewBase::OnEndDrag)
ON_COMMAND(wareshelf::ids::kCmdInstall, &CAppMgrViewBase::OnInstall)
ON_COMMAND(wareshelf::ids::kCmdListInstall, &CAppMgrViewBase::OnInstall)
ON_COMMAND(wareshelf::ids::kCmdUninstall, &CAppMgrViewBase::OnUninstall)
ON_COMMAND(wareshelf::ids::kCmdListUninstall, &CAppMgrViewBase::OnUninstall)
ON_COMMAND(wareshelf::ids::kCmdDelete, &CAppMgrViewBase::OnDelete)
ON_COMMAND(wareshelf::ids::kCmdExport, &CAppMgrViewBase::OnExport)
ON_COMMAND(wareshelf::ids::kCmdListExport, &CAppMgrViewBase::OnExport)
ON_COMMAND(wareshelf::ids::kCmdListDelete, &CAppMgrViewBase::OnDelete)
ON_COMMAND(wareshelf::ids::kCmdSync, &CAppMgrViewBase::OnSync)
ON_COMMAND(wareshelf::ids::kCmdImport, &CAppMgrViewBase::OnImport)
ON_UPDATE_COMMAND_UI_RANGE(
    wareshelf::ids::kCmdListDelete, wareshelf::ids::kCmdSideImport, &CAppMgrViewBase::OnUpdateCommand)
ON_COMMAND(wareshelf::ids::kCmdSideImport, &CAppMgrViewBase::OnImport)
ON_MESSAGE(WM_CXLIST_RCLICK, &CAppMgrViewBase::OnListRClick)
ON_MESSAGE(wareshelf::WM_CONTENT_REPLY, &CAppMgrViewBase::OnContentReply)
ON_MESSAGE(modmsg::WM_CALL_WEB_INSTALL, &CAppMgrViewBase::OnCallWebInstall)
ON_NOTIFY(LVN_KEYDOWN, CAppMgrViewBase::kListId, &CAppMgrViewBase::OnListKeyDown)
ON_COMMAND(CAppMgrViewBase::kSyncButtonId, &CAppMgrViewBase::OnSync)
ON_UPDATE_COMMAND_UI(CAppMgrViewBase::kSyncButtonId, &CAppMgrViewBase::OnUpdateCommand)
ON_MESSAGE(WM_IDLEUPDATECMDUI, &CAppMgrViewBase::OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CAppMgrViewBase::CAppMgrViewBase()
{
    // The style sheet selects by this object name, so the white background applies to the view and
    // is not inherited by the controls inside it.
    setObjectName(QStringLiteral("appMgrView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#appMgrView { background: #FFFFFF; }"));
}

CAppMgrViewBase::~CAppMgrViewBase() = default;

CWareshelfDoc* CAppMgrViewBase::doc() const
{
    return static_cast<CWareshelfDoc*>(GetDocument());
}

void CAppMgrViewBase::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    m_list.Create(WS_VISIBLE | LVS_ICON, RECT{0, kTopBand, 400, 400}, CWnd::ensureFor(this), kListId);
    // The list must be in icon view before InitPictures is called further down, as that sets the
    // tile spacing and fits the delegate to the view showing the icons.
    m_list.ModifyStyle(LVS_TYPEMASK, LVS_ICON);
    m_list.SetBkColor(0xFFFFFF);
    m_list.SetTextBkColor(0xFFFFFF);
    m_list.SetTextColor(0x303030);
    m_list.SetIconSpacing(116, 114);
    m_list.EnableDrag(TRUE, this, &dragRow);
    m_syncButton.Create(u"", WS_VISIBLE, RECT{0, 0, 72, 40}, CWnd::ensureFor(this), kSyncButtonId);
    if (g_hSkinInstance) {
        static constexpr const char* kNames[]
            = {"AppSkinFuncBtn_X", "AppSkinFuncBtn_Y", "AppSkinFuncBtn_W", "AppSkinFuncBtn_H"};
        std::array<std::int32_t, 4> place{};
        bool complete = true;
        // The read stands before "&& complete" so that it is made for all four names even after
        // one has failed. The button's place is taken over as a whole or not at all; with one
        // value missing, m_funcButton keeps what it had.
        for (std::size_t i = 0; i < place.size(); ++i)
            complete = ReadSkinConst(g_hSkinInstance, kNames[i], place[i]) && complete;
        if (complete)
            m_funcButton = place;
    }
    mediashelf::skinButton(m_syncButton, kSyncSkin);
    m_list.InitPictures();
    m_list.SetSelectCallback(&showDetailsOf, this);
    // The pane is a child of this view, which deletes it. With a skin it is wrapped in a scrolling
    // frame, and from then on the frame is what gets placed, shown and hidden.
    m_details = new CAppInfoWndView(this);
    m_details->InitPictures();
    m_details->SetOwnerView(this);
    m_details->MakeFont(font());
    m_details->show();
    if (g_hSkinInstance) {
        const auto& p = kScrollPieces;
        m_list.InitSkinScrollBar(g_hSkinInstance, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
        m_detailsFrame
            = SkinWndScroll(m_details, g_hSkinInstance, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    }
    // One mark entry per record: marks outlive refills.
    AppRecordList records;
    if (doc()->Store().LoadAllRecords(records, u"")) {
        // Writing back the mark just read looks idle, but it gives each package an entry in the
        // document.
        for (const auto& record : records)
            doc()->SetPendingMark(record->m_strPackage, doc()->GetPendingMark(record->m_strPackage));
    }
    layOut();
    StartOnline();
}

void CAppMgrViewBase::resizeEvent(QResizeEvent* event)
{
    CView::resizeEvent(event);
    layOut();
}

void CAppMgrViewBase::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_mode == kModeOnline)
        return;
    // The header band is the skin's strip, repeated.
    static constexpr UINT kHeaderStrip = 7609;
    const QImage strip
        = g_hSkinInstance ? compat::ui::loadModuleBitmap(g_hSkinInstance, kHeaderStrip).toImage() : QImage();
    if (strip.isNull())
        painter.fillRect(QRect(0, 0, width(), kTopBand), QColor(0xF0, 0xF0, 0xF0));
    else
        painter.fillRect(QRect(0, 0, width(), kTopBand), QBrush(strip));
}

void CAppMgrViewBase::layOut()
{
    // Resize events can arrive before OnInitialUpdate has made the controls; it calls layOut
    // itself once they exist.
    if (!m_details || !m_list.widget())
        return;
    const int w = width();
    const int h = height();
    // The list starts two pixels left of the view and is two wider, so its right edge still meets
    // the pane: at a width of 1000 it runs from -2 for 662 pixels to 660, where the pane begins.
    // The floors of 0 keep sizes from going negative in a small window.
    m_list.MoveWindow(-2, kTopBand, std::max(0, w - kPaneWidth + 2), std::max(0, h - kTopBand));
    QWidget* pane = m_detailsFrame && m_detailsFrame->widget() ? m_detailsFrame->widget() : m_details;
    pane->setGeometry(w - kPaneWidth, kTopBand, kPaneWidth, std::max(0, h - kTopBand));
    if (m_web)
        m_web->setGeometry(0, 0, w, h);
    if (m_syncButton.widget()) {
        const auto [x, y, bw, bh] = m_funcButton;
        // The skin's x counts from the right edge: the button's left side is the view's width less
        // the button's width less x.
        m_syncButton.MoveWindow(w - bw - x, y, bw, bh);
    }
}

const APP_LIST_ITEM* CAppMgrViewBase::itemAt(int row) const
{
    if (row < 0 || row >= m_list.GetItemCount())
        return nullptr;
    return reinterpret_cast<const APP_LIST_ITEM*>(m_list.GetItemData(row));
}

// Rebuilds the rows from the store with the current search text and mode. Filter 1 keeps installed
// packages, 0 those not installed, -1 keeps all; SwitchMode uses the same mapping, so a new mode
// has to be added in both.
void CAppMgrViewBase::refill()
{
    AppRecordList records;
    doc()->Store().LoadAllRecords(records, m_search);
    FillAppList(records, m_mode == kModeInstalled ? 1 : m_mode == kModeNotInstalled ? 0 : -1);
}

// Changes the page's mode. The records are loaded without a search text, which serves both the
// hint about an empty library and the refill. The search is dropped, so a text typed in one mode
// does not narrow the next.
void CAppMgrViewBase::SwitchMode(int kind)
{
    AppRecordList records;
    doc()->Store().LoadAllRecords(records, u"");
    if (records.empty() && doc()->m_hintWhenEmpty) {
        // The flag falls before the message is shown, so a mode switch handled while the message
        // is open does not show it again.
        doc()->m_hintWhenEmpty = false;
        AskUser(compat::ui::loadString(ids::kHintNoApp), MB_OK | MB_ICONINFORMATION, u"HintWhenNoApp");
    }
    m_search.clear();
    if (m_details)
        m_details->ClearDetails();
    m_mode = kind;
    if (kind != kModeOnline)
        FillAppList(records, kind == kModeInstalled ? 1 : kind == kModeNotInstalled ? 0 : -1);
    if (m_list.widget()) {
        m_list.ShowWindow(kind == kModeOnline ? SW_HIDE : SW_SHOW);
        // Files are taken only where the whole library shows.
        m_list.EnableDrop(kind == kModeAll ? TRUE : FALSE, this, &dropFile);
    }
    if (m_details) {
        QWidget* pane = m_detailsFrame && m_detailsFrame->widget() ? m_detailsFrame->widget() : m_details;
        pane->setVisible(kind != kModeOnline);
    }
    if (m_syncButton.widget())
        m_syncButton.ShowWindow(kind == kModeOnline ? SW_HIDE : SW_SHOW);
    if (kind == kModeOnline) {
        // The web engine loads only when the pages are first shown.
        if (!m_web) {
            m_web = new CProviderPageWnd(kAppWebWndClass, this);
            m_web->Navigate(kBlankUrl);
            // The new window has no place yet; layOut gives it the whole view.
            layOut();
        }
        // A page the user went on to stays.
        const std::u16string start = BuildStartUrl();
        const QString shown = QString::fromStdU16String(m_web->Address());
        // The start page is opened when the window has no address or still stands on the blank
        // page. With an empty start address the blank page stays.
        if (!start.empty()
            && (shown.isEmpty() || shown.compare(QStringLiteral("about:blank"), Qt::CaseInsensitive) == 0))
            m_web->Navigate(start);
        m_web->show();
    } else if (m_web) {
        m_web->hide();
    }
    UpdateStatusText();
}

void CAppMgrViewBase::Search(const std::u16string& text)
{
    if (m_details)
        m_details->ClearDetails();
    m_search = text;
    refill();
    UpdateStatusText();
    // The notice follows the list and not the query, so an empty library brings it up as well.
    if (m_list.GetItemCount() == 0)
        compat::ui::showNoticeByMainWindow(compat::ui::loadString(ids::kNoResults), 3000, 32);
}

// Rebuilds the rows and their items. Each item copies what the tile and the details need, so the
// records may go once this returns.
void CAppMgrViewBase::FillAppList(const AppRecordList& records, int filter)
{
    // The rows go first: they hold bare pointers into m_items, which would dangle if the items
    // were freed while rows still stood.
    m_list.DeleteAllItems();
    m_items.clear();
    CAppRecordStore& store = doc()->Store();
    CSyncTable table;
    store.ReadSyncTable(store.GetCurrentPhoneId(), table);
    // The rows stand in the order of their labels, as the user reads them.
    std::vector<const CAppRecord*> ordered;
    ordered.reserve(records.size());
    for (const auto& record : records)
        ordered.push_back(record.get());
    // Stable, so packages with equal labels keep the order in which the store returned them.
    std::stable_sort(ordered.begin(), ordered.end(), [](const CAppRecord* a, const CAppRecord* b) {
        return StringCompare(a->m_strLabel.c_str(), b->m_strLabel.c_str(), -1) < 0;
    });
    for (const CAppRecord* record : ordered) {
        const CSyncTableEntry* entry = table.Find(record->m_strPackage);
        // -1 means that the phone's table has no entry for the package. The filter for packages
        // not installed accepts it together with 0, and the item then stores it as 0.
        const int state = entry ? entry->m_nState : -1;
        if ((filter == 1 && state != 1) || (filter == 0 && state != 0 && state != -1))
            continue;
        auto item = std::make_unique<APP_LIST_ITEM>();
        item->installed = state == -1 ? 0 : state;
        item->mark = doc()->GetPendingMark(record->m_strPackage);
        item->package = record->m_strPackage;
        item->versionName = record->m_strVersionName;
        item->apkPath = record->m_strApkPath;
        item->label = record->m_strLabel;
        item->description = record->m_strDescription;
        item->icon = record->m_pIcon;
        item->onMemoryCard = record->m_bOnMemoryCard;
        const int row = m_list.InsertItem(m_list.GetItemCount(), item->label.c_str(), -1);
        // The row gets the bare pointer while m_items takes the ownership. Moving the unique_ptr
        // leaves the item's address as it is, so later growth of the vector does no harm.
        m_list.SetItemData(row, reinterpret_cast<DWORD_PTR>(item.get()));
        m_items.push_back(std::move(item));
    }
}

int CAppMgrViewBase::FindAppItem(const std::u16string& package) const
{
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        if (const APP_LIST_ITEM* item = itemAt(row); item && item->package == package)
            return row;
    }
    return -1;
}

// Shows a row in the details pane and stores its mark in the document. A row out of range, such as
// -1, clears the pane and touches no mark.
void CAppMgrViewBase::ShowItemDetails(int row)
{
    const APP_LIST_ITEM* item = itemAt(row);
    if (!m_details)
        return;
    if (!item) {
        m_details->ClearDetails();
        return;
    }
    // The stored file and the package folder may both be missing; the pane then gets an empty size
    // or an empty path.
    const auto file = FindStoredFile(item->apkPath);
    const auto folder = PackageFolder(doc()->Store().Folder(), item->package);
    m_details->ShowDetails(RowIcon(*item), item->label, item->versionName,
        file ? FormatPackageSize(*file) : std::u16string(), item->description, folder ? *folder : fs::path(),
        ShownState(item->installed, item->mark), item->onMemoryCard != 0);
    doc()->SetPendingMark(item->package, item->mark);
}

bool CAppMgrViewBase::ListScrollBarShown() const
{
    const QAbstractItemView* view = m_list.itemView();
    return view && view->verticalScrollBar() && view->verticalScrollBar()->isVisible();
}

void CAppMgrViewBase::UpdateStatusText()
{
    // The text is kept even when this module's page is not the active one and nothing is posted.
    m_statusText = m_mode == kModeOnline
        ? std::u16string()
        : FormatText(ids::kStatusCount, {std::u16string(QString::number(m_list.GetItemCount()).toStdU16String())});
    CWnd* frame = AfxGetMainWnd();
    if (!frame)
        return;
    // Only while this module's page is the one shown.
    const auto* active = reinterpret_cast<const CFunDLLInfo*>(frame->SendMessage(modmsg::WM_SET_ACTIVE_DLLINFO, 0, 0));
    if (!active || active->m_strLibrary != CxString(u"Wareshelf"))
        return;
    // The message is posted, so the string has to outlive this call: it is allocated for the
    // receiver and not freed here.
    frame->PostMessage(modmsg::WM_SET_STATUS_TEXT, 0, reinterpret_cast<LPARAM>(new CxString(m_statusText.c_str())));
}

std::vector<int> CAppMgrViewBase::selectedRows() const
{
    std::vector<int> rows;
    for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_list.GetNextItem(row, LVNI_SELECTED))
        rows.push_back(row);
    return rows;
}

// Deleting is allowed when each selected row is neither installed nor marked. One unfit row blocks
// the whole selection, and an empty selection counts as not deletable.
bool CAppMgrViewBase::CanDeleteSelection() const
{
    const std::vector<int> rows = selectedRows();
    if (rows.empty())
        return false;
    for (int row : rows) {
        const APP_LIST_ITEM* item = itemAt(row);
        if (!item || item->installed != 0 || item->mark != -1)
            return false;
    }
    return true;
}

void CAppMgrViewBase::MarkSelection(bool install)
{
    const std::vector<int> rows = selectedRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* item = const_cast<APP_LIST_ITEM*>(itemAt(rows[i]));
        if (!item)
            continue;
        if (!install && IsAgentPackage(item->package)) {
            // An agent package is passed over when uninstalling, and the refusal is shown when it
            // is the last selected row. With the agent first and another row after it, the other
            // is marked and no message appears; either way there is at most one message.
            if (i + 1 == rows.size()) {
                refuseAgent();
                break;
            }
            continue;
        }
        item->mark = NextMark(install, item->installed);
        doc()->SetPendingMark(item->package, item->mark);
        redrawRow(rows[i]);
    }
    // The marks are already stored by now; this brings the pane's state text up to date for the
    // first selected row.
    ShowItemDetails(rows.empty() ? -1 : rows.front());
}

void CAppMgrViewBase::refuseAgent()
{
    ShowModuleMessage(
        compat::ui::loadString(ids::kAgentNotRemovable), MB_OK | MB_ICONEXCLAMATION, ids::kAgentNotRemovable);
}

void CAppMgrViewBase::redrawRow(int row)
{
    m_list.RedrawRow(row);
}

int CAppMgrViewBase::ToggleMark(int row)
{
    return m_list.ToggleMark(row);
}

void CAppMgrViewBase::DeleteSelection()
{
    if (!CanDeleteSelection())
        return;
    if (AskUser(compat::ui::loadString(ids::kAskDelete), MB_YESNO | MB_ICONQUESTION, u"AskRemoveApp") != IDYES)
        return;
    // Pointers are collected instead of row numbers, because each deletion shifts the rows below:
    // with rows 2 and 5 chosen, removing 2 turns 5 into 4.
    std::vector<const APP_LIST_ITEM*> chosen;
    for (int row : selectedRows())
        chosen.push_back(itemAt(row));
    CAppRecordStore& store = doc()->Store();
    for (const APP_LIST_ITEM* item : chosen) {
        // A copy, because the item that holds the name is freed a few lines below while the name
        // is still needed for the mark, the record and the folder.
        const std::u16string package = item->package;
        const int row = FindAppItem(package);
        if (row >= 0)
            m_list.DeleteItem(row);
        // Frees the item after its row has gone, so that no row points to freed memory.
        std::erase_if(m_items, [item](const auto& held) { return held.get() == item; });
        doc()->RemoveMark(package);
        store.DeleteRecord(package);
        store.RemoveFromSyncTables(package);
        // Only a folder that is a package's own, inside the module folder.
        if (const auto folder = PackageFolder(store.Folder(), package)) {
            std::error_code error;
            // A failure to remove files is passed over; the record is gone by then and the package
            // no longer belongs to the library.
            fs::remove_all(*folder, error);
        }
    }
    ShowItemDetails(-1);
    UpdateStatusText();
}

void CAppMgrViewBase::ExportSelectedApks()
{
    CxRegSDK settings = AppMgrSettings();
    compat::ui::FileDialogRequest request;
    request.kind = compat::ui::FileDialogRequest::Kind::Folder;
    request.owner = GetSafeHwnd();
    request.title = compat::ui::loadString(ids::kExportTitle);
    request.folder = static_cast<const char16_t*>(settings.GetProfileStringW(u"", u"Exported", u""));
    const auto chosen = compat::ui::FileDialogService::current().choose(request);
    // Cancelling the dialog ends the export and leaves the remembered folder unchanged.
    if (!chosen || chosen->empty())
        return;
    std::u16string folder = *chosen;
    if (folder.back() != u'/')
        folder += u'/';
    settings.WriteProfileStringW(u"", u"Exported", folder.c_str());

    for (int row : selectedRows()) {
        const APP_LIST_ITEM* item = itemAt(row);
        if (!item)
            continue;
        const auto source = FindStoredFile(item->apkPath);
        // The file found on disk supplies the name. If there is none, the name from the record
        // still serves for the failure message.
        const fs::path name = source ? source->filename() : fs::path(item->apkPath).filename();
        fs::path target = fs::path(folder) / name;
        std::error_code error;
        bool copy = true;
        bool answered = true;
        if (fs::exists(target, error)) {
            CReplaceConfirmDlg ask(nullptr);
            ask.m_hModule = g_hSkinInstance;
            ask.m_bAllButtons = 0;
            ask.m_strSrcPath = target.u16string().c_str();
            ask.m_nSrcSize = source ? static_cast<int>(fs::file_size(*source, error)) : 0;
            ask.m_lSrcTime = 0;
            ask.m_strDstPath = target.u16string().c_str();
            const INT_PTR answer = ask.DoModal();
            // Skip and Cancel both leave out this one file without any message, and the loop goes
            // on with the next row.
            if (answer == CReplaceConfirmDlg::kSkip || answer == CReplaceConfirmDlg::kCancel) {
                copy = false;
                answered = false;
            } else {
                // The dialog can hand back another path than the one asked about, so the copy and
                // the failure message use its result.
                target = fs::path(std::u16string(static_cast<const char16_t*>(ask.m_strResultPath)));
            }
        }
        // Only a whole copy counts: a target left from before is no export.
        const bool copied = copy && source && CopyFileReplacing(*source, target);
        if (copied)
            ShowModuleMessage(compat::ui::loadString(ids::kExported), MB_OK | MB_ICONINFORMATION, ids::kExported);
        else if (answered)
            ShowModuleMessage(
                FormatText(ids::kExportFailed, {target.u16string()}), MB_OK | MB_ICONEXCLAMATION, ids::kExportFailed);
    }
}

std::u16string CAppMgrViewBase::DragPathOf(int row) const
{
    const APP_LIST_ITEM* item = itemAt(row);
    if (!item)
        return {};
    const auto file = FindStoredFile(item->apkPath);
    return file ? file->u16string() : std::u16string();
}

// Called once per dropped file and gathers them for a single import. With a count of 3 where the
// second is a folder, indexes 0 and 2 are collected and the import starts at index 2.
void CAppMgrViewBase::OnListDropFile(HWND source, const std::u16string& path, int index, int count)
{
    // Tiles dropped back on their own list are library files already, so they are left alone.
    if (source && source == m_list.GetSafeHwnd())
        return;
    // Starts afresh, in case an earlier drop broke off before its last file.
    if (index == 0)
        m_dropPaths.clear();
    std::error_code error;
    if (fs::is_regular_file(fs::path(path), error))
        m_dropPaths.push_back(path);
    if (index + 1 == count && !m_dropPaths.empty()) {
        const std::vector<std::u16string> paths = std::move(m_dropPaths);
        // Emptied before the import, whose dialogs may let another drop in; that one then collects
        // into a clean vector.
        m_dropPaths.clear();
        ImportApkFiles(paths, false);
    }
}

// Imports one file and reports failures itself. Returns false both for a failure and for a
// replacement the user declined, but the latter brings no message.
bool CAppMgrViewBase::ImportApk(const std::u16string& path)
{
    const auto askReplace = [](const CAppRecord& stored, const CAppRecord& incoming) {
        std::u16string text = FormatText(ids::kAskReplace,
            {stored.m_strLabel, stored.m_strVersionName, incoming.m_strLabel, incoming.m_strVersionName});
        // Takes out each "()", such as an empty version name can leave in the question. The search
        // resumes at the same position because the text has closed up there.
        for (std::size_t at = text.find(u"()"); at != std::u16string::npos; at = text.find(u"()", at))
            text.erase(at, 2);
        return AskUser(text, MB_YESNO | MB_ICONQUESTION, u"AskReplaceWhenImport") == IDYES;
    };
    const ImportOutcome outcome = ImportApkFile(doc()->Store(), fs::path(path), askReplace);
    if (outcome.result == ImportResult::Imported) {
        m_importedPackages.push_back(outcome.record.m_strPackage);
        // A new package gets a mark entry of -1; a replaced one keeps the mark it had.
        if (!outcome.replaced)
            doc()->SetPendingMark(outcome.record.m_strPackage, -1);
        return true;
    }
    if (outcome.result != ImportResult::Declined)
        ShowModuleMessage(FormatText(ids::kImportFailed, {path}), MB_OK | MB_ICONEXCLAMATION, ids::kImportFailed);
    return false;
}

// The progress dialog's step callback: each call imports one file and asks for another call until
// the index runs past the last path. The paths come from m_importPaths because the callback
// receives no more than the view as context.
std::int32_t CAppMgrViewBase::ImportNextFile(
    void* context, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text)
{
    auto* view = static_cast<CAppMgrViewBase*>(context);
    // The call after Cancel: the user asked for no more files.
    if (*current == -1 && *total == -1)
        return mediashelf::CStepProgressDlg::kStepDone;
    const auto& paths = view->m_importPaths;
    *total = static_cast<std::int32_t>(paths.size());
    if (*index < 0 || *index >= *total)
        return mediashelf::CStepProgressDlg::kStepDone;
    const std::u16string& path = paths[std::size_t(*index)];
    *text = path;
    // The result is ignored on purpose: a file that fails has already been reported and must not
    // stop the ones after it.
    view->ImportApk(path);
    ++*current;
    ++*index;
    return mediashelf::CStepProgressDlg::kStepMore;
}

// Imports files behind a progress dialog and returns the packages that got in, including those
// imported before a cancel. The paths are copied into a member for ImportNextFile, so the member
// must stay untouched until DoModal returns.
std::vector<std::u16string> CAppMgrViewBase::ImportApkFiles(const std::vector<std::u16string>& paths, bool overView)
{
    m_importPaths = paths;
    m_importedPackages.clear();
    mediashelf::CStepProgressDlg progress(mediashelf::kAppSteps, overView ? CWnd::ensureFor(this) : nullptr);
    progress.SetStepProc(&CAppMgrViewBase::ImportNextFile, this, 0);
    progress.SetShowCancel(true);
    const bool finished = progress.DoModal() == IDOK;
    std::vector<std::u16string> imported = std::move(m_importedPackages);
    m_importPaths.clear();
    m_importedPackages.clear();
    // After a cancel nothing is asked and the marks stay as they are. Otherwise one answer covers
    // all imported packages: yes marks them for install (3), no sets -1, which also clears an
    // older mark on a replaced package.
    if (finished && !imported.empty()) {
        const int mark
            = AskUser(compat::ui::loadString(ids::kAskInstall), MB_YESNO | MB_ICONQUESTION, u"") == IDYES ? 3 : -1;
        for (const std::u16string& package : imported)
            doc()->SetPendingMark(package, mark);
    }
    // Comes after the marks are set, since the rows are built from the document's marks.
    refill();
    showFirstSelected();
    UpdateStatusText();
    return imported;
}

LRESULT CAppMgrViewBase::OnUpdateOp(WPARAM op, LPARAM node)
{
    // The tree node's kind is used as the mode; without a node the mode is kModeNone. Other
    // operations just repaint.
    if (op == 1)
        SwitchMode(node ? reinterpret_cast<CFunItemInfo*>(node)->m_nKind : kModeNone);
    update();
    return 0;
}

LRESULT CAppMgrViewBase::OnSearchText(WPARAM, LPARAM text)
{
    Search(text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string());
    return 0;
}

LRESULT CAppMgrViewBase::OnEngineConnect(WPARAM connected, LPARAM)
{
    // A newly connected phone may bring another sync table, so the states are read again. On a
    // disconnect the rows stay as they were.
    if (connected && m_mode != kModeOnline)
        refill();
    return 0;
}

LRESULT CAppMgrViewBase::OnQueryCmdUi(WPARAM id, LPARAM ui)
{
    auto* cmd = reinterpret_cast<CCmdUI*>(ui);
    // Answers for the search box alone; any other id asked for through this message comes back
    // disabled.
    if (cmd)
        cmd->Enable(id == kCmdSearchBox && m_mode != kModeOnline);
    return 0;
}

LRESULT CAppMgrViewBase::OnImportFiles(WPARAM, LPARAM paths)
{
    // While this view's own drag is running, files dropped on the program come from its list, and
    // importing them would only bring the library its own files. The result 1 says that the files
    // were taken.
    if (!paths || doc()->m_ownDrag)
        return 0;
    ImportApkFiles(*reinterpret_cast<const std::vector<std::u16string>*>(paths));
    return 1;
}

LRESULT CAppMgrViewBase::OnSelChange(WPARAM, LPARAM)
{
    showFirstSelected();
    return 0;
}

LRESULT CAppMgrViewBase::OnBeginDrag(WPARAM, LPARAM)
{
    // Held from the start of a drag to its end; OnImportFiles turns files away in between. Both
    // messages must arrive in pairs, or later imports would be refused.
    doc()->m_ownDrag = true;
    return 1;
}

LRESULT CAppMgrViewBase::OnEndDrag(WPARAM, LPARAM)
{
    doc()->m_ownDrag = false;
    return 1;
}

void CAppMgrViewBase::OnExport()
{
    ExportSelectedApks();
}

void CAppMgrViewBase::OnInstall()
{
    MarkSelection(true);
}

void CAppMgrViewBase::OnUninstall()
{
    MarkSelection(false);
}

void CAppMgrViewBase::OnDelete()
{
    DeleteSelection();
}

// ---- sync

bool CAppMgrViewBase::CanSync() const
{
    return m_mode != kModeOnline && !g_bRestartPhone && !g_bProcessRefresh;
}

LRESULT CAppMgrViewBase::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    // The Sync button's clicks come to the view itself, which the general
    // update of the form's controls leaves alone.
    UpdateOwnControls(this, {{m_syncButton.widget(), kSyncButtonId}});
    return 0;
}

void CAppMgrViewBase::OnSync()
{
    // Checked again here because the button's state is refreshed at idle time and may be out of
    // date when the click arrives.
    if (!CanSync())
        return;
    RunSync();
}

// Gathers the input for the sync: all records, the phone's table and the rows with their marks.
// The records are read afresh without the search text, because a filter or a search may keep some
// of them out of the list.
void CAppMgrViewBase::BuildSyncList(CSyncTable& list)
{
    CAppRecordStore& store = doc()->Store();
    AppRecordList records;
    store.LoadAllRecords(records, u"");
    CSyncTable table;
    store.ReadSyncTable(store.GetCurrentPhoneId(), table);
    std::vector<const CAppRecord*> pointers;
    // The pointers refer into records, which therefore has to live until the list is built.
    for (const auto& record : records)
        pointers.push_back(record.get());
    std::vector<SyncRow> rows;
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        const APP_LIST_ITEM* item = itemAt(row);
        rows.push_back({item->package, item->versionName, item->installed, item->mark, item->onMemoryCard});
    }
    // The qualifier picks the free function; the bare name would find this method. It may change
    // marks in rows, which runs parallel to the list, so entry n belongs to row n.
    wareshelf::BuildSyncList(pointers, table, rows, list);
    // The agent's uninstall mark was dropped from the list: the row drops it too.
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        auto* item = reinterpret_cast<APP_LIST_ITEM*>(m_list.GetItemData(row));
        if (item->mark != rows[std::size_t(row)].mark) {
            item->mark = rows[std::size_t(row)].mark;
            redrawRow(row);
        }
    }
}

int CAppMgrViewBase::RunSync()
{
    CSyncTable list;
    BuildSyncList(list);
    CAppSyncDlg dialog(doc()->Store(), list, *this, CWnd::ensureFor(this));
    const int result = int(dialog.DoModal());
    // In the filtered modes a package whose state changed may no longer belong in the list, so it
    // is refilled. In the other modes the rows stay, updated in place by UpdateItemState.
    if (m_mode == kModeInstalled || m_mode == kModeNotInstalled)
        refill();
    showFirstSelected();
    UpdateStatusText();
    return result;
}

void CAppMgrViewBase::showFirstSelected()
{
    const std::vector<int> rows = selectedRows();
    ShowItemDetails(rows.empty() ? -1 : rows.front());
}

// Puts a package read from the phone into the library: first the file, then the record that points
// to it. A record is therefore not stored for a file that could not be written.
bool CAppMgrViewBase::SavePhonePackage(const Download& download)
{
    // Without a folder for the package name there is no place to write to, and nothing is saved.
    const std::optional<fs::path> folder = PackageFolder(CWareshelfDoc::ModuleFolder(), download.package);
    // No bytes is no package: it must not take the place of a library file.
    if (!folder || download.packageBytes.empty())
        return false;
    std::error_code error;
    // An error here is not checked, because the write that follows fails without the folder.
    fs::create_directories(*folder, error);
    CAppRecord record;
    record.m_strPackage = download.package;
    record.m_strVersionName = download.versionName;
    record.m_strLabel = download.label;
    record.m_nVersionCode = download.versionCode;
    record.SetIcon(std::vector<unsigned char>(download.icon.begin(), download.icon.end()));
    record.m_bOnMemoryCard = download.onMemoryCard ? 1 : 0;
    record.m_bAskDetails = 1;
    // The label names the file; a label no file name can hold gives way to
    // the package name, which then labels the record too.
    const auto write = [&download](const fs::path& target) {
        compat::AtomicFile file;
        return file.open(target) && file.write(download.packageBytes) && file.commit();
    };
    fs::path target;
    const std::u16string byLabel = LibraryFileName(download.label);
    // A label is foreign text, so the path made from it must stay inside the package's folder.
    // When the label is empty, leads outside or cannot be written, the package name is used
    // instead.
    if (!download.label.empty() && IsInsideFolder(*folder / fs::path(byLabel + u".apk"), *folder)
        && write(*folder / fs::path(byLabel + u".apk"))) {
        target = *folder / fs::path(byLabel + u".apk");
    } else if (write(*folder / fs::path(download.package + u".apk"))) {
        target = *folder / fs::path(download.package + u".apk");
        record.m_strLabel = download.package;
    } else {
        return false;
    }
    record.m_strApkPath = target.u16string();
    CAppRecordStore& store = doc()->Store();
    // Updates a package the library already has, so saving it again does not add a second record.
    const bool stored = store.RecordExists(record) ? store.UpdateRecord(record) : store.AddRecord(record);
    if (stored && m_mode == kModeAll)
        refill();
    // Asked for after storing, so that the record exists when an answer comes.
    if (stored)
        RequestDetails(record);
    return stored;
}

// Brings a record and its row up to date with what the phone reports, optionally under a new
// package name. An unknown package is left alone, and without a value for onMemoryCard the stored
// flag stays.
void CAppMgrViewBase::UpdateInstalledRecord(const std::u16string& package, const std::u16string& versionName,
    std::int32_t versionCode, const std::u16string& label, std::optional<bool> onMemoryCard,
    const std::u16string* newName)
{
    CAppRecordStore& store = doc()->Store();
    CAppRecord record;
    record.m_strPackage = package;
    if (!store.LoadRecord(record))
        return;
    record.m_strLabel = label;
    record.m_strVersionName = versionName;
    record.m_nVersionCode = versionCode;
    record.m_bAskDetails = 1;
    if (onMemoryCard)
        record.m_bOnMemoryCard = *onMemoryCard ? 1 : 0;
    // A new key must be a package name like any other.
    if (newName && !IsValidPackageName(*newName))
        newName = nullptr;
    if (!store.UpdateRecord(record, newName))
        return;
    if (newName)
        record.m_strPackage = *newName;
    RequestDetails(record);
    // Searched by the old name, which the row still carries at this point. A package that the list
    // does not show needs no more than its record updated.
    const int row = FindAppItem(package);
    if (row < 0)
        return;
    auto* item = reinterpret_cast<APP_LIST_ITEM*>(m_list.GetItemData(row));
    item->label = label;
    item->versionName = versionName;
    item->onMemoryCard = record.m_bOnMemoryCard;
    if (newName) {
        // Hands the mark over to the new name in the document; without this the next refill would
        // look it up under the new name and miss it.
        doc()->SetPendingMark(package, item->mark, newName);
        item->package = *newName;
    }
    // Puts the whole label into the row; the next painting fits it to the tile again.
    m_list.SetItemText(row, 0, item->label.c_str());
    redrawRow(row);
}

bool CAppMgrViewBase::UpdateItemIcon(const std::u16string& package, const std::vector<std::uint8_t>& icon)
{
    // The store comes first: if it refuses the icon, the row keeps its old one and both still
    // agree.
    if (!doc()->Store().UpdateRecordIcon(package, std::vector<unsigned char>(icon.begin(), icon.end())))
        return false;
    if (const int row = FindAppItem(package); row >= 0) {
        auto* item = reinterpret_cast<APP_LIST_ITEM*>(m_list.GetItemData(row));
        item->icon.assign(icon.begin(), icon.end());
        // Makes RowIcon decode the new bytes; otherwise the tile would go on showing the cached
        // picture.
        item->pictureRead = false;
        redrawRow(row);
    }
    return true;
}

// Sets a package's new installed state and ends its pending mark. The document's mark is cleared
// even when no row shows the package, so a later refill does not bring it back.
void CAppMgrViewBase::UpdateItemState(const std::u16string& package, int state)
{
    doc()->SetPendingMark(package, -1);
    const int row = FindAppItem(package);
    if (row < 0)
        return;
    auto* item = reinterpret_cast<APP_LIST_ITEM*>(m_list.GetItemData(row));
    item->installed = state;
    item->mark = -1;
    redrawRow(row);
}

bool CAppMgrViewBase::FindRowFile(const std::u16string& package, std::u16string& apkPath, std::u16string& versionName)
{
    const int row = FindAppItem(package);
    if (row < 0)
        return false;
    const APP_LIST_ITEM* item = itemAt(row);
    // Stored paths are lower-cased: the phone is handed the file as it is.
    const std::optional<fs::path> file = FindStoredFile(item->apkPath);
    // If the file is not found, the stored path is returned all the same and the result is still
    // true; false means that no row has the package, and then the outputs are untouched.
    apkPath = file ? file->u16string() : item->apkPath;
    versionName = item->versionName;
    return true;
}

// ---- import command, context menu, keys

void CAppMgrViewBase::OnImport()
{
    if (m_mode == kModeAll)
        ImportWithDialog();
}

void CAppMgrViewBase::ImportWithDialog()
{
    CxRegSDK settings = AppMgrSettings();
    const std::u16string folder = static_cast<const char16_t*>(settings.GetProfileStringW(u"", u"Imported", u""));
    CAppMultiFileDialog dialog(folder, compat::ui::loadString(ids::kApkFilter));
    if (dialog.DoModal() != IDOK || dialog.paths().empty())
        return;
    const std::u16string first = fs::path(dialog.paths().front()).parent_path().u16string();
    // The next dialog opens in the folder of the first chosen file.
    if (!first.empty())
        settings.WriteProfileStringW(u"", u"Imported", first.c_str());
    ImportApkFiles(dialog.paths());
    UpdateStatusText();
}

LRESULT CAppMgrViewBase::OnListRClick(WPARAM, LPARAM)
{
    if (selectedRows().empty())
        return 0;
    CMenu menu;
    if (!menu.LoadMenu(ids::kListMenu))
        return 0;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return 0;
    // The menu is loaded anew for each click, so graying the entry here needs no undoing.
    if (!CanDeleteSelection())
        popup->EnableMenuItem(ids::kCmdListDelete, MF_BYCOMMAND | MF_GRAYED);
    // The menu opens at the cursor's present place; the message's own parameters are not used.
    const QPoint at = QCursor::pos();
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, at.x(), at.y(), this);
    return 0;
}

void CAppMgrViewBase::OnListKeyDown(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const WORD key = reinterpret_cast<const NMLVKEYDOWN*>(header)->wVKey;
    // The key obeys the same rule as the command, so a selection with an installed or marked row
    // is left alone without a message.
    if (key == VK_DELETE && !selectedRows().empty() && CanDeleteSelection()) {
        OnDelete();
        return;
    }
    if (key == 'A' && (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)) {
        // Both arguments are LVIS_SELECTED: the second limits the change to that bit, so the focus
        // and other states of the rows stay.
        for (int row = 0; row < m_list.GetItemCount(); ++row)
            m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
}

// Sets each command's availability from the mode and the selection. Import needs the whole library
// to be shown, which matches the checks in OnImport and the list's drop setting.
void CAppMgrViewBase::OnUpdateCommand(CCmdUI* ui)
{
    const bool online = m_mode == kModeOnline;
    const bool chosen = !online && !selectedRows().empty();
    switch (ui->m_nID) {
    case ids::kCmdImport:
    case ids::kCmdSideImport:
        ui->Enable(m_mode == kModeAll);
        return;
    case ids::kCmdExport:
    case ids::kCmdInstall:
    case ids::kCmdUninstall:
        ui->Enable(chosen);
        return;
    case ids::kCmdDelete:
        ui->Enable(!online && CanDeleteSelection());
        return;
    case ids::kCmdSync:
    case kSyncButtonId:
        ui->Enable(CanSync());
        return;
    default:
        // The context menu's own commands are always there.
        ui->Enable(TRUE);
        return;
    }
}
