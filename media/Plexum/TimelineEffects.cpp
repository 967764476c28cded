/*
 * Carries effects and transitions from template objects to the GES timeline. A template gathers
 * its settings through _OnApplyPropertyParams; Init copies its GUID and those settings into a
 * shared node, which the source or the track then keeps, so the template may go away afterwards.
 * Later passes over the groups, tracks and nodes do the GES work: applyEffectSpans decides whether
 * an effect sits on its source's clip or in a clip of its own, and applyTransitions sets the type
 * of the transition clips found on a layer. Both passes need the sources' clips to be in place
 * first.
 */
#include "media/Plexum/TimelineEffects.h"
#include "media/Plexum/Conversions.h"
#include "media/Plexum/ElementTable.h"
#include "media/Plexum/Runtime.h"
#include "media/Plexum/TimelineInternal.h"

#include <ges/ges.h>

#include <mutex>

namespace Plexum {

// The same id as TimelineTransFade uses. Effects are looked up through effectEntry and transitions
// through transitionEntry, so the two meanings do not meet.
const char* const CLSID_TimelineEffectFade = "{16B280C5-EE70-11D1-9066-00C04FD9189D}";
const char* const CLSID_TimelineEffectPixelate = "{4CCEA634-FBE0-11D1-906A-00C04FD9189D}";
const char* const CLSID_TimelineEffectBlur = "{7312498D-E87A-11D1-81E0-0000F87557DB}";
const char* const CLSID_TimelineEffectGlow = "{9F8E6421-3D9B-11D2-952A-00C04FA34F05}";
const char* const CLSID_TimelineEffectWave = "{ADC6CB88-424C-11D2-952A-00C04FA34F05}";
const char* const CLSID_TimelineEffectMotionBlur = "{DD13DE77-D3BA-42D4-B5C6-7745FA4E2D4B}";
const char* const CLSID_TimelineEffectShadow = "{E71B4063-3E59-11D2-952A-00C04FA34F05}";
const char* const CLSID_TimelineEffectEmboss = "{F515306D-0156-11D2-81EA-0000F87557DB}";
const char* const CLSID_TimelineEffectLight = "{F9EFBEC2-4302-11D2-952A-00C04FA34F05}";

namespace {

// Node times count 100 ns while GES counts single nanoseconds: 10,000,000 units times 100 is
// 1,000,000,000 ns, one second.
constexpr GstClockTime kTransitionNsPerUnit = 100;

// Guards the list behind transList, both while it is filled and while it is searched.
std::mutex g_transListLock;
// The ids of the transitions that can be made on this machine. The vector is never deleted, so it
// stays valid even for calls made while static objects are being destroyed.
std::vector<GUID>& transList()
{
    static auto* list = new std::vector<GUID>;
    return *list;
}

// Both bounds belong to the range. Taking long long keeps unsigned arguments whole: a -1 passed as
// unsigned arrives as 4294967295 and fails the upper bound instead of slipping under it.
bool inRange(long long value, long long low, long long high)
{
    return value >= low && value <= high;
}

// A setter of a transition refuses a value out of its bounds and keeps the
// one it had.
template<typename Field, typename Value>
bool setInRange(Field& field, Value value, long long low, long long high)
{
    if (!inRange(value, low, high))
        return false;
    field = value;
    return true;
}

// A whole-number parameter goes out only while it lies within its bounds.
void setPropertyInRange(PropertySetter* setter, const char* name, long long value, long long low, long long high)
{
    // A value out of bounds leaves no entry at all. The bounds the callers pass also keep the
    // narrowing to 32 bits free of loss.
    if (inRange(value, low, high))
        SetProperty(setter, name, static_cast<std::int32_t>(value));
}

} // namespace

// --- effects -------------------------------------------------------------

TimelineEffect::TimelineEffect() = default;

TimelineEffect::TimelineEffect(const char* clsid)
    : _clsid(GuidFromText(clsid))
{ }

TimelineEffect::TimelineEffect(const GUID& clsid)
    : _clsid(clsid)
{ }

TimelineEffect::~TimelineEffect() = default;

// Makes the node and lists it with the source. The source's list shares ownership, so the node
// outlives this object, which may be a mere local as in AddEffect. False, with nothing listed,
// when the chain from source to timeline is broken or the source has no node.
bool TimelineEffect::Init(const TimelineSource* source, const TimelineEffect* templateEffect)
{
    const TimelineTrack* track = source ? source->GetTrack() : nullptr;
    const TimelineGroup* group = track ? track->GetGroup() : nullptr;
    const Timeline* timeline = group ? group->GetTimeline() : nullptr;
    if (!timeline || !timeline->Interfaces())
        return false;
    // Any earlier node is let go here, so a failure below leaves this effect without one and its
    // span setters answer false.
    _intf.reset();
    auto* sourceIntf = const_cast<TimelineSource*>(source)->Interfaces();
    if (!sourceIntf)
        return false;
    _intf = std::make_shared<TimelineEffectInterfaces>();
    sourceIntf->effects.push_back(_intf);
    _source = source;
    // The parameters must be in the node before placeEffect, which copies them to the GES element
    // as it creates it.
    if (templateEffect)
        templateEffect->_ApplyPropertyTo(*this);
    // The result is ignored on purpose of the flow: without a clip or an installed element the
    // node simply waits in the list, and applyEffectSpans tries again. The span is still 0 to 0
    // here, so the effect first goes on the whole clip.
    detail::placeEffect(*sourceIntf, *_intf);
    return true;
}

// Records the span, relative to the source's start. Nothing moves in GES until applyEffectSpans
// runs; false before a successful Init.
bool TimelineEffect::SetStartStop(std::int64_t start, std::int64_t stop)
{
    if (!_intf)
        return false;
    _intf->start = start;
    _intf->stop = stop;
    return true;
}

bool TimelineEffect::GetStartStop(std::int64_t& start, std::int64_t& stop)
{
    if (!_intf)
        return false;
    start = _intf->start;
    stop = _intf->stop;
    return true;
}

// Copies the kind and parameters of this template into the target's node. The hook runs on the
// template, so a derived kind's values reach a target that is a plain TimelineEffect. Old entries
// are cleared first, so applying twice does not double them.
bool TimelineEffect::_ApplyPropertyTo(TimelineEffect& target) const
{
    if (!target._intf)
        return false;
    target._intf->clsid = _clsid;
    target._clsid = _clsid;
    target._intf->properties.clear();
    PropertySetter setter{&target._intf->properties};
    _OnApplyPropertyParams(&setter);
    return true;
}

// The base kind has no parameters, and so accepts even a null setter; the kinds that write some
// refuse it.
bool TimelineEffect::_OnApplyPropertyParams(PropertySetter*) const
{
    return true;
}

// Gathers the parameters into a fresh list with the same hook that fills a node, so it works on a
// template that was never initialised.
std::vector<PropertyEntry> TimelineEffect::Parameters() const
{
    std::vector<PropertyEntry> entries;
    PropertySetter setter{&entries};
    _OnApplyPropertyParams(&setter);
    return entries;
}

#define PLEXUM_EFFECT_BODY(Name, Id)                                                                                   \
    Name::Name()                                                                                                       \
        : TimelineEffect(Id)                                                                                           \
    { }
PLEXUM_EFFECT_BODY(TimelineEffectFade, CLSID_TimelineEffectFade)
PLEXUM_EFFECT_BODY(TimelineEffectPixelate, CLSID_TimelineEffectPixelate)
PLEXUM_EFFECT_BODY(TimelineEffectBlur, CLSID_TimelineEffectBlur)
PLEXUM_EFFECT_BODY(TimelineEffectGlow, CLSID_TimelineEffectGlow)
PLEXUM_EFFECT_BODY(TimelineEffectWave, CLSID_TimelineEffectWave)
PLEXUM_EFFECT_BODY(TimelineEffectMotionBlur, CLSID_TimelineEffectMotionBlur)
PLEXUM_EFFECT_BODY(TimelineEffectShadow, CLSID_TimelineEffectShadow)
PLEXUM_EFFECT_BODY(TimelineEffectEmboss, CLSID_TimelineEffectEmboss)
PLEXUM_EFFECT_BODY(TimelineEffectLight, CLSID_TimelineEffectLight)
PLEXUM_EFFECT_BODY(TimelineEffectEngrave, CLSID_TimelineEffectEmboss)
#undef PLEXUM_EFFECT_BODY

TimelineEffectAlphaSetter::TimelineEffectAlphaSetter()
    : TimelineEffect("{506D89AE-909A-44F7-9444-ABD575896E35}")
{ }

// Changes this template alone and returns the value it replaces. Nodes made from it earlier hold
// their own copies and keep the old alpha.
unsigned char TimelineEffectAlphaSetter::SetAlpha(unsigned char alpha)
{
    const unsigned char previous = _alpha;
    _alpha = alpha;
    return previous;
}

double TimelineEffectAlphaSetter::SetAlphaRamp(double ramp)
{
    const double previous = _alphaRamp;
    _alphaRamp = ramp;
    return previous;
}

bool TimelineEffectAlphaSetter::_OnApplyPropertyParams(PropertySetter* setter) const
{
    if (!setter)
        return false;
    // The name and the 8-bit type both matter: applyEffectProperties looks for "Alpha" held as
    // uint8_t and passes over any other pairing.
    SetProperty(setter, "Alpha", static_cast<std::uint8_t>(_alpha));
    SetProperty(setter, "AlphaRamp", _alphaRamp);
    return true;
}

TimelineEffectVolumeEnvelope::TimelineEffectVolumeEnvelope()
    : TimelineEffect("{036A9790-C153-11D2-9EF7-006008039E37}")
{ }

// Returns the volume it replaces. No range is checked, and the number later reaches the element's
// volume property unchanged.
double TimelineEffectVolumeEnvelope::SetVolume(double volume)
{
    const double previous = _volume;
    _volume = volume;
    return previous;
}

bool TimelineEffectVolumeEnvelope::_OnApplyPropertyParams(PropertySetter* setter) const
{
    if (!setter)
        return false;
    SetProperty(setter, "Vol", _volume);
    return true;
}

// The local effect is just a handle: Init puts the shared node in the source's list, so the span
// written through the handle afterwards is the one applyEffectSpans will read.
bool TimelineSource::AddEffect(const TimelineEffect& templateEffect, std::int64_t start, std::int64_t stop)
{
    TimelineEffect effect;
    if (!effect.Init(this, &templateEffect))
        return false;
    NormaliseEffectSpan(start, stop);
    effect.SetStartStop(start, stop);
    return true;
}

namespace detail {

namespace {

constexpr GstClockTime kEffectNsPerUnit = 100;

// The element of an effect's stand-in, when it is installed.
const char* effectElement(const TimelineEffectInterfaces& effect)
{
    // Null both for a kind the table does not know and for a known one whose element is missing;
    // callers then leave the effect out of GES and keep its node.
    const ElementEntry* entry = effectEntry(effect.clsid);
    return entry && elementInstalled(entry->element) ? entry->element : nullptr;
}

// The parameters that have a like property on the stand-in.
void applyEffectProperties(GESTimelineElement* node, const std::vector<PropertyEntry>& properties)
{
    // Works on a GESEffect as well as on a whole effect clip, since child properties are found by
    // name beneath either. Parameters without a case here stay in the node and are not passed to
    // GES.
    for (const PropertyEntry& property : properties) {
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_DOUBLE);
        if (property.name == "Alpha" && std::holds_alternative<std::uint8_t>(property.value)) {
            // The node holds alpha as 0 to 255 and the element wants 0.0 to 1.0: 255 becomes 1.0
            // and 51 becomes 0.2. Dividing by 255.0 avoids an integer division that would give 0
            // for everything below 255.
            g_value_set_double(&value, std::get<std::uint8_t>(property.value) / 255.0);
            ges_timeline_element_set_child_property(node, "alpha", &value);
        } else if (property.name == "Vol" && std::holds_alternative<double>(property.value)) {
            g_value_set_double(&value, std::get<double>(property.value));
            ges_timeline_element_set_child_property(node, "volume", &value);
        }
        // The value is initialised anew in each round, so it has to be cleared in each round too.
        g_value_unset(&value);
    }
}

// Takes the effect off the source's clip and gives up the node's own reference. With the clip
// already gone only the reference is left to release. Clearing the pointer lets placeEffect put
// the effect back later.
void dropClipEffect(TimelineSourceInterfaces& source, TimelineEffectInterfaces& effect)
{
    if (!effect._pEffect)
        return;
    if (source._pSrc)
        ges_container_remove(GES_CONTAINER(source._pSrc), GES_TIMELINE_ELEMENT(effect._pEffect));
    gst_object_unref(effect._pEffect);
    effect._pEffect = nullptr;
}

// The track's effect layer, kept right above the track's own layer: an
// effect clip works on what lies next below it.
GESLayer* effectLayerOf(TimelineTrackInterfaces& track)
{
    if (!track._pTrack || !track._owner || !track._owner->_pTimeline)
        return nullptr;
    GESTimeline* timeline = track._owner->_pTimeline;
    if (!track._pEffectLayer) {
        GESLayer* layer = ges_layer_new();
        if (!layer)
            return nullptr;
        // Takes a reference of our own before the timeline gets the layer, so the pointer stays
        // valid in the track's node and a failed add can be undone with a single unref.
        gst_object_ref_sink(layer);
        GList* layers = ges_timeline_get_layers(timeline);
        // The new layer starts at the bottom: with three layers at 0 to 2 it gets 3, a number not
        // yet taken. The move below then brings it up to its track.
        g_object_set(layer, "priority", g_list_length(layers), nullptr);
        g_list_free_full(layers, gst_object_unref);
        if (!ges_timeline_add_layer(timeline, layer)) {
            gst_object_unref(layer);
            return nullptr;
        }
        track._pEffectLayer = layer;
    }
    // A lower number lies higher, and a move renumbers the layers. With effects at 3 and the track
    // at 1, moving to 1 pushes the track down to 2. With effects at 0 and the track at 2, moving
    // to 1 lets the layer between them rise to 0, leaving the pair at 1 and 2. The numbers are
    // read on each call because other moves may have shifted them.
    const guint own = ges_layer_get_priority(track._pTrack);
    const guint effects = ges_layer_get_priority(track._pEffectLayer);
    if (effects > own)
        ges_timeline_move_layer(timeline, track._pEffectLayer, own);
    else if (effects + 1 < own)
        ges_timeline_move_layer(timeline, track._pEffectLayer, own - 1);
    return track._pEffectLayer;
}

// Where a span relative to its source falls on a clip of the given length.
GstClockTime spanPoint(std::int64_t at, GstClockTime length)
{
    // A span that begins before its source is cut to the source's start, which also makes the
    // unsigned casts below valid.
    if (at <= 0)
        return 0;
    // Comparing in units of 100 ns avoids overflow in the multiplication. It also snaps to the
    // true end: for a clip of 1,000,000,050 ns a stop of 10,000,000 gives the full length, not 50
    // ns less, so the effect still counts as covering the whole clip.
    if (static_cast<std::uint64_t>(at) >= length / kEffectNsPerUnit)
        return length;
    return static_cast<GstClockTime>(at) * kEffectNsPerUnit;
}

// Puts each effect of a source where its span calls for it: on the clip itself when it covers all
// of it, otherwise in an effect clip on the layer above. It can be run again after any change of
// span or clip.
void applyOnSource(TimelineTrackInterfaces& track, GESTrackType type, TimelineSourceInterfaces& source)
{
    for (auto& effect : source.effects) {
        // Span clips are rebuilt from nothing on each pass, since the source may have moved or
        // changed length. This comes before the check for a clip, so a source that lost its clip
        // leaves no span behind.
        dropSpanClip(*effect);
        if (!source._pSrc)
            continue;
        auto* clip = GES_TIMELINE_ELEMENT(source._pSrc);
        const GstClockTime length = ges_timeline_element_get_duration(clip);
        const GstClockTime from = spanPoint(effect->start, length);
        const GstClockTime to = spanPoint(effect->stop, length);
        if (from == 0 && to == length) {
            if (!effect->_pEffect)
                placeEffect(source, *effect);
            continue;
        }
        // The effect must leave the clip before it gets a span of its own, or it would go on
        // working over the whole source.
        dropClipEffect(source, *effect);
        const char* element = effectElement(*effect);
        // The effect layer is made only when there is something to put on it. An empty span, or
        // one that lies wholly past the end, has from equal to to and ends up with no GES object.
        GESLayer* layer = to > from && element ? effectLayerOf(track) : nullptr;
        if (!layer || (type != GES_TRACK_TYPE_VIDEO && type != GES_TRACK_TYPE_AUDIO))
            continue;
        // The first argument names the video effect and the second the audio one, so the group's
        // type decides which side is filled.
        GESEffectClip* span = type == GES_TRACK_TYPE_VIDEO ? ges_effect_clip_new(element, nullptr)
                                                           : ges_effect_clip_new(nullptr, element);
        if (!span)
            continue;
        gst_object_ref_sink(span);
        // The span is relative to the source, the clip to the timeline. A source at 2 s with an
        // effect from 20,000,000 to 50,000,000 units gives from 2 s and to 5 s, so the span clip
        // starts at 4 s and lasts 3 s.
        ges_timeline_element_set_start(GES_TIMELINE_ELEMENT(span), ges_timeline_element_get_start(clip) + from);
        ges_timeline_element_set_duration(GES_TIMELINE_ELEMENT(span), to - from);
        if (!ges_layer_add_clip(layer, GES_CLIP(span))) {
            gst_object_unref(span);
            continue;
        }
        // Has to follow the add: GES creates a clip's track elements when it joins a layer, and
        // before that there is no child to take the properties.
        applyEffectProperties(GES_TIMELINE_ELEMENT(span), effect->properties);
        effect->_pSpanClip = GES_CLIP(span);
    }
}

// Groups of other media map to the unknown type, for which applyOnSource makes no span clips; an
// effect over the whole clip is still placed.
GESTrackType trackTypeFor(const TimelineGroup& group)
{
    switch (group.GetMediaType()) {
    case MEDIA_VIDEO:
        return GES_TRACK_TYPE_VIDEO;
    case MEDIA_AUDIO:
        return GES_TRACK_TYPE_AUDIO;
    default:
        return GES_TRACK_TYPE_UNKNOWN;
    }
}

void spansOnGroup(TimelineGroup& group)
{
    for (unsigned t = 0; t < group.GetTrackCount(); ++t) {
        TimelineTrack* track = group.GetTrack(static_cast<int>(t));
        if (!track->Interfaces())
            continue;
        for (unsigned s = 0; s < track->GetSourceCount(); ++s) {
            // A source without a node has no clip and no effects, so there is nothing to place.
            if (TimelineSourceInterfaces* source = track->GetSource(static_cast<int>(s))->Interfaces())
                applyOnSource(*track->Interfaces(), trackTypeFor(group), *source);
        }
    }
}

} // namespace

// Puts the effect on the source's whole clip. False when there is no clip, no usable element, or
// the effect is on it already; that last check keeps repeated calls from stacking the same effect.
bool placeEffect(TimelineSourceInterfaces& source, TimelineEffectInterfaces& effect)
{
    if (!source._pSrc || effect._pEffect)
        return false;
    const char* element = effectElement(effect);
    if (!element)
        return false;
    GESEffect* node = ges_effect_new(element);
    if (!node)
        return false;
    // One reference belongs to the node and is released in dropClipEffect; the container takes its
    // own. On a failed add ours is the one to drop.
    gst_object_ref_sink(node);
    if (!ges_container_add(GES_CONTAINER(source._pSrc), GES_TIMELINE_ELEMENT(node))) {
        gst_object_unref(node);
        return false;
    }
    applyEffectProperties(GES_TIMELINE_ELEMENT(node), effect.properties);
    effect._pEffect = GES_TRACK_ELEMENT(node);
    return true;
}

void dropSpanClip(TimelineEffectInterfaces& effect)
{
    if (!effect._pSpanClip)
        return;
    // Getting the layer returns a new reference, hence the unref after the removal. A clip already
    // off its layer gives null, and then only the node's reference is released.
    if (GESLayer* layer = ges_clip_get_layer(effect._pSpanClip)) {
        ges_layer_remove_clip(layer, effect._pSpanClip);
        gst_object_unref(layer);
    }
    gst_object_unref(effect._pSpanClip);
    effect._pSpanClip = nullptr;
}

void applyEffectSpans(Timeline& timeline)
{
    spansOnGroup(timeline.GetVideoGroup());
    spansOnGroup(timeline.GetAudioGroup());
    for (unsigned i = 0; i < timeline.GetGroupCount(); ++i)
        spansOnGroup(*timeline.GetGroup(static_cast<int>(i)));
}

namespace {

// Finds the GES transition type for a node, or -1 when the table has no entry or no type matches,
// which tells applyOnTrack to leave the clips as they are.
int transitionType(const TimelineTransInterfaces& trans)
{
    const ElementEntry* entry = transitionEntry(trans.clsid);
    if (!entry)
        return -1;
    // The reference keeps the enum class, and the values found in it, alive until the unref below.
    GEnumClass* types = static_cast<GEnumClass*>(g_type_class_ref(GES_VIDEO_STANDARD_TRANSITION_TYPE_TYPE));
    int type = -1;
    // For "smpte" the type is the MaskNum parameter, taken only if GES has an enum value with that
    // number. The other table entries name the type directly by its enum nick, such as
    // "crossfade".
    if (std::string(entry->element) == "smpte") {
        for (const PropertyEntry& property : trans.properties) {
            if (property.name == "MaskNum" && std::holds_alternative<std::int32_t>(property.value)) {
                if (g_enum_get_value(types, std::get<std::int32_t>(property.value)))
                    type = std::get<std::int32_t>(property.value);
            }
        }
    } else if (GEnumValue* value = g_enum_get_value_by_nick(types, entry->element)) {
        type = value->value;
    }
    g_type_class_unref(types);
    return type;
}

// Creates no transition clips. GES makes those where sources overlap, once TimelineTrans::Init has
// switched that on for the layer; this sets the type on the ones within each node's span. Where
// two spans touch the same clip, the later one in the track's list wins.
void applyOnTrack(TimelineTrack& track)
{
    TimelineTrackInterfaces* intf = track.Interfaces();
    if (!intf || !intf->_pTrack)
        return;
    for (unsigned i = 0; i < track.GetTransitionCount(); ++i) {
        const TimelineTransInterfaces* trans = track.GetTransition(static_cast<int>(i))->Interfaces();
        const int type = trans ? transitionType(*trans) : -1;
        if (type < 0)
            continue;
        // Negative times are raised to 0 before the cast, as an unsigned time would turn them into
        // a huge one.
        const GstClockTime start
            = static_cast<GstClockTime>(std::max<std::int64_t>(0, trans->start)) * kTransitionNsPerUnit;
        const GstClockTime stop
            = static_cast<GstClockTime>(std::max<std::int64_t>(0, trans->stop)) * kTransitionNsPerUnit;
        // The list comes with a reference on each clip, so both the list and the references are
        // released after the loop.
        GList* clips = ges_layer_get_clips(intf->_pTrack);
        for (GList* item = clips; item; item = item->next) {
            if (!GES_IS_TRANSITION_CLIP(item->data))
                continue;
            auto* element = GES_TIMELINE_ELEMENT(item->data);
            const GstClockTime clipStart = ges_timeline_element_get_start(element);
            const GstClockTime clipEnd = clipStart + ges_timeline_element_get_duration(element);
            // Any overlap is enough, but touching ends do not count. For a span of 1 s to 2 s, a
            // clip from 1.5 s to 2.5 s is set and one from 2 s to 3 s is not.
            if (clipStart < stop && clipEnd > start)
                g_object_set(item->data, "vtype", type, nullptr);
        }
        g_list_free_full(clips, gst_object_unref);
    }
}

void applyOnGroup(TimelineGroup& group)
{
    for (unsigned i = 0; i < group.GetTrackCount(); ++i)
        applyOnTrack(*group.GetTrack(static_cast<int>(i)));
}

} // namespace

// The built-in groups are reached through their own getters, the others by index; applyEffectSpans
// walks them in the same order.
void applyTransitions(Timeline& timeline)
{
    applyOnGroup(timeline.GetVideoGroup());
    applyOnGroup(timeline.GetAudioGroup());
    for (unsigned i = 0; i < timeline.GetGroupCount(); ++i)
        applyOnGroup(*timeline.GetGroup(static_cast<int>(i)));
}

} // namespace detail

// --- transitions ---------------------------------------------------------

TimelineTrans::TimelineTrans() = default;

TimelineTrans::TimelineTrans(const char* clsid)
    : _clsid(GuidFromText(clsid))
{ }

TimelineTrans::TimelineTrans(const GUID& clsid)
    : _clsid(clsid)
{ }

TimelineTrans::~TimelineTrans() = default;

// Unlike an effect's node, this one is not listed anywhere by Init; AddTransition stores the whole
// object in the track. The track must already have its GES layer, or Init fails.
bool TimelineTrans::Init(const TimelineTrack* track, const TimelineTrans* templateTrans)
{
    const TimelineGroup* group = track ? track->GetGroup() : nullptr;
    const Timeline* timeline = group ? group->GetTimeline() : nullptr;
    if (!timeline || !timeline->Interfaces())
        return false;
    _intf.reset();
    const TimelineTrackInterfaces* trackIntf = track->Interfaces();
    if (!trackIntf || !trackIntf->_pTrack)
        return false;
    // Overlapping sources of this track now blend into each other.
    ges_layer_set_auto_transition(trackIntf->_pTrack, TRUE);
    _intf = std::make_shared<TimelineTransInterfaces>();
    _track = track;
    // The result is not passed on: a template of a kind the table lacks still leaves a ready node,
    // just without its kind and parameters.
    if (templateTrans)
        templateTrans->_ApplyPropertyTo(*this);
    return true;
}

// Records the span, here in timeline time and not relative to a source. applyTransitions reads it
// later.
bool TimelineTrans::SetStartStop(std::int64_t start, std::int64_t stop)
{
    if (!_intf)
        return false;
    _intf->start = start;
    _intf->stop = stop;
    return true;
}

bool TimelineTrans::GetStartStop(std::int64_t& start, std::int64_t& stop)
{
    if (!_intf)
        return false;
    start = _intf->start;
    stop = _intf->stop;
    return true;
}

bool TimelineTrans::SetCutsOnly(bool cutsOnly)
{
    if (!_intf)
        return false;
    _intf->cutsOnly = cutsOnly;
    return true;
}

// Without a node this gives false, the same answer as for a transition that is not cuts only.
bool TimelineTrans::GetCutsOnly() const
{
    return _intf && _intf->cutsOnly;
}

bool TimelineTrans::SetCutPoint(std::int64_t cutPoint)
{
    if (!_intf)
        return false;
    _intf->cutPoint = cutPoint;
    return true;
}

std::int64_t TimelineTrans::GetCutPoint() const
{
    return _intf ? _intf->cutPoint : 0;
}

// The kind is checked before anything is written, so a refused template leaves the target's node
// and id untouched. Otherwise it works as for effects: clear, then let the template's own hook
// fill the list.
bool TimelineTrans::_ApplyPropertyTo(TimelineTrans& target) const
{
    if (!target._intf)
        return false;
    // A kind without a like transition here is refused as an unknown one.
    if (!detail::transitionEntry(_clsid)) {
        Log("[TimelineTrans] SetSubObjectGUID error: 0x%08X\n", 0x80040154u);
        return false;
    }
    target._intf->clsid = _clsid;
    target._clsid = _clsid;
    target._intf->properties.clear();
    PropertySetter setter{&target._intf->properties};
    _OnApplyPropertyParams(&setter);
    return true;
}

bool TimelineTrans::_OnApplyPropertyParams(PropertySetter*) const
{
    return true;
}

std::vector<PropertyEntry> TimelineTrans::Parameters() const
{
    std::vector<PropertyEntry> entries;
    PropertySetter setter{&entries};
    _OnApplyPropertyParams(&setter);
    return entries;
}

// Fills the list once, with the lock held over both the check and the filling, so two threads
// cannot fill it twice. If nothing proves usable the list stays empty, and the next call probes
// again.
void TimelineTrans::PrepareTransList()
{
    std::lock_guard lock(g_transListLock);
    if (!transList().empty())
        return;
    Log("Preparing transition list:\n");
    // GES's transitions stand on the compositor and, for the wipes, smptealpha.
    const bool mixing = detail::elementInstalled("compositor");
    // Wipes need both elements, so wipes being true implies that mixing is true.
    const bool wipes = mixing && detail::elementInstalled("smptealpha");
    // These are the ids that IsAvailable can accept. Those of TimelineTransKey and
    // TimelineTransPixelate are not among them, so for these two it answers false.
    static const char* const kIds[]
        = {"{DE75D012-7A65-11D2-8CEA-00A0C9441E20}", "{BB44391D-6ABD-422F-9E2E-385C9DFF51FC}",
            "{16B280C5-EE70-11D1-9066-00C04FD9189D}", "{2E7700B7-27C4-437F-9FBF-1E8BE2817566}",
            "{F7F4A1B6-8E87-452F-A2D7-3077F508DBC0}", "{D1C5A1E7-CC47-4E32-BDD2-4B3C5FC50AF5}",
            "{F088DE73-BDD0-4E3C-81F8-6D32F4FE9D28}", "{5AE1DAE0-1461-11D2-A484-00C04F8EFB69}",
            "{9A4A4A51-FB3A-4F4B-9B57-A2912A289769}", "{4A03DCB9-6E17-4A39-8845-4EE7DC5331A5}",
            "{23E26328-3928-40F2-95E5-93CAD69016EB}", "{B3EE7802-8224-4787-A1EA-F0DE16DEABD3}"};
    for (const char* id : kIds) {
        const detail::ElementEntry* entry = detail::transitionEntry(GuidFromText(id));
        if (!entry)
            continue;
        const std::string kind = entry->element;
        // The two fades need just the compositor; any other kind is treated as a wipe.
        const bool usable = kind == "crossfade" || kind == "fade-in" ? mixing : wipes;
        if (!usable)
            continue;
        transList().push_back(GuidFromText(id));
        Log("%s - %s\n", id, entry->graphName);
    }
}

bool TimelineTrans::IsAvailable() const
{
    // Must come before the lock is taken: PrepareTransList locks the same mutex, which is not
    // recursive, and would otherwise deadlock.
    PrepareTransList();
    std::lock_guard lock(g_transListLock);
    for (const GUID& id : transList()) {
        if (id == _clsid)
            return true;
    }
    return false;
}

// The index is the count before the push, so it is where the new transition lands. If Init fails
// the list is unchanged and -1 is returned.
int TimelineTrack::AddTransition(const TimelineTrans& templateTrans, std::int64_t start, std::int64_t stop)
{
    const int index = static_cast<int>(GetTransitionCount());
    auto transition = std::make_unique<TimelineTrans>();
    if (!transition->Init(this, &templateTrans))
        return -1;
    transition->SetStartStop(start, stop);
    _transitions->push_back(std::move(transition));
    return index;
}

// --- the transition kinds -------------------------------------------------

TimelineTransWipe::TimelineTransWipe(WipeTransEnum type)
    : TimelineTrans("{DE75D012-7A65-11D2-8CEA-00A0C9441E20}")
    , _wipeType(type)
{ }

bool TimelineTransWipe::SetBorderWidth(long width)
{
    _borderWidth = static_cast<std::int32_t>(width);
    return true;
}

bool TimelineTransWipe::SetBorderColor(unsigned long colour)
{
    _borderColor = static_cast<std::uint32_t>(colour);
    return true;
}

bool TimelineTransWipe::SetBorderSoftness(long softness)
{
    _borderSoftness = static_cast<std::int32_t>(softness);
    return true;
}

bool TimelineTransWipe::_OnApplyPropertyParams(PropertySetter* setter) const
{
    if (!setter)
        return false;
    // This is the entry transitionType reads to pick the wipe, and it must be a 32-bit integer to
    // be recognised there.
    SetProperty(setter, "MaskNum", static_cast<std::int32_t>(_wipeType));
    SetProperty(setter, "BorderWidth", _borderWidth);
    // The border colour is kept as the caller gave it and converted only on the way out;
    // TimelineTransKey converts its colour already in the setter.
    SetProperty(setter, "BorderColor", static_cast<std::int32_t>(ToPlatformColor(_borderColor)));
    SetProperty(setter, "BorderSoftness", _borderSoftness);
    return true;
}

TimelineTransCompositor::TimelineTransCompositor()
    : TimelineTrans("{BB44391D-6ABD-422F-9E2E-385C9DFF51FC}")
{ }

bool TimelineTransCompositor::SetSourcePos(int x, int y, int width, int height)
{
    _srcX = x;
    _srcY = y;
    _srcWidth = width;
    _srcHeight = height;
    return true;
}

bool TimelineTransCompositor::SetTargetPos(int x, int y, int width, int height)
{
    _dstX = x;
    _dstY = y;
    _dstWidth = width;
    _dstHeight = height;
    return true;
}

bool TimelineTransCompositor::_OnApplyPropertyParams(PropertySetter* setter) const
{
    if (!setter)
        return false;
    // The target rectangle goes out under the plain names and the source rectangle under those
    // starting with Src.
    SetProperty(setter, "Width", _dstWidth);
    SetProperty(setter, "Height", _dstHeight);
    SetProperty(setter, "OffsetX", _dstX);
    SetProperty(setter, "OffsetY", _dstY);
    SetProperty(setter, "SrcWidth", _srcWidth);
    SetProperty(setter, "SrcHeight", _srcHeight);
    SetProperty(setter, "SrcOffsetX", _srcX);
    SetProperty(setter, "SrcOffsetY", _srcY);
    return true;
}

TimelineTransKey::TimelineTransKey()
    : TimelineTrans("{C5B19592-145E-11D3-9F04-006008039E37}")
{ }

bool TimelineTransKey::SetKeyType(KeyTransEnum type)
{
    return setInRange(_keyType, type, 0, 4);
}

bool TimelineTransKey::SetHue(int hue)
{
    return setInRange(_hue, hue, 0, 360);
}

bool TimelineTransKey::SetInvert(bool invert)
{
    _invert = invert;
    return true;
}

bool TimelineTransKey::SetLuminance(int luminance)
{
    return setInRange(_luminance, luminance, 0, 100);
}

// Refuses anything above 24 bits. The colour is kept in a signed 64-bit field, where a negative
// number can stand for no colour without colliding with a real one.
bool TimelineTransKey::SetKeyColor(unsigned long colour)
{
    if (colour > 0xFFFFFF)
        return false;
    _keyColor = static_cast<std::int64_t>(ToPlatformColor(colour));
    return true;
}

bool TimelineTransKey::SetSimilarity(int similarity)
{
    return setInRange(_similarity, similarity, 0, 100);
}

bool TimelineTransKey::_OnApplyPropertyParams(PropertySetter* setter) const
{
    if (!setter)
        return false;
    SetProperty(setter, "KeyType", _keyType);
    SetProperty(setter, "Invert", static_cast<std::int32_t>(_invert ? 1 : 0));
    // A negative hue, luminance, colour or similarity is left out. The setters admit nothing below
    // 0, so a negative can only be the value the object began with.
    if (_hue >= 0)
        SetProperty(setter, "Hue", _hue);
    if (_luminance >= 0)
        SetProperty(setter, "Luminance", _luminance);
    if (_keyColor >= 0)
        SetProperty(setter, "RGB", static_cast<std::int32_t>(_keyColor));
    if (_similarity >= 0)
        SetProperty(setter, "Similarity", _similarity);
    return true;
}

TimelineTransFade::TimelineTransFade()
    : TimelineTrans("{16B280C5-EE70-11D1-9066-00C04FD9189D}")
{ }

bool TimelineTransFade::SetOverlap(double overlap)
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (!(overlap >= 0.1 && overlap <= 1.0))
        return false;
    _overlap = overlap;
    return true;
}

bool TimelineTransFade::_OnApplyPropertyParams(PropertySetter* setter) const
{
    if (!setter)
        return false;
    // Tested again because the field's first value did not pass through SetOverlap.
    if (_overlap >= 0.1 && _overlap <= 1.0)
        SetProperty(setter, "Overlap", _overlap);
    return true;
}

TimelineTransPixelate::TimelineTransPixelate()
    : TimelineTrans("{4CCEA634-FBE0-11D1-906A-00C04FD9189D}")
{ }

bool TimelineTransPixelate::SetMaxSquare(unsigned maxSquare)
{
    // A refused size returns false and the earlier one stays in force.
    return setInRange(_maxSquare, maxSquare, 2, 50);
}

bool TimelineTransPixelate::_OnApplyPropertyParams(PropertySetter* setter) const
{
    if (!setter)
        return false;
    setPropertyInRange(setter, "MaxSquare", _maxSquare, 2, 50);
    return true;
}

TimelineTransRandomBars::TimelineTransRandomBars()
    : TimelineTrans("{2E7700B7-27C4-437F-9FBF-1E8BE2817566}")
{ }

bool TimelineTransRandomBars::SetOrientation(bool horizontal)
{
    _horizontal = horizontal;
    return true;
}

bool TimelineTransRandomBars::_OnApplyPropertyParams(PropertySetter* setter) const
{
    if (!setter)
        return false;
    SetProperty(setter, "Orientation", std::string(_horizontal ? "horizontal" : "vertical"));
    return true;
}

TimelineTransRandomDissolve::TimelineTransRandomDissolve()
    : TimelineTrans("{F7F4A1B6-8E87-452F-A2D7-3077F508DBC0}")
{ }

TimelineTransSlide::TimelineTransSlide()
    : TimelineTrans("{D1C5A1E7-CC47-4E32-BDD2-4B3C5FC50AF5}")
{ }

bool TimelineTransSlide::SetBands(unsigned bands)
{
    return setInRange(_bands, bands, 1, 100);
}

bool TimelineTransSlide::_OnApplyPropertyParams(PropertySetter* setter) const
{
    if (!setter)
        return false;
    setPropertyInRange(setter, "Bands", _bands, 1, 100);
    return true;
}

TimelineTransStretch::TimelineTransStretch()
    : TimelineTrans("{F088DE73-BDD0-4E3C-81F8-6D32F4FE9D28}")
{ }

bool TimelineTransStretch::SetStyle(TransStretchStyle style)
{
    return setInRange(_style, style, 1, 3);
}

bool TimelineTransStretch::_OnApplyPropertyParams(PropertySetter* setter) const
{
    if (!setter)
        return false;
    // The order follows the style numbers, which start at 1: style 2 reads entry 1, "SPIN". The
    // range check keeps the index inside the table, so widening the range in SetStyle needs an
    // entry here as well.
    static const char* const kStyles[] = {"HIDE", "SPIN", "PUSH"};
    if (inRange(_style, 1, 3))
        SetProperty(setter, "StretchStyle", std::string(kStyles[_style - 1]));
    return true;
}

TimelineTransWheel::TimelineTransWheel()
    : TimelineTrans("{5AE1DAE0-1461-11D2-A484-00C04F8EFB69}")
{ }

bool TimelineTransWheel::SetSpokes(unsigned spokes)
{
    return setInRange(_spokes, spokes, 2, 20);
}

bool TimelineTransWheel::_OnApplyPropertyParams(PropertySetter* setter) const
{
    if (!setter)
        return false;
    setPropertyInRange(setter, "spokes", _spokes, 2, 12);
    return true;
}

TimelineTransBlinds::TimelineTransBlinds()
    : TimelineTrans("{9A4A4A51-FB3A-4F4B-9B57-A2912A289769}")
{ }

bool TimelineTransBlinds::SetBands(unsigned bands)
{
    return setInRange(_bands, bands, 1, 100);
}

bool TimelineTransBlinds::SetDirection(TransDirectionEnum direction)
{
    return setInRange(_direction, direction, 1, 4);
}

bool TimelineTransBlinds::_OnApplyPropertyParams(PropertySetter* setter) const
{
    if (!setter)
        return false;
    // Direction numbers start at 1, so 1 gives "up" and 3 gives "left". The table and the bounds 1
    // to 4 have to change together.
    static const char* const kDirections[] = {"up", "down", "left", "right"};
    setPropertyInRange(setter, "Bands", _bands, 1, 100);
    if (inRange(_direction, 1, 4))
        SetProperty(setter, "Direction", std::string(kDirections[_direction - 1]));
    return true;
}

TimelineTransGrid::TimelineTransGrid(const char* clsid)
    : TimelineTrans(clsid)
{ }

// Each axis is judged on its own and the answer is true either way: a call with 0 and 20 keeps the
// old x and sets y to 20. A caller cannot tell from the result that a value was refused.
bool TimelineTransGrid::SetGridSize(unsigned x, unsigned y)
{
    if (inRange(x, 1, 100))
        _gridSizeX = x;
    if (inRange(y, 1, 100))
        _gridSizeY = y;
    return true;
}

bool TimelineTransGrid::_OnApplyPropertyParams(PropertySetter* setter) const
{
    if (!setter)
        return false;
    setPropertyInRange(setter, "GridSizeX", _gridSizeX, 1, 100);
    setPropertyInRange(setter, "GridSizeY", _gridSizeY, 1, 100);
    return true;
}

TimelineTransSpiral::TimelineTransSpiral()
    : TimelineTransGrid("{4A03DCB9-6E17-4A39-8845-4EE7DC5331A5}")
{ }

TimelineTransZigZag::TimelineTransZigZag()
    : TimelineTransGrid("{23E26328-3928-40F2-95E5-93CAD69016EB}")
{ }

TimelineTransCheckerBoard::TimelineTransCheckerBoard()
    : TimelineTrans("{B3EE7802-8224-4787-A1EA-F0DE16DEABD3}")
{ }

// Takes the axes separately, like SetGridSize, but from 2 to 12: with 13 and 4 the old x stays, y
// becomes 4, and the result is still true.
bool TimelineTransCheckerBoard::SetSquares(unsigned x, unsigned y)
{
    if (inRange(x, 2, 12))
        _squaresX = x;
    if (inRange(y, 2, 12))
        _squaresY = y;
    return true;
}

bool TimelineTransCheckerBoard::_OnApplyPropertyParams(PropertySetter* setter) const
{
    if (!setter)
        return false;
    setPropertyInRange(setter, "SquaresX", _squaresX, 2, 12);
    setPropertyInRange(setter, "SquaresY", _squaresY, 2, 12);
    return true;
}

} // namespace Plexum
