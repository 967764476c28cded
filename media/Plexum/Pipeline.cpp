#include "media/Plexum/Pipeline.h"
#include "media/Plexum/Conversions.h"
#include "media/Plexum/FilterSelectInternal.h"

#include <chrono>
#include <sys/stat.h>

namespace Plexum::detail {

bool fileExists(const char* path)
{
    struct stat info;
    return path && *path && ::stat(path, &info) == 0;
}

std::string uriForFile(const char* path)
{
    if (!fileExists(path))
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
    if (change != GST_STATE_CHANGE_ASYNC)
        return true;
    GstBus* bus = gst_element_get_bus(pipeline);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool reached = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        GstMessage* message = gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(left.count()),
            static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE));
        if (!message)
            break;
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
    return gst_element_get_state(pipeline, &current, nullptr, 0) == GST_STATE_CHANGE_SUCCESS && current == state;
}

namespace {

void onDecodedPad(GstElement*, GstPad* pad, gpointer data)
{
    auto* pipeline = GST_BIN(data);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!sink)
        return;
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
    g_signal_connect(decoder, "pad-added", G_CALLBACK(onDecodedPad), pipeline);
    gst_bin_add(GST_BIN(pipeline), decoder);
    return pipeline;
}

bool videoSizeOf(GstElement* pipeline, long& width, long& height)
{
    bool found = false;
    GstIterator* sinks = gst_bin_iterate_sinks(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (!found && gst_iterator_next(sinks, &item) == GST_ITERATOR_OK) {
        auto* sink = GST_ELEMENT(g_value_get_object(&item));
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        if (GstCaps* caps = pad ? gst_pad_get_current_caps(pad) : nullptr) {
            const GstStructure* structure = gst_caps_get_structure(caps, 0);
            gint w = 0, h = 0;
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
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(sinks);
    return found;
}

unsigned long seekingCapabilitiesOf(GstElement* pipeline)
{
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
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

} // namespace Plexum::detail
