// The commands of the PC list: delete, copy to My Videos, open a video or
// its folder, hand a video to the contacts module, upload, the context menu,
// the command states, select-all, drags out and drops in, and the sidebar
// node commands.
#include "modules/Reelhouse/view/CVideoMgrViewPhoto.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/COleDataObject.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/CursorService.h"
#include "compat/ui/OpenService.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Locale.h"
#include "compat/win/TextCodec.h"
#include "datamodel/ui/CReplaceConfirmDlg.h"
#include "modules/MediaShelf/CFileCopyDlg.h"
#include "modules/MediaShelf/CTransferProgressDlg.h"
#include "modules/MediaShelf/import/ImportWizard.h"
#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/view/FileClipboard.h"
#include "modules/MediaShelf/view/NodeGrid.h"
#include "modules/Reelhouse/CVideoFunDLLInfo.h"
#include "modules/Reelhouse/VideoState.h"
#include "modules/Reelhouse/store/VideoFiles.h"
#include "modules/Reelhouse/store/VideoThumbnail.h"
#include "reelhouse_ids.h"
#include "sdk/ModuleMessages.h"

#include <QCursor>

#include <algorithm>
#include <ctime>
#include <optional>

namespace fs = std::filesystem;
using namespace reelhouse;
using mediashelf::FromPath;
using mediashelf::ToPath;

namespace {

// Every box of the layer goes through the module's hint box, so the tests'
// fake answers them.
int askBox(const std::u16string& text, UINT style)
{
    return ShowMessageWithHint(text.c_str(), style, kHintVideo, 0, nullptr);
}

// The value is a path or a peer's text: put in place, never used as a format.
std::u16string withText(UINT id, const std::u16string& value)
{
    return compat::ui::formatTexts(compat::ui::loadString(id), {value});
}

// An empty path counts as no file. A lookup that fails goes into ec instead of throwing, so an
// unreadable path also reads as missing. The status follows links, so a link to a regular file
// passes.
bool fileThere(const std::u16string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(ToPath(path), ec);
}

// Without a main window the message is dropped silently and the caller isn't told.
void sendMain(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(message, wParam, lParam);
}

// The fields keep the C library's offsets, so callers add 1900 to the year and 1 to the month: for
// 9 March 2024 tm_year is 124 and tm_mon is 2, filed as 2024 and 3.
std::tm today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// A regular file of a video type (a folder, even one named like a video, is
// not).
bool isVideoFileThere(std::u16string path)
{
    // Trailing separators go first so the type check sees the name: "/v/a.mp4/" is tested as
    // "/v/a.mp4". The size test keeps a lone "/" from becoming an empty path.
    while (path.size() > 1 && (path.back() == u'/' || path.back() == u'\\'))
        path.pop_back();
    std::error_code ec;
    return fs::is_regular_file(ToPath(path), ec) && IsVideoFile(path, VideoFilterText());
}

// The list's drag callback, with self the view that SetListRights registered. It hands out the
// video a row stands for, not its entry in the node's folder; 0 refuses the drag, for another list
// or a row with no source.
int dragVideo(void* self, CxListCtrl* list, int row, std::u16string& path)
{
    auto* view = static_cast<CVideoMgrViewPhoto*>(self);
    if (list != &view->pcList())
        return 0;
    path = view->RowSource(row);
    return path.empty() ? 0 : 1;
}

} // namespace

// A drop is judged as a whole: one path that is not an existing video file refuses all of them.
// SetListRights installs this check beside the drop callback, and PasteFiles applies the same file
// test to the clipboard.
int CVideoMgrViewPhoto::CanDropFiles(COleDataObject* data)
{
    if (!data)
        return 0;
    const auto paths = data->files();
    return std::all_of(paths.begin(), paths.end(), isVideoFileThere) ? 1 : 0;
}

// Takes the extension with or without its dot and puts it on a dummy name, so the same filter test
// as for real files decides: ".mp4" becomes "mp4" and is tested as "x.mp4". An empty extension or
// a lone dot is no video type.
bool CVideoMgrViewPhoto::IsVideoFileType(const std::u16string& extension) const
{
    std::u16string ext = extension;
    if (!ext.empty() && ext.front() == u'.')
        ext.erase(0, 1);
    return !ext.empty() && IsVideoFile(u"x." + ext, State().videoFilter);
}

// The node whose files the list shows goes before the host's current node, so commands act on what
// the user sees in the list. The result is null when neither is there.
CFunItemInfo* CVideoMgrViewPhoto::CurrentNode() const
{
    if (m_pListNode)
        return m_pListNode;
    return State().descriptor ? State().descriptor->GetCurItemInfo() : nullptr;
}

// While the host's menu is open its node is returned and its id kept, even though the method is
// const; afterwards the id alone is used. An id of 0 means nothing is remembered. Callers must
// take null, since the node may have been removed meanwhile.
CFunItemInfo* CVideoMgrViewPhoto::PopupNode() const
{
    CFunDLLInfo* descriptor = State().descriptor;
    if (!descriptor)
        return nullptr;
    if (CFunItemInfo* open = descriptor->GetPopupItemInfo()) {
        m_popupNodeId = open->m_dwUniqueID;
        return open;
    }
    // The host forgets the node when its menu closes, before the command
    // the menu posted arrives: the node its states were asked for stands in,
    // found again by id in case it went meanwhile.
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    if (m_popupNodeId == 0 || !root)
        return nullptr;
    // The root is compared on its own before the search below it, so a menu opened on the root
    // itself is found again too.
    return root->m_dwUniqueID == m_popupNodeId ? root : root->FindItemByID(m_popupNodeId);
}

// Both the host's node and the kept id must be cleared: with the id left behind, the next
// PopupNode would find the old node again and a later command would act on it.
void CVideoMgrViewPhoto::ForgetPopupNode()
{
    if (State().descriptor)
        State().descriptor->SetPopupItemInfo(nullptr);
    m_popupNodeId = 0;
}

bool CVideoMgrViewPhoto::PcSide() const
{
    CFunItemInfo* node = CurrentNode();
    return node && State().descriptor && State().descriptor->IsPCSideItem(node);
}

// Two cases allow a delete: a direct child of the downloads node, whatever its flags or children,
// or a node that is not a system node and has no children. The parent is tested for null first
// because downloadsNode may be null too, and a parentless node would then match it.
bool CVideoMgrViewPhoto::IsDeletableNode(const CFunItemInfo* node) const
{
    return node
        && ((node->m_pParent && node->m_pParent == State().downloadsNode)
            || (!(node->m_dwFlags & mediashelf::kNodeSystem) && node->m_Children.GetCount() == 0));
}

// The path of the row's own entry in its node's folder, unlike RowSource, which gives the video
// that the entry stands for. A row out of range gives an empty path.
std::u16string CVideoMgrViewPhoto::RowEntry(int row) const
{
    if (row < 0 || row >= m_pcList.GetItemCount())
        return {};
    return FromPath(ToPath(m_pcList.GetItemFileDir(row)) / ToPath(m_pcList.GetItemFileName(row)));
}

bool CVideoMgrViewPhoto::RowSourceExists(int row) const
{
    return !m_pcList.GetItemFileName(row).empty() && fileThere(RowSource(row));
}

// An empty selection gives false. The explicit test is needed because all_of is true for an empty
// range, which would enable commands with nothing chosen.
bool CVideoMgrViewPhoto::AllSelectedFilesExist() const
{
    const auto rows = SelectedPcRows();
    return !rows.empty() && std::all_of(rows.begin(), rows.end(), [this](int row) { return RowSourceExists(row); });
}

bool CVideoMgrViewPhoto::CanUploadToHandset() const
{
    return IsHandsetUploadPossible();
}

// The rights are worked out from the list's node and the search mode as they are at the call, so
// this has to run again when either changes.
void CVideoMgrViewPhoto::SetListRights()
{
    const auto [dragOut, dropIn]
        = mediashelf::NodeListRights(m_pListNode, State().downloadsNode, m_bSearchMode, kRecentDir, kWallpaperDir);
    m_pcList.EnableDrag(dragOut, this, &dragVideo);
    m_pcList.SetDropCheck(&CVideoMgrViewPhoto::CanDropFiles);
    // The callback gets a drop one path at a time, with its index and the total. Index 0 starts a
    // new batch, and the import runs once, at the last path: for three files the indexes are 0, 1
    // and 2, and TakeFiles is called at 2. The paths are collected in the view because no single
    // call sees them all.
    m_pcList.EnableDrop(dropIn, this, [](void* self, HWND, const char16_t* path, int index, int count) -> int {
        auto* view = static_cast<CVideoMgrViewPhoto*>(self);
        if (!view->m_pListNode)
            return 0;
        if (index == 0)
            view->m_dropped.clear();
        view->m_dropped.emplace_back(path);
        if (index + 1 == count)
            view->TakeFiles(view->m_dropped);
        return 1;
    });
}

// Drops and pastes both end here. The files are imported into the list's node, then the list is
// refreshed, and only after that the thumbnails, because RefreshThumbnailsOf looks for the names
// among the rows. The steps after the import are skipped when nothing was registered.
void CVideoMgrViewPhoto::TakeFiles(const std::vector<std::u16string>& paths)
{
    if (!m_pListNode)
        return;
    CFunItemInfo& node = *m_pListNode;
    const std::u16string folder = mediashelf::GetNodeDataPath(State().layout, &node);
    std::vector<std::u16string> had;
    mediashelf::ListFolderFiles(folder, State().videoFilter, had, false);
    // New videos come into the list: the preview lets go of the video it
    // holds, unless every video taken is one the list has.
    bool allListed = !had.empty();
    for (const auto& taken : paths) {
        std::u16string sourceFolder = folder, sourceName = FromPath(ToPath(taken).filename());
        // Folder and name go in as the entry's, and the pair is then joined and compared with the
        // path taken. A video of the same name from another folder therefore does not count as
        // listed, and the preview is stopped.
        mediashelf::GetTargetFileInfo(sourceFolder, sourceName, nullptr);
        allListed = allListed && FromPath(ToPath(sourceFolder) / ToPath(sourceName)) == taken;
    }
    if (!allListed)
        StopPreview();
    auto items = mediashelf::FilesToImport(paths, folder, State().videoFilter);
    if (items.empty())
        return;
    // The names are copied out now because the items are moved into the import below and can't be
    // read after it.
    std::vector<std::u16string> names;
    for (const auto& item : items)
        names.push_back(item.name);
    if (ImportIntoNode(node, std::move(items)) > 0) {
        RefreshFileList(&node);
        RefreshThumbnailsOf(names);
    }
}

// Imports into a node that need not be the one shown. The caller passes in listed the names the
// node had before the drop; they tell which entries are replaced and so need a new thumbnail.
void CVideoMgrViewPhoto::ImportDroppedFiles(
    CFunItemInfo& target, const std::vector<std::u16string>& files, const std::vector<std::u16string>& listed)
{
    // A video the node had may be replaced: the preview lets go of it first.
    if (!listed.empty())
        StopPreview();
    const std::u16string folder = mediashelf::GetNodeDataPath(State().layout, &target);
    if (folder.empty())
        return;
    auto items = mediashelf::FilesToImport(files, folder, State().videoFilter);
    // Worked out before the import, since the items are moved away there. Names are matched
    // without regard to case, so "Clip.MP4" replaces a listed "clip.mp4".
    std::vector<std::u16string> replaced;
    for (const auto& item : items)
        if (std::any_of(listed.begin(), listed.end(),
                [&](const std::u16string& name) { return compat::compareNoCase(name, item.name) == 0; }))
            replaced.push_back(item.name);
    if (items.empty() || ImportIntoNode(target, std::move(items)) == 0)
        return;
    // A replaced entry may name an older file than its cached thumbnail.
    for (const auto& name : replaced) {
        std::error_code ec;
        fs::remove(ThumbnailCacheFile(ToPath(folder), kCellSize, kCellSize, name), ec);
    }
    // The rows are touched only when the list is showing this very node. For another node,
    // deleting the cached files above is enough.
    if (m_nViewMode == kModeVideos && m_pListNode == &target) {
        RefreshFileList(&target);
        RefreshThumbnailsOf(replaced);
    }
}

void CVideoMgrViewPhoto::CopySelectedFiles()
{
    // The videos themselves, not the playlist's link entries.
    std::vector<std::u16string> paths;
    // A row whose video is gone is left out, and the others are still copied.
    for (int row : SelectedPcRows())
        if (RowSourceExists(row))
            paths.push_back(RowSource(row));
    mediashelf::CopyFilesToClipboard(paths);
}

void CVideoMgrViewPhoto::PasteFiles()
{
    // A paste is taken where a drop would be, and refused whole as a drop is.
    const auto [dragOut, dropIn]
        = mediashelf::NodeListRights(m_pListNode, State().downloadsNode, m_bSearchMode, kRecentDir, kWallpaperDir);
    if (!dropIn || !m_pListNode)
        return;
    const std::vector<std::u16string> paths = mediashelf::FilesOnClipboard();
    // Emptiness is tested apart because all_of accepts an empty list. One path that is not a video
    // refuses the whole paste.
    if (paths.empty() || !std::all_of(paths.begin(), paths.end(), isVideoFileThere))
        return;
    TakeFiles(paths);
}

// Throws away the cached thumbnails of the rows with these names, compared without regard to case,
// and repaints those rows. Names without a row are passed over, so the list must already hold the
// new entries.
void CVideoMgrViewPhoto::RefreshThumbnailsOf(const std::vector<std::u16string>& names)
{
    std::vector<mediashelf::ThumbnailJob> jobs;
    for (int row = 0; row < m_pcList.GetItemCount(); ++row) {
        const std::u16string name = m_pcList.GetItemFileName(row);
        if (std::none_of(names.begin(), names.end(),
                [&](const std::u16string& n) { return compat::compareNoCase(n, name) == 0; }))
            continue;
        const fs::path cache = ThumbnailCacheFile(ToPath(m_pcList.GetItemFileDir(row)), kCellSize, kCellSize, name);
        std::error_code ec;
        // The cached picture goes before the row is painted, so that neither the painting nor the
        // job it hands back can pick up the old one.
        fs::remove(cache, ec);
        // A row gives back a job when its picture still has to be made. The jobs are collected and
        // appended to the loader in one go after the loop.
        if (auto job = PaintRow(row))
            jobs.push_back(std::move(*job));
    }
    if (m_pcThumbnails && !jobs.empty())
        m_pcThumbnails->Append(std::move(jobs));
}

// With items given, the wizard only processes them; with none, it is left in its usual mode. The
// result is the number of entries registered in the node, or 0 when the run handed nothing over,
// and callers refresh the list only for a number above 0.
int CVideoMgrViewPhoto::ImportIntoNode(CFunItemInfo& node, std::vector<mediashelf::ImportItem> items)
{
    VideoState& g = State();
    mediashelf::ImportTarget target;
    target.linkFolder = mediashelf::GetNodeDataPath(g.layout, &node);
    // Video thumbnails come from the video store's own cache, not from a
    // picture decoder.
    target.thumbnailBudget = 0;
    target.smallCell = 0;
    mediashelf::ImportWizardConfig config;
    config.firstString = 11577;
    config.pattern = g.videoFilter;
    config.patternName = u"Video Files";
    config.browseDir = g.browseDir;
    config.smallThumbnails = false;
    // A video shows one of its frames.
    config.preview = [](const std::u16string& path) { return GetVideoThumbnail(path); };
    mediashelf::ImportWizard wizard(config, target, widget());
    if (!items.empty()) {
        wizard.setMode(mediashelf::ImportWizard::kProcessOnly);
        wizard.setItems(std::move(items));
    }
    const int handed = wizard.Run();
    // The folder browsed last is kept in the module's state whatever the run's outcome, so the
    // next import starts from it.
    g.browseDir = wizard.browseDir();
    // The date is read after the wizard has closed, so an import that runs past midnight is filed
    // under the day it ended.
    const std::tm local = today();
    const std::time_t now = std::time(nullptr);
    int registered = 0;
    for (const auto& link : wizard.Registered()) {
        g.latest.Add(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, link);
        // The record is filed under the entry's file name alone, as the node already stands for
        // the folder.
        mediashelf::SetPhotoRecord(node, FromPath(ToPath(link).filename()), u"", u"", now);
        ++registered;
    }
    // Only the first failed name is shown, so a large import that fails brings up one box and not
    // one for each file.
    if (!wizard.Failed().empty())
        askBox(withText(reelhouse::ids::kStrSaveFailed, wizard.Failed().front()), MB_OK | MB_ICONERROR);
    return handed > 0 ? registered : 0;
}

// Returns 1 when the user agrees to the delete; 0 covers a refusal, an empty selection and a lock
// that is not to be had. Through OnDeleteFiles this runs with the synchronization lock already
// held, so the lock has to be obtainable again by its holder, or the delete would stop here.
LRESULT CVideoMgrViewPhoto::OnConfirmDelete(WPARAM, LPARAM)
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return 0;
    if (SelectedPcRows().empty())
        return 0;
    return askBox(compat::ui::loadString(reelhouse::ids::kStrDeleteQuestion), MB_YESNO | MB_ICONQUESTION) == IDYES ? 1
                                                                                                                   : 0;
}

// The view mode picks the layer: the handset list's own delete or the PC list's. In other modes
// the command does nothing.
void CVideoMgrViewPhoto::OnDeleteFiles()
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    if (m_nViewMode == kModeHandset)
        OnDeleteSelected();
    else if (m_nViewMode == kModeVideos)
        DeleteSelectedFiles();
}

void CVideoMgrViewPhoto::DeleteSelectedFiles()
{
    // The row numbers are taken once and stay valid through the loop, because the list is
    // refreshed only after it. A refresh inside the loop would shift the rows still to be deleted.
    const auto rows = SelectedPcRows();
    if (rows.empty() || OnConfirmDelete(0, 0) == 0)
        return;
    CWaitCursor wait;
    std::vector<std::u16string> failed;
    for (int row : rows) {
        // The preview lets go of a video before its row goes.
        if (m_control && m_control->Core() && (m_control->IsPlaying() || m_control->IsPaused())
            && compat::compareNoCase(m_control->Core()->File(), RowSource(row)) == 0) {
            m_control->Stop();
            m_control->ClearItem();
            if (m_picture)
                m_picture->setPixmap({});
        }
        const std::u16string folder = m_pcList.GetItemFileDir(row);
        const std::u16string name = m_pcList.GetItemFileName(row);
        // The row's own file: a link entry goes, never the video it names.
        const auto entry = mediashelf::ChildPath(ToPath(folder), name);
        std::error_code ec;
        // Removing an entry that is not there returns false without an error, so a missing entry
        // counts as failed, as does a name that gives no path in the folder. A failed row keeps
        // its thumbnails and records.
        if (!entry || !fs::remove(*entry, ec) || ec) {
            failed.push_back(name);
            continue;
        }
        // Thumbnails are cached in two sizes, and both must go, or a later video of the same name
        // could show the old picture. A failure here is ignored, as the entry itself is already
        // gone.
        for (int size : {kCellSize, mediashelf::kSmallThumbnail})
            fs::remove(ThumbnailCacheFile(ToPath(folder), size, size, name), ec);
        const std::u16string last = FromPath(ToPath(folder).filename());
        // The owner is found by the last part of the row's folder, not taken from the list's node,
        // because search results can come from several nodes.
        if (CFunItemInfo* owner
            = State().descriptor ? mediashelf::FindNodeByDir(*State().descriptor->GetPCItemInfo(), last) : nullptr)
            mediashelf::DeletePhotoRecords(State().layout, *owner, name, State().videoFilter);
        // The search keeps its own list of paths, so the deleted entry has to be taken out of it
        // as well.
        if (m_bSearchMode)
            std::erase(m_searchResults, FromPath(*entry));
    }
    RefreshFileList(nullptr);
    if (!failed.empty())
        askBox(withText(reelhouse::ids::kStrSaveFailed, failed.front()), MB_OK | MB_ICONERROR);
}

// Each video ends up as two things: a copy in the My Videos folder, and an entry in the node's
// data folder that names the copy. The target paths are settled with the user first, then the
// copies are made, and last the entries are written, for finished copies only, so no entry names a
// copy that was not made.
void CVideoMgrViewPhoto::OnCopyToMyVideos()
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    VideoState& g = State();
    // The state is tested again here under the menu item's id, because the command can also arrive
    // from elsewhere. It needs a selection whose videos all exist, and a current node other than
    // My Videos.
    if (!g.descriptor || MenuItemGreyed(reelhouse::ids::kCmdMenuCopyToMyVideos))
        return;
    CFunItemInfo* mine = mediashelf::ChildNodeByDir(*g.descriptor->GetPCItemInfo(), kMyVideosDir);
    if (!mine)
        return;
    const auto copies = mediashelf::ChildPath(ToPath(g.videoDir), static_cast<const char16_t*>(mine->m_strName));
    if (!copies)
        return;
    const fs::path nodeFolder = ToPath(mediashelf::GetNodeDataPath(g.layout, mine));
    std::error_code ec;
    fs::create_directories(*copies, ec);
    fs::create_directories(nodeFolder / ToPath(g.layout.markerFolder), ec);
    const std::tm local = today();
    const std::time_t now = std::time(nullptr);
    // Once the user picks "replace all", the remaining rows of this run are not asked about; the
    // next run starts asking again.
    bool replaceAll = false;
    // The questions first; the copies then run on a worker while the
    // progress window shows them.
    std::vector<mediashelf::CFileCopyDlg::Copy> jobs;
    std::vector<fs::path> entries;
    for (int row : SelectedPcRows()) {
        const std::u16string source = RowSource(row);
        const std::u16string name = FromPath(ToPath(source).filename());
        auto target = mediashelf::ChildPath(*copies, name);
        auto entry = mediashelf::ChildPath(nodeFolder, name);
        if (!target || !entry)
            continue;
        // The video already lies in My Videos under this name, and copying it onto itself is
        // pointless, so the row is passed over before a question is put.
        if (*target == ToPath(source))
            continue;
        // A copy there is asked about even when its entry is gone.
        if ((fs::exists(*entry, ec) || fs::exists(fs::symlink_status(*target, ec))) && !replaceAll) {
            // The target is tested without following links, so a link whose file is gone still
            // counts as there and is asked about.
            CReplaceConfirmDlg ask(this);
            ask.m_strDstPath = FromPath(*target).c_str();
            ask.m_strSrcPath = source.c_str();
            ask.m_bAllButtons = 1;
            const auto answer = static_cast<int>(ask.DoModal());
            if (answer == CReplaceConfirmDlg::kSkip)
                continue;
            if (answer == CReplaceConfirmDlg::kReplaceAll) {
                replaceAll = true;
            } else if (answer == CReplaceConfirmDlg::kSave) {
                // The new name must be one name in My Videos.
                const std::u16string chosen
                    = mediashelf::LastComponent(static_cast<const char16_t*>(ask.m_strResultPath));
                target = mediashelf::ChildPath(*copies, chosen);
                entry = mediashelf::ChildPath(nodeFolder, chosen);
                if (!target || !entry)
                    continue;
            } else if (answer != CReplaceConfirmDlg::kReplace) {
                // Any other answer, such as closing the dialog, ends the questions, but the rows
                // settled before it stay in jobs and are still copied.
                break;
            }
        }
        if (*target == ToPath(source))
            continue;
        // Jobs and entries grow together and share their index, and copied() is read with it
        // below. A row that is skipped must add to neither.
        jobs.push_back({ToPath(source), *target});
        entries.push_back(*entry);
    }
    if (jobs.empty())
        return;
    // The preview may hold an old copy; the new one is written beside it and
    // renamed over it whole.
    StopPreview();
    mediashelf::CFileCopyDlg progress(jobs, this);
    // Copies the user cancelled are not told of as failures.
    const bool cancelled = progress.DoModal() != IDOK;
    // After a cancel the loop still runs, so the videos copied before it get their entries and
    // records.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const fs::path& entry = entries[i];
        if (!progress.copied()[i]) {
            if (!cancelled)
                askBox(withText(reelhouse::ids::kStrSaveFailed, FromPath(jobs[i].source.filename())),
                    MB_OK | MB_ICONERROR);
            continue;
        }
        // An entry that was replaced may have thumbnails of the older video under the same name;
        // both sizes are removed so they are made anew.
        for (int size : {kCellSize, mediashelf::kSmallThumbnail})
            fs::remove(ThumbnailCacheFile(nodeFolder, size, size, FromPath(entry.filename())), ec);
        mediashelf::SetTargetFileInfo(FromPath(entry), FromPath(jobs[i].target));
        g.latest.Add(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, FromPath(entry));
        mediashelf::SetPhotoRecord(*mine, FromPath(entry.filename()), u"", u"", now);
    }
}

// Works for exactly one chosen row. A missing video is no obstacle while its folder is still
// there; the message comes only when both are gone.
void CVideoMgrViewPhoto::OnOpenFileFolder()
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    const auto rows = SelectedPcRows();
    if (rows.size() != 1)
        return;
    const std::u16string source = RowSource(rows.front());
    const std::u16string folder = FromPath(ToPath(source).parent_path());
    std::error_code ec;
    if (!fileThere(source) && !fs::is_directory(ToPath(folder), ec)) {
        askBox(withText(reelhouse::ids::kStrFileMissing, source), MB_OK | MB_ICONWARNING);
        return;
    }
    // The desktop's file manager shows the folder: the path goes to the
    // open service, never into a command line.
    if (ShellExecute(GetSafeHwnd(), u"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL) <= 32)
        askBox(compat::ui::loadString(reelhouse::ids::kStrFolderFailed), MB_OK | MB_ICONERROR);
}

// Opens the one chosen video in the desktop's program for it. In the other modes the double click
// belongs to the handset layer and is passed on unchanged.
LRESULT CVideoMgrViewPhoto::OnPcDblClk(WPARAM wParam, LPARAM lParam)
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return 0;
    if (m_nViewMode != kModeVideos)
        return OnListDblClk(wParam, lParam);
    const auto rows = SelectedPcRows();
    if (rows.size() != 1)
        return 0;
    const std::u16string source = RowSource(rows.front());
    const auto result = ShellExecute(GetSafeHwnd(), u"open", source.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success with a value above 32. The particular failures come first, 2
    // and 3 for a file or path not found and 31 for no associated program, because the general
    // test for 32 or less would swallow them.
    if (result == 2 || result == 3)
        askBox(withText(reelhouse::ids::kStrOpenMissing, source), MB_OK | MB_ICONWARNING);
    else if (result == 31)
        askBox(compat::ui::loadString(reelhouse::ids::kStrNoProgram), MB_OK | MB_ICONWARNING);
    else if (result <= 32)
        askBox(compat::ui::loadString(reelhouse::ids::kStrOpenFailed), MB_OK | MB_ICONERROR);
    else
        StopPreview();
    return 0;
}

void CVideoMgrViewPhoto::OnSetAsThumbnail()
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    const auto rows = SelectedPcRows();
    if (rows.empty())
        return;
    // The receivers get a pointer into this local string. It is valid only during the send, so a
    // receiver that needs the path later must copy it. With several rows chosen the first one
    // counts.
    const std::u16string path = RowSource(rows.front());
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessageToDescendants(modmsg::WM_SET_CONTACT_THUMB, 100, reinterpret_cast<LPARAM>(path.c_str()), TRUE);
}

// Makes the node under the one the menu was opened on and hands it to the main window with 1 as
// the first argument. OnAddPlaylist and OnAddFolder send the same message in another form, with
// the kind first and no node, so a change to its arguments has to cover both.
void CVideoMgrViewPhoto::AddSideNode(int kind)
{
    CFunItemInfo* popup = PopupNode();
    if (!popup || !State().descriptor)
        return;
    if (CFunItemInfo* node = State().descriptor->NewFunItemInfo(popup, kind, nullptr, nullptr, nullptr, false))
        sendMain(modmsg::WM_ADD_TREE_ITEM, 1, reinterpret_cast<LPARAM>(node));
    ForgetPopupNode();
}

void CVideoMgrViewPhoto::OnSideNewPlaylist()
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    AddSideNode(mediashelf::kNodeAlbum);
}

void CVideoMgrViewPhoto::OnSideNewFolder()
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    AddSideNode(mediashelf::kNodeFolder);
}

void CVideoMgrViewPhoto::OnSideDeleteNode()
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    sendMain(modmsg::WM_DELETE_TREE_ITEM, 0, reinterpret_cast<LPARAM>(PopupNode()));
    // The node may no longer exist once the message has been handled, so the host's pointer and
    // the kept id are dropped straight away.
    ForgetPopupNode();
}

void CVideoMgrViewPhoto::OnAddPlaylist()
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    sendMain(modmsg::WM_ADD_TREE_ITEM, mediashelf::kNodeAlbum, 0);
}

void CVideoMgrViewPhoto::OnAddFolder()
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    sendMain(modmsg::WM_ADD_TREE_ITEM, mediashelf::kNodeFolder, 0);
}

void CVideoMgrViewPhoto::OnDeleteNode()
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    // No node is named here; which one goes is left to the receiver, unlike the sidebar command,
    // which passes the menu's node.
    sendMain(modmsg::WM_DELETE_TREE_ITEM, 0, 0);
}

BOOL CVideoMgrViewPhoto::PcVideoList::EndLabelEdit(int row, const std::u16string& text)
{
    // The old name must be read before the base class renames the row, as it is the key to the
    // thumbnails, records and search entry to be moved. An edit that ends with the name unchanged
    // calls nothing, which matters because OnPcEntryRenamed deletes what belongs to the old name.
    const std::u16string old = GetItemFileName(row);
    const BOOL renamed = CxFileListCtrl::EndLabelEdit(row, text);
    if (renamed && GetItemFileName(row) != old && onRenamed)
        onRenamed(row, old);
    return renamed;
}

// Runs after the entry has its new name and brings along what is filed by name: the cached
// thumbnails, the node's record and the search results.
void CVideoMgrViewPhoto::OnPcEntryRenamed(int row, const std::u16string& oldName)
{
    const std::u16string folder = m_pcList.GetItemFileDir(row);
    const std::u16string name = m_pcList.GetItemFileName(row);
    std::error_code ec;
    for (int size : {kCellSize, mediashelf::kSmallThumbnail})
        fs::remove(ThumbnailCacheFile(ToPath(folder), size, size, oldName), ec);
    // The search finds the entry under its new name, never the old one.
    const std::u16string last = FromPath(ToPath(folder).filename());
    if (CFunItemInfo* owner
        = State().descriptor ? mediashelf::FindNodeByDir(*State().descriptor->GetPCItemInfo(), last) : nullptr) {
        mediashelf::DeletePhotoRecords(State().layout, *owner, oldName, State().videoFilter);
        // The new record starts with empty texts and the current time; nothing is carried over
        // from the old one.
        mediashelf::SetPhotoRecord(*owner, name, u"", u"", std::time(nullptr));
    }
    const auto oldEntry = mediashelf::ChildPath(ToPath(folder), oldName);
    const auto newEntry = mediashelf::ChildPath(ToPath(folder), name);
    // The path is replaced where it stands, so the result keeps its place in the list. Outside a
    // search no path matches and nothing changes.
    if (oldEntry && newEntry)
        std::replace(m_searchResults.begin(), m_searchResults.end(), FromPath(*oldEntry), FromPath(*newEntry));
    OnPcSelectionChanged();
}

LRESULT CVideoMgrViewPhoto::OnPcKeyDown(WPARAM key, LPARAM)
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return 0;
    // The rows are set one by one, and the selection handler is called once at the end.
    if (key == 'A' && m_pcList.IsWindowVisible()) {
        for (int row = 0; row < m_pcList.GetItemCount(); ++row)
            m_pcList.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        OnPcSelectionChanged();
    }
    // Stands outside the test, so the handset layer sees the key as well, even after an "A" that
    // chose the rows.
    OnHandsetKey(static_cast<UINT>(key));
    return 0;
}

bool CVideoMgrViewPhoto::OnListKey(int key, Qt::KeyboardModifiers modifiers, QWidget* receiver)
{
    // In the PC list "A" chooses every row and Delete deletes the chosen
    // entries, asking first; a name being edited keeps its keys.
    if (m_nViewMode != kModeVideos || !m_pcList.widget() || receiver != m_pcList.itemView())
        return CVideoMgrViewBase::OnListKey(key, modifiers, receiver);
    // Delete is taken plain or from the keypad. With Shift, Ctrl or Alt held it falls through and
    // nothing is deleted.
    if (key == Qt::Key_Delete && !(modifiers & ~Qt::KeypadModifier)) {
        OnDeleteFiles();
        return true;
    }
    // Both "A" and Ctrl+A choose the rows, while Shift+A does not. The key is turned into a
    // key-down message, so the choosing itself is done by the message's handler.
    if (key == Qt::Key_A && !(modifiers & ~(Qt::ControlModifier | Qt::KeypadModifier))) {
        SendMessage(WM_KEYDOWN, 'A', 0);
        return true;
    }
    return false;
}

// The order is that of the menu, and a 0 stands for a separator, which ShowPcMenu turns into one.
std::vector<UINT> CVideoMgrViewPhoto::MenuItemsShown()
{
    return {reelhouse::ids::kCmdMenuCopyToMyVideos, reelhouse::ids::kCmdOpenFolder, 0, reelhouse::ids::kCmdMenuUpload,
        0, reelhouse::ids::kCmdMenuDelete};
}

// True means greyed, the reverse of the enable flag in OnPcQueryCmdUI, which negates it for the
// copy command. With nothing chosen allThere is false, so the items that depend on it are greyed
// then too. An id not listed is not greyed.
bool CVideoMgrViewPhoto::MenuItemGreyed(UINT id) const
{
    const auto rows = SelectedPcRows();
    const bool one = rows.size() == 1;
    const bool allThere = AllSelectedFilesExist();
    const CFunItemInfo* node = CurrentNode();
    const std::u16string dir = node ? static_cast<const char16_t*>(node->m_strDir) : u"";
    switch (id) {
    case reelhouse::ids::kCmdMenuDelete:
        return rows.empty();
    case reelhouse::ids::kCmdMenuUpload:
        return !CanUploadToHandset() || !allThere;
    case reelhouse::ids::kCmdOpenFolder: {
        if (!one)
            return true;
        std::error_code ec;
        // Follows the same rule as OnOpenFileFolder: the item stays usable for a missing video as
        // long as its folder exists.
        return !RowSourceExists(rows.front()) && !fs::is_directory(ToPath(RowSource(rows.front())).parent_path(), ec);
    }
    case reelhouse::ids::kCmdMenuSetThumbnail:
        return !one || !allThere;
    case reelhouse::ids::kCmdMenuCopyToMyVideos:
        return !allThere || dir == kMyVideosDir;
    case reelhouse::ids::kCmdMenuSetCover:
        return m_bSearchMode || !one || !allThere
            || (node && node->m_nKind == mediashelf::kNodeSpecial && (node->m_dwFlags & mediashelf::kNodeSystem));
    default:
        return false;
    }
}

void CVideoMgrViewPhoto::ShowPcMenu()
{
    // Only the items a video list takes: no rotate, edit, cover or
    // thumbnail entries.
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    CMenu source;
    // The resource menu is loaded only for its texts, looked up by command id. If it can't be
    // loaded the items still appear and work, but without text.
    const bool loaded = source.LoadMenu(reelhouse::ids::kPcMenu) && source.GetSubMenu(0);
    for (UINT id : MenuItemsShown()) {
        if (id == 0) {
            menu.AppendMenu(MF_SEPARATOR);
            continue;
        }
        std::u16string text;
        if (loaded)
            if (QAction* action = source.findAction(id))
                text = action->text().toStdU16String();
        menu.AppendMenu(MF_STRING | (MenuItemGreyed(id) ? MF_GRAYED : 0), id, text);
    }
    const QPoint at = QCursor::pos();
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, at.x(), at.y(), this);
}

LRESULT CVideoMgrViewPhoto::OnPcRClick(WPARAM id, LPARAM row)
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return 0;
    // The handset list's menu is the handset layer's.
    if (m_nViewMode == kModeHandset)
        return OnListRClick(id, row);
    // No menu opens while a refresh is pending, since the rows its commands would act on may be
    // about to change.
    if (RefreshPending() || m_nViewMode != kModeVideos)
        return 0;
    ShowPcMenu();
    return 0;
}

// The answer has three values: enabled, disabled, or empty when the id is no node command, and
// then OnPcQueryCmdUI decides by its own list. Plain node commands are judged by node and the
// sidebar menu's by the popup node. Asking for the popup node here also stores its id, which the
// command needs after the menu has closed.
std::optional<bool> CVideoMgrViewPhoto::NodeCommandEnabled(UINT id, const CFunItemInfo* node, bool pc) const
{
    const CFunItemInfo* popup = PopupNode();
    // A missing node gets the kind -1 here, so the comparisons below need no null test of their
    // own.
    const auto kindOf = [](const CFunItemInfo* n) { return n ? n->m_nKind : -1; };
    const auto system = [](const CFunItemInfo* n) { return n && (n->m_dwFlags & mediashelf::kNodeSystem); };
    const auto takesImport = [&](const CFunItemInfo* n) {
        return kindOf(n) == mediashelf::kNodeRoot || (kindOf(n) == mediashelf::kNodeAlbum && (n->m_dwFlags & 0x10));
    };
    switch (id) {
    case 919:
    case reelhouse::ids::kCmdDeleteNode:
        return pc && IsDeletableNode(node);
    case reelhouse::ids::kCmdImport:
        return pc && !m_bSearchMode && takesImport(node);
    case reelhouse::ids::kCmdSideNewPlaylist:
        return pc
            && (kindOf(popup) == mediashelf::kNodeRoot || (kindOf(popup) == mediashelf::kNodeFolder && !system(node)));
    case reelhouse::ids::kCmdSideNewFolder:
        return pc && kindOf(popup) == mediashelf::kNodeRoot;
    case reelhouse::ids::kCmdImportToNode:
        return pc && !m_bSearchMode && takesImport(popup);
    case reelhouse::ids::kCmdSideDeleteNode:
        return pc && IsDeletableNode(popup);
    case reelhouse::ids::kCmdSideRename:
        return pc && popup && (popup->m_dwFlags & 0x2) && !system(popup);
    default:
        return std::nullopt;
    }
}

// Decides the state of a PC list command and writes it to the command object. Without the lock the
// object is left as it was. Outside the video mode the handset layer answers instead.
LRESULT CVideoMgrViewPhoto::OnPcQueryCmdUI(WPARAM id, LPARAM param)
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return 0;
    auto* cmdUI = reinterpret_cast<CCmdUI*>(param);
    if (!cmdUI)
        return 0;
    if (m_nViewMode != kModeVideos)
        return OnQueryCmdUI(id, param);
    const bool pc = PcSide();
    const auto rows = SelectedPcRows();
    const bool allThere = AllSelectedFilesExist();
    const CFunItemInfo* node = CurrentNode();
    const bool specialSystem
        = node && node->m_nKind == mediashelf::kNodeSpecial && (node->m_dwFlags & mediashelf::kNodeSystem);
    bool enable = false;
    if (const auto nodeCommand = NodeCommandEnabled(static_cast<UINT>(id), node, pc)) {
        enable = *nodeCommand;
    } else {
        switch (static_cast<UINT>(id)) {
        case 924:
            enable = pc && node && node->m_nKind != mediashelf::kNodeSpecial;
            break;
        case reelhouse::ids::kUploadButton:
            enable = pc && CanUploadToHandset() && allThere;
            // The Upload button's idle check also keeps the preview's
            // buttons in step with the selection.
            UpdatePreviewButtons();
            break;
        case reelhouse::ids::kCmdUpload:
            enable = pc && CanUploadToHandset() && allThere;
            break;
        case reelhouse::ids::kDeleteButton:
        case reelhouse::ids::kCmdDeleteVideo:
            enable = pc && !rows.empty();
            break;
        case kCmdSetThumbnail:
            enable = pc && rows.size() == 1 && allThere;
            break;
        case kCmdSetCover:
            enable = pc && !m_bSearchMode && rows.size() == 1 && allThere && !specialSystem;
            break;
        case reelhouse::ids::kCmdCopyToMyVideos:
            // The toolbar command and the menu item have different ids but share one rule, so the
            // menu's test is asked under the menu's id.
            enable = pc && !MenuItemGreyed(reelhouse::ids::kCmdMenuCopyToMyVideos);
            break;
        default:
            // 920 to 922, 35032, 35033, 35042, and the editing commands a
            // video list has no use for.
            enable = false;
            break;
        }
    }
    cmdUI->Enable(enable ? TRUE : FALSE);
    return 0;
}

void CVideoMgrViewPhoto::OnUploadSelected()
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    CWaitCursor wait;
    std::vector<std::u16string> paths;
    // The files are checked again because a video may have gone since the command was enabled;
    // those still there are uploaded.
    for (int row : SelectedPcRows())
        if (RowSourceExists(row))
            paths.push_back(RowSource(row));
    if (!paths.empty())
        UploadFilesToHandset(paths);
}

// Builds one request for each video, asks once about all those that would overwrite something on
// the handset, and runs the rest as one transfer. It does nothing without a current kind, an
// upload connection or the queue.
void CVideoMgrViewPhoto::UploadFilesToHandset(const std::vector<std::u16string>& paths)
{
    const std::uint32_t kindId = currentKind();
    CVideoKind* kind = videos().FindVideoKind(kindId);
    if (kindId == 0 || !kind || !CanUploadToHandset() || !g_pQueue)
        return;
    CWaitCursor wait;
    // The kind's upload folder when it names one; else the folder shown last.
    for (const auto& folder : kind->m_Folders)
        if (folder->m_dwFlags == 2) {
            // The first folder flagged as the upload folder is selected, and its listed mark is
            // cleared so that it counts as not yet listed.
            videos().SelectFolder(*kind, folder->m_strDir);
            folder->m_bListed = false;
            break;
        }
    mediashelf::JobList jobs;
    std::vector<bool> replaces;
    int replacing = 0;
    for (const auto& path : paths) {
        auto request = BuildUploadRequest(kindId, path);
        if (!request)
            continue;
        // The flag is read before release(), which leaves request empty. The released pointer then
        // belongs to the record that ownRecord makes.
        const bool replace = ReplaceFlag(*request);
        jobs.push_back(mediashelf::ownRecord(request.release()));
        // Filled in step with jobs, after the test for a failed request, so the same index means
        // the same video in both.
        replaces.push_back(replace);
        replacing += replace ? 1 : 0;
    }
    if (replacing > 0) {
        const std::u16string text
            = compat::ui::formatInts(compat::ui::loadString(reelhouse::ids::kStrOverwriteCount), {replacing});
        // With five requests of which two overwrite, Yes sends all five, No sends the other three,
        // and Cancel sends none.
        const int answer = askBox(text, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return;
        if (answer == IDNO) {
            mediashelf::JobList kept;
            for (std::size_t i = 0; i < jobs.size(); ++i)
                if (!replaces[i])
                    kept.push_back(std::move(jobs[i]));
            jobs = std::move(kept);
        }
    }
    ShowRemindMessage(ACTION_VIDEO, 0, 0, 0);
    // Answering No when every request would overwrite leaves nothing to send, so the transfer is
    // not started.
    if (jobs.empty())
        return;
    // Holds the number of uploads while the transfer runs and goes back to -1 afterwards. An early
    // return added between the two lines would leave the old count standing.
    PendingUploads() = static_cast<int>(jobs.size());
    RunTransfer(&jobs, 2, true, 0, 0);
    PendingUploads() = -1;
}
