/*
 * Answers questions about a media file without playing it. Track counts come from GStreamer's
 * discoverer, while picture size and seeking abilities come from a decode pipeline brought to
 * PAUSED and torn down when the call ends. The wide-character overloads convert to UTF-8 and pass
 * on to the narrow ones. Nothing is cached, so each call opens the file afresh and can block for
 * as long as the bounded wait. Two further queries look at the installation instead of a file.
 */
#include "media/Plexum/MediaInfo.h"
#include "media/Plexum/Conversions.h"
#include "media/Plexum/ElementTable.h"
#include "media/Plexum/Pipeline.h"
#include "media/Plexum/Runtime.h"

#include "compat/win/HostSystem.h"
#include "compat/win/TextCodec.h"

#include <gst/pbutils/pbutils.h>

#include <memory>
#include <string>

namespace Plexum {

namespace {

using PipelinePtr = std::unique_ptr<GstElement, detail::PipelineDeleter>;

std::string narrow(const char16_t* path)
{
    return path ? compat::utf16ToUtf8(path) : std::string();
}

// The values index the name table in trackCount, so the two must keep the same order.
enum class StreamKind { All, Video, Audio };

// The discoverer's result as the result code the log lines carry.
unsigned long resultCode(GstDiscovererResult result)
{
    switch (result) {
    case GST_DISCOVERER_OK:
        return 0;
    case GST_DISCOVERER_URI_INVALID:
        return 0x80070002; // file not found
    case GST_DISCOVERER_TIMEOUT:
        return 0x800705B4; // timed out
    case GST_DISCOVERER_MISSING_PLUGINS:
        return 0x80040265; // cannot render the stream
    default:
        return 0x80004005;
    }
}

// Returns -1 when the file cannot be examined, and 0 when it was read but has no stream of the
// wanted kind.
int trackCount(const char* path, StreamKind kind)
{
    static const char* const kNames[] = {"all", "video", "audio"};
    const char* name = kNames[static_cast<int>(kind)];
    const std::string uri = detail::uriForFile(path);
    if (uri.empty()) {
        Log("[_GetTrackCount(%s)]: put_Filename error: 0x%08X\n", name, 0x80070002u);
        return -1;
    }
    GError* error = nullptr;
    // The wait is kept in milliseconds and the discoverer takes nanoseconds, hence the factor.
    GstDiscoverer* discoverer = gst_discoverer_new(detail::kPipelineWaitMs * GST_MSECOND, &error);
    if (!discoverer) {
        g_clear_error(&error);
        return -1;
    }
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.c_str(), &error);
    g_clear_error(&error);
    // The discoverer may return no info at all, which is treated as a general error. The outcome
    // is taken from the info, so the GError is cleared unread.
    const GstDiscovererResult result = info ? gst_discoverer_info_get_result(info) : GST_DISCOVERER_ERROR;
    int count = -1;
    if (result != GST_DISCOVERER_OK) {
        Log("[_GetTrackCount(%s)]: put_Filename error: 0x%08X\n", name, static_cast<unsigned>(resultCode(result)));
    } else {
        GList* streams = gst_discoverer_info_get_stream_list(info);
        count = 0;
        for (GList* item = streams; item; item = item->next) {
            auto* stream = static_cast<GstDiscovererStreamInfo*>(item->data);
            // The list names the container beside the streams in it. An AVI with one picture and
            // one sound track must count 2, not 3. With All, streams that are neither video nor
            // audio, such as subtitles, count too.
            if (GST_IS_DISCOVERER_CONTAINER_INFO(stream))
                continue;
            const bool video = GST_IS_DISCOVERER_VIDEO_INFO(stream);
            const bool audio = GST_IS_DISCOVERER_AUDIO_INFO(stream);
            if (kind == StreamKind::All || (kind == StreamKind::Video && video) || (kind == StreamKind::Audio && audio))
                ++count;
        }
        gst_discoverer_stream_info_list_free(streams);
    }
    if (info)
        gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    return count;
}

// The file decoded up to its first frames (bounded), with the criteria applied.
PipelinePtr preroll(const char* path)
{
    PipelinePtr pipeline(detail::makeDecodePipeline(detail::uriForFile(path)));
    // Resetting runs the deleter on a pipeline that failed to pause, so callers receive either a
    // prerolled one or null.
    if (pipeline && !detail::setStateAndWait(pipeline.get(), GST_STATE_PAUSED))
        pipeline.reset();
    return pipeline;
}

} // namespace

bool GetVideoDimension(const char* path, long& width, long& height)
{
    PipelinePtr pipeline = preroll(path);
    // Read into locals first, so the caller's width and height stay unchanged on failure.
    long w = 0, h = 0;
    if (!pipeline || !detail::videoSizeOf(pipeline.get(), w, h))
        return false;
    width = w;
    height = h;
    return true;
}

bool GetVideoDimension(const char16_t* path, long& width, long& height)
{
    return path && GetVideoDimension(narrow(path).c_str(), width, height);
}

int GetTrackCount(const char* path)
{
    return trackCount(path, StreamKind::All);
}

int GetTrackCount(const char16_t* path)
{
    // A null path gives -1 here, the same answer as a file that cannot be read.
    return path ? GetTrackCount(narrow(path).c_str()) : -1;
}

int GetVideoTrackCount(const char* path)
{
    return trackCount(path, StreamKind::Video);
}

int GetVideoTrackCount(const char16_t* path)
{
    return path ? GetVideoTrackCount(narrow(path).c_str()) : -1;
}

int GetAudioTrackCount(const char* path)
{
    return trackCount(path, StreamKind::Audio);
}

int GetAudioTrackCount(const char16_t* path)
{
    return path ? GetAudioTrackCount(narrow(path).c_str()) : -1;
}

unsigned long GetSeekingCapabilities(const char* path)
{
    // A missing file is answered before any pipeline is built. The result 0 also stands for a file
    // that would not preroll, so callers cannot tell these apart from a file without capabilities.
    if (!detail::fileExists(path))
        return 0;
    PipelinePtr pipeline = preroll(path);
    return pipeline ? detail::seekingCapabilitiesOf(pipeline.get()) : 0;
}

// Negative results refuse the file: -1 for a null path or no capabilities, -2 for a missing file,
// -3 without bit 0x1, -4 without bit 0x20. Otherwise 0 means that bits 0x8 and 0x10 are both set,
// and 1 that at least one is not. For example 0x39 gives 0, 0x29 gives 1 and 0x19 gives -4.
int CheckEditable(const char* path)
{
    if (!path)
        return -1;
    // Tested here as well as in GetSeekingCapabilities, whose 0 would otherwise turn a missing
    // file into -1 instead of -2.
    if (!detail::fileExists(path))
        return -2;
    const unsigned long caps = GetSeekingCapabilities(path);
    if (caps == 0)
        return -1;
    if (!(caps & 0x1))
        return -3;
    if (!(caps & 0x20))
        return -4;
    return (caps & 0x8) && (caps & 0x10) ? 0 : 1;
}

bool HasVXFilters()
{
    int count = 0;
    const detail::ElementEntry* const* set = detail::vxFilterSet(count);
    bool all = true;
    for (int i = 0; i < count; ++i)
        all = detail::elementInstalled(set[i]->element) && all;
    return all;
}

unsigned long GetDirectXVersion()
{
    compat::DirectXVersion version;
    // 0 means that no version could be detected.
    if (!compat::detectDirectXVersion(version))
        return 0;
    return PackDirectXVersion(version.major, version.minor, version.letter);
}

} // namespace Plexum
