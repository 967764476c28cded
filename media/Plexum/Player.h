// Players on GStreamer pipelines: PlayerBase holds a pipeline and offers
// playback control, positions, volume, the video window and notifications;
// Player opens and plays a media file on playbin; PlayerBase2 is the base of
// the rendering classes, with their opened and rendered flags and progress.
#pragma once

#include "compat/win/WinMessages.h"
#include "plexum_export.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _GstElement GstElement;

namespace Plexum {

namespace detail {
struct NotifyRecord;
struct PipelineEvents;
} // namespace detail

// A decoded video frame on its way to a window: 32-bit BGRx rows top-down.
struct VideoFrame
{
    int width = 0;
    int height = 0;
    int stride = 0;
    const std::uint8_t* pixels = nullptr;
};

// What paints a player's frames: the widget behind the owner window the
// caller gives (or a test's fake). Called on a streaming thread.
class PLEXUM_EXPORT VideoSurface
{
public:
    virtual ~VideoSurface();
    virtual void present(const VideoFrame& frame) = 0;
    // The client size of the owner, for a window fitted to it.
    virtual void clientSize(int& width, int& height) const = 0;
};
using VideoSurfaceLookup = std::function<VideoSurface*(HWND)>;
PLEXUM_EXPORT void SetVideoSurfaceLookup(VideoSurfaceLookup lookup);

// The element that plays the sound: "autoaudiosink" unless set (tests and
// machines without sound give "fakesink").
PLEXUM_EXPORT void SetAudioSinkElement(const char* factoryName);

// The pipeline of one player and what its operations reach through it.
class PLEXUM_EXPORT PlayerBaseInterfaces
{
public:
    // A playbin (the default filter graph) with the library's video and audio sinks.
    PlayerBaseInterfaces();
    // Takes a pipeline built elsewhere (a renderer's), owning its reference.
    explicit PlayerBaseInterfaces(GstElement* pipeline);
    virtual ~PlayerBaseInterfaces();
    PlayerBaseInterfaces(const PlayerBaseInterfaces&) = delete;
    PlayerBaseInterfaces& operator=(const PlayerBaseInterfaces&) = delete;

    // The sink that hands frames to the owner window's surface.
    GstElement* MakeWindowSink();
    // The element that plays the sound, as SetAudioSinkElement chose it.
    static GstElement* MakeAudioSink();

    GstElement* graph = nullptr;
    GstElement* panorama = nullptr; // the balance, when the pipeline has sound
    std::shared_ptr<detail::PipelineEvents> events;

    // The video window.
    HWND owner = nullptr;
    HWND messageDrain = nullptr;
    bool visible = false;
    int x = 0, y = 0, width = 0, height = 0;
};

class PLEXUM_EXPORT PlayerBase
{
public:
    enum ErrorCode : std::uint32_t { ERR_NONE = 0, ERR_FAILED = 1, ERR_BAD_PARAM = 2, ERR_EXCEPTION = 4 };
    enum EventCode : long {
        EVENT_COMPLETE = 1,
        EVENT_ACTIVATE = 2,
        EVENT_PAUSED = 3,
        EVENT_ERROR_ABORT = 4,
        EVENT_USER_ABORT = 5,
    };
    enum PlayerState : int { PLAYER_STOPPED = 0, PLAYER_PAUSED = 1, PLAYER_RUNNING = 2 };
    using TimeFormatType = int;
    using NotifyCallback = void (*)(PlayerBase*, EventCode, void*);

    PlayerBase();
    virtual ~PlayerBase();
    // Copies share the pipeline and the notification record.
    PlayerBase(const PlayerBase& other);
    PlayerBase& operator=(const PlayerBase& other);

    virtual bool Play();
    virtual bool Stop();
    virtual bool Pause();
    virtual bool StopWhenReady();
    virtual bool Rewind();
    // 1 when the pipeline completed (event set), 0 at the limit, -1 otherwise.
    // A negative limit (kInfinite) waits for the end, but fails once the
    // pipeline's position has stood still for the stall limit.
    virtual int WaitForCompletion(long timeoutMs, EventCode* event);
    static constexpr long kInfinite = -1;

    ErrorCode GetError() const { return m_error; }
    PlayerBaseInterfaces* Interfaces() { return m_intf.get(); }
    const PlayerBaseInterfaces* Interfaces() const { return m_intf.get(); }

    int GetState(long timeoutMs);
    unsigned long GetSeekingCapabilities();
    void NotifyOwnerMessage(HWND window, UINT message, UINT wParam, LONG lParam);
    bool GetVideoSize(int* width, int* height);
    bool RefreshVideoWindow();
    bool SetVideoWindowSize(int width, int height);
    bool SetVideoWindowSize(double scale);
    bool SetOwnerWindow(HWND owner, int x, int y, bool fitClient);
    bool IsWindowVisible() const;
    void SetWindowVisible(bool visible);
    bool SetWindowMessageDrain(HWND window);
    bool SetTimeFormat(TimeFormatType format);
    TimeFormatType GetTimeFormatA();
    std::int64_t GetDuration();
    std::int64_t GetCurrentPosition();
    bool SeekToPosition(std::int64_t position);
    bool SetNotifyCallback(NotifyCallback callback, void* data);
    bool SetVideoSurfaceSwitches(DWORD switches);
    double GetVolume() const;
    double SetVolume(double gain);
    double GetBalance() const;
    double SetBalance(double balance);
    bool DumpFilters();
    bool SaveGraphFile(const char* path);

protected:
    static void _EventProc(void* player);
    // Makes the holder for pipeline (null: a playbin) and hooks its events up.
    void adoptPipeline(std::unique_ptr<PlayerBaseInterfaces> intf);
    void dropPipeline();
    std::int64_t toFormat(std::int64_t nanoseconds) const;
    // In nanoseconds; -1 for a value they cannot count.
    std::int64_t fromFormat(std::int64_t value) const;

    std::shared_ptr<PlayerBaseInterfaces> m_intf;
    ErrorCode m_error = ERR_NONE;
    std::shared_ptr<detail::NotifyRecord> m_record;
    NotifyCallback m_callback = nullptr;
    void* m_callbackData = nullptr;
    HWND m_ownerWindow = nullptr;
    int m_timeFormat = 5; // media time

private:
    // Stops the shared notification record calling this object back.
    void letGoOfRecord();
};

class PLEXUM_EXPORT Player : public PlayerBase
{
public:
    Player();
    ~Player() override;
    Player(const Player& other) = default;
    Player& operator=(const Player& other) = default;

    bool Init();
    bool Open(const char16_t* path);
    bool Open(const char* path);
    // Plays to the end; fails when the pipeline errors or stops moving.
    bool PlayFile(const char16_t* path);
    bool PlayFile(const char* path);
    bool Close();
    bool IsOpen() const { return m_opened; }
    const char16_t* GetFileName() const { return m_fileName; }

private:
    bool m_opened = false;
    char16_t m_fileName[260] = {};
    unsigned long m_seekingCaps = 0;
};

class PLEXUM_EXPORT PlayerBase2 : public PlayerBase
{
public:
    PlayerBase2();
    ~PlayerBase2() override;
    // A copy shares the pipeline and gets a player lock of its own.
    PlayerBase2(const PlayerBase2& other);
    PlayerBase2& operator=(const PlayerBase2& other);

    // Renders the file into a new playbin when there is no pipeline yet.
    virtual long SmartRenderMediaFile(const char16_t* path);
    // The pipeline's description as Graphviz text; 0 on success, a failure code otherwise.
    long SaveGraphFile(const char16_t* path);
    bool GetWorkPercentage(double& fraction, unsigned timeoutMs);
    bool IsOpen() const { return m_opened; }
    bool IsRendered() const { return m_rendered; }

protected:
    void setRendered(bool rendered, std::int64_t totalDuration);

    bool m_opened = false;
    bool m_rendered = false;
    std::int64_t m_totalDuration = 0;
    std::mutex m_lock;
};

} // namespace Plexum
