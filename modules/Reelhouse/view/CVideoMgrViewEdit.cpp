/*
 * Adds an editing layer over the PC list view: controls that are skinned and wired to a crop
 * window but kept hidden, and a file strip that collects dropped videos. OnInitialUpdate sets up
 * the strip first and the controls second, and once the window is ready LayoutControls hides them
 * all at each layout it carries out. Dropped paths gather in m_dropped until the last one arrives,
 * then go through ImportFilesToNode into the strip's node. A change of node runs through
 * OnUpdateOpEdit, which lets the PC layer work first and then carries the strip's selection over.
 * Handlers that act on the lists first take the sync lock and do nothing when it is refused;
 * OnDestroy does without it.
 */
#include "modules/Reelhouse/view/CVideoMgrViewEdit.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/commonry/ResourceLoader.h"
#include "compat/mfc/ResourceSet.h"
#include "compat/trellis/SkinScrollBar.h"
#include "compat/trellis/TrellisDraw.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/CursorService.h"
#include "compat/ui/ResourceImages.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/MediaShelf/crop/CropView.h"
#include "modules/MediaShelf/store/ImportRun.h"
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/Reelhouse/VideoState.h"
#include "modules/Reelhouse/store/VideoFiles.h"
#include "modules/Reelhouse/view/VideoButtonSkin.h"
#include "reelhouse_ids.h"
#include "sdk/ModuleMessages.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QCursor>
#include <QSlider>
#include <QTreeWidget>

#include <array>
#include <ctime>

using namespace reelhouse;
using mediashelf::ToPath;

namespace {

constexpr UINT kZoomCursor = 9272, kZoomThumb = 3652, kZoomBackground = 3653, kZoomFilled = 3654;
// The three channels are equal, so the blue-green-red order of a COLORREF makes no difference
// here.
constexpr COLORREF kStripBackground = 0xF7F7F7;
constexpr UINT kStripTile = 1336, kStripTileSelected = 1421;
// The order counts: SetUpStrip hands these over by position, to the list's own scroll bars and to
// SkinScrollPieces alike.
constexpr std::array<UINT, 9> kScrollPictures{779, 789, 793, 790, 794, 791, 795, 788, 792};
constexpr DWORD kAutoCheckBox = 3; // the button keeps a check state

constexpr ButtonSkin kCropSkin{reelhouse::ids::kStrCrop, {3671, 3670, 3672, 3669}, 0, {3611, 3610, 3612, 3609}, true};
constexpr ButtonSkin kDoneSkin{reelhouse::ids::kStrDone, {3679, 3678, 3680, 3677}, 0, {3619, 3618, 3620, 3617}, true};
constexpr ButtonSkin kResetSkin{reelhouse::ids::kStrRestore, {1321, 1319, 1322, 1344}, 1320, {}, false};

// The skin library's picture of id (empty when the skin has none).
const compat::ImageEntry* skinImage(UINT id)
{
    // Callers must take null as "leave this part unskinned": it comes back both without a skin
    // library and for an unknown id.
    if (!g_hSkinInstance || !g_hSkinInstance->resources)
        return nullptr;
    compat::ui::registerResourceImages();
    return g_hSkinInstance->resources->findImage(id);
}

} // namespace

// This map is searched before the photo layer's, which has an entry for WM_UPDATE_OP too. That is
// why OnUpdateOpEdit has to call OnUpdateOpPhoto itself.
BEGIN_MESSAGE_MAP(CVideoMgrViewEdit, CVideoMgrViewPhoto)
ON_MESSAGE(modmsg::WM_UPDATE_OP, &CVideoMgrViewEdit::OnUpdateOpEdit)
ON_MESSAGE(WM_HSCROLL, &CVideoMgrViewEdit::OnHScrollMsg)
ON_WM_DESTROY()
ON_COMMAND(CVideoMgrViewEdit::kCmdCopy, &CVideoMgrViewEdit::CopySelectedFiles)
ON_COMMAND(CVideoMgrViewEdit::kCmdPaste, &CVideoMgrViewEdit::PasteFiles)
ON_COMMAND(reelhouse::ids::kResetButton, &CVideoMgrViewEdit::OnResetCrop)
END_MESSAGE_MAP()

CVideoMgrViewEdit::CVideoMgrViewEdit(std::shared_ptr<VideoState> state)
    : CVideoMgrViewEdit(std::move(state), reelhouse::ids::kPhotoForm)
{ }

CVideoMgrViewEdit::CVideoMgrViewEdit(std::shared_ptr<VideoState> state, UINT formId)
    : CVideoMgrViewPhoto(std::move(state), formId)
{
    // Named with its class because a virtual call made in a constructor never reaches an override
    // of a derived class, whose members do not exist yet.
    CVideoMgrViewEdit::LoadSkinLayout();
}

void CVideoMgrViewEdit::LoadSkinLayout()
{
    // SetUpStrip works out tile spacing and icon list from these two sizes, so they must be set
    // before OnInitialUpdate runs.
    m_stripThumbnail = {100, 100};
    m_stripIconMargins = {16, 16};
    m_bCropMode = false;
    m_bStripStop = false;
    m_bStripSpacingFitted = false;
    // Null means that OnStripFilesDropped refuses drops until SetStripNode names a node.
    m_pStripNode = nullptr;
    m_nStripIndex = -1;
}

CVideoMgrViewEdit::~CVideoMgrViewEdit() = default;

void CVideoMgrViewEdit::DoDataExchange(CDataExchange* pDX)
{
    CVideoMgrViewPhoto::DoDataExchange(pDX);
    DDX_Control(pDX, reelhouse::ids::kCropButton, m_btnCrop);
    DDX_Control(pDX, reelhouse::ids::kDoneButton, m_btnDone);
    DDX_Control(pDX, reelhouse::ids::kZoomCaption, m_stcZoomCaption);
    DDX_Control(pDX, reelhouse::ids::kZoomValue, m_stcZoomValue);
    DDX_Control(pDX, reelhouse::ids::kSizeSelector, m_cboSize);
    DDX_Control(pDX, reelhouse::ids::kResetButton, m_btnReset);
    DDX_Control(pDX, reelhouse::ids::kZoomSlider, m_sldZoom);
    DDX_Control(pDX, reelhouse::ids::kEditStrip, m_strip);
}

// The column goes in before the strip is styled, and SetUpStrip comes before SetUpControls because
// it passes m_font to CreateWndTextFont, and the zoom labels take their font from m_font.
void CVideoMgrViewEdit::OnInitialUpdate()
{
    CVideoMgrViewPhoto::OnInitialUpdate();
    m_strip.InsertColumn(0, compat::ui::loadString(11630).c_str(), 0, 200);
    SetUpStrip();
    SetUpControls();
}

void CVideoMgrViewEdit::SetUpStrip()
{
    // A trimmed copy taken once, for stripFilter(). Imports read State().videoFilter afresh
    // instead.
    m_strStripFilter = QString::fromStdU16String(State().videoFilter).trimmed().toStdU16String();
    // The view type is a number within the mask, not a set of flags, so the old bits are cleared
    // first. LVS_ICON is 0, which leaves nothing to add.
    m_strip.ModifyStyle(LVS_TYPEMASK, LVS_ICON);
    m_strip.SetBkColor(kStripBackground);
    m_strip.SetTextBkColor(kStripBackground);
    m_strip.EnableDrag(FALSE);
    // Whether files dropped are taken is the library layer's choice; what it
    // takes is what the PC list takes.
    m_strip.SetDropCheck(&CVideoMgrViewPhoto::CanDropFiles);
    m_strip.EnableEditFiles(FALSE);
    // With the 100 x 100 thumbnail this gives cells 120 wide and 100 high, until FitStripSpacing
    // measures a real row.
    m_strip.SetIconSpacing(m_stripThumbnail.width() + 20, m_stripThumbnail.height());
    m_strip.SetIconList(kStripTile, kStripTileSelected, m_stripIconMargins.width(), m_stripIconMargins.height(),
        m_stripThumbnail.width(), m_stripThumbnail.height(), 24, g_hSkinInstance);
    if (g_hSkinInstance) {
        const auto& s = kScrollPictures;
        m_strip.InitSkinScrollBar(g_hSkinInstance, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8]);
        // The tiles show in a view of their own over the list, whose bars
        // the wrapper does not reach.
        auto* tiles = qobject_cast<QAbstractScrollArea*>(m_strip.itemView());
        // When the item view is the list control itself, InitSkinScrollBar has already dealt with
        // its bars and nothing more is replaced.
        if (tiles && tiles != m_strip.control()) {
            // A missing picture becomes an empty pixmap, so the nine pieces keep their places.
            const auto picture = [](UINT id) {
                const compat::ImageEntry* image = skinImage(id);
                return image ? compat::ui::loadResourcePixmap(*image) : QPixmap();
            };
            const SkinScrollPieces pieces{picture(s[0]), picture(s[1]), picture(s[2]), picture(s[3]), picture(s[4]),
                picture(s[5]), picture(s[6]), picture(s[7]), picture(s[8])};
            // The scroll area takes ownership of a bar it is given and deletes the one it had, so
            // nothing is freed here.
            tiles->setVerticalScrollBar(new SkinScrollBar(Qt::Vertical, pieces));
            tiles->setHorizontalScrollBar(new SkinScrollBar(Qt::Horizontal, pieces));
        }
    }
    CreateWndTextFont(&m_strip, nullptr, &m_font, nullptr, TRUE, 0);
}

void CVideoMgrViewEdit::SetUpControls()
{
    // Set up as the photo album's edit controls are, though crop mode never
    // comes here: they stay hidden.
    skinButton(m_btnCrop, kCropSkin);
    skinButton(m_btnDone, kDoneSkin);
    skinButton(m_btnReset, kResetSkin);
    m_btnCrop.ModifyStyle(0, kAutoCheckBox);
    // LoadSkinLayout has cleared m_bCropMode, so the button starts unchecked.
    m_btnCrop.SetCheck(m_bCropMode ? 1 : 0);
    // Filled before the target is read from the current text below, and before the change signal
    // is connected, so filling does not run that handler.
    if (QComboBox* sizes = m_cboSize.control())
        mediashelf::FillTargetSizes(*sizes, ACTION_VIDEO);
    SkinZoomSlider();
    // Made only while there is none, so the pointer is never replaced by a second window.
    if (!m_crop) {
        m_crop = new mediashelf::CropView(widget());
        compat::ui::setControlId(m_crop, kCropWindow);
        m_crop->setObjectName(QStringLiteral("c%1").arg(kCropWindow));
    }
    if (QSlider* zoom = m_sldZoom.control())
        m_crop->attachZoomSlider(zoom);
    if (QComboBox* sizes = m_cboSize.control()) {
        m_crop->setTarget(mediashelf::ParseTargetSize(sizes->currentText().toStdU16String()));
        // The crop window is the connection's context object: once it is destroyed the handler is
        // no longer called, so it cannot reach a dead m_crop.
        QObject::connect(sizes, &QComboBox::currentIndexChanged, m_crop,
            [this, sizes] { m_crop->setTarget(mediashelf::ParseTargetSize(sizes->currentText().toStdU16String())); });
    }
    // The window starts without a picture, out of crop mode and hidden. LayoutControls hides it
    // again at later layouts.
    m_crop->setPicture({});
    m_crop->setCropMode(false);
    m_crop->reset();
    m_crop->hide();
    for (CxStatic* text : {&m_stcZoomCaption, &m_stcZoomValue})
        if (QWidget* label = text->widget())
            label->setFont(m_font.font());
    if (QSlider* zoom = m_sldZoom.control())
        QObject::connect(zoom, &QSlider::valueChanged, m_crop, [this] { ShowZoomValue(); });
    // The slider was set to 0 before its signal was connected, so the first text has to be written
    // by hand.
    ShowZoomValue();
}

// Reads the percentage from the crop window rather than the slider. In the pattern only %1 is
// replaced and the last sign stays, so 100 shows as "100%".
void CVideoMgrViewEdit::ShowZoomValue()
{
    if (m_crop)
        m_stcZoomValue.SetWindowText(QStringLiteral("%1%").arg(m_crop->zoomPercent()).toStdU16String());
}

void CVideoMgrViewEdit::SkinZoomSlider()
{
    QSlider* zoom = m_sldZoom.control();
    if (!zoom)
        return;
    // Cursor and slider pictures are independent: without a cursor picture the slider is still
    // skinned below.
    if (const compat::ImageEntry* cursor = skinImage(kZoomCursor)) {
        const QPixmap picture = compat::ui::loadResourcePixmap(*cursor);
        if (!picture.isNull())
            zoom->setCursor(QCursor(picture, cursor->hotspotX, cursor->hotspotY));
    }
    // The groove drawn from the background picture, the part left of the
    // thumb from the filled one, the thumb at its picture's 11 x 11.
    const compat::ImageEntry* thumb = skinImage(kZoomThumb);
    const compat::ImageEntry* groove = skinImage(kZoomBackground);
    const compat::ImageEntry* filled = skinImage(kZoomFilled);
    // All three pictures or none, so the slider is never half skinned. This return also skips
    // setting the value to 0.
    if (!thumb || !groove || !filled)
        return;
    // The groove is 6 high and the thumb 11. The margin of -3 lets the handle reach past the
    // groove above and below, 6 + 3 + 3 = 12, which is room enough. The three paths are filled in
    // with one call, so a percent sign inside a path is not taken for a place marker.
    zoom->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { border-image: url(%1); height: 6px; }"
                       "QSlider::sub-page:horizontal { border-image: url(%2); }"
                       "QSlider::handle:horizontal { image: url(%3); width: 11px; height: 11px; margin: -3px 0; }")
            .arg(QString::fromStdString(groove->path), QString::fromStdString(filled->path),
                QString::fromStdString(thumb->path)));
    zoom->setValue(0);
}

// The photo layer fills the PC list first; the strip is then filled for no node.
void CVideoMgrViewEdit::OnWindowReady()
{
    CVideoMgrViewPhoto::OnWindowReady();
    FillEditStrip(nullptr);
}

void CVideoMgrViewEdit::LayoutControls(int cx, int cy)
{
    if (m_bWindowReady) {
        // A height short of the view's own is not the view's size: this
        // layer and those below it stay as they are.
        RECT client{};
        // With a client area 600 high, a call with cy 500 ends here, while 600 or more goes on to
        // hide the controls and lay out the layers below.
        GetClientRect(&client);
        if (cy < client.bottom - client.top)
            return;
        // Nothing of the editing shows in the modes the module uses.
        for (CWnd* control : std::initializer_list<CWnd*>{&m_btnCrop, &m_btnDone, &m_cboSize, &m_btnReset,
                 &m_stcZoomCaption, &m_stcZoomValue, &m_sldZoom, &m_strip})
            control->ShowWindow(SW_HIDE);
        if (m_crop)
            m_crop->hide();
    }
    CVideoMgrViewPhoto::LayoutControls(cx, cy);
}

// Runs until it succeeds once. With a row 100 wide and a strip 500 wide, 500 / 102 is 4, so the
// spacing becomes 112. With a strip 90 wide, 90 / 102 is 0 and the flag stays clear, so a later
// call tries again.
void CVideoMgrViewEdit::FitStripSpacing()
{
    if (m_bStripSpacingFitted || m_strip.GetItemCount() == 0)
        return;
    RECT row{};
    if (!m_strip.GetItemRect(0, &row))
        return;
    const int width = row.right - row.left;
    const int height = row.bottom - row.top;
    RECT strip{};
    m_strip.GetClientRect(&strip);
    // A row not laid out yet has no size to fit to.
    if (width <= 0 || height <= 0 || (strip.right - strip.left) / (width + 2) <= 0)
        return;
    m_bStripSpacingFitted = true;
    m_strip.SetIconSpacing(width + 12, height);
}

// Reports success without touching the strip or looking at the node, so null is accepted.
bool CVideoMgrViewEdit::FillEditStrip(CFunItemInfo*)
{
    return true;
}

// Foretells the mode without changing anything, so OnUpdateOpEdit can ask before the operation
// runs. Operation 1 carries a node in param, whose kind picks the mode; 8 and 9 carry the mode
// itself.
int CVideoMgrViewEdit::TargetMode(WPARAM op, LPARAM param) const
{
    if (op == 1) {
        const auto* node = reinterpret_cast<const CFunItemInfo*>(param);
        if (!node)
            return -1;
        switch (node->m_nKind) {
        case 0:
        case 2:
            return kModeLibrary;
        case 1:
            return kModeVideos;
        case 5:
            return kModeOnline;
        default:
            return kModeHandset;
        }
    }
    if (op == 8 || op == 9)
        return static_cast<int>(param);
    return -1;
}

LRESULT CVideoMgrViewEdit::OnUpdateOpEdit(WPARAM op, LPARAM param)
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return 0;
    // Worked out before the photo layer runs, because m_nViewMode still has to be the old mode
    // here. The check after the call then makes sure the change really happened.
    const bool fromLibrary = m_nViewMode == kModeLibrary && TargetMode(op, param) == kModeVideos;
    const LRESULT answer = OnUpdateOpPhoto(op, param);
    // After the PC layer has filled its list, so the choice is kept.
    if (fromLibrary && m_nViewMode == kModeVideos)
        HandOverStripSelection();
    return answer;
}

// Replaces the PC list's selection with the file chosen in the strip, matched by name after
// LowerAscii on both sides. The first match wins; with no strip selection or no match, the PC list
// ends up with nothing selected.
void CVideoMgrViewEdit::HandOverStripSelection()
{
    CxFileListCtrl& list = pcList();
    // Each search starts after the row just cleared, so clearing while walking skips none.
    for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED))
        list.SetItemState(row, 0, LVIS_SELECTED);
    const int stripRow = m_strip.GetNextItem(-1, LVNI_SELECTED);
    if (stripRow >= 0) {
        const std::u16string name = LowerAscii(m_strip.GetItemFileName(stripRow));
        for (int row = 0; row < list.GetItemCount(); ++row) {
            if (LowerAscii(list.GetItemText(row, 0)) == name) {
                list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
                list.EnsureVisible(row, FALSE);
                break;
            }
        }
    }
    // Called directly so the preview follows at once. It does nothing when the selected row equals
    // m_nCurItem, as with -1 after a refresh that found no match.
    OnPcSelectionChanged();
    list.SetFocus();
}

void CVideoMgrViewEdit::OnResetCrop()
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    if (m_crop)
        m_crop->reset();
    // Written here as well, so the text is right whether or not the reset moves the slider.
    ShowZoomValue();
}

void CVideoMgrViewEdit::CopySelectedFiles()
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    // In the other modes the command is taken and nothing happens. The same holds for PasteFiles.
    if (m_nViewMode == kModeVideos)
        CVideoMgrViewPhoto::CopySelectedFiles();
}

void CVideoMgrViewEdit::PasteFiles()
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    if (m_nViewMode == kModeVideos)
        CVideoMgrViewPhoto::PasteFiles();
}

LRESULT CVideoMgrViewEdit::OnHScrollMsg(WPARAM, LPARAM)
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return 0;
    // Only the crop window's zoom would take it, and crop mode is never on.
    return 0;
}

void CVideoMgrViewEdit::OnDestroy()
{
    // No sync lock: the view goes whether or not a synchronisation runs.
    m_bStripStop = true;
    m_strip.RemoveAllContent();
    // Cleared before the lower layers tear down, so that a late LayoutControls finds the window
    // not ready and moves or shows nothing of the photo layer.
    m_bWindowReady = false;
    // The handset layer empties its list and cleans the store up.
    CVideoMgrViewPhoto::OnDestroy();
}

void CVideoMgrViewEdit::EnableStripDrop(bool on)
{
    // The lambda captures nothing and gets the view back through self. The strip is a member of
    // the view, so it does not outlive that pointer. A null path is passed on as an empty one.
    m_strip.EnableDrop(on ? TRUE : FALSE, this, [](void* self, HWND, const char16_t* path, int index, int count) {
        return static_cast<CVideoMgrViewEdit*>(self)->OnStripFilesDropped(path ? path : u"", index, count);
    });
}

// Called once for each file of a drop. With count 3, index 0 empties the collection, 0 to 2 are
// added, and index 2 starts the import; a single file is both first and last. The answer 1 means
// the file was taken, not that it was registered.
int CVideoMgrViewEdit::OnStripFilesDropped(const std::u16string& path, int index, int count)
{
    if (!m_pStripNode || index < 0 || count <= 0 || index >= count)
        return 0;
    // Drops what an earlier, unfinished series may have left behind.
    if (index == 0)
        m_dropped.clear();
    m_dropped.push_back(path);
    if (index == count - 1) {
        ImportFilesToNode(*m_pStripNode, m_dropped);
        m_dropped.clear();
    }
    return 1;
}

int CVideoMgrViewEdit::ImportFilesToNode(CFunItemInfo& node, const std::vector<std::u16string>& paths)
{
    // An empty folder means there is nowhere to import to, and the answer is 0 before any file is
    // looked at.
    const std::u16string folder = mediashelf::GetNodeDataPath(State().layout, &node);
    if (folder.empty())
        return 0;
    // The strip's own drop check is not relied on: the paths are picked against the target folder
    // and the current video filter here, for other callers too.
    auto items = mediashelf::FilesToImport(paths, folder, State().videoFilter);
    if (items.empty())
        return 0;
    const int registered = ImportIntoNode(node, std::move(items));
    // The list shows the new entries when it shows that node.
    if (registered > 0 && m_nViewMode == kModeVideos && listNode() == &node)
        RefreshFileList(nullptr);
    return registered;
}
