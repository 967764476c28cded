/*
 * Presents a GStreamer pipeline as a player with states, seeking, volume, a video window and
 * callbacks. PlayerBaseInterfaces holds the pipeline and an event block; the bus handler and the
 * video sink, called on streaming threads, keep their own references to that block. changeState
 * clears the previous outcome, the handler writes the new one, and settle and WaitForCompletion
 * read it. Event codes are also queued there, and _EventProc drains them into the user's callback.
 * Copies of a player share one pipeline, so only the last holder stops it.
 */
#include "media/Plexum/Player.h"
#include "media/Plexum/Conversions.h"
#include "media/Plexum/FilterSelectInternal.h"
#include "media/Plexum/Pipeline.h"
#include "media/Plexum/Runtime.h"
#include "media/Plexum/RuntimeInternal.h"

#include "compat/win/AtomicFile.h"
#include "compat/win/TextCodec.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>

namespace Plexum {

namespace detail {

// What the pipeline's bus reports, gathered on the streaming threads and
// read by the player's thread.
struct PipelineEvents
{
    // Guards the fields below. It is not held while files are committed, notifications posted or
    // callbacks run.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<long> queue; // platform event codes for the event pump
    long completion = 0; // 1 complete, 3 error abort, 2 user abort
    // Makes settle fail. Set by an error or by a file that could not be put in place, and cleared
    // when changeState next asks for PAUSED or PLAYING.
    bool failed = false;
    // Not owned: the record belongs to the players, so this is cleared before the last of them
    // goes.
    NotifyRecord* record = nullptr; // where notifications go, when set
    HWND owner = nullptr; // the video window
    // With owner, decides whether onVideoSample shows a frame; a hidden window does not stop the
    // stream.
    bool visible = false;
    // The file the pipeline writes, put in place at its end of stream.
    std::shared_ptr<compat::AtomicFile> output;
};

} // namespace detail

namespace {

constexpr long kPlatformComplete = 1;
constexpr long kPlatformUserAbort = 2;
constexpr long kPlatformErrorAbort = 3;
constexpr long kPlatformPaused = 14;
constexpr long kPlatformActivate = 19;
constexpr unsigned kFailCode = 0x80004005;

// Guards the surface lookup and the audio sink name, which are process-wide and read by players
// and by streaming threads.
std::mutex g_sinkLock;
VideoSurfaceLookup& surfaceLookup()
{
    // Never freed, so a frame delivered while the process is shutting down still finds it.
    static auto* lookup = new VideoSurfaceLookup;
    return *lookup;
}
std::string& audioSinkName()
{
    static auto* name = new std::string("autoaudiosink");
    return *name;
}

// The record is read under the lock but posted after its release, because the receiving end,
// _EventProc, takes the same lock.
void pushEvent(detail::PipelineEvents& events, long code)
{
    detail::NotifyRecord* record = nullptr;
    {
        std::lock_guard lock(events.lock);
        events.queue.push_back(code);
        record = events.record;
    }
    if (record)
        detail::postNotify(record);
}

// Called on whichever thread posts the message, so it must not wait for the player's thread. An
// end of stream settles the output file first, then the outcome, then wakes waiters and queues the
// event.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    auto& events = **static_cast<std::shared_ptr<detail::PipelineEvents>*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS: {
        std::shared_ptr<compat::AtomicFile> output;
        bool failedBefore = false;
        {
            std::lock_guard lock(events.lock);
            // Moved out under the lock, so the file is committed or discarded once only, and the
            // disk work is done without blocking readers of the block.
            output = std::move(events.output);
            failedBefore = events.failed;
        }
        // An error told before the end (a sink that could not write its file
        // still ends its stream) stays the outcome.
        if (failedBefore) {
            if (output)
                output->discard();
            // No new outcome or event: the earlier failure has already set and announced its own.
            break;
        }
        // The file is in place before anyone hears it is complete.
        const bool placed = !output || output->commit();
        if (!placed)
            Log("[PlayerBase] the written file could not be put in place\n");
        // A recording that played through but could not be put in place is reported as an error,
        // not as complete.
        const long code = placed ? kPlatformComplete : kPlatformErrorAbort;
        {
            std::lock_guard lock(events.lock);
            events.failed = events.failed || !placed;
            events.completion = code;
        }
        events.changed.notify_all();
        pushEvent(events, code);
        break;
    }
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        Log("[PlayerBase] pipeline error: %s\n", error ? error->message : "?");
        g_clear_error(&error);
        {
            std::lock_guard lock(events.lock);
            events.failed = true;
            // The first outcome stands: an error after a completed run marks failed and is
            // announced, but a waiter still reads complete.
            if (!events.completion)
                events.completion = kPlatformErrorAbort;
        }
        events.changed.notify_all();
        pushEvent(events, kPlatformErrorAbort);
        break;
    }
    case GST_MESSAGE_STATE_CHANGED:
        // Elements inside the pipeline post this message too; only the one without a parent is the
        // pipeline itself.
        if (GST_MESSAGE_SRC(message) && !GST_OBJECT_PARENT(GST_MESSAGE_SRC(message))) {
            GstState old, now, pending;
            gst_message_parse_state_changed(message, &old, &now, &pending);
            // Only PLAYING to PAUSED counts. The climb from READY to PAUSED while a file is opened
            // is not a pause.
            if (now == GST_STATE_PAUSED && old == GST_STATE_PLAYING)
                pushEvent(events, kPlatformPaused);
        }
        break;
    default:
        break;
    }
    // Nothing reads the bus otherwise: every message ends here.
    return GST_BUS_DROP;
}

// Takes a frame off the sink and shows it in the owner's surface, if there is one. The two locks
// are taken one after the other, never nested, so they cannot deadlock here.
GstFlowReturn onVideoSample(GstAppSink* sink, gpointer data)
{
    auto& events = **static_cast<std::shared_ptr<detail::PipelineEvents>*>(data);
    // Pulled even when nothing is shown, so that frames for a hidden window do not pile up in the
    // sink.
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    HWND owner = nullptr;
    {
        std::lock_guard lock(events.lock);
        if (events.visible)
            owner = events.owner;
    }
    VideoSurface* surface = nullptr;
    if (owner) {
        std::lock_guard lock(g_sinkLock);
        // The lookup runs with g_sinkLock held, so it must not call SetVideoSurfaceLookup or
        // SetAudioSinkElement: the mutex is not recursive.
        if (surfaceLookup())
            surface = surfaceLookup()(owner);
    }
    GstVideoInfo info;
    GstVideoFrame frame;
    if (surface && gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
        && gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
        VideoFrame picture;
        picture.width = GST_VIDEO_FRAME_WIDTH(&frame);
        picture.height = GST_VIDEO_FRAME_HEIGHT(&frame);
        // Rows may be padded, so the distance between them is passed on and must not be worked out
        // as four bytes times the width.
        picture.stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        // Points into the mapped buffer and is valid only until the unmap below, so present has to
        // be finished with it when it returns.
        picture.pixels = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        surface->present(picture);
        gst_video_frame_unmap(&frame);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// Drops the reference held by the bus handler or by a video sink; GStreamer calls it when that
// handler or callback set goes away.
void deleteEventsRef(gpointer data)
{
    delete static_cast<std::shared_ptr<detail::PipelineEvents>*>(data);
}

// Needs a graph, and must run before makeVideoSink, which copies intf.events. The handler gets a
// shared pointer of its own, so a late message finds the block alive even if intf has gone.
void hookEvents(PlayerBaseInterfaces& intf)
{
    intf.events = std::make_shared<detail::PipelineEvents>();
    GstBus* bus = gst_element_get_bus(intf.graph);
    gst_bus_set_sync_handler(
        bus, onBusMessage, new std::shared_ptr<detail::PipelineEvents>(intf.events), deleteEventsRef);
    gst_object_unref(bus);
}

GstElement* makeVideoSink(PlayerBaseInterfaces& intf)
{
    GstElement* sink = gst_element_factory_make("appsink", "videowindow");
    if (!sink)
        return nullptr;
    // Asking for this one packed format makes the pipeline convert, so onVideoSample can treat
    // plane 0 as the whole picture.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
    // Frames are shown on the clock. At most two wait, and older ones are dropped, so a slow
    // window loses pictures instead of holding up the pipeline.
    g_object_set(sink, "caps", caps, "sync", TRUE, "max-buffers", 2u, "drop", TRUE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onVideoSample;
    gst_app_sink_set_callbacks(
        GST_APP_SINK(sink), &callbacks, new std::shared_ptr<detail::PipelineEvents>(intf.events), deleteEventsRef);
    return sink;
}

// Waits (bounded) until the pipeline's pending state change is done; false
// when it errored, was refused or did not finish in time.
bool settle(PlayerBaseInterfaces& intf, GstStateChangeReturn change)
{
    if (change == GST_STATE_CHANGE_FAILURE)
        return false;
    // One deadline for the whole wait, looked at between slices of 50 ms.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(detail::kPipelineWaitMs);
    // Short slices: an error in a streaming thread need not fail the change itself.
    while (std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard lock(intf.events->lock);
            if (intf.events->failed)
                return false;
        }
        // The state is asked for directly because onBusMessage drops the bus messages: a wait on
        // the bus, as setStateAndWait does it, would find none here.
        const GstStateChangeReturn now = gst_element_get_state(intf.graph, nullptr, nullptr, 50 * GST_MSECOND);
        if (now == GST_STATE_CHANGE_FAILURE)
            return false;
        if (now != GST_STATE_CHANGE_ASYNC) {
            std::lock_guard lock(intf.events->lock);
            // Looked at once more, since an error may have arrived between the check above and the
            // end of the change.
            return !intf.events->failed;
        }
    }
    return false;
}

GstStateChangeReturn changeState(PlayerBaseInterfaces& intf, GstState state)
{
    {
        std::lock_guard lock(intf.events->lock);
        // Cleared before the state is set, so an error of the new run cannot be wiped out, and a
        // finished earlier run does not satisfy WaitForCompletion at once. Stopping leaves the
        // outcome readable.
        if (state == GST_STATE_PLAYING || state == GST_STATE_PAUSED) {
            intf.events->completion = 0;
            intf.events->failed = false;
        }
    }
    return gst_element_set_state(intf.graph, state);
}

// A flushing seek, waited for (bounded) so that positions read after it
// are the new ones.
bool seekAndSettle(PlayerBaseInterfaces& intf, std::int64_t nanoseconds, GstSeekFlags extra)
{
    if (!gst_element_seek_simple(
            intf.graph, GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | extra), nanoseconds))
        return false;
    // A flushing seek makes the sinks wait for new data, so it is treated as a pending change. An
    // earlier failure is not cleared here: until the next Play or Pause it makes the seek report
    // false.
    return settle(intf, GST_STATE_CHANGE_ASYNC);
}

double framesPerSecond(GstElement* graph)
{
    GstPad* pad = nullptr;
    // A handed-in pipeline need not be a playbin, and emitting a signal its type lacks would only
    // raise a warning.
    if (g_signal_lookup("get-video-pad", G_OBJECT_TYPE(graph)))
        g_signal_emit_by_name(graph, "get-video-pad", 0, &pad);
    // Stays 0 without video, before caps are agreed, or for a variable rate, which is given as
    // 0/1. A rate of 30000/1001 comes out as about 29.97.
    double fps = 0;
    if (GstCaps* caps = pad ? gst_pad_get_current_caps(pad) : nullptr) {
        GstVideoInfo info;
        if (gst_video_info_from_caps(&info, caps) && info.fps_d > 0)
            fps = static_cast<double>(info.fps_n) / info.fps_d;
        gst_caps_unref(caps);
    }
    if (pad)
        gst_object_unref(pad);
    return fps;
}

// Lists the direct children only; elements inside nested bins are not descended into.
void dumpBin(GstBin* bin)
{
    GstIterator* it = gst_bin_iterate_elements(bin);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        gchar* name = gst_element_get_name(element);
        if (name)
            Log("\t%s\n", name);
        else
            Log("--\n");
        g_free(name);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
}

// Writes the pipeline as Graphviz text, without the terminating zero. The graph must be a bin;
// null or an empty path gives false.
bool writeGraph(GstElement* graph, const std::string& path)
{
    if (!graph || path.empty())
        return false;
    gchar* dot = gst_debug_bin_to_dot_data(GST_BIN(graph), GST_DEBUG_GRAPH_SHOW_ALL);
    if (!dot)
        return false;
    // Whole or not at all: a write cut short keeps the file that was there.
    const bool ok = compat::replaceFileContents(
        std::filesystem::path(path), {reinterpret_cast<const std::uint8_t*>(dot), std::strlen(dot)});
    g_free(dot);
    return ok;
}

} // namespace

VideoSurface::~VideoSurface() = default;

void SetVideoSurfaceLookup(VideoSurfaceLookup lookup)
{
    std::lock_guard lock(g_sinkLock);
    // Once this returns, no frame is inside the old lookup. A surface it has already handed out
    // may still be in use for one frame, so it must live that long.
    surfaceLookup() = std::move(lookup);
}

// Affects sinks made from now on; a player that already has its sink keeps it. Null or an empty
// name goes back to autoaudiosink.
void SetAudioSinkElement(const char* factoryName)
{
    std::lock_guard lock(g_sinkLock);
    audioSinkName() = factoryName && *factoryName ? factoryName : "autoaudiosink";
}

// Builds a playbin with the window sink, the chosen audio sink and a balance filter. Without a
// playbin, graph stays null, which the player's methods test for; a missing sink or filter only
// leaves that property at its default.
PlayerBaseInterfaces::PlayerBaseInterfaces()
{
    graph = gst_element_factory_make("playbin", nullptr);
    if (!graph)
        return;
    // New elements carry a floating reference; sinking it makes this object an owner, matched by
    // the unref in the destructor.
    gst_object_ref_sink(graph);
    hookEvents(*this);
    GstElement* audioSink = MakeAudioSink();
    panorama = gst_element_factory_make("audiopanorama", nullptr);
    if (panorama) {
        // A second owner besides the playbin, because GetBalance and SetBalance use the filter
        // directly.
        gst_object_ref_sink(panorama);
        g_object_set(graph, "audio-filter", panorama, nullptr);
    }
    if (audioSink)
        g_object_set(graph, "audio-sink", audioSink, nullptr);
    if (GstElement* videoSink = makeVideoSink(*this))
        g_object_set(graph, "video-sink", videoSink, nullptr);
}

GstElement* PlayerBaseInterfaces::MakeWindowSink()
{
    // The new sink reports to the same event block as the pipeline, so SetOwnerWindow and
    // SetWindowVisible steer it as well.
    return events ? makeVideoSink(*this) : nullptr;
}

GstElement* PlayerBaseInterfaces::MakeAudioSink()
{
    std::string sinkName;
    {
        // The name is copied so that the element is created without holding the lock.
        std::lock_guard lock(g_sinkLock);
        sinkName = audioSinkName();
    }
    return gst_element_factory_make(sinkName.c_str(), nullptr);
}

// Takes over a pipeline built elsewhere. It gets the event handler only: no sinks and no balance
// filter are added.
PlayerBaseInterfaces::PlayerBaseInterfaces(GstElement* pipeline)
    : graph(pipeline)
{
    if (!graph)
        return;
    gst_object_ref_sink(graph);
    gst_object_unref(graph); // the reference handed in is now ours
    hookEvents(*this);
}

// The order matters: notifications are cut first, then the NULL state ends the streaming threads,
// and only then is the output file looked at, when no end of stream can be committing it any more.
PlayerBaseInterfaces::~PlayerBaseInterfaces()
{
    if (events) {
        std::lock_guard lock(events->lock);
        events->record = nullptr;
    }
    if (graph) {
        gst_element_set_state(graph, GST_STATE_NULL);
        gst_object_unref(graph);
    }
    // A file that never reached its end goes; its target stays as it was.
    if (events) {
        std::shared_ptr<compat::AtomicFile> output;
        {
            std::lock_guard lock(events->lock);
            output = std::move(events->output);
        }
        if (output)
            output->discard();
    }
    if (panorama)
        gst_object_unref(panorama);
}

PlayerBase::PlayerBase()
    : m_record(detail::newNotifyRecord(), detail::deleteNotifyRecord)
{ }

PlayerBase::~PlayerBase()
{
    letGoOfRecord();
    // Only the last holder detaches the record; while copies remain, the callback of one of them
    // may still depend on it.
    if (m_intf && m_intf->events && m_intf.use_count() == 1) {
        std::lock_guard lock(m_intf->events->lock);
        m_intf->events->record = nullptr;
    }
}

// The copy shares the pipeline and the record, but the record still points at whichever player set
// the callback. The copy hears of events itself only after its own SetNotifyCallback.
PlayerBase::PlayerBase(const PlayerBase& other) = default;

PlayerBase& PlayerBase::operator=(const PlayerBase& other)
{
    if (this != &other) {
        // Comes first, while m_record is still the record this player may be named in.
        letGoOfRecord();
        m_intf = other.m_intf;
        m_error = other.m_error;
        m_record = other.m_record;
        m_callback = other.m_callback;
        m_callbackData = other.m_callbackData;
        m_ownerWindow = other.m_ownerWindow;
        m_timeFormat = other.m_timeFormat;
    }
    return *this;
}

void PlayerBase::letGoOfRecord()
{
    // Copies share the record: when the copy it calls back goes (or takes
    // another's), it calls no one until a remaining copy sets a callback.
    if (m_record && m_record->pointer == this) {
        // The record itself stays alive, as copies and the event block may still refer to it.
        m_record->function = nullptr;
        m_record->pointer = nullptr;
    }
}

namespace detail {

// Call it before the pipeline runs: an end of stream that finds no file here reports completion
// without one. A file given earlier and not yet written is replaced.
void writeUntilEnd(PlayerBaseInterfaces& intf, std::shared_ptr<compat::AtomicFile> file)
{
    if (!intf.events)
        return;
    std::lock_guard lock(intf.events->lock);
    intf.events->output = std::move(file);
}

} // namespace detail

// Open calls this before it sets the URI and the first state, so the selection is in place before
// the file is opened.
void PlayerBase::adoptPipeline(std::unique_ptr<PlayerBaseInterfaces> intf)
{
    m_intf = std::move(intf);
    if (m_intf && m_intf->graph)
        detail::applySelection(m_intf->graph);
}

void PlayerBase::dropPipeline()
{
    m_intf.reset();
}

// Returns once the pipeline really plays, or after at most about ten seconds; it does not wait for
// the end, which is WaitForCompletion's task.
bool PlayerBase::Play()
{
    m_error = ERR_FAILED;
    if (!m_intf || !m_intf->graph)
        return false;
    if (!settle(*m_intf, changeState(*m_intf, GST_STATE_PLAYING))) {
        Log("[PlayerBase] Play error: 0x%08X\n", kFailCode);
        return false;
    }
    m_error = ERR_NONE;
    return true;
}

bool PlayerBase::Stop()
{
    Log("PlayerBase::Stop()\n");
    m_error = ERR_FAILED;
    if (!m_intf || !m_intf->graph)
        return false;
    // READY keeps the pipeline and its URI, so a later Play starts again from the beginning. Going
    // down does not have to wait for data, hence no settle.
    if (changeState(*m_intf, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        Log("[PlayerBase] Stop error: 0x%08X\n", kFailCode);
        return false;
    }
    m_error = ERR_NONE;
    return true;
}

bool PlayerBase::Pause()
{
    m_error = ERR_FAILED;
    if (!m_intf || !m_intf->graph)
        return false;
    if (!settle(*m_intf, changeState(*m_intf, GST_STATE_PAUSED))) {
        Log("[PlayerBase] Pause error: 0x%08X\n", kFailCode);
        return false;
    }
    m_error = ERR_NONE;
    return true;
}

// When the cueing fails, the stop is not tried and the pipeline is left where it was.
bool PlayerBase::StopWhenReady()
{
    Log("PlayerBase::StopWhenReady()\n");
    m_error = ERR_FAILED;
    if (!m_intf || !m_intf->graph)
        return false;
    // Cues the first frames, then stops.
    if (!settle(*m_intf, changeState(*m_intf, GST_STATE_PAUSED))
        || changeState(*m_intf, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        Log("[PlayerBase] StopWhenReady error: 0x%08X\n", kFailCode);
        return false;
    }
    m_error = ERR_NONE;
    return true;
}

bool PlayerBase::Rewind()
{
    m_error = ERR_FAILED;
    if (!m_intf || !m_intf->graph)
        return false;
    // Zero is the start in either time format, so nothing is converted. A playing pipeline goes on
    // playing from there.
    if (!seekAndSettle(*m_intf, 0, GST_SEEK_FLAG_NONE)) {
        Log("[PlayerBase] Rewind, SetPositions error: 0x%08X\n", kFailCode);
        return false;
    }
    m_error = ERR_NONE;
    return true;
}

// Answers 1 when an outcome is known, 0 when the time ran out and -1 without a pipeline or on a
// stall. An error is an outcome too, so 1 alone does not mean success: event tells which. A
// timeout of 0 just polls.
int PlayerBase::WaitForCompletion(long timeoutMs, EventCode* event)
{
    m_error = ERR_FAILED;
    if (!m_intf || !m_intf->graph)
        return -1;
    detail::PipelineEvents& events = *m_intf->events;
    std::unique_lock lock(events.lock);
    if (timeoutMs < 0) {
        // No limit asked: until the end or an error, but a pipeline whose
        // position stops moving fails instead of blocking for ever.
        gint64 lastPosition = -1;
        auto lastMove = std::chrono::steady_clock::now();
        while (!events.changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return events.completion != 0; })) {
            // The query runs unlocked, because onBusMessage needs this lock and the query reaches
            // into running elements.
            lock.unlock();
            gint64 position = -1;
            gst_element_query_position(m_intf->graph, GST_FORMAT_TIME, &position);
            lock.lock();
            const auto now = std::chrono::steady_clock::now();
            // A failed query leaves -1, which counts as not moving. A paused pipeline stands still
            // as well, so waiting on it without limit ends in a stall.
            if (position != lastPosition) {
                lastPosition = position;
                lastMove = now;
            } else if (now - lastMove > std::chrono::milliseconds(detail::stallLimitMs())) {
                Log("[PlayerBase] WaitForCompletion: the pipeline stalled\n");
                return -1;
            }
        }
    } else if (!events.changed.wait_for(
                   lock, std::chrono::milliseconds(timeoutMs), [&] { return events.completion != 0; })) {
        return 0;
    }
    if (event) {
        switch (events.completion) {
        case kPlatformComplete:
            *event = EVENT_COMPLETE;
            break;
        case kPlatformErrorAbort:
            *event = EVENT_ERROR_ABORT;
            break;
        case kPlatformUserAbort:
            *event = EVENT_USER_ABORT;
            break;
        default:
            *event = static_cast<EventCode>(0);
        }
    }
    m_error = ERR_NONE;
    return 1;
}

int PlayerBase::GetState(long timeoutMs)
{
    if (!m_intf || !m_intf->graph)
        return -1;
    m_error = ERR_NONE;
    GstState current = GST_STATE_VOID_PENDING, pending = GST_STATE_VOID_PENDING;
    // A negative timeout is taken as 0, so the state is read without waiting.
    const GstStateChangeReturn result = gst_element_get_state(
        m_intf->graph, &current, &pending, static_cast<GstClockTime>(std::max(0L, timeoutMs)) * GST_MSECOND);
    if (result == GST_STATE_CHANGE_FAILURE)
        return -1;
    // Still on its way: the state it is going to, as the platform reports it.
    const GstState state = result == GST_STATE_CHANGE_ASYNC && pending != GST_STATE_VOID_PENDING ? pending : current;
    // A pipeline not yet started and one that was stopped both count as stopped.
    switch (state) {
    case GST_STATE_NULL:
    case GST_STATE_READY:
        return PLAYER_STOPPED;
    case GST_STATE_PAUSED:
        return PLAYER_PAUSED;
    case GST_STATE_PLAYING:
        return PLAYER_RUNNING;
    default:
        m_error = ERR_FAILED;
        return -1;
    }
}

unsigned long PlayerBase::GetSeekingCapabilities()
{
    m_error = ERR_FAILED;
    if (!m_intf || !m_intf->graph)
        return 0;
    // Worth asking only after the file has been prerolled. With a pipeline the answer is not 0,
    // since two bits are given without a query.
    const unsigned long caps = detail::seekingCapabilitiesOf(m_intf->graph);
    m_error = ERR_NONE;
    return caps;
}

void PlayerBase::NotifyOwnerMessage(HWND, UINT, UINT, LONG)
{
    // The frames are painted by the owner's widget: nothing to forward.
}

// The size of the first video stream as its caps give it, not that of the window. Either pointer
// may be null, and on failure both targets keep their values.
bool PlayerBase::GetVideoSize(int* width, int* height)
{
    m_error = ERR_FAILED;
    if (!m_intf || !m_intf->graph)
        return false;
    GstPad* pad = nullptr;
    if (g_signal_lookup("get-video-pad", G_OBJECT_TYPE(m_intf->graph)))
        g_signal_emit_by_name(m_intf->graph, "get-video-pad", 0, &pad);
    GstCaps* caps = pad ? gst_pad_get_current_caps(pad) : nullptr;
    if (pad)
        gst_object_unref(pad);
    // Holds plain numbers copied out of the caps, so it is still valid after they are released
    // below; it is read only when ok is true.
    GstVideoInfo info;
    const bool ok = caps && gst_video_info_from_caps(&info, caps);
    if (caps)
        gst_caps_unref(caps);
    if (!ok)
        return false;
    if (width)
        *width = GST_VIDEO_INFO_WIDTH(&info);
    if (height)
        *height = GST_VIDEO_INFO_HEIGHT(&info);
    m_error = ERR_NONE;
    return true;
}

bool PlayerBase::RefreshVideoWindow()
{
    m_error = ERR_FAILED;
    return m_intf && m_intf->owner;
}

bool PlayerBase::SetVideoWindowSize(int width, int height)
{
    m_error = ERR_FAILED;
    if (!m_intf || !m_intf->owner)
        return false;
    // Only remembered: SetOwnerWindow later uses this size unless it is told to fit the client
    // area.
    m_intf->width = width;
    m_intf->height = height;
    return true;
}

bool PlayerBase::SetVideoWindowSize(double scale)
{
    int width = 0, height = 0;
    if (!GetVideoSize(&width, &height))
        return false;
    // Scales the native size, so repeated calls do not add up. Fractions are cut off: 720 by 405
    // at 0.5 gives 360 by 202.
    return SetVideoWindowSize(static_cast<int>(width * scale), static_cast<int>(height * scale));
}

// Owner and visibility are kept twice: in m_intf for the player's thread, and in the event block,
// under its lock, for onVideoSample.
bool PlayerBase::SetOwnerWindow(HWND owner, int x, int y, bool fitClient)
{
    m_error = ERR_FAILED;
    if (!m_intf || !m_intf->graph || !m_intf->events)
        return false;
    m_ownerWindow = owner;
    m_intf->owner = owner;
    m_intf->visible = true;
    {
        std::lock_guard lock(m_intf->events->lock);
        m_intf->events->owner = owner;
        m_intf->events->visible = true;
    }
    int width = m_intf->width, height = m_intf->height;
    if (fitClient) {
        VideoSurface* surface = nullptr;
        {
            std::lock_guard lock(g_sinkLock);
            if (surfaceLookup())
                surface = surfaceLookup()(owner);
        }
        // Fitting puts the picture at the origin whatever x and y were given. Without a surface
        // the earlier size stays.
        x = y = 0;
        if (surface)
            surface->clientSize(width, height);
    } else if (width == 0 && height == 0) {
        // Reached only when no size was set before; a file without video leaves both at 0. The
        // call changes m_error, which is why that is set after it.
        GetVideoSize(&width, &height);
    }
    m_intf->x = x;
    m_intf->y = y;
    m_intf->width = width;
    m_intf->height = height;
    m_error = ERR_NONE;
    return true;
}

bool PlayerBase::IsWindowVisible() const
{
    return m_intf && m_intf->visible;
}

void PlayerBase::SetWindowVisible(bool visible)
{
    if (!m_intf || !m_intf->events)
        return;
    // Hiding affects only what is shown: sound and position run on, and frames are still taken
    // from the sink.
    m_intf->visible = visible;
    std::lock_guard lock(m_intf->events->lock);
    m_intf->events->visible = visible;
}

bool PlayerBase::SetWindowMessageDrain(HWND window)
{
    if (!m_intf)
        return false;
    m_intf->messageDrain = window;
    return true;
}

bool PlayerBase::SetTimeFormat(TimeFormatType format)
{
    m_error = ERR_FAILED;
    if (!m_intf || !m_intf->graph)
        return false;
    // Media time and frames are what a pipeline can count in.
    const TimeFormatKind kind = TimeFormatFromSetNumber(format);
    if (kind != TimeFormatKind::MediaTime && kind != TimeFormatKind::Frame)
        return false;
    // Frames need a known rate, since toFormat multiplies by it and fromFormat divides by it.
    // Before video caps are agreed, this format is refused.
    if (kind == TimeFormatKind::Frame && framesPerSecond(m_intf->graph) <= 0)
        return false;
    m_timeFormat = format;
    m_error = ERR_NONE;
    return true;
}

PlayerBase::TimeFormatType PlayerBase::GetTimeFormatA()
{
    if (!m_intf || !m_intf->graph)
        return 0;
    m_error = ERR_NONE;
    // Set numbers and read numbers are two different numberings, so the stored value goes through
    // the kind and is not returned as it is.
    return TimeFormatReadNumber(TimeFormatFromSetNumber(m_timeFormat));
}

// Media time counts in units of 100 ns: one second is 10,000,000. In frames the small addition
// saves values just under a whole number: at 30 per second frame 1 lies at 33,333,333 ns, which
// gives 0.99999999 and would otherwise floor to 0. Callers check the pipeline first.
std::int64_t PlayerBase::toFormat(std::int64_t ns) const
{
    if (TimeFormatFromSetNumber(m_timeFormat) == TimeFormatKind::Frame)
        return static_cast<std::int64_t>(std::floor(ns / 1e9 * framesPerSecond(m_intf->graph) + 1e-6));
    return ns / 100;
}

// The reverse of toFormat; -1 means the value does not fit and makes SeekToPosition fail. Frame 50
// at 25 per second gives 2,000,000,000 ns.
std::int64_t PlayerBase::fromFormat(std::int64_t value) const
{
    if (TimeFormatFromSetNumber(m_timeFormat) == TimeFormatKind::Frame) {
        const double fps = framesPerSecond(m_intf->graph);
        if (!(fps > 0))
            return 0;
        const double ns = value / fps * 1e9;
        // 9e18 lies just below the largest 64-bit value, about 9.22e18, so the rounding cannot
        // overflow.
        return ns < 9e18 ? static_cast<std::int64_t>(std::llround(ns)) : -1;
    }
    // Compared before multiplying, as the product itself could overflow.
    return value <= INT64_MAX / 100 ? value * 100 : -1;
}

// In the units of the current time format. 0 without a pipeline, -1 when the length is not known.
std::int64_t PlayerBase::GetDuration()
{
    m_error = ERR_FAILED;
    if (!m_intf || !m_intf->graph)
        return 0;
    gint64 duration = 0;
    if (!gst_element_query_duration(m_intf->graph, GST_FORMAT_TIME, &duration) || duration < 0)
        return -1;
    m_error = ERR_NONE;
    return toFormat(duration);
}

std::int64_t PlayerBase::GetCurrentPosition()
{
    m_error = ERR_FAILED;
    if (!m_intf || !m_intf->graph)
        return 0;
    gint64 position = 0;
    if (!gst_element_query_position(m_intf->graph, GST_FORMAT_TIME, &position) || position < 0)
        return -1;
    m_error = ERR_NONE;
    return toFormat(position);
}

bool PlayerBase::SeekToPosition(std::int64_t position)
{
    m_error = ERR_FAILED;
    if (!m_intf || !m_intf->graph || position < 0)
        return false;
    const std::int64_t nanoseconds = fromFormat(position);
    // The accurate flag asks for the exact position instead of a nearby key frame, which can take
    // longer because the frames in between are decoded.
    if (nanoseconds < 0 || !seekAndSettle(*m_intf, nanoseconds, GST_SEEK_FLAG_ACCURATE))
        return false;
    m_error = ERR_NONE;
    return true;
}

bool PlayerBase::SetNotifyCallback(NotifyCallback callback, void* data)
{
    // Stored even when there is no pipeline and the call answers false, but nothing is attached
    // then.
    m_callback = callback;
    m_callbackData = data;
    m_error = ERR_FAILED;
    if (!m_intf || !m_intf->events)
        return false;
    // The record is filled in before the event block gets it. Since it is shared, this also takes
    // the callbacks over from a copy. A new pipeline has a new event block, so the callback must
    // be set again after each Open.
    m_record->pointer = this;
    m_record->function = callback ? &PlayerBase::_EventProc : nullptr;
    {
        std::lock_guard lock(m_intf->events->lock);
        m_intf->events->record = callback ? m_record.get() : nullptr;
    }
    m_error = ERR_NONE;
    return true;
}

// Empties the whole queue in one call, so a later notification for an event already delivered
// finds nothing and returns.
void PlayerBase::_EventProc(void* pointer)
{
    auto* player = static_cast<PlayerBase*>(pointer);
    if (!player || !player->m_intf || !player->m_intf->events)
        return;
    detail::PipelineEvents& events = *player->m_intf->events;
    for (;;) {
        long code = 0;
        {
            // Released before the callback runs, so that the callback can use player methods that
            // take this lock.
            std::lock_guard lock(events.lock);
            if (events.queue.empty())
                return;
            code = events.queue.front();
            events.queue.pop_front();
        }
        // Without a callback the events are still taken off, not saved for a later one.
        if (!player->m_callback)
            continue;
        EventCode mapped;
        switch (code) {
        case kPlatformComplete:
            mapped = EVENT_COMPLETE;
            break;
        case kPlatformPaused:
            mapped = EVENT_PAUSED;
            break;
        case kPlatformActivate:
            mapped = EVENT_ACTIVATE;
            break;
        default:
            // Codes without a name of their own are passed on shifted: an error abort, 3, arrives
            // as 0x8003.
            mapped = static_cast<EventCode>(0x8000 + code);
        }
        player->m_callback(player, mapped, player->m_callbackData);
    }
}

bool PlayerBase::SetVideoSurfaceSwitches(DWORD)
{
    // No DirectDraw renderer exists here.
    return false;
}

double PlayerBase::GetVolume() const
{
    if (!m_intf || !m_intf->graph || !g_object_class_find_property(G_OBJECT_GET_CLASS(m_intf->graph), "volume"))
        return -1.0;
    // Linear gain, which a playbin also lets go above 1; the result is capped there. A pipeline
    // without a volume property answers -1.
    gdouble linear = 1.0;
    g_object_get(m_intf->graph, "volume", &linear, nullptr);
    // The pipeline's gain, read back through the hundredths of a decibel.
    return GainFromVolume(VolumeFromGain(std::min(linear, 1.0)));
}

double PlayerBase::SetVolume(double gain)
{
    const double previous = GetVolume();
    if (previous < 0)
        return -1.0;
    const long volume = VolumeFromGain(gain);
    // At or below the silence mark the gain is exactly 0, not the tiny remainder the decibel
    // formula would give.
    const double linear = volume <= kVolumeSilence ? 0.0 : GainFromVolume(volume);
    g_object_set(m_intf->graph, "volume", linear, nullptr);
    return previous;
}

double PlayerBase::GetBalance() const
{
    if (!m_intf || !m_intf->panorama)
        return 0.0;
    gfloat panorama = 0;
    // The filter counts from -1, left, to 1, right. Without a filter the answer is 0, the centre.
    g_object_get(m_intf->panorama, "panorama", &panorama, nullptr);
    return FractionFromBalance(std::lround(panorama * kBalanceMax));
}

double PlayerBase::SetBalance(double balance)
{
    if (!m_intf || !m_intf->panorama)
        return 0.0;
    // Read before the new value is set, because the caller gets the old balance back.
    const double previous = GetBalance();
    const long hundredths = BalanceFromFraction(balance);
    g_object_set(m_intf->panorama, "panorama", static_cast<gfloat>(hundredths) / kBalanceMax, nullptr);
    return previous;
}

bool PlayerBase::DumpFilters()
{
    if (!m_intf || !m_intf->graph || !GST_IS_BIN(m_intf->graph))
        return false;
    Log("[PlayerBase] Dump Filters:\n");
    dumpBin(GST_BIN(m_intf->graph));
    return true;
}

bool PlayerBase::SaveGraphFile(const char* path)
{
    return m_intf && path && writeGraph(m_intf->graph, path);
}

Player::Player() = default;

// After a failed Open there may be a pipeline although m_opened is false; it is released with the
// base class's share.
Player::~Player()
{
    if (m_opened)
        Close();
}

bool Player::Init()
{
    m_error = ERR_NONE;
    return true;
}

// Closes the current file, builds a new pipeline and cues it in PAUSED, so that size, length and
// seeking can be read on return. Null is tested after the close, so it too ends the current file.
bool Player::Open(const char16_t* path)
{
    m_error = ERR_FAILED;
    Close();
    // Set again because Close clears the error when it had something to close.
    m_error = ERR_FAILED;
    auto intf = std::make_unique<PlayerBaseInterfaces>();
    if (!intf->graph || !path)
        return false;
    adoptPipeline(std::move(intf));
    const std::string uri = detail::uriForFile(compat::utf16ToUtf8(path).c_str());
    if (!uri.empty())
        g_object_set(m_intf->graph, "uri", uri.c_str(), nullptr);
    if (uri.empty() || !settle(*m_intf, changeState(*m_intf, GST_STATE_PAUSED))) {
        Log("[Player] Open: RenderFile error: 0x%08X\n", uri.empty() ? 0x80070002u : kFailCode);
        // The failed pipeline is stopped but kept in m_intf until the next Close or Open.
        changeState(*m_intf, GST_STATE_NULL);
        return false;
    }
    // Only now, as the queries need the cued data.
    m_seekingCaps = GetSeekingCapabilities();
    Log("Player Seeking Cap: %s\n", SeekingCapsToText(m_seekingCaps).c_str());
    std::size_t length = 0;
    // Only the remembered name is cut at 259 units; the pipeline was given the whole path.
    while (length < 259 && path[length])
        ++length;
    std::fill(std::begin(m_fileName), std::end(m_fileName), u'\0');
    std::copy(path, path + length, m_fileName);
    m_opened = true;
    m_error = ERR_NONE;
    return true;
}

bool Player::Open(const char* path)
{
    m_error = ERR_FAILED;
    // Unlike in the wide form, null returns before anything is closed.
    if (!path)
        return false;
    Log("Player::Open(%s)\n", path);
    return Open(compat::utf8ToUtf16(path).c_str());
}

bool Player::PlayFile(const char16_t* path)
{
    m_error = ERR_FAILED;
    if (!Open(path) || !Play())
        return false;
    EventCode event = static_cast<EventCode>(0);
    // Both tests are needed: the wait also returns 1 for an error abort.
    const bool done = WaitForCompletion(kInfinite, &event) == 1 && event == EVENT_COMPLETE;
    // The wait clears the error even after an abort, so the result is set anew.
    m_error = done ? ERR_NONE : ERR_FAILED;
    return done;
}

bool Player::PlayFile(const char* path)
{
    return path && PlayFile(compat::utf8ToUtf16(path).c_str());
}

bool Player::Close()
{
    m_error = ERR_FAILED;
    if (!m_intf)
        return false;
    // Copies share the pipeline: the last one to let go stops it.
    if (m_intf->graph && m_intf.use_count() == 1)
        gst_element_set_state(m_intf->graph, GST_STATE_NULL);
    dropPipeline();
    // The file name and seeking bits keep their last values; m_opened tells whether they are
    // current.
    m_opened = false;
    m_error = ERR_NONE;
    return true;
}

PlayerBase2::PlayerBase2() = default;

PlayerBase2::~PlayerBase2()
{
    // Other holders keep the pipeline running; only the last one stops it.
    if (m_opened && m_intf && m_intf->graph && m_intf.use_count() == 1)
        gst_element_set_state(m_intf->graph, GST_STATE_NULL);
    dropPipeline();
    m_rendered = false;
}

// Written out because m_lock is not copied: each copy guards its own flags with its own lock.
PlayerBase2::PlayerBase2(const PlayerBase2& other)
    : PlayerBase(other)
    , m_opened(other.m_opened)
    , m_rendered(other.m_rendered)
    , m_totalDuration(other.m_totalDuration)
{ }

PlayerBase2& PlayerBase2::operator=(const PlayerBase2& other)
{
    if (this != &other) {
        PlayerBase::operator=(other);
        m_opened = other.m_opened;
        m_rendered = other.m_rendered;
        m_totalDuration = other.m_totalDuration;
    }
    return *this;
}

// Returns 0 on success and a code otherwise. Test for non-zero, not for a negative value: where
// long has 64 bits, 0x80004005 stays positive, 2147500037.
long PlayerBase2::SmartRenderMediaFile(const char16_t* path)
{
    // A pipeline that is already there counts as rendered, and path is not looked at.
    if (m_intf)
        return 0;
    auto intf = std::make_unique<PlayerBaseInterfaces>();
    if (!intf->graph)
        return static_cast<long>(kFailCode);
    m_intf = std::move(intf); // no filter selection here
    const std::string uri = path ? detail::uriForFile(compat::utf16ToUtf8(path).c_str()) : std::string();
    if (!uri.empty())
        g_object_set(m_intf->graph, "uri", uri.c_str(), nullptr);
    if (uri.empty() || !settle(*m_intf, changeState(*m_intf, GST_STATE_PAUSED))) {
        const unsigned code = uri.empty() ? 0x80070002u : kFailCode;
        Log("[PlayerBase2] SmartRender: RenderFile error: 0x%08X\n", code);
        return static_cast<long>(code);
    }
    return 0;
}

long PlayerBase2::SaveGraphFile(const char16_t* path)
{
    if (!path)
        return static_cast<long>(0x80070057u); // invalid argument
    if (!m_intf || !m_intf->graph)
        return static_cast<long>(kFailCode);
    return writeGraph(m_intf->graph, compat::utf16ToUtf8(path)) ? 0 : static_cast<long>(kFailCode);
}

bool PlayerBase2::GetWorkPercentage(double& fraction, unsigned timeoutMs)
{
    if (!m_intf || !m_intf->graph)
        return false;
    // From here on the output is 0 unless a position is found; without a pipeline it is left
    // untouched.
    fraction = 0.0;
    bool opened, rendered;
    std::int64_t total;
    {
        // The flags are copied so that the state query below, which may take the whole timeout,
        // does not hold the lock.
        std::lock_guard lock(m_lock);
        opened = m_opened;
        rendered = m_rendered;
        total = m_totalDuration;
    }
    if (!opened || !rendered)
        return false;
    GstState state = GST_STATE_VOID_PENDING;
    const bool stateRead
        = gst_element_get_state(m_intf->graph, &state, nullptr, timeoutMs * GST_MSECOND) != GST_STATE_CHANGE_FAILURE;
    // Not playing, or no known length: the call succeeds with 0.
    if (total <= 0 || state != GST_STATE_PLAYING)
        return stateRead;
    gint64 position = 0;
    if (gst_element_query_position(m_intf->graph, GST_FORMAT_TIME, &position) && position >= 0) {
        // The total counts in 100 ns units, so the position is divided by 100: 3 seconds,
        // 30,000,000, of 120,000,000 gives 0.25. The clamp covers a position past the stated
        // total.
        fraction = std::clamp(static_cast<double>(position / 100) / static_cast<double>(total), 0.0, 1.0);
        Log("GetWorkPercentage() >>>>>>> %lld / %lld = %5.3f\n", static_cast<long long>(position / 100),
            static_cast<long long>(total), fraction);
    }
    return stateRead;
}

// Sets both flags together with the total, in 100 ns units, under one lock, so GetWorkPercentage
// cannot see a mixture of old and new.
void PlayerBase2::setRendered(bool rendered, std::int64_t totalDuration)
{
    std::lock_guard lock(m_lock);
    m_opened = m_rendered = rendered;
    m_totalDuration = totalDuration;
}

} // namespace Plexum
