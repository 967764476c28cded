/*
 * Fills a list control with photo tiles and replaces blank tiles as thumbnails come in. The free
 * functions resolve rows to files, gather a node's pictures in display order and paint tiles;
 * PhotoStrip ties them together. Fill turns a node, search results or its remembered paths into
 * rows and thumbnail jobs, which wait in m_deferred until the list is visible. The loader then
 * posts each result back, and OnThumbnailReady paints it if it still belongs to the current load
 * and its row can be found. Attach must come first, as it creates both the list window and the
 * loader.
 */
#include "modules/Pictora/view/PhotoStrip.h"

#include "compat/win/Locale.h"
#include "compat/win/Messages.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/store/ThumbnailCache.h"
#include "modules/MediaShelf/view/PhotoTile.h"
#include "modules/Pictora/AlbumState.h"
#include "modules/Pictora/store/SafeNames.h"
#include "pictora_ids.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <array>
#include <climits>
#include <filesystem>

namespace fs = std::filesystem;

namespace pictora {

namespace {

// An empty folder gives the bare name, and a trailing slash isn't doubled: "/a" and "/a/" with
// "b.jpg" both give "/a/b.jpg".
std::u16string joinFolderName(const std::u16string& folder, const std::u16string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == u'/' ? folder + name : folder + u"/" + name;
}

} // namespace

std::u16string RowFile::path() const
{
    return joinFolderName(folder, name);
}

RowFile ListRowFile(const CxFileListCtrl& list, int row)
{
    RowFile file{list.GetItemFileDir(row), list.GetItemFileName(row)};
    mediashelf::GetTargetFileInfo(file.folder, file.name, nullptr);
    std::error_code ec;
    // The error code overload makes a failed lookup count as a missing file instead of throwing.
    file.exists = !file.name.empty() && fs::is_regular_file(ToPath(file.path()), ec);
    return file;
}

// The special node has no folder listing: its paths come from the latest list, in that list's own
// order. Only folder names are sorted here.
std::vector<std::u16string> NodePhotoPaths(AlbumState& state, CFunItemInfo& node)
{
    if (node.m_nKind == mediashelf::kNodeSpecial)
        return state.latest.Latest(INT_MAX);
    const std::u16string folder = mediashelf::GetNodeDataPath(state.layout, &node);
    std::vector<std::u16string> names;
    mediashelf::ListFolderFiles(folder, state.imageFilter, names, false);
    // Names before extensions: "a.png" before "a b.jpg".
    mediashelf::SplitFileExtensions(names);
    // A space sorts before a dot, so comparing whole names would put "a b.jpg" ahead of "a.png";
    // without extensions, "a" is a prefix of "a b" and comes first.
    std::sort(names.begin(), names.end(),
        [](const std::u16string& a, const std::u16string& b) { return compat::compareNoCase(a, b) < 0; });
    mediashelf::JoinFileExtensions(names);
    std::vector<std::u16string> paths;
    paths.reserve(names.size());
    for (const auto& name : names)
        paths.push_back(joinFolderName(folder, name));
    return paths;
}

// The row stored in a job is only a hint, since rows can shift while the thumbnail is being made.
// It is tried first, then the whole list is searched. Names match without regard to case, folders
// exactly; -1 means the photo is no longer listed.
int ThumbnailRow(const CxFileListCtrl& list, const mediashelf::ThumbnailJob& job)
{
    const auto sameName = [&](int r) {
        return compat::compareNoCase(list.GetItemFileName(r), job.name) == 0 && list.GetItemFileDir(r) == job.folder;
    };
    if (job.row >= 0 && job.row < list.GetItemCount() && sameName(job.row))
        return job.row;
    for (int r = 0; r < list.GetItemCount(); ++r)
        if (sameName(r))
            return r;
    return -1;
}

void SetRowTile(CxFileListCtrl& list, int row, const QImage& picture, int cell, bool sourceThere)
{
    const QImage tile = mediashelf::MakePhotoTile(
        picture, cell, sourceThere ? mediashelf::TileSource::Present : mediashelf::TileSource::Missing);
    // An index above 0 is taken as the row's own icon and replaced in place, so repainting a row
    // doesn't add another icon. Otherwise a new icon is added and assigned to the row.
    const int image = list.GetItemImage(row);
    if (image > 0)
        list.ReplaceIcon(image, tile, tile);
    else
        list.SetItem(row, 0, LVIF_IMAGE, nullptr, list.AddIcon(tile, tile), 0, 0, 0);
}

QImage BlankPhotoTile(int cell)
{
    QImage blank = mediashelf::MakePhotoTile({}, cell, mediashelf::TileSource::Present);
    QPainter painter(&blank);
    painter.setPen(QColor(0xD8, 0xD8, 0xD8));
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's size, hence the
    // extra 1. With a width of 100 and a frame of 4, the rectangle is 91 wide and paints columns 4
    // to 95.
    painter.drawRect(blank.rect().adjusted(
        mediashelf::kTileFrame, mediashelf::kTileFrame, -mediashelf::kTileFrame - 1, -mediashelf::kTileFrame - 1));
    return blank;
}

void SetUpTileList(CxFileListCtrl& list, COLORREF background, int cell)
{
    list.ModifyStyle(LVS_TYPEMASK, LVS_ICON);
    list.SetBkColor(background);
    list.SetTextBkColor(background);
    list.SetTextColor(0x303030);
    const QImage blank = BlankPhotoTile(cell);
    list.SetIconList(blank, blank, 16, 16, cell, cell, 24);
    SkinListScrollBars(list);
}

void SkinListScrollBars(CxListCtrl& list)
{
    // Track, up, up pressed, down, down pressed, thumb, thumb pressed,
    // horizontal track, corner.
    static constexpr std::array<UINT, 9> s = {779, 789, 793, 790, 794, 791, 795, 788, 792};
    if (g_hSkinInstance)
        list.InitSkinScrollBar(g_hSkinInstance, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8]);
}

// The list may sit inside a wrapper widget that has to be hidden along with it. Comparing with
// view keeps the view itself from being hidden when the list is its direct child.
void ShowTileList(CxListCtrl& list, const QWidget* view, bool show)
{
    list.ShowWindow(show ? SW_SHOW : SW_HIDE);
    QWidget* tree = list.widget();
    if (QWidget* wrapper = tree ? tree->parentWidget() : nullptr; wrapper && wrapper != view)
        wrapper->setVisible(show);
}

PhotoStrip::~PhotoStrip()
{
    // The worker stops before the list it paints into goes.
    m_bStop = true;
    m_loader.reset();
}

void PhotoStrip::Attach(CWnd* view)
{
    if (m_list.widget())
        return;
    m_list.SubclassDlgItem(pictora::ids::kControlId, view);
    SetUpTileList(m_list, 0xF7F7F7, kCell);
    m_list.SetIconSpacing(kCell + 20, kCell);
    m_list.EnableDrag(FALSE);
    m_list.EnableEditFiles(FALSE);
    // The callback captures nothing, so making a thumbnail touches no state of the strip.
    m_loader = std::make_unique<mediashelf::ThumbnailLoader>(view->GetSafeHwnd(), kThumbnailReady,
        [](mediashelf::ThumbnailJob& job) { return mediashelf::GetThumbnail(job.folder, job.name, kCell); });
}

// Loading stops before the rows go, and m_bStop makes OnThumbnailReady drop results until the list
// is empty. Waiting jobs go too, as they refer to removed rows. The node and m_paths stay, so Fill
// can still reload.
void PhotoStrip::Clear()
{
    m_bStop = true;
    if (m_loader)
        m_loader->Stop();
    m_list.RemoveAllContent();
    m_deferred.clear();
    m_nCur = -1;
    m_bStop = false;
}

// m_pNode is a plain pointer that Fill dereferences on a reload, so this has to run before the
// node is destroyed. Any other node leaves the strip untouched.
void PhotoStrip::Forget(const CFunItemInfo* node)
{
    if (!node || node != m_pNode)
        return;
    Clear();
    m_paths.clear();
    m_pNode = nullptr;
}

// Results take precedence over the node, and the node over the remembered paths. A null node keeps
// the earlier one, so a call with two nulls lists that node's folder again, or m_paths if there is
// no node.
void PhotoStrip::Fill(CFunItemInfo* node, const std::vector<std::u16string>* results)
{
    if (node)
        m_pNode = node;
    std::vector<std::u16string> paths;
    if (results)
        paths = *results;
    else if (m_pNode)
        paths = NodePhotoPaths(m_state, *m_pNode);
    else
        paths = m_paths;
    Clear();
    m_paths = paths;
    m_bSpacingFitted = false;
    m_list.SetIconSpacing(kCell + 20, kCell);
    m_list.UpdateContent(paths, 1, nullptr, nullptr);
    std::vector<mediashelf::ThumbnailJob> jobs;
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        const std::u16string name = m_list.GetItemFileName(row);
        // Rows whose names don't pass the image filter get no job and keep their initial tile.
        if (mediashelf::MatchesFilter(name, m_state.imageFilter))
            jobs.push_back({row, m_list.GetItemFileDir(row), name});
    }
    m_deferred = std::move(jobs);
    StartThumbnails();
    FitSpacing();
}

void PhotoStrip::StartThumbnails()
{
    // A hidden strip (the photo list's mode) makes no thumbnails: they wait
    // until it shows.
    if (m_deferred.empty() || !m_loader || !m_list.widget() || !m_list.widget()->isVisible())
        return;
    m_loader->Load(std::move(m_deferred));
    // A moved-from vector has no guaranteed content, so it is emptied explicitly; leftovers would
    // count as waiting jobs.
    m_deferred.clear();
}

void PhotoStrip::OnThumbnailReady(LPARAM lParam)
{
    // The record is adopted before any test, so that the early returns don't leave it without an
    // owner. A generation other than the loader's current one marks a result of an earlier load.
    auto record = compat::adoptPosted<mediashelf::ThumbnailReady>(lParam);
    if (!record || m_bStop || !m_loader || record->generation != m_loader->Generation())
        return;
    const int row = ThumbnailRow(m_list, record->job);
    if (row < 0)
        return;
    const RowFile source = ListRowFile(m_list, row);
    // A picture that does not decode keeps the blank tile.
    if (record->image.isNull() && source.exists)
        return;
    // A null picture gets this far only when the source file is gone, and is then painted as a
    // missing tile.
    SetRowTile(m_list, row, record->image, kCell, source.exists);
    if (row == 0)
        m_nCur = m_list.GetNextItem(-1, LVNI_SELECTED);
}

// Deletes the cached thumbnail of each matching row, so that the new job can't be answered with
// the old picture. Only names are compared, so rows with the same name in different folders are
// all remade.
std::vector<mediashelf::ThumbnailJob> RemadeThumbnailJobs(
    const CxFileListCtrl& list, const std::vector<std::u16string>& names, int cell)
{
    std::vector<mediashelf::ThumbnailJob> jobs;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        const std::u16string name = list.GetItemFileName(row);
        const bool listed = std::any_of(
            names.begin(), names.end(), [&](const std::u16string& n) { return compat::compareNoCase(n, name) == 0; });
        if (!listed)
            continue;
        const std::u16string folder = list.GetItemFileDir(row);
        mediashelf::DeleteThumbnailFile(folder, name, cell, cell);
        jobs.push_back({row, folder, name});
    }
    return jobs;
}

void PhotoStrip::RefreshThumbnails(const std::vector<std::u16string>& names)
{
    auto jobs = RemadeThumbnailJobs(m_list, names, kCell);
    // While jobs are waiting or the list is hidden, new ones join the queue, to be loaded together
    // later. Otherwise they are appended to the loader's current work.
    if (!m_deferred.empty() || (m_list.widget() && !m_list.widget()->isVisible())) {
        m_deferred.insert(m_deferred.end(), jobs.begin(), jobs.end());
        StartThumbnails();
    } else if (m_loader && !jobs.empty()) {
        m_loader->Append(std::move(jobs));
    }
}

void PhotoStrip::FitSpacing()
{
    if (m_bSpacingFitted || m_list.GetItemCount() == 0)
        return;
    RECT client{};
    m_list.GetClientRect(&client);
    // Too narrow a client area, as before layout, leaves the flag unset so that a later call tries
    // again. If kCell is 138, a width of 139 gives 0 and returns, while 140 gives 1 and goes on.
    if (client.right / (kCell + 2) < 1)
        return;
    m_bSpacingFitted = true;
    m_list.SetIconSpacing(kCell + 12, kCell);
}

std::vector<int> PhotoStrip::SelectedRows() const
{
    std::vector<int> rows;
    for (int i = m_list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_list.GetNextItem(i, LVNI_SELECTED))
        rows.push_back(i);
    return rows;
}

bool PhotoStrip::SelectFile(const std::u16string& name)
{
    return !name.empty() && m_list.SetCurSelFile(name.c_str(), TRUE) != FALSE;
}

void PhotoStrip::UnselectAll()
{
    // SelectedRows returns a finished copy, so unselecting rows doesn't disturb the walk over the
    // selection.
    for (int row : SelectedRows())
        m_list.SetCurUnSel(row);
}

} // namespace pictora
