/*
 * Carries out the phone side of the file manager, keeping a tree of folder and file objects and
 * turning commands into request records. A command typically takes an Operation, opens a session,
 * sends records through runRequest, hands the replies to OnFmgrTransferResult or
 * OnFmgrListingReply, and closes the session. They share m_bIdle: while it is true runRequest
 * sends nothing, so a failed or cancelled file stops the rest of a loop, whereas OpenFolder works
 * just then. Two lists own the objects, other pointers borrow them, and dropUnheldObjects frees
 * the unreachable ones once no operation runs.
 */
#include "modules/Dossola/handset/HandsetPane.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/win/Messages.h"
#include "compat/win/Paths.h"
#include "dossola_ids.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/handset/FileTypes.h"
#include "modules/Dossola/handset/MessageText.h"
#include "modules/Dossola/view/CFMProgressDlg.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <unordered_set>

namespace fs = std::filesystem;

namespace dossola {

namespace {

constexpr std::uint32_t kFlagPhoneMove = 0x01;
constexpr std::uint32_t kFlagTotalSpace = 0x08;
constexpr std::uint32_t kFlagFreeSpace = 0x10;
constexpr std::uint32_t kFlagRestartNote = 0x40000;
constexpr std::uint32_t kFlagBracketPerFile = 0x80000;
// Tested in the dwCheckFlag of a single folder or file, unlike the bits above, which belong to the
// phone's dwFmgrFlags.
constexpr std::uint32_t kCheckRestarts = 0x04;
constexpr int kMaxLevels = 1024;

// Silenced for the rest of the run of the program.
bool g_bRestartNoteSilenced = false;

// Models that show an uploaded file as a preview the user must save on the
// phone before it is stored.
bool previewsUploads()
{
    for (const char16_t* model : {u"SAGEM_MYX8", u"SAGEM_MYV76", u"SAGEM_MYX6_2", u"SAGEM_MYC5_2", u"SAGEM_MYC4_2",
             u"SAGEM_MY301X", u"SAGEM_MY401X"}) {
        if (Check_TL_ModelName(model))
            return true;
    }
    return false;
}

std::uint32_t fmgrFlags()
{
    return g_cap.dwFmgrFlags;
}

// Limits arrive as unsigned words in which all ones means none; read as signed, 0xFFFFFFFF becomes
// -1 and callers can test for that.
std::int64_t asSigned(std::uint32_t value)
{
    return std::int32_t(value);
}

std::vector<std::u16string> pcFolderNames(const std::u16string& folder)
{
    std::vector<std::u16string> names;
    std::error_code ec;
    // With the error code given, a folder that cannot be opened yields the end iterator, so the
    // list is empty and nothing is thrown.
    for (const auto& entry : fs::directory_iterator(fs::path(folder), ec))
        names.push_back(entry.path().filename().u16string());
    return names;
}

std::u16string trimBlanks(std::u16string_view text)
{
    // For "  a b " the first non-blank is at 2 and the last at 4, so 4 - 2 + 1 = 3 characters
    // remain: "a b". Blanks inside a name are kept, and a name of blanks becomes empty.
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string_view::npos)
        return {};
    return std::u16string(text.substr(first, text.find_last_not_of(u' ') - first + 1));
}

// A file object as a request carries it: without the entries of a listing.
ME_FMOBJ bareCopy(const ME_FMOBJ& object)
{
    ME_FMOBJ copy = object;
    copy.folders.clear();
    copy.files.clear();
    return copy;
}

// Tells the user that the phone restarts after the change, if the phone's flags or the caller's
// own finding say so. It gives true on each path, so it informs and does not ask. A ticked box
// silences it for later operations too.
bool restartNote(bool folderRestarts)
{
    if (!(fmgrFlags() & kFlagRestartNote) && !folderRestarts)
        return true;
    if (g_bRestartNoteSilenced)
        return true;
    bool ticked = false;
    SXMSGBOX extras;
    extras.flags = SXMB_CHECKBOX;
    extras.checked = &ticked;
    SxMessageBox(nullptr, dossola::ids::kRestartNote, 0, MB_OK | MB_ICONEXCLAMATION, &extras);
    if (ticked)
        g_bRestartNoteSilenced = true;
    return true;
}

std::int64_t fileUnixTime(const fs::path& path)
{
    std::error_code ec;
    const auto stamp = fs::last_write_time(path, ec);
    if (ec)
        return -1;
    // The file clock's epoch need not be 1970, so the stamp goes through to_sys before its seconds
    // are counted.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(stamp).time_since_epoch())
        .count();
}

} // namespace

bool IsEngineDataFile(const std::u16string& path)
{
    // A fresh object for this one question, so no folder resolved earlier influences the answer.
    // Loops keep an EngineDataFiles of their own instead and save the repeated resolving.
    return EngineDataFiles().Holds(path);
}

// Answers whether a path names a regular file somewhere below the temporary folder, with links in
// the folder part resolved. Whatever cannot be determined counts as no: an empty path, a missing
// file, a folder without an identity or a failed resolution.
bool EngineDataFiles::Holds(const std::u16string& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    const fs::path file(path);
    // symlink_status does not follow a link, so a link fails this test even when it leads to a
    // regular file. The step below that joins the real folder and the bare name relies on it.
    if (!fs::is_regular_file(fs::symlink_status(file, ec)))
        return false;
    // A regular file is no link: its real path is its folder's real path
    // and its own name.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    // The folder's real path is kept while the name still leads to the same
    // folder: a link along it turned elsewhere makes it be resolved again.
    const std::optional<compat::FileIdentity> now = compat::fileIdentity(folder);
    if (!now)
        return false;
    if (!m_folderKnown || folder != m_folder || *now != m_folderIdentity) {
        // Cleared before resolving, so that a failure cannot leave the new real folder paired with
        // the old name and identity. The flag returns once the three values belong together.
        m_folderKnown = false;
        m_realFolder = fs::weakly_canonical(folder, ec);
        if (ec)
            return false;
        m_folder = folder;
        m_folderIdentity = *now;
        m_folderKnown = true;
    }
    // The temporary folder is resolved once for the life of the object; after a failure it is
    // emptied so that the next call tries again.
    if (m_temp.empty()) {
        m_temp = fs::weakly_canonical(compat::tempFolder(), ec);
        if (ec) {
            m_temp.clear();
            return false;
        }
    }
    const fs::path real = m_realFolder / file.filename();
    // The paths are compared component by component, not as text: with a temporary folder /tmp,
    // /tmp/a/x matches, while /tmpfoo/x differs at its first component. The second condition asks
    // for at least one component below the folder, so the folder itself does not pass.
    const auto [end, rest] = std::mismatch(m_temp.begin(), m_temp.end(), real.begin(), real.end());
    return end == m_temp.end() && rest != real.end();
}

// Writes a listed file to the PC through a pending file in the target's own folder and gives it
// the target's name as the last step. A failure before that step returns with nothing published,
// so a half-written file does not appear under the name the user chose.
bool SaveListedFile(
    const ME_FMOBJ& file, const fs::path& target, std::string_view tempPrefix, EngineDataFiles& engineFiles)
{
    compat::PendingFile pending(target.parent_path(), tempPrefix);
    if (!pending)
        return false;
    bool written = false;
    // Bytes in the record take precedence. A size of 0 also goes this way, so an empty file is
    // made without looking for a data file. Otherwise the bytes come from the path in the record,
    // which must first pass Holds.
    if (!file.pData.isNull() || file.nFileSize == 0)
        written = compat::writeAll(pending.fd(), file.pData.data(), file.pData.size());
    else if (engineFiles.Holds(file.sDataFilePath))
        written = compat::copyFileInto(fs::path(file.sDataFilePath), pending.fd());
    if (!written)
        return false;
    // The phone's time is seconds since 1970, unsigned; all ones is none.
    if (file.tDate != 0xFFFFFFFFu)
        pending.setModified(std::int64_t(file.tDate));
    pending.setMode(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    return pending.publishAs(target);
}

HandsetPane::HandsetPane(CDossolaDoc* doc)
    : m_doc(doc)
    , m_checks(doc)
{
    // The checks get the address of the pane's own answer, so hints raised there and hints raised
    // here share one remembered answer.
    m_checks.hintAnswer = &m_nHintAnswer;
}

HandsetPane::~HandsetPane()
{
    // Done in the body, while the members that WindowProc reaches still exist; they are destroyed
    // after it.
    DestroyWindow();
}

bool HandsetPane::Create()
{
    return CreateMessageOnly(u"VxHandsetPane") != FALSE;
}

bool HandsetPane::IsHandsetReady() const
{
    // The root is part of the test: between the connection and the first listing the phone counts
    // as open, yet there is no folder to work in.
    return m_bPhoneOpened && !g_bRestartPhone && m_pRootFolder;
}

void HandsetPane::changed()
{
    // The row names are copied only where a check reads them
    // (updateCheckState): a batch changes the pane once per file.
    m_checks.state.currentFolder = m_pCurFolder;
    m_checks.state.selectedItemChildren = m_pSelectedFolder ? int(m_pSelectedFolder->children.size()) : 0;
    if (onChanged)
        onChanged();
}

// The full form of what changed() does, with the row names copied as well. Upload, RenameFile and
// NewFolder call it right before their checks, since the names kept from an earlier check may be
// out of date.
void HandsetPane::updateCheckState()
{
    m_checks.state.currentFolder = m_pCurFolder;
    m_checks.state.rowNames.clear();
    for (const CHandSetFile* row : m_rows)
        m_checks.state.rowNames.push_back(row->obj.strName);
    m_checks.state.selectedItemChildren = m_pSelectedFolder ? int(m_pSelectedFolder->children.size()) : 0;
}

// The result is a separate list in display order, so a caller can clear the selection marks while
// it walks through it.
std::vector<CHandSetFile*> HandsetPane::SelectedRows() const
{
    std::vector<CHandSetFile*> selected;
    for (CHandSetFile* row : m_rows)
        if (row->selected)
            selected.push_back(row);
    return selected;
}

void HandsetPane::SelectRows(const std::vector<std::u16string>& names)
{
    // Sets the mark on every row, so rows not named lose theirs. Names must match exactly,
    // including case.
    for (CHandSetFile* row : m_rows)
        row->selected = std::find(names.begin(), names.end(), row->obj.strName) != names.end();
}

void HandsetPane::DeselectAllRows()
{
    for (CHandSetFile* row : m_rows)
        row->selected = false;
}

void HandsetPane::OpenFmgrSession()
{
    // Clearing m_bIdle is what lets runRequest send; it also makes OpenFolder return at once until
    // the session is closed.
    m_bIdle = false;
    PostFmgrRecord(MakeFmgrRecord(kFmgrBegin, m_hWnd));
}

void HandsetPane::CloseFmgrSession()
{
    // The flag is set here and not when the phone answers, so the next runRequest of a running
    // loop already returns nothing.
    m_bIdle = true;
    PostFmgrRecord(MakeFmgrRecord(kFmgrEnd, m_hWnd));
}

// Receives the records the relay posts back. lParam carries ownership: it is adopted into a
// unique_ptr of the right type, so a record is freed even when its command is ignored here. Other
// messages go to the base class.
LRESULT HandsetPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_FMGR_REPLY)
        return CWnd::WindowProc(message, wParam, lParam);
    if (!lParam)
        return 0;
    // The kind in the first word is read before adopting, because the two record types must be
    // freed as what they are.
    if (*reinterpret_cast<const DWORD*>(lParam) == relay::kKindReflash) {
        compat::adoptPosted<CReflashCmdBlk>(lParam);
        return 0;
    }
    auto record = compat::adoptPosted<CFmgrCmdBlk>(lParam);
    switch (record->m_nCmd) {
    case kFmgrGet:
    case kFmgrGetCache:
        // The same two commands fetch files and folders; the type of the source object decides
        // which handler understands the reply.
        if (record->m_src.objType == kObjFile)
            OnFmgrTransferResult(std::move(record));
        else if (record->m_src.objType == kObjFolder)
            OnFmgrListingReply(std::move(record));
        break;
    case kFmgrTotalSpace:
    case kFmgrFreeSpace:
        OnFmgrListingReply(std::move(record));
        break;
    default:
        break; // brackets and the rest: freed unread
    }
    return 0;
}

INT_PTR HandsetPane::RunDialog(CFMRequestDlg& dialog)
{
    return dialog.DoModal();
}

// Runs one request in a modal dialog and returns the reply that the dialog collected, or null when
// there was none. Callers must test for null: it also comes back at once, with cancelled false,
// when the session has already ended.
std::unique_ptr<CFmgrCmdBlk> HandsetPane::runRequest(const Run& run, bool* cancelled)
{
    if (cancelled)
        *cancelled = false;
    // A failure or a cancel earlier in the loop ended the session.
    if (m_bIdle)
        return nullptr;
    std::unique_ptr<CFMRequestDlg> own;
    CFMRequestDlg* dialog = nullptr;
    // Within a FileBatch, visible file transfers share one dialog, made at the first file and
    // reused for the following ones. Requests outside a batch, or without a file count, get a
    // dialog of their own that dies with this call.
    if (run.fileDialog && run.visible && run.total > 0 && m_fileBatch) {
        if (!m_batchDialog) {
            m_batchDialog = std::make_unique<CFMFileProgressDlg>();
            m_batchDialog->ServeBatch();
        }
        dialog = m_batchDialog.get();
    } else {
        if (run.fileDialog)
            own = std::make_unique<CFMFileProgressDlg>();
        else
            own = std::make_unique<CFMProgressDlg>();
        dialog = own.get();
    }
    dialog->m_nOperation = run.op;
    dialog->m_nSessionType = run.sessionType;
    dialog->m_nOperType = run.operType;
    dialog->m_bUpload = run.upload;
    dialog->m_bVisible = run.visible ? 1 : 0;
    // The dialog receives copies, so it does not depend on the caller's objects; a missing side is
    // filled with an empty object carrying the usual defaults.
    dialog->m_objSource = run.source ? *run.source : NewFmObj();
    dialog->m_objDest = run.destination ? *run.destination : NewFmObj();
    dialog->m_nIndex = run.index;
    dialog->m_nTotal = run.total;
    dialog->m_pHandSetView = this;
    // A shared dialog hands over only what this run's request brings.
    dialog->m_pReply.reset();
    const INT_PTR result = RunDialog(*dialog);
    if (cancelled)
        *cancelled = result == IDCANCEL;
    return std::move(dialog->m_pReply);
}

// Marks a run of files that share a progress dialog and the resolved data folder. m_outer is set
// from the flag before the body raises it, so a batch opened inside another knows that it is not
// the outer one and leaves the shared state alone when it ends.
HandsetPane::FileBatch::FileBatch(HandsetPane& pane)
    : m_pane(pane)
    , m_outer(!pane.m_fileBatch)
{
    m_pane.m_fileBatch = true;
    // What a batch resolved is not trusted by the next one.
    if (m_outer)
        m_pane.m_batchDataFiles = EngineDataFiles();
}

HandsetPane::FileBatch::~FileBatch()
{
    if (!m_outer)
        return;
    m_pane.m_fileBatch = false;
    // The dialog must still exist for FinishBatch, so it is released afterwards; without a visible
    // file there was none to finish.
    if (m_pane.m_batchDialog)
        m_pane.m_batchDialog->FinishBatch();
    m_pane.m_batchDialog.reset();
}

// Counts the commands in progress, nested ones included: Upload may call OpenFolder, which takes
// its own. While the count is above zero, objects are not freed, so pointers held on a command's
// stack stay valid across its dialogs.
HandsetPane::Operation::Operation(HandsetPane& pane)
    : m_pane(pane)
{
    ++m_pane.m_operations;
}

HandsetPane::Operation::~Operation()
{
    // The outermost command carries out the clean-up that was put off while it ran.
    if (--m_pane.m_operations == 0 && m_pane.m_dropPending)
        m_pane.dropUnheldObjects();
}

void HandsetPane::TransferCancelled()
{
    // With the pane idle, the remaining runs of the loop return null without a dialog.
    m_bIdle = true;
    if (m_doc)
        m_doc->ClearClipFlags();
    DeselectAllRows();
}

// -- folders

void HandsetPane::OnEngineConnect(bool up)
{
    // When the link goes down, the rows and the root's children are dropped and the phone counts
    // as closed. When it comes up, a modified cache is refreshed in a dialog first; otherwise the
    // root is requested, but not again if the phone was already open.
    const Operation operation(*this);
    if (!up || !m_bPhoneOpened)
        m_bRootAnswered = false;
    if (!up) {
        m_bPhoneOpened = false;
        if (m_pRootFolder)
            m_pRootFolder->children.clear();
        m_rows.clear();
        changed();
        // The Operation above is still counted, so this call merely notes the wish, and the
        // objects go when that Operation ends.
        dropUnheldObjects();
        return;
    }
    if (GetCacheModify()) {
        CFMProgressDlg dialog;
        dialog.SetRefreshOnly();
        dialog.m_nTotal = 0;
        dialog.m_pHandSetView = this;
        RunDialog(dialog);
        return;
    }
    if (!m_bPhoneOpened) {
        RequestRootListing();
        // listingReply ignores replies while this is false. Setting it after the request is early
        // enough, because the answer comes as a posted message and not during the call.
        m_bPhoneOpened = true;
    }
}

// Asks the cache for the root without a dialog and returns before the answer is there. The request
// is a folder object without a name; the reply comes through WindowProc, where listingReply builds
// a new root from a source whose name is empty.
void HandsetPane::RequestRootListing()
{
    if (m_doc)
        m_doc->ClearPcCutMarks();
    m_rows.clear();
    if (m_pRootFolder)
        m_pRootFolder->children.clear();
    m_pSelectedFolder = nullptr;
    auto record = MakeFmgrRecord(kFmgrGetCache, m_hWnd);
    record->m_src.objType = kObjFolder;
    PostFmgrRecord(std::move(record));
    changed();
    dropUnheldObjects();
}

void HandsetPane::OpenFolder(CHandSetFolder* folder)
{
    // Shows a folder, with null meaning the root, and asks the phone for it unless it was listed
    // before. It does nothing while a session is open, which is why commands that refresh set
    // m_bIdle to true beforehand.
    const Operation operation(*this);
    if (!m_bIdle || !IsHandsetReady())
        return;
    m_rows.clear();
    m_pSelectedFolder = folder ? folder : m_pRootFolder;
    m_pCurFolder = m_pSelectedFolder;
    // A folder read earlier is shown from its kept objects and costs no request; Refresh clears
    // the flag to get past this.
    if (m_pCurFolder->listed) {
        RefillFileList(m_pCurFolder);
        return;
    }
    m_pCurFolder->listed = true;
    OpenFmgrSession();
    ME_FMOBJ source = m_pCurFolder->obj;
    // The root is asked for in the same shape as in RequestRootListing, as a folder object without
    // a name, and not by what the old root object holds.
    if (m_pCurFolder == m_pRootFolder) {
        source = NewFmObj();
        source.objType = kObjFolder;
    }
    source.folders.clear();
    source.files.clear();
    auto reply
        = runRequest({.op = kFmgrGet, .source = &source, .sessionType = 0, .operType = 1, .visible = true, .total = 0});
    // Remembered because the reply may replace m_pCurFolder: a listing of the root makes a new
    // root object. The listed flag to take back is the one set on the object opened here.
    CHandSetFolder* opened = m_pCurFolder;
    const bool listed = reply && reply->m_nResult;
    if (reply)
        OnFmgrListingReply(std::move(reply));
    // A failed listing is asked for again next time, not shown empty.
    if (!listed)
        opened->listed = false;
    // The session ends before the space is asked for, since QueryHandsetSpace opens and closes one
    // of its own.
    CloseFmgrSession();
    if (opened != m_pRootFolder)
        QueryHandsetSpace();
    changed();
}

void HandsetPane::Refresh()
{
    const Operation operation(*this);
    if (!IsHandsetReady() || !m_pCurFolder)
        return;
    if (m_doc)
        m_doc->ClearClipFlags();
    // Cleared first, so that OpenFolder goes to the phone. If a session is open and OpenFolder
    // returns early, the folder stays unlisted and is read the next time it is opened.
    m_pCurFolder->listed = false;
    OpenFolder(m_pCurFolder);
    QueryHandsetSpace();
}

// Asks for the figures the phone can report, without a dialog or waiting. Both count as unknown
// until their replies reach OnFmgrListingReply; the closing record is queued behind the questions.
void HandsetPane::QueryHandsetSpace()
{
    const std::uint32_t flags = fmgrFlags();
    if (!(flags & (kFlagTotalSpace | kFlagFreeSpace)) || !IsHandsetReady() || !m_pCurFolder)
        return;
    m_bTotalSpaceKnown = m_bFreeSpaceKnown = false;
    OpenFmgrSession();
    for (const auto& [bit, op] :
        {std::pair{kFlagTotalSpace, kFmgrTotalSpace}, std::pair{kFlagFreeSpace, kFmgrFreeSpace}}) {
        if (!(flags & bit))
            continue;
        auto record = MakeFmgrRecord(op, m_hWnd);
        record->m_src.hHandle = m_pCurFolder->obj.hHandle;
        PostFmgrRecord(std::move(record));
    }
    CloseFmgrSession();
}

void HandsetPane::PropagateSpace(CHandSetFolder* folder, std::uint64_t value, bool total)
{
    // The figures hold for a whole storage, so the folders above get them too: from root > Card >
    // Music, both Music and Card are written and the climb ends before the root.
    for (int level = 0; folder && level < kMaxLevels; ++level) {
        if (level > 0 && !folder->parent)
            break; // the root keeps no figures of its own
        (total ? folder->obj.dwDiskSpace : folder->obj.dwDiskFreeSpace) = value;
        folder = folder->parent;
    }
}

// Makes the pane's own object for a folder and leaves it to the caller to enter it among the
// parent's children. An object without a name becomes the new root, already marked as listed; the
// old root stays in the owning list until dropUnheldObjects finds it unreachable.
CHandSetFolder* HandsetPane::makeFolderObject(CHandSetFolder* parent, const ME_FMOBJ& object)
{
    auto folder = std::make_unique<CHandSetFolder>();
    folder->obj = object;
    folder->obj.folders.clear();
    folder->obj.files.clear();
    if (object.strName.empty()) {
        folder->parent = nullptr;
        folder->listed = true;
        m_pRootFolder = folder.get();
    } else {
        folder->parent = parent ? parent : m_pRootFolder;
    }
    // The list holds unique_ptrs, so the address returned stays the same however the list grows.
    m_listFolderObjs.push_back(std::move(folder));
    return m_listFolderObjs.back().get();
}

// Makes a row that knows its folder but is not yet in that folder's files: each caller pushes the
// returned pointer itself.
CHandSetFile* HandsetPane::addFileRow(CHandSetFolder* folder, ME_FMOBJ object)
{
    auto file = std::make_unique<CHandSetFile>();
    file->obj = std::move(object);
    file->obj.folders.clear();
    file->obj.files.clear();
    file->folder = folder;
    m_listRows.push_back(std::move(file));
    return m_listRows.back().get();
}

// Rebuilds the displayed rows from the folder's files, so changes made to files become visible
// here. Rows of equal name keep their order, and null leaves an empty list.
void HandsetPane::RefillFileList(CHandSetFolder* folder)
{
    m_rows.clear();
    if (folder)
        m_rows = folder->files;
    std::stable_sort(m_rows.begin(), m_rows.end(),
        [](const CHandSetFile* a, const CHandSetFile* b) { return a->obj.strName < b->obj.strName; });
    changed();
}

void HandsetPane::OnFmgrListingReply(std::unique_ptr<CFmgrCmdBlk> record)
{
    if (!record)
        return;
    switch (record->m_nCmd) {
    case kFmgrGet:
    case kFmgrGetCache:
        listingReply(*record);
        break;
    case kFmgrTotalSpace:
    case kFmgrFreeSpace:
        // A failed figure is passed over in silence, so the space simply stays unknown.
        if (record->m_nResult && m_pCurFolder) {
            const bool total = record->m_nCmd == kFmgrTotalSpace;
            PropagateSpace(m_pCurFolder, record->m_src.dwDiskSpace, total);
            (total ? m_bTotalSpaceKnown : m_bFreeSpaceKnown) = true;
        }
        break;
    default:
        break;
    }
}

void HandsetPane::listingReply(CFmgrCmdBlk& record)
{
    // A reply that was still on its way when the phone went is dropped, so it cannot fill the tree
    // again.
    if (!m_bPhoneOpened || g_bRestartPhone)
        return;
    m_bNoSuccessMsg = record.m_nResult == 0;
    if (!record.m_nResult) {
        ShowHint(LoadText(dossola::ids::kDownloadFailed), &m_nHintAnswer);
        return;
    }
    CHandSetFolder* target = m_pSelectedFolder ? m_pSelectedFolder : m_pRootFolder;
    ME_FMOBJ& source = record.m_src;
    // No name means the root: a new root object becomes both the shown and the selected folder. A
    // named source fills the selected folder in place, so pointers to that folder stay good.
    if (source.strName.empty()) {
        target = makeFolderObject(nullptr, source);
        m_pCurFolder = target;
        m_pSelectedFolder = target;
        m_bRootAnswered = true;
    } else if (target) {
        m_pCurFolder = target;
        // A reply without a list of extra types keeps the one already known for the folder.
        if (!source.allowedFiles.empty())
            target->obj.allowedFiles = source.allowedFiles;
    }
    if (!target)
        return;
    // Only the pointers go here; the old child objects stay owned and are freed at the end if
    // nothing reaches them.
    target->children.clear();
    // The relay hands the entries over last first; show them in order.
    for (const auto& entry : source.folders) {
        // A name from the phone names one folder; anything else is not shown.
        if (!entry || !(entry->dwPermission & kPermListed) || !IsOneComponent(entry->strName))
            continue;
        CHandSetFolder* folder = makeFolderObject(target, *entry);
        const std::u16string shown = FolderDisplayName(folder->obj.strName);
        // Inserting before the first greater name keeps the children sorted as they arrive: with A
        // and C present, B goes before C. Equal names go behind the ones already there.
        const auto at = std::find_if(target->children.begin(), target->children.end(),
            [&](const CHandSetFolder* c) { return FolderDisplayName(c->obj.strName) > shown; });
        target->children.insert(at, folder);
    }
    m_pCurFolder->files.clear();
    m_rows.clear();
    for (auto& entry : source.files) {
        if (!entry || !(entry->dwPermission & kPermListed) || !IsOneComponent(entry->strName))
            continue;
        CHandSetFile* file = addFileRow(m_pCurFolder, std::move(*entry));
        // The emptied object goes now, not with the list: a folder of
        // 20,000 files would hold both at once.
        entry.reset();
        m_pCurFolder->files.push_back(file);
    }
    source.folders.clear();
    source.files.clear();
    if (record.m_nCmd == kFmgrGetCache)
        m_bCacheListing = true;
    RefillFileList(m_pCurFolder);
    // A folder listed again would otherwise keep every folder and row it
    // ever had.
    dropUnheldObjects();
}

// Frees the folders and rows that nothing can reach any more. It starts from the pane's own
// pointers, the shown rows, the clipboard and whatever the window reports, follows their links,
// and then erases every owned object it did not meet. A new member that points at a folder or row
// has to be added to these starting points, or it may be left dangling.
void HandsetPane::dropUnheldObjects()
{
    // While an edit is open the window still shows the old items; a batch's
    // objects are held on its stack.
    if (m_operations > 0 || m_bNewFolderPending || m_bTreeLabelEdit || m_bListLabelEdit || m_fileBatch
        || m_bBatchRunning || m_savedItems) {
        // The wish is remembered; the end of the last Operation calls this again.
        m_dropPending = true;
        return;
    }
    m_dropPending = false;
    std::unordered_set<const CHandSetFolder*> folders;
    std::unordered_set<const CHandSetFile*> rows;
    std::vector<const CHandSetFolder*> folderQueue;
    std::vector<const CHandSetFile*> rowQueue;
    const auto holdFolder = [&](const CHandSetFolder* folder) {
        // insert reports whether the object is new, so each one is queued once and the links from
        // parent to child and back do not loop for ever.
        if (folder && folders.insert(folder).second)
            folderQueue.push_back(folder);
    };
    const auto holdRow = [&](const CHandSetFile* row) {
        if (row && rows.insert(row).second)
            rowQueue.push_back(row);
    };
    for (const CHandSetFolder* folder :
        {m_pRootFolder, m_pCurFolder, m_pSelectedFolder, m_pCutFolder, m_pClipFolder, m_pDragFolder})
        holdFolder(folder);
    holdFolder(m_checks.state.currentFolder);
    for (const CHandSetFile* row : m_rows)
        holdRow(row);
    if (m_doc)
        for (const CHandSetFile* row : m_doc->m_listHandsetClip)
            holdRow(row);
    holdRow(m_pendingDownload);
    holdRow(m_pendingRename);
    if (collectWindowHolds) {
        // The window fills in the objects its own items point at; without them, an item could
        // refer to a freed object.
        WindowHolds holds;
        collectWindowHolds(holds);
        for (const CHandSetFolder* folder : holds.folders)
            holdFolder(folder);
        for (const CHandSetFile* row : holds.rows)
            holdRow(row);
    }
    // A kept object keeps what it points at: a folder kept for an old
    // listing still reads its parent, its siblings and its rows.
    while (!folderQueue.empty() || !rowQueue.empty()) {
        if (!rowQueue.empty()) {
            const CHandSetFile* row = rowQueue.back();
            rowQueue.pop_back();
            holdFolder(row->folder);
            continue;
        }
        const CHandSetFolder* folder = folderQueue.back();
        folderQueue.pop_back();
        holdFolder(folder->parent);
        for (const CHandSetFolder* child : folder->children)
            holdFolder(child);
        for (const CHandSetFile* row : folder->files)
            holdRow(row);
    }
    std::erase_if(m_listRows, [&](const std::unique_ptr<CHandSetFile>& row) { return !rows.contains(row.get()); });
    std::erase_if(m_listFolderObjs,
        [&](const std::unique_ptr<CHandSetFolder>& folder) { return !folders.contains(folder.get()); });
}

// -- results of file operations

void HandsetPane::OnFmgrTransferResult(std::unique_ptr<CFmgrCmdBlk> record)
{
    // Applies the phone's answer to a file operation to the pane's objects and reports failures.
    // It relies on what the command noted before: m_pendingRename for a rename, m_pendingDownload
    // and m_savedItems for a move to the PC.
    if (!record)
        return;
    CFmgrCmdBlk& r = *record;
    const bool ok = r.m_nResult != 0;
    m_bNoSuccessMsg = !ok;
    // Closing sets m_bIdle, so the remaining runs of the calling loop come back empty.
    if (!ok)
        CloseFmgrSession(); // no further file goes out
    switch (r.m_nCmd) {
    case kFmgrGet:
        if (ok) {
            const bool saved = saveDownloadedFile(r.m_src);
            // Only a file that was written to the PC enters the list, because MoveHandsetClipToPc
            // deletes from the phone what it finds there.
            if (saved && m_savedItems && m_pendingDownload)
                m_savedItems->push_back(const_cast<CHandSetFile*>(m_pendingDownload));
        } else {
            ShowHint(
                LoadText(r.m_nLastError == kErrDrm ? dossola::ids::kDrmRefused : dossola::ids::kFileDownloadFailed),
                &m_nHintAnswer);
        }
        break;
    case kFmgrSet:
        // Upload reads this after each file to learn whether the phone confirmed that very file.
        m_lastUploadOk = ok;
        if (ok) {
            uploadSucceeded(r);
        } else if (r.m_nLastError == kErrProtected) {
            ShowString(dossola::ids::kCopyProtect, MB_OK | MB_ICONEXCLAMATION);
        } else {
            std::u16string text;
            switch (r.m_nLastError) {
            case kErrMemory:
                text = LoadText(dossola::ids::kMemoryLow);
                break;
            case kErrNameExists:
                text = FormatString(dossola::ids::kNameOnHandset, {r.m_src.strName});
                break;
            case kErrStorage:
                text = LoadText(dossola::ids::kStorageExceeded);
                break;
            default:
                text = LoadText(dossola::ids::kUploadFailedText);
                break;
            }
            ShowHint(text, &m_nHintAnswer);
        }
        break;
    case kFmgrRemove:
        if (ok) {
            // The file is gone from the phone: it leaves every folder that
            // lists it, the one shown and any held from an earlier listing.
            for (auto& folder : m_listFolderObjs)
                std::erase_if(folder->files, [&](const CHandSetFile* f) {
                    // Handle and name must both agree. Just the pointers leave the folders; the
                    // row object lives on until it is unreachable, so the caller's list of rows
                    // stays valid.
                    return f->obj.hHandle == r.m_src.hHandle && f->obj.strName == r.m_src.strName;
                });
        } else {
            std::u16string text;
            switch (r.m_nLastError) {
            case 64:
                text = GetRemindMessage(ACTION_GENERAL, ACTION_BY_NUMBER, 71);
                break;
            case kErrRights:
                text = LoadText(dossola::ids::kDrmRefused);
                break;
            case kErrProtected:
                text = LoadText(dossola::ids::kProtectedItem);
                break;
            case kErrDrm:
                text = LoadText(dossola::ids::kStorageExceeded) + u"\n\n" + LoadText(dossola::ids::kProtectedItem);
                break;
            default:
                text = LoadText(dossola::ids::kRemoveFailed);
                break;
            }
            // The reminder text fetched for error 64 may be empty, and then the general message
            // takes its place.
            if (text.empty())
                text = LoadText(dossola::ids::kRemoveFailed);
            ShowHint(text, &m_nHintAnswer);
        }
        break;
    case kFmgrRename:
        // The phone has the last word on the name and may hand back another handle, so both come
        // from the reply; a name that is not one component is not taken over.
        if (ok && m_pendingRename && IsOneComponent(r.m_src.strName)) {
            m_pendingRename->obj.strName = r.m_src.strName;
            m_pendingRename->obj.hHandle = r.m_src.hHandle;
        } else if (!ok) {
            ShowHint(LoadText(dossola::ids::kRenameFileFailed), &m_nHintAnswer);
        }
        break;
    case kFmgrPhoneCopy:
    case kFmgrPhoneMove:
        if (ok)
            sameNameUpdate(r.m_src);
        else
            ShowHint(LoadText(dossola::ids::kCopyFailed), &m_nHintAnswer);
        break;
    default:
        break;
    }
    if (!ok)
        m_bNoSuccessMsg = true;
    changed();
}

void HandsetPane::uploadSucceeded(const CFmgrCmdBlk& record)
{
    if (!m_pCurFolder)
        return;
    FMGR_CAP_INFO info{};
    // The policy decides what happens to a name already listed. 0 leaves the existing row alone, 1
    // adds a second row, 2 overwrites the row; with no match all three add one. Without the
    // phone's record the value is -1 and nothing is added.
    const std::int64_t policy = g_cap.GetFmgrCap(&info) ? std::int64_t(info.nSameNamePolicy) : -1;
    const ME_FMOBJ& source = record.m_src;
    const auto now = std::int64_t(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    bool found = false;
    for (CHandSetFile* file : m_pCurFolder->files) {
        if (file->obj.strName != source.strName)
            continue;
        found = true;
        if (policy == 2) {
            file->obj = source;
            // A row describes a file and need not hold its contents, so the bytes that came with
            // the record are released.
            file->obj.pData.reset();
            file->obj.pExtraData.reset();
            file->obj.tDate = std::uint32_t(now);
        }
    }
    if (found && policy == 2) {
        RefillFileList(m_pCurFolder);
        return;
    }
    // A new row must also pass the two conditions a listing applies: the listed permission and a
    // name of one component.
    const bool add = (policy == 1 || policy == 2 || (policy == 0 && !found)) && (source.dwPermission & kPermListed)
        && IsOneComponent(source.strName);
    if (add) {
        ME_FMOBJ added = source;
        added.pData.reset();
        added.pExtraData.reset();
        added.tDate = std::uint32_t(now);
        m_pCurFolder->files.push_back(addFileRow(m_pCurFolder, added));
    }
    RefillFileList(m_pCurFolder);
}

// After a copy or move on the phone, the first row of that name takes the new object; if there is
// none, a row is added. Unlike uploadSucceeded, it does not ask for the same-name policy.
void HandsetPane::sameNameUpdate(const ME_FMOBJ& source)
{
    if (!m_pCurFolder)
        return;
    for (CHandSetFile* file : m_pCurFolder->files)
        if (file->obj.strName == source.strName) {
            file->obj = source;
            RefillFileList(m_pCurFolder);
            return;
        }
    if (IsOneComponent(source.strName))
        m_pCurFolder->files.push_back(addFileRow(m_pCurFolder, source));
    RefillFileList(m_pCurFolder);
}

// Checks the received data and then writes it to the PC folder shown. Either failure sets
// m_bNoSuccessMsg, which keeps the caller from announcing success.
bool HandsetPane::saveDownloadedFile(const ME_FMOBJ& file)
{
    if (!m_checks.CheckDownloadedData(file)) {
        m_bNoSuccessMsg = true;
        return false;
    }
    const fs::path folder(m_doc ? m_doc->m_strPCFolder : std::u16string());
    // Outside a batch this one-time object resolves the folders anew; within a batch the shared
    // one spares that work for every further file.
    EngineDataFiles single;
    const bool written
        = SaveListedFile(file, folder / fs::path(file.strName), "fmd", m_fileBatch ? m_batchDataFiles : single);
    if (!written) {
        ShowString(dossola::ids::kDownloadFailed, MB_OK | MB_ICONEXCLAMATION);
        m_bNoSuccessMsg = true;
        return false;
    }
    m_bNoSuccessMsg = false;
    return true;
}

// -- commands

bool HandsetPane::DownloadSelected()
{
    const Operation operation(*this);
    std::vector<CHandSetFile*> selected = SelectedRows();
    if (!IsHandsetReady() || !m_doc)
        return false;
    // -1 means no limit. With a limit of 2, three selected rows are refused as a whole and the
    // selection is cleared, not cut down to two.
    const std::int64_t maxSelect = m_pCurFolder ? asSigned(m_pCurFolder->obj.nMaxDLMultiSelObj) : -1;
    if (maxSelect != -1 && std::int64_t(selected.size()) > maxSelect) {
        ShowText(FormatString(dossola::ids::kMaxSelectionText, {maxSelect}), MB_OK | MB_ICONEXCLAMATION,
            dossola::ids::kMaxSelectionText);
        DeselectAllRows();
        changed();
        return false;
    }
    const auto pcNames = pcFolderNames(m_doc->m_strPCFolder);
    // The user is asked for each name the PC folder already has, without regard to case, and
    // before anything is transferred. One refusal gives up the whole download.
    for (const CHandSetFile* row : selected)
        for (const std::u16string& pcName : pcNames)
            if (EqualNoCase(row->obj.strName, pcName)
                && ShowText(LoadText(dossola::ids::kOverwriteAsk) + row->obj.strName, MB_OKCANCEL | MB_ICONQUESTION,
                       dossola::ids::kOverwriteAsk)
                    != IDOK) {
                RefillFileList(m_pCurFolder);
                m_doc->ClearClipFlags();
                return false;
            }
    if (selected.empty())
        return false;
    ShowRemindMessage(ACTION_FILEMGR, ACTION_BEFORE_DOWNLOAD, 0, 0);
    m_bBatchRunning = true;
    OpenFmgrSession();
    bool cancelled = false;
    int index = 0;
    // Held in an optional so that the batch, and with it the shared dialog, can be ended before
    // the closing message instead of at the end of the function.
    std::optional<FileBatch> batch(std::in_place, *this);
    for (CHandSetFile* row : selected) {
        // Tested again for each file, since the phone may have gone while the previous dialog ran.
        if (!IsHandsetReady())
            break;
        row->selected = false;
        ++index;
        bool runCancelled = false;
        auto reply = runRequest({.op = kFmgrGet,
                                    .source = &row->obj,
                                    .sessionType = 0,
                                    .operType = 4,
                                    .fileDialog = true,
                                    .index = index,
                                    .total = int(selected.size())},
            &runCancelled);
        // A cancel ends the batch: the runs after it are passed over.
        cancelled = cancelled || runCancelled;
        if (reply)
            OnFmgrTransferResult(std::move(reply));
    }
    batch.reset();
    CloseFmgrSession();
    m_doc->ClearClipFlags();
    m_doc->UpdateAllViews(nullptr, CDossolaDoc::kHintReadPcFolder);
    m_doc->ClearPcCutMarks();
    DeselectAllRows();
    // A set flag means a failure was already reported: the success message is skipped and the flag
    // cleared for the next command.
    if (m_bNoSuccessMsg)
        m_bNoSuccessMsg = false;
    else if (!cancelled)
        ShowString(dossola::ids::kDownloaded, MB_OK | MB_ICONINFORMATION);
    m_bBatchRunning = false;
    changed();
    return !cancelled;
}

bool HandsetPane::RestartsAfterUpdate(const CHandSetFolder* folder)
{
    // Either the phone's general flag or the folder's own bit is enough; with a null folder the
    // general flag decides alone.
    return (fmgrFlags() & kFlagRestartNote) || (folder && (folder->obj.dwCheckFlag & kCheckRestarts));
}

HandsetPane::Override HandsetPane::AskUploadAnyway(std::uint32_t warningBits)
{
    FMGR_CAP_INFO info{};
    if (!g_cap.GetFmgrCap(&info))
        return Override::Unknown;
    // One common bit is enough to ask: warning 4 with mask 6 leads to the question, warning 4 with
    // mask 3 is refused outright.
    if (!(warningBits & info.dwWarningMask))
        return Override::Refused;
    return ShowString(dossola::ids::kMightCrash, MB_OKCANCEL | MB_ICONQUESTION) == IDOK ? Override::Accepted
                                                                                        : Override::Cancelled;
}

bool HandsetPane::Upload(const std::vector<std::u16string>& names, std::vector<std::u16string>* uploaded)
{
    // Sends PC files into the current folder, one request per name, after checking all names
    // together. With uploaded given, it collects the names the phone confirmed, which says more
    // than the return value.
    const Operation operation(*this);
    if (!IsHandsetReady() || !m_pCurFolder || !m_doc)
        return false;
    m_doc->ClearPcCutMarks();
    // The names are checked against the folder's files: a folder not read
    // yet (its listing failed, or it was just made) shows none, so it is
    // read first and nothing goes while it cannot be.
    if (!m_pCurFolder->listed)
        OpenFolder(m_pCurFolder);
    if (!m_pCurFolder->listed)
        return false;
    // The folder and the PC path are fixed now; the dialogs below let other events run that may
    // change both members.
    CHandSetFolder* const folder = m_pCurFolder;
    const std::u16string pcFolder = m_doc->m_strPCFolder;
    updateCheckState();
    int count = 0;
    // Negative means stop without a further question, 0 means the names passed, and a positive
    // value holds warning bits the user may be allowed to override.
    const int code = m_checks.CheckUploadNames(pcFolder, names, &count);
    if (code < 0)
        return false;
    // A refused file goes only when the user overrides the refusal.
    if (code > 0 && AskUploadAnyway(std::uint32_t(code)) != Override::Accepted)
        return false;
    restartNote(m_pCurFolder->obj.dwCheckFlag & kCheckRestarts);
    // Some phones want a session around each file. The others get one around the whole loop, and
    // then every early return inside it has to close that session itself.
    const bool perFile = fmgrFlags() & kFlagBracketPerFile;
    FMGR_CAP_INFO info{};
    const bool jad = g_cap.GetFmgrCap(&info) && info.bJarWithJad != 0;
    if (!perFile)
        OpenFmgrSession();
    bool previewShown = false;
    bool stopped = false;
    int index = 0;
    for (const std::u16string& name : names) {
        ++index;
        // The phone gone, or a new link's tree in place of the one the names
        // were checked in: the rest stays on the PC.
        if (!IsHandsetReady() || m_pCurFolder != folder) {
            stopped = true;
            break;
        }
        const std::int64_t maxObjects = asSigned(m_pCurFolder->obj.nMaxContentsObj);
        // 0 means no limit. With a limit of 10, a folder of 10 entries takes no further file; the
        // count is taken anew for each one because it grows with the uploads.
        if (maxObjects != 0 && m_checks.CountFolderEntries() >= maxObjects) {
            if (!perFile)
                CloseFmgrSession();
            ShowString(dossola::ids::kStorageExceeded, MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        const fs::path path = fs::path(pcFolder) / fs::path(name);
        std::uint64_t size = 0;
        // The file is looked up again although the names were checked, since it may have changed
        // while earlier files were sent. The same call supplies its size.
        if (!IsOneComponent(name) || !UploadChecks::FindPcFile(path.u16string(), &size) || size > kWireSizeLimit) {
            if (!perFile)
                CloseFmgrSession();
            ShowText(LoadText(dossola::ids::kOpenFailed) + u"\n" + path.u16string(), MB_OK | MB_ICONEXCLAMATION,
                dossola::ids::kOpenFailed);
            return false;
        }
        ME_FMOBJ object = NewFmObj();
        object.strName = name;
        object.objType = kObjFile;
        const std::int64_t when = fileUnixTime(path);
        object.tDate = when < 0 ? 0xFFFFFFFFu : std::uint32_t(when);
        object.nFileSize = std::uint32_t(size);
        // The engine reads the bytes from the PC file itself.
        object.sDataFilePath = path.u16string();
        if (jad && HasExtension(name, u"JAR")) {
            std::ifstream in(path, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The archive's bytes go into a copy, so the object that is sent still names the PC
            // file and carries no contents. What is taken over from the copy is the extra data
            // made from the archive.
            ME_FMOBJ archive = object;
            archive.pData = relay::HeapBytes::copyOf(bytes.data(), DWORD(bytes.size()));
            if (!m_checks.MakeJadFromJar(archive)) {
                if (!perFile)
                    CloseFmgrSession();
                ShowString(dossola::ids::kNotAllowedText, MB_OK | MB_ICONEXCLAMATION);
                return false;
            }
            object.pExtraData = archive.pExtraData;
            object.nExtraSize = archive.nExtraSize;
        }
        object.strFileExtraParam = UploadChecks::MakeUploadExtraParam(path.u16string());
        if (perFile)
            OpenFmgrSession();
        ME_FMOBJ destination = bareCopy(m_pCurFolder->obj);
        bool cancelled = false;
        // Cleared before each file, because a run without a reply leaves it untouched and the
        // previous file's success would count again.
        m_lastUploadOk = false;
        auto reply = runRequest({.op = kFmgrSet,
                                    .source = &object,
                                    .destination = &destination,
                                    .sessionType = 1,
                                    .operType = 2,
                                    .upload = true,
                                    .fileDialog = true,
                                    .index = index,
                                    .total = int(names.size())},
            &cancelled);
        if (reply)
            OnFmgrTransferResult(std::move(reply));
        if (m_lastUploadOk && uploaded)
            uploaded->push_back(name);
        if (cancelled)
            m_bNoSuccessMsg = true;
        if (perFile) {
            // The session must be closed first: Refresh goes through OpenFolder, which does
            // nothing while one is open.
            CloseFmgrSession();
            Refresh();
        } else if (!m_bNoSuccessMsg && previewsUploads()) {
            ShowString(dossola::ids::kPreviewNote, MB_OK);
            previewShown = true;
        }
    }
    if (!perFile) {
        if (previewShown) {
            // The folder is read again inside the open bracket.
            const bool idle = m_bIdle;
            // OpenFolder refuses to work unless the pane is idle, so the flag is raised for the
            // refresh and put back afterwards.
            m_bIdle = true;
            Refresh();
            m_bIdle = idle;
        }
        CloseFmgrSession();
        QueryHandsetSpace();
    }
    changed();
    // False here means that the loop was broken off. A file the phone refused still gives true and
    // shows in m_bNoSuccessMsg or in the uploaded list.
    return !stopped;
}

// Deletes the files in one session. After a failure the session is closed, the remaining runs
// return null, and their files stay on the phone. The displayed rows are not rebuilt here; both
// callers do that.
void HandsetPane::removeFiles(const std::vector<CHandSetFile*>& files, bool visible)
{
    OpenFmgrSession();
    int index = 0;
    for (CHandSetFile* file : files) {
        ++index;
        // A copy goes into the request, so the row itself is not touched by it.
        ME_FMOBJ source = file->obj;
        auto reply = runRequest({.op = kFmgrRemove,
            .source = &source,
            .sessionType = 1,
            .operType = 2,
            .visible = visible,
            .index = index,
            .total = int(files.size())});
        if (reply)
            OnFmgrTransferResult(std::move(reply));
    }
    CloseFmgrSession();
}

bool HandsetPane::DeleteSelected()
{
    const Operation operation(*this);
    if (!IsHandsetReady() || !m_doc)
        return false;
    const std::vector<CHandSetFile*> selected = SelectedRows();
    // What the phone keeps from deleting is never offered, whatever key or
    // command asks.
    if (selected.empty()
        || !CDossolaDoc::AllHavePermission(
            std::vector<const CHandSetFile*>(selected.begin(), selected.end()), kPermDelete))
        return false;
    m_doc->ClearClipFlags();
    // The phone's own reminder, where there is one, is joined to the question, so the user answers
    // one box and not two.
    std::u16string question = LoadText(dossola::ids::kDeleteFilesAsk);
    const std::u16string reminder = GetRemindMessage(ACTION_FILEMGR, ACTION_BEFORE_DELETE, 0);
    if (!reminder.empty())
        question += u"\n\n" + reminder;
    const int answer = ShowText(question, MB_YESNO | MB_ICONQUESTION, dossola::ids::kDeleteFilesAsk);
    if (answer != IDYES)
        return false;
    bool restarts = false;
    for (const CHandSetFile* row : selected)
        restarts = restarts || (row->obj.dwCheckFlag & kCheckRestarts);
    restartNote(restarts);
    m_bBatchRunning = true;
    removeFiles(selected, true);
    // The replies took the files out of their folders; the rows on display follow with this call.
    RefillFileList(m_pCurFolder);
    QueryHandsetSpace();
    m_bBatchRunning = false;
    return !m_bNoSuccessMsg;
}

void HandsetPane::removeFolder(CHandSetFolder* folder)
{
    // Takes the folder out of the tree alone. The owning list keeps the object, so DeleteFolder's
    // pointer stays valid for the rest of the command.
    if (folder && folder->parent)
        std::erase(folder->parent->children, folder);
}

bool HandsetPane::DeleteFolder(CHandSetFolder* folder)
{
    const Operation operation(*this);
    // A folder without a parent is the root, which cannot be deleted; the delete permission is
    // tested here as well, whichever command led to the call.
    if (!IsHandsetReady() || !folder || !folder->parent || !(folder->obj.dwPermission & kPermDelete) || !m_doc)
        return false;
    m_doc->ClearClipFlags();
    if (ShowString(dossola::ids::kDeleteFolderQuestion, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return false;
    OpenFmgrSession();
    ME_FMOBJ source = bareCopy(folder->obj), parent = bareCopy(folder->parent->obj);
    auto reply
        = runRequest({.op = kFmgrRemove, .source = &source, .destination = &parent, .sessionType = 1, .operType = 1});
    const bool ok = reply && reply->m_nResult;
    if (reply && !ok)
        ShowHint(LoadText(dossola::ids::kFolderDeleteFailedText), &m_nHintAnswer);
    if (ok) {
        m_rows.clear();
        CHandSetFolder* up = folder->parent;
        removeFolder(folder);
        // The view moves to the parent before Refresh, which reads m_pCurFolder and would
        // otherwise ask for the deleted folder.
        m_pSelectedFolder = up;
        m_pCurFolder = up;
        // The session is still open, and Refresh lists nothing unless the pane is idle.
        m_bIdle = true;
        Refresh();
        QueryHandsetSpace();
    }
    CloseFmgrSession();
    changed();
    return ok;
}

bool HandsetPane::RenameFile(CHandSetFile* row, const std::u16string& newName)
{
    const Operation operation(*this);
    if (!IsHandsetReady() || !row)
        return false;
    if (m_doc)
        m_doc->ClearClipFlags();
    updateCheckState();
    NameEdit edit{.kind = NameEdit::Kind::FileRename, .oldName = row->obj.strName, .editedRowName = row->obj.strName};
    // A result other than 0 means the name was refused.
    if (m_checks.CheckHandsetName(edit, newName))
        return false;
    OpenFmgrSession();
    ME_FMOBJ source = row->obj;
    source.strName = newName;
    auto reply = runRequest({.op = kFmgrRename, .source = &source, .sessionType = 1, .operType = 2, .upload = true});
    // Read before the reply is moved into the handler, after which the pointer is empty.
    const bool ok = reply && reply->m_nResult;
    // Tells OnFmgrTransferResult which row gets the new name and handle. It is cleared right
    // after, so a later reply cannot rename this row.
    m_pendingRename = row;
    if (reply)
        OnFmgrTransferResult(std::move(reply));
    m_pendingRename = nullptr;
    CloseFmgrSession();
    RefillFileList(m_pCurFolder);
    return ok;
}

bool HandsetPane::RenameFolder(CHandSetFolder* folder, const std::u16string& newName)
{
    const Operation operation(*this);
    if (!IsHandsetReady() || !folder || !folder->parent)
        return false;
    if (m_doc)
        m_doc->ClearClipFlags();
    const std::u16string name = trimBlanks(newName);
    if (!m_checks.CheckFolderNameLength(name, folder))
        return false;
    NameEdit edit{.kind = NameEdit::Kind::FolderRename, .oldName = folder->obj.strName};
    // The folder itself is left out, so its own present name does not count as one already taken.
    for (const CHandSetFolder* sibling : folder->parent->children)
        if (sibling != folder)
            edit.siblingNames.push_back(sibling->obj.strName);
    // Collects the names up to the root but without it: for root > A > B > C, renaming C gives B
    // and A.
    for (const CHandSetFolder* up = folder->parent; up && up->parent; up = up->parent)
        edit.ancestorNames.push_back(up->obj.strName);
    edit.parentHasFolder = folder->parent->parent != nullptr;
    if (m_checks.CheckHandsetName(edit, name))
        return false;
    OpenFmgrSession();
    ME_FMOBJ source = bareCopy(folder->obj), parent = bareCopy(folder->parent->obj);
    source.strName = name;
    auto reply
        = runRequest({.op = kFmgrRename, .source = &source, .destination = &parent, .sessionType = 1, .operType = 1});
    const bool ok = reply && reply->m_nResult;
    if (reply && !ok)
        ShowHint(LoadText(dossola::ids::kFolderRenameFailed), &m_nHintAnswer);
    if (ok) {
        // Name and handle are taken from the reply, as the phone stored them, before Refresh uses
        // the handle to list the folder.
        folder->obj.strName = reply->m_src.strName;
        folder->obj.hHandle = reply->m_src.hHandle;
        m_bIdle = true;
        m_pSelectedFolder = m_pCurFolder = folder;
        Refresh();
    }
    CloseFmgrSession();
    changed();
    return ok;
}

std::u16string HandsetPane::ProposeNewFolderName() const
{
    const std::u16string base = LoadText(dossola::ids::kNewFolderName);
    const CHandSetFolder* parent = m_pSelectedFolder ? m_pSelectedFolder : m_pRootFolder;
    const auto taken = [&](const std::u16string& name) {
        if (!parent)
            return false;
        for (const CHandSetFolder* child : parent->children)
            if (child->obj.strName == name)
                return true;
        return false;
    };
    std::u16string name = base;
    // With "New" as the loaded text and "New" and "New1" already present, the result is "New2".
    // Without a parent nothing counts as taken and the plain text is returned.
    for (int n = 1; taken(name); ++n)
        name = FormatText(u"%s%d", {base, n});
    return name;
}

bool HandsetPane::NewFolder(const std::u16string& newName, CHandSetFolder* under)
{
    const Operation operation(*this);
    // The given folder comes first, then the selected one, then the root.
    CHandSetFolder* parent = under ? under : m_pSelectedFolder ? m_pSelectedFolder : m_pRootFolder;
    if (!IsHandsetReady() || !parent)
        return false;
    updateCheckState();
    const std::int64_t maxObjects = asSigned(parent->obj.nMaxContentsObj);
    if (maxObjects != 0 && m_checks.CountFolderEntries() >= maxObjects) {
        ShowString(dossola::ids::kStorageExceeded, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (m_doc)
        m_doc->ClearClipFlags();
    const std::u16string name = trimBlanks(newName);
    if (!m_checks.CheckFolderNameLength(name, parent))
        return false;
    NameEdit edit{.kind = NameEdit::Kind::NewFolder};
    for (const CHandSetFolder* child : parent->children)
        edit.siblingNames.push_back(child->obj.strName);
    // Starts with the parent itself, so for a new folder in root > A > B the list is B and A.
    for (const CHandSetFolder* up = parent; up && up->parent; up = up->parent)
        edit.ancestorNames.push_back(up->obj.strName);
    edit.parentHasFolder = parent->parent != nullptr;
    if (m_checks.CheckHandsetName(edit, name))
        return false;
    OpenFmgrSession();
    ME_FMOBJ source = NewFmObj(), destination = bareCopy(parent->obj);
    source.strName = name;
    source.objType = kObjFolder;
    auto reply = runRequest({.op = kFmgrSet,
        .source = &source,
        .destination = &destination,
        .sessionType = 1,
        .operType = 1,
        .upload = true});
    // The phone's name is checked as well, since it goes into the tree; an unfit one counts as a
    // failure.
    const bool ok = reply && reply->m_nResult && IsOneComponent(reply->m_src.strName);
    if (reply && !ok)
        ShowHint(LoadText(dossola::ids::kFolderCreateFailed), &m_nHintAnswer);
    if (ok) {
        ME_FMOBJ made = reply->m_src;
        // The reply need not state the rules of the place, so the new folder takes its types and
        // limits from the parent. The storage kind is passed on too, except for the two kinds
        // whose handles are PC paths.
        made.dwAllowFilType = parent->obj.dwAllowFilType;
        if (parent->obj.dwDirModule != kModulePcFile && parent->obj.dwDirModule != kModulePcFolder)
            made.dwDirModule = parent->obj.dwDirModule;
        if (!parent->obj.allowedFiles.empty())
            made.allowedFiles = parent->obj.allowedFiles;
        made.nMaxContentsObj = parent->obj.nMaxContentsObj;
        made.nMaxFolderNameCLen = parent->obj.nMaxFolderNameCLen;
        made.nMaxFolderNameWLen = parent->obj.nMaxFolderNameWLen;
        // Not taken for empty: the phone also answers so for a folder of
        // that name made since the parent was read. Its files are read
        // before anything is uploaded into it.
        CHandSetFolder* folder = makeFolderObject(parent, made);
        parent->children.push_back(folder);
        m_pSelectedFolder = m_pCurFolder = folder;
        m_rows.clear();
        QueryHandsetSpace();
    }
    CloseFmgrSession();
    changed();
    return ok;
}

// Downloads the handset clipboard to the PC folder shown. It returns true once the loop has run,
// even if files failed; a caller that needs to know which ones arrived passes a list.
bool HandsetPane::DownloadToPC(std::vector<CHandSetFile*>* saved)
{
    const Operation operation(*this);
    if (!m_doc || !IsHandsetReady())
        return false;
    const auto pcNames = pcFolderNames(m_doc->m_strPCFolder);
    for (const std::u16string& pcName : pcNames)
        for (const CHandSetFile* file : m_doc->m_listHandsetClip)
            if (file->obj.strName == pcName
                && ShowText(LoadText(dossola::ids::kOverwriteAsk) + pcName, MB_OKCANCEL | MB_ICONQUESTION,
                       dossola::ids::kOverwriteAsk)
                    != IDOK) {
                if (m_pCurFolder == m_pCutFolder)
                    RefillFileList(m_pCurFolder);
                m_doc->ClearClipFlags();
                return false;
            }
    // A copy, because the dialogs let events run that may change the clipboard during the loop.
    const std::vector<CHandSetFile*> items = m_doc->m_listHandsetClip;
    if (items.empty())
        return false;
    // Besides collecting the saved rows, this pointer holds back dropUnheldObjects while it is
    // set.
    m_savedItems = saved;
    OpenFmgrSession();
    int index = 0;
    std::optional<FileBatch> batch(std::in_place, *this);
    for (CHandSetFile* file : items) {
        ++index;
        // Names the row that belongs to the next reply, so a successful save can be entered in the
        // caller's list.
        m_pendingDownload = file;
        auto reply = runRequest({.op = kFmgrGet,
            .source = &file->obj,
            .sessionType = 0,
            .operType = 4,
            .fileDialog = true,
            .index = index,
            .total = int(items.size())});
        if (reply)
            OnFmgrTransferResult(std::move(reply));
    }
    batch.reset();
    m_pendingDownload = nullptr;
    // The list belongs to the caller and may end with its function, so the pointer must not
    // outlast this call.
    m_savedItems = nullptr;
    CloseFmgrSession();
    m_doc->UpdateAllViews(nullptr, CDossolaDoc::kHintReadPcFolder);
    DeselectAllRows();
    if (m_bNoSuccessMsg)
        m_bNoSuccessMsg = false;
    else
        ShowString(dossola::ids::kDownloaded, MB_OK | MB_ICONINFORMATION);
    changed();
    return true;
}

bool HandsetPane::MoveHandsetClipToPc()
{
    const Operation operation(*this);
    if (!m_doc)
        return false;
    std::vector<CHandSetFile*> saved;
    // The return value is not used: some files may have arrived although others failed, and the
    // list tells exactly which.
    DownloadToPC(&saved);
    if (saved.empty())
        return false;
    // Only what reached the PC whole leaves the phone.
    removeFiles(saved, false);
    m_doc->ClearClipFlags();
    RefillFileList(m_pCurFolder);
    QueryHandsetSpace();
    return saved.size() == m_doc->m_listHandsetClip.size();
}

bool HandsetPane::CommandEnabled(UINT id)
{
    if (id >= 919 && id <= 922)
        return false;
    m_bCacheListing = false;
    if (id == 0x40000)
        return true;
    // While a label is being edited or a new folder awaits its name, the commands below stay off,
    // so none can act on the item being edited.
    if (!IsHandsetReady() || m_bNewFolderPending || m_bTreeLabelEdit || m_bListLabelEdit)
        return false;
    const CHandSetFolder* folder = m_pSelectedFolder ? m_pSelectedFolder : m_pRootFolder;
    const std::uint32_t p = folder ? folder->obj.dwPermission : 0;
    const bool atRoot = folder == m_pRootFolder;
    std::vector<const CHandSetFile*> selected;
    for (const CHandSetFile* row : SelectedRows())
        selected.push_back(row);
    const std::uint32_t flags = fmgrFlags();
    switch (id) {
    case 1:
        return (p & kPermNewFolder) && selected.empty();
    case 4:
        // Without selected rows the command means the folder itself, which must not be the root;
        // with rows, every one of them must carry the permission.
        return selected.empty() ? (p & kPermDelete) && !atRoot : CDossolaDoc::AllHavePermission(selected, kPermDelete);
    case 8:
        return !selected.empty() && CDossolaDoc::AllHavePermission(selected, kPermDelete);
    case 16:
        return !selected.empty();
    case 32: {
        if (!m_doc)
            return false;
        // With no PC names the clipboard holds handset files, and the phone must be able to do the
        // work itself: bit 0x02 for copying, kFlagPhoneMove for moving. With neither copy nor cut
        // set there is nothing to paste.
        if (m_doc->m_ClipNames.empty()) {
            if (m_doc->m_bClipCopy ? !(flags & 0x02) : m_doc->m_bClipCut ? !(flags & kFlagPhoneMove) : true)
                return false;
        }
        return m_doc->m_bClipValid && (p & kPermReceive) && m_doc->CanPasteToHandset(folder, true);
    }
    case 0x8000:
        return flags & 0x1000000;
    case 0x10000:
        return flags & 0x2000000;
    case 0x20000:
        // Renaming takes one row at most; without a row it means the folder.
        return selected.empty() ? (p & kPermRename) && !atRoot
                                : selected.size() == 1 && CDossolaDoc::AllHavePermission(selected, kPermRename);
    default:
        return false;
    }
}

void HandsetPane::CopySelected()
{
    if (!m_doc)
        return;
    // Paste compares this with the current folder to notice that the files would land where they
    // came from.
    m_pClipFolder = m_pCurFolder;
    m_doc->SetHandsetClip(SelectedRows());
    m_doc->SetClipCopy();
}

void HandsetPane::CutSelected()
{
    if (!m_doc)
        return;
    // The cut folder is noted as well, so DownloadToPC can restore the display of that folder when
    // the user declines to overwrite.
    m_pClipFolder = m_pCutFolder = m_pCurFolder;
    m_doc->SetHandsetClip(SelectedRows());
    m_doc->SetClipCut();
}

bool HandsetPane::Paste()
{
    // Three cases: handset files pasted into their own folder are given up, PC files are uploaded,
    // and handset files are copied or moved by the phone without passing through the PC.
    const Operation operation(*this);
    if (!m_doc || !IsHandsetReady())
        return false;
    if (m_doc->m_ClipNames.empty() && m_pCurFolder == m_pClipFolder) {
        // Into its own folder: the clipboard is given up, nothing pasted.
        m_pClipFolder = nullptr;
        m_doc->ClearClipFlags();
        DeselectAllRows();
        changed();
        return false;
    }
    if (!m_doc->m_ClipNames.empty()) {
        const bool cut = m_doc->m_bClipCut;
        bool done = false;
        if (cut) {
            done = MovePcClipToHandset();
        } else {
            // Upload reads its files from the document's PC folder, so the folder of the clipboard
            // stands in for the one shown and is exchanged again afterwards.
            const std::u16string shown = m_doc->m_strPCFolder;
            m_doc->m_strPCFolder = m_doc->m_strClipFolder;
            const std::vector<std::u16string> names = m_doc->m_ClipNames;
            done = Upload(names);
            m_doc->m_strPCFolder = shown;
            m_pClipFolder = nullptr;
        }
        if (done && !m_bNoSuccessMsg)
            ShowString(13022, MB_OK | MB_ICONINFORMATION);
        // The outcome has been reported by now, and a flag left set would suppress the success
        // message of the next command.
        m_bNoSuccessMsg = false;
        DeselectAllRows();
        return done;
    }
    // Handset items: the phone copies or moves on its own side when it can.
    const std::uint32_t flags = fmgrFlags();
    const bool cut = m_doc->m_bClipCut;
    if (!(cut ? flags & kFlagPhoneMove : flags & 0x02)) {
        m_pClipFolder = nullptr;
        return false;
    }
    // Asked before the session opens, so a refusal leaves the phone's files as they were.
    for (const CHandSetFile* item : m_doc->m_listHandsetClip)
        for (const CHandSetFile* row : m_rows)
            if (row->obj.strName == item->obj.strName
                && ShowText(LoadText(dossola::ids::kOverwriteAsk) + item->obj.strName, MB_OKCANCEL | MB_ICONQUESTION,
                       dossola::ids::kOverwriteAsk)
                    != IDOK) {
                if (cut)
                    RefillFileList(m_pCurFolder);
                m_doc->ClearClipFlags();
                return false;
            }
    OpenFmgrSession();
    for (const CHandSetFile* item : m_doc->m_listHandsetClip) {
        ME_FMOBJ source = item->obj, destination = bareCopy(m_pCurFolder->obj);
        auto reply = runRequest({.op = cut ? kFmgrPhoneMove : kFmgrPhoneCopy,
            .source = &source,
            .destination = &destination,
            .sessionType = 1,
            .operType = 2,
            .upload = true});
        if (reply)
            OnFmgrTransferResult(std::move(reply));
    }
    CloseFmgrSession();
    QueryHandsetSpace();
    // Moved files are no longer where the clipboard says, so it is cleared; after a copy it stays
    // and can be pasted again.
    if (cut)
        m_doc->ClearClipFlags();
    m_pClipFolder = nullptr;
    DeselectAllRows();
    return !m_bNoSuccessMsg;
}

bool HandsetPane::MovePcClipToHandset()
{
    const Operation operation(*this);
    if (!m_doc || m_doc->m_ClipNames.empty())
        return false;
    const std::u16string shownFolder = m_doc->m_strPCFolder;
    m_doc->m_strPCFolder = m_doc->m_strClipFolder;
    // The upload's dialogs run events that may fill the clipboard anew: the
    // loop works on its own copy.
    const std::vector<std::u16string> names = m_doc->m_ClipNames;
    const std::u16string clipFolder = m_doc->m_strClipFolder;
    std::vector<std::u16string> uploaded;
    // The return value is passed over in favour of the list, since some files may have gone
    // through before a failure.
    Upload(names, &uploaded);
    m_doc->m_strPCFolder = shownFolder;
    // Only what the phone confirmed leaves the PC.
    std::error_code ec;
    // With the error code given, a file that cannot be removed does not throw and the loop goes on
    // with the next one.
    for (const std::u16string& name : uploaded)
        fs::remove(fs::path(clipFolder) / fs::path(name), ec);
    m_doc->ClearClipFlags();
    m_doc->UpdateAllViews(nullptr, CDossolaDoc::kHintReadPcFolder);
    // True only when every name was confirmed; with two of three uploaded, two leave the PC and
    // the result is false.
    return uploaded.size() == names.size();
}

} // namespace dossola
