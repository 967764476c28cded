/*
 * Lets the user frame part of a picture at a fixed target size and produces the scaled capture; an
 * animated picture is played instead, and its player is the result. For a still, user actions set
 * m_bNeedCapture and repaint the source window; paintSource then makes the capture and sends it to
 * OnCaptureReady, which stores it for paintEvent to preview. For an animation, OnGifFrame stores
 * the player's frames in the same m_pCaptureBmp. The dialog owns both results until OnOK clears
 * m_bFreeResult and leaves them to the caller.
 */
#include "datamodel/ui/CImgSelAreaDlg.h"

#include "compat/pixmill/CPixmill.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/CursorService.h"
#include "compat/ui/IdleHub.h"
#include "compat/win/Messages.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "datamodel/ui/CxGIFAni.h"
#include "datamodel/ui/ImageHelpers.h"
#include "datamodel/ui/ImgSourceWnd.h"
#include "datamodel/ui/SelAreaCapture.h"
#include "datamodel/ui/SkinButton.h"
#include "datamodel/ui/ThumbnailIcon.h"
#include "sdk/ModuleMessages.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSlider>

#include <filesystem>
#include <memory>
#include <system_error>

using sundrix::ui::selarea::Box;
namespace selarea = sundrix::ui::selarea;

namespace {

// Control ids of the dialog template; the message map and the layout code rely on them.
constexpr int kSourceGroup = 541;
constexpr int kHBar = 542;
constexpr int kVBar = 543;
constexpr int kCorner = 544;
constexpr int kPreviewGroup = 545;
constexpr int kZoomSlider = 546;
constexpr int kZoomText = 547;
constexpr int kZoomLabel = 548;
constexpr int kReset = 549;
constexpr int kMirror = 550;
constexpr int kRotate = 551;
constexpr int kPreviewCheck = 554;
constexpr int kSourceWidth = 555;
constexpr int kSourceHeight = 556;
constexpr int kResolution = 536;
constexpr int kEstimate = 559;
constexpr WPARAM kHelpCommand = 57670;

// applyResolution parses these texts as width, "x", height, so new entries must keep that form.
// The first is the starting choice.
const char16_t* const kResolutions[] = {u"160x120", u"120x90", u"101x80", u"80x60"};

// The right-hand column keeps its width and follows the right edge.
constexpr int kRightColumn[] = {545, 554, 555, 556, 557, 558, 560, 536, 559, 561, 562};

} // namespace

BEGIN_MESSAGE_MAP(CImgSelAreaDlg, CDialog)
ON_MESSAGE(modmsg::WM_WINDOW_READY, &CImgSelAreaDlg::OnWindowCreateOK)
ON_MESSAGE(CImgSelAreaDlg::kCaptureReady, &CImgSelAreaDlg::OnCaptureReady)
ON_MESSAGE(CImgSelAreaDlg::kGifFrame, &CImgSelAreaDlg::OnGifFrame)
ON_WM_DESTROY()
ON_CBN_SELCHANGE(kResolution, &CImgSelAreaDlg::OnResolution)
ON_BN_CLICKED(kReset, &CImgSelAreaDlg::OnReset)
ON_BN_CLICKED(kMirror, &CImgSelAreaDlg::OnMirror)
ON_BN_CLICKED(kRotate, &CImgSelAreaDlg::OnRotate)
ON_BN_CLICKED(kPreviewCheck, &CImgSelAreaDlg::OnPreview)
END_MESSAGE_MAP()

CImgSelAreaDlg::CImgSelAreaDlg(UINT templateId, CWnd* parent)
    : CDialog(templateId, parent)
{ }

// After OnOK the results belong to the caller and are not deleted here.
CImgSelAreaDlg::~CImgSelAreaDlg()
{
    if (m_bFreeResult)
        freeResults();
}

// The pointers are nulled so that OnDestroy and the destructor can both call this.
void CImgSelAreaDlg::freeResults()
{
    delete m_pAniGif;
    m_pAniGif = nullptr;
    delete m_pCaptureBmp;
    m_pCaptureBmp = nullptr;
}

// More than one frame makes a source animated. This test decides throughout the dialog between
// zooming and capturing on one side and playing on the other; no source counts as still.
bool CImgSelAreaDlg::animatedSource() const
{
    return m_pSrcImage && m_pSrcImage->GetNumFrames() > 1;
}

INT_PTR CImgSelAreaDlg::DoModal()
{
    const INT_PTR result = CDialog::DoModal();
    // The window goes before the call returns, while the result members stay readable on the
    // object.
    DestroyWindow();
    return result;
}

QWidget* CImgSelAreaDlg::sourceWindow() const
{
    return m_source;
}

// 0 until OnInitDialog has created the source window.
int CImgSelAreaDlg::sourceW() const
{
    return m_source ? m_source->width() : 0;
}

int CImgSelAreaDlg::sourceH() const
{
    return m_source ? m_source->height() : 0;
}

BOOL CImgSelAreaDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_strTitle.IsEmpty())
        SetWindowText(static_cast<const char16_t*>(m_strTitle));
    // Loaded before anything asks animatedSource(), which the steps below depend on.
    if (!m_strSrcFile.IsEmpty()) {
        CxString format;
        m_pSrcImage = _CreateImageData(m_strSrcFile, CxString(), format);
    }
    if (auto* combo = qobject_cast<QComboBox*>(compat::ui::findControl(this, kResolution))) {
        for (const char16_t* text : kResolutions)
            combo->addItem(compat::ui::toQString(text));
        combo->setCurrentIndex(0);
    }
    sundrix::ui::skinButton(m_btnMirror, this, kMirror, g_hSkinInstance, {1334, 1332, 1335, 1358, 1333}, u"Mirror");
    sundrix::ui::skinButton(m_btnRotate, this, kRotate, g_hSkinInstance, {1330, 1328, 1331, 1359, 1329}, u"CCW90");
    sundrix::ui::skinButton(m_btnReset, this, kReset, g_hSkinInstance, {1321, 1319, 1322, 1344, 1320}, u"Reset");

    // The source window does no drawing or dragging logic of its own here: its paint and mouse
    // calls come back to paintSource and sourceMouse.
    m_source = new sundrix::ui::ImgSourceWnd(this);
    m_source->onPaint = [this](QPainter& painter) { paintSource(painter); };
    m_source->onMouse = [this](sundrix::ui::ImgSourceWnd::Mouse kind, QPoint point, Qt::MouseButton button) {
        sourceMouse(static_cast<int>(kind), point, button);
    };
    // Has to precede applyResolution and the tracker's bounds, which use the window's size.
    placeSourceWindow();
    m_source->show();

    m_slider = qobject_cast<QSlider*>(compat::ui::findControl(this, kZoomSlider));
    m_hBar = qobject_cast<QScrollBar*>(compat::ui::findControl(this, kHBar));
    m_vBar = qobject_cast<QScrollBar*>(compat::ui::findControl(this, kVBar));
    if (m_slider) {
        m_slider->setRange(0, 99);
        m_slider->setSingleStep(1);
        m_slider->setPageStep(10);
        // User changes arrive through this connection; resetView blocks the signal while it sets
        // the slider itself.
        QObject::connect(m_slider, &QSlider::valueChanged, m_slider, [this](int value) { onZoom(value); });
    }
    for (QScrollBar* bar : {m_hBar, m_vBar}) {
        if (!bar)
            continue;
        bar->setRange(0, 0);
        bar->setPageStep(10);
        QObject::connect(bar, &QScrollBar::valueChanged, bar, [this] { onScroll(); });
    }
    // For a still source applyResolution replaces this with 1.0 by way of resetView.
    m_dZoom = 0.01;
    applyResolution();
    m_tracker.m_bounds = Box{0, 0, sourceW(), sourceH()};
    m_tracker.m_nMinSize = 16;

    // Room for the preview at the largest target, beside the source area.
    m_startSize = size();
    // With the start size as the minimum, the growth that resizeEvent computes is not negative.
    setMinimumSize(m_startSize);
    // These are the positions that moveControl offsets from. Until they are filled, resizeEvent
    // does no layout. Children without a control id are left out.
    m_startGeometry.clear();
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (const int id = compat::ui::controlId(child))
            m_startGeometry.emplace_back(id, child->geometry());

    if (auto* check = qobject_cast<QAbstractButton*>(compat::ui::findControl(this, kPreviewCheck)))
        check->setChecked(true);
    applySourceKind();

    // The idle call keeps the window handle, not this, and checks it first, because the dialog may
    // be gone by the time it runs.
    const HWND self = m_hWnd;
    compat::ui::IdleHub::instance().whenIdle([self] {
        if (::IsWindow(self))
            ::SendMessage(self, modmsg::WM_WINDOW_READY, 0, 0);
    });
    return TRUE;
}

// The first work after the dialog is up: a derived class fills its file list through
// _UpdateFileListBox, and an animated source given at the start gets its player.
LRESULT CImgSelAreaDlg::OnWindowCreateOK(WPARAM, LPARAM)
{
    _UpdateFileListBox();
    if (animatedSource() && !m_pAniGif)
        startPlayer();
    m_source->update();
    return 0;
}

// An animation cannot be zoomed, turned, mirrored or resized to a target, so those controls are
// disabled and the view tools hidden. The preview box is set again with each new source, whatever
// the user had chosen.
void CImgSelAreaDlg::applySourceKind()
{
    const bool still = !animatedSource();
    for (int id : {kZoomSlider, kMirror, kRotate, kPreviewCheck, kResolution})
        GetDlgItem(id)->EnableWindow(still);
    for (int id : {kZoomSlider, kZoomText, kZoomLabel, kReset, kMirror, kRotate})
        if (QWidget* control = compat::ui::findControl(this, id))
            control->setVisible(still);
    if (auto* check = qobject_cast<QAbstractButton*>(compat::ui::findControl(this, kPreviewCheck)))
        check->setChecked(still);
}

// The player reads the file itself, so m_strSrcFile must name the picture held in m_pSrcImage. If
// loading fails, the unique_ptr frees the player and m_pAniGif stays null.
void CImgSelAreaDlg::startPlayer()
{
    delete m_pAniGif;
    m_pAniGif = nullptr;
    if (!animatedSource())
        return;
    auto player = std::make_unique<CxGIFAni>();
    if (!player->LoadResource(static_cast<const char16_t*>(m_strSrcFile), m_hWnd, kGifFrame, 0, 0xFFFFFF))
        return;
    player->SetDimension(sourceW(), sourceH());
    player->Start();
    m_pAniGif = player.release();
    // The old capture goes now; the player's frames replace it through OnGifFrame.
    delete m_pCaptureBmp;
    m_pCaptureBmp = nullptr;
    std::error_code error;
    // The error_code form does not throw; on failure the size field is left blank. A file of 51200
    // bytes shows as 50.00.
    const auto bytes = std::filesystem::file_size(
        std::filesystem::path(compat::utf16ToUtf8(static_cast<const char16_t*>(m_strSrcFile))), error);
    SetDlgItemText(kEstimate,
        error ? std::u16string()
              : compat::ui::fromQString(QString::asprintf("%7.2f ", static_cast<double>(bytes) / 1024.0)));
    showSourceSize();
}

LRESULT CImgSelAreaDlg::OnGifFrame(WPARAM, LPARAM lParam)
{
    // Adopting the notice first means it is freed on the early return as well.
    const auto notice = compat::adoptPosted<GIFANI_NOTIFY>(lParam);
    // A frame of a player this dialog has let go of is dropped.
    if (!notice || !m_pAniGif || notice->pAni != m_pAniGif)
        return 0;
    // The last frame received stays in m_pCaptureBmp, where paintSource finds it.
    delete m_pCaptureBmp;
    m_pCaptureBmp = new QImage(m_pAniGif->GetFrameBitmap(notice->nFrame));
    if (m_source)
        m_source->update();
    return 0;
}

void CImgSelAreaDlg::placeSourceWindow()
{
    QWidget* group = compat::ui::findControl(this, kSourceGroup);
    if (!group || !m_source)
        return;
    const QRect frame = group->geometry();
    // Leaves room for the group's border and caption: a 300 x 200 group gives a 296 x 190 window.
    m_source->setGeometry(frame.left() + 2, frame.top() + 8, frame.width() - 4, frame.height() - 10);
}

// Centres the target size in the group and adds a one-pixel border around it. In a group 200 wide
// at left 10, a 160-wide target starts at 10 + 39 / 2 = 29, so the frame starts at 28 and is 162
// wide.
void CImgSelAreaDlg::centrePreview()
{
    QWidget* group = compat::ui::findControl(this, kPreviewGroup);
    if (!group)
        return;
    const QRect g = group->geometry();
    const int left = g.left() + (g.width() - m_nTargetWidth - 1) / 2;
    const int top = g.top() + (g.height() - m_nTargetHeight - 1) / 2;
    m_previewFrame = QRect(left - 1, top - 1, m_nTargetWidth + 2, m_nTargetHeight + 2);
}

void CImgSelAreaDlg::applyResolution()
{
    auto* combo = qobject_cast<QComboBox*>(compat::ui::findControl(this, kResolution));
    if (combo) {
        const QString text = combo->currentText();
        // "120x90" has its x at 3 and gives 120 and 90. Text without an x, or with a zero part,
        // leaves the target size as it was.
        const qsizetype x = text.indexOf(QLatin1Char('x'));
        const int width = text.left(x).toInt();
        const int height = text.mid(x + 1).toInt();
        if (x > 0 && width > 0 && height > 0) {
            m_nTargetWidth = width;
            m_nTargetHeight = height;
        }
    }
    centrePreview();
    if (animatedSource()) {
        if (m_pAniGif)
            m_pAniGif->SetDimension(sourceW(), sourceH());
    } else {
        // A new target size means a new aspect ratio, so the old selection and zoom are dropped.
        resetView();
    }
    update();
}

void CImgSelAreaDlg::OnResolution()
{
    applyResolution();
}

// Returns to zoom 1.0, slider at 99, with nothing to scroll and the default selection for the
// target. It does not undo Mirror or Rotate, which change the picture itself.
void CImgSelAreaDlg::resetView()
{
    if (m_slider) {
        // Without the blockers the slider and bars would call onZoom and onScroll halfway through
        // the reset.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(99);
    }
    m_dZoom = 1.0;
    for (QScrollBar* bar : {m_hBar, m_vBar}) {
        if (!bar)
            continue;
        const QSignalBlocker block(bar);
        bar->setPageStep(1);
        bar->setRange(0, 0);
        bar->setEnabled(false);
    }
    m_tracker.m_rect = selarea::resetSelection(sourceW(), sourceH(), m_nTargetWidth, m_nTargetHeight);
    // The selection's width over its height: 160 x 120 gives 1.33.
    m_tracker.m_dRatio = static_cast<double>(m_nTargetWidth) / m_nTargetHeight;
    m_bNeedCapture = true;
    if (m_source)
        m_source->update();
    update();
}

void CImgSelAreaDlg::OnReset()
{
    if (animatedSource())
        return;
    resetView();
}

void CImgSelAreaDlg::onZoom(int position)
{
    if (animatedSource())
        return;
    m_dZoom = selarea::zoomFactor(position);
    const selarea::ScrollRange range = selarea::scrollRangeFor(position);
    for (QScrollBar* bar : {m_hBar, m_vBar}) {
        if (!bar)
            continue;
        // Setting a range can also shift the bar's value and so signal a scroll. Blocking that
        // leaves the single onScroll call at the end.
        const QSignalBlocker block(bar);
        bar->setPageStep(range.page);
        bar->setRange(0, range.maximum);
        bar->setEnabled(range.maximum > 0);
    }
    onScroll();
}

// Scrolling puts other content under the selection, so a new capture is due. While a drag pushes
// the bars, the capture waits until the button is released.
void CImgSelAreaDlg::onScroll()
{
    if (!m_bTrackerScroll)
        m_bNeedCapture = true;
    if (m_source)
        m_source->update();
}

// Draws the source window and, for a still with m_bNeedCapture set, also makes the capture, since
// the canvas, view and origin it needs are worked out here. Changing what is shown therefore takes
// two steps elsewhere: set the flag, then update the source window.
void CImgSelAreaDlg::paintSource(QPainter& painter)
{
    const int W = sourceW();
    const int H = sourceH();
    painter.fillRect(0, 0, W, H, Qt::white);
    QWidget* text = compat::ui::findControl(this, kZoomText);
    if (!m_pSrcImage) {
        if (m_slider)
            m_slider->setEnabled(false);
        SetDlgItemText(kZoomText, u"0%");
        // An empty record clears the old capture and the text fields through OnCaptureReady. The
        // flag keeps later repaints from sending it again; _UpdateImageView resets it.
        if (!m_bEmptyAnnounced) {
            m_bEmptyAnnounced = true;
            CaptureRecord record;
            SendMessage(kCaptureReady, 0, reinterpret_cast<LPARAM>(&record));
        }
        updateResetButton();
        return;
    }
    if (animatedSource()) {
        // The player's frame, already at the window's size.
        if (m_pCaptureBmp)
            painter.drawImage(0, 0, *m_pCaptureBmp);
        updateResetButton();
        return;
    }
    const int w = m_pSrcImage->GetWidth();
    const int h = m_pSrcImage->GetHeight();
    const selarea::Canvas canvas = selarea::canvasFor(w, h, W, H);
    const selarea::View view = selarea::viewFor(canvas, W, H, m_dZoom);
    // Scroll positions become canvas offsets; a missing bar counts as position 0.
    const int ox
        = selarea::originFor(m_hBar ? m_hBar->value() : 0, m_hBar ? m_hBar->maximum() : 0, canvas.width, view.vw);
    const int oy
        = selarea::originFor(m_vBar ? m_vBar->value() : 0, m_vBar ? m_vBar->maximum() : 0, canvas.height, view.vh);

    // Saved so that the tracker below draws in plain window pixels, free of this scale, offset and
    // clip.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(0, 0, view.viewportW, view.viewportH);
    // Scaling comes before the translation, so ox and oy are in canvas units. A view 500 units
    // wide in a 250-pixel viewport is drawn at half size.
    painter.scale(static_cast<double>(view.viewportW) / view.vw, static_cast<double>(view.viewportH) / view.vh);
    painter.translate(-ox, -oy);
    painter.drawImage(canvas.x0, canvas.y0, m_pSrcImage->MakeBitmap());
    painter.restore();

    // A picture that fits the window both ways has nothing to zoom into: 300 x 200 in a 400 x 300
    // window turns the slider off.
    const bool zoomable = w > W || h > H;
    for (int id : {kZoomSlider, kZoomText, kZoomLabel})
        GetDlgItem(id)->EnableWindow(zoomable);
    if (text)
        SetDlgItemText(
            kZoomText, compat::ui::fromQString(QStringLiteral("%1%").arg(selarea::zoomPercent(view, m_dZoom))));

    if (m_bNeedCapture) {
        const selarea::CapturePlan plan
            = selarea::capturePlan(m_tracker.m_rect, canvas, view, ox, oy, W, H, w, h, m_nTargetWidth, m_nTargetHeight);
        // Built from the source picture, not from the screen, so the tracker's lines cannot get
        // into it.
        QImage capture = selarea::makeCapture(*m_pSrcImage, plan, m_nTargetWidth, m_nTargetHeight);
        selarea::reduceCaptureColors(capture, m_nColorBits);
        CaptureRecord record{0, new QImage(std::move(capture)), m_nTargetWidth, m_nTargetHeight};
        // The message is handled before the call returns, which lets the record live on the stack.
        // A result of 0 leaves the flag set, and the next paint tries again.
        if (SendMessage(kCaptureReady, 0, reinterpret_cast<LPARAM>(&record)))
            m_bNeedCapture = false;
        delete record.bitmap; // null once the handler took it
    }
    m_tracker.Draw(painter);
    updateResetButton();
}

// Takes over the record's bitmap and nulls the field, so the sender's delete does nothing. A null
// bitmap is valid and clears the capture and the estimate.
LRESULT CImgSelAreaDlg::OnCaptureReady(WPARAM, LPARAM lParam)
{
    auto* record = reinterpret_cast<CaptureRecord*>(lParam);
    if (!record)
        return 0;
    delete m_pCaptureBmp;
    m_pCaptureBmp = record->bitmap;
    record->bitmap = nullptr;
    showSourceSize();
    if (m_pCaptureBmp) {
        const long long bytes = selarea::estimatedJpegBytes(*m_pCaptureBmp);
        SetDlgItemText(
            kEstimate, compat::ui::fromQString(QString::asprintf("%7.2f ", static_cast<double>(bytes) / 1024.0)));
    } else {
        SetDlgItemText(kEstimate, u"");
    }
    // Repaints the preview and a one-pixel margin instead of the whole dialog.
    update(m_previewFrame.adjusted(-1, -1, 1, 1));
    return 1;
}

// Shows the size of the whole source picture in pixels, not that of the selection.
void CImgSelAreaDlg::showSourceSize()
{
    if (m_pSrcImage) {
        SetDlgItemText(kSourceWidth, compat::ui::fromQString(QString::number(m_pSrcImage->GetWidth())));
        SetDlgItemText(kSourceHeight, compat::ui::fromQString(QString::number(m_pSrcImage->GetHeight())));
    } else {
        SetDlgItemText(kSourceWidth, u"");
        SetDlgItemText(kSourceHeight, u"");
    }
}

// Compares the present state with what resetView would produce. Each path through paintSource ends
// here, so the button follows zooming and dragging without calls of its own.
void CImgSelAreaDlg::updateResetButton()
{
    if (animatedSource()) {
        GetDlgItem(kReset)->EnableWindow(FALSE);
        return;
    }
    const bool atReset
        = m_tracker.m_rect == selarea::resetSelection(sourceW(), sourceH(), m_nTargetWidth, m_nTargetHeight)
        && m_dZoom >= 1.0;
    GetDlgItem(kReset)->EnableWindow(!atReset);
}

void CImgSelAreaDlg::paintEvent(QPaintEvent* event)
{
    CDialog::paintEvent(event);
    if (m_previewFrame.isEmpty())
        return;
    QPainter painter(this);
    const QRect f = m_previewFrame;
    // Sunken: dark top and left, light right and bottom.
    painter.setPen(Qt::black);
    painter.drawLine(f.left(), f.top(), f.right(), f.top());
    painter.drawLine(f.left(), f.top(), f.left(), f.bottom());
    painter.setPen(Qt::white);
    painter.drawLine(f.right(), f.top(), f.right(), f.bottom());
    painter.drawLine(f.left(), f.bottom(), f.right(), f.bottom());
    // Taking off the one-pixel border gives back the target size, so a capture of that size is
    // drawn unscaled.
    const QRect inside = f.adjusted(1, 1, -1, -1);
    auto* check = qobject_cast<QAbstractButton*>(compat::ui::findControl(this, kPreviewCheck));
    // The box is unticked for animations, which leaves their preview empty unless it is ticked
    // again.
    if (check && check->isChecked() && m_pCaptureBmp) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(inside, *m_pCaptureBmp);
    }
}

void CImgSelAreaDlg::OnPreview()
{
    // The box's state is read in paintEvent, so a repaint is enough.
    update(m_previewFrame.adjusted(-1, -1, 1, 1));
}

// Turns mouse events into tracker calls: a left press on a handle begins a drag, moves adjust it,
// and the left release ends it. Animated and empty sources ignore the mouse.
void CImgSelAreaDlg::sourceMouse(int kind, QPoint point, Qt::MouseButton button)
{
    using Mouse = sundrix::ui::ImgSourceWnd::Mouse;
    if (!m_pSrcImage || !m_source || animatedSource())
        return;
    const auto event = static_cast<Mouse>(kind);
    if (event == Mouse::Press) {
        if (button != Qt::LeftButton)
            return;
        const auto handle = m_tracker.HitTest(point);
        if (handle != selarea::Handle::None)
            m_tracker.Begin(handle, point);
        return;
    }
    if (event == Mouse::Move) {
        if (!m_tracker.Tracking()) {
            // With no drag under way, a move just shows which handle lies under the pointer.
            m_source->setCursor(m_tracker.CursorFor(m_tracker.HitTest(point)));
            return;
        }
        m_tracker.Move(point);
        // Touching an edge scrolls the view one line that way.
        const Box& r = m_tracker.m_rect;
        // The bars' setValue calls reach onScroll at once. This flag, set around them, stops every
        // step of the drag from asking for a capture.
        m_bTrackerScroll = true;
        if (m_hBar && r.left <= 0)
            m_hBar->setValue(m_hBar->value() - 1);
        else if (m_hBar && r.right >= sourceW())
            m_hBar->setValue(m_hBar->value() + 1);
        if (m_vBar && r.top <= 0)
            m_vBar->setValue(m_vBar->value() - 1);
        else if (m_vBar && r.bottom >= sourceH())
            m_vBar->setValue(m_vBar->value() + 1);
        m_bTrackerScroll = false;
        m_source->update();
        return;
    }
    if (button == Qt::LeftButton && m_tracker.Tracking()) {
        m_tracker.End(point);
        // One capture for the finished drag.
        m_bNeedCapture = true;
        m_source->update();
    }
}

void CImgSelAreaDlg::OnMirror()
{
    if (!m_pSrcImage || animatedSource())
        return;
    CWaitCursor wait;
    // Changes the picture in place. The selection stays where it is and now covers different
    // content, hence the new capture.
    m_pSrcImage->Mirror();
    m_bNeedCapture = true;
    m_source->update();
}

void CImgSelAreaDlg::OnRotate()
{
    if (!m_pSrcImage || animatedSource())
        return;
    CWaitCursor wait;
    // Width and height may swap; paintSource reads them afresh on each paint, so nothing else
    // needs adjusting.
    m_pSrcImage->Rotate(90);
    m_bNeedCapture = true;
    m_source->update();
}

// Takes ownership of the new source; null empties the view. The new source must be in place before
// applySourceKind and resetView, which ask whether it is animated, and m_strSrcFile must already
// name its file for startPlayer.
void CImgSelAreaDlg::_UpdateImageView(std::unique_ptr<CPixmill> source)
{
    // The player of the old source goes first; a frame it has already posted no longer matches
    // m_pAniGif and is dropped in OnGifFrame.
    delete m_pAniGif;
    m_pAniGif = nullptr;
    m_pSrcImage = std::move(source);
    m_bEmptyAnnounced = false;
    applySourceKind();
    resetView();
    if (animatedSource()) {
        CWaitCursor wait;
        startPlayer();
    }
}

// Offsets count from the geometry recorded at the start, not from the present one, so repeated
// resizing does not add up errors. An id that was not recorded is ignored.
void CImgSelAreaDlg::moveControl(int id, int dx, int dy, int dw, int dh)
{
    for (const auto& [controlId, start] : m_startGeometry) {
        if (controlId != id)
            continue;
        if (QWidget* w = compat::ui::findControl(this, id))
            w->setGeometry(start.x() + dx, start.y() + dy, start.width() + dw, start.height() + dh);
        return;
    }
}

// dx and dy are the growth since the start. The source area takes up the growth: 100 wider and 50
// taller for the dialog means the same for its group, while the right column just moves 100 to the
// right.
void CImgSelAreaDlg::relayout(int dx, int dy)
{
    for (int id : kRightColumn)
        moveControl(id, dx, 0, 0, 0);
    moveControl(IDOK, dx, dy, 0, 0);
    moveControl(IDCANCEL, dx, dy, 0, 0);
    moveControl(kSourceGroup, 0, 0, dx, dy);
    moveControl(kVBar, dx, 0, 0, dy);
    moveControl(kHBar, 0, dy, dx, 0);
    moveControl(kCorner, dx, dy, 0, 0);
}

void CImgSelAreaDlg::resizeEvent(QResizeEvent* event)
{
    CDialog::resizeEvent(event);
    // Resizes that come before OnInitDialog has recorded the layout are ignored.
    if (m_startGeometry.empty() || !m_source)
        return;
    relayout(width() - m_startSize.width(), height() - m_startSize.height());
    // Order matters: relayout sizes the group, the source window is fitted into it, and the
    // tracker then gets its bounds from that window.
    placeSourceWindow();
    m_tracker.m_bounds = Box{0, 0, sourceW(), sourceH()};
    m_tracker.m_rect = selarea::afterMove(m_tracker.m_rect, sourceW(), sourceH());
    if (m_pAniGif)
        m_pAniGif->SetDimension(sourceW(), sourceH());
    // The preview group has moved with the right edge, so its frame is worked out again.
    centrePreview();
    m_bNeedCapture = true;
    update();
}

void CImgSelAreaDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        // Help belongs to the program's main window.
        if (CWnd* main = AfxGetMainWnd())
            main->PostMessage(WM_COMMAND, kHelpCommand, 0);
        return;
    }
    CDialog::keyPressEvent(event);
}

void CImgSelAreaDlg::OnOK()
{
    // Cleared before the dialog ends, so that OnDestroy and the destructor keep the results. From
    // here on the caller has to delete m_pAniGif or m_pCaptureBmp.
    m_bFreeResult = 0;
    EndDialog(IDOK);
}

// Runs its work once, guarded by m_destroyed. After a cancel both results are freed; after OK
// either the stopped player or the still's capture is left.
void CImgSelAreaDlg::OnDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    if (m_bFreeResult) {
        freeResults();
    } else if (m_pAniGif) {
        // The player is the result; the capture was only its last frame.
        m_pAniGif->Stop();
        delete m_pCaptureBmp;
        m_pCaptureBmp = nullptr;
    }
    // The source is not part of the result and is released in both cases.
    m_pSrcImage.reset();
}
