// The handset page of the album view: a kind's folders or a folder's
// pictures in the handset list, each picture in a framed cell that shows it
// faded until it is on the PC; the page's skin (header band, buttons,
// scroll bars); its keys; and the messages that pick a folder or download
// the first chosen picture.
#include "modules/Pictora/view/CAlbumViewBase.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/commonry/ResourceLoader.h"
#include "compat/trellis/CFont.h"
#include "compat/trellis/TrellisDraw.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/CursorService.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "compat/win/Modules.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/MediaShelf/skin/SkinButtonLook.h"
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/MediaShelf/store/ThumbnailCache.h"
#include "modules/Pictora/AlbumState.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/view/PhotoStrip.h"

#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QStyle>
#include <QTreeWidget>
#include <QtDebug>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <utility>

namespace fs = std::filesystem;
using namespace pictora;
using mediashelf::ChildPath;
using mediashelf::FromPath;
using mediashelf::ToPath;

namespace {

constexpr int kHandsetColumnSize = 1, kHandsetColumnType = 2, kHandsetColumnModified = 3, kHandsetColumnTaken = 4,
              kHandsetColumnDimension = 5;
constexpr COLORREF kHandsetTextColor = 0x804000;
// The list's tiles: a folder, a picture without its cell, the small icon.
constexpr UINT kFolderTile = 1706, kPictureTile = 1419, kSmallTile = 1336;
constexpr int kHandsetSmallIcon = 16;
// The frame pieces around a cell, and the mark of a picture not on the PC.
constexpr UINT kFrameLeft = 1646, kFrameTop = 1648, kFrameRight = 1647, kFrameBottom = 1645, kNotOnPcMark = 1275;
constexpr mediashelf::ButtonSkin kHandsetDeleteSkin{10568, {1675, 1674, 1676, 1673}, 0, {1615, 1614, 1616, 1613}, true};
constexpr mediashelf::ButtonSkin kHandsetDownloadSkin{
    10569, {1703, 1702, 1704, 1701}, 0, {1643, 1642, 1644, 1641}, true};
// The white page starts below the header band; the line above the bottom
// strip lies this far above the bottom.
constexpr int kHandsetWhiteTop = 55, kHandsetBottomLineGap = 132;

// The skin's layout of the page, read once a module.
constexpr const char* kSkinLayoutNames[]
    = {"AppSkinMainTopBg_Y", "AppSkinMainTopBg_H", "AppSkinMainTopBg_W", "AppSkinMainLftBg_X", "AppSkinMainLftBg_W",
        "AppSkinFuncBtn_X", "AppSkinFuncBtn_Y", "AppSkinFuncBtn_W", "AppSkinFuncBtn_H", "AppSkinFuncBtn_SEP"};
constexpr std::size_t kFuncButtonFirst = 5;
static_assert(std::tuple_size_v<decltype(AlbumState::skinLayout)> == std::size(kSkinLayoutNames));

std::u16string handsetPictureTime(std::uint32_t value)
{
    if (value == 0xFFFFFFFFu)
        return {};
    const std::time_t time = static_cast<std::time_t>(value);
    std::tm local{};
    if (!localtime_r(&time, &local))
        return {};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return compat::utf8ToUtf16(buffer);
}

QImage handsetSkinPicture(UINT id)
{
    HBITMAP bitmap = g_hSkinInstance ? LoadBitmap(g_hSkinInstance, id) : nullptr;
    if (!bitmap)
        return {};
    QImage image = BitmapImage(bitmap);
    DeleteObject(bitmap);
    return image;
}

// The folder and small tiles stand on the skin's magenta, which is not drawn.
QImage handsetSkinTile(UINT id)
{
    const QImage tile = handsetSkinPicture(id);
    return tile.isNull() ? tile : compat::ui::keyedImage(tile, 0xFF00FF);
}

// The folder's directory under root, none for a key that is not one name.
std::optional<fs::path> handsetFolderDir(const std::u16string& root, const CPictureFolder& folder)
{
    return ChildPath(ToPath(root), folder.m_strKey);
}

} // namespace

void CAlbumViewBase::LoadSkinLayout()
{
    AlbumState& state = State();
    if (!state.skinLayoutComplete && g_hSkinInstance) {
        bool complete = true;
        for (std::size_t i = 0; i < state.skinLayout.size(); ++i)
            if (!ReadSkinConst(g_hSkinInstance, kSkinLayoutNames[i], state.skinLayout[i])) {
                // A skin without its layout leaves the page in the plain
                // places; the module goes on.
                qWarning("Pictora: the skin lacks %s", kSkinLayoutNames[i]);
                complete = false;
            }
        state.skinLayoutComplete = complete;
    }
    if (state.skinLayoutComplete) {
        std::copy_n(state.skinLayout.begin() + kFuncButtonFirst, m_funcButton.size(), m_funcButton.begin());
        m_funcButtonGap = state.skinLayout[kFuncButtonFirst + m_funcButton.size()];
    }
}

void CAlbumViewBase::PrepareHandsetLook()
{
    m_list.InsertColumn(0, compat::ui::loadString(10601).c_str(), 0, 200);
    m_list.InsertColumn(kHandsetColumnSize, compat::ui::loadString(10603).c_str(), 0, 80);
    m_list.InsertColumn(kHandsetColumnType, compat::ui::loadString(10653).c_str(), 0, 50);
    m_list.InsertColumn(kHandsetColumnModified, compat::ui::loadString(10607).c_str(), 0, 130);
    m_list.InsertColumn(kHandsetColumnTaken, compat::ui::loadString(10654).c_str(), 0, 130);
    m_list.InsertColumn(kHandsetColumnDimension, compat::ui::loadString(10655).c_str(), 0, 80);
    // The pictures show as tiles of their cells.
    m_list.ModifyStyle(LVS_TYPEMASK, LVS_ICON);
    m_list.SetIconSpacing(kIconSpacingX, kIconSpacingY);
    m_list.SetTextColor(kHandsetTextColor);
    SkinListScrollBars(m_list);
    LoadHeaderBand();
    mediashelf::skinButton(m_btnDelete, kHandsetDeleteSkin);
    mediashelf::skinButton(m_btnDownload, kHandsetDownloadSkin);
    // The buttons' comments name them, for the main window's status; the
    // second line the host's string 57345 would give ("Delete") would
    // mislabel the download button.
    CWnd* main = AfxGetMainWnd();
    for (auto [button, tip] :
        {std::pair{&m_btnDelete, kHandsetDeleteSkin.tip}, {&m_btnDownload, kHandsetDownloadSkin.tip}}) {
        const std::u16string text = compat::ui::loadString(tip);
        if (!text.empty())
            button->SetCommentText(text.c_str(), nullptr, kCommentMessage, main ? main->GetSafeHwnd() : nullptr);
    }
    m_cellFrame = {handsetSkinPicture(kFrameLeft), handsetSkinPicture(kFrameTop), handsetSkinPicture(kFrameRight),
        handsetSkinPicture(kFrameBottom)};
    // The mark is the host's own picture, not the skin's.
    if (HBITMAP mark = LoadBitmap(GetModuleHandleW(nullptr), kNotOnPcMark)) {
        m_notOnPcMark = BitmapImage(mark);
        DeleteObject(mark);
    }
}

void CAlbumViewBase::LayoutControls(int cx, int cy)
{
    if (m_bWindowReady) {
        const bool handset = m_nViewMode == kModeHandset;
        if (m_nViewMode <= kModeLibrary || handset) {
            m_btnDelete.ShowWindow(handset ? SW_SHOW : SW_HIDE);
            m_btnDownload.ShowWindow(handset ? SW_SHOW : SW_HIDE);
            ShowTileList(m_list, this, handset);
        }
        if (handset) {
            const auto [x, y, w, h] = m_funcButton;
            m_btnDelete.MoveWindow(x, y, w, h);
            m_btnDownload.MoveWindow(cx - w - x, y, w, h);
            m_list.MoveWindow(-2, 56, cx + 2, cy - 56);
        }
    }
    Invalidate(FALSE);
}

void CAlbumViewBase::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    const int scrollBar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QColor bottomBand(0xF7, 0xF7, 0xF7), line(0xED, 0xED, 0xED);
    if (m_nViewMode <= kModeLibrary) {
        painter.fillRect(client, Qt::white);
        painter.fillRect(QRect(0, client.height() - scrollBar, client.width(), scrollBar), bottomBand);
        painter.fillRect(QRect(0, client.height() - kHandsetBottomLineGap, client.width(), 1), line);
        return;
    }
    if (!m_toolBar.isNull())
        painter.drawImage(QRect(0, 0, client.width(), m_toolBar.height()), m_toolBar);
    painter.fillRect(QRect(0, kHandsetWhiteTop, client.width(), client.height() - kHandsetWhiteTop), Qt::white);
    if (m_nViewMode == kModeEdit) {
        painter.fillRect(QRect(0, client.height() - scrollBar, client.width(), scrollBar), bottomBand);
        painter.fillRect(QRect(0, client.height() - kHandsetBottomLineGap, client.width(), 1), line);
    }
}

void CAlbumViewBase::PrepareFolderRows()
{
    m_bSpacingFitted = false;
    QImage folderTile = handsetSkinTile(kFolderTile);
    if (folderTile.isNull())
        folderTile = QApplication::style()->standardIcon(QStyle::SP_DirIcon).pixmap(64, 64).toImage();
    m_list.SetIconList(
        folderTile, handsetSkinTile(kSmallTile), kHandsetSmallIcon, kHandsetSmallIcon, kCellSize, kCellSize, 24);
}

bool& CAlbumViewBase::FolderSpacingTried()
{
    return State().folderSpacingTried;
}

bool CAlbumViewBase::FillPictureList(std::uint32_t kind)
{
    m_bFolderList = false;
    m_bSpacingFitted = false;
    CWaitCursor wait;
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    m_list.DeleteAllItems();
    m_strDrawnKey.clear();
    m_list.SetIconList(handsetSkinPicture(kPictureTile), handsetSkinTile(kSmallTile), kHandsetSmallIcon,
        kHandsetSmallIcon, kCellSize, kCellSize, 24);
    m_list.ModifyStyle(0, LVS_SORTASCENDING);
    CPictureKind* entry = m_pictures.FindPictureKind(kind);
    CPictureFolder* folder = entry ? entry->CurrentFolder() : nullptr;
    const bool readable = KindHasFunction(kind, picfun::kReadable) || KindHasFunction(kind, picfun::kReadable2);
    if (!folder || !readable) {
        FitPictureIconSpacing();
        m_list.ReSortAllItems();
        return false;
    }
    std::vector<std::u16string> names;
    for (std::size_t i = 0; i < folder->m_Rows.size(); ++i) {
        // A deleted picture's row keeps its place in the table only.
        if (folder->m_Rows[i].removed)
            continue;
        DrawPictureItem(kind, m_list.GetItemCount(), static_cast<int>(i), *folder);
        names.push_back(folder->m_Rows[i].name);
    }
    // The cached cells of pictures the folder no longer lists; only a whole
    // listing tells which those are.
    if (const auto cache = handsetFolderDir(State().handsetCacheDir, *folder); cache && folder->m_bListed) {
        const auto cacheDir = mediashelf::ThumbnailCachePath(FromPath(*cache / "x"), kCellSize, kCellSize).folder;
        mediashelf::PruneCacheFolder(ToPath(cacheDir), names);
    }
    FitPictureIconSpacing();
    m_list.ReSortAllItems();
    m_strDrawnKey = folder->m_strKey;
    return true;
}

int CAlbumViewBase::LoadPictureThumbnail(std::uint32_t kind, std::size_t index, QImage& image) const
{
    image = {};
    CPictureKind* entry = m_pictures.FindPictureKind(kind);
    const CPictureFolder* folder = entry ? entry->CurrentFolder() : nullptr;
    if (!folder || index >= folder->m_Rows.size())
        return 0;
    const PictureRow& row = folder->m_Rows[index];
    if (row.thumb && row.thumb->IsValid()) {
        image = row.thumb->Image();
        return 1;
    }
    const auto cache = handsetFolderDir(State().handsetCacheDir, *folder);
    if (!cache || !mediashelf::IsSingleComponent(row.name))
        return 0;
    // The cache has no source picture beside it to be older than: its file
    // is read as it is.
    const auto file = mediashelf::ThumbnailCachePath(FromPath(*cache / ToPath(row.name)), kCellSize, kCellSize).file;
    if (file.empty())
        return 0;
    QImageReader reader(QString::fromStdString(ToPath(file).string()));
    QImage cached = reader.read();
    if (cached.isNull())
        return 0;
    image = std::move(cached);
    return 2;
}

bool CAlbumViewBase::GetPictureState(std::uint32_t kind, std::size_t index, int& image) const
{
    CPictureKind* entry = m_pictures.FindPictureKind(kind);
    const CPictureFolder* folder = entry ? entry->CurrentFolder() : nullptr;
    if (!folder || index >= folder->m_Rows.size())
        return false;
    const PictureRow& row = folder->m_Rows[index];
    if (row.thumb && row.thumb->IsValid()) {
        image = 1;
        return true;
    }
    if (!row.raw.empty()) {
        image = 0;
        return true;
    }
    return false;
}

void CAlbumViewBase::DrawPictureRow(CPictureFolder& folder, std::size_t index)
{
    int item = -1;
    for (int i = 0; i < m_list.GetItemCount() && item < 0; ++i)
        if (m_list.GetItemData(i) == index)
            item = i;
    DrawPictureItem(m_nCurKind, item < 0 ? m_list.GetItemCount() : item, static_cast<int>(index), folder);
}

void CAlbumViewBase::DrawPictureItem(std::uint32_t kind, int item, int index, CPictureFolder& folder)
{
    if (!KindHasFunction(kind, picfun::kReadable) && !KindHasFunction(kind, picfun::kReadable2))
        return;
    if (index < 0)
        index = item;
    if (index < 0 || static_cast<std::size_t>(index) >= folder.m_Rows.size())
        return;
    PictureRow& row = folder.m_Rows[static_cast<std::size_t>(index)];
    const std::u16string modified = handsetPictureTime(row.date);
    const std::u16string taken = row.takenDate == 0xFFFFFFFFu ? modified : handsetPictureTime(row.takenDate);

    // The row shows this picture when it already names it; else it is new.
    const bool shown = item >= 0 && item < m_list.GetItemCount()
        && m_list.GetItemData(item) == static_cast<DWORD_PTR>(index)
        && QString::fromStdU16String(m_list.GetItemText(item, 0))
                .compare(QString::fromStdU16String(row.name), Qt::CaseInsensitive)
            == 0;
    if (shown)
        m_list.SetItemText(item, 0, row.name.c_str());
    else
        item = mediashelf::InsertHandsetRow(m_list, row.name);
    if (item < 0)
        return;
    m_list.SetItemData(item, static_cast<DWORD_PTR>(index));
    m_list.SetItemText(item, kHandsetColumnSize, mediashelf::KilobyteText(row.size).c_str());
    m_list.SetItemText(item, kHandsetColumnType, mediashelf::PhoneFormatName(row.format).c_str());
    m_list.SetItemText(item, kHandsetColumnModified, modified.c_str());
    m_list.SetItemText(item, kHandsetColumnTaken, taken.c_str());

    QImage picture;
    if (LoadPictureThumbnail(kind, static_cast<std::size_t>(index), picture) == 0) {
        // No picture to show: the row keeps the list's picture tile.
        m_list.SetItem(item, 0, LVIF_IMAGE, nullptr, 0, 0, 0, 0);
        m_list.SetItemText(item, kHandsetColumnDimension, u"");
        return;
    }
    const auto photos = handsetFolderDir(State().photoDir, folder);
    const auto file = photos && mediashelf::IsSingleComponent(row.name) ? ChildPath(*photos, row.name) : std::nullopt;
    std::error_code ec;
    // Only a file known to be missing counts as not on the PC.
    const bool onPc = file && (fs::exists(*file, ec) || (ec && ec != std::errc::no_such_file_or_directory));
    const QRect place = mediashelf::HandsetCellRect(
        picture.size(), kCellSize, mediashelf::HandsetCellMargins(m_cellFrame, kCellSize));
    // The cell's picture is kept at the cell's size for the next visit.
    if (onPc && place.size() != picture.size())
        CachePictureCell(folder, row.name, picture);
    const QImage cell = mediashelf::MakeHandsetCell(picture, kCellSize, m_cellFrame, onPc, m_notOnPcMark);
    const int icon = m_list.AddIcon(cell, cell);
    m_list.SetItem(item, 0, LVIF_IMAGE, nullptr, icon < 0 ? 0 : icon, 0, 0, 0);
    char dimension[32];
    std::snprintf(dimension, sizeof dimension, "%dx%d", picture.width(), picture.height());
    m_list.SetItemText(item, kHandsetColumnDimension, compat::utf8ToUtf16(dimension).c_str());
    std::snprintf(dimension, sizeof dimension, "%04dx%04d", picture.width(), picture.height());
    row.dimension = compat::utf8ToUtf16(dimension);
    // The picture lives in the cell and the cache now.
    row.thumb.reset();
    std::vector<std::uint8_t>().swap(row.raw);
}

void CAlbumViewBase::CachePictureCell(const CPictureFolder& folder, const std::u16string& name, const QImage& picture)
{
    const auto cache = handsetFolderDir(State().handsetCacheDir, folder);
    if (!cache || picture.isNull() || !mediashelf::IsSingleComponent(name))
        return;
    mediashelf::CreateThumbnail(
        FromPath(*cache / ToPath(name)), picture, kCellSize, kCellSize, kCellSize, kCellSize, false);
}

void CAlbumViewBase::SelectHandsetFolder(const std::u16string& path)
{
    CPictureKind* kind = m_pictures.FindPictureKind(m_nCurKind);
    if (!kind)
        return;
    const std::u16string key = mediashelf::HandsetFolderKey(path);
    if (key.empty())
        return;
    CPictureFolder* current = kind->CurrentFolder();
    // The folder shown already, as its table stands: nothing to do. Back
    // from the folder list, or after an upload (which makes its folder
    // current and adds to its table), it is drawn again.
    if (current && current->m_strKey == key && !m_bFolderList && m_strDrawnKey == key)
        return;
    current = m_pictures.FindFolderByDir(*kind, key);
    if (!current && !kind->m_Folders.empty()) {
        kind->m_nCurFolder = static_cast<int>(kind->m_Folders.size() - 1);
        current = kind->CurrentFolder();
    }
    if (!current || !SetCurrentFolder(m_nCurKind, current))
        return;
    m_strCurFolderDir = current->m_strKey;
    // The listing's last reply fills the list; a kept table is shown now.
    if (!ListFolderPictures(m_nCurKind, current, false))
        FillPictureList(m_nCurKind);
}

LRESULT CAlbumViewBase::OnDownloadSelectedMsg(WPARAM, LPARAM)
{
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    const auto rows = SelectedRows();
    if (!lock || rows.empty())
        return -1;
    return DownloadListRows({rows.front()}) ? 0 : -1;
}

LRESULT CAlbumViewBase::OnKeyDownMsg(WPARAM key, LPARAM flags)
{
    // A repeat count and flags both -1 come from no key.
    if ((static_cast<std::uint32_t>(flags) & 0xFFFFFFFFu) == 0xFFFFFFFFu)
        return 0;
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    if (lock)
        OnHandsetKey(static_cast<UINT>(key));
    return 0;
}
