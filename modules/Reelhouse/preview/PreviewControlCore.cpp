#include "modules/Reelhouse/preview/PreviewControlCore.h"

#include "modules/Reelhouse/preview/PreviewRules.h"
#include "modules/Reelhouse/store/VideoThumbnail.h"

#include "compat/ui/UiStrings.h"
#include "compat/win/TextCodec.h"

#include <filesystem>
#include <mutex>
#include <utility>

namespace reelhouse {

namespace {

std::u16string stringOr(unsigned id, const char16_t* fallback)
{
    std::u16string text = compat::ui::loadString(id);
    return text.empty() ? std::u16string(fallback) : text;
}

} // namespace

PreviewBackend::~PreviewBackend() = default;

PreviewControlCore::PreviewControlCore(PreviewBackend& backend)
    : m_backend(backend)
{ }

int PreviewControlCore::LoadFile()
{
    std::filesystem::path file(compat::utf16ToUtf8(m_path));
    std::error_code error;
    if (!file.has_filename() || !std::filesystem::exists(file, error))
        return PLAY_ST_FAILED;
    if (!m_backend.Available()) {
        std::u16string text = stringOr(10057, u"Failed to load '%s'.");
        if (std::size_t at = text.find(u"%s"); at != std::u16string::npos)
            text.replace(at, 2, u"Framelens");
        m_pendingMessage = text;
        return PLAY_ST_IDLE;
    }
    m_lastError = 0;
    m_playingMarker = 0;
    if (m_backend.Open(m_path) == 0) {
        m_loaded = true;
        return PLAY_ST_READY;
    }
    // No second player here: a file the library cannot open is not playable.
    m_loaded = false;
    m_pendingMessage = stringOr(35070, u"Unable to preview the video file due to no supported codec.");
    return PLAY_ST_FAILED;
}

void PreviewControlCore::OnButtonPlay()
{
    switch (m_state) {
    case PLAY_ST_IDLE:
    case PLAY_ST_FAILED:
        if (!m_path.empty()) {
            {
                // A grab in progress may take its whole bound; the window
                // does not wait for it. The player and the grabbers share
                // nothing the lock would protect here, it only keeps a load
                // from competing with a grab when it can.
                std::unique_lock guard(MediaLock(), std::try_to_lock);
                m_state = LoadFile();
            }
            // Boxes show after the lock is let go: thumbnail work goes on meanwhile.
            if (!m_pendingMessage.empty() && onError)
                onError(std::exchange(m_pendingMessage, {}));
            m_pendingMessage.clear();
            if (m_state == PLAY_ST_READY) {
                if (m_lastError != 0) {
                    m_state = PLAY_ST_IDLE;
                    break;
                }
                // The length may not be known yet: the ticks fill it in.
                std::int64_t duration = 0;
                m_backend.Duration(&duration);
                // The player starts at the volume the slider shows, not at its own.
                m_backend.SetVolume(static_cast<float>(m_volume) * 0.01f);
                m_state = PLAY_ST_PLAYING;
                SetRangeAndPos(0, WholeSeconds(duration));
                m_total = ::reelhouse::TotalText(m_sliderMax);
                report();
            }
        }
        break;
    case PLAY_ST_PAUSED:
        m_backend.Play();
        m_state = PLAY_ST_PLAYING;
        break;
    case PLAY_ST_PLAYING:
        m_backend.Pause();
        m_state = PLAY_ST_PAUSED;
        break;
    case PLAY_ST_READY: {
        std::int64_t duration = 0;
        m_backend.SetPosition(0);
        if (m_backend.Duration(&duration) == 0) {
            m_backend.SetVolume(static_cast<float>(m_volume) * 0.01f);
            m_backend.Play();
            m_state = PLAY_ST_PLAYING;
            SetRangeAndPos(0, WholeSeconds(duration));
        }
        break;
    }
    }
    UpdatePlayButton();
}

void PreviewControlCore::Stop()
{
    if (m_state == PLAY_ST_PAUSED || m_state == PLAY_ST_PLAYING) {
        m_state = PLAY_ST_IDLE;
        // The player confirms the stop by a posted state; nothing waits for it.
        m_backend.Stop();
        m_loaded = false;
    }
    report();
    UpdatePlayButton();
}

void PreviewControlCore::PlayStop()
{
    Stop();
    if (onNext)
        onNext(0);
}

void PreviewControlCore::OnButtonRewind()
{
    if (m_state != PLAY_ST_PAUSED && m_state != PLAY_ST_PLAYING)
        return;
    Stop();
    if (onNext)
        onNext(1);
}

void PreviewControlCore::OnButtonForward()
{
    if (m_state != PLAY_ST_PAUSED && m_state != PLAY_ST_PLAYING)
        return;
    Stop();
    if (onNext)
        onNext(0);
}

void PreviewControlCore::OnPlayerState(int playerState)
{
    if (playerState == kBackendPlaying) {
        m_playingMarker = 2;
        // A stop asked for before the player started wins over its late start.
        if (m_state != PLAY_ST_IDLE && m_state != PLAY_ST_FAILED)
            m_state = PLAY_ST_PLAYING;
        UpdatePlayButton();
    } else if (playerState == kBackendStopped && m_playingMarker == 2) {
        m_playingMarker = 0;
        if (m_state == PLAY_ST_PAUSED || m_state == PLAY_ST_PLAYING)
            PlayStop(); // the file has ended
    }
}

void PreviewControlCore::OnPlayerError(std::int32_t error)
{
    m_lastError = error;
    if (!m_loaded)
        return;
    m_backend.Stop();
    m_loaded = false;
    m_state = PLAY_ST_IDLE;
    if (onPlaybackFailed)
        onPlaybackFailed();
    report();
    UpdatePlayButton();
    if (onError)
        onError(stringOr(35070, u"Unable to preview the video file due to no supported codec."));
}

void PreviewControlCore::OnTick()
{
    if ((m_state != PLAY_ST_PAUSED && m_state != PLAY_ST_PLAYING) || !m_loaded)
        return;
    std::int64_t position = 0, duration = 0;
    const int status = m_backend.Status();
    if (status == kBackendPlaying || status == kBackendPaused) {
        m_backend.Position(&position);
        m_backend.Duration(&duration);
    }
    SetRangeAndPos(WholeSeconds(position), WholeSeconds(duration));
    m_elapsed = TimeText(m_sliderPos);
    m_total = ::reelhouse::TotalText(m_sliderMax);
}

void PreviewControlCore::OnVolumeSlider(int value)
{
    const int percent = VolumeForSliderValue(value);
    if (percent == m_volume)
        return;
    m_volume = percent;
    if (m_state == PLAY_ST_PAUSED || m_state == PLAY_ST_PLAYING)
        m_backend.SetVolume(static_cast<float>(percent) * 0.01f);
}

void PreviewControlCore::SeekTo(std::int64_t seconds)
{
    if (!m_loaded)
        return;
    const int status = m_backend.Status();
    if (status == kBackendPlaying || status == kBackendPaused)
        m_backend.SetPosition(seconds * 10'000'000);
}

void PreviewControlCore::SetRangeAndPos(std::int64_t position, std::int64_t maximum)
{
    if (Dragging)
        return;
    m_sliderMax = maximum;
    m_sliderPos = position;
}

void PreviewControlCore::UpdatePlayButton()
{
    if (m_state == PLAY_ST_IDLE) {
        m_sliderMax = 0;
        m_sliderPos = 0;
        m_elapsed = u"0:00";
        m_total.clear();
    }
    if (onButtonUpdate)
        onButtonUpdate();
}

} // namespace reelhouse
