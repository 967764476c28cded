/*
 * Prepares GStreamer pipelines for local files, runs them within a time limit and reads facts from
 * them. An empty URI gives a null pipeline, and setStateAndWait and runToEnd answer false for
 * null; videoSizeOf and seekingCapabilitiesOf do not test for it. Those two need a prerolled
 * pipeline, because caps and duration are known only after data has flowed. Both waits read the
 * pipeline's bus themselves, so nothing else may drain it meanwhile. The stall limit is the one
 * setting kept for the whole process.
 */
#include "media/Plexum/Pipeline.h"
#include "media/Plexum/Conversions.h"
#include "media/Plexum/FilterSelectInternal.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <sys/stat.h>

namespace Plexum::detail {

namespace {
// Atomic because the setter and a running wait may be on different threads; runToEnd reads it on
// each turn, so a new limit also reaches a wait in progress.
std::atomic<std::int64_t> g_stallLimitMs{kPipelineWaitMs};
}

std::int64_t stallLimitMs()
{
    return g_stallLimitMs.load();
}

void setStallLimitMs(std::int64_t limitMs)
{
    // Zero or a negative number restores the default instead of making each wait fail at once.
    g_stallLimitMs = limitMs > 0 ? limitMs : kPipelineWaitMs;
}

// True for whatever stat can reach, directories and pipes included; uriForFile is the stricter
// test.
bool fileExists(const char* path)
{
    struct stat info;
    return path && *path && ::stat(path, &info) == 0;
}

std::string uriForFile(const char* path)
{
    // Only a plain file: a pipe named like a video would hold the open until
    // something writes to it, and a device never ends.
    struct stat info;
    // The mode is looked at only after stat succeeded, since info is unset otherwise. stat follows
    // links, so a link to a plain file passes.
    if (!path || !*path || ::stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    gchar* uri = gst_filename_to_uri(path, nullptr);
    if (!uri)
        return {};
    std::string result = uri;
    g_free(uri);
    return result;
}

bool setStateAndWait(GstElement* pipeline, GstState state, std::int64_t limitMs)
{
    if (!pipeline)
        return false;
    const GstStateChangeReturn change = gst_element_set_state(pipeline, state);
    if (change == GST_STATE_CHANGE_FAILURE)
        return false;
    // Only an asynchronous change has to be waited for: the sinks are still missing their first
    // data.
    if (change != GST_STATE_CHANGE_ASYNC)
        return true;
    GstBus* bus = gst_element_get_bus(pipeline);
    // One deadline for the whole loop. With 10000 ms, a message that settles nothing after 9000 ms
    // leaves 1000 ms for the next pop, not a fresh limit.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool reached = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - std::chrono::steady_clock::now());
        // Must come before the cast below: GstClockTime is unsigned, so a negative remainder would
        // become an almost endless timeout.
        if (left.count() <= 0)
            break;
        GstMessage* message = gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(left.count()),
            static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE));
        if (!message)
            break;
        // Both facts are read before the unref, which may free the message.
        const bool error = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
        const bool fromTop = GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline);
        gst_message_unref(message);
        if (error)
            break;
        if (fromTop) {
            reached = true;
            break;
        }
    }
    gst_object_unref(bus);
    if (!reached)
        return false;
    GstState current = GST_STATE_VOID_PENDING;
    // The message does not tell which state was reached, so the state is read without waiting; a
    // change still pending, or another state, counts as failure.
    return gst_element_get_state(pipeline, &current, nullptr, 0) == GST_STATE_CHANGE_SUCCESS && current == state;
}

namespace {

// Runs once for each stream the decoder exposes. The sink must be in the pipeline before it is
// linked, and is brought to the pipeline's state last, because an element added to a running bin
// does not follow by itself.
void onDecodedPad(GstElement*, GstPad* pad, gpointer data)
{
    auto* pipeline = GST_BIN(data);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!sink)
        return;
    // Without the clock the data is discarded as fast as it decodes, not at playing speed.
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add(pipeline, sink);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    gst_element_sync_state_with_parent(sink);
}

} // namespace

GstElement* makeDecodePipeline(const std::string& uri)
{
    if (uri.empty())
        return nullptr;
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* decoder = gst_element_factory_make("uridecodebin", nullptr);
    if (!pipeline || !decoder) {
        if (pipeline)
            gst_object_unref(pipeline);
        if (decoder)
            gst_object_unref(decoder);
        return nullptr;
    }
    g_object_set(decoder, "uri", uri.c_str(), nullptr);
    applySelectionToDecoder(decoder);
    // The pipeline goes along without a reference of its own: it owns the decoder, and a counted
    // one would form a cycle that keeps both alive.
    g_signal_connect(decoder, "pad-added", G_CALLBACK(onDecodedPad), pipeline);
    gst_bin_add(GST_BIN(pipeline), decoder);
    return pipeline;
}

bool videoSizeOf(GstElement* pipeline, long& width, long& height)
{
    bool found = false;
    GstIterator* sinks = gst_bin_iterate_sinks(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    // Any result but OK ends the search, a resync after the sinks changed included.
    while (!found && gst_iterator_next(sinks, &item) == GST_ITERATOR_OK) {
        auto* sink = GST_ELEMENT(g_value_get_object(&item));
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        if (GstCaps* caps = pad ? gst_pad_get_current_caps(pad) : nullptr) {
            const GstStructure* structure = gst_caps_get_structure(caps, 0);
            gint w = 0, h = 0;
            // The media type picks video among the sinks. Both numbers must be there before either
            // output is written, so a miss leaves the caller's values alone.
            if (g_str_has_prefix(gst_structure_get_name(structure), "video/")
                && gst_structure_get_int(structure, "width", &w) && gst_structure_get_int(structure, "height", &h)) {
                width = w;
                height = h;
                found = true;
            }
            gst_caps_unref(caps);
        }
        if (pad)
            gst_object_unref(pad);
        // Drops the reference to this sink before the iterator puts the next one into item.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(sinks);
    return found;
}

unsigned long seekingCapabilitiesOf(GstElement* pipeline)
{
    // These two bits are given without asking. A seekable file of known length ends with seven
    // bits; one that answers neither query keeps just these two.
    unsigned long caps = SEEK_CAN_GET_CURRENT_POS | SEEK_CAN_GET_STOP_POS;
    gint64 duration = -1;
    if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration > 0)
        caps |= SEEK_CAN_GET_DURATION;
    GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
    if (gst_element_query(pipeline, query)) {
        gboolean seekable = FALSE;
        gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
        if (seekable)
            caps |= SEEK_CAN_SEEK_ABSOLUTE | SEEK_CAN_SEEK_FORWARDS | SEEK_CAN_SEEK_BACKWARDS | SEEK_CAN_DO_SEGMENTS;
    }
    gst_query_unref(query);
    return caps;
}

void PipelineDeleter::operator()(GstElement* pipeline) const
{
    if (!pipeline)
        return;
    // GStreamer requires the NULL state before the last reference goes; it also ends the streaming
    // threads.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

} // namespace Plexum::detail

namespace Plexum::detail {

bool runToEnd(GstElement* pipeline, std::int64_t limitMs, std::string* error)
{
    if (!pipeline)
        return false;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        if (error)
            *error = "the pipeline would not run";
        gst_element_set_state(pipeline, GST_STATE_NULL);
        return false;
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    const auto start = std::chrono::steady_clock::now();
    auto lastMove = start;
    gint64 lastPosition = -1;
    bool ended = false;
    for (;;) {
        // Waits in slices of 200 ms so that the position is looked at between them even when no
        // message comes.
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, 200 * GST_MSECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (message) {
            ended = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
            if (!ended && error) {
                GError* failure = nullptr;
                gst_message_parse_error(message, &failure, nullptr);
                *error = failure ? failure->message : "error";
                g_clear_error(&failure);
            }
            gst_message_unref(message);
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        // Stays -1 when the query fails, so a pipeline that never starts counts as standing still
        // from the beginning.
        gint64 position = -1;
        gst_element_query_position(pipeline, GST_FORMAT_TIME, &position);
        if (position != lastPosition) {
            lastPosition = position;
            lastMove = now;
        }
        // Two limits: with a stall limit of 10000 and limitMs of 60000, a position frozen at
        // second 3 gives up shortly after second 13, while one that keeps moving is cut off just
        // past second 60.
        if (now - lastMove > std::chrono::milliseconds(stallLimitMs())
            || now - start > std::chrono::milliseconds(limitMs)) {
            if (error)
                *error = "the pipeline stalled";
            break;
        }
    }
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    return ended;
}

namespace {

// Shared by the probes on an encoder's two pads, which may run on different threads; the lock
// covers the other fields. The encoder object owns it.
struct StampQueue
{
    std::mutex lock;
    std::deque<std::pair<GstClockTime, GstClockTime>> stamps; // pts, duration
    GstSegment segment; // the input's, which the output keeps
    bool haveSegment = false;
};

GstPadProbeReturn recordStamp(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* queue = static_cast<StampQueue*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            std::lock_guard guard(queue->lock);
            // The parsed segment belongs to the event, so it is copied to outlive it.
            gst_segment_copy_into(segment, &queue->segment);
            queue->haveSegment = true;
        }
        return GST_PAD_PROBE_OK;
    }
    if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info)) {
        std::lock_guard guard(queue->lock);
        // A buffer without a time is queued too, as it is the count that pairs input with output.
        queue->stamps.emplace_back(GST_BUFFER_PTS(buffer), GST_BUFFER_DURATION(buffer));
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn restoreStamp(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* queue = static_cast<StampQueue*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        // The encoder's own segment follows its bad stamps: the input's goes on.
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        std::lock_guard guard(queue->lock);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT && queue->haveSegment) {
            GstEvent* replacement = gst_event_new_segment(&queue->segment);
            // Keeping the sequence number ties the replacement to the same seek as the event it
            // replaces.
            gst_event_set_seqnum(replacement, gst_event_get_seqnum(event));
            gst_event_unref(event);
            GST_PAD_PROBE_INFO_DATA(info) = replacement;
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    std::pair<GstClockTime, GstClockTime> stamp{GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE};
    {
        std::lock_guard guard(queue->lock);
        // More buffers out than went in: the surplus one keeps its own stamps.
        if (queue->stamps.empty())
            return GST_PAD_PROBE_OK;
        stamp = queue->stamps.front();
        queue->stamps.pop_front();
    }
    // The encoder's own stamps are not to be trusted (they come out as the
    // largest time or none): frames leave in the order they came in.
    buffer = gst_buffer_make_writable(buffer);
    // Input stamps of 0, 40 and 80 ms go to the first, second and third buffer out. This relies on
    // one output buffer for each input frame.
    GST_BUFFER_PTS(buffer) = stamp.first;
    GST_BUFFER_DTS(buffer) = stamp.first;
    if (!GST_BUFFER_DURATION_IS_VALID(buffer))
        GST_BUFFER_DURATION(buffer) = stamp.second;
    // Making the buffer writable may have produced a copy, so the probe must hand on the new
    // pointer.
    GST_PAD_PROBE_INFO_DATA(info) = buffer;

    return GST_PAD_PROBE_OK;
}

} // namespace

// Call it once for an encoder and before data flows. A frame that passed unrecorded would shift
// the pairing, and a second call would free the queue the first probes use.
void restampEncoder(GstElement* encoder)
{
    GstPad* sink = gst_element_get_static_pad(encoder, "sink");
    GstPad* src = gst_element_get_static_pad(encoder, "src");
    if (sink && src) {
        auto* queue = new StampQueue;
        g_object_set_data_full(
            G_OBJECT(encoder), "plexum-stamps", queue, [](gpointer p) { delete static_cast<StampQueue*>(p); });
        const auto types
            = static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM);
        gst_segment_init(&queue->segment, GST_FORMAT_TIME);
        gst_pad_add_probe(sink, types, recordStamp, queue, nullptr);
        gst_pad_add_probe(src, types, restoreStamp, queue, nullptr);
    }
    if (sink)
        gst_object_unref(sink);
    if (src)
        gst_object_unref(src);
}

} // namespace Plexum::detail
