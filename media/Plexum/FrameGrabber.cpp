/*
 * Keeps one paused playbin per opened file and turns single frames of it into 24-bit bitmaps.
 * Opening prerolls the file into fake sinks and reports the picture size; grabbing then seeks if
 * needed, asks the playbin for a converted sample and copies its rows into the bitmap. The
 * remembered position ties the two together: it is 0 after opening, the last reached time after a
 * seek, and -1 when unknown. A bitmap can afterwards be serialised to the bytes of a BMP file,
 * which needs no pipeline.
 */
#include "media/Plexum/FrameGrabber.h"
#include "media/Plexum/FilterSelectInternal.h"
#include "media/Plexum/Pipeline.h"
#include "media/Plexum/Runtime.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cmath>
#include <cstring>

namespace Plexum::detail {

FrameGrabber::~FrameGrabber()
{
    PipelineDeleter()(m_playbin);
}

bool FrameGrabber::open(const char* path, long* width, long* height)
{
    // The previous pipeline goes first and the members are reset, so an open that fails leaves the
    // grabber closed rather than still on the old file.
    PipelineDeleter()(m_playbin);
    m_playbin = nullptr;
    m_position = -1;
    const std::string uri = uriForFile(path);
    if (uri.empty()) {
        Log("[InitMediaDet] put_Filename error: 0x%08X\n", 0x80070002u);
        return false;
    }
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
        Log("[InitMediaDet] CoCreateInstance(CLSID_MediaDet) error: 0x%08X\n", 0x80040154u);
        return false;
    }
    GstElement* videoSink = gst_element_factory_make("fakesink", nullptr);
    GstElement* audioSink = gst_element_factory_make("fakesink", nullptr);
    // Fake sinks replace the ones playbin would pick itself, so no window or sound device is
    // opened while frames are pulled.
    g_object_set(playbin, "uri", uri.c_str(), "video-sink", videoSink, "audio-sink", audioSink, nullptr);
    // Done while the new playbin has not yet left its initial state, so it comes before the
    // decoders are set up on the way to PAUSED.
    applySelection(playbin);
    if (!setStateAndWait(playbin, GST_STATE_PAUSED)) {
        Log("[InitMediaDet] put_Filename error: 0x%08X\n", 0x80004005u);
        PipelineDeleter()(playbin);
        return false;
    }
    gint videoStreams = 0;
    g_object_get(playbin, "n-video", &videoStreams, nullptr);
    GstPad* pad = nullptr;
    if (videoStreams > 0)
        g_signal_emit_by_name(playbin, "get-video-pad", 0, &pad);
    // Current caps exist only once the pad has negotiated, which is why they are read after the
    // pipeline has reached PAUSED. A file without a video stream leaves the pad null and ends in
    // the same null caps.
    GstCaps* caps = pad ? gst_pad_get_current_caps(pad) : nullptr;
    if (pad)
        gst_object_unref(pad);
    if (!caps) {
        // No video stream: no frames to grab.
        PipelineDeleter()(playbin);
        return false;
    }
    GstVideoInfo info;
    if (gst_video_info_from_caps(&info, caps)) {
        // Either size pointer may be null when the caller does not want that value.
        if (width)
            *width = GST_VIDEO_INFO_WIDTH(&info);
        if (height)
            *height = GST_VIDEO_INFO_HEIGHT(&info);
    }
    gst_caps_unref(caps);
    m_playbin = playbin;
    m_position = 0; // paused on the first frame
    return true;
}

unsigned long FrameGrabber::seekingCapabilities() const
{
    return m_playbin ? seekingCapabilitiesOf(m_playbin) : 0;
}

bool FrameGrabber::grab(double seconds, long width, long height, PosterBitmap& bitmap)
{
    // Sizes from 1 to 16384 are accepted in each direction; anything else, a negative time or a
    // closed grabber fails before the pipeline is touched.
    if (!m_playbin || seconds < 0 || width < 1 || height < 1 || width > 16384 || height > 16384)
        return false;
    // Whole nanoseconds make the comparison with the stored position exact: 1.5 s becomes
    // 1500000000. Asking for 0 right after opening matches the stored 0 and needs no seek.
    const auto position = static_cast<gint64>(std::llround(seconds * GST_SECOND));
    if (position != m_position) {
        // Marked unknown until the seek completes, so that after a failed or timed-out seek the
        // next grab seeks again, even for the same time.
        m_position = -1;
        if (!gst_element_seek_simple(m_playbin, GST_FORMAT_TIME,
                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), position))
            return false;
        GstBus* bus = gst_element_get_bus(m_playbin);
        // A flushing seek on a paused pipeline finishes asynchronously; ASYNC_DONE says that the
        // new frame has arrived at the sinks. Without the wait the sample could still be the old
        // picture. A timeout gives a null message and counts as failure.
        GstMessage* message = gst_bus_timed_pop_filtered(bus, kPipelineWaitMs * GST_MSECOND,
            static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
        const bool done = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE;
        if (message)
            gst_message_unref(message);
        gst_object_unref(bus);
        if (!done)
            return false;
        m_position = position;
    }
    // BGR is the byte order of a 24-bit bitmap, so rows can be copied without touching the pixels.
    GstCaps* want = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", "width", G_TYPE_INT,
        static_cast<int>(width), "height", G_TYPE_INT, static_cast<int>(height), "pixel-aspect-ratio",
        GST_TYPE_FRACTION, 1, 1, nullptr);
    GstSample* sample = nullptr;
    g_signal_emit_by_name(m_playbin, "convert-sample", want, &sample);
    gst_caps_unref(want);
    if (!sample)
        return false;
    bool ok = false;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    // Mapping comes last in the chain, so the unmap inside the block is reached only when the map
    // succeeded.
    if (buffer && gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
        && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const int w = GST_VIDEO_INFO_WIDTH(&info);
        const int h = GST_VIDEO_INFO_HEIGHT(&info);
        const int sourceStride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
        // Rows are rounded up to whole 32-bit words. For a width of 5: 5 * 24 + 31 = 151, 151 / 32
        // = 4, times 4 gives 16 bytes, 15 of pixels and 1 of padding.
        const std::size_t stride = ((static_cast<std::size_t>(w) * 24 + 31) / 32) * 4;
        // The size check keeps the row copies inside the mapped buffer. The bitmap is written only
        // past this point, so a failed grab leaves the caller's one unchanged.
        if (w > 0 && h > 0 && map.size >= static_cast<std::size_t>(sourceStride) * static_cast<std::size_t>(h)) {
            bitmap.header = BITMAPINFOHEADER{};
            bitmap.header.biSize = 40;
            bitmap.header.biWidth = w;
            bitmap.header.biHeight = h;
            bitmap.header.biPlanes = 1;
            bitmap.header.biBitCount = 24;
            bitmap.header.biSizeImage = static_cast<DWORD>(stride * static_cast<std::size_t>(h));
            // Filling with zeros first gives the padding bytes a defined value, since only w * 3
            // bytes of each row are copied.
            bitmap.bits.assign(stride * static_cast<std::size_t>(h), 0);
            // Bottom-up rows, as a bitmap keeps them.
            for (int y = 0; y < h; ++y)
                std::memcpy(bitmap.bits.data() + stride * static_cast<std::size_t>(h - 1 - y),
                    map.data + static_cast<std::size_t>(sourceStride) * static_cast<std::size_t>(y),
                    static_cast<std::size_t>(w) * 3);
            ok = true;
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return ok;
}

namespace {

// Low byte first, whatever the host's byte order: 0x4D42 goes out as 0x42, 0x4D, the letters B and
// M.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

} // namespace

// Fields are written one by one instead of copying the structure, so neither its padding nor the
// host's byte order reaches the file. A 5 by 3 picture has 3 rows of 16 bytes, 48 in all, so block
// is 88 and the file size field is 102.
std::vector<std::uint8_t> bmpFileBytes(const PosterBitmap& bitmap)
{
    const BITMAPINFOHEADER& h = bitmap.header;
    const std::uint32_t block = 40 + static_cast<std::uint32_t>(bitmap.bits.size());
    std::vector<std::uint8_t> out;
    out.reserve(14 + block);
    put16(out, 0x4D42); // "BM"
    put32(out, 14 + block);
    put16(out, 0);
    put16(out, 0);
    put32(out, 14 + 40); // no colour table at 24 bits
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(h.biWidth));
    put32(out, static_cast<std::uint32_t>(h.biHeight));
    put16(out, h.biPlanes);
    put16(out, h.biBitCount);
    put32(out, h.biCompression);
    put32(out, h.biSizeImage);
    put32(out, static_cast<std::uint32_t>(h.biXPelsPerMeter));
    put32(out, static_cast<std::uint32_t>(h.biYPelsPerMeter));
    put32(out, h.biClrUsed);
    put32(out, h.biClrImportant);
    out.insert(out.end(), bitmap.bits.begin(), bitmap.bits.end());
    return out;
}

} // namespace Plexum::detail
