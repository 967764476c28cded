/*
 * Runs the phone side of the picture album: it lists the phone's folders, downloads, deletes,
 * uploads and assigns pictures, and keeps copies on the PC. A user command takes the sync lock,
 * turns list items into request records and hands them to RunTransfer; the replies reach
 * OnLogoReply, which passes them on by operation. The rows of the current folder join both halves,
 * because an item's data and a reply's index both point into them. Flags such as m_bBatchDownload
 * and m_bRereadOnly must be set before a run starts, since the reply handlers read them. The
 * values in AlbumState that belong to one run are reset by the runStarted hook.
 */
#include "modules/Pictora/view/CAlbumViewBase.h"
#include "modules/MediaShelf/view/MediaViewMessages.h"
#include "pictora_ids.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/commonry/HostServices.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/AtomicFile.h"
#include "compat/win/Locale.h"
#include "compat/win/Messages.h"
#include "compat/win/TextCodec.h"
#include "datamodel/ImageFormats.h"
#include "datamodel/ui/CReplaceConfirmDlg.h"
#include "datamodel/ui/ImageHelpers.h"
#include "modules/MediaShelf/AutoSyncLock.h"
#include "modules/MediaShelf/CTransferProgressDlg.h"
#include "modules/MediaShelf/SaveFolder.h"
#include "modules/MediaShelf/TransferLog.h"
#include "modules/MediaShelf/dialogs/SlotDialogs.h"
#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/Pictora/AlbumState.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/handset/PhotoSync.h"
#include "modules/Pictora/store/SafeNames.h"
#include "sdk/DateTimeHelpers.h"
#include "sdk/ModuleMessages.h"

#include <QAction>
#include <QBuffer>
#include <QCursor>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numeric>

namespace fs = std::filesystem;
using namespace pictora;
using mediashelf::CTransferProgressDlg;
using mediashelf::JobList;

namespace {

// The moment OnRemoveReply names when it asks for the reminder.
constexpr int kAfterDelete = 5;
// A kind with this function bit loses the download-all entry of the handset menu.
constexpr std::uint32_t kNoDownloadAll = 0x200000;

// Joins a message and the reminder for the given moment with a blank line between them; without a
// reminder the message stands alone.
std::u16string withReminder(UINT id, int moment)
{
    std::u16string text = compat::ui::loadString(id);
    const std::u16string reminder = GetRemindMessage(ACTION_PHOTO, moment, 0);
    if (!reminder.empty())
        text += u"\n\n" + reminder;
    return text;
}

// Replaces the target whole, so a failed write never leaves half a picture.
// A link planted at the target is replaced, never followed out of the store.
bool writeWhole(const fs::path& target, const std::vector<std::uint8_t>& bytes)
{
    std::error_code ec;
    // Both calls work on the link itself, so the file it points to is left as it is.
    if (fs::is_symlink(target, ec))
        fs::remove(target, ec);
    return compat::replaceFileContents(target, bytes);
}

// The largest empty picture or raw-pixel picture the module makes: the
// sizes come from the phone.
constexpr std::uint64_t kMaxPixelBytes = 64u << 20;
// Function bits of the read-back after an upload.
constexpr std::uint32_t kRereadFromReply = 0x2000000, kRereadFromPhone = 0x1000000;
// With this bit OnClearPicture sends an empty picture of the kind's own size; without it the
// request carries no pixels.
constexpr std::uint32_t kEmptyHasSize = 0x10;
// The same bit as kNoDownloadAll. A kind that has it gets no entry for all pictures in the slot
// chooser.
constexpr UINT kSlotAll = 0x200000;

// A picture sent as 32-bit pixels, top row first; null when the bytes do
// not hold width x height of them.
QImage rawPixelsImage(const relay::ME_PICTURE::Ota& ota)
{
    const std::uint64_t bytes = std::uint64_t{ota.nWidth} * ota.nHeight * 4;
    // The announced size and the real buffer may differ, so the smaller one counts.
    const std::size_t size = ota.pImage.isNull() ? 0 : std::min<std::size_t>(ota.nSize, ota.pImage.size());
    if (ota.nWidth == 0 || ota.nHeight == 0 || bytes > kMaxPixelBytes || bytes > size)
        return {};
    QImage image(static_cast<int>(ota.nWidth), static_cast<int>(ota.nHeight), QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // The rows arrive packed, 4 bytes a pixel: a picture 240 wide has 960 bytes a row.
    const std::size_t row = std::size_t{ota.nWidth} * 4;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), ota.pImage.data() + static_cast<std::size_t>(y) * row, row);
    // The fourth byte of each pixel is dropped here.
    return image.convertToFormat(QImage::Format_RGB888);
}

// Encodes in memory. An empty result means the encoder failed, and a quality of -1 leaves the
// choice to Qt.
QByteArray encodedAs(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        return {};
    return bytes;
}

// A name the user chose for a picture keeps the picture's type: the type is
// added when its extension is another (jpg and jpeg are one).
std::u16string withTypeOf(const std::u16string& chosen, const std::u16string& original)
{
    // Takes what follows the last dot, with A to Z lowered; a name without a dot has an empty
    // extension.
    const auto extension = [](const std::u16string& name) {
        const auto dot = name.rfind(u'.');
        std::u16string text = dot == std::u16string::npos ? std::u16string() : name.substr(dot + 1);
        for (auto& c : text)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        return text;
    };
    const auto same = [](const std::u16string& a, const std::u16string& b) {
        const auto jpeg = [](const std::u16string& t) { return t == u"jpg" || t == u"jpeg"; };
        return a == b || (jpeg(a) && jpeg(b));
    };
    const std::u16string type = extension(original);
    // An original without an extension asks for nothing, so the chosen name stays as typed.
    if (type.empty() || same(extension(chosen), type))
        return chosen;
    // For an original "a.jpg", the choice "b.png" becomes "b.png.jpg", while "b.JPEG" was returned
    // unchanged above.
    return chosen + u"." + type;
}

} // namespace

// PageOfNode returns mode constants as page numbers, so these modes and pages must keep equal
// values.
static_assert(CAlbumViewBase::kModeLibrary == CAlbumViewBase::kLibraryPage
    && CAlbumViewBase::kModeHandset == CAlbumViewBase::kHandsetPage);

// Buttons, menu entries and tool bar ids of one command lead to the same handler. The set-as ids
// come as one range, so OnSetAs is given the id and looks up the operation itself.
BEGIN_MESSAGE_MAP(CAlbumViewBase, mediashelf::CHandsetViewBase)
ON_MESSAGE(relay::WM_LOGO_REPLY, &CAlbumViewBase::OnLogoReply)
ON_MESSAGE(CAlbumViewBase::kPhotoSync, &CAlbumViewBase::OnPhotoSync)
ON_MESSAGE(WM_CXLIST_RCLICK, &CAlbumViewBase::OnListRClick)
ON_MESSAGE(mediashelf::WM_DOWNLOAD_SELECTED, &CAlbumViewBase::OnDownloadSelectedMsg)
ON_MESSAGE(WM_KEYDOWN, &CAlbumViewBase::OnKeyDownMsg)
ON_WM_TIMER()
ON_COMMAND_RANGE(pictora::ids::kCmdSetAsFirst, pictora::ids::kCmdSetAsLast, &CAlbumViewBase::OnSetAs)
ON_COMMAND(pictora::ids::kCmdDownloadAll, &CAlbumViewBase::OnDownloadAll)
ON_COMMAND(CAlbumViewBase::kCmdDownloadBySlot, &CAlbumViewBase::OnDownloadBySlot)
ON_COMMAND(CAlbumViewBase::kCmdClearPicture, &CAlbumViewBase::OnClearPicture)
ON_BN_CLICKED(pictora::ids::kDeleteButton, &CAlbumViewBase::OnDeleteSelected)
ON_BN_CLICKED(pictora::ids::kDownloadButton, &CAlbumViewBase::OnDownloadSelected)
ON_COMMAND(pictora::ids::kCmdDownloadSelected, &CAlbumViewBase::OnDownloadSelected)
ON_COMMAND(pictora::ids::kCmdDownloadControl, &CAlbumViewBase::OnDownloadSelected)
ON_COMMAND(pictora::ids::kCmdDelete, &CAlbumViewBase::OnDeleteSelected)
ON_COMMAND(pictora::ids::kCmdDeletePhoto, &CAlbumViewBase::OnDeleteSelected)
ON_COMMAND(pictora::ids::kCmdRefresh, &CAlbumViewBase::OnRefreshList)
ON_COMMAND(pictora::ids::kCmdRefreshSidebar, &CAlbumViewBase::OnRefreshList)
ON_COMMAND(CAlbumViewBase::kCmdRefreshToolbar, &CAlbumViewBase::OnRefreshCommand)
END_MESSAGE_MAP()

CAlbumViewBase::CAlbumViewBase(std::shared_ptr<AlbumState> state)
    : CAlbumViewBase(std::move(state), pictora::ids::kBaseForm)
{ }

CAlbumViewBase::CAlbumViewBase(std::shared_ptr<AlbumState> state, UINT formId)
    : CHandsetViewBase(formId, {8, 12, 96, 30},
        {pictora::ids::kDeleteButton, pictora::ids::kCmdDeletePhoto, pictora::ids::kCmdRefreshSidebar})
    , m_state(std::move(state))
{
    LoadSkinLayout();
    // Init puts this view's address into the shared state, and the destructor takes it out again.
    Init();
}

CAlbumViewBase::~CAlbumViewBase()
{
    // The entry is cleared only if it is still this view, so one that registered later keeps its
    // place.
    if (m_state->purgingView == this)
        m_state->purgingView = nullptr;
    // The host's views go with their frame's widgets and hear no WM_DESTROY:
    // the clean-up starts here when the descriptor did not start it, and the
    // view waits for it.
    StartStorePurge();
    m_pCleanupThread.reset();
}

// Gives no worker once the descriptor is gone, because the PC node tree handed to the purge comes
// from it.
std::unique_ptr<mediashelf::StorePurgeWorker> CAlbumViewBase::MakeStorePurge()
{
    const AlbumState& g = State();
    if (!g.descriptor)
        return nullptr;
    return mediashelf::StartStorePurge(g.layout, g.treeLoaded, {g.descriptor->GetPCItemInfo()}, g.handsetCacheDir);
}

CFunItemInfo* CAlbumViewBase::HandsetRoot() const
{
    return State().descriptor ? State().descriptor->GetHSItemInfo() : nullptr;
}

// Kinds up to 0 and kind 2 go to the library page, 1 and 3 to the photos page, and 4 and above to
// the handset page.
int CAlbumViewBase::PageOfNode(int nodeKind) const
{
    return nodeKind <= 0 || nodeKind == 2 ? kModeLibrary : nodeKind == 1 || nodeKind == 3 ? kModePhotos : kModeHandset;
}

const mediashelf::TransferRecords& CAlbumViewBase::Records() const
{
    return m_records;
}

void CAlbumViewBase::ForgetPhoneFolders()
{
    for (auto& kind : m_pictures.kinds())
        kind->ClearFolders();
    // A command of the module waiting in a modal run or box may hold one of
    // the folders: they go once none runs.
    if (State().syncDepth == 0)
        m_pictures.FreeRetiredFolders();
}

void CAlbumViewBase::OnPhoneGoneInDownload()
{
    // A download says that what was left is not on the PC.
    ShowMessageWithHint(
        compat::ui::loadString(pictora::ids::kPhoneGone).c_str(), MB_OK | MB_ICONWARNING, kHintPhoto, 0, nullptr);
}

void CAlbumViewBase::Init()
{
    // The host lets the descriptor go before the view: the keep list is
    // taken while the node tree still stands.
    AlbumState* state = m_state.get();
    state->purgingView = this;
    // The hook holds the shared state, not the view, and looks up purgingView when it is called.
    // It therefore does nothing after the view has gone.
    state->treeClosing = [state] {
        if (state->purgingView)
            state->purgingView->StartStorePurge();
    };
    // The transfer dialog names a failed picture by the list's row, and
    // starts every run with the module's run values reset.
    m_records.itemNames = [this](int index) { return PhoneItemName(index); };
    // These values hold for one run: an answer of "replace all" does not carry over to the next,
    // and ShowBatchEnd reads the other two to choose its closing message.
    m_records.runStarted = [state] {
        state->overwriteAll = false;
        state->nothingSaved = true;
        state->failedSaves.clear();
    };
}

// The list is hooked only while it has no widget, so a second exchange does not subclass it again.
void CAlbumViewBase::DoDataExchange(CDataExchange* pDX)
{
    CFormView::DoDataExchange(pDX);
    // Subclassed, not only attached: the list's clicks and sizes reach it
    // and its parent only through the hooks this installs.
    if (!m_list.widget())
        m_list.SubclassDlgItem(pictora::ids::kHandsetList, this);
    DDX_Control(pDX, pictora::ids::kDeleteButton, m_btnDelete);
    DDX_Control(pDX, pictora::ids::kDownloadButton, m_btnDownload);
}

void CAlbumViewBase::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    PrepareHandsetLook();
    m_pictures.LoadKinds();
    // The first kind is the one shown at the start. If the phone has told no kinds yet, m_nCurKind
    // is set later, in ReloadPhone.
    if (!m_pictures.kinds().empty())
        m_nCurKind = m_pictures.kinds().front()->m_nKind;
    m_bInitialised = true;
    // The timer fires once: OnTimer stops it on its first tick and clears m_bStartTimer.
    m_bStartTimer = SetTimer(kStartTimer, kStartTimerMs) != 0;
    PostMessage(modmsg::WM_WINDOW_READY);
}

void CAlbumViewBase::OnTimer(UINT_PTR id)
{
    if (id == kStartTimer) {
        KillTimer(kStartTimer);
        m_bStartTimer = false;
    }
}

// Brings the view up to date once the phone is ready. With a changed cache it asks the phone for a
// full refresh; otherwise it reads the folders of each kind again and shows the handset root. Both
// ways end by clearing g_bProcessRefresh, which HandsetMenu and DownloadCommandEnabled wait for.
void CAlbumViewBase::ReloadPhone()
{
    // The host makes the view when it loads the module, before the phone
    // has linked and told its kinds.
    if (m_pictures.kinds().empty()) {
        m_pictures.LoadKinds();
        if (!m_pictures.kinds().empty())
            m_nCurKind = m_pictures.kinds().front()->m_nKind;
    }
    if (GetCacheModify()) {
        OnRefreshList();
        g_bProcessRefresh = false;
        return;
    }
    for (auto& kind : m_pictures.kinds()) {
        // Kinds without folders have nothing to read again here.
        if (!KindHasFunction(kind->m_nKind, picfun::kHasFolders))
            continue;
        // The old folders go before the run that lists the kind anew. The current folder is asked
        // for after it, because an earlier pointer would name a folder already let go.
        kind->ClearFolders();
        RunTransfer(nullptr, 4, false, 1, kind->m_nKind);
        if (CPictureFolder* current = kind->CurrentFolder()) {
            SetCurrentFolder(kind->m_nKind, current);
            if (kind->m_nKind == m_nCurKind) {
                m_strCurFolderDir = current->m_strKey;
                m_pictures.FindFolderByDir(*kind, m_strCurFolderDir);
            }
        }
    }
    if (State().descriptor)
        ShowFolderList(State().descriptor->GetHSItemInfo());
    g_bProcessRefresh = false;
    // The reload alone holds the lock: no command holds a folder let go.
    if (State().syncDepth <= 1)
        m_pictures.FreeRetiredFolders();
}

// Tells the phone which folder is current. The result says that there was a folder to ask for; it
// does not say whether the transfer succeeded.
bool CAlbumViewBase::SetCurrentFolder(std::uint32_t kind, CPictureFolder* folder)
{
    if (!folder)
        return false;
    auto record = NewLogoRequest(kOpSetCurDir, nullptr);
    record->m_picture.szName = folder->m_strKey;
    record->m_picture.hHandle = folder->m_hHandle;
    record->m_picture.nLogoType = kind;
    JobList jobs;
    // Ownership passes from the unique_ptr to the job list here, so record must not be used after
    // this line.
    jobs.push_back(mediashelf::ownRecord(record.release()));
    RunTransfer(&jobs, 5, false, 0, 0);
    return true;
}

bool CAlbumViewBase::ListFolderPictures(std::uint32_t kind, CPictureFolder* folder, bool clear)
{
    return ListFolderRows(kind, folder, clear);
}

bool CAlbumViewBase::CanDeleteSelection() const
{
    return SelectionDeletable(ShownFolder(), kMayDelete);
}

// Answers for the two download ids only and refuses any other. The kind must be readable in one of
// its two forms, a picture must be selected, and no restart or refresh may be under way.
bool CAlbumViewBase::DownloadCommandEnabled(UINT id) const
{
    if (id != pictora::ids::kDownloadButton && id != pictora::ids::kCmdDownloadControl)
        return false;
    const bool readable
        = KindHasFunction(m_nCurKind, picfun::kReadable) || KindHasFunction(m_nCurKind, picfun::kReadable2);
    const bool busy = g_bRestartPhone || g_bProcessRefresh;
    // While the list shows folders its items stand for no pictures, so a selection there does not
    // count.
    const bool pictures = !m_bFolderList && m_list.GetItemCount() > 0 && !SelectedRows().empty();
    return readable && pictures && !busy;
}

// Looks the folder up anew on each call and may return null. Code that ran a modal box in between
// can compare the result with its old pointer, as OnDownloadBySlot does.
CPictureFolder* CAlbumViewBase::ShownFolder() const
{
    CPictureKind* kind = m_pictures.FindPictureKind(m_nCurKind);
    return kind ? kind->CurrentFolder() : nullptr;
}

// Makes one request for each list position, going through the item data to the table's row. The
// two differ after a deletion: with item 1 of 3 gone, position 1 holds row 2. An index past the
// table is dropped, so there may be fewer jobs than rows, or none.
JobList CAlbumViewBase::RowRequests(int operation, const CPictureFolder& folder, const std::vector<int>& rows) const
{
    JobList jobs;
    for (int row : rows) {
        const auto index = static_cast<std::size_t>(m_list.GetItemData(row));
        if (index < folder.m_Rows.size())
            jobs.push_back(PictureRowRequest(operation, folder, index, m_nCurKind));
    }
    return jobs;
}

// The lock is held until the whole download has run; without it the command does nothing.
void CAlbumViewBase::OnDownloadSelected()
{
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    if (lock)
        DownloadListRows(SelectedRows());
}

// Downloads the pictures at the given list positions. It takes no lock itself, so the caller must
// hold one. It returns true once a run was made, whatever became of the single pictures.
bool CAlbumViewBase::DownloadListRows(const std::vector<int>& rows, bool batch)
{
    if (m_nCurKind == 0 || !g_pQueue || m_bFolderList)
        return false;
    CPictureFolder* folder = ShownFolder();
    if (rows.empty() || !folder)
        return false;
    m_strFolderName = folder->m_strPhoneName;
    m_strFolderDir = folder->m_strKey;
    JobList jobs = RowRequests(mediashelf::kOpGet, *folder, rows);
    ShowRemindMessage(ACTION_PHOTO, ACTION_BEFORE_DOWNLOAD, 0, 0);
    if (jobs.empty())
        return false;
    // With batch set, even one picture ends with the batch message instead of the single one.
    m_bBatchDownload = batch || jobs.size() > 1;
    // Cleared so that OnGetReply saves what arrives instead of only redrawing the row.
    m_bRereadOnly = false;
    RunTransfer(&jobs, 1, true, 0, 0);
    return true;
}

// Deletes the selected pictures after a question. The lock is held through the box and the run, so
// the folder pointer taken before them is not freed meanwhile.
void CAlbumViewBase::OnDeleteSelected()
{
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    if (!lock || m_nCurKind == 0 || m_bFolderList)
        return;
    const auto rows = SelectedRows();
    CPictureFolder* folder = ShownFolder();
    if (rows.empty() || !folder)
        return;
    std::u16string question = compat::ui::loadString(pictora::ids::kStrDeleteQuestion);
    const std::u16string reminder = GetRemindMessage(ACTION_PHOTO, ACTION_BEFORE_DELETE, 0);
    if (!reminder.empty())
        question += u"\n\n" + reminder;
    if (ShowMessageWithHint(question.c_str(), MB_YESNO | MB_ICONQUESTION, kHintPhoto, 0, nullptr) != IDYES)
        return;
    ShowRestartNote(m_nCurKind);
    JobList jobs = RowRequests(mediashelf::kOpRemove, *folder, rows);
    // Decides in OnRemoveReply whether each deletion is confirmed by a box or only the last one.
    m_bBatchDelete = jobs.size() > 1;
    // Each reply empties its row; a run stopped half-way is read again, so
    // what went and what stayed both show.
    if (RunTransfer(&jobs, 2, true, 0, 0) == IDCANCEL && ListFolderPictures(m_nCurKind, folder, true)
        && !folder->m_bListed)
        FillPictureList(m_nCurKind);
}

// Removes a deleted picture from the list and, in a batch, waits for the last reply before telling
// the user.
void CAlbumViewBase::OnRemoveReply(WPARAM last, const CLogoCmdBlk& reply)
{
    CPictureKind* kind = m_pictures.FindPictureKind(reply.m_picture.nLogoType);
    CPictureFolder* folder = kind ? kind->CurrentFolder() : nullptr;
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
        if (m_list.GetItemData(i) != static_cast<DWORD_PTR>(reply.m_nIndex))
            continue;
        // The row is emptied in place, not erased. Erasing it would shift the later rows, and the
        // item data and the requests still waiting would then point at the wrong pictures.
        if (folder && reply.m_nIndex >= 0 && static_cast<std::size_t>(reply.m_nIndex) < folder->m_Rows.size())
            folder->m_Rows[static_cast<std::size_t>(reply.m_nIndex)].Empty();
        m_list.DeleteItem(i);
        break;
    }
    if (m_bBatchDelete && !last)
        return;
    ShowMessageWithHint(
        withReminder(m_bBatchDelete ? pictora::ids::kCommandDone : pictora::ids::kDeletedOne, kAfterDelete).c_str(),
        MB_OK | MB_ICONINFORMATION, kHintPhoto, 0, nullptr);
}

// Ties each menu id to its operation and to the capability bit the kind must have. For example, id
// 33025 stands for operation 12 and needs bit 0x20. HandsetMenu and OnSetAs both read this one
// table, so the greying and the command agree.
const std::vector<CAlbumViewBase::SetAsCommand>& CAlbumViewBase::SetAsCommands()
{
    static const std::vector<SetAsCommand> commands
        = {{33024, kOpSetWallpaper, 0x10}, {33025, 12, 0x20}, {33026, 13, 0x08}, {33027, 14, 0x100}, {33028, 15, 0x40},
            {33029, 16, 0x80}, {33030, 17, 0x02}, {33031, kOpSetScreenSaver, 0x200}};
    return commands;
}

void CAlbumViewBase::OnSetAs(UINT id)
{
    for (const SetAsCommand& command : SetAsCommands())
        if (command.id == id)
            SetPicturesAs(command.operation, command.bit);
}

// Sends the selected pictures to the phone as set-as requests. The capability is tested here as
// well as in the menu, and nothing is sent if the kind lacks the bit or no selected item has a
// row.
void CAlbumViewBase::SetPicturesAs(int operation, std::uint32_t bit)
{
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    if (!lock || !g_pQueue || m_nCurKind == 0 || m_bFolderList || !g_cap.IsImgCapSetLogoEnable(m_nCurKind, bit))
        return;
    // The requests name the picture by its own kind and folder: the set-as
    // bit is no kind, and a request carrying it would find no picture.
    CPictureFolder* folder = ShownFolder();
    if (!folder)
        return;
    JobList jobs = RowRequests(operation, *folder, SelectedRows());
    if (jobs.empty())
        return;
    m_bBatchDownload = jobs.size() > 1;
    RunTransfer(&jobs, 1, true, 0, 0);
}

// Lets the user pick one picture, or all of them, by slot name or group, and downloads the choice.
void CAlbumViewBase::OnDownloadBySlot()
{
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    if (!lock || m_nCurKind == 0 || !g_pQueue)
        return;
    m_bRereadOnly = false;
    CPictureFolder* folder = ShownFolder();
    if (!folder)
        return;
    // A kind without this function offers no choice: its first picture is downloaded, if there is
    // one.
    if (!KindHasFunction(m_nCurKind, picfun::kReadable2)) {
        if (m_list.GetItemCount() > 0)
            DownloadListRows({0});
        return;
    }
    // Copies for the chooser, which keeps the dialog independent of the table. Their count also
    // shows afterwards whether the folder has changed.
    std::vector<std::u16string> names;
    std::vector<std::uint32_t> permissions;
    for (const PictureRow& row : folder->m_Rows) {
        names.push_back(row.name);
        permissions.push_back(row.permission);
    }
    mediashelf::SlotChoice choice;
    if (KindHasFunction(m_nCurKind, picfun::kCallerGroups) || KindHasFunction(m_nCurKind, picfun::kNumbered)) {
        choice.chooser = mediashelf::SlotChoice::kGroupList;
        choice.groupDialog = kGroupDialog;
        choice.groupCombo = kGroupCombo;
    } else if (KindHasFunction(m_nCurKind, picfun::kNamedSlots)) {
        choice.chooser = mediashelf::SlotChoice::kNameList;
        IMG_CAP_INFO caps{};
        g_cap.GetImgCap(m_nCurKind, &caps);
        choice.nameValues[0] = caps.dwNameSelect[0];
        choice.nameValues[1] = caps.dwNameSelect[1];
        // kSlotAll works the other way round here: the entry for all appears when the bit is
        // missing.
        choice.allEntry = !KindHasFunction(m_nCurKind, kSlotAll);
    }
    const int answer = mediashelf::ChooseSlot(this, choice, names, permissions);
    // The chooser ran modally: a reload meanwhile may have changed the
    // folder its answer points into.
    if (answer < 0 || ShownFolder() != folder || folder->m_Rows.size() != names.size())
        return;
    // One past the last name stands for all. With 5 names, the answers 0 to 4 pick one picture and
    // 5 takes the whole list.
    if (static_cast<std::size_t>(answer) == names.size()) {
        // A negative item count would become a huge size in the cast, so it is raised to 0 first.
        std::vector<int> rows(static_cast<std::size_t>(std::max(m_list.GetItemCount(), 0)));
        std::iota(rows.begin(), rows.end(), 0);
        DownloadListRows(rows, true);
        return;
    }
    // The answer is the table's row; the list may show it elsewhere.
    for (int item = 0; item < m_list.GetItemCount(); ++item)
        if (m_list.GetItemData(item) == static_cast<DWORD_PTR>(answer)) {
            DownloadListRows({item});
            return;
        }
}

// Replaces the kind's picture at index 0 with an empty one. Kinds with kEmptyHasSize get a block
// of zero pixels, the others a request without data.
void CAlbumViewBase::OnClearPicture()
{
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    if (!lock || m_nCurKind == 0 || !g_pQueue)
        return;
    auto record = NewLogoRequest(mediashelf::kOpModify, GetSafeHwnd());
    record->m_nIndex = 0;
    record->m_picture.nLogoType = m_nCurKind;
    const bool sized = KindHasFunction(m_nCurKind, kEmptyHasSize);
    if (sized) {
        // An empty picture of the kind's size: width x height zero pixels.
        IMG_CAP_INFO caps{};
        if (g_cap.GetImgCap(m_nCurKind, &caps) < 0 || caps.nWidth == 0 || caps.nHeight == 0)
            return;
        // Worked out in 64 bits and then held against the module's limit: 240 by 320 needs 307200
        // bytes.
        const std::uint64_t bytes = std::uint64_t{caps.nWidth} * caps.nHeight * 4;
        if (bytes > kMaxPixelBytes)
            return;
        // calloc gives the zeros, and adopt below hands the block to the record, so it is not
        // freed here.
        void* pixels = std::calloc(static_cast<std::size_t>(bytes), 1);
        if (!pixels)
            return;
        auto& ota = record->m_picture.ota;
        ota.pImage.adopt(pixels, static_cast<DWORD>(bytes));
        ota.nWidth = caps.nWidth;
        ota.nHeight = caps.nHeight;
        ota.nDepth = 1;
        ota.nSize = 0;
        // Takes out the bit that BuildUploadRequest reads as "send the file itself", as there is
        // no file in this request.
        ota.nFormat = caps.dwFormats & ~0x10000000u;
    }
    JobList jobs;
    jobs.push_back(mediashelf::ownRecord(record.release()));
    // Counted as one upload, so its reply brings the count to 0 and OnUploadReply shows the done
    // message. Without a size the count stays as it was, and -1 means that no upload run is on.
    if (sized)
        State().pendingUploads = 1;
    RunTransfer(&jobs, 2, true, 0, 0);
    if (sized)
        State().pendingUploads = -1;
}

void CAlbumViewBase::OnDownloadAll()
{
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    if (!lock || m_nCurKind == 0 || !g_pQueue || m_bFolderList)
        return;
    CPictureFolder* folder = ShownFolder();
    if (!folder)
        return;
    m_strFolderName = folder->m_strPhoneName;
    m_strFolderDir = folder->m_strKey;
    // These are list positions, not table rows; RowRequests translates them.
    std::vector<int> rows(static_cast<std::size_t>(std::max(m_list.GetItemCount(), 0)));
    std::iota(rows.begin(), rows.end(), 0);
    DownloadListRows(rows, true);
}

// Builds the menu for the phone list as the selection and the kind allow. It returns null during a
// refresh, without a kind, or when the resource does not load. The popup belongs to the returned
// menu, so the caller must keep that alive while it is open.
std::unique_ptr<CMenu> CAlbumViewBase::HandsetMenu() const
{
    if (g_bProcessRefresh || m_nCurKind == 0)
        return nullptr;
    auto menu = std::make_unique<CMenu>();
    CMenu* popup = menu->LoadMenu(pictora::ids::kHandsetMenu) ? menu->GetSubMenu(0) : nullptr;
    if (!popup)
        return nullptr;
    const auto rows = SelectedRows();
    const bool readable
        = KindHasFunction(m_nCurKind, picfun::kReadable) || KindHasFunction(m_nCurKind, picfun::kReadable2);
    const bool busy = g_bRestartPhone || g_bProcessRefresh;
    const auto grey = [popup](UINT id, bool greyed) {
        if (greyed)
            popup->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
    };
    // Entries are hidden, not taken out.
    const auto remove = [](QAction* action) {
        if (action)
            action->setVisible(false);
    };
    const bool noDownload = busy || !readable || m_list.GetItemCount() == 0 || rows.empty() || m_bFolderList;
    grey(pictora::ids::kCmdDownloadSelected, noDownload);
    // Downloading all needs at least two pictures and, like the plain download, a selection.
    grey(pictora::ids::kCmdDownloadAll, noDownload || m_list.GetItemCount() < 2);
    grey(pictora::ids::kCmdRefresh, busy || !readable);

    // "Set as..." only for a kind the phone can use so (the capability's
    // logo bits), and for one picture at a time.
    if (CMenu* setAs = popup->GetSubMenu(kSetAsPosition)) {
        // A kind that knows no set-as use loses the submenu; when only the moment or the selection
        // is wrong, the submenu stays and is greyed.
        if (!g_cap.IsImgCapSupportLogoFun(m_nCurKind)) {
            remove(setAs->menu()->menuAction());
        } else if (busy || rows.size() != 1 || m_bFolderList) {
            popup->EnableMenuItem(kSetAsPosition, MF_BYPOSITION | MF_GRAYED);
        } else {
            for (const SetAsCommand& command : SetAsCommands())
                if (!g_cap.IsImgCapSetLogoEnable(m_nCurKind, command.bit))
                    setAs->EnableMenuItem(command.id, MF_BYCOMMAND | MF_GRAYED);
        }
    }

    const CPictureFolder* folder = ShownFolder();
    // Without a selection this is one past the last row, so the test below fails and the delete
    // entry is hidden. With several pictures selected, the permission of the first decides.
    const auto first = rows.empty() ? folder ? folder->m_Rows.size() : 0
                                    : static_cast<std::size_t>(m_list.GetItemData(rows.front()));
    if (!folder || first >= folder->m_Rows.size() || !(folder->m_Rows[first].permission & kMayDelete))
        remove(popup->findAction(pictora::ids::kCmdDelete));
    grey(pictora::ids::kCmdDelete, rows.empty() || g_bRestartPhone);
    remove(popup->findAction(pictora::ids::kCmdRename));
    if (KindHasFunction(m_nCurKind, kNoDownloadAll))
        remove(popup->findAction(pictora::ids::kCmdDownloadAll));
    return menu;
}

// The right click has a menu only in handset mode; HandsetMenu may still refuse one.
LRESULT CAlbumViewBase::OnListRClick(WPARAM, LPARAM)
{
    if (m_nViewMode != kModeHandset)
        return 0;
    const auto menu = HandsetMenu();
    if (!menu)
        return 0;
    const QPoint at = QCursor::pos();
    menu->GetSubMenu(0)->TrackPopupMenu(TPM_RIGHTBUTTON, at.x(), at.y(), this);
    return 0;
}

// Empties the handset tree and asks the phone to read all its media again. g_bProcessRefresh is
// set here and cleared in ReloadPhone, and until then HandsetMenu gives no menu.
void CAlbumViewBase::OnRefreshList()
{
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    if (!lock || !g_pQueue)
        return;
    g_bProcessRefresh = true;
    RemoveHandsetTreeItems();
    auto record = std::make_unique<CReflashCmdBlk>();
    record->m_nCmd = kReflashAllMedia;
    // The answer comes in by the same message as the picture replies, which is why OnLogoReply
    // looks at the header's type first.
    record->m_nReplyMsg = WM_LOGO_REPLY;
    JobList jobs;
    jobs.push_back(mediashelf::ownRecord(record.release()));
    RunTransfer(&jobs, 1, false, 0, 0);
}

void CAlbumViewBase::OnRefreshCommand()
{
    // The tool bar's refresh waits for a restart or a refresh under way.
    if (!g_bRestartPhone && !g_bProcessRefresh)
        OnRefreshList();
}

// Receives the replies to this view's requests and owns each one. The result steers the run: 0
// lets it go on, -1 reports a failure, and a positive value from saving a picture stops it.
LRESULT CAlbumViewBase::OnLogoReply(WPARAM last, LPARAM lParam)
{
    // Read through the common header, because the record may be a refresh or a picture command and
    // must not be cast before its type is known.
    auto* header = reinterpret_cast<relay::CmdBlkHeader*>(lParam);
    if (!header)
        return 0;
    if (header->m_nCmdType == relay::kKindReflash) {
        // The relay tells the view by WM_ENGINE_CONNECT when the phone is
        // ready again.
        ReleaseLogoReply(lParam);
        return 0;
    }
    // From here the reply is freed on every way out, including the one where the lock is refused.
    std::unique_ptr<CLogoCmdBlk> reply(reinterpret_cast<CLogoCmdBlk*>(lParam));
    mediashelf::AutoSyncLock lock = HoldSyncLock();

    if (!lock)
        return 0;
    switch (reply->m_nCmd) {
    case mediashelf::kOpGetFirst:
    case mediashelf::kOpGetNext:
        // A failed listing reply is passed on only when it marks the end of the list, because that
        // is what makes OnListingReply fill the view.
        if (reply->m_nResult != 0 || reply->m_nLastError == mediashelf::kErrEndOfList)
            OnListingReply(*reply);
        return 0;
    case mediashelf::kOpGet:
        // During a synchronisation the picture goes to the sync's own handler instead of the
        // download path with its questions and messages.
        return m_bSyncing ? OnSyncedPicture(*reply) : OnGetReply(last, *reply);
    case mediashelf::kOpRemove:
        // A result of 0 is the failure in these replies, so the row stays in the list.
        if (reply->m_nResult == 0)
            return -1;
        OnRemoveReply(last, *reply);
        return 0;
    case mediashelf::kOpAdd:
    case mediashelf::kOpModify:
        return OnUploadReply(*reply);
    default:
        if (!m_records.isSetAsOperation(reply->m_nCmd))
            return 0;
        // A failure is the transfer dialog's to tell.
        if (reply->m_nResult == 0)
            return -1;
        OnSetAsReply(*reply);
        return 0;
    }
}

// Answers 1 when the synchronisation is refused and 0 after it has run. The request is only
// borrowed, and the run is over before this returns.
LRESULT CAlbumViewBase::OnPhotoSync(WPARAM asked, LPARAM lParam)
{
    auto* request = reinterpret_cast<mediashelf::MediaSyncRequest*>(lParam);
    // One synchronisation at a time: a request from inside a running one
    // (its transfer dialog pumps messages) is refused.
    if (asked != kSyncAsked || !g_pQueue || !request || m_bSyncing)
        return 1;
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    if (!lock)
        return 1;
    RunPhotoSync(*request);
    return 0;
}

void CAlbumViewBase::OnSetAsReply(const CLogoCmdBlk& reply)
{
    std::u16string text = compat::ui::loadString(pictora::ids::kCommandDone);
    // The shutdown logos take effect only after the second power-off.
    if (reply.m_nCmd == 15 || reply.m_nCmd == 16)
        text += u"\n" + compat::ui::loadString(pictora::ids::kAfterSecondRestart);
    ShowMessageWithHint(text.c_str(), MB_OK | MB_ICONINFORMATION, kHintPhoto, 0, nullptr);
}

// Takes one entry of a listing: type 1 is a folder, type 2 a picture. A reply for a kind that is
// no longer known is dropped.
void CAlbumViewBase::OnListingReply(const CLogoCmdBlk& reply)
{
    CPictureKind* kind = m_pictures.FindPictureKind(reply.m_picture.nLogoType);
    if (!kind)
        return;
    if (reply.m_nOperType == 1) {
        const auto entry = m_pictures.FolderEntry(*kind, reply.m_picture, reply.m_nLastError);
        // A folder that was known before gets no second node in the tree.
        if (entry.folder && entry.added)
            AddHandsetFolderNode(entry.folder->m_strPhoneName, entry.folder->m_strKey, entry.folder,
                entry.folder->m_dwFlags == 1, reply.m_nLastError == kErrFolderNode);
        return;
    }
    if (reply.m_nOperType == 2) {
        const bool added = m_pictures.PictureEntry(*kind, reply.m_picture, reply.m_nLastError);
        // The list is filled once, when the listing ends, and only if its kind is the one shown.
        if (!added && reply.m_nLastError == mediashelf::kErrEndOfList && kind->m_nKind == m_nCurKind)
            FillPictureList(kind->m_nKind);
    }
}

// Takes a downloaded picture into its row, saves it to the PC, makes its thumbnail and tells the
// user. The order matters: saving needs the bytes in row.raw, and those are given back as soon as
// the thumbnail has been decoded from them.
LRESULT CAlbumViewBase::OnGetReply(WPARAM last, CLogoCmdBlk& reply)
{
    CPictureKind* kind = m_pictures.FindPictureKind(reply.m_picture.nLogoType);
    CPictureFolder* folder = kind ? kind->CurrentFolder() : nullptr;
    // A negative index turns into a very large number here and fails the range test below.
    const auto index = static_cast<std::size_t>(reply.m_nIndex);
    if (reply.m_nResult == 0) {
        // When the last picture of a batch fails, no later reply could bring the closing message,
        // so it is shown here.
        if (!m_bRereadOnly && m_bBatchDownload && last)
            ShowBatchEnd();
        // Cleared on failure too, otherwise the next real download would be taken for a read-back
        // and not saved.
        m_bRereadOnly = false;
        return -1;
    }
    if (!folder || index >= folder->m_Rows.size())
        return 0;
    PictureRow& row = folder->m_Rows[index];
    IMG_CAP_INFO caps{};
    g_cap.GetImgCap(kind->m_nKind, &caps);
    const auto& data = reply.m_picture.ota.pImage;
    if (caps.nDataType == 1 || reply.m_picture.ota.nFormat == 1) {
        // Raw pixels: the picture is made of them, there is no file.
        std::vector<std::uint8_t>().swap(row.raw);
        row.thumb.reset();
        // Set before the picture is made, so a failure leaves no format of an earlier picture
        // behind.
        row.format = kNoFormat;
        const QImage pixels = rawPixelsImage(reply.m_picture.ota);
        auto image = std::make_unique<CPixmill>();
        if (!pixels.isNull() && image->CreateFmBmpHandle(pixels)) {
            row.format = static_cast<std::uint32_t>(image->GetType());
            row.thumb = std::move(image);
        }
    } else {
        // The picture is the file's; an older one goes.
        row.thumb.reset();
        // The smaller of the announced and the received size, so no byte past the buffer is read.
        const std::size_t size = std::min<std::size_t>(reply.m_picture.ota.nSize, data.size());
        row.raw.assign(data.data(), data.data() + (data.isNull() ? 0 : size));
    }
    // Noted now, because row.raw is emptied below and the "no data" message depends on it.
    const bool hadPicture = !row.raw.empty() || row.thumb;
    // Reads the flag and clears it in one step, so it covers this one reply. A read-back after an
    // upload refreshes the row but is neither saved nor announced.
    const bool reread = std::exchange(m_bRereadOnly, false);
    int answer = 0;
    bool saved = false;
    if (!reread)
        answer = SavePicture(last, reply, *kind, *folder, saved);
    // The row's cell shows the picture: decoded here, given back once the
    // cell is drawn.
    if (!row.raw.empty()) {
        auto image = std::make_unique<CPixmill>();
        if (image->Decode(row.raw.data(), row.raw.size(), CXIMAGE_FORMAT_UNKNOWN)) {
            row.format = static_cast<std::uint32_t>(image->GetType());
            row.thumb = std::move(image);
        }
    }
    // The bytes live in the file now, or were not wanted: the table keeps
    // only what it shows, and gives the memory back.
    std::vector<std::uint8_t>().swap(row.raw);
    if (answer != 0) {
        // The run stops here: what failed before is still told.
        if (m_bBatchDownload && !State().failedSaves.empty())
            ShowBatchEnd();
        return answer;
    }
    // Only a saved picture puts its cell into the cache here; a read-back does not, as
    // KeepUploadedPicture caches an uploaded one.
    if (saved && row.thumb)
        CachePictureCell(*folder, row.name, row.thumb->Image());
    // A folder the list does not show draws its cell when it is shown.
    if (!m_bFolderList && ShownFolder() == folder)
        DrawPictureRow(*folder, index);
    if (reread)
        return 0;
    // In a batch the single pictures pass in silence and the last reply sums up.
    if (m_bBatchDownload) {
        if (last)
            ShowBatchEnd();
    } else if (!hadPicture) {
        ShowMessageWithHint(compat::ui::loadString(pictora::ids::kSyncNoData).c_str(), MB_OK, kHintPhoto, 0, nullptr);
    } else if (saved) {
        ShowMessageWithHint(withReminder(pictora::ids::kDownloadedOne, ACTION_AFTER_DOWNLOAD).c_str(),
            MB_OK | MB_ICONINFORMATION, kHintPhoto, 0, nullptr);
    }
    return 0;
}

// Closes a batch. Failed pictures are listed first of all; without failures, success is told only
// if at least one picture was saved. A batch in which each picture was skipped ends without a
// message.
void CAlbumViewBase::ShowBatchEnd()
{
    if (!State().failedSaves.empty()) {
        // What was not saved, by name; a long list ends in its count.
        std::u16string text = mediashelf::FillText(compat::ui::loadString(pictora::ids::kNotSaved),
            compat::utf8ToUtf16(std::to_string(State().failedSaves.size())));
        constexpr std::size_t kNamesShown = 10;
        // With 12 failures the text gives the number 12, the first 10 names and then "...".
        for (std::size_t i = 0; i < State().failedSaves.size() && i < kNamesShown; ++i)
            text += u"\n" + State().failedSaves[i];
        if (State().failedSaves.size() > kNamesShown)
            text += u"\n...";
        ShowMessageWithHint(text.c_str(), MB_OK | MB_ICONEXCLAMATION, kHintPhoto, 0, nullptr);
    } else if (!State().nothingSaved) {
        ShowMessageWithHint(withReminder(pictora::ids::kDownloadedBatch, ACTION_AFTER_DOWNLOAD).c_str(),
            MB_OK | MB_ICONINFORMATION, kHintPhoto, 0, nullptr);
    }
}

// Stores a downloaded picture and enters it into the album that mirrors its phone folder. It
// returns 0 to go on with the run and 1 to stop it. saved becomes true only at the end, so 0 alone
// does not mean success. The caller has already checked that the reply's index lies inside the
// folder.
int CAlbumViewBase::SavePicture(WPARAM last, CLogoCmdBlk& reply, CPictureKind&, CPictureFolder& folder, bool& saved)
{
    AlbumState& g = State();
    if (!g.descriptor || !g.downloadsNode)
        return 1;
    const auto index = static_cast<std::size_t>(reply.m_nIndex);
    // The album that mirrors the phone folder, made on the first download.
    CFunItemInfo* node = g.downloadsNode->FindItemByHSUniqueID(folder.m_strKey.c_str());
    if (!node) {
        node = g.descriptor->NewFunItemInfo(g.downloadsNode, mediashelf::kNodeAlbum, folder.m_strPhoneName.c_str(),
            folder.m_strKey.c_str(), nullptr, false);
        if (!node)
            return 1;
        // The next download finds the album by this key, so it must equal the one searched for
        // above.
        node->m_strHSUniqueID = folder.m_strKey.c_str();
        node->m_strLast = node->m_strName;
        // With a main window the new node is handed over by message; the direct append is for
        // running without one.
        if (CWnd* main = AfxGetMainWnd())
            main->SendMessage(modmsg::WM_ADD_TREE_ITEM, 1, reinterpret_cast<LPARAM>(node));
        else
            g.downloadsNode->m_Children.AddTail(node);
    }
    const fs::path saveDir = ToPath(mediashelf::GetNodeDataPath(g.layout, node));
    std::error_code ec;
    // A store path without its root is never made against the current folder.
    if (saveDir.is_absolute())
        fs::create_directories(saveDir / ToPath(g.layout.markerFolder), ec);
    if (!mediashelf::CheckSaveFolder(saveDir, nullptr, kHintPhoto))
        return 1;
    m_strSaveDir = FromPath(saveDir);
    // A single failure returns 0, so the rest of the run goes on. The name is noted for the list
    // in ShowBatchEnd.
    const auto failed = [&](const std::u16string& name) {
        ShowMessageWithHint(
            compat::ui::loadString(pictora::ids::kSaveFailed).c_str(), MB_OK | MB_ICONERROR, kHintPhoto, 0, nullptr);
        State().failedSaves.push_back(name);
        return 0;
    };
    // Names come from the phone: each must be one name inside its folder.
    std::u16string name = mediashelf::LastComponent(reply.m_picture.szName);
    if (name.empty() && index < folder.m_Rows.size())
        name = folder.m_Rows[index].name;
    // A picture made of raw pixels is kept as a bitmap.
    const PictureRow& source = folder.m_Rows[index];
    std::vector<std::uint8_t> bitmap;
    // No bytes but a valid thumbnail means the picture came as raw pixels. It is encoded as a
    // bitmap, so "a" is saved as "a.bmp".
    if (source.raw.empty() && source.thumb && source.thumb->IsValid()) {
        const QByteArray bmp = encodedAs(source.thumb->Image(), "BMP");
        if (bmp.isEmpty())
            return failed(name);
        bitmap.assign(bmp.begin(), bmp.end());
        name += u".bmp";
    }
    auto entry = ChildPath(saveDir, name);
    // Asks until the name fits inside the folder. Giving up counts as a failed save and does not
    // end the run.
    while (!entry) {
        // A name no file can have: the user gives another.
        mediashelf::CNameSelectDlg ask(nullptr, 0, 0, mediashelf::CNameSelectDlg::kModeName, false, {}, {});
        ask.m_strName = name;
        if (ask.DoModal() != IDOK)
            return failed(name);
        name = ask.m_strName;
        entry = ChildPath(saveDir, name);
    }
    const auto photoDir = ChildPath(ToPath(g.photoDir), folder.m_strKey);
    // Two paths belong to one picture: entry lies in the album's folder, while picture is the file
    // that holds the bytes. SetTargetFileInfo ties them together below.
    auto picture = photoDir ? ChildPath(*photoDir, name) : std::nullopt;
    if (!picture)
        return failed(name);
    fs::create_directories(*photoDir, ec);
    // A file of that name beside the user's pictures is the user's until
    // the user says otherwise, whether or not the album still lists it.
    if (fs::exists(fs::symlink_status(*picture, ec)) && !State().overwriteAll) {
        // The test looks at the directory entry without following it, so a link whose target is
        // gone also leads to this question.
        CReplaceConfirmDlg ask(this);
        // The choice for all pictures is offered only while more replies are to come.
        ask.m_bAllButtons = last ? 0 : 1;
        ask.m_strDstPath = FromPath(*picture).c_str();
        ask.m_strSrcPath = FromPath(*picture).c_str();
        // The dialog takes the size as an int, so a larger one is shown as the largest int.
        ask.m_nSrcSize = static_cast<int>(std::min<std::size_t>(bitmap.empty() ? source.raw.size() : bitmap.size(),
            static_cast<std::size_t>(std::numeric_limits<int>::max())));
        const std::uint32_t taken = folder.m_Rows[index].date;
        // A date of 0xFFFFFFFF, or any other that does not fit a signed 32-bit time, is passed as
        // 0.
        ask.m_lSrcTime = taken == 0xFFFFFFFFu || taken > 0x7FFFFFFFu ? 0 : static_cast<LONG>(taken);
        const auto answer = ask.DoModal();
        if (answer == CReplaceConfirmDlg::kReplaceAll) {
            // Later pictures of this run are replaced without asking; the next run starts with the
            // question again.
            State().overwriteAll = true;
        } else if (answer == CReplaceConfirmDlg::kSave) {
            // Saved under the name the user gave, keeping the picture's type.
            std::u16string chosen = mediashelf::LastComponent(static_cast<const char16_t*>(ask.m_strResultPath));
            // The type is added before the new paths are built, because the longer name is the one
            // that must be free.
            chosen = withTypeOf(chosen, name);
            entry = ChildPath(saveDir, chosen);
            picture = entry ? ChildPath(*photoDir, chosen) : std::nullopt;
            // The type added may make the name of another file, asked about
            // by nobody: that one stays too.
            if (!picture || fs::exists(fs::symlink_status(*picture, ec)))
                return failed(chosen);
            name = chosen;
        } else if (answer == CReplaceConfirmDlg::kSkip) {
            // Skipping lets the run go on. On the last picture it returns 1, and the caller then
            // shows the closing box only if something failed.
            return last ? 1 : 0;
        } else if (answer != CReplaceConfirmDlg::kReplace) {
            // Any other answer, such as closing the dialog, stops the run.
            return 1;
        }
    }
    // The encoded bitmap if one was made, otherwise the file's bytes as received.
    const std::vector<std::uint8_t>& bytes = bitmap.empty() ? source.raw : bitmap;
    // Without bytes nothing is written, and that counts as saved.
    if (!bytes.empty() && !writeWhole(*picture, bytes))
        return failed(name);
    saved = true;
    // One saved picture is enough for ShowBatchEnd to report success.
    State().nothingSaved = false;
    mediashelf::SetTargetFileInfo(FromPath(*entry), FromPath(*picture));
    const std::time_t now = std::time(nullptr);
    // The picture is entered under today's local date. tm counts years from 1900 and months from
    // 0, hence the additions below.
    std::tm local{};
    localtime_r(&now, &local);
    g.latest.Add(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, FromPath(*entry));
    g.latest.Save(LatestListFile(g));
    // A refused record costs the search this picture, not the download.
    mediashelf::SetPhotoRecord(*node, name, u"", u"", now);
    return 0;
}

int CAlbumViewBase::PendingUploads() const
{
    return State().pendingUploads;
}

namespace {

// The format bit a picture file is sent with as it is.
std::uint32_t fileFormatBit(const std::u16string& file)
{
    // Qt finds the format by reading the file, so a wrong extension does not mislead it. Formats
    // not named here give 0.
    const QByteArray format = QImageReader::imageFormat(QString::fromStdU16String(file)).toLower();
    if (format == "jpeg" || format == "jpg")
        return 0x4;
    if (format == "png")
        return 0x8;
    if (format == "gif")
        return 0x80;
    if (format == "bmp")
        return 0x2;
    return 0;
}

// The picture fitted, enlarged when smaller, into the phone's screen turned
// to lie as the picture lies (a square counts as lying wide).
QImage fittedToScreen(const QImage& picture, std::uint32_t width, std::uint32_t height)
{
    QSize box(static_cast<int>(width), static_cast<int>(height));
    // With a 240 by 320 screen, an 800 by 600 picture lies wide and the box does not, so the box
    // is turned to 320 by 240 and the picture fills it.
    const bool wide = picture.width() >= picture.height();
    if (wide != (box.width() >= box.height()))
        box.transpose();
    // A screen size with a zero in it gives no box to fit into, so the picture keeps its size.
    if (box.isEmpty())
        return picture;
    return picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// Warns that the phone restarts for this kind of change. The box gets the address of noRestartNote
// for its check mark, and once that is set the note stays away for all later calls.
void CAlbumViewBase::ShowRestartNote(std::uint32_t kind)
{
    if (!KindHasFunction(kind, picfun::kRestarts) || State().noRestartNote)
        return;
    SXMSGBOX extras;
    extras.flags = SXMB_CHECKBOX;
    extras.checkTextId = pictora::ids::kDontShowAgain;
    extras.checked = &State().noRestartNote;
    SxMessageBox(GetSafeHwnd(), pictora::ids::kRestartNote, 0, MB_OK | MB_ICONEXCLAMATION, &extras);
}

// Prepares one picture for sending without sending it. The picture is either the file as it stands
// or pixels converted to a format the kind takes. An empty record means there is nothing to send,
// and replace tells whether a picture on the phone would be overwritten.
mediashelf::OwnedRecord CAlbumViewBase::BuildUploadRequest(std::uint32_t kind, const std::u16string& file,
    const QImage* bitmap, bool& replace, const std::u16string& phoneName)
{
    replace = false;
    if (!KindHasFunction(kind, picfun::kUploads) && !KindHasFunction(kind, picfun::kUploads2))
        return {};
    IMG_CAP_INFO caps{};
    if (g_cap.GetImgCap(kind, &caps) < 0)
        return {};
    CPictureKind* entry = m_pictures.FindPictureKind(kind);
    CPictureFolder* folder = entry ? entry->CurrentFolder() : nullptr;
    if (!folder)
        return {};
    // A folder not read yet has no rows to compare names with, so it is listed from the phone
    // first.
    if (!folder->m_bListed) {
        SetCurrentFolder(kind, folder);
        ListFolderPictures(kind, folder, true);
    }
    const std::u16string name = phoneName.empty() ? ToPath(file).filename().u16string() : phoneName;
    int index = -1;
    // Kinds with bit 0x80000 skip the search for an equal name, so their upload is entered as a
    // new picture. For the others case does not matter and the first match counts.
    if (!(caps.dwFunctions & 0x80000)) {
        for (std::size_t i = 0; i < folder->m_Rows.size() && index < 0; ++i)
            if (compat::compareNoCase(folder->m_Rows[i].name, name) == 0)
                index = static_cast<int>(i);
    }
    auto record = NewLogoRequest(mediashelf::kOpModify, GetSafeHwnd());
    auto& picture = record->m_picture;
    std::uint32_t size = 0;
    std::error_code ec;
    // The file goes out unchanged only if the kind allows it, a file was named and no edited
    // bitmap was given.
    if ((caps.dwFormats & 0x10000000) && !file.empty() && !bitmap) {
        // The file itself: the engine reads it from the disk.
        const auto bytes = fs::file_size(ToPath(file), ec);
        // The request holds the size in 32 bits, so a larger file is refused.
        if (ec || bytes > 0xFFFFFFFFu)
            return {};
        size = static_cast<std::uint32_t>(bytes);
        picture.ota.nFormat = fileFormatBit(file);
        picture.ota.nDepth = 24;
        // Width and height are given as fitted into 48 by 48, not as the file's own: 1600 by 1200
        // becomes 48 by 36.
        const QSize shown = QImageReader(QString::fromStdU16String(file)).size().scaled(48, 48, Qt::KeepAspectRatio);
        picture.ota.nWidth = static_cast<std::uint32_t>(std::max(shown.width(), 0));
        picture.ota.nHeight = static_cast<std::uint32_t>(std::max(shown.height(), 0));
        picture.szFullPathName = file;
    } else {
        // A given picture (a crop) already has the size chosen for the phone.
        const QImage source = bitmap ? *bitmap : QImage(QString::fromStdU16String(file));
        if (source.isNull())
            return {};
        const QImage fitted = (bitmap ? source : fittedToScreen(source, caps.nWidth, caps.nHeight))
                                  .convertToFormat(QImage::Format_RGB32);
        QByteArray data;
        // The first match in the order of the tests below wins, not the lowest bit. A kind with
        // 0x4 and 0x8 gets a JPEG, and PNG is used when none of the others is offered.
        const std::uint32_t formats = caps.dwFormats & 0xFF;
        if (formats & 0x1) {
            // Raw pixels, top row first, 32 bits each.
            const auto width = static_cast<std::size_t>(fitted.width());
            data.resize(static_cast<qsizetype>(width * 4 * static_cast<std::size_t>(fitted.height())));
            for (int y = 0; y < fitted.height(); ++y)
                std::memcpy(data.data() + static_cast<std::size_t>(y) * width * 4, fitted.constScanLine(y), width * 4);
            picture.ota.nFormat = 1;
        } else if (formats & 0x4) {
            // Lower the quality until the picture fits the kind's limit.
            for (int quality = 90; quality >= 30; quality -= 10) {
                data = encodedAs(fitted, "JPEG", quality);
                if (caps.nMaxConvertSize == 0 || static_cast<std::uint32_t>(data.size()) <= caps.nMaxConvertSize)
                    break;
            }
            picture.ota.nFormat = 4;
        } else if (formats & 0x80) {
            // The encoder offers the formats of the table; a process that
            // filled none still has the public ones.
            if (g_nImgFmtCount == 0)
                InitialPublicImageFormatArray();
            DWORD length = 0;
            const auto bytes = CreateFileDataFromCBitmap(&fitted, length, CXIMAGE_FORMAT_GIF, 0);
            if (bytes)
                data = QByteArray(reinterpret_cast<const char*>(bytes.get()), static_cast<qsizetype>(length));
            picture.ota.nFormat = 0x80;
        } else if (formats & 0x2) {
            data = encodedAs(fitted, "BMP");
            picture.ota.nFormat = 2;
        } else if (formats & 0x8) {
            data = encodedAs(fitted, "PNG");
            picture.ota.nFormat = 8;
        }
        // Covers a failed encoder as well as a kind that offers none of these formats.
        if (data.isEmpty())
            return {};
        size = static_cast<std::uint32_t>(data.size());
        picture.ota.pImage = relay::HeapBytes::copyOf(data.constData(), static_cast<DWORD>(data.size()));
        picture.ota.nWidth = static_cast<std::uint32_t>(fitted.width());
        picture.ota.nHeight = static_cast<std::uint32_t>(fitted.height());
        picture.ota.nDepth = caps.nDepth;
    }
    if (!g_pQueue)
        return {};
    const bool fileSent = !picture.szFullPathName.empty();
    // A file sent as it is and a converted picture have separate limits. A limit of 0 means none,
    // and raw pixels are exempt.
    const std::uint32_t limit = fileSent ? caps.nMaxFileSize : caps.nMaxConvertSize;
    if (limit != 0 && size > limit && picture.ota.nFormat != 1) {
        std::u16string text = compat::ui::loadString(10052);
        char numbers[64];
        // Both numbers are in whole kilobytes, so a limit of 307200 bytes reads 300.
        std::snprintf(numbers, sizeof numbers, "%u|%u", limit / 1024, size >> 10);
        const std::string both(numbers);
        const auto bar = both.find('|');
        for (const std::string& value : {both.substr(0, bar), both.substr(bar + 1)}) {
            // Each replacement uses up one placeholder, so the first gets the limit and the next
            // the size. A text with fewer placeholders simply shows fewer numbers.
            const auto at = text.find(u"%ld");
            if (at != std::u16string::npos)
                text.replace(at, 3, compat::utf8ToUtf16(value));
        }
        ShowMessageWithHint(text.c_str(), MB_OK, kHintPhoto, 0, nullptr);
        return {};
    }
    // Comes after all checks, so the user is not warned about a restart for an upload that is then
    // refused.
    ShowRestartNote(kind);
    replace = index >= 0;
    // A new picture gets the index just past the table: 5 when the rows are 0 to 4. Its handle
    // below is 0.
    record->m_nIndex = index >= 0 ? index : static_cast<int>(folder->m_Rows.size());
    record->m_dwReserved = replace ? 1 : 0;
    picture.hHandle = index >= 0 ? folder->m_Rows[static_cast<std::size_t>(index)].handle : 0;
    picture.szName = name;
    picture.nLogoType = kind;
    picture.nFileSize = size;
    picture.ota.nSize = size;
    picture.szOrgFilePathName = file;
    return mediashelf::ownRecord(record.release());
}

// Sends the prepared uploads as one run. The count is set before it, because OnUploadReply counts
// down while the run is still going, and it returns to -1 afterwards whatever the outcome.
void CAlbumViewBase::RunUploads(JobList& jobs)
{
    State().pendingUploads = static_cast<int>(jobs.size());
    if (!jobs.empty())
        RunTransfer(&jobs, 2, true, 0, 0);
    State().pendingUploads = -1;
}

LRESULT CAlbumViewBase::OnUploadReply(CLogoCmdBlk& reply)
{
    // True once nothing is pending. The count stops at 0, and the idle value -1 is left alone and
    // gives false.
    const auto countDown = [this] {
        if (State().pendingUploads > 0)
            --State().pendingUploads;
        return State().pendingUploads == 0;
    };
    if (reply.m_nResult == 0) {
        // A failed upload is counted too, otherwise the ones after it could not reach 0 and the
        // done message would be missing.
        countDown();
        return -1;
    }
    const std::uint32_t kindId = reply.m_picture.nLogoType;
    CPictureKind* kind = m_pictures.FindPictureKind(kindId);
    CPictureFolder* folder = kind ? kind->CurrentFolder() : nullptr;
    // Without a handle and a name the reply cannot be matched to a row, so the table stays as it
    // is.
    if (folder && reply.m_picture.hHandle != 0 && !reply.m_picture.szName.empty()) {
        // The phone's answer names the picture: its row takes what it says.
        std::size_t index = folder->m_Rows.size();
        // Looks for a row of that name that has not been removed. index starts one past the end,
        // so if nothing matches, a new row is added there.
        for (std::size_t i = 0; i < folder->m_Rows.size(); ++i)
            if (!folder->m_Rows[i].removed
                && compat::compareNoCase(folder->m_Rows[i].name, reply.m_picture.szName) == 0)
                index = i;
        if (index == folder->m_Rows.size())
            folder->m_Rows.emplace_back();
        PictureRow& row = folder->m_Rows[index];
        row.handle = reply.m_picture.hHandle;
        row.permission = reply.m_picture.dwPermission;
        row.name = reply.m_picture.szName;
        row.size = reply.m_picture.nFileSize;
        row.date = reply.m_picture.tDate;
        row.takenDate = reply.m_picture.tDateTaken;
        row.flags = reply.m_picture.dwFlags;
        // The dimensions shown before belonged to the old picture.
        row.dimension.clear();
        // The reply now points at the row just filled, which is how ReadBackUpload finds it.
        reply.m_nIndex = static_cast<int>(index);
        m_strDrawnKey.clear();
        ReadBackUpload(kindId, *folder, reply);
    }
    IMG_CAP_INFO caps{};
    g_cap.GetImgCap(kindId, &caps);
    if (reply.m_picture.hHandle != 0 && (caps.dwOptions & 0x10000)) {
        // A kind whose pictures take effect after the phone restarts.
        if (reply.m_picture.ota.nSize > 0)
            ShowMessageWithHint(compat::ui::loadString(10523).c_str(), MB_OK, kHintPhoto, 0, nullptr);
    } else if (countDown()) {
        // Shown once for a whole run: with 3 uploads, on the reply that brings the count to 0.
        std::u16string text = compat::ui::loadString(2207);
        const std::u16string reminder = GetRemindMessage(ACTION_PHOTO, 1, 0);
        if (!reminder.empty())
            text += u"\n\n" + reminder;
        ShowMessageWithHint(text.c_str(), MB_OK | MB_ICONINFORMATION, kHintPhoto, 0, nullptr);
    }
    if (folder)
        KeepUploadedPicture(*folder, reply);
    return 0;
}

// Gets the uploaded picture into its row so the list can show it. Depending on the kind it reuses
// the data just sent or asks the phone for the picture; a kind with neither bit gets nothing. Both
// ways end in OnGetReply as an ordinary download reply.
void CAlbumViewBase::ReadBackUpload(std::uint32_t kind, const CPictureFolder& folder, const CLogoCmdBlk& reply)
{
    const auto index = static_cast<std::size_t>(reply.m_nIndex);
    if (index >= folder.m_Rows.size())
        return;
    const PictureRow& row = folder.m_Rows[index];
    if (KindHasFunction(kind, kRereadFromReply)) {
        // What was sent is the picture: handed back as its own reply,
        // without asking the phone.
        auto copy = NewLogoRequest(mediashelf::kOpGet, GetSafeHwnd());
        // Must not be 0, as OnGetReply would take the copy for a failed download.
        copy->m_nResult = 1;
        copy->m_nIndex = reply.m_nIndex;
        copy->m_picture.hHandle = row.handle;
        copy->m_picture.nLogoType = kind;
        copy->m_picture.nFileSize = row.size;
        copy->m_picture.ota = reply.m_picture.ota;
        if (copy->m_picture.ota.pImage.isNull() && !reply.m_picture.szFullPathName.empty()) {
            // A file sent as it is: its bytes, as far as the phone took them.
            std::ifstream in(ToPath(reply.m_picture.szFullPathName), std::ios::binary);
            // Reads no more than the size in the reply, and at most kMaxPixelBytes.
            std::vector<char> bytes(std::min<std::size_t>(reply.m_picture.ota.nSize, kMaxPixelBytes));
            if (in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) || in.gcount() > 0)
                copy->m_picture.ota.pImage = relay::HeapBytes::copyOf(bytes.data(), static_cast<DWORD>(in.gcount()));
            // Set to what was really read; a file that cannot be opened leaves 0.
            copy->m_picture.ota.nSize = copy->m_picture.ota.pImage.size();
        }
        // Set before the copy is posted: it tells OnGetReply to refresh the row without saving the
        // picture as a download.
        m_bRereadOnly = true;
        compat::postOwned(GetSafeHwnd(), WM_LOGO_REPLY, 0, std::move(copy));
    } else if (KindHasFunction(kind, kRereadFromPhone) && g_pQueue) {
        JobList jobs;
        jobs.push_back(PictureRowRequest(mediashelf::kOpGet, folder, index, kind));
        m_bRereadOnly = true;
        // The same flag covers this way, where the phone is asked for the single picture and no
        // progress is announced here.
        RunTransfer(&jobs, 1, false, 0, 0);
    }
}

// Keeps an uploaded picture on the PC as if it had been downloaded, so its cell can be drawn from
// the cache. The image comes from the sent bytes if the reply has them, otherwise from the file
// that was sent.
void CAlbumViewBase::KeepUploadedPicture(const CPictureFolder& folder, const CLogoCmdBlk& reply)
{
    const auto& ota = reply.m_picture.ota;
    QImage image;
    if (!ota.pImage.isNull()) {
        const std::size_t size = std::min<std::size_t>(ota.nSize, ota.pImage.size());
        // Format 1 has no file header to decode, so its pixels are copied by the given width and
        // height.
        image = ota.nFormat == 1 ? rawPixelsImage(ota)
                                 : QImage::fromData(ota.pImage.data(),
                                     static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max())));
    } else if (!reply.m_picture.szFullPathName.empty()) {
        image = QImage(QString::fromStdU16String(reply.m_picture.szFullPathName));
    }
    const std::u16string& name = reply.m_picture.szName;
    const auto photos = ChildPath(ToPath(State().photoDir), folder.m_strKey);
    const auto file = photos ? ChildPath(*photos, name) : std::nullopt;
    // An image that cannot be read, or a key or name that makes no valid path, leaves both the
    // folder and the cache untouched.
    if (image.isNull() || !file)
        return;
    std::error_code ec;
    fs::create_directories(*photos, ec);
    // A file of that name in the photo folder is the user's: it stays.
    if (!fs::exists(fs::symlink_status(*file, ec))) {
        // Converted first because JPEG holds no transparency. If encoding fails no file is
        // written, but the cell is still cached.
        const QByteArray jpeg = encodedAs(image.convertToFormat(QImage::Format_RGB888), "JPEG", 90);
        if (!jpeg.isEmpty())
            writeWhole(*file, std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()));
    }
    // Done even if a file of that name was already there and kept, so the cell shows what is now
    // on the phone.
    CachePictureCell(folder, name, image);
}
