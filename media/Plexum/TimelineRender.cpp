/*
 * Renders a timeline through the GES pipeline that the timeline holds: as a preview in a window,
 * as an uncompressed AVI, or encoded to a file, a window or both, as the records ask. Constructing
 * a renderer resets that pipeline, so renderers on one timeline share it. SetRenderRange hangs a
 * range on the pipeline as object data, and Play or WriteFile seeks to it before the output runs.
 * Render commits the timeline and comes before Play; GraphRender also needs SetRenderParameters
 * before that. Encoders appear later, when encodebin builds them, and a signal hook configures
 * them then.
 */
#include "media/Plexum/TimelineRender.h"
#include "media/Plexum/Conversions.h"
#include "media/Plexum/ElementTable.h"
#include "media/Plexum/Pipeline.h"
#include "media/Plexum/Runtime.h"
#include "media/Plexum/TimelineInternal.h"

#include "compat/win/AtomicFile.h"
#include "compat/win/TextCodec.h"

#include <ges/ges.h>
#include <gst/pbutils/encoding-profile.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Plexum {

namespace {

constexpr unsigned kInvalidSubtype = 0x80040201;
// Appears in log lines; the callers get a plain false.
constexpr unsigned kRenderFail = 0x80004005;

// Room for a render: the timeline's length several times over, and a start.
std::int64_t renderLimitMs(const Timeline* timeline)
{
    // The duration counts 100-nanosecond units and the division drops a part second. A timeline of
    // 300000000 units is 30 seconds and gets 60000 + 300000 = 360000 ms, six minutes; a null or
    // empty one gets one minute.
    const std::int64_t seconds = timeline ? timeline->GetDuration() / 10000000 : 0;
    return 60000 + seconds * 10000;
}

// Gives null for a missing timeline, missing interfaces or a missing engine, so callers need one
// check. The pointer is borrowed and goes stale when the engine is reset: ask again after that.
GESPipeline* engineOf(Timeline* timeline)
{
    TimelineInterfaces* intf = timeline ? timeline->Interfaces() : nullptr;
    return intf ? intf->_pRenderEngine : nullptr;
}

constexpr const char* kRangeKey = "plexum-render-range";

struct RenderRange
{
    // SetRenderRange lets in 0 <= start < stop, with start at most kMaxRangeUnits, so start * 100
    // fits 64 bits. The stop may be larger and is dealt with at the seek.
    std::int64_t start, stop; // 100-nanosecond units
};

// The most 100-nanosecond units a time in nanoseconds can count.
constexpr std::int64_t kMaxRangeUnits = G_MAXINT64 / 100;

// Holds back the timeline's output until the seek to the range has flushed
// it: a muxer that took the preroll's start loses its segment in the flush.
struct RangeGate
{
    // Guards waiting and the outputs' seen flags, which streaming threads and the thread that
    // starts the engine both change.
    std::mutex lock;
    std::condition_variable offered;
    int waiting = 0; // outputs that have not offered data yet
};

// One per source pad of the timeline, owned by that pad's probe, which deletes it when removed.
// The shared pointer keeps the gate alive for probes that are still there after seekToRenderRange
// has returned.
struct GatedOutput
{
    std::shared_ptr<RangeGate> gate;
    bool seen = false;
};

// Runs on the streaming threads. Data is dropped until the seek's flush comes past; the probe then
// takes itself off, so the first buffer after the seek goes through.
GstPadProbeReturn holdUntilFlushed(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* output = static_cast<GatedOutput*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & (GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST)) {
        std::lock_guard guard(output->gate->lock);
        // An output counts once: its second and later buffers are dropped too but leave waiting
        // alone.
        if (!output->seen) {
            output->seen = true;
            --output->gate->waiting;
            output->gate->offered.notify_all();
        }
        return GST_PAD_PROBE_DROP;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    // Flush-start passes and the probe stays; flush-stop marks the end of the old data. Removing
    // the probe still lets the event itself travel on.
    return event && GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP ? GST_PAD_PROBE_REMOVE : GST_PAD_PROBE_OK;
}

// The timeline holds a seek back until every track reports it done, but a
// track the engine left out (sound that is not encoded) stays down and never
// reports: it is counted done before the seek goes out.
void settleIdleTracks(GESTimeline* timeline)
{
    GList* tracks = ges_timeline_get_tracks(timeline);
    for (GList* item = tracks; item; item = item->next) {
        auto* track = GST_ELEMENT(item->data);
        GstPad* pad = ges_timeline_get_pad_for_track(timeline, GES_TRACK(track));
        GstState state = GST_STATE_NULL;
        // A timeout of zero reads the state as it is now; waiting on a track that stays down would
        // gain nothing.
        gst_element_get_state(track, &state, nullptr, 0);
        // A linked pad belongs to a track that will answer for itself, and so does a track already
        // paused; faking its messages would count it done too early.
        if (pad && !gst_pad_is_linked(pad) && state < GST_STATE_PAUSED) {
            // The pair goes out in this order, begun and then done, so the timeline sees a
            // complete seek for the idle track.
            for (const char* name : {"NleCompositionStartUpdate", "NleCompositionUpdateDone"}) {
                gst_element_post_message(track,
                    gst_message_new_element(
                        GST_OBJECT(track), gst_structure_new(name, "reason", G_TYPE_STRING, "Seek", nullptr)));
            }
        }
    }
    // The list comes with a reference to each track, and both are released here.
    g_list_free_full(tracks, gst_object_unref);
}

// Starts the engine paused on the range it was given, if any: false when the
// timeline does not come up or will not seek.
bool seekToRenderRange(GESPipeline* engine, std::string& error)
{
    const auto* range = static_cast<const RenderRange*>(g_object_get_data(G_OBJECT(engine), kRangeKey));
    if (!range)
        return true;
    GESTimeline* timeline = nullptr;
    // g_object_get adds a reference, which is dropped once the seek is over.
    g_object_get(engine, "timeline", &timeline, nullptr);
    if (!timeline) {
        error = "no timeline";
        return false;
    }
    auto gate = std::make_shared<RangeGate>();
    std::vector<std::pair<GstPad*, gulong>> probes;
    std::vector<GatedOutput*> outputs; // alive until their probes go
    GstIterator* pads = gst_element_iterate_src_pads(GST_ELEMENT(timeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
        auto* pad = GST_PAD(g_value_get_object(&item));
        // Counted before the probe goes on, so an output's first buffer cannot lower the count
        // before its own share is in it.
        ++gate->waiting;
        auto* output = new GatedOutput{gate};
        outputs.push_back(output);
        const gulong id = gst_pad_add_probe(pad,
            static_cast<GstPadProbeType>(
                GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
            holdUntilFlushed, output, [](gpointer p) { delete static_cast<GatedOutput*>(p); });
        // Takes its own reference, because resetting the iterator's value below releases the one
        // it held. The cleanup loop at the end gives it back.
        probes.emplace_back(GST_PAD(gst_object_ref(pad)), id);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(pads);

    bool sought = false;
    if (probes.empty()) {
        error = "the timeline has no outputs";
    } else if (gst_element_set_state(GST_ELEMENT(engine), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        error = "the engine did not pause";
    } else {
        // Held while the outputs are checked, so that none can offer its first buffer between the
        // look at seen and the change to waiting.
        std::unique_lock guard(gate->lock);
        // The engine links the tracks its output takes on the way up; the
        // others send nothing to wait for.
        int unlinked = 0;
        for (std::size_t i = 0; i < probes.size(); ++i) {
            // An output that has already offered data was taken off the count by its probe;
            // checking seen first keeps it from being subtracted twice.
            if (!outputs[i]->seen && !gst_pad_is_linked(probes[i].first)) {
                ++unlinked;
                outputs[i]->seen = true;
                --gate->waiting;
                // No flush comes to take its probe off: it would drop what
                // the next pipeline sends.
                gst_pad_remove_probe(probes[i].first, probes[i].second);
                // Removing the probe has deleted outputs[i], which must not be read from here on.
                // The zero tells the cleanup loop that there is no probe left to remove.
                probes[i].second = 0;
            }
        }
        // Waiting releases the lock so the probes can count down. The condition is tested first,
        // so outputs that all arrived before this point cause no wait; after 30 seconds the
        // attempt is given up.
        const bool up = gate->offered.wait_for(guard, std::chrono::seconds(30), [&] { return gate->waiting <= 0; });
        // Probes take this lock for the buffers they drop, so holding it through the seek could
        // block the very threads the flush has to get past.
        guard.unlock();
        if (up)
            settleIdleTracks(timeline);
        // A stop past what nanoseconds count is the end (-1).
        const gint64 stop = range->stop > kMaxRangeUnits ? -1 : static_cast<gint64>(range->stop) * 100;
        // No seek is tried when the outputs did not come up. The flush is what takes the probes
        // off, and the accurate flag asks for the exact position, not a nearby key frame. Units
        // become nanoseconds: a start of 50000000 is 5 seconds, sent as 5000000000.
        sought = up
            && gst_element_seek(GST_ELEMENT(engine), 1.0, GST_FORMAT_TIME,
                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
                static_cast<gint64>(range->start) * 100, GST_SEEK_TYPE_SET, stop);
        // Each its own text: the log then says which step failed.
        if (!up)
            error = "the timeline's outputs did not come up";
        else if (!sought)
            error = "the seek to the range was refused (" + std::to_string(probes.size()) + " outputs, "
                + std::to_string(unlinked) + " not linked)";
    }
    gst_object_unref(timeline);
    if (!sought)
        gst_element_set_state(GST_ELEMENT(engine), GST_STATE_NULL);
    // A probe that saw its flush is gone already; the others go now.
    for (auto& [pad, id] : probes) {
        // After a good seek the remaining probes are left for the flush to remove. After a failure
        // the engine has been set to NULL first, so no data is flowing when they come off.
        if (!sought && id != 0)
            gst_pad_remove_probe(pad, id);
        gst_object_unref(pad);
    }
    return sought;
}

// A stopped pipeline plays from its start: one with a range is sought to it
// first. False when the range cannot be reached.
bool cueRenderRange(GstElement* graph, const char* who)
{
    // Any other graph has no range to reach and may play as it is.
    if (!graph || !GES_IS_PIPELINE(graph))
        return true;
    GstState state = GST_STATE_NULL;
    // The zero timeout means a state change still under way is not waited for.
    gst_element_get_state(graph, &state, nullptr, 0);
    if (state > GST_STATE_READY)
        return true; // paused on the way: it goes on from where it is
    std::string error;
    if (seekToRenderRange(GES_PIPELINE(graph), error))
        return true;
    Log("[%s] Play, SetRenderRange error: 0x%08X (%s)\n", who, 0x80004005u, error.c_str());
    return false;
}

// One row of the codec table. Render pins the encoder by its factory name, and onElementAdded
// later finds the element by the same name, so the two have to agree.
struct CodecChoice
{
    const char* encoder;
    const char* decoder;
    const char* caps;
    const char* graphName;
    // When false, onElementAdded does not push the record's parameters onto the encoder.
    bool setParameters;
};

// The codec switch: encoder, decoder, the stream's caps and its name.
const CodecChoice* codecChoice(CodecEnum codec)
{
    static const CodecChoice kH263{
        "avenc_h263", "avdec_h263", "video/x-h263, variant=(string)itu", "H263 Encoder", true};
    static const CodecChoice kMpeg4{"avenc_mpeg4", "avdec_mpeg4",
        "video/mpeg, mpegversion=(int)4, systemstream=(boolean)false", "M4V Encoder", true};
    static const CodecChoice kMjpeg{"jpegenc", "jpegdec", "image/jpeg", "MJPEG Encoder", false};
    static const CodecChoice kAmr{
        "amrnbenc", "amrnbdec", "audio/AMR, rate=(int)8000, channels=(int)1", "AMR-NB Encoder", true};
    static const CodecChoice kAac{"avenc_aac", "avdec_aac", "audio/mpeg, mpegversion=(int)4", "AAC-LC Encoder", false};
    switch (codec) {
    case CODEC_H263:
        return &kH263;
    case CODEC_MPEG4:
        return &kMpeg4;
    case CODEC_MJPEG:
        return &kMjpeg;
    case CODEC_AMR_NB:
        return &kAmr;
    case CODEC_AAC_LC:
        return &kAac;
    // CODEC_NONE ends up here along with unknown values, so Render compares with CODEC_NONE itself
    // to tell no stream from a codec it cannot make.
    default:
        return nullptr;
    }
}

GstCaps* capsFrom(const char* text)
{
    // The caller owns the result and has to unref it.
    return gst_caps_from_string(text);
}

// The picture size a video record asks for; false for a custom size of nothing.
bool pictureSize(const VIDEO_CFG& video, int& width, int& height)
{
    switch (video.m_format) {
    case VIDEO_FORMAT_SQCIF:
        width = 128, height = 96;
        return true;
    case VIDEO_FORMAT_QCIF:
        width = 176, height = 144;
        return true;
    case VIDEO_FORMAT_CIF:
        width = 352, height = 288;
        return true;
    case VIDEO_FORMAT_4CIF:
        width = 704, height = 576;
        return true;
    // Formats without a fixed size take the record's own. Width and height are written even when
    // the answer is false, so they should not be used then.
    default:
        width = video.m_width;
        height = video.m_height;
        return width > 0 && height > 0;
    }
}

bool anyAudibleSource(const Timeline& timeline)
{
    const AudioTimelineGroup& audio = timeline.GetAudioGroup();
    // Muting the group outweighs its sources. Past this check one unmuted source on any track is
    // enough, and a group without tracks or sources counts as silent.
    if (audio.GetMuted())
        return false;
    for (unsigned t = 0; t < audio.GetTrackCount(); ++t) {
        const TimelineTrack* track = audio.GetTrack(static_cast<int>(t));
        for (unsigned s = 0; s < track->GetSourceCount(); ++s) {
            if (!track->GetSource(static_cast<int>(s))->GetMuted())
                return true;
        }
    }
    return false;
}

// Gives the render pipeline a file to write: false when it refuses.
bool setRenderProfile(GESPipeline* engine, const std::string& path, GstEncodingProfile* profile)
{
    // Null when the path cannot be turned into a URI; the call below is then skipped, and g_free
    // accepts null.
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    const bool set = uri && ges_pipeline_set_render_settings(engine, uri, profile);
    g_free(uri);
    return set;
}

} // namespace

// --- the renderer base ---------------------------------------------------

TimelineRenderer::TimelineRenderer(Timeline* timeline)
    : _timeline(timeline)
{
    // Gives the new renderer a fresh engine. Whatever was attached to the former one, such as a
    // range, does not carry over, so the range is set after construction.
    if (_timeline && _timeline->Interfaces())
        _timeline->Interfaces()->ResetRenderEngine();
}

TimelineRenderer::~TimelineRenderer() = default;

bool TimelineRenderer::SetRenderRange(std::int64_t start, std::int64_t stop)
{
    GESPipeline* engine = engineOf(_timeline);
    // Without an engine there is nothing to hang the range on. An empty or reversed range is
    // refused, as is a start whose nanoseconds would overflow; a stop that is too large is
    // accepted and means the end.
    if (!engine || start < 0 || stop <= start || start > kMaxRangeUnits)
        return false;
    // The range is played by seeking the engine before it runs.
    g_object_set_data_full(G_OBJECT(engine), kRangeKey, new RenderRange{start, stop},
        [](gpointer range) { delete static_cast<RenderRange*>(range); });
    return true;
}

// --- preview -------------------------------------------------------------

TimelinePreview::TimelinePreview(Timeline* timeline)
    : TimelineRenderer(timeline)
{ }

TimelinePreview::~TimelinePreview()
{
    dropPipeline();
}

bool TimelinePreview::Render(HWND window)
{
    Log("[TimelinePreview] Render()\n");
    GESPipeline* engine = engineOf(_timeline);
    if (!engine)
        return false;
    // A failed commit is logged and the preview carries on, unlike the writer and GraphRender,
    // which give up here.
    if (!_timeline->Commit())
        Log("[TimelinePreview] Render::ConnectFrontEnd error: 0x%08X\n", kRenderFail);
    dropPipeline();
    // The extra reference is for the interfaces, since the timeline goes on holding the engine as
    // its own.
    auto intf = std::make_unique<PlayerBaseInterfaces>(GST_ELEMENT(gst_object_ref(engine)));
    if (GstElement* videoSink = intf->MakeWindowSink())
        ges_pipeline_preview_set_video_sink(engine, videoSink);
    if (GstElement* audioSink = PlayerBaseInterfaces::MakeAudioSink())
        ges_pipeline_preview_set_audio_sink(engine, audioSink);
    ges_pipeline_set_mode(engine, GES_PIPELINE_MODE_PREVIEW);
    adoptPipeline(std::move(intf));
    // With a window the pipeline is run at once; without one nothing starts until the caller uses
    // Play.
    if (window) {
        SetOwnerWindow(window, 0, 0, true);
        Play();
        StopWhenReady();
    }
    Log("[TimelinePreview] Seeking Cap: %s\n", SeekingCapsToText(GetSeekingCapabilities()).c_str());
    Log("[TimelinePreview] Render OK\n");
    return true;
}

bool TimelinePreview::Play()
{
    // With no pipeline yet there is nothing to cue, and the base class's Play decides the outcome.
    if (m_intf && !cueRenderRange(m_intf->graph, "TimelinePreview"))
        return false;
    return PlayerBase::Play();
}

// --- writer --------------------------------------------------------------

TimelineWriter::TimelineWriter(Timeline* timeline)
    : TimelineRenderer(timeline)
{ }

bool TimelineWriter::Render(HWND)
{
    Log("TimelineWriter::Render()\n");
    if (!engineOf(_timeline))
        return false;
    // Committing is all Render does here: the profile, the mode and the run itself belong to
    // WriteFile.
    if (!_timeline->Commit()) {
        Log("[TimelineWriter] Render::ConnectFrontEnd error: 0x%08X\n", kRenderFail);
        return false;
    }
    Log("[TimelineWriter] Render OK\n");
    return true;
}

bool TimelineWriter::WriteFile(const char16_t* path)
{
    GESPipeline* engine = engineOf(_timeline);
    if (!engine || !path)
        return false;
    // Uncompressed, in the groups' own formats.
    GstCaps* container = capsFrom("video/x-msvideo");
    GstEncodingContainerProfile* profile = gst_encoding_container_profile_new("avi", nullptr, container, nullptr);
    gst_caps_unref(container);
    GstCaps* video = capsFrom("video/x-raw, format=(string)I420");
    // The container takes over the stream profile, so the container alone is released further
    // down; the caps stay ours and are released right away.
    gst_encoding_container_profile_add_profile(
        profile, GST_ENCODING_PROFILE(gst_encoding_video_profile_new(video, nullptr, nullptr, 0)));
    gst_caps_unref(video);
    // Tracks alone decide on the sound stream here, muted or not, whereas GraphRender asks for an
    // audible source.
    if (_timeline->GetAudioGroup().GetTrackCount() > 0) {
        GstCaps* audio = capsFrom("audio/x-raw, format=(string)S16LE");
        gst_encoding_container_profile_add_profile(
            profile, GST_ENCODING_PROFILE(gst_encoding_audio_profile_new(audio, nullptr, nullptr, 0)));
        gst_caps_unref(audio);
    }
    // The file is written beside its name and put there only when whole: a
    // failed write keeps what was there, and a clip of the timeline written
    // over is read to its end before it is replaced.
    compat::AtomicFile file;
    const bool set = file.open(std::filesystem::path(compat::utf16ToUtf8(path)))
        && setRenderProfile(engine, file.temporaryPath().string(), GST_ENCODING_PROFILE(profile));
    // Released on success and failure alike, as the engine has been given the profile by now or
    // has refused it.
    gst_encoding_profile_unref(profile);
    if (!set || !ges_pipeline_set_mode(engine, GES_PIPELINE_MODE_RENDER)) {
        Log("[TimelineWriter] pBuilder->SetOutputFileName error: 0x%08X\n", kRenderFail);
        return false;
    }
    std::string error;
    // The range is reached before the run starts, and a refused seek skips the run. Without a
    // range the first call returns true at once and leaves the engine alone.
    bool written
        = seekToRenderRange(engine, error) && detail::runToEnd(GST_ELEMENT(engine), renderLimitMs(_timeline), &error);
    // Reached after a complete run; the earlier returns and a failed run leave the file
    // uncommitted, so the target name is untouched.
    if (written && !file.commit()) {
        written = false;
        error = "the file could not be put in place";
    }
    if (!written)
        Log("[TimelineWriter] pControl->Run error: 0x%08X (%s)\n", kRenderFail, error.c_str());
    return written;
}

bool TimelineWriter::WriteFile(const char* path)
{
    return path && WriteFile(compat::utf8ToUtf16(path).c_str());
}

// --- graph render --------------------------------------------------------

GraphRender::GraphRender(Timeline* timeline)
    : TimelineRenderer(timeline)
    , _bound(std::make_shared<std::vector<std::unique_ptr<BaseFilterInterface>>>())
{ }

GraphRender::~GraphRender()
{
    // CleanUp comes first because it looks at how many renderers still hold m_intf, and
    // dropPipeline gives up this one's hold.
    CleanUp();
    dropPipeline();
    _timeline = nullptr;
}

// The copy shares the list of bound parameter setters with the original, so clearing it in one
// clears it for both.
GraphRender::GraphRender(const GraphRender& other)
    : TimelineRenderer(other)
    , PlayerBase2(other)
    , _videoEntry(other._videoEntry)
    , _audioEntry(other._audioEntry)
    , _muxEntry(other._muxEntry)
    , _bound(other._bound)
{ }

GraphRender& GraphRender::operator=(const GraphRender& other)
{
    if (this != &other) {
        TimelineRenderer::operator=(other);
        PlayerBase2::operator=(other);
        _bound = other._bound;
    }
    return *this;
}

bool GraphRender::SetRenderParameters(VIDEO_CFG& video, AUDIO_CFG& audio, MUX_CFG& mux)
{
    // The entries get heap copies, so later changes to the caller's records have no effect until
    // this is called again.
    _videoEntry.SetFilterCfg(new VIDEO_CFG(video));
    _audioEntry.SetFilterCfg(new AUDIO_CFG(audio));
    _muxEntry.SetFilterCfg(new MUX_CFG(mux));
    return true;
}

namespace {

// Borrows what it points at: the records come from GraphRender's entries and the list is its
// _bound. Deleting the plan frees none of them.
struct RenderPlan
{
    VIDEO_CFG* video;
    AUDIO_CFG* audio;
    MUX_CFG* mux;
    std::vector<std::unique_ptr<BaseFilterInterface>>* bound;
};

// A video parser hands on frames without a length (h263parse does): the
// muxer then gives the last frame none, and the file ends a frame early.
GstPadProbeReturn fillFrameLength(GstPad* pad, GstPadProbeInfo* info, gpointer)
{
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    // A length the parser did set is kept.
    if (!buffer || GST_BUFFER_DURATION_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    gint num = 0, den = 0;
    if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
        if (!gst_caps_is_empty(caps))
            gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "framerate", &num, &den);
        gst_caps_unref(caps);
    }
    // Without a positive frame rate in the caps no length can be worked out, and the buffer passes
    // unchanged.
    if (num <= 0 || den <= 0)
        return GST_PAD_PROBE_OK;
    // May return a different buffer and use up the reference to the old one, so the probe info has
    // to be given the result below. At 15/1 the length becomes 1000000000 * 1 / 15 = 66666666 ns,
    // rounded down.
    buffer = gst_buffer_make_writable(buffer);
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale_int(GST_SECOND, den, num);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

// The mixer's caps leave the pixel ratio out until a later source joins,
// then add 1/1: the same pictures, but told apart in the encoding bin, that
// change mid-render makes its rate keeper drop the frame it holds and repeat
// the next one. The ratio is stated from the first caps on.
GstPadProbeReturn stateSquarePixels(GstPad*, GstPadProbeInfo* info, gpointer)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    // Caps that state a ratio, square or not, are respected, and those with several structures or
    // none are passed on as they are.
    if (!caps || gst_caps_get_size(caps) != 1
        || gst_structure_has_field(gst_caps_get_structure(caps, 0), "pixel-aspect-ratio"))
        return GST_PAD_PROBE_OK;
    // The parsed caps belong to the event, so the field is added to a copy.
    GstCaps* square = gst_caps_copy(caps);
    gst_caps_set_simple(square, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    GstEvent* replacement = gst_event_new_caps(square);
    gst_caps_unref(square);
    // Keeps the number of the event it replaces, so elements downstream still see it as part of
    // the same sequence.
    gst_event_set_seqnum(replacement, gst_event_get_seqnum(event));
    // The probe info held this reference; the replacement takes its place there, and the pipeline
    // then owns that one.
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = replacement;
    return GST_PAD_PROBE_OK;
}

bool isEncodeBin(GstBin* bin)
{
    GstElementFactory* factory = bin ? gst_element_get_factory(GST_ELEMENT(bin)) : nullptr;
    const std::string_view name = factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : "";
    return name == "encodebin" || name == "encodebin2";
}

bool isVideoParser(GstElementFactory* factory)
{
    // The class text is a list joined by slashes, such as Codec/Parser/Converter/Video, so both
    // words are looked for anywhere in it.
    const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    const std::string_view text = klass ? klass : "";
    return text.find("Parser") != std::string_view::npos && text.find("Video") != std::string_view::npos;
}

// The encoders encodebin makes take the records' parameters and, where
// needed, their time stamps back.
void onElementAdded(GstBin*, GstBin* parent, GstElement* element, gpointer data)
{
    auto* plan = static_cast<RenderPlan*>(data);
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory)
        return;
    const std::string name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
    // Pushes a record's parameters onto the new element when a setter can be made for it. The
    // holder is stored either way, so it outlives this callback along with whatever the record
    // attached to it.
    auto bind = [&](FILTER_CFG* cfg) {
        auto holder = std::make_unique<BaseFilterInterface>();
        holder->filter = element;
        if (cfg->CreateParamSetter(holder.get()) == kS_OK)
            cfg->SetParameters();
        plan->bound->push_back(std::move(holder));
    };
    const CodecChoice* video = codecChoice(plan->video->GetCodec());
    const CodecChoice* audio = codecChoice(plan->audio->GetCodec());
    if (video && name == video->encoder) {
        if (video->setParameters)
            bind(plan->video);
        // Depends on the encoder's name, not on setParameters: the libav encoders are restamped
        // and jpegenc is not.
        if (name.rfind("avenc_", 0) == 0)
            detail::restampEncoder(element);
    } else if (audio && name == audio->encoder && audio->setParameters) {
        bind(plan->audio);
    } else if (name == "mp4mux") {
        // Binds the MP4 muxer alone; an AVI muxer matches no branch and keeps its own settings.
        bind(plan->mux);
    } else if (isEncodeBin(parent) && isVideoParser(factory)) {
        // The sources' own parsers, in their decoders, are left alone.
        if (GstPad* src = gst_element_get_static_pad(element, "src")) {
            gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, fillFrameLength, nullptr, nullptr);
            gst_object_unref(src);
        }
    } else if (isEncodeBin(parent) && name == "videorate") {
        if (GstPad* sink = gst_element_get_static_pad(element, "sink")) {
            gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, stateSquarePixels, nullptr, nullptr);
            gst_object_unref(sink);
        }
    }
}

} // namespace

bool GraphRender::Render(HWND)
{
    Log("GraphRender::Render()\n");
    GESPipeline* engine = engineOf(_timeline);
    if (!engine)
        return false;
    const std::int64_t total = _timeline->GetDuration();
    {
        std::lock_guard lock(m_lock);
        m_totalDuration = total;
    }
    // Null when an entry holds no record of the expected type, so calling Render before
    // SetRenderParameters ends in false below.
    auto* video = dynamic_cast<VIDEO_CFG*>(_videoEntry.GetFilterCfg());
    auto* audio = dynamic_cast<AUDIO_CFG*>(_audioEntry.GetFilterCfg());
    auto* mux = dynamic_cast<MUX_CFG*>(_muxEntry.GetFilterCfg());
    if (!video || !audio || !mux)
        return false;

    // Failures from here on pass through this, which marks the render as not done, so that Play,
    // Pause and Stop refuse. The code is logged when a text comes with it.
    auto fail = [&](const char* what, unsigned code) {
        if (what)
            Log("%s0x%08X\n", what, code);
        Log("[GraphRender] Render Failed! \n");
        setRendered(false, total);
        return false;
    };
    if (!_timeline->Commit())
        return fail("[GraphRender] Render::ConnectFrontEnd error: ", kRenderFail);
    const bool hasVideo = _timeline->GetVideoGroup().GetTrackCount() > 0;
    const CodecChoice* videoCodec = codecChoice(video->GetCodec());
    const CodecChoice* audioCodec = codecChoice(audio->GetCodec());
    // A video codec that is not known matters when there is a video track to encode; the audio
    // codec is checked regardless of tracks.
    if (hasVideo && video->GetCodec() != CODEC_NONE && !videoCodec)
        return fail(nullptr, kInvalidSubtype);
    if (audio->GetCodec() != CODEC_NONE && !audioCodec)
        return fail(nullptr, kInvalidSubtype);

    const OutputDeviceEnum device = mux->m_device;
    const bool toFile = device == OUTPUT_DEVICE_FILE || device == OUTPUT_DEVICE_BOTH;
    const bool toWindow = device == OUTPUT_DEVICE_WINDOW || device == OUTPUT_DEVICE_BOTH;
    // The checks on the records stand before the old pipeline is dropped, so a bad format leaves
    // that pipeline in place.
    if (mux->m_fileFormat < FILE_FORMAT_NONE || mux->m_fileFormat > FILE_FORMAT_MP4_ALT)
        return fail(nullptr, static_cast<unsigned>(kInvalidFileFormat));
    if (toFile && mux->m_fileFormat == FILE_FORMAT_NONE)
        return fail(nullptr, static_cast<unsigned>(kInvalidFileFormat)); // nothing to write into

    dropPipeline();
    // These holders name elements of the previous render, so they go before new ones are bound.
    _bound->clear();
    auto intf = std::make_unique<PlayerBaseInterfaces>(GST_ELEMENT(gst_object_ref(engine)));
    std::shared_ptr<compat::AtomicFile> output;
    GstPipelineFlags modes = static_cast<GstPipelineFlags>(0);
    int mode = 0;
    if (toFile) {
        // Any format in the accepted range other than AVI is written as MP4, since
        // FILE_FORMAT_NONE has been turned away for files above.
        const bool mp4 = mux->m_fileFormat != FILE_FORMAT_AVI;
        _muxEntry.SetFilterId(mp4 ? GuidFromText("{7E523F47-AB33-46A2-8D15-A12EC0467D2C}")
                                  : GuidFromText("{E436EB88-524F-11CE-9F53-0020AF0BA770}"));
        _muxEntry.SetFilterName(mp4 ? "MP4_Mux" : "MS_AVI_Mux");
        GstCaps* containerCaps = capsFrom(mp4 ? "video/quicktime, variant=(string)iso" : "video/x-msvideo");
        GstEncodingContainerProfile* profile
            = gst_encoding_container_profile_new("render", nullptr, containerCaps, nullptr);
        gst_caps_unref(containerCaps);
        if (hasVideo && videoCodec) {
            GstCaps* caps = capsFrom(videoCodec->caps);
            int width = 0, height = 0;
            GstCaps* restriction = gst_caps_new_empty_simple("video/x-raw");
            // With no usable size the width and height stay open, and the frame rate is the sole
            // restriction.
            if (pictureSize(*video, width, height))
                gst_caps_set_simple(restriction, "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, nullptr);
            const double fps = video->m_frameRate > 0 ? video->m_frameRate : 15.0;
            // The rate is written in thousandths: 29.97 becomes 29970/1000. A rate of zero or less
            // has been replaced by 15, giving 15000/1000.
            gst_caps_set_simple(
                restriction, "framerate", GST_TYPE_FRACTION, static_cast<int>(std::lround(fps * 1000)), 1000, nullptr);
            GstEncodingVideoProfile* profileVideo = gst_encoding_video_profile_new(caps, nullptr, restriction, 0);
            // Naming the factory makes encodebin use this encoder and not another one that fits
            // the same caps.
            gst_encoding_profile_set_preset_name(GST_ENCODING_PROFILE(profileVideo), videoCodec->encoder);
            gst_encoding_container_profile_add_profile(profile, GST_ENCODING_PROFILE(profileVideo));
            gst_caps_unref(caps);
            gst_caps_unref(restriction);
            _videoEntry.SetFilterId(detail::clsidForFactory(videoCodec->encoder));
            _videoEntry.SetFilterName(video->GetCodec() == CODEC_MPEG4 ? "M4V Encoder" : videoCodec->graphName);
        }
        // With every audio source muted, the file gets no sound.
        if (audioCodec && anyAudibleSource(*_timeline)) {
            GstCaps* caps = capsFrom(audioCodec->caps);
            // AMR-NB works on 8000 Hz mono, so the sound is converted to that before the encoder;
            // AAC sets no limit.
            GstCaps* restriction = audio->GetCodec() == CODEC_AMR_NB
                ? capsFrom("audio/x-raw, rate=(int)8000, channels=(int)1")
                : nullptr;
            GstEncodingAudioProfile* profileAudio = gst_encoding_audio_profile_new(caps, nullptr, restriction, 0);
            gst_encoding_profile_set_preset_name(GST_ENCODING_PROFILE(profileAudio), audioCodec->encoder);
            gst_encoding_container_profile_add_profile(profile, GST_ENCODING_PROFILE(profileAudio));
            gst_caps_unref(caps);
            if (restriction)
                gst_caps_unref(restriction);
            _audioEntry.SetFilterId(detail::clsidForFactory(audioCodec->encoder));
            _audioEntry.SetFilterName(audioCodec->graphName);
        }
        // Written beside its name and put there at the end (writeUntilEnd): a
        // render that fails or is stopped keeps what was there.
        output = std::make_shared<compat::AtomicFile>();
        // The length is bounded by the array, so a name that fills it with no terminator is still
        // read within its limits.
        const std::string name(mux->m_fileName, strnlen(mux->m_fileName, sizeof mux->m_fileName));
        const bool set = output->open(std::filesystem::path(name))
            && setRenderProfile(engine, output->temporaryPath().string(), GST_ENCODING_PROFILE(profile));
        gst_encoding_profile_unref(profile);
        if (!set)
            return fail("[GraphRender] Render::GetFilterGraph error: ", static_cast<unsigned>(kInvalidFileFormat));
        mode |= GES_PIPELINE_MODE_RENDER;
    }
    if (toWindow) {
        if (GstElement* videoSink = intf->MakeWindowSink())
            ges_pipeline_preview_set_video_sink(engine, videoSink);
        if (GstElement* audioSink = PlayerBaseInterfaces::MakeAudioSink())
            ges_pipeline_preview_set_audio_sink(engine, audioSink);
        // Added to the render flag and not put in its place, so OUTPUT_DEVICE_BOTH writes the file
        // and shows the picture in one run.
        mode |= GES_PIPELINE_MODE_PREVIEW;
    }
    (void)modes;
    if (mode == 0)
        return fail(nullptr, static_cast<unsigned>(kInvalidFileFormat));

    // The plan lives with the engine, which calls back while encodebin builds.
    auto* plan = new RenderPlan{video, audio, mux, _bound.get()};
    g_object_set_data_full(
        G_OBJECT(engine), "plexum-render-plan", plan, [](gpointer p) { delete static_cast<RenderPlan*>(p); });
    // Connected once per engine: a second handler would bind the encoders twice when Render runs
    // again on the same one. The handler looks the plan up at each signal, so it uses the latest.
    if (!g_object_get_data(G_OBJECT(engine), "plexum-render-hooked")) {
        g_signal_connect(engine, "deep-element-added",
            G_CALLBACK(+[](GstBin* bin, GstBin* sub, GstElement* e, gpointer) {
                if (auto* current = static_cast<RenderPlan*>(g_object_get_data(G_OBJECT(bin), "plexum-render-plan")))
                    onElementAdded(bin, sub, e, current);
            }),
            nullptr);
        g_object_set_data(G_OBJECT(engine), "plexum-render-hooked", GINT_TO_POINTER(1));
    }
    // Comes after the hook is connected, so that encoders built from here on are seen by
    // onElementAdded.
    if (!ges_pipeline_set_mode(engine, static_cast<GESPipelineFlags>(mode)))
        return fail("[GraphRender] Render::ConnectFrontEnd error: ", kRenderFail);
    // The interfaces take over the file and its commit at the end; a render to a window alone has
    // none to hand over.
    if (output)
        detail::writeUntilEnd(*intf, std::move(output));
    adoptPipeline(std::move(intf));
    if (toWindow && mux->m_window.window)
        SetOwnerWindow(static_cast<HWND>(mux->m_window.window), 0, 0, mux->m_window.fitClient);
    Log("[GraphRender] Render OK\n");
    setRendered(true, total);
    return true;
}

bool GraphRender::Play()
{
    Log("GraphRender::Play()\n");
    // Starts from the stopped state alone: a paused render is refused here, so this is not the way
    // to resume one.
    if (!m_intf || !IsRendered() || GetState(0) != PLAYER_STOPPED)
        return false;
    return cueRenderRange(m_intf->graph, "GraphRender") && PlayerBase::Play();
}

bool GraphRender::Pause()
{
    Log("GraphRender::Pause()\n");
    return IsRendered() && PlayerBase::Pause();
}

bool GraphRender::Stop()
{
    Log("GraphRender::Stop()\n");
    if (!IsRendered() || !PlayerBase::Stop())
        return false;
    // A render pipeline that ran does not write its file again from the
    // start: a fresh one is built, so the next Play writes it whole.
    dropPipeline();
    // Copied out before the reset, because the range belongs to the old engine and is freed with
    // it. Afterwards the pointer serves as a flag for whether there was one.
    const auto* range = static_cast<const RenderRange*>(
        engineOf(_timeline) ? g_object_get_data(G_OBJECT(engineOf(_timeline)), kRangeKey) : nullptr);
    const RenderRange kept = range ? *range : RenderRange{0, 0};
    if (_timeline && _timeline->Interfaces() && _timeline->Interfaces()->ResetRenderEngine()) {
        if (range)
            SetRenderRange(kept.start, kept.stop); // the new pipeline plays the same part
        // Rebuilds from the stored records, whose window is used again, so null is enough here.
        // The answer of Stop is then that of the rebuild, which can fail even though the stopping
        // went well.
        return Render(nullptr);
    }
    return true;
}

void GraphRender::CleanUp()
{
    // Copies of a GraphRender share m_intf; the graph is shut down by the last holder, so
    // destroying one copy does not stop another's playback.
    if (m_intf && m_intf->graph && m_intf.use_count() == 1)
        gst_element_set_state(m_intf->graph, GST_STATE_NULL);
}

HRESULT GraphRender::AdjOutputResolution(int width, int height)
{
    if (!_timeline)
        return kE_FAIL;
    // Passes the size to the timeline and turns its yes or no into an HRESULT; the records and the
    // current pipeline are not touched here.
    return _timeline->SetVideoDimension(width, height) ? kS_OK : kE_FAIL;
}

} // namespace Plexum
