// The music view's player bar: the song label, the elapsed time, the seek
// slider, previous / play-pause / next, the speaker and the volume. It owns
// the play queue and a media player of its own (Qt Multimedia behind the
// media engine seam), tells the view what happens with the player messages
// and asks the view for the list it shows. GUI thread only.
#pragma once

#include "tunewick_export.h"

#include "compat/trellis/CxSkinButton.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/MessageMap.h"
#include "modules/Tunewick/player/PlayerQueue.h"
#include "modules/Tunewick/player/SkinControls.h"

#include <QFont>
#include <QImage>
#include <QRect>

#include <memory>
#include <string>
#include <vector>

namespace mediashelf {
class CVolumeSlider;
}

namespace tunewick {

class CSongInfoLabel;
using mediashelf::CVolumeSlider;

// The messages the bar sends the view (lParam a PLAYING_INFO the bar keeps).
inline constexpr UINT WM_PLAYER_NOW_PLAYING = 0x83E8, WM_PLAYER_SONG_DONE = 0x83E9, WM_PLAYER_PAUSED = 0x83EA,
                      WM_PLAYER_STOPPED = 0x83EB, WM_PLAYER_OPEN_FAILED = 0x83EC, WM_PLAYER_UNSUPPORTED = 0x83ED,
                      WM_PLAYER_TRACK_CHANGED = 0x83EE, WM_PLAYER_TRANSFER = 0x83F2;

struct PLAYING_INFO
{
    CMusicTrack* song = nullptr;
    std::int32_t kind = -1;
    std::intptr_t itemId = -1;
    std::int32_t index = -1;
    std::u16string key;
};

// What the bar asks of the view.
class PlayerBarOwner
{
public:
    virtual ~PlayerBarOwner() = default;
    virtual PlayerListRef PlayerShownList() = 0;
    virtual int PlayerFillQueue(std::vector<CMusicTrack*>& queue) = 0;
    virtual int PlayerShownSongCount() = 0;
    virtual bool PlayerIsImportedAlbum(std::int32_t libraryKind, const std::u16string& key) = 0;
};

// The seek slider: presses and drops play from there while a song plays or
// is paused; time updates leave it alone while it is dragged.
class TUNEWICK_EXPORT CSeekSlider : public CSkinSlider
{
public:
    using CSkinSlider::CSkinSlider;
    // Called with the position (seconds) to play from.
    std::function<void(int)> onSeek;
    std::function<void(bool)> onDrag;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TUNEWICK_EXPORT CMusicPlayerBar : public CWndT<QWidget>, private PlayerQueueHost
{
public:
    static constexpr UINT kBarId = 35000, kPlayPause = 35001, kPauseStop = 35002, kPrevious = 35003, kNext = 35004,
                          kTransfer = 35005, kLabel = 35006, kSeek = 35007, kVolume = 35008, kPlayerWindow = 35009;
    static constexpr UINT_PTR kTimerRefresh = 1002, kTimerVolume = 1005;
    // How long a stop may wait for the player's stopped notice.
    static constexpr unsigned kStopWaitMs = PlayerQueue::kStopWaitMs;

    // player: null makes the media player of the suite.
    explicit CMusicPlayerBar(std::unique_ptr<ISndPlayer> player = nullptr);
    ~CMusicPlayerBar() override;

    // Makes the window and its controls as a child of parent; false (no
    // bar) when the player cannot be opened.
    bool Create(const QRect& rect, CWnd* parent, PlayerBarOwner* owner, UINT id = kBarId);
    void SetSpeakerBitmap(unsigned bitmapId);

    // For the view.
    PlayerQueue& Queue() { return *m_queue; }
    const PlayerQueue& Queue() const { return *m_queue; }
    ISndPlayer& Player() { return *m_player; }
    void Restart();
    void StopPlayback();
    void SetQueue(const std::vector<CMusicTrack*>& queue, int index);
    // The Control menu: 0 play, 1 stop, 2 pause, 3 next, 4 previous.
    bool CommandEnabled(int type) const;

    // What it shows.
    CSongInfoLabel* Label() const { return m_label; }
    CSeekSlider* Seek() const { return m_seek; }
    CVolumeSlider* Volume() const { return m_volume; }
    CxSkinButton* Button(UINT id);
    const std::u16string& TimeText() const { return m_queue->TimeText(); }
    int RememberedVolume() const { return m_rememberedVolume; }
    QRect TimeRect() const { return m_timeRect; }
    // Arial of cell height 13, as the elapsed time is drawn.
    static QFont TimeFont();
    QRect SpeakerRect() const { return m_speakerRect; }
    const PLAYING_INFO& PlayingInfo() const { return m_info; }

    void OnTimer(UINT_PTR id);
    LRESULT OnPlayerTime(WPARAM, LPARAM positionMs);
    LRESULT OnPlayerState(WPARAM, LPARAM state);
    void OnPlayPause();
    void OnPauseStop();
    void OnPrevious();
    void OnNext();
    void OnTransfer();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The refresh and volume timers run while the bar shows.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    DECLARE_MESSAGE_MAP()

private:
    // PlayerQueueHost.
    PlayerListRef ShownList() override;
    int FillQueue(std::vector<CMusicTrack*>& queue) override;
    int ShownSongCount() override;
    bool IsImportedAlbum(std::int32_t libraryKind, const std::u16string& key) override;
    void NowPlaying(CMusicTrack* song) override;
    void Paused(CMusicTrack* song) override;
    void OpenFailed(int reason, CMusicTrack* song) override;
    void Unsupported(int reason, CMusicTrack* song) override;
    void TrackChanged(CMusicTrack* song) override;
    void SongDone(std::int32_t playingKind, CMusicTrack* song) override;
    void Stopped() override;
    void SetTimer(int id, unsigned ms) override;
    void KillTimer(int id) override;
    bool PumpUntil(const std::function<bool()>& done, unsigned ms) override;
    void ShowSong(CMusicTrack* song) override;

    void sendInfo(UINT message, WPARAM wParam, CMusicTrack* song);
    // The widgets from the queue's state: buttons, look, time, seek slider.
    void sync();
    void layOut();
    void setLook(PlayButtonLook look);

    std::unique_ptr<ISndPlayer> m_player;
    std::unique_ptr<PlayerQueue> m_queue;
    PlayerBarOwner* m_owner = nullptr;
    CWnd* m_ownerWindow = nullptr;
    CSongInfoLabel* m_label = nullptr;
    CSeekSlider* m_seek = nullptr;
    CVolumeSlider* m_volume = nullptr;
    CxSkinButton m_btnPlay, m_btnNext, m_btnPrevious, m_btnTransfer;
    QImage m_background;
    QImage m_speaker;
    QRect m_speakerRect;
    QRect m_timeRect;
    PlayButtonLook m_look = kLookNone;
    PLAYING_INFO m_info;
    int m_rememberedVolume = -1;
    long m_seekRangeShown = -1;
};

} // namespace tunewick
