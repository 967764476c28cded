/*
 * Edits the photo selected in a thumbnail strip: shows it in a crop view, turns it, cuts it,
 * uploads it or saves the cut as a new wallpaper. EditStripSelection resolves the selection to
 * m_file, which the commands work on; while it is empty, rotating and uploading do nothing.
 * OnInitialUpdate creates the controls hidden, and LayoutControls shows them by the view mode and
 * the crop view's crop mode, so a change of crop mode while editing needs a new layout. EnterEdit
 * and LeaveEdit carry the selection from the photo list to the strip and back.
 */
#include "modules/Pictora/view/CAlbumViewEdit.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/CursorService.h"
#include "compat/ui/ResourceImages.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/AtomicFile.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/MediaShelf/crop/CropView.h"
#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/ThumbnailCache.h"
#include "modules/Pictora/AlbumState.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/store/SafeNames.h"
#include "pictora_ids.h"
#include "sdk/ModuleMessages.h"

#include <QBuffer>
#include <QComboBox>
#include <QPushButton>

#include <algorithm>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;
using namespace pictora;

namespace {

// The zoom slider's cursor and its skin pictures: thumb, channel, and the
// channel up to the thumb.
constexpr UINT kZoomCursor = 1272, kZoomThumb = 1652, kZoomChannel = 1653, kZoomChannelActive = 1654;

// Saves picture as a JPEG at path whole, or leaves nothing.
bool saveWholeJpeg(const QImage& picture, const fs::path& path)
{
    // The picture is encoded in memory first, so a failed encoding returns before anything at path
    // is touched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "JPEG", 90))
        return false;
    return compat::replaceFileContents(path,
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
}

// The first of name, name(1).ext, name(2).ext ... that no file has in any
// of the folders.
std::u16string freeName(const std::u16string& name, const std::vector<fs::path>& folders)
{
    // The last dot splits the name: "a.b.png" gives the stem "a.b" and the extension "png", so its
    // second candidate is "a.b(1).png". A name without a dot is tried as it is, and its numbered
    // candidates get "jpg".
    const auto dot = name.rfind(u'.');
    const std::u16string stem = dot == std::u16string::npos ? name : name.substr(0, dot);
    const std::u16string ext = dot == std::u16string::npos ? u"jpg" : name.substr(dot + 1);
    std::u16string candidate = name;
    for (int n = 1;; ++n) {
        std::error_code ec;
        bool taken = false;
        // One folder holding the name is enough to reject it. A folder that cannot be queried
        // counts as not holding it, since the error code form of exists returns false then.
        for (const auto& folder : folders)
            taken = taken || fs::exists(folder / ToPath(candidate), ec);
        if (!taken)
            return candidate;
        candidate = stem + u"(" + compat::utf8ToUtf16(std::to_string(n)) + u")." + ext;
    }
}

} // namespace

BEGIN_MESSAGE_MAP(CAlbumViewEdit, CAlbumViewPhoto)
ON_MESSAGE(CAlbumViewEdit::kStripThumbnailReady, &CAlbumViewEdit::OnStripThumbnailReady)
ON_COMMAND(CAlbumViewEdit::kCmdReset, &CAlbumViewEdit::OnResetCommand)
END_MESSAGE_MAP()

CAlbumViewEdit::CAlbumViewEdit(std::shared_ptr<AlbumState> state, UINT formId)
    : CAlbumViewPhoto(std::move(state), formId)
    , m_strip(State())
{ }

void CAlbumViewEdit::DoDataExchange(CDataExchange* pDX)
{
    // The strip is attached only when the form has its control; other methods test the list's
    // widget before they use the strip.
    CAlbumViewPhoto::DoDataExchange(pDX);
    if (GetDlgItem(kStrip))
        m_strip.Attach(this);
}

void CAlbumViewEdit::OnInitialUpdate()
{
    // The base layer sets up first. The new controls are children of the view's widget, which
    // deletes them with itself, so the members are plain pointers. Until they exist m_crop is
    // null, and LayoutControls relies on that to leave early.
    CAlbumViewPhoto::OnInitialUpdate();
    QWidget* self = widget();
    m_crop = new mediashelf::CropView(self);
    m_sizes = new QComboBox(self);
    m_btnCrop = new QPushButton(QString::fromStdU16String(compat::ui::loadString(10572)), self);
    m_btnDone = new QPushButton(QString::fromStdU16String(compat::ui::loadString(10573)), self);
    m_btnReset = new QPushButton(QString::fromStdU16String(compat::ui::loadString(10633)), self);
    // The tooltips of crop and done repeat their captions; reset has a longer-lived caption of its
    // own and takes its tooltip from another string.
    for (auto [button, text] : {std::pair{m_btnCrop, 10572}, {m_btnDone, 10573}, {m_btnReset, 10504}})
        button->setToolTip(QString::fromStdU16String(compat::ui::loadString(text)));
    compat::ui::setControlId(m_btnCrop, kCmdCrop);
    compat::ui::setControlId(m_btnDone, kCmdDone);
    m_zoom = new mediashelf::CBitSlider(self);
    m_zoom->setObjectName(QStringLiteral("c1208"));
    SkinZoomSlider();
    m_crop->attachZoomSlider(m_zoom);
    m_btnCrop->setCheckable(true);
    QObject::connect(m_btnCrop, &QPushButton::clicked, self, [this] { ToggleCrop(); });
    QObject::connect(m_btnDone, &QPushButton::clicked, self, [this] { OnDone(); });
    compat::ui::setControlId(m_btnReset, kCmdReset);
    // Reset goes through the message map instead of calling ResetCrop, so a click takes the same
    // path as the command and is subject to the synchronisation lock.
    QObject::connect(m_btnReset, &QPushButton::clicked, self, [this] { SendMessage(WM_COMMAND, kCmdReset, 0); });
    QObject::connect(m_sizes, &QComboBox::currentIndexChanged, self,
        [this] { m_crop->setTarget(mediashelf::ParseTargetSize(m_sizes->currentText().toStdU16String())); });
    for (QWidget* control : std::initializer_list<QWidget*>{m_crop, m_sizes, m_btnCrop, m_btnDone, m_btnReset, m_zoom})
        control->hide();
}

void CAlbumViewEdit::SkinZoomSlider()
{
    // The hand over the slider is the resource chain's when it has one.
    if (const compat::ImageEntry* cursor = compat::ResourceChain::process().findImage(kZoomCursor)) {
        const QPixmap picture = compat::ui::loadResourcePixmap(*cursor);
        if (!picture.isNull()) {
            const QCursor hand(picture, cursor->hotspotX, cursor->hotspotY);
            m_zoom->SetCursors(hand, hand);
        }
    }
    // Without a skin module the slider keeps the look it was created with.
    if (!g_hSkinInstance)
        return;
    const auto picture = [](UINT id) { return compat::ui::loadModuleBitmap(g_hSkinInstance, id).toImage(); };
    m_zoom->SetBitmapChannel(picture(kZoomChannel), picture(kZoomChannelActive));
    m_zoom->SetBitmapThumb(picture(kZoomThumb));
}

void CAlbumViewEdit::FillSizes()
{
    mediashelf::FillTargetSizes(*m_sizes, ACTION_PHOTO);
    // The target is set outright, so the crop view matches the selector whether or not filling it
    // fired the change signal.
    m_crop->setTarget(mediashelf::ParseTargetSize(m_sizes->currentText().toStdU16String()));
}

void CAlbumViewEdit::LayoutControls(int cx, int cy)
{
    // The photo layer hides its row outside its mode; edit mode then shows
    // what it shares of it.
    CAlbumViewPhoto::LayoutControls(cx, cy);
    // A layout can be asked for before OnInitialUpdate has made the controls; there is nothing to
    // place then.
    if (!m_bWindowReady || !m_crop)
        return;
    const bool editing = m_nViewMode == kModeEdit;
    const bool cropping = editing && m_crop->cropMode();
    m_crop->setVisible(editing);
    m_btnCrop->setVisible(editing);
    m_btnDone->setVisible(editing);
    // Reset puts the cut and the zoom back; it means something only while
    // cutting.
    m_btnReset->setVisible(cropping);
    m_sizes->setVisible(cropping);
    // The album library shows the strip too; the other modes do not.
    if ((m_nViewMode == kModePhotos || m_nViewMode == kModeHandset) && m_strip.list().widget())
        ShowTileList(m_strip.list(), this, false);
    m_zoom->setVisible(cropping);
    // Outside edit mode hiding the controls was all there was to do. Placing them below would also
    // bring back the strip and the upload button.
    if (!editing)
        return;
    // The rotate buttons and upload are the photo row's skinned buttons, at
    // the skin's places; delete belongs to the photo page only. Crop and
    // done follow the rotate buttons.
    const auto [x, y, w, h] = funcButtonPlace();
    const int gap = funcButtonGap();
    if (CWnd* deleteButton = GetDlgItem(pictora::ids::kDeleteButton))
        deleteButton->ShowWindow(SW_HIDE);
    // The row is built from the left. With x = 10, w = 80 and a gap of 6, the rotate buttons stand
    // at 10 and 96, crop at 182, done at 284 and the size selector at 392.
    for (const auto& [id, left] :
        {std::pair{pictora::ids::kRotateLeftButton, x}, std::pair{pictora::ids::kRotateRightButton, x + w + gap}})
        if (CWnd* button = GetDlgItem(id)) {
            // Rotating is offered only outside crop mode, in step with RotatePicture, which
            // refuses to turn the file while a cut is open.
            button->ShowWindow(cropping ? SW_HIDE : SW_SHOW);
            button->MoveWindow(left, y, w, h);
        }
    constexpr int kW = 96, kH = 30;
    // Crop and done are 30 high and centred on the skin's buttons: a button height of 40 moves
    // them down by 5, and one below 30 leaves them at y.
    const int kY = y + std::max(0, (h - kH) / 2);
    const int cropLeft = x + 2 * (w + gap);
    m_btnCrop->setGeometry(cropLeft, kY, kW, kH);
    const int doneLeft = cropLeft + kW + gap;
    m_btnDone->setGeometry(doneLeft, kY, kW, kH);
    // Upload sends the picture, or in crop mode the cut, to the phone.
    if (CWnd* upload = GetDlgItem(pictora::ids::kUploadButton)) {
        upload->ShowWindow(SW_SHOW);
        upload->MoveWindow(cx - w - x, y, w, h);
    }
    m_sizes->setGeometry(doneLeft + kW + 2 * gap, kY + 1, 190, kH - 2);
    // The zoom slider under the selector, a little wider.
    const QRect sizes = m_sizes->geometry();
    m_zoom->setGeometry(sizes.left() - 5, sizes.bottom() + 3, sizes.width() + 10, 16);
    // Right of the selector, short of the upload button.
    const int resetLeft = sizes.right() + 7;
    // Reset gets what is left before the upload button, less a margin of x. Continuing the example
    // with cx = 800, the selector ends at 581, reset starts at 588 and has 112, so it can reach
    // 700 while upload starts at 710. In a narrow window the room turns negative; the inner max
    // keeps the upper bound of the clamp from falling below its lower one.
    const int resetRoom = cx - w - 2 * x - resetLeft;
    m_btnReset->setGeometry(resetLeft, kY, std::clamp(m_btnReset->sizeHint().width(), 0, std::max(resetRoom, 0)), kH);
    // The strip runs along the bottom, under the picture.
    if (m_strip.list().widget()) {
        ShowTileList(m_strip.list(), this, true);
        // The thumbnails are started and the spacing fitted after the move, when the strip has its
        // new size. The selected photo is then scrolled back into view, as a resize may have
        // pushed it out.
        m_strip.list().MoveWindow(0, cy - 131, cx, 132);
        m_strip.StartThumbnails();
        m_strip.FitSpacing();
        if (const auto rows = m_strip.SelectedRows(); !rows.empty())
            m_strip.list().EnsureVisible(rows.front(), FALSE);
    }
    // The crop view fills the space between the button row and the strip: with cy = 600 it runs
    // from 57 to 465 and the strip starts at 469. In a very low window its height stops at 0.
    m_crop->setGeometry(0, 57, cx, std::max(cy - 135 - 57, 0));
}

void CAlbumViewEdit::EnterEdit(int from)
{
    // Coming from the photo list, the strip follows that list. Coming from another mode, it keeps
    // its own content and selection.
    if (from == kModePhotos) {
        // The strip shows the list's photos with the list's choice selected.
        if (m_strip.node() != m_pListNode || m_bSearchMode || m_strip.list().GetItemCount() == 0)
            FillEditStrip(m_pListNode);
        const auto rows = SelectedPhotoRows();
        m_strip.UnselectAll();
        if (!rows.empty())
            m_strip.SelectFile(photoList().GetItemFileName(rows.front()));
    }
    if (m_sizes->count() == 0)
        FillSizes();
    m_crop->setCropMode(false);
    m_btnCrop->setChecked(false);
    // Clearing m_file makes EditStripSelection load the picture even when it is the same file as
    // last time; otherwise its early return would leave the crop view without it.
    m_file.clear();
    EditStripSelection();
}

void CAlbumViewEdit::EditStripSelection()
{
    const auto rows = m_strip.SelectedRows();
    // With no photo or several selected there is no single one to switch to, so only the strip's
    // current mark goes; m_file and the picture shown stay.
    if (rows.size() != 1) {
        m_strip.setCurrent(-1);
        return;
    }
    m_strip.setCurrent(rows.front());
    const pictora::RowFile source = pictora::ListRowFile(m_strip.list(), rows.front());
    const std::u16string file = source.exists ? source.path() : std::u16string();
    // Selecting the same file again, as after a refill of the strip, must not throw away the cut
    // in progress. An empty path does not stop here, so the picture of a missing file is cleared
    // below.
    if (!file.empty() && file == m_file)
        return;
    m_file = file;
    // A cut belongs to the picture it was drawn on, so a new picture ends crop mode. The layout
    // has to follow, because the selector, slider, reset and rotate buttons depend on that mode.
    if (m_crop->cropMode()) {
        m_crop->setCropMode(false);
        m_btnCrop->setChecked(false);
        RECT client{};
        GetClientRect(&client);
        LayoutControls(client.right, client.bottom);
    }
    m_crop->setPicture(m_file.empty() ? QImage() : QImage(QString::fromStdU16String(m_file)));
}

void CAlbumViewEdit::OnStripSelChanged()
{
    if (m_nViewMode == kModeEdit)
        EditStripSelection();
    m_strip.FitSpacing();
}

void CAlbumViewEdit::LeaveEdit(int to)
{
    m_crop->setCropMode(false);
    m_btnCrop->setChecked(false);
    m_crop->setPicture({});
    m_file.clear();
    if (to != kModePhotos)
        return;
    // Back in the list, the photo last edited is the one selected.
    const auto rows = m_strip.SelectedRows();
    if (rows.empty())
        return;
    auto& list = photoList();
    // The old choice is removed row by row, each search starting after the row just handled, so
    // that the edited photo ends up as the only one selected.
    for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED))
        list.SetCurUnSel(row);
    list.SetCurSelFile(m_strip.list().GetItemFileName(rows.front()).c_str(), TRUE);
}

void CAlbumViewEdit::FillEditStrip(CFunItemInfo* node)
{
    if (!m_strip.list().widget())
        return;
    CWaitCursor wait;
    m_strip.Fill(node, m_bSearchMode ? &m_searchResults : nullptr);
    // The rights are read from the strip's node, so this comes after the fill that may change it.
    SetStripRights();
}

void CAlbumViewEdit::SetStripRights()
{
    // Files come into the strip as into the photo list; nothing is dragged
    // out of it.
    bool dragOut = false, dropIn = false;
    NodeRights(m_strip.node(), dragOut, dropIn);
    // The callback runs once per dropped file and gathers the paths in m_stripDropped. With three
    // files, index 0 empties the list and index 2 imports all of them in one go. The lambda
    // captures nothing, so the view comes in through self.
    m_strip.list().EnableDrop(dropIn, this, [](void* self, HWND, const char16_t* path, int index, int count) -> int {
        auto* view = static_cast<CAlbumViewEdit*>(self);
        auto& dropped = view->m_stripDropped;
        if (index == 0)
            dropped.clear();
        dropped.emplace_back(path);
        CFunItemInfo* node = view->m_strip.node();
        if (index + 1 == count && node) {
            const auto rows = view->m_strip.SelectedRows();
            const std::u16string current
                = rows.empty() ? std::u16string() : view->m_strip.list().GetItemFileName(rows.front());
            // The strip is refilled only when something was imported. A refill replaces the rows,
            // so the selection is remembered by file name and put back afterwards.
            if (!view->ImportDropped(*node, dropped).empty()) {
                view->FillEditStrip(node);
                view->m_strip.SelectFile(current);
            }
        }
        return 1;
    });
}

LRESULT CAlbumViewEdit::OnStripThumbnailReady(WPARAM, LPARAM record)
{
    m_strip.OnThumbnailReady(record);
    return 0;
}

bool CAlbumViewEdit::OnViewKey(int key, Qt::KeyboardModifiers modifiers, QWidget* receiver)
{
    if (key == Qt::Key_Escape && m_nViewMode == kModeEdit && m_crop && m_crop->isVisible()) {
        // Done may ask whether to save the cut. The key counts as handled even if the user cancels
        // there and stays in edit mode.
        OnDone();
        return true;
    }
    return CAlbumViewPhoto::OnViewKey(key, modifiers, receiver);
}

void CAlbumViewEdit::ToggleCrop()
{
    m_crop->setCropMode(!m_crop->cropMode());
    // The click has already flipped the checkable button; it is set from the crop view here, so
    // the two cannot drift apart.
    m_btnCrop->setChecked(m_crop->cropMode());
    RECT client{};
    GetClientRect(&client);
    LayoutControls(client.right, client.bottom);
}

void CAlbumViewEdit::ResetCrop()
{
    m_crop->reset();
}

void CAlbumViewEdit::OnResetCommand()
{
    const auto lock = HoldSyncLock();
    if (lock && m_crop)
        ResetCrop();
}

void CAlbumViewEdit::RotatePicture(float degrees)
{
    if (m_nViewMode != kModeEdit) {
        CAlbumViewPhoto::RotatePicture(degrees);
        return;
    }
    // The photo edited is the strip's, whatever the photo list shows.
    const auto rows = m_strip.SelectedRows();
    // An open cut, no file or an ambiguous selection leaves the file alone.
    if (m_crop->cropMode() || m_file.empty() || rows.size() != 1)
        return;
    const std::u16string folder = m_strip.list().GetItemFileDir(rows.front());
    const std::u16string name = m_strip.list().GetItemFileName(rows.front());
    if (mediashelf::RotatePictureFile(folder, name, static_cast<int>(degrees),
            [this](const std::u16string& from, const std::u16string& to) { HandOverGeotags(State(), from, to); })
        != mediashelf::RotateResult::Rotated) {
        ShowMessageWithHint(compat::ui::loadString(3127).c_str(), MB_OK | MB_ICONERROR, kHintPhoto, 0, nullptr);
        return;
    }
    // The file changed under an unchanged path, so the picture is loaded here directly;
    // EditStripSelection would take it for the one already shown. Both the strip and the photo
    // list may show the photo, so both renew its thumbnail.
    m_crop->setPicture(QImage(QString::fromStdU16String(m_file)));
    m_strip.RefreshThumbnails({name});
    RefreshThumbnails({name});
}

void CAlbumViewEdit::UploadEditedPicture()
{
    if (m_file.empty())
        return;
    const QImage cut = m_crop->cropMode() ? m_crop->output() : QImage();
    // A null bitmap means the file itself is sent. That is the case outside crop mode, and also
    // when the crop view yields no cut.
    UploadFilesToHandset({m_file}, cut.isNull() ? nullptr : &cut);
}

void CAlbumViewEdit::OnDone()
{
    AlbumState& g = State();
    const QImage cut = m_crop->cropMode() ? m_crop->output() : QImage();
    bool saved = false;
    // The question comes only when there is a cut to lose. Cancel stays in edit mode with the cut
    // intact, No leaves without saving, and Yes saves first.
    if (!cut.isNull() && g.descriptor) {
        std::u16string text = compat::ui::loadString(10594);
        const std::u16string where = u"[" + compat::ui::loadString(10606) + u"]";
        const auto at = text.find(u"%s");
        if (at != std::u16string::npos)
            text.replace(at, 2, where);
        const int answer = ShowMessageWithHint(text.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION, kHintPhoto, 0, nullptr);
        if (answer == IDCANCEL)
            return;
        CFunItemInfo* wallpaper = g.descriptor->GetPCItemInfo()->FindItemByDir(kWallpaperDir, 0);
        if (answer == IDYES && wallpaper) {
            CWaitCursor wait;
            const fs::path data = ToPath(mediashelf::GetNodeDataPath(g.layout, wallpaper));
            const auto copies = ChildPath(ToPath(g.photoDir), static_cast<const char16_t*>(wallpaper->m_strName));
            // The name must be free in both folders, because it is used twice: for the JPEG in the
            // copies folder and for the entry in the album's data folder that points to it.
            const std::u16string name = freeName(ToPath(m_file).filename().u16string(), {data, copies.value_or(data)});
            std::error_code ec;
            if (copies)
                fs::create_directories(*copies, ec);
            fs::create_directories(data / "ALBUM.DB", ec);
            const auto picture = copies ? ChildPath(*copies, name) : std::nullopt;
            // The JPEG is written before the entry, the recent list and the photo record, so a
            // failed write leaves none of them naming a picture that does not exist.
            if (picture && saveWholeJpeg(cut, *picture)) {
                mediashelf::SetTargetFileInfo(FromPath(data / ToPath(name)), FromPath(*picture));
                const std::time_t now = std::time(nullptr);
                std::tm local{};
                localtime_r(&now, &local);
                // The C calendar counts years from 1900 and months from 0: 5 March 2024 arrives as
                // 124, 2 and 5 and is added as 2024, 3 and 5.
                g.latest.Add(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, FromPath(data / ToPath(name)));
                g.latest.Save(LatestListFile(g));
                mediashelf::SetPhotoRecord(*wallpaper, name, u"", u"", now);
                saved = true;
            } else {
                ShowMessageWithHint(compat::ui::loadString(3127).c_str(), MB_OK | MB_ICONERROR, kHintPhoto, 0, nullptr);
            }
        }
    }
    // The view returns to the mode it came from, or to the photo list when that is recorded as
    // edit mode itself. ShowNewWallpaper chooses what to read again by the current mode, so it has
    // to run after this switch.
    SendMessage(modmsg::WM_UPDATE_OP, 9, m_nPrevViewMode == kModeEdit ? kModePhotos : m_nPrevViewMode);
    if (saved)
        ShowNewWallpaper();
}

void CAlbumViewEdit::ShowNewWallpaper()
{
    // A saved cut is a new photo of Wallpaper and of Recently Added: a list
    // showing either is read again, its choice kept.
    const auto shows = [](const CFunItemInfo* node) {
        const std::u16string dir
            = node && !node->m_strDir.IsEmpty() ? static_cast<const char16_t*>(node->m_strDir) : u"";
        return dir == kWallpaperDir || dir == kRecentDir;
    };
    if (m_bSearchMode)
        return;
    if (m_nViewMode == kModePhotos && shows(m_pListNode)) {
        const int row = photoList().GetNextItem(-1, LVNI_SELECTED);
        // The name is copied before the list is read again, since row numbers can shift when the
        // new photo comes in.
        const std::u16string chosen = row >= 0 ? photoList().GetItemFileName(row) : std::u16string();
        LoadPhotoList(m_pListNode);
        if (!chosen.empty())
            photoList().SetCurSelFile(chosen.c_str(), TRUE);
    }
    if (m_nViewMode == kModeLibrary)
        RefreshRecentCover();
    if (m_nViewMode == kModeLibrary && shows(m_strip.node())) {
        const auto rows = m_strip.SelectedRows();
        const std::u16string chosen = rows.empty() ? std::u16string() : m_strip.list().GetItemFileName(rows.front());
        FillEditStrip(m_strip.node());
        m_strip.SelectFile(chosen);
    }
}
