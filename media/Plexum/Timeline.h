// The editing timeline on GStreamer Editing Services: a Timeline holds a
// built-in audio group and video group (GES tracks) and further groups; a
// group holds tracks (each a GES layer); a track holds sources (clips cut
// from media files, or solid colours) and transitions; a source carries
// effects. Times are signed 64-bit counts of 100 ns; results are bool (false
// on failure) or int indexes (-1 on failure). Copies share what they refer to.
#pragma once

#include "media/Plexum/Guid.h"
#include "plexum_export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

typedef struct _GESTimeline GESTimeline;
typedef struct _GESPipeline GESPipeline;
typedef struct _GESTrack GESTrack;
typedef struct _GESLayer GESLayer;
typedef struct _GESClip GESClip;
typedef struct _GESTrackElement GESTrackElement;

namespace Plexum {

enum MediaType : std::int32_t { MEDIA_VIDEO = 1, MEDIA_AUDIO = 2, MEDIA_MIDI = 3, MEDIA_TEXT = 4 };
enum ResizeModeEnum : std::int32_t {
    RESIZE_STRETCH = 0,
    RESIZE_CROP = 1,
    RESIZE_PRESERVE_ASPECT = 2,
    RESIZE_PRESERVE_ASPECT_NO_LETTERBOX = 3,
};

class Timeline;
class TimelineGroup;
class TimelineTrack;
class TimelineSource;
class TimelineEffect;
class TimelineTrans;

// One parameter of an effect, a transition or a colour source.
using PropertyValue = std::variant<std::int32_t, std::uint8_t, double, std::string>;
struct PropertyEntry
{
    std::string name;
    PropertyValue value;
};
// The parameters being gathered for one node.
struct PropertySetter
{
    std::vector<PropertyEntry>* _ppSetter = nullptr;
};
// Adds one parameter; false for a null setter or name.
PLEXUM_EXPORT bool SetProperty(PropertySetter* setter, const char* name, const PropertyValue& value);

struct PLEXUM_EXPORT TimelineInterfaces
{
    TimelineInterfaces();
    virtual ~TimelineInterfaces();
    TimelineInterfaces(const TimelineInterfaces&) = delete;
    TimelineInterfaces& operator=(const TimelineInterfaces&) = delete;
    // A new render pipeline bound to the timeline; false without a timeline.
    bool ResetRenderEngine();

    GESTimeline* _pTimeline = nullptr;
    GESPipeline* _pRenderEngine = nullptr;
};

struct PLEXUM_EXPORT TimelineGroupInterfaces
{
    TimelineGroupInterfaces(TimelineInterfaces* owner, MediaType type);
    ~TimelineGroupInterfaces();
    GESTrack* _pGroup = nullptr;
    TimelineInterfaces* _owner = nullptr;
    bool _added = false;
    bool _muted = false;
};

struct PLEXUM_EXPORT TimelineTrackInterfaces
{
    explicit TimelineTrackInterfaces(TimelineInterfaces* owner);
    ~TimelineTrackInterfaces();
    GESLayer* _pTrack = nullptr;
    TimelineInterfaces* _owner = nullptr;
    // Right above _pTrack: the effects that cover only part of a source.
    GESLayer* _pEffectLayer = nullptr;
};

struct PLEXUM_EXPORT TimelineEffectInterfaces
{
    GUID clsid;
    std::vector<PropertyEntry> properties;
    std::int64_t start = 0, stop = 0;
    GESTrackElement* _pEffect = nullptr; // on the source's clip, while it covers all of it
    GESClip* _pSpanClip = nullptr; // over the source for its span, while that is a part
    ~TimelineEffectInterfaces();
};

// A source's node: its clip once it has media or a colour, and what it was
// told before that.
struct PLEXUM_EXPORT TimelineSourceInterfaces
{
    explicit TimelineSourceInterfaces(TimelineInterfaces* owner);
    ~TimelineSourceInterfaces();
    GESClip* _pSrc = nullptr;
    TimelineInterfaces* _owner = nullptr;
    std::u16string mediaName;
    std::int64_t start = 0, stop = 0; // on the timeline, 100 ns
    std::int64_t mediaStart = 0, mediaStop = 0;
    std::int64_t mediaLength = -1;
    int stream = 0;
    double fps = 0;
    int stretchMode = 0;
    bool muted = false;
    bool hasColour = false;
    std::uint32_t colour = 0; // platform order, 0x00RRGGBB
    std::vector<std::shared_ptr<TimelineEffectInterfaces>> effects;
};

struct PLEXUM_EXPORT TimelineTransInterfaces
{
    GUID clsid;
    std::vector<PropertyEntry> properties;
    std::int64_t start = 0, stop = 0;
    bool cutsOnly = false;
    std::int64_t cutPoint = 0;
};

class PLEXUM_EXPORT TimelineGroup
{
public:
    TimelineGroup();
    virtual ~TimelineGroup();
    TimelineGroup(const TimelineGroup&) = default;
    TimelineGroup& operator=(const TimelineGroup&) = default;

    virtual int CheckWorkability() const;
    virtual bool Init(const Timeline* timeline);
    virtual bool IsReady() const { return _intf != nullptr; }
    virtual int AddTrack(int priority);
    virtual TimelineTrack* GetTrack(int index) const;
    virtual unsigned GetTrackCount() const;
    virtual bool RemoveAllTracks();
    virtual bool GetPreviewMode() const;
    virtual bool SetPreviewMode(bool preview);
    virtual bool GetMuted() const;
    virtual bool SetMuted(bool muted);

    MediaType GetMediaType() const { return _mediaType; }
    void SetMediaType(MediaType type) { _mediaType = type; }
    const Timeline* GetTimeline() const { return _timeline; }
    TimelineGroupInterfaces* Interfaces() { return _intf.get(); }
    const TimelineGroupInterfaces* Interfaces() const { return _intf.get(); }

protected:
    virtual bool _SetMediaType();

    const Timeline* _timeline = nullptr;
    std::shared_ptr<TimelineGroupInterfaces> _intf;
    MediaType _mediaType = MEDIA_VIDEO;
    std::shared_ptr<std::vector<std::unique_ptr<TimelineTrack>>> _tracks;
    bool _preview = true;
};

class PLEXUM_EXPORT AudioTimelineGroup : public TimelineGroup
{
public:
    AudioTimelineGroup();

protected:
    bool _SetMediaType() override;
};

class PLEXUM_EXPORT VideoTimelineGroup : public TimelineGroup
{
public:
    VideoTimelineGroup();
    bool SetDimension(int width, int height, int bitDepth);
    bool SetBitDepth(int bitDepth);
    int GetBitDepth() const { return _bitDepth; }
    int GetWidth() const { return _width; }
    int GetHeight() const { return _height; }
    // The 88-byte video format block the last media type was made of.
    const std::uint8_t* GetFormat() const { return _format->data(); }

protected:
    bool _SetMediaType() override;

    int _width = 320;
    int _height = 240;
    int _bitDepth = 24;
    std::shared_ptr<std::vector<std::uint8_t>> _format;
};

// The pixel format name a bit depth code stands for; null for a code without one.
PLEXUM_EXPORT const char* SubtypeForBitDepth(int bitDepth);

class PLEXUM_EXPORT Timeline
{
public:
    struct Param
    {
        std::int32_t bitDepth = 0;
    };
    Timeline();
    explicit Timeline(const Param& param);
    virtual ~Timeline();
    Timeline(const Timeline&) = default;
    Timeline& operator=(const Timeline&) = default;

    virtual int CheckWorkability() const;
    virtual int AddGroup(MediaType type);
    virtual unsigned GetGroupCount() const;
    virtual bool SetVideoDimension(int width, int height);
    virtual std::int64_t GetDuration() const;
    virtual bool EnableTransitions(bool enable);
    virtual bool IsTransitionsEnabled() const;
    virtual bool EnableEffects(bool enable);
    virtual bool IsEffectsEnabled() const;
    virtual double GetDefaultFPS() const;
    virtual bool SetDefaultFPS(double fps);
    virtual bool EnableDynamicReconnect(bool enable);

    TimelineGroup* GetGroup(int index) const;
    AudioTimelineGroup& GetAudioGroup() { return _audioGroup; }
    const AudioTimelineGroup& GetAudioGroup() const { return _audioGroup; }
    VideoTimelineGroup& GetVideoGroup() { return _videoGroup; }
    const VideoTimelineGroup& GetVideoGroup() const { return _videoGroup; }
    TimelineInterfaces* Interfaces() { return _intf.get(); }
    const TimelineInterfaces* Interfaces() const { return _intf.get(); }

    // Applies every node's pending state to the GES timeline (before a render).
    bool Commit();
    // Drops the groups AddGroup made, with their tracks (a file read anew).
    void RemoveAddedGroups();

protected:
    void _Init(const Param& param);

    std::shared_ptr<TimelineInterfaces> _intf;
    AudioTimelineGroup _audioGroup;
    VideoTimelineGroup _videoGroup;
    std::shared_ptr<std::vector<std::unique_ptr<TimelineGroup>>> _groups;
    bool _transitionsEnabled = true;
    bool _effectsEnabled = true;
    double _defaultFps = 15.0;
};

class PLEXUM_EXPORT TimelineTrack
{
public:
    explicit TimelineTrack(int priority = -1);
    virtual ~TimelineTrack();
    TimelineTrack(const TimelineTrack&) = default;
    TimelineTrack& operator=(const TimelineTrack&) = default;

    bool Init(const TimelineGroup* group);
    virtual int AddSource(unsigned long colour);
    virtual int AddSource(const char* mediaName);
    virtual TimelineSource* GetSource(int index) const;
    virtual unsigned GetSourceCount() const;
    virtual int AddTransition(const TimelineTrans& templateTrans, std::int64_t start, std::int64_t stop);
    virtual TimelineTrans* GetTransition(int index) const;
    virtual unsigned GetTransitionCount() const;
    virtual bool IsEmpty();
    virtual bool RemoveAllSources();

    const TimelineGroup* GetGroup() const { return _group; }
    int GetPriority() const { return _priority; }
    TimelineTrackInterfaces* Interfaces() { return _intf.get(); }
    const TimelineTrackInterfaces* Interfaces() const { return _intf.get(); }

protected:
    int _AddSourceCommon();

    std::shared_ptr<TimelineTrackInterfaces> _intf;
    int _priority;
    const TimelineGroup* _group = nullptr;
    std::shared_ptr<std::vector<std::unique_ptr<TimelineSource>>> _sources;
    std::shared_ptr<std::vector<std::unique_ptr<TimelineTrans>>> _transitions;
};

class PLEXUM_EXPORT TimelineSource
{
public:
    TimelineSource();
    virtual ~TimelineSource();
    TimelineSource(const TimelineSource&) = default;
    TimelineSource& operator=(const TimelineSource&) = default;

    virtual bool Init(const TimelineTrack* track);
    virtual const TimelineTrack* GetTrack() const { return _track; }
    virtual bool SetMediaName(const char* name);
    virtual bool SetMediaName(const char16_t* name);
    // Size in bytes; the name and its terminator must fit.
    virtual bool GetMediaName(char* buffer, unsigned size);
    virtual bool SetSeqDIBMediaName(const char* name, unsigned fps);
    virtual bool SetSeqDIBMediaName(const char16_t* name, unsigned fps);
    virtual double GetDefaultFPS();
    virtual bool SetColor(unsigned long colour);
    virtual bool GetStartStop(std::int64_t& start, std::int64_t& stop);
    virtual bool SetStartStop(std::int64_t start, std::int64_t stop);
    virtual bool GetMediaTimes(std::int64_t& start, std::int64_t& stop);
    virtual bool SetMediaTimes(std::int64_t start, std::int64_t stop);
    virtual std::int64_t GetMediaLength();
    virtual bool SetMediaLength(std::int64_t length);
    virtual int GetStreamNumber();
    virtual bool SetStreamNumber(int stream);
    virtual bool AddEffect(const TimelineEffect& templateEffect, std::int64_t start, std::int64_t stop);
    virtual int GetStretchMode();
    virtual bool SetStretchMode(ResizeModeEnum mode);
    virtual bool GetMuted() const;
    virtual bool SetMuted(bool muted);

    TimelineSourceInterfaces* Interfaces() { return _intf.get(); }
    const TimelineSourceInterfaces* Interfaces() const { return _intf.get(); }

protected:
    // (Re)makes the GES clip from what the node was told.
    bool _Place();

    std::shared_ptr<TimelineSourceInterfaces> _intf;
    const TimelineTrack* _track = nullptr;
};

} // namespace Plexum
