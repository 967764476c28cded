/*
 * Shows a video preview: a backend plays the file through a library bound by name, and a widget
 * around it holds the buttons, sliders, times and info panel. Clicks and the library's window
 * messages go into m_core, which answers through callbacks that message the owner, change the play
 * button or repaint. A 100 ms timer carries the volume slider's value into the core and the play
 * position back to the seek slider. The core works on the backend, so it is always dropped first.
 * Until Create has run, showing the control starts no timer and the volume is not saved.
 */
#include "modules/Reelhouse/preview/CiControlCenter.h"

#include "datamodel/ToolPaths.h"

#include "modules/MediaShelf/skin/VolumeSlider.h"
#include "modules/Reelhouse/preview/PlayerWidgets.h"
#include "modules/Reelhouse/preview/PreviewRules.h"
#include "modules/Reelhouse/preview/SkinPictureStatic.h"
#include "modules/Reelhouse/store/VideoThumbnail.h"

#include "compat/ui/CImageList.h"
#include "compat/ui/MessageBoxService.h"
#include "datamodel/SundrixGlobals.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

namespace reelhouse {

namespace {

// Calls back when the watched widget moves or changes size.
class GeometryWatcher : public QObject
{
public:
    explicit GeometryWatcher(std::function<void()> changed)
        : m_changed(std::move(changed))
    { }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            m_changed();
        // False lets the watched widget go on to handle its own event; true would swallow its
        // resize.
        return false;
    }

private:
    std::function<void()> m_changed;
};

// Plays into a child window that it makes itself at the first Open. Until Open has made an
// instance, the transport calls return 1, Status returns 0 and Stop has nothing to stop, so a
// caller may use them in any order.
class LibraryBackend : public PreviewBackend
{
public:
    LibraryBackend(HWND notify, QWidget* videoParent, QWidget* host, const char16_t* name)
        : m_notify(notify)
        , m_parent(videoParent)
        , m_host(host)
        , m_name(name)
        , m_watcher([this] { place(); })
    {
        // The view lays its picture out again when it changes size: the
        // video stays centred over it.
        if (host)
            host->installEventFilter(&m_watcher);
    }

    ~LibraryBackend() override
    {
        // The host picture may be deleted before the backend; the QPointer is then null and there
        // is no filter left to remove.
        if (m_host)
            m_host->removeEventFilter(&m_watcher);
        // The instance goes before the window it was opened on. Its destroy entry is tested here
        // because Available does not ask for it.
        if (m_instance && m_library.DestroyCVideoPreviewInstance)
            m_library.DestroyCVideoPreviewInstance(m_instance);
        delete m_video.data();
    }

    bool Available() override
    {
        // Loading is tried once. A library that is missing stays missing for this backend, so
        // repeated calls do not search for it again.
        if (!m_tried) {
            m_tried = true;
            m_library.Load(m_name.c_str());
        }
        return m_library.module && m_library.CreateCVideoPreviewInstanceByClass && m_library.CVideoPreviewOpen;
    }

    std::int32_t Open(const std::u16string& path) override
    {
        // Zero means success here; every early way out returns 1, whether the library, a widget or
        // the instance is lacking.
        if (!Available() || !m_host || !m_parent)
            return 1;
        if (!m_instance)
            m_instance = m_library.CreateCVideoPreviewInstanceByClass();
        if (!m_instance)
            return 1;
        if (!m_video) {
            m_video = new QWidget(m_parent);
            // Clicks pass through the video to the widget beneath it.
            m_video->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_video->hide();
            compat::ui::setControlId(m_video, 0xFFFF);
            CWnd::ensureFor(m_video);
        }
        // Placed before the open so that the library gets a window of the right size, and again
        // after it in case the layout moved meanwhile.
        place();
        CWnd* video = CWnd::fromWidget(m_video);
        std::int32_t result
            = m_library.CVideoPreviewOpen(m_instance, m_notify, video ? video->GetSafeHwnd() : nullptr, path.c_str());
        if (result == 0) {
            place();
            m_video->show();
            // The host picture can lie in the same parent, so the video has to be brought above
            // it.
            m_video->raise();
        }
        return result;
    }

    std::int32_t Play() override { return m_instance ? m_library.CVideoPreviewPlay(m_instance) : 1; }
    std::int32_t Pause() override { return m_instance ? m_library.CVideoPreviewPause(m_instance) : 1; }
    void Stop() override
    {
        // The instance and window are kept for the next Open; hiding the window uncovers the
        // picture below.
        if (m_instance)
            m_library.CVideoPreviewStop(m_instance);
        if (m_video)
            m_video->hide();
    }
    int Status() override { return m_instance ? m_library.CVideoPreviewGetStatus(m_instance) : 0; }
    std::int32_t Duration(std::int64_t* units) override
    {
        return m_instance ? m_library.CVideoPreviewGetDuration(m_instance, units) : 1;
    }
    std::int32_t Position(std::int64_t* units) override
    {
        return m_instance ? m_library.CVideoPreviewGetCurrentPosition(m_instance, units) : 1;
    }
    std::int32_t SetPosition(std::int64_t units) override
    {
        return m_instance ? m_library.CVideoPreviewSetPos(m_instance, units) : 1;
    }
    std::int32_t SetVolume(float level) override
    {
        return m_instance ? m_library.CVideoPreviewSetVolume(m_instance, level) : 1;
    }

    // The video window: 140 x 105 centred over the host picture.
    void place()
    {
        if (!m_video || !m_host || !m_parent)
            return;
        // mapTo needs m_parent to be an ancestor of m_host, so the two widgets given to the
        // constructor must stand in that relation.
        const QRect host(m_host->mapTo(m_parent, QPoint(0, 0)), m_host->size());
        // Right and bottom are exclusive in a RECT, while QRect::right() is one less. A host at x
        // 10, 200 wide, gives 210 here and not 209.
        RECT rect = CentredVideoRect({host.left(), host.top(), host.left() + host.width(), host.top() + host.height()});
        m_video->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    }

private:
    HWND m_notify;
    QPointer<QWidget> m_parent;
    QPointer<QWidget> m_host;
    std::u16string m_name;
    bool m_tried = false;
    PreviewLibrary m_library;
    CVideoPreview* m_instance = nullptr;
    QPointer<QWidget> m_video;
    // Declared last and so destroyed first, while the pointers that place() reads still exist.
    GeometryWatcher m_watcher;
};

// The skin's pictures of the sliders, the info panel and a failed video.
constexpr UINT kSeekThumb = 3652, kSeekAfterThumb = 3653, kSeekBeforeThumb = 3654, kSeekCursor = 9272;
constexpr int kSeekThumbSize = 11;
constexpr UINT kVolumeThumb = 3710, kVolumeLeft = 3711, kVolumeRight = 3712, kVolumeGround = 3713;
constexpr UINT kInfoBackground = 3706, kFailedPicture = 3741;
// The control's ground: its first 10 columns keep their width.
constexpr UINT kBackground = 3715;
constexpr int kBackgroundKeptColumns = 10;
// Each is the first of four consecutive ids: 3720 to 3723 for next, 3724 to 3727 for previous.
constexpr UINT kPreviousSkin = 3724, kNextSkin = 3720;
constexpr int kButtonWidth = 34, kButtonHeight = 19;
constexpr int kSpeakerX = 15, kSpeakerY = 59;

// Four looks from first on, in the order the skinned button takes them.
void wearSkin(CxSkinButton& button, UINT first)
{
    button.SetSkin(g_hSkinInstance, first, first + 1, first + 2, first + 3);
}

} // namespace

// Nothing is loaded yet; the library is first looked for when Available or Open is called.
std::unique_ptr<PreviewBackend> MakeLibraryBackend(
    HWND notifyWindow, QWidget* videoParent, QWidget* hostPicture, const char16_t* libraryName)
{
    return std::make_unique<LibraryBackend>(notifyWindow, videoParent, hostPicture, libraryName);
}

BEGIN_MESSAGE_MAP(CiControlCenter, CWnd)
ON_COMMAND(kPlayButtonId, &CiControlCenter::OnButtonPlay)
ON_COMMAND(kPreviousButtonId, &CiControlCenter::OnButtonRewind)
ON_COMMAND(kNextButtonId, &CiControlCenter::OnButtonForward)
END_MESSAGE_MAP()

CiControlCenter::CiControlCenter(QWidget* parent)
    : CWndT<QWidget>(parent)
{
    // All three start at the same spot; layoutChildren gives them their places at the first
    // resize.
    const RECT none{0, 0, kButtonWidth, kButtonHeight};
    m_btnPrevious.Create(u"", WS_VISIBLE, none, this, kPreviousButtonId);
    m_btnPlay.Create(u"", WS_VISIBLE, none, this, kPlayButtonId);
    m_btnNext.Create(u"", WS_VISIBLE, none, this, kNextButtonId);
    m_seek = new CPreviewSeekSlider(this);
    compat::ui::setControlId(m_seek, kSeekSliderId);
    m_seek->CreateThumb(kSeekThumb, kSeekThumbSize, kSeekThumbSize);
    m_seek->SetChannelBitmaps(kSeekAfterThumb, kSeekBeforeThumb);
    m_seek->SetChannelCursor(kSeekCursor);
    // The slider's own value is the player's volume, read on the timer.
    m_volume
        = new CVolumeSlider(this, {.beforeFromChannel = true, .halfOpenChannel = true, .endsApplyOnRelease = true});
    compat::ui::setControlId(m_volume, kVolumeSliderId);
    m_volume->SetPictures(kVolumeThumb, 0, kVolumeLeft, kVolumeRight, kVolumeGround);
    m_info = new CPlayerInfoPanel(this);
    compat::ui::setControlId(m_info, kInfoPanelId);
    m_info->SetBackgroundBitmap(kInfoBackground);

    // m_core is looked up at each call, since it is null before a backend is set and is replaced
    // with every new one.
    m_seek->onDragging = [this](bool dragging) {
        if (m_core)
            m_core->Dragging = dragging;
    };
    m_seek->onSeek = [this](int seconds) {
        if (m_core)
            m_core->SeekTo(seconds);
    };
    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    QObject::connect(m_timer, &QTimer::timeout, [this] { tick(); });
}

void CiControlCenter::tick()
{
    if (!m_core)
        return;
    // The slider is read on each tick, so no change signal is needed; refresh comes last to show
    // what OnTick brought.
    m_core->OnVolumeSlider(static_cast<int>(m_volume->GetOwnValue()));
    m_core->OnTick();
    refresh();
}

// A control behind another page polls nothing (each tick would wake the
// host and bring an idle round); shown again it catches up at once.
void CiControlCenter::showEvent(QShowEvent* event)
{
    CWndT<QWidget>::showEvent(event);
    if (!m_created)
        return;
    tick();
    m_timer->start();
}

void CiControlCenter::hideEvent(QHideEvent* event)
{
    if (m_created) {
        // A volume set just before the control hid still reaches the player.
        tick();
        // Stopped only after the last tick above, which carried the final volume across.
        m_timer->stop();
    }
    CWndT<QWidget>::hideEvent(event);
}

CiControlCenter::~CiControlCenter()
{
    // The volume the user left is the next start's, shared with the music
    // player; a control never created read nothing and writes nothing.
    if (m_created)
        SetSoundSetting(
            u"lastvolume", m_core ? m_core->Volume() : VolumeForSliderValue(static_cast<int>(m_volume->GetOwnValue())));
    // Must follow the saving above, which asks the core for its volume, and must come before the
    // backend the core works on.
    m_core.reset();
    m_backend.reset();
}

BOOL CiControlCenter::Create(const RECT& rect, CWnd* owner, UINT id)
{
    m_owner = owner ? owner->GetSafeHwnd() : nullptr;
    // Changing the parent hides a Qt widget; the show() at the end makes it visible again.
    if (owner && owner->widget() && parentWidget() != owner->widget())
        setParent(owner->widget());
    compat::ui::setControlId(this, static_cast<int>(id));
    setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    m_created = true;
    // -1 stands for no stored volume; StartVolume turns it into the value the slider begins with.
    m_storedVolume = GetSoundSetting(u"lastvolume", -1);
    // A backend may have been set before Create, and its core was then made without the stored
    // volume. A core made later gets it in makeCore.
    if (m_core)
        m_core->SetStoredVolume(m_storedVolume);
    m_volume->SetOwnValue(static_cast<std::uint32_t>(SliderValueForVolume(StartVolume(m_storedVolume))));
    // The buttons come from the skin library, the ground from the chain.
    for (auto [button, skin] : {std::pair{&m_btnPrevious, kPreviousSkin}, std::pair{&m_btnNext, kNextSkin}}) {
        button->SetTransparentBG(0xFF00FF);
        wearSkin(*button, skin);
    }
    m_btnPlay.SetTransparentBG(0xFF00FF);
    // Zero is no skin id, so setPlaySkin cannot take the look for unchanged and return early, even
    // when Create runs again.
    m_playSkin = 0;
    setPlaySkin(kPlaySkin);
    m_background = compat::ui::loadImage(kBackground);
    m_btnPrevious.EnableWindow(TRUE);
    m_btnNext.EnableWindow(TRUE);
    // The tick starts when the control shows (showEvent).
    show();
    return TRUE;
}

void CiControlCenter::SetSpeakerBitmap(UINT bitmapId)
{
    m_speaker = compat::ui::loadImage(bitmapId, COLORREF{0xFFFFFF});
    update();
}

CxSkinButton* CiControlCenter::Button(UINT id)
{
    switch (id) {
    case kPlayButtonId:
        return &m_btnPlay;
    case kPreviousButtonId:
        return &m_btnPrevious;
    case kNextButtonId:
        return &m_btnNext;
    default:
        return nullptr;
    }
}

// The control's parent at this moment becomes the parent of the video window, so set it first and
// let it be an ancestor of picture. Without a parent, Open fails with 1. Any core in use is
// dropped.
void CiControlCenter::SetHostPicture(QWidget* picture)
{
    m_host = picture;
    SetBackend(MakeLibraryBackend(GetSafeHwnd(), parentWidget(), picture));
}

void CiControlCenter::SetBackend(std::unique_ptr<PreviewBackend> backend)
{
    // The old core goes before its backend is replaced. The new backend must not be null, because
    // makeCore dereferences it.
    m_core.reset();
    m_backend = std::move(backend);
    makeCore();
}

// Hands the stored volume and the current file to the new core, so an item set before the backend,
// or under an earlier one, is kept. The callbacks may use this freely: the destructor drops the
// core before the widgets go.
void CiControlCenter::makeCore()
{
    m_core = std::make_unique<PreviewControlCore>(*m_backend);
    m_core->SetStoredVolume(m_storedVolume);
    m_core->SetFile(m_item.path);
    m_core->onStateReport = [this] {
        // The message carries an address, so the state is copied to a member that the owner can
        // read during the send.
        m_reportedState = m_core->State();
        if (m_owner && ::IsWindow(m_owner))
            ::SendMessage(m_owner, WM_PREVIEW_STATE, reinterpret_cast<WPARAM>(&m_reportedState), 0);
    };
    m_core->onNext = [this](int previous) {
        // lParam points at m_item itself. An owner that answers by calling SetItem changes the
        // record under that pointer, so it should first copy what it still needs.
        if (m_owner && ::IsWindow(m_owner))
            ::SendMessage(m_owner, WM_PREVIEW_NEXT, static_cast<WPARAM>(previous), reinterpret_cast<LPARAM>(&m_item));
    };
    m_core->onError = [](const std::u16string& text) { AfxMessageBox(text, MB_ICONHAND); };
    m_core->onButtonUpdate = [this] {
        updatePlayButton();
        refresh();
    };
    m_core->onPlaybackFailed = [this] { showFailurePicture(); };
    refresh();
}

void CiControlCenter::showFailurePicture()
{
    // The picture the view shows goes: the video it stood for cannot play.
    auto* picture = qobject_cast<QLabel*>(m_host.data());
    if (!picture)
        return;
    // The skin's picture is used only if the widget is a skinned one and the image loads;
    // otherwise the standard error icon below takes its place.
    if (auto* skinned = dynamic_cast<CSkinPictureStatic*>(picture)) {
        const QImage failed = compat::ui::loadImage(kFailedPicture);
        if (!failed.isNull()) {
            skinned->setPixmap(QPixmap::fromImage(failed));
            skinned->repaint();
            skinned->SetDefaultBitmap(kFailedPicture);
            return;
        }
    }
    // The icon fits the picture but stays between 16 and 48: a 200 x 30 picture gives 30, a 200 x
    // 150 one 48, a 10 x 10 one 16.
    const int side = std::max(16, std::min({48, picture->width(), picture->height()}));
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(side, side));
    picture->repaint();
}

// Choosing a file leaves the info panel as it is; the panel follows when OnButtonPlay starts the
// file. That is why ClearItem empties the panel itself.
void CiControlCenter::SetItem(const PreviewItem& item)
{
    m_item = item;
    if (m_core)
        m_core->SetFile(item.path);
    refresh();
}

void CiControlCenter::ClearItem()
{
    SetItem({});
    m_info->Clear();
}

void CiControlCenter::OnButtonPlay()
{
    if (!m_core)
        return;
    // Read before the click to tell a start from a resume: going from paused to playing must not
    // refill the panel and restart its ticker.
    const int before = m_core->State();
    m_core->OnButtonPlay();
    // A file that starts from idle is shown in the info panel.
    if ((before == PLAY_ST_IDLE || before == PLAY_ST_FAILED) && m_core->State() == PLAY_ST_PLAYING)
        m_info->SetFile(m_item);
    refresh();
}

void CiControlCenter::OnButtonRewind()
{
    if (m_core)
        m_core->OnButtonRewind();
    refresh();
}

void CiControlCenter::OnButtonForward()
{
    if (m_core)
        m_core->OnButtonForward();
    refresh();
}

BOOL CiControlCenter::Stop()
{
    if (m_core)
        m_core->Stop();
    return TRUE;
}

bool CiControlCenter::IsPlaying() const
{
    // The core's state and the backend's status must agree, so the answer is false while one has
    // changed and the other has not. A core exists only with a backend, so m_backend needs no
    // test.
    return m_core && m_core->State() == PLAY_ST_PLAYING && m_backend->Status() == kBackendPlaying;
}

bool CiControlCenter::IsPaused() const
{
    return m_core && m_core->State() == PLAY_ST_PAUSED && m_backend->Status() == kBackendPaused;
}

LRESULT CiControlCenter::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The playback library's messages (0x702 state, 0x703 failure).
    if (message == 0x702 || message == 0x703) {
        if (m_core) {
            if (message == 0x702)
                m_core->OnPlayerState(static_cast<int>(wParam));
            else
                m_core->OnPlayerError(static_cast<std::int32_t>(static_cast<std::uint32_t>(wParam)));
        }
        refresh();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CiControlCenter::setPlaySkin(UINT first)
{
    // Loaded only when the look changes.
    if (first == m_playSkin)
        return;
    m_playSkin = first;
    wearSkin(m_btnPlay, first);
    m_btnPlay.Invalidate();
}

void CiControlCenter::updatePlayButton()
{
    // Before Create no skin is loaded; Create itself sets the first look.
    if (!m_created)
        return;
    switch (State()) {
    case PLAY_ST_PLAYING:
        setPlaySkin(kPauseSkin);
        break;
    case PLAY_ST_FAILED:
        // A failure keeps the look the button has and only makes it usable again.
        m_btnPlay.EnableWindow(TRUE);
        break;
    default:
        setPlaySkin(kPlaySkin);
        break;
    }
}

void CiControlCenter::refresh()
{
    if (m_core) {
        // During a drag the thumb belongs to the mouse; a position from the player would pull it
        // away.
        if (!m_core->Dragging) {
            // Keeps the player's own progress from being signalled as a change made by the user.
            const QSignalBlocker block(m_seek);
            // The range goes first, because setValue clamps to it: with the old range 0 to 0,
            // second 30 would become 0.
            m_seek->setRange(0, static_cast<int>(m_core->SliderMax()));
            m_seek->setValue(static_cast<int>(m_core->SliderPos()));
        }
    }
    update();
}

// The buttons touch each other around the middle: at width 220 they start at 59, 93 and 127, each
// 34 wide. The seek slider fills the gap between the two time boxes that paintEvent draws, from 43
// to width - 48, so change both together.
void CiControlCenter::layoutChildren()
{
    const int right = width();
    const int middle = right / 2;
    m_info->setGeometry(10, 109, right - 20, 211 - 109);
    m_btnPrevious.MoveWindow(middle - 51, 90, kButtonWidth, kButtonHeight);
    m_btnPlay.MoveWindow(middle - 17, 90, kButtonWidth, kButtonHeight);
    m_btnNext.MoveWindow(middle + 17, 90, kButtonWidth, kButtonHeight);
    m_seek->setGeometry(43, 35, right - 48 - 43, 14);
    m_volume->setGeometry(46, 59, right - 33 - 46, 11);
}

void CiControlCenter::resizeEvent(QResizeEvent* event)
{
    layoutChildren();
    QWidget::resizeEvent(event);
}

void CiControlCenter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_background.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A picture narrower than 10 columns is kept whole.
        const int kept = std::min(kBackgroundKeptColumns, m_background.width());
        painter.drawImage(QRect(0, 0, kept, height()), m_background, QRect(0, 0, kept, m_background.height()));
        // Only this part stretches sideways: at width 220 the picture's columns from 10 on fill
        // the remaining 210 pixels, so the left edge is not distorted.
        painter.drawImage(QRect(kept, 0, width() - kept, height()), m_background,
            QRect(kept, 0, m_background.width() - kept, m_background.height()));
    } else {
        // A skin without the control's ground: a plain shade.
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(236, 236, 236));
        shade.setColorAt(1, QColor(214, 214, 214));
        painter.fillRect(rect(), shade);
    }
    if (!m_speaker.isNull())
        painter.drawImage(kSpeakerX, kSpeakerY, m_speaker);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(QColor(113, 112, 112));
    // Without a core the clock shows 0:00 and the total stays blank.
    const std::u16string elapsed = m_core ? m_core->ElapsedText() : u"0:00";
    const std::u16string total = m_core ? m_core->TotalText() : u"";
    for (const auto& [box, text] : {std::pair{QRect(5, 35, 38, 15), elapsed}, {QRect(width() - 48, 35, 38, 15), total}})
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
            painter.fontMetrics().elidedText(compat::ui::toQString(text), Qt::ElideRight, box.width()));
}

} // namespace reelhouse
