/*
 * Plays media through an engine dressed as a control. CWMPlayer passes calls to the hosted player
 * it picks in Open, which works the engine directly or through dispatch objects answering by
 * numeric id. Events return through controlStateChanged and onControlEvent to
 * OnWMPPlayStateChange, which notifies the owner and runs the position timer. Hosted players also
 * post notices to the CWMPlayer window, which passes them on, so one change can reach the owner
 * twice. Create must come before Open, and m_stopFlag tells a requested stop from the media's own
 * end.
 */
#include "media/Kantora/CWndMediaPlayer.h"

#include "compat/win/Messages.h"

#include <algorithm>
#include <filesystem>

using kantora::DispatchKind;
using kantora::DispatchValue;
using kantora::MediaEngine;

namespace {

constexpr UINT_PTR kPositionTimer = 10;
constexpr UINT kPositionMs = 200;
constexpr unsigned kControlId = 333;
// The control the engine plays the part of: the newer one.
constexpr unsigned long kStandInVersion = 12ul << 16;

// Gives the first argument if the variant holds exactly T, else T's zero value. Nothing is
// converted: a position put as long 5 reads as double 0.0 and seeks to the start.
template<class T>
T argumentAs(const std::vector<DispatchValue>& arguments)
{
    if (!arguments.empty()) {
        if (const T* held = std::get_if<T>(&arguments.front()))
            return *held;
    }
    return T{};
}

// One of the control's objects, over its engine; the engine goes with the
// control window, and a wrapper kept longer then gets empty answers.
class EngineObject : public kantora::DispatchObject
{
public:
    explicit EngineObject(MediaEngine* engine)
        : m_engine(engine)
    { }
    void detach() { m_engine = nullptr; }

protected:
    // Not owned. Each invoke tests it first, because a wrapper's shared reference can keep the
    // object alive after detach.
    MediaEngine* m_engine;
};

// Ids 51 to 53 act on the engine whatever the kind of access; only 56, the position in seconds,
// tells a write from a read. Everything but that read answers empty.
class ControlsObject : public EngineObject
{
public:
    using EngineObject::EngineObject;
    DispatchValue invoke(int id, DispatchKind kind, const std::vector<DispatchValue>& arguments) override
    {
        if (!m_engine)
            return {};
        switch (id) {
        case 51:
            m_engine->play();
            break;
        case 52:
            m_engine->stop();
            break;
        case 53:
            m_engine->pause();
            break;
        case 56:
            if (kind == DispatchKind::Put)
                m_engine->setPosition(argumentAs<double>(arguments));
            else
                return m_engine->position();
            break;
        default:
            break;
        }
        return {};
    }
};

class SettingsObject : public EngineObject
{
public:
    using EngineObject::EngineObject;
    DispatchValue invoke(int id, DispatchKind kind, const std::vector<DispatchValue>& arguments) override
    {
        if (!m_engine)
            return {};
        if (id == 101) {
            // A write runs on into the read, so a Put is answered with the value now in force.
            if (kind == DispatchKind::Put)
                m_autoStart = argumentAs<bool>(arguments);
            return m_autoStart;
        }
        if (id == 107) {
            if (kind == DispatchKind::Put)
                m_engine->setVolume(argumentAs<long>(arguments));
            return m_engine->volume();
        }
        return {};
    }

private:
    bool m_autoStart = true;
};

// The current media, or a media item made for one file.
class MediaObject : public EngineObject
{
public:
    explicit MediaObject(MediaEngine* engine, std::string path = {})
        : EngineObject(engine)
        , m_path(std::move(path))
    { }
    DispatchValue invoke(int id, DispatchKind kind, const std::vector<DispatchValue>&) override
    {
        if (!m_engine || kind == DispatchKind::Put)
            return {};
        // An empty m_path means the current media, looked up on each call so that it follows a
        // change of source; a path given at construction stays fixed.
        const std::string source = m_path.empty() ? m_engine->source() : m_path;
        switch (id) {
        case 751:
            return source;
        case 757:
            return m_path.empty() ? m_engine->duration() : m_engine->durationOf(m_path);
        case 764:
            return std::filesystem::path(source).stem().string();
        default:
            return {};
        }
    }

private:
    std::string m_path;
};

// The library's lists: the engine keeps no library, so each answers empty.
class EmptyListObject : public kantora::DispatchObject
{
public:
    explicit EmptyListObject(int countId)
        : m_countId(countId)
    { }
    DispatchValue invoke(int id, DispatchKind, const std::vector<DispatchValue>&) override
    {
        // A zero under the count id tells a caller that counts first that there is nothing to
        // fetch.
        return id == m_countId ? DispatchValue{0L} : DispatchValue{};
    }

private:
    int m_countId;
};

// A collection whose get-all method hands out one of the empty lists.
class CollectionObject : public kantora::DispatchObject
{
public:
    CollectionObject(int getAllId, int countId)
        : m_getAllId(getAllId)
        , m_countId(countId)
    { }
    DispatchValue invoke(int id, DispatchKind kind, const std::vector<DispatchValue>&) override
    {
        if (id == m_getAllId && kind == DispatchKind::Call)
            return kantora::DispatchRef(std::make_shared<EmptyListObject>(m_countId));
        return {};
    }

private:
    int m_getAllId;
    int m_countId;
};

} // namespace

// ---- CWndMediaPlayer

CWndMediaPlayer::CWndMediaPlayer() = default;

CWndMediaPlayer::~CWndMediaPlayer()
{
    DestroyWindow();
}

// Makes an engine and drops it at once, just to learn whether one can be made; if not, text stays
// untouched. Otherwise the result is 12 << 16, or 0xC0000.
unsigned long CWndMediaPlayer::GetVersion(std::string* text)
{
    if (!kantora::makeMediaEngine())
        return 0;
    if (text)
        *text = "12.0";
    return kStandInVersion;
}

// Builds the engine, then the window, then the dispatch objects that point into the engine.
// Refused without a class id and while a window already exists.
bool CWndMediaPlayer::Create(HWND parent, unsigned id)
{
    (void)id;
    if (!GetClsid() || m_window)
        return false;
    m_engine = kantora::makeMediaEngine();
    if (!m_engine)
        return false;
    m_window = compat::createWindow(
        u"", u"",
        [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) { return windowProc(message, wParam, lParam); },
        parent);
    if (!m_window) {
        m_engine.reset();
        return false;
    }
    m_engine->onStateChanged = [this](int state) { controlStateChanged(state); };
    m_controls = std::make_shared<ControlsObject>(m_engine.get());
    m_settings = std::make_shared<SettingsObject>(m_engine.get());
    m_media = std::make_shared<MediaObject>(m_engine.get());
    return true;
}

// Undoes Create in order of dependency: the three kept objects lose their engine pointer before
// the engine goes, because wrappers handed out earlier may still share them. A repeated call finds
// nothing left to do.
void CWndMediaPlayer::DestroyWindow()
{
    for (const auto& object : {m_controls, m_settings, m_media}) {
        if (object)
            static_cast<EngineObject&>(*object).detach();
    }
    m_controls.reset();
    m_settings.reset();
    m_media.reset();
    // The callback captures this, so it is cleared first and a state change raised while the
    // engine is torn down reaches nobody.
    if (m_engine)
        m_engine->onStateChanged = nullptr;
    m_engine.reset();
    // m_window is cleared before the system call, so whatever the destroy message runs already
    // sees the window as gone.
    if (HWND window = m_window) {
        m_window = nullptr;
        ::DestroyWindow(window);
    }
}

LRESULT CWndMediaPlayer::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(m_window, message, wParam, lParam);
}

CWMPControls CWndMediaPlayer::controls() const
{
    return CWMPControls(m_controls);
}

CWMPSettings CWndMediaPlayer::settings() const
{
    return CWMPSettings(m_settings);
}

CWMPMedia CWndMediaPlayer::currentMedia() const
{
    return CWMPMedia(m_media);
}

CWMPMedia CWndMediaPlayer::mediaFor(const std::string& path) const
{
    if (!m_engine || path.empty())
        return {};
    // Made on demand and not kept: it only reads the file's duration.
    return CWMPMedia(std::make_shared<MediaObject>(m_engine.get(), path));
}

CWMPMediaCollection CWndMediaPlayer::mediaCollection() const
{
    return m_engine ? CWMPMediaCollection(std::make_shared<CollectionObject>(453, 201)) : CWMPMediaCollection();
}

CWMPPlaylistCollection CWndMediaPlayer::playlistCollection() const
{
    return m_engine ? CWMPPlaylistCollection(std::make_shared<CollectionObject>(553, 501)) : CWMPPlaylistCollection();
}

// ---- CMediaPlayer4: the newer control

int CMediaPlayer4::Open(unsigned long playerId, const char* path)
{
    SetPlayerID(playerId);
    if (path && *path) {
        if (const int error = SetPlayFile(path))
            return error;
    }
    if (!m_window)
        return SPERR_OPEN_FAILED;
    settings().SetAutoStart(false);
    m_open = true;
    return 0;
}

int CMediaPlayer4::SetPlayFile(const char* path)
{
    if (!IsOpen())
        return SPERR_NOT_OPEN;
    engine()->setSource(path ? path : "");
    return 0;
}

const char* CMediaPlayer4::GetPlayFile() const
{
    // Kept in a member so that the returned pointer outlives the call. The next GetPlayFile
    // replaces the text, and Play makes such a call.
    m_url = engine() ? engine()->source() : "";
    return m_url.c_str();
}

int CMediaPlayer4::Play(long startMs, long endMs)
{
    (void)endMs; // the control plays to the end of the media
    if (!IsOpen())
        return SPERR_NOT_OPEN;
    if (!*GetPlayFile())
        return SPERR_NO_FILE;
    controls().SetCurrentPosition(startMs / 1000.0);
    // While paused only the position moves and playback waits for Resume; CMediaPlayer2 starts in
    // either case.
    if (!IsPause())
        controls().Play();
    // Reports only what the engine already says. If it starts later, the news comes through its
    // state callback.
    if (IsPlaying())
        NotifyPlayStateChange(PS_PLAYING, 0);
    return 0;
}

int CMediaPlayer4::Stop()
{
    if (!IsOpen())
        return SPERR_NOT_OPEN;
    controls().Stop();
    NotifyPlayStateChange(PS_STOPPED, 1);
    return 0;
}

int CMediaPlayer4::Pause()
{
    if (!IsOpen())
        return SPERR_NOT_OPEN;
    controls().Pause();
    NotifyPlayStateChange(PS_PAUSED, 0);
    return 0;
}

int CMediaPlayer4::Resume()
{
    if (!IsOpen())
        return SPERR_NOT_OPEN;
    // Acts only from pause; when stopped or already playing, the call succeeds and changes
    // nothing.
    if (IsPause()) {
        controls().Play();
        NotifyPlayStateChange(PS_PLAYING, 0);
    }
    return 0;
}

long CMediaPlayer4::GetTimePosition() const
{
    return static_cast<long>(controls().GetCurrentPosition() * 1000);
}

long CMediaPlayer4::GetTimeDuration() const
{
    return static_cast<long>(currentMedia().GetDuration() * 1000);
}

bool CMediaPlayer4::IsPlaying() const
{
    return IsOpen() && engine()->state() == kantora::kMediaPlaying;
}

bool CMediaPlayer4::IsPause() const
{
    return IsOpen() && engine()->state() == kantora::kMediaPaused;
}

void CMediaPlayer4::SetVolume(long volume)
{
    // Out-of-range values are pulled in: 150 becomes 100 and -5 becomes 0. CMediaPlayer2 passes
    // its value on unchanged.
    if (IsOpen())
        settings().SetVolume(std::clamp(volume, 0L, 100L));
}

long CMediaPlayer4::GetVolume() const
{
    return IsOpen() ? settings().GetVolume() : 0;
}

void CMediaPlayer4::controlStateChanged(int state)
{
    // The engine's callback carries only the new state, so -1 stands for the old one; the handler
    // set in CWMPlayer::Open ignores it here.
    if (onControlEvent)
        onControlEvent(-1, state);
}

// ---- CMediaPlayer2: the older control

int CMediaPlayer2::olderState() const
{
    // No engine, and any state but playing and paused, counts as 0. IsPlaying is therefore false
    // while the engine buffers.
    switch (engine() ? engine()->state() : 0) {
    case kantora::kMediaPlaying:
        return 2;
    case kantora::kMediaPaused:
        return 1;
    default:
        return 0;
    }
}

void CMediaPlayer2::switchesOff()
{
    // The older control's five display and start switches have no
    // counterpart in the engine: nothing shows and nothing starts by itself.
}

int CMediaPlayer2::Open(unsigned long playerId, const char* path)
{
    SetPlayerID(playerId);
    if (m_window)
        switchesOff();
    if (path && *path) {
        if (const int error = SetPlayFile(path))
            return error;
    }
    if (!m_window)
        return SPERR_OPEN_FAILED;
    m_open = true;
    return 0;
}

int CMediaPlayer2::SetPlayFile(const char* path)
{
    if (!IsOpen())
        return SPERR_NOT_OPEN;
    const std::string file = path ? path : "";
    engine()->setSource(file);
    switchesOff();
    m_playFile = file;
    if (!file.empty())
        NotifyPlayStateChange(PS_READY, 0);
    return 0;
}

const char* CMediaPlayer2::GetPlayFile() const
{
    m_fileName = engine() ? engine()->source() : "";
    return m_fileName.c_str();
}

int CMediaPlayer2::Play(long startMs, long endMs)
{
    (void)endMs;
    if (!IsOpen())
        return SPERR_NOT_OPEN;
    if (!*GetPlayFile())
        return SPERR_NO_FILE;
    engine()->setPosition(startMs / 1000.0);
    engine()->play();
    if (IsPlaying())
        NotifyPlayStateChange(PS_PLAYING, 0);
    return 0;
}

int CMediaPlayer2::Stop()
{
    if (!IsOpen())
        return SPERR_NOT_OPEN;
    engine()->stop();
    NotifyPlayStateChange(PS_STOPPED, 1);
    return 0;
}

int CMediaPlayer2::Pause()
{
    if (!IsOpen())
        return SPERR_NOT_OPEN;
    engine()->pause();
    NotifyPlayStateChange(PS_PAUSED, 0);
    return 0;
}

int CMediaPlayer2::Resume()
{
    if (!IsOpen())
        return SPERR_NOT_OPEN;
    if (IsPause()) {
        engine()->play();
        NotifyPlayStateChange(PS_PLAYING, 0);
    }
    return 0;
}

long CMediaPlayer2::GetTimePosition() const
{
    return engine() ? static_cast<long>(engine()->position() * 1000) : 0;
}

long CMediaPlayer2::GetTimeDuration() const
{
    return engine() ? static_cast<long>(engine()->duration() * 1000) : 0;
}

bool CMediaPlayer2::IsPlaying() const
{
    return IsOpen() && olderState() == 2;
}

bool CMediaPlayer2::IsPause() const
{
    return IsOpen() && olderState() == 1;
}

void CMediaPlayer2::SetVolume(long volume)
{
    // The older control's volume property, as given.
    if (engine())
        engine()->setVolume(volume);
}

long CMediaPlayer2::GetVolume() const
{
    return engine() ? engine()->volume() : 0;
}

void CMediaPlayer2::controlStateChanged(int state)
{
    // The older control knows stopped, paused and playing only.
    if (state != kantora::kMediaStopped && state != kantora::kMediaPaused && state != kantora::kMediaPlaying)
        return;
    // Both codes use the older numbering: the previous one is what the last accepted event left,
    // the new one is read from the engine. Pausing during play gives (2, 1). Events turned away
    // above leave m_lastOlderState alone.
    const int previous = m_lastOlderState;
    m_lastOlderState = olderState();
    if (onControlEvent)
        onControlEvent(previous, m_lastOlderState);
}

// ---- CWMPlayer

CWMPlayer::CWMPlayer() = default;

// The hosted child goes first, while this window and its timer still exist; windowProc then finds
// nothing open when WM_DESTROY arrives.
CWMPlayer::~CWMPlayer()
{
    if (IsOpen())
        Close();
    stopTimer();
    DestroyWindow();
}

bool CWMPlayer::Create(HWND parent, unsigned id)
{
    (void)id;
    if (m_window)
        return false;
    m_window = compat::createWindow(
        u"", u"",
        [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) { return windowProc(message, wParam, lParam); },
        parent);
    return m_window != nullptr;
}

int CWMPlayer::Open(unsigned long playerId, const char* path)
{
    if (IsOpen())
        return SPERR_ALREADY_OPEN;
    // 0xC0000 picks CMediaPlayer4; anything below 0x70000, including 0 for no engine, picks
    // CMediaPlayer2. The choice stays in a local until its Create succeeds, so a failure leaves
    // m_hosted as it was.
    const bool older = GetVersion(nullptr) < 0x70000;
    std::unique_ptr<CWndMediaPlayer> hosted;
    if (older)
        hosted = std::make_unique<CMediaPlayer2>();
    else
        hosted = std::make_unique<CMediaPlayer4>();
    if (!m_window || !hosted->Create(m_window, kControlId))
        return SPERR_OPEN_FAILED;
    // Set before the hosted Open so that events raised while a file loads are caught. The bare
    // this holds because this object owns the hosted player.
    hosted->onControlEvent = [this, older](int oldState, int newState) {
        if (older)
            OnWMPPlayStateChange_v64(oldState, newState);
        else
            OnWMPPlayStateChange(newState);
    };
    m_hosted = std::move(hosted);
    SetPlayerID(playerId); // before the control's first event
    m_hosted->Open(playerId, path);
    // From here on the hosted player's notices are posted to this window, where windowProc sends
    // them on under this player's id.
    m_hosted->SetEventNotify(m_window);
    return 0;
}

int CWMPlayer::Close()
{
    if (!IsOpen())
        return SPERR_OPEN_FAILED;
    // Stops first, because DestroyWindow drops the engine's callback and no stop event could
    // arrive after it.
    if (IsPlaying())
        Stop();
    stopTimer();
    m_hosted->DestroyWindow();
    m_hosted.reset();
    return 0;
}

bool CWMPlayer::IsOpen() const
{
    return m_hosted && m_hosted->IsOpen();
}

int CWMPlayer::SetPlayFile(const char* path, long accurateDuration)
{
    if (!IsOpen())
        return SPERR_NOT_OPEN;
    // -1 leaves the stored length alone. Any other value is reported as the final position when
    // the media ends by itself, such as 61500 for 61.5 s.
    if (accurateDuration != -1)
        m_accurateDuration = accurateDuration;
    return m_hosted->SetPlayFile(path);
}

const char* CWMPlayer::GetPlayFile() const
{
    return m_hosted ? m_hosted->GetPlayFile() : nullptr;
}

int CWMPlayer::Play(long startMs, long endMs)
{
    if (!IsOpen())
        return SPERR_NOT_OPEN;
    // A flag left over from an earlier Stop would make the natural end of this playback look
    // requested.
    m_stopFlag = false;
    NotifyPlayTimeUpdate(startMs);
    return m_hosted->Play(startMs, endMs);
}

int CWMPlayer::Stop()
{
    if (!IsOpen())
        return SPERR_NOT_OPEN;
    // Set before the call, because the engine may raise its stopped event from inside stop(), and
    // OnWMPPlayStateChange reads the flag then.
    m_stopFlag = true;
    return m_hosted->Stop();
}

int CWMPlayer::Pause()
{
    if (!IsOpen())
        return SPERR_NOT_OPEN;
    return m_hosted->Pause();
}

int CWMPlayer::Resume()
{
    if (!IsOpen())
        return SPERR_NOT_OPEN;
    m_stopFlag = false;
    return m_hosted->Resume();
}

long CWMPlayer::GetTimePosition() const
{
    return IsOpen() ? m_hosted->GetTimePosition() : -1;
}

long CWMPlayer::GetTimeDuration() const
{
    return IsOpen() ? m_hosted->GetTimeDuration() : -1;
}

bool CWMPlayer::IsPlaying() const
{
    return IsOpen() && m_hosted->IsPlaying();
}

bool CWMPlayer::IsPause() const
{
    return IsOpen() && m_hosted->IsPause();
}

void CWMPlayer::SetVolume(long volume)
{
    if (m_hosted)
        m_hosted->SetVolume(volume);
}

long CWMPlayer::GetVolume() const
{
    return m_hosted ? m_hosted->GetVolume() : 0;
}

CWMPMedia CWMPlayer::NewMedia(const char* path)
{
    if (!m_hosted || !path || !*path)
        return {};
    return m_hosted->NewMedia(path);
}

void CWMPlayer::GetAllMedia(CWMPPlaylist& all)
{
    if (m_hosted)
        all = m_hosted->GetMediaCollection().getAll();
}

void CWMPlayer::GetAllPlaylists(CWMPPlaylistArray& all)
{
    if (m_hosted)
        all = m_hosted->GetPlaylistCollection().getAll();
}

bool CWMPlayer::GetMediaDuration(const char* path, long* seconds)
{
    if (!m_hosted || !path || !*path)
        return false;
    // The duration is in seconds, and 0 counts as unknown. The fraction is cut, so 59.9 gives 59,
    // and 0.4 succeeds with 0.
    const double duration = NewMedia(path).GetDuration();
    if (duration == 0 || duration > 86400000)
        return false;
    if (seconds)
        *seconds = static_cast<long>(duration);
    return true;
}

void CWMPlayer::startTimer()
{
    // Playing events can follow one another, so the old timer ends before a new one is set. With
    // no callback given, ticks arrive as WM_TIMER in windowProc.
    stopTimer();
    m_timer = SetTimer(m_window, kPositionTimer, kPositionMs, nullptr);
}

void CWMPlayer::stopTimer()
{
    if (m_timer && m_window)
        KillTimer(m_window, kPositionTimer);
    m_timer = 0;
}

// Turns an engine code into a PLAY_STATE and keeps the timer in step with it. Buffering and
// reconnecting are told as playing but leave the timer as it is. Codes not listed keep the zero
// value and send no notice.
void CWMPlayer::OnWMPPlayStateChange(long state)
{
    PLAY_STATE mapped{};
    switch (state) {
    case kantora::kMediaStopped:
        mapped = PS_STOPPED;
        stopTimer();
        break;
    case kantora::kMediaPaused:
        mapped = PS_PAUSED;
        stopTimer();
        break;
    case kantora::kMediaPlaying:
        mapped = PS_PLAYING;
        startTimer();
        break;
    case kantora::kMediaBuffering:
    case kantora::kMediaReconnecting:
        mapped = PS_PLAYING;
        break;
    case kantora::kMediaReady:
        mapped = PS_READY;
        break;
    default:
        break;
    }
    if (mapped != PLAY_STATE{})
        NotifyPlayStateChange(mapped, m_stopFlag ? 1 : 0);
    // Media that ended by itself gets a last update with its full length, since the latest tick
    // may lie short of the end. A stored length of -1 asks the control instead.
    if (mapped == PS_STOPPED && !m_stopFlag)
        NotifyPlayTimeUpdate(m_accurateDuration == -1 ? GetTimeDuration() : m_accurateDuration);
    // Any event uses up the request, even one that sent no notice, so the flag marks only the
    // first event after Stop.
    m_stopFlag = false;
}

void CWMPlayer::OnWMPPlayStateChange_v64(long oldState, long newState)
{
    (void)oldState;
    // The older codes lie one below those expected there: playing, 2, goes on as 3.
    if (newState >= 0 && newState <= 2)
        OnWMPPlayStateChange(newState + 1);
}

LRESULT CWMPlayer::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (wParam == kPositionTimer)
            NotifyPlayTimeUpdate(GetTimePosition());
        return 0;
    case WM_PLAYER_TIME:
        NotifyPlayTimeUpdate(static_cast<long>(lParam));
        return 0;
    case WM_PLAYER_STATE:
        // Undoes the packing done by NotifyPlayStateChange: 0x30001 gives state 3 and detail 1.
        NotifyPlayStateChange(static_cast<PLAY_STATE>((lParam >> 16) & 0xFFFF), static_cast<unsigned short>(lParam));
        return 0;
    case WM_DESTROY:
        // Still open here when the window is destroyed from outside, for instance with its parent;
        // the destructor closes before it destroys.
        if (IsOpen())
            Close();
        break;
    default:
        break;
    }
    return CWndMediaPlayer::windowProc(message, wParam, lParam);
}
