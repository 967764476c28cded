/*
 * Passes clicks, slider moves and player notices to a PlayerQueue and copies the queue's state
 * back into the widgets. A handler calls the queue first and sync() after it, which reads look,
 * time, seek range and enabled states. The queue calls back through the PlayerQueueHost overrides,
 * which turn into messages to the view or questions to its PlayerBarOwner. Create has to succeed
 * before the bar is used, since it makes the controls the timers and sync() work on. While the bar
 * shows, a 200 ms timer follows the shown list and a 100 ms timer carries the volume slider to the
 * player.
 */
#include "modules/Tunewick/player/CMusicPlayerBar.h"

#include "compat/ui/CImageList.h"
#include "compat/ui/MessagePump.h"
#include "datamodel/SundrixGlobals.h"
#include "media/Kantora/CWndMediaPlayer.h"
#include "modules/MediaShelf/skin/VolumeSlider.h"
#include "modules/Tunewick/player/SongInfoLabel.h"
#include "sdk/CxRegSDK.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace tunewick {

namespace {

constexpr int kButtonWidth = 34;
constexpr int kButtonHeight = 19;

struct ButtonSkin
{
    UINT id;
    UINT pictures[4];
};

// The pictures go to SetSkin in this order. The kPlayPause row must equal the first row in
// setLook: Create sets m_look to kLookPlay, and setLook then skips that look as already shown.
constexpr ButtonSkin kSkins[] = {
    {CMusicPlayerBar::kPlayPause, {2658, 2659, 2661, 2662}},
    {CMusicPlayerBar::kNext, {2669, 2668, 2670, 2667}},
    {CMusicPlayerBar::kPrevious, {2677, 2676, 2678, 2675}},
    {CMusicPlayerBar::kTransfer, {2699, 2698, 2700, 2697}},
};

CxRegSDK soundSettings()
{
    std::u16string root(static_cast<const char16_t*>(g_szRegRootPath));
    if (root.empty())
        root = u"Software\\Veltrax\\Verdigo";
    return CxRegSDK(HKEY_CURRENT_USER, (root + u"\\GUI").c_str());
}

constexpr char16_t kSoundSection[] = u"[Sound]";
constexpr char16_t kLastVolume[] = u"lastvolume";

// The suite's media player, opened when a song is first given to it: the
// host makes the music view at its start, and the sound system (GStreamer,
// PulseAudio) is not touched until music plays.
class DeferredMediaPlayer : public ISndPlayer
{
public:
    ~DeferredMediaPlayer() override
    {
        // The notify window is taken away first, so that closing the real player sends nothing
        // more to a bar that is being destroyed.
        m_real.SetEventNotify(nullptr);
        m_real.DestroyWindow();
    }
    void SetParentWindow(HWND parent, unsigned id)
    {
        m_parent = parent;
        m_windowId = id;
    }
    // Notes the id and reports success; ensure() opens the real player. A sound system that fails
    // is therefore noticed at the first SetPlayFile or Play, not in the bar's Create.
    int Open(unsigned long playerId, const char*) override
    {
        SetPlayerID(playerId);
        m_open = true;
        return 0;
    }
    int Close() override
    {
        m_open = false;
        return m_real.IsOpen() ? m_real.Close() : 0;
    }
    int SetPlayFile(const char* path) override { return ensure() ? m_real.SetPlayFile(path, -1) : SPERR_OPEN_FAILED; }
    // An empty string, not null, while nothing is open: PlayerQueue builds strings and paths
    // straight from the result.
    const char* GetPlayFile() const override { return m_real.IsOpen() ? m_real.GetPlayFile() : ""; }
    int Play(long startMs, long endMs) override { return ensure() ? m_real.Play(startMs, endMs) : SPERR_OPEN_FAILED; }
    int Stop() override { return m_real.IsOpen() ? m_real.Stop() : SPERR_NOT_OPEN; }
    int Pause() override { return m_real.IsOpen() ? m_real.Pause() : SPERR_NOT_OPEN; }
    int Resume() override { return m_real.IsOpen() ? m_real.Resume() : SPERR_NOT_OPEN; }
    long GetTimePosition() const override { return m_real.IsOpen() ? m_real.GetTimePosition() : -1; }
    long GetTimeDuration() const override { return m_real.IsOpen() ? m_real.GetTimeDuration() : -1; }
    bool IsPlaying() const override { return m_real.IsOpen() && m_real.IsPlaying(); }
    bool IsPause() const override { return m_real.IsOpen() && m_real.IsPause(); }
    int SetEventNotify(HWND window) override
    {
        m_notify = window;
        return m_real.IsOpen() ? m_real.SetEventNotify(window) : 0;
    }
    void SetVolume(long volume) override
    {
        m_volume = volume;
        if (m_real.IsOpen())
            m_real.SetVolume(volume);
    }
    long GetVolume() const override { return m_real.IsOpen() ? m_real.GetVolume() : m_volume; }

private:
    // Opens the real player on first need, then hands it the notify window and volume that were
    // set before it existed. m_tried is not cleared again, so a failed opening is not repeated for
    // each song; later calls return SPERR_OPEN_FAILED at once.
    bool ensure()
    {
        if (!m_open)
            return false;
        if (!m_real.IsOpen() && !m_tried) {
            m_tried = true;
            if (m_real.Create(m_parent, m_windowId) && m_real.Open(GetPlayerID(), nullptr) == 0) {
                m_real.SetEventNotify(m_notify);
                m_real.SetVolume(m_volume);
            }
        }
        return m_real.IsOpen();
    }

    CWMPlayer m_real;
    HWND m_parent = nullptr;
    unsigned m_windowId = 0;
    HWND m_notify = nullptr;
    long m_volume = 100;
    bool m_tried = false;
};

} // namespace

// A press starts a drag or is a jump. If m_dragging is set after PressAt, the queue is told to
// leave the slider alone and the seek waits for the release; otherwise the song plays from the new
// position at once. An empty range, as before a song's length is known, takes no presses.
void CSeekSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || GetRangeMax() == GetRangeMin())
        return;
    if (!PressAt(event->position().toPoint()))
        return;
    if (m_dragging) {
        if (onDrag)
            onDrag(true);
    } else if (onSeek) {
        onSeek(GetPos());
    }
}

void CSeekSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before the base handler, which may end the drag. The drag is then lifted before the
    // seek, so time updates from the new position move the slider again.
    const bool wasDragging = m_dragging;
    CSkinSlider::mouseReleaseEvent(event);
    if (!wasDragging)
        return;
    if (onDrag)
        onDrag(false);
    if (onSeek)
        onSeek(GetPos());
}

BEGIN_MESSAGE_MAP(CMusicPlayerBar, CWnd)
ON_WM_TIMER()
ON_MESSAGE(WM_PLAYER_TIME, &CMusicPlayerBar::OnPlayerTime)
ON_MESSAGE(WM_PLAYER_STATE, &CMusicPlayerBar::OnPlayerState)
ON_COMMAND(CMusicPlayerBar::kPlayPause, &CMusicPlayerBar::OnPlayPause)
ON_COMMAND(CMusicPlayerBar::kPauseStop, &CMusicPlayerBar::OnPauseStop)
ON_COMMAND(CMusicPlayerBar::kPrevious, &CMusicPlayerBar::OnPrevious)
ON_COMMAND(CMusicPlayerBar::kNext, &CMusicPlayerBar::OnNext)
ON_COMMAND(CMusicPlayerBar::kTransfer, &CMusicPlayerBar::OnTransfer)
END_MESSAGE_MAP()

CMusicPlayerBar::CMusicPlayerBar(std::unique_ptr<ISndPlayer> player)
    : m_player(std::move(player))
{
    if (!m_player)
        m_player = std::make_unique<DeferredMediaPlayer>();
    // The base is private, so the conversion has to be made here; make_unique could not do it. The
    // queue keeps references to the player and the bar, which is why m_player is declared before
    // m_queue and outlives it.
    PlayerQueueHost& host = *this;
    m_queue = std::make_unique<PlayerQueue>(*m_player, host);
}

CMusicPlayerBar::~CMusicPlayerBar()
{
    // Set by a Create with a parent. Stop() sends WM_PLAYER_STOPPED to this window and may handle
    // messages while it waits, so the view must still exist here. A remembered volume of -1 means
    // Create did not get as far as the volume, and nothing is saved.
    if (m_ownerWindow) {
        m_queue->Stop();
        if (m_rememberedVolume >= 0)
            soundSettings().WriteProfileInt(kSoundSection, kLastVolume, m_rememberedVolume);
    }
    m_player->SetEventNotify(nullptr);
    if (auto* window = dynamic_cast<CWndMediaPlayer*>(m_player.get()))
        window->DestroyWindow();
}

// Builds controls, player, volume and layout in that order. If the player does not open, it
// returns false with the controls already made and m_rememberedVolume still -1, so the destructor
// leaves the saved volume as it was.
bool CMusicPlayerBar::Create(const QRect& rect, CWnd* parent, PlayerBarOwner* owner, UINT id)
{
    m_owner = owner;
    m_ownerWindow = parent;
    if (parent)
        setParent(parent->widget());
    compat::ui::setControlId(this, static_cast<int>(id));
    setGeometry(rect);
    const int L = 0, T = 0, R = rect.width();
    const int B0 = T + 51;

    m_label = new CSongInfoLabel(this);
    compat::ui::setControlId(m_label, kLabel);
    m_label->setGeometry(QRect(QPoint(L + 20, T), QPoint(R - 20 - 1, B0 - 1)));
    m_label->SetBackground(2640);

    for (const ButtonSkin& skin : kSkins) {
        CxSkinButton* button = Button(skin.id);
        button->Create(u"", WS_VISIBLE, RECT{0, 0, kButtonWidth, kButtonHeight}, this, skin.id);
        button->SetSkin(g_hSkinInstance, skin.pictures[0], skin.pictures[1], skin.pictures[2], skin.pictures[3]);
    }
    // The transfer button has no place in the bar; the view has its own.
    m_btnTransfer.ShowWindow(SW_HIDE);
    m_look = kLookPlay;

    m_seek = new CSeekSlider(this);
    compat::ui::setControlId(m_seek, kSeek);
    m_seek->setCursor(Qt::PointingHandCursor);
    m_seek->SetThumb(2641, 11, 11);
    m_seek->SetBitmaps(2642, 2643);
    m_seek->SetRange(0, 0);
    m_seek->SetPos(0);
    m_seek->onDrag = [this](bool dragging) { m_queue->SetSeekDragging(dragging); };
    m_seek->onSeek = [this](int seconds) { m_queue->SeekTo(seconds); };

    m_volume = new CVolumeSlider(this);
    compat::ui::setControlId(m_volume, kVolume);
    m_volume->SetPictures(2639, 0, 2644, 2645, 2646);

    // The player's own window, hidden, with the bar as its notify window.
    if (auto* deferred = dynamic_cast<DeferredMediaPlayer*>(m_player.get()))
        deferred->SetParentWindow(m_hWnd, kPlayerWindow);
    // A player that is neither deferred nor a CWndMediaPlayer gets no window and is just opened.
    auto* window = dynamic_cast<CWndMediaPlayer*>(m_player.get());
    if ((window && !window->Create(m_hWnd, kPlayerWindow)) || m_player->Open(id, nullptr) != 0)
        return false;
    m_player->SetEventNotify(m_hWnd);

    // -1 marks a volume that was never saved. Values outside 0 to 100 are ignored too, and the
    // slider then starts from the player's own volume.
    int stored = -1;
    soundSettings().GetProfileIntW(kSoundSection, kLastVolume, -1, &stored);
    if (stored < 0 || stored > 100) {
        m_rememberedVolume = static_cast<int>(m_player->GetVolume());
    } else {
        m_player->SetVolume(stored);
        m_rememberedVolume = stored;
    }
    // Rounded up, so that the volume timer's truncating way back gives the
    // same volume (truncating both ways lowered it by one every start).
    m_volume->SetOwnValue((static_cast<std::uint32_t>(m_rememberedVolume) * CVolumeSlider::kMaximum + 99) / 100);

    m_background = compat::ui::loadImage(2679);
    layOut();
    m_queue->RefreshShownList();
    sync();
    // The timers start when the bar shows (showEvent).
    for (QWidget* child :
        {static_cast<QWidget*>(m_label), static_cast<QWidget*>(m_seek), static_cast<QWidget*>(m_volume)})
        child->show();
    QWidget::show();
    return true;
}

void CMusicPlayerBar::SetSpeakerBitmap(unsigned bitmapId)
{
    m_speaker = compat::ui::loadImage(bitmapId, COLORREF{0xFFFFFF});
    update(m_speakerRect);
}

CxSkinButton* CMusicPlayerBar::Button(UINT id)
{
    switch (id) {
    case kPlayPause:
        return &m_btnPlay;
    case kNext:
        return &m_btnNext;
    case kPrevious:
        return &m_btnPrevious;
    case kTransfer:
        return &m_btnTransfer;
    default:
        return nullptr;
    }
}

// Places buttons, sliders, speaker and time from the bar's width. The three buttons touch and are
// centred: at width 200 they start at 49, 83 and 117 and end at 151. The seek slider begins at x
// 35, where the time's rectangle stops.
void CMusicPlayerBar::layOut()
{
    // setGeometry in Create can bring a resize before the controls exist.
    if (!m_label)
        return;
    const int L = 0, T = 0, R = width();
    const int c = (L + R) / 2;
    m_btnPrevious.MoveWindow(c - 51, T + 106, kButtonWidth, kButtonHeight);
    m_btnPlay.MoveWindow(c - 17, T + 106, kButtonWidth, kButtonHeight);
    m_btnNext.MoveWindow(c + 17, T + 106, kButtonWidth, kButtonHeight);
    m_volume->setGeometry(L + 38, T + 75, R - L - 62, 11);
    m_speakerRect = QRect(QPoint(L + 15, T + 75), QPoint(L + 25 - 1, T + 85 - 1));
    m_timeRect = QRect(QPoint(L + 5, T + 51), QPoint(L + 35 - 1, T + 66 - 1));
    m_seek->setGeometry(L + 35, T + 51, R - L - 55, 14);
    update();
}

void CMusicPlayerBar::resizeEvent(QResizeEvent*)
{
    layOut();
}

// A bar behind another module's page polls nothing (each tick would wake the
// host and bring an idle round); shown again it catches up at once.
void CMusicPlayerBar::showEvent(QShowEvent* event)
{
    CWndT<QWidget>::showEvent(event);
    // Without this, a show before Create is done would start a volume timer that reads a null
    // m_volume.
    if (!m_hWnd || !m_volume)
        return;
    m_queue->RefreshShownList();
    sync();
    CWnd::SetTimer(kTimerRefresh, 200);
    CWnd::SetTimer(kTimerVolume, 100);
}

void CMusicPlayerBar::hideEvent(QHideEvent* event)
{
    if (m_hWnd && m_volume) {
        // A volume set just before the bar hid still reaches the player.
        OnTimer(kTimerVolume);
        CWnd::KillTimer(kTimerRefresh);
        CWnd::KillTimer(kTimerVolume);
    }
    CWndT<QWidget>::hideEvent(event);
}

void CMusicPlayerBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    if (m_background.isNull()) {
        painter.fillRect(client, QColor(0xF2, 0xF2, 0xF2));
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The left 10 pixels keep their width and the rest is stretched, so the picture's edge is
        // not smeared in a wide bar. The minimum keeps the source strip inside a narrower picture.
        const int edge = std::min(10, m_background.width());
        painter.drawImage(QRect(0, 0, 10, client.height()), m_background, QRect(0, 0, edge, m_background.height()));
        painter.drawImage(QRect(10, 0, client.width() - 10, client.height()), m_background,
            QRect(edge, 0, m_background.width() - edge, m_background.height()));
    }
    if (!m_speaker.isNull())
        painter.drawImage(m_speakerRect.topLeft(), m_speaker);
    static const QFont font = TimeFont();
    painter.setFont(font);
    painter.setPen(QColor(0x71, 0x70, 0x70));
    const QString time = compat::ui::toQString(m_queue->TimeText());
    painter.drawText(m_timeRect, Qt::AlignCenter | Qt::TextSingleLine,
        painter.fontMetrics().elidedText(time, Qt::ElideRight, m_timeRect.width()));
}

QFont CMusicPlayerBar::TimeFont()
{
    // A height of 13 is the cell's (ascent and descent), not the letters':
    // the largest size whose cell fits, so "0:00" stays clear of the edge.
    QFont font(QStringLiteral("Arial"));
    // Tries 13 down to 7; if no cell fits, the font keeps size 7.
    for (int size = 13; size > 6; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= 13)
            break;
    }
    return font;
}

// kLookNone leaves the button as it is. An unchanged look returns early, so the refresh five times
// a second does not set the same skin again.
void CMusicPlayerBar::setLook(PlayButtonLook look)
{
    if (look == m_look || look == kLookNone)
        return;
    m_look = look;
    const UINT ids[3][4] = {{2658, 2659, 2661, 2662}, {2685, 2684, 2686, 2683}, {2663, 2665, 2666, 2664}};
    const UINT* chosen = look == kLookPause ? ids[1] : look == kLookStop ? ids[2] : ids[0];
    m_btnPlay.SetSkin(g_hSkinInstance, chosen[0], chosen[1], chosen[2], chosen[3]);
    m_btnPlay.Invalidate();
}

// Copies what the queue last worked out. To follow a change of the shown list, RefreshShownList
// has to run before it.
void CMusicPlayerBar::sync()
{
    setLook(m_queue->Look());
    // The time is painted, not a label: screen readers (and the suite's
    // test probe) read it from the bar's accessible name.
    const QString time = compat::ui::toQString(m_queue->TimeText());
    if (accessibleName() != time)
        setAccessibleName(time);
    m_btnPlay.EnableWindow(m_queue->PlayEnabled());
    m_btnNext.EnableWindow(m_queue->NextPrevEnabled());
    m_btnPrevious.EnableWindow(m_queue->NextPrevEnabled());
    // While the thumb is dragged its position belongs to the user. The range is compared with the
    // last one shown, so SetRange runs on a change of length and SetPos at each call.
    if (m_seek && !m_seek->IsDragging()) {
        const long range = m_queue->SeekRange();
        if (range != m_seekRangeShown) {
            m_seek->SetRange(0, static_cast<int>(range));
            m_seekRangeShown = range;
        }
        m_seek->SetPos(static_cast<int>(m_queue->SeekPosition()));
    }
    update(m_timeRect);
}

// Works from the widgets as sync() left them. One button serves play, pause and stop, so its look
// tells which entry holds: kLookStop while another list plays, kLookPause while the shown one
// does.
bool CMusicPlayerBar::CommandEnabled(int type) const
{
    switch (type) {
    case 0:
        return m_btnPlay.IsWindowEnabled();
    case 1:
        return m_look == kLookStop && m_btnPlay.IsWindowEnabled();
    case 2:
        return m_look == kLookPause && m_btnPlay.IsWindowEnabled();
    case 3:
        return m_btnNext.IsWindowEnabled();
    case 4:
        return m_btnPrevious.IsWindowEnabled();
    default:
        return false;
    }
}

void CMusicPlayerBar::OnPlayPause()
{
    m_queue->PlayPause();
    sync();
}

void CMusicPlayerBar::OnPauseStop()
{
    m_queue->PauseOrStop();
    sync();
}

void CMusicPlayerBar::OnPrevious()
{
    m_queue->Previous();
    sync();
}

void CMusicPlayerBar::OnNext()
{
    m_queue->Next();
    sync();
}

void CMusicPlayerBar::OnTransfer()
{
    // Posted, not sent, so the button's handler returns before the view reacts.
    if (m_ownerWindow)
        m_ownerWindow->PostMessage(WM_PLAYER_TRANSFER, 0, 0);
}

void CMusicPlayerBar::Restart()
{
    m_queue->Restart();
    sync();
}

void CMusicPlayerBar::StopPlayback()
{
    m_queue->StopPlayback();
    sync();
}

void CMusicPlayerBar::SetQueue(const std::vector<CMusicTrack*>& queue, int index)
{
    m_queue->SetQueue(queue, index);
    sync();
}

// The first two ids are the bar's own; others were started by the queue through SetTimer below and
// go back to it. They share one window, so a queue timer must not be numbered 1002 or 1005.
void CMusicPlayerBar::OnTimer(UINT_PTR id)
{
    if (id == kTimerRefresh) {
        m_queue->RefreshShownList();
        sync();
    } else if (id == kTimerVolume) {
        // Truncates, which undoes the rounding up in Create. With a maximum of 255, say, volume 50
        // is stored as (12750 + 99) / 100 = 128, and 12800 / 255 gives 50 again; a stored 127
        // would give 49. This holds for a maximum of at least 100.
        const int volume = static_cast<int>(m_volume->GetOwnValue() * 100 / CVolumeSlider::kMaximum);
        if (volume != m_rememberedVolume) {
            m_player->SetVolume(volume);
            m_rememberedVolume = volume;
        }
    } else {
        m_queue->OnTimer(static_cast<int>(id));
        sync();
    }
}

LRESULT CMusicPlayerBar::OnPlayerTime(WPARAM, LPARAM positionMs)
{
    m_queue->OnPlayerTime(static_cast<long>(positionMs));
    sync();
    return 0;
}

LRESULT CMusicPlayerBar::OnPlayerState(WPARAM, LPARAM state)
{
    // The state is in the high half and the detail in the low one: 0x00020001 is state 2 with
    // detail 1.
    const auto word = static_cast<std::uint32_t>(state);
    m_queue->OnPlayerState(static_cast<PLAY_STATE>((word >> 16) & 0xFFFF), word & 0xFFFF);
    // The button follows the new state at once, not at the next refresh.
    m_queue->RefreshShownList();
    sync();
    return 0;
}

PlayerListRef CMusicPlayerBar::ShownList()
{
    return m_owner ? m_owner->PlayerShownList() : PlayerListRef{};
}

int CMusicPlayerBar::FillQueue(std::vector<CMusicTrack*>& queue)
{
    return m_owner ? m_owner->PlayerFillQueue(queue) : -1;
}

int CMusicPlayerBar::ShownSongCount()
{
    return m_owner ? m_owner->PlayerShownSongCount() : 0;
}

bool CMusicPlayerBar::IsImportedAlbum(std::int32_t libraryKind, const std::u16string& key)
{
    return m_owner && m_owner->PlayerIsImportedAlbum(libraryKind, key);
}

void CMusicPlayerBar::sendInfo(UINT message, WPARAM wParam, CMusicTrack* song)
{
    // After a failed start the queue has already cleared its list and index. What
    // ResetAfterFailure saved is sent instead: if entry 3 failed to open, Index() is -1 and
    // FailedIndex() is 3.
    const bool reset = m_queue->PlayingList().kind == -1 && m_queue->Index() < 0;
    const PlayerListRef& list = reset ? m_queue->FailedList() : m_queue->PlayingList();
    m_info.song = song;
    m_info.kind = list.kind;
    m_info.itemId = list.itemId;
    m_info.key = list.key;
    m_info.index = reset ? m_queue->FailedIndex() : m_queue->Index();
    // SendMessage returns after the view has handled it, so the address of m_info can be handed
    // over. The next message overwrites the record, so a handler copies what it wants to keep.
    if (m_ownerWindow)
        m_ownerWindow->SendMessage(message, wParam, reinterpret_cast<LPARAM>(&m_info));
}

void CMusicPlayerBar::NowPlaying(CMusicTrack* song)
{
    sendInfo(WM_PLAYER_NOW_PLAYING, 0, song);
}

void CMusicPlayerBar::Paused(CMusicTrack* song)
{
    sendInfo(WM_PLAYER_PAUSED, 0, song);
}

void CMusicPlayerBar::OpenFailed(int reason, CMusicTrack* song)
{
    sendInfo(WM_PLAYER_OPEN_FAILED, static_cast<WPARAM>(reason), song);
}

void CMusicPlayerBar::Unsupported(int reason, CMusicTrack* song)
{
    sendInfo(WM_PLAYER_UNSUPPORTED, static_cast<WPARAM>(reason), song);
}

void CMusicPlayerBar::TrackChanged(CMusicTrack* song)
{
    sendInfo(WM_PLAYER_TRACK_CHANGED, 0, song);
}

// Unlike the messages from sendInfo, lParam is the track itself and wParam the kind of its list.
void CMusicPlayerBar::SongDone(std::int32_t playingKind, CMusicTrack* song)
{
    if (m_ownerWindow)
        m_ownerWindow->SendMessage(
            WM_PLAYER_SONG_DONE, static_cast<WPARAM>(playingKind), reinterpret_cast<LPARAM>(song));
}

void CMusicPlayerBar::Stopped()
{
    if (m_ownerWindow)
        m_ownerWindow->SendMessage(WM_PLAYER_STOPPED, 0, 0);
}

void CMusicPlayerBar::SetTimer(int id, unsigned ms)
{
    CWnd::SetTimer(static_cast<UINT_PTR>(id), ms);
}

void CMusicPlayerBar::KillTimer(int id)
{
    CWnd::KillTimer(static_cast<UINT_PTR>(id));
}

// Clicks, timers and other messages are handled too while this waits, so the queue may be entered
// again from inside. The condition is asked once more at the end, as the notice may come in the
// last round.
bool CMusicPlayerBar::PumpUntil(const std::function<bool()>& done, unsigned ms)
{
    // The player posts its notice to this window; let it through, but never
    // hold the window longer than ms.
    QElapsedTimer clock;
    clock.start();
    auto& pump = compat::ui::MessagePump::joinCurrentThread();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pump.pump();
    }
    return done();
}

void CMusicPlayerBar::ShowSong(CMusicTrack* song)
{
    if (m_label)
        m_label->SetSong(song);
}

} // namespace tunewick
