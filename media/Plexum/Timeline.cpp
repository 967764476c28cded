/*
 * Builds an editing timeline on GES, whose names are shifted by one level: a TimelineGroup is a
 * GES track, a TimelineTrack is a GES layer and a TimelineSource is a GES clip. Each level pairs
 * its own settings with an interfaces object that holds the GES references, and Init must tie a
 * child to its parent before the child can do anything. Source setters store their values first,
 * and TimelineSource::_Place turns them into a clip on the layer. Timeline::Commit then applies
 * effect spans, transitions and group mutes before GES commits the result.
 */
#include "media/Plexum/Timeline.h"
#include "media/Plexum/Conversions.h"
#include "media/Plexum/Pipeline.h"
#include "media/Plexum/Runtime.h"
#include "media/Plexum/TimelineEffects.h"
#include "media/Plexum/TimelineInternal.h"

#include "compat/win/TextCodec.h"

#include <ges/ges.h>

#include <cstring>

namespace Plexum {

namespace {

// The public times count these units, so one second is 10,000,000 of them and 1,000,000,000 ns for
// GES.
constexpr GstClockTime kNsPerUnit = 100; // ns in one time unit

// Returns a floating reference, which TimelineGroupInterfaces sinks. Null for a kind without a
// track makes the group's Init fail.
GESTrack* makeTrack(MediaType type)
{
    switch (type) {
    case MEDIA_VIDEO:
        return GES_TRACK(ges_video_track_new());
    case MEDIA_AUDIO:
        return GES_TRACK(ges_audio_track_new());
    case MEDIA_TEXT: {
        // ges_track_new takes over the caps, so they are not released here.
        GstCaps* caps = gst_caps_new_empty_simple("text/x-raw");
        GESTrack* track = ges_track_new(GES_TRACK_TYPE_TEXT, caps);
        return track;
    }
    default:
        return nullptr; // MIDI and unknown kinds have no track here
    }
}

// Stores the lowest byte first whatever the machine's byte order: 40 becomes 28 00 00 00 in
// hexadecimal. The caller makes sure that four bytes fit at offset.
void write32(std::uint8_t* block, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        block[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

GESTrackType trackTypeOf(const TimelineGroup* group)
{
    if (!group)
        return GES_TRACK_TYPE_UNKNOWN;
    switch (group->GetMediaType()) {
    case MEDIA_VIDEO:
        return GES_TRACK_TYPE_VIDEO;
    case MEDIA_AUDIO:
        return GES_TRACK_TYPE_AUDIO;
    case MEDIA_TEXT:
        return GES_TRACK_TYPE_TEXT;
    default:
        return GES_TRACK_TYPE_UNKNOWN;
    }
}

} // namespace

// Appends without looking for an earlier entry of that name, so a repeated name stands in the list
// twice, in call order.
bool SetProperty(PropertySetter* setter, const char* name, const PropertyValue& value)
{
    if (!setter || !setter->_ppSetter || !name)
        return false;
    setter->_ppSetter->push_back({name, value});
    return true;
}

// --- holders -------------------------------------------------------------

TimelineInterfaces::TimelineInterfaces()
{
    _pTimeline = ges_timeline_new();
    if (!_pTimeline)
        return;
    // GES hands out new objects with a floating reference. Sinking it makes the reference this
    // object's own, to match the unref in the destructor; the other holders do the same.
    gst_object_ref_sink(_pTimeline);
    ResetRenderEngine();
}

// The pipeline goes first, because releasing it takes the timeline back out of it and so needs the
// timeline alive.
TimelineInterfaces::~TimelineInterfaces()
{
    detail::releaseRenderEngine(*this);
    if (_pTimeline)
        gst_object_unref(_pTimeline);
}

// Also serves to start afresh after a render. The old pipeline is let go before the new one is
// made, since the timeline cannot be handed over while it still has a parent. False means there is
// no timeline, no pipeline, or that the pipeline refused the timeline.
bool TimelineInterfaces::ResetRenderEngine()
{
    if (!_pTimeline)
        return false;
    detail::releaseRenderEngine(*this);
    _pRenderEngine = ges_pipeline_new();
    if (!_pRenderEngine)
        return false;
    gst_object_ref_sink(_pRenderEngine);
    return ges_pipeline_set_timeline(_pRenderEngine, _pTimeline);
}

namespace detail {

// Mutes by switching the group's GES track off in each layer the timeline has at this moment.
// Layers made later are not covered, so this has to run again after they appear.
void applyGroupMute(TimelineGroupInterfaces& group)
{
    if (!group._pGroup || !group._owner || !group._owner->_pTimeline)
        return;
    GList* tracks = g_list_prepend(nullptr, group._pGroup);
    GList* layers = ges_timeline_get_layers(group._owner->_pTimeline);
    for (GList* item = layers; item; item = item->next)
        ges_layer_set_active_for_tracks(GES_LAYER(item->data), !group._muted, tracks);
    // The layer list comes with a reference on each layer, which is given back here. The track
    // list only borrows the group's track, so just its nodes are freed.
    g_list_free_full(layers, gst_object_unref);
    g_list_free(tracks);
}

void releaseRenderEngine(TimelineInterfaces& intf)
{
    if (!intf._pRenderEngine)
        return;
    GESPipeline* engine = intf._pRenderEngine;
    // Cleared first, so that the holder no longer shows a pipeline that is being taken down.
    intf._pRenderEngine = nullptr;
    // An element must be in the NULL state before its last reference goes; this also stops its
    // streaming threads before the timeline is taken out.
    gst_element_set_state(GST_ELEMENT(engine), GST_STATE_NULL);
    // The timeline can be in one pipeline only: take it back from this one,
    // whoever else still holds the pipeline.
    if (intf._pTimeline && GST_OBJECT_PARENT(intf._pTimeline) == GST_OBJECT(engine))
        gst_bin_remove(GST_BIN(engine), GST_ELEMENT(intf._pTimeline));
    gst_object_unref(engine);
    // A render that left a track out (sound it did not encode) locked that
    // track's state; the next pipeline needs it to follow again.
    if (!intf._pTimeline)
        return;
    GList* tracks = ges_timeline_get_tracks(intf._pTimeline);
    for (GList* item = tracks; item; item = item->next) {
        if (gst_element_is_locked_state(GST_ELEMENT(item->data))) {
            gst_element_set_locked_state(GST_ELEMENT(item->data), FALSE);
            gst_element_set_state(GST_ELEMENT(item->data), GST_STATE_NULL);
        }
    }
    g_list_free_full(tracks, gst_object_unref);
}

} // namespace detail

// When there is no owner, or the media kind has no track, _pGroup stays null, and that is how the
// group's methods recognise an unusable group.
TimelineGroupInterfaces::TimelineGroupInterfaces(TimelineInterfaces* owner, MediaType type)
    : _owner(owner)
{
    if (!owner || !owner->_pTimeline)
        return;
    _pGroup = makeTrack(type);
    if (_pGroup)
        gst_object_ref_sink(_pGroup);
}

TimelineGroupInterfaces::~TimelineGroupInterfaces()
{
    if (_pGroup)
        gst_object_unref(_pGroup);
}

TimelineTrackInterfaces::TimelineTrackInterfaces(TimelineInterfaces* owner)
    : _owner(owner)
{
    if (!owner || !owner->_pTimeline)
        return;
    _pTrack = ges_layer_new();
    if (_pTrack)
        gst_object_ref_sink(_pTrack);
}

// Gives up only the references held here. Taking the layers out of the timeline is the work of
// TimelineGroup::RemoveAllTracks.
TimelineTrackInterfaces::~TimelineTrackInterfaces()
{
    if (_pEffectLayer)
        gst_object_unref(_pEffectLayer);
    if (_pTrack)
        gst_object_unref(_pTrack);
}

TimelineSourceInterfaces::TimelineSourceInterfaces(TimelineInterfaces* owner)
    : _owner(owner)
{ }

TimelineSourceInterfaces::~TimelineSourceInterfaces()
{
    if (_pSrc)
        gst_object_unref(_pSrc);
}

TimelineEffectInterfaces::~TimelineEffectInterfaces()
{
    // The span clip is dropped while the effect it belongs to is still held.
    detail::dropSpanClip(*this);
    if (_pEffect)
        gst_object_unref(_pEffect);
}

// --- timeline ------------------------------------------------------------

Timeline::Timeline()
    : Timeline(Param{})
{ }

Timeline::Timeline(const Param& param)
{
    _Init(param);
}

// The order matters: a group's Init asks this timeline for its interfaces, so they must exist
// first. A null _intf afterwards marks a timeline that could not be made, and the methods here
// test for it.
void Timeline::_Init(const Param& param)
{
    _intf = std::make_shared<TimelineInterfaces>();
    if (!_intf->_pTimeline) {
        _intf.reset();
    } else {
        _audioGroup.Init(this);
        // Set before Init, because Init already writes the format derived from it to the GES
        // track.
        if (param.bitDepth > 0)
            _videoGroup.SetBitDepth(param.bitDepth);
        _videoGroup.Init(this);
    }
    // Made even after a failure, so that the group methods can use the list without a check.
    _groups = std::make_shared<std::vector<std::unique_ptr<TimelineGroup>>>();
}

// Copies of a Timeline share the interfaces, so a copy that goes while others remain must leave
// the layers alone; the use count tells which one is last.
Timeline::~Timeline()
{
    // The last copy takes every node out of the GES timeline.
    if (_intf && _intf.use_count() == 1 && _intf->_pRenderEngine && _intf->_pTimeline) {
        GList* layers = ges_timeline_get_layers(_intf->_pTimeline);
        for (GList* item = layers; item; item = item->next) {
            ges_timeline_remove_layer(_intf->_pTimeline, GES_LAYER(item->data));
            // Gives back the reference that came with the list, after the layer has left the
            // timeline.
            gst_object_unref(item->data);
        }
        g_list_free(layers);
    }
}

// Zero means usable. The audio group's result comes first, and the video group is asked only when
// audio is fine.
int Timeline::CheckWorkability() const
{
    if (!_intf)
        return -1;
    const int audio = _audioGroup.CheckWorkability();
    return audio != 0 ? audio : _videoGroup.CheckWorkability();
}

// Returns the new group's index, or -1. The index stays valid until RemoveAddedGroups; the
// built-in audio and video groups are not counted.
int Timeline::AddGroup(MediaType type)
{
    if (!_intf)
        return -1;
    auto group = std::make_unique<TimelineGroup>();
    // Must come before Init, which makes the GES track for the kind set at that time.
    group->SetMediaType(type);
    if (!group->Init(this))
        return -1;
    _groups->push_back(std::move(group));
    return static_cast<int>(_groups->size()) - 1;
}

unsigned Timeline::GetGroupCount() const
{
    return static_cast<unsigned>(_groups->size());
}

TimelineGroup* Timeline::GetGroup(int index) const
{
    if (index < 0 || index >= static_cast<int>(_groups->size()))
        return nullptr;
    return (*_groups)[static_cast<std::size_t>(index)].get();
}

bool Timeline::SetVideoDimension(int width, int height)
{
    if (width < 1 || height < 1)
        return false;
    return _videoGroup.SetDimension(width, height, 0);
}

std::int64_t Timeline::GetDuration() const
{
    if (!_intf || !_intf->_pTimeline)
        return 0;
    const GstClockTime duration = ges_timeline_get_duration(_intf->_pTimeline);
    // For example, 2,000,000,000 ns become 20,000,000 units. A duration that GES does not know
    // counts as 0.
    return GST_CLOCK_TIME_IS_VALID(duration) ? static_cast<std::int64_t>(duration / kNsPerUnit) : 0;
}

// With this on, GES makes transitions by itself where clips in a layer overlap. The flag is kept
// beside it so that it can be read back.
bool Timeline::EnableTransitions(bool enable)
{
    if (!_intf || !_intf->_pTimeline)
        return false;
    _transitionsEnabled = enable;
    ges_timeline_set_auto_transition(_intf->_pTimeline, enable);
    return true;
}

bool Timeline::IsTransitionsEnabled() const
{
    return _intf && _intf->_pTimeline && _transitionsEnabled;
}

// Only records the choice; nothing in the GES timeline changes at this call.
bool Timeline::EnableEffects(bool enable)
{
    if (!_intf || !_intf->_pTimeline)
        return false;
    _effectsEnabled = enable;
    return true;
}

bool Timeline::IsEffectsEnabled() const
{
    return _intf && _intf->_pTimeline && _effectsEnabled;
}

double Timeline::GetDefaultFPS() const
{
    return _intf && _intf->_pTimeline ? _defaultFps : 0.0;
}

bool Timeline::SetDefaultFPS(double fps)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative rates.
    if (!_intf || !_intf->_pTimeline || !(fps > 0))
        return false;
    _defaultFps = fps;
    return true;
}

// The argument has no influence; the result only tells whether a pipeline exists.
bool Timeline::EnableDynamicReconnect(bool)
{
    return _intf && _intf->_pRenderEngine;
}

void Timeline::RemoveAddedGroups()
{
    // Each group's layers leave the GES timeline before the group objects that refer to them are
    // destroyed.
    for (auto& group : *_groups)
        group->RemoveAllTracks();
    _groups->clear();
}

// Changes to effect spans and transitions reach GES here, so call it after editing and before
// rendering. The mutes come after both steps because those may add layers.
bool Timeline::Commit()
{
    if (!_intf || !_intf->_pTimeline)
        return false;
    detail::applyEffectSpans(*this);
    detail::applyTransitions(*this);
    // Layers made since a group was muted are kept quiet in it too.
    for (TimelineGroup* group :
        {static_cast<TimelineGroup*>(&GetVideoGroup()), static_cast<TimelineGroup*>(&GetAudioGroup())}) {
        if (group->Interfaces() && group->Interfaces()->_muted)
            detail::applyGroupMute(*group->Interfaces());
    }
    // The synchronous form returns only when the new composition is in place, so a caller may seek
    // or play straight away.
    return ges_timeline_commit_sync(_intf->_pTimeline);
}

// --- groups --------------------------------------------------------------

TimelineGroup::TimelineGroup()
    : _tracks(std::make_shared<std::vector<std::unique_ptr<TimelineTrack>>>())
{ }

TimelineGroup::~TimelineGroup() = default;

int TimelineGroup::CheckWorkability() const
{
    return _intf && _intf->_pGroup ? 0 : -1;
}

// May be called again: the earlier interfaces are dropped and a new GES track is made for the
// current media type. The timeline pointer is kept without ownership, so the timeline must outlive
// its use here.
bool TimelineGroup::Init(const Timeline* timeline)
{
    _intf.reset();
    _timeline = timeline;
    TimelineInterfaces* owner = timeline ? const_cast<Timeline*>(timeline)->Interfaces() : nullptr;
    _intf = std::make_shared<TimelineGroupInterfaces>(owner, _mediaType);
    Log("[TimelineGroup] Init: _intf=%p, (_pGroupObj=%p, _pGroup=%p)\n", static_cast<void*>(_intf.get()),
        static_cast<void*>(_intf->_pGroup), static_cast<void*>(_intf->_pGroup));
    return _SetMediaType();
}

bool TimelineGroup::_SetMediaType()
{
    return _intf && _intf->_pGroup;
}

// Returns the index of the new track in this group, or -1. The priority decides where its layer
// lies and does not change the index: tracks are numbered in the order they were added.
int TimelineGroup::AddTrack(int priority)
{
    if (!_intf || !_intf->_pGroup || !_intf->_owner)
        return -1;
    // The GES track joins the timeline with the first track added, so a group that is never filled
    // adds no stream to the output. _added keeps it from being added twice.
    if (!_intf->_added)
        _intf->_added = ges_timeline_add_track(_intf->_owner->_pTimeline, _intf->_pGroup);
    const int index = static_cast<int>(GetTrackCount());
    auto track = std::make_unique<TimelineTrack>(priority);
    if (!track->Init(this))
        return -1;
    _tracks->push_back(std::move(track));
    return index;
}

TimelineTrack* TimelineGroup::GetTrack(int index) const
{
    if (index < 0 || index >= static_cast<int>(_tracks->size()))
        return nullptr;
    return (*_tracks)[static_cast<std::size_t>(index)].get();
}

unsigned TimelineGroup::GetTrackCount() const
{
    return static_cast<unsigned>(_tracks->size());
}

// Works from the inside out: clips first, then the layers, then the objects. Indices and pointers
// obtained earlier from GetTrack are invalid afterwards.
bool TimelineGroup::RemoveAllTracks()
{
    for (auto& track : *_tracks) {
        track->RemoveAllSources();
        TimelineTrackInterfaces* intf = track->Interfaces();
        // A layer that is in no timeline has nothing to be removed from, hence the test.
        if (intf && intf->_pTrack && intf->_owner && ges_layer_get_timeline(intf->_pTrack))
            ges_timeline_remove_layer(intf->_owner->_pTimeline, intf->_pTrack);
        if (intf && intf->_pEffectLayer && intf->_owner && ges_layer_get_timeline(intf->_pEffectLayer))
            ges_timeline_remove_layer(intf->_owner->_pTimeline, intf->_pEffectLayer);
    }
    _tracks->clear();
    return true;
}

bool TimelineGroup::GetPreviewMode() const
{
    return _intf && _intf->_pGroup && _preview;
}

bool TimelineGroup::SetPreviewMode(bool preview)
{
    if (!_intf || !_intf->_pGroup)
        return false;
    _preview = preview;
    return true;
}

bool TimelineGroup::GetMuted() const
{
    return _intf && _intf->_pGroup && _intf->_muted;
}

// The flag is stored as well as applied, because Commit reads it to silence layers added later.
bool TimelineGroup::SetMuted(bool muted)
{
    if (!_intf || !_intf->_pGroup)
        return false;
    _intf->_muted = muted;
    detail::applyGroupMute(*_intf);
    return true;
}

AudioTimelineGroup::AudioTimelineGroup()
{
    _mediaType = MEDIA_AUDIO;
}

bool AudioTimelineGroup::_SetMediaType()
{
    return _intf && _intf->_pGroup;
}

// The sign tells apart two layouts of the same size: 16 gives RGB15 and -16 gives RGB16, 32 gives
// BGRx and -32 gives BGRA with alpha. Null marks an unsupported depth, and callers use it as their
// test.
const char* SubtypeForBitDepth(int bitDepth)
{
    switch (bitDepth) {
    case 1:
        return "RGB1";
    case 4:
        return "RGB4";
    case 8:
        return "RGB8P";
    case 16:
        return "RGB15";
    case -16:
        return "RGB16";
    case 24:
        return "BGR";
    case 32:
        return "BGRx";
    case -32:
        return "BGRA";
    default:
        return nullptr;
    }
}

VideoTimelineGroup::VideoTimelineGroup()
    : _format(std::make_shared<std::vector<std::uint8_t>>(88, 0))
{
    _mediaType = MEDIA_VIDEO;
}

// A depth that SubtypeForBitDepth does not know becomes 24. Timeline::SetVideoDimension passes 0,
// so it ends up there too. The size is stored even when there is no GES track yet, and Init
// applies it later.
bool VideoTimelineGroup::SetDimension(int width, int height, int bitDepth)
{
    _width = width;
    _height = height;
    _bitDepth = SubtypeForBitDepth(bitDepth) ? bitDepth : 24;
    return _SetMediaType();
}

bool VideoTimelineGroup::SetBitDepth(int bitDepth)
{
    _bitDepth = SubtypeForBitDepth(bitDepth) ? bitDepth : 24;
    return true;
}

// Passes the size and pixel format to the GES track as restriction caps and mirrors them in the
// format block. Runs from Init and again with each SetDimension.
bool VideoTimelineGroup::_SetMediaType()
{
    if (!_intf || !_intf->_pGroup)
        return false;
    if (!SubtypeForBitDepth(_bitDepth))
        _bitDepth = 24;
    // Palette depths restrict only the size; the caps get no pixel format and the format block
    // keeps its earlier content.
    const bool palette = _bitDepth == 1 || _bitDepth == 4 || _bitDepth == 8;
    GstCaps* caps = gst_caps_new_simple(
        "video/x-raw", "width", G_TYPE_INT, _width, "height", G_TYPE_INT, _height < 0 ? -_height : _height, nullptr);
    if (!palette) {
        if (!_format)
            return false;
        // The format block as a VIDEOINFOHEADER: its bitmap header at byte 48.
        std::uint8_t* block = _format->data();
        std::memset(block, 0, 88);
        const int bitCount = _bitDepth < 0 ? -_bitDepth : _bitDepth;
        // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32
        // = 4 words, so 16 bytes. Three such rows give an image size of 48.
        const std::uint32_t stride = ((static_cast<std::uint32_t>(_width) * bitCount + 31) / 32) * 4;
        const std::uint32_t image = stride * static_cast<std::uint32_t>(_height < 0 ? -_height : _height);
        write32(block, 48, 40);
        write32(block, 52, static_cast<std::uint32_t>(_width));
        // The sign is kept here, where a negative height means rows from top to bottom, while the
        // caps above need the plain size.
        write32(block, 56, static_cast<std::uint32_t>(_height));
        // Planes and bit count are 16-bit fields; their high bytes are already zero from the
        // memset.
        block[60] = 1;
        block[62] = static_cast<std::uint8_t>(bitCount);
        write32(block, 64, 0); // BI_RGB
        write32(block, 68, image);
        gst_caps_set_simple(caps, "format", G_TYPE_STRING, SubtypeForBitDepth(_bitDepth), nullptr);
    }
    ges_track_set_restriction_caps(_intf->_pGroup, caps);
    gst_caps_unref(caps);
    return true;
}

// --- tracks --------------------------------------------------------------

TimelineTrack::TimelineTrack(int priority)
    : _priority(priority)
    , _sources(std::make_shared<std::vector<std::unique_ptr<TimelineSource>>>())
    , _transitions(std::make_shared<std::vector<std::unique_ptr<TimelineTrans>>>())
{ }

TimelineTrack::~TimelineTrack() = default;

// Members are set only at the end, so a track whose Init failed has no interfaces and AddTrack
// discards it.
bool TimelineTrack::Init(const TimelineGroup* group)
{
    const Timeline* timeline = group ? group->GetTimeline() : nullptr;
    TimelineInterfaces* owner = timeline ? const_cast<Timeline*>(timeline)->Interfaces() : nullptr;
    if (!owner)
        return false;
    auto intf = std::make_shared<TimelineTrackInterfaces>(owner);
    if (!intf->_pTrack)
        return false;
    // Below the layers there are: each layer needs a priority of its own.
    GList* layers = ges_timeline_get_layers(owner->_pTimeline);
    // With layers 0 to 2 present the new one gets 3, which is free. This is only for adding it;
    // the move below gives the real place.
    g_object_set(intf->_pTrack, "priority", g_list_length(layers), nullptr);
    g_list_free_full(layers, gst_object_unref);
    if (!ges_timeline_add_layer(owner->_pTimeline, intf->_pTrack))
        return false;
    // A later track lies on top of the earlier ones, while GES shows its
    // first layer on top: the new layer goes above all, or just below the
    // group's track whose place it takes.
    guint place = 0;
    // If the group's track 1 has layer priority 0, a new track with priority 1 goes to place 1,
    // right beneath it. A negative priority, or one past the last track, leaves place at 0, the
    // top.
    if (_priority >= 0 && static_cast<unsigned>(_priority) < group->GetTrackCount()) {
        const TimelineTrackInterfaces* above = group->GetTrack(_priority)->Interfaces();
        if (above && above->_pTrack)
            place = ges_layer_get_priority(above->_pTrack) + 1;
    }
    ges_timeline_move_layer(owner->_pTimeline, intf->_pTrack, place);
    _intf = std::move(intf);
    _group = group;
    return true;
}

// Gives an empty source without a clip; the callers then set a name or a colour, which places it.
int TimelineTrack::_AddSourceCommon()
{
    const int index = static_cast<int>(GetSourceCount());
    auto source = std::make_unique<TimelineSource>();
    if (!source->Init(this))
        return -1;
    _sources->push_back(std::move(source));
    return index;
}

// The index is returned even if the file could not be placed. The source then exists without a
// clip, and a later SetStartStop tries again.
int TimelineTrack::AddSource(const char* mediaName)
{
    const int index = _AddSourceCommon();
    if (index >= 0 && mediaName)
        GetSource(index)->SetMediaName(mediaName);
    return index;
}

int TimelineTrack::AddSource(unsigned long colour)
{
    const int index = _AddSourceCommon();
    if (index >= 0)
        GetSource(index)->SetColor(colour);
    return index;
}

TimelineSource* TimelineTrack::GetSource(int index) const
{
    if (index < 0 || index >= static_cast<int>(_sources->size()))
        return nullptr;
    return (*_sources)[static_cast<std::size_t>(index)].get();
}

unsigned TimelineTrack::GetSourceCount() const
{
    return static_cast<unsigned>(_sources->size());
}

TimelineTrans* TimelineTrack::GetTransition(int index) const
{
    if (index < 0 || index >= static_cast<int>(_transitions->size()))
        return nullptr;
    return (*_transitions)[static_cast<std::size_t>(index)].get();
}

unsigned TimelineTrack::GetTransitionCount() const
{
    return static_cast<unsigned>(_transitions->size());
}

// Asks the GES layer and not the source list, so a track whose sources all failed to be placed
// still counts as empty.
bool TimelineTrack::IsEmpty()
{
    return !_intf || !_intf->_pTrack || ges_layer_is_empty(_intf->_pTrack);
}

// Clips leave the layer before the source objects go, since those hold references of their own and
// their release alone would not remove a clip from the layer.
bool TimelineTrack::RemoveAllSources()
{
    for (auto& source : *_sources) {
        TimelineSourceInterfaces* intf = source->Interfaces();
        if (intf && intf->_pSrc && _intf && _intf->_pTrack)
            ges_layer_remove_clip(_intf->_pTrack, intf->_pSrc);
        if (intf) {
            // Span clips are objects separate from the source's clip and do not go with it, so
            // each is dropped explicitly.
            for (auto& effect : intf->effects)
                detail::dropSpanClip(*effect);
        }
    }
    _sources->clear();
    return true;
}

// --- sources -------------------------------------------------------------

TimelineSource::TimelineSource() = default;
TimelineSource::~TimelineSource() = default;

// The track is remembered only on success, and _Place refuses to work without it.
bool TimelineSource::Init(const TimelineTrack* track)
{
    const TimelineGroup* group = track ? track->GetGroup() : nullptr;
    const Timeline* timeline = group ? group->GetTimeline() : nullptr;
    TimelineInterfaces* owner = timeline ? const_cast<Timeline*>(timeline)->Interfaces() : nullptr;
    if (!owner)
        return false;
    _intf.reset();
    _intf = std::make_shared<TimelineSourceInterfaces>(owner);
    if (!track->Interfaces() || !track->Interfaces()->_pTrack)
        return false;
    _track = track;
    return true;
}

// Builds the clip anew from the stored settings, replacing an earlier one. On failure the source
// has no clip but keeps its settings, so a later call can succeed. Needs a source tied to a track
// by Init.
bool TimelineSource::_Place()
{
    if (!_intf || !_track || !_track->Interfaces())
        return false;
    GESLayer* layer = _track->Interfaces()->_pTrack;
    if (_intf->_pSrc) {
        // The GES effects belong to the old clip. They are released here, and placeEffect is
        // called again for each once the new clip stands.
        for (auto& effect : _intf->effects) {
            if (effect->_pEffect) {
                gst_object_unref(effect->_pEffect);
                effect->_pEffect = nullptr;
            }
        }
        if (ges_timeline_element_get_parent(GES_TIMELINE_ELEMENT(_intf->_pSrc)) == nullptr
            && ges_clip_get_layer(_intf->_pSrc)) {
            GESLayer* current = ges_clip_get_layer(_intf->_pSrc);
            ges_layer_remove_clip(current, _intf->_pSrc);
            gst_object_unref(current);
        }
        gst_object_unref(_intf->_pSrc);
        _intf->_pSrc = nullptr;
    }
    const GESTrackType types = trackTypeOf(_track->GetGroup());
    // Not placed yet: after what the track holds, so that it covers nothing
    // until its times are set.
    const bool placed = _intf->start != 0 || _intf->stop != 0;
    // Units become nanoseconds here: start 10,000,000 and stop 30,000,000 give a start of 1 s and
    // a duration of 2 s. Negative values are raised to 0 first, because the cast to an unsigned
    // type would turn them into enormous times.
    const GstClockTime start = placed ? static_cast<GstClockTime>(std::max<std::int64_t>(0, _intf->start)) * kNsPerUnit
                                      : ges_layer_get_duration(layer);
    const GstClockTime inpoint = static_cast<GstClockTime>(std::max<std::int64_t>(0, _intf->mediaStart)) * kNsPerUnit;
    // No valid range on the timeline leaves the duration open, and each of the two branches below
    // fills it in its own way.
    GstClockTime duration = _intf->stop > _intf->start
        ? static_cast<GstClockTime>(_intf->stop - _intf->start) * kNsPerUnit
        : GST_CLOCK_TIME_NONE;
    GESClip* clip = nullptr;
    if (_intf->hasColour) {
        GESTestClip* colour = ges_test_clip_new();
        if (!colour)
            return false;
        ges_test_clip_set_vpattern(colour, GES_VIDEO_TEST_PATTERN_SOLID);
        // The test clip would otherwise bring its tone into an audio track; muted, it gives
        // silence.
        ges_test_clip_set_mute(colour, TRUE);
        clip = GES_CLIP(colour);
        ges_clip_set_supported_formats(clip, types);
        ges_timeline_element_set_start(GES_TIMELINE_ELEMENT(clip), start);
        // A colour has no natural length, so without a range it lasts one second.
        ges_timeline_element_set_duration(
            GES_TIMELINE_ELEMENT(clip), GST_CLOCK_TIME_IS_VALID(duration) ? duration : GST_SECOND);
        if (!ges_layer_add_clip(layer, clip))
            return false;
        // The colour belongs to the clip's video source, which exists once it is on a track.
        ges_timeline_element_set_child_properties(
            GES_TIMELINE_ELEMENT(colour), "foreground-color", static_cast<guint>(0xFF000000u | _intf->colour), nullptr);
    } else {
        const std::string uri = detail::uriForFile(compat::utf16ToUtf8(_intf->mediaName).c_str());
        if (uri.empty())
            return false;
        GError* error = nullptr;
        // Blocks until the file has been examined, so a slow medium delays the caller. Failure is
        // logged with the reason and leaves the source unplaced.
        GESUriClipAsset* asset = ges_uri_clip_asset_request_sync(uri.c_str(), &error);
        if (!asset) {
            Log("[TimelineSource] %s: %s\n", uri.c_str(), error ? error->message : "not usable");
            g_clear_error(&error);
            return false;
        }
        if (!GST_CLOCK_TIME_IS_VALID(duration)) {
            const GstClockTime length = ges_uri_clip_asset_get_duration(asset);
            // A media range decides first; otherwise the rest of the file is used. With a file of
            // 10 s and a media start of 2 s the clip lasts 8 s, and a start beyond the end gives 0
            // instead of wrapping round.
            duration = _intf->mediaStop > _intf->mediaStart
                ? static_cast<GstClockTime>(_intf->mediaStop - _intf->mediaStart) * kNsPerUnit
                : (length > inpoint ? length - inpoint : 0);
        }
        clip = ges_layer_add_asset(layer, GES_ASSET(asset), start, inpoint, duration, types);
        // The request gave a reference of our own, which is no longer needed once the layer has
        // made its clip.
        gst_object_unref(asset);
        if (!clip)
            return false;
    }
    // The layer owns the clip; this second reference keeps _pSrc valid even after the clip is
    // taken off the layer.
    _intf->_pSrc = GES_CLIP(gst_object_ref(clip));
    // A new clip starts with its elements active, so the stored mute has to be applied again. This
    // comes before the effects are placed and so touches only the source's own elements.
    if (_intf->muted) {
        GList* children = ges_container_get_children(GES_CONTAINER(clip), FALSE);
        for (GList* item = children; item; item = item->next)
            ges_track_element_set_active(GES_TRACK_ELEMENT(item->data), FALSE);
        g_list_free_full(children, gst_object_unref);
    }
    for (auto& effect : _intf->effects)
        detail::placeEffect(*_intf, *effect);
    return true;
}

bool TimelineSource::SetMediaName(const char16_t* name)
{
    if (!name || !_intf)
        return false;
    _intf->mediaName = name;
    // A source is either a file or a colour, and whichever was set last wins.
    _intf->hasColour = false;
    return _Place();
}

bool TimelineSource::SetMediaName(const char* name)
{
    return name && SetMediaName(compat::utf8ToUtf16(name).c_str());
}

bool TimelineSource::GetMediaName(char* buffer, unsigned size)
{
    if (!_intf || !buffer)
        return false;
    // The buffer is counted in bytes, and so is the name.
    const std::string name = compat::utf16ToUtf8(_intf->mediaName);
    // The terminator needs room too: a name of 7 bytes takes a buffer of at least 8. Nothing is
    // written when it does not fit.
    if (size <= name.size())
        return false;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

// The rate is stored and then the name is treated like that of any other file. A rate of 0 is
// refused, since GetDefaultFPS reads 0 as not set and returns -1.
bool TimelineSource::SetSeqDIBMediaName(const char16_t* name, unsigned fps)
{
    if (!name || fps == 0 || !_intf)
        return false;
    _intf->fps = fps;
    return SetMediaName(name);
}

bool TimelineSource::SetSeqDIBMediaName(const char* name, unsigned fps)
{
    return name && SetSeqDIBMediaName(compat::utf8ToUtf16(name).c_str(), fps);
}

double TimelineSource::GetDefaultFPS()
{
    return _intf && _intf->fps > 0 ? _intf->fps : -1.0;
}

// True means the colour was stored, whether or not a clip could be placed; a later SetStartStop
// can still place it.
bool TimelineSource::SetColor(unsigned long colour)
{
    if (!_intf)
        return false;
    _intf->hasColour = true;
    // Only the low 24 bits are kept, leaving the alpha byte for _Place to fill.
    _intf->colour = static_cast<std::uint32_t>(ToPlatformColor(colour) & 0xFFFFFF);
    _Place();
    return true;
}

bool TimelineSource::GetStartStop(std::int64_t& start, std::int64_t& stop)
{
    if (!_intf)
        return false;
    start = _intf->start;
    stop = _intf->stop;
    return true;
}

// Times are in units of 100 ns, and stop may equal start. An existing clip is moved and resized in
// place, which keeps its effects; only when that fails is it rebuilt. The times are stored in
// either case, so true does not promise that a clip exists.
bool TimelineSource::SetStartStop(std::int64_t start, std::int64_t stop)
{
    if (!_intf || start < 0 || stop < start)
        return false;
    _intf->start = start;
    _intf->stop = stop;
    if (_intf->_pSrc) {
        auto* element = GES_TIMELINE_ELEMENT(_intf->_pSrc);
        if (ges_timeline_element_set_start(element, static_cast<GstClockTime>(start) * kNsPerUnit)
            && ges_timeline_element_set_duration(element, static_cast<GstClockTime>(stop - start) * kNsPerUnit))
            return true;
    }
    // Not on the track yet, or GES refused the move: placed anew with these times.
    if (_intf->hasColour || !_intf->mediaName.empty())
        _Place();
    return true;
}

bool TimelineSource::GetMediaTimes(std::int64_t& start, std::int64_t& stop)
{
    if (!_intf)
        return false;
    start = _intf->mediaStart;
    stop = _intf->mediaStop;
    return true;
}

// On an existing clip only the starting point in the medium moves. The stop is stored, and _Place
// uses it for the length when the source has no range on the timeline.
bool TimelineSource::SetMediaTimes(std::int64_t start, std::int64_t stop)
{
    if (!_intf || start < 0 || stop < start)
        return false;
    _intf->mediaStart = start;
    _intf->mediaStop = stop;
    // A colour clip has no medium to start within, so it is left alone.
    if (_intf->_pSrc && !_intf->hasColour)
        ges_timeline_element_set_inpoint(
            GES_TIMELINE_ELEMENT(_intf->_pSrc), static_cast<GstClockTime>(start) * kNsPerUnit);
    return true;
}

// A length given through SetMediaLength takes precedence over the one GES found in the file.
// Without either the result is -1.
std::int64_t TimelineSource::GetMediaLength()
{
    if (!_intf)
        return -1;
    if (_intf->mediaLength >= 0)
        return _intf->mediaLength;
    if (_intf->_pSrc && GES_IS_URI_CLIP(_intf->_pSrc)) {
        // The asset is only borrowed from the clip and must not be released here.
        GESAsset* asset = ges_extractable_get_asset(GES_EXTRACTABLE(_intf->_pSrc));
        if (asset && GES_IS_URI_CLIP_ASSET(asset))
            return static_cast<std::int64_t>(ges_uri_clip_asset_get_duration(GES_URI_CLIP_ASSET(asset)) / kNsPerUnit);
    }
    return -1;
}

bool TimelineSource::SetMediaLength(std::int64_t length)
{
    if (!_intf || length < 0)
        return false;
    _intf->mediaLength = length;
    return true;
}

int TimelineSource::GetStreamNumber()
{
    return _intf ? _intf->stream : -1;
}

bool TimelineSource::SetStreamNumber(int stream)
{
    if (!_intf || stream < 0)
        return false;
    _intf->stream = stream;
    return true;
}

// Returns -1 for a stored value outside 0 to 3, the same range SetStretchMode accepts.
int TimelineSource::GetStretchMode()
{
    if (!_intf || _intf->stretchMode < 0 || _intf->stretchMode > 3)
        return -1;
    return _intf->stretchMode;
}

bool TimelineSource::SetStretchMode(ResizeModeEnum mode)
{
    if (!_intf || mode < 0 || mode > 3)
        return false;
    _intf->stretchMode = mode;
    return true;
}

bool TimelineSource::GetMuted() const
{
    return _intf && _intf->muted;
}

// Works before placement too: the flag is stored, and _Place applies it when the clip is made.
bool TimelineSource::SetMuted(bool muted)
{
    if (!_intf)
        return false;
    _intf->muted = muted;
    if (_intf->_pSrc) {
        GList* children = ges_container_get_children(GES_CONTAINER(_intf->_pSrc), FALSE);
        for (GList* item = children; item; item = item->next) {
            // Effects on the clip are passed over, so muting and unmuting does not switch back on
            // an effect that was turned off separately.
            if (!GES_IS_BASE_EFFECT(item->data))
                ges_track_element_set_active(GES_TRACK_ELEMENT(item->data), !muted);
        }
        g_list_free_full(children, gst_object_unref);
    }
    return true;
}

} // namespace Plexum
