// The frame grabber on libavformat, libavcodec and libswscale. The file is
// read through an I/O context of our own over one open file: no protocol is
// ever opened, and a container that names other files (playlists, references)
// is refused them. A clock bound covers probing, reading and decoding.
#include "media/Framelens/FrameGrab.h"

#include "compat/win/ContainedFiles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

namespace framelens {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kUnitsPerSecond = 10'000'000; // 100 ns units
constexpr int kMostPassedOver = 10;
constexpr int kIoBufferSize = 32 * 1024;
constexpr int kLargestSide = 16384;
std::atomic<std::int64_t> g_mostPixels{kMostFramePixels};
// Packets read without a frame coming out before the stream counts as ended.
constexpr int kMostEmptyPackets = 4096;

void quietLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

// The file as FFmpeg reads it: reads at a kept position, so its many short
// seeks cost no system call (a stdio stream paid a seek and a read again).
struct PlainFile
{
    compat::UniqueFd fd;
    std::int64_t position = 0;
    std::int64_t size = 0;
};

int readFromFile(void* opaque, std::uint8_t* buffer, int size)
{
    auto* file = static_cast<PlainFile*>(opaque);
    const std::int64_t got = compat::readAt(file->fd.get(), buffer, static_cast<std::size_t>(size), file->position);
    if (got < 0)
        return AVERROR(EIO);
    if (got == 0)
        return AVERROR_EOF;
    file->position += got;
    return static_cast<int>(got);
}

std::int64_t seekInFile(void* opaque, std::int64_t offset, int whence)
{
    auto* file = static_cast<PlainFile*>(opaque);
    if (whence & AVSEEK_SIZE)
        return file->size;
    whence &= ~AVSEEK_FORCE;
    // Offsets past 2 GiB are ordinary in long recordings.
    std::int64_t to = -1;
    if (whence == SEEK_SET)
        to = offset;
    else if (whence == SEEK_CUR)
        to = file->position + offset;
    else if (whence == SEEK_END)
        to = file->size + offset;
    if (to < 0)
        return -1;
    file->position = to;
    return to;
}

// Opens path for reading only when it is a plain file: a pipe or a device
// named like a video would block the open or never end, and a folder is no
// video.
Result openPlainFile(const std::string& path, PlainFile& file)
{
    file.fd = compat::openRegularFileForReading(path);
    if (!file.fd)
        return errno == ENOENT || errno == ENOTDIR ? kFileNotFound : errno == EINVAL ? kNotAVideo : kReadFailed;
    file.size = compat::fileSizeOf(file.fd.get());
    return file.size < 0 ? kReadFailed : kOk;
}

int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

} // namespace

struct VideoReader::State
{
    PlainFile file;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    int stream = -1;
    // The stream's first timestamp, which positions count from: the
    // header's, else the first packet's, learnt on the first grab.
    std::int64_t start = AV_NOPTS_VALUE;
    bool used = false; // something was read since the open
    bool openBoundCovers = false; // the next grab runs on the open's clock
    Clock::time_point deadline{};

    Result learnStart(AVPacket* first);
    Result decodeNear(std::int64_t target, bool fromKeyFrame, AVPacket* first, AVFrame* kept, std::int64_t& keptTime,
        GrabTrace* trace);

    static int interrupted(void* opaque) { return Clock::now() > static_cast<State*>(opaque)->deadline ? 1 : 0; }
    bool pastDeadline() const { return Clock::now() > deadline; }
    void startBound() { deadline = Clock::now() + std::chrono::milliseconds(kGrabBoundMs); }

    ~State()
    {
        avcodec_free_context(&decoder);
        if (format)
            avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

VideoReader::VideoReader() = default;

VideoReader::~VideoReader()
{
    delete m_state;
}

bool VideoReader::isOpen() const
{
    return m_state && m_state->decoder;
}

int VideoReader::width() const
{
    return isOpen() ? m_state->decoder->width : 0;
}

int VideoReader::height() const
{
    return isOpen() ? m_state->decoder->height : 0;
}

bool VideoReader::canSeek() const
{
    if (!isOpen())
        return false;
    const AVFormatContext* format = m_state->format;
    return (format->pb->seekable & AVIO_SEEKABLE_NORMAL) && !(format->iformat->flags & AVFMT_NOTIMESTAMPS);
}

Result VideoReader::open(const std::string& path)
{
    quietLibraries();
    delete m_state;
    m_state = nullptr;
    auto* state = new (std::nothrow) State;
    if (!state)
        return kOutOfMemory;
    std::unique_ptr<State> owned(state);
    state->startBound();
    if (const Result failure = openPlainFile(path, state->file); failure != kOk)
        return failure;

    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer)
        return kOutOfMemory;
    state->io = avio_alloc_context(buffer, kIoBufferSize, 0, &state->file, readFromFile, nullptr, seekInFile);
    if (!state->io) {
        av_free(buffer);
        return kOutOfMemory;
    }
    AVFormatContext* format = avformat_alloc_context();
    if (!format)
        return kOutOfMemory;
    format->pb = state->io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->interrupt_callback = {&State::interrupted, state};
    format->io_open = refuseNestedOpen;
    if (avformat_open_input(&format, "", nullptr, nullptr) < 0) // frees format on failure
        return state->pastDeadline() ? kTimedOut : kNotAVideo;
    state->format = format;

    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (state->stream < 0 && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
            && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            state->stream = static_cast<int>(i);
        else
            format->streams[i]->discard = AVDISCARD_ALL;
    }
    auto headerLacksSize = [&] {
        const AVCodecParameters* p = format->streams[state->stream]->codecpar;
        return p->codec_id == AV_CODEC_ID_NONE || p->width <= 0 || p->height <= 0;
    };
    // Headers that say too little need a look at the first packets.
    if (state->stream < 0 || headerLacksSize()) {
        if (avformat_find_stream_info(format, nullptr) < 0)
            return state->pastDeadline() ? kTimedOut : kNotAVideo;
        if (state->stream < 0) {
            for (unsigned i = 0; i < format->nb_streams && state->stream < 0; ++i)
                if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                    && !(format->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
                    state->stream = static_cast<int>(i);
        }
    }
    if (state->stream < 0)
        return kNoVideoStream;
    AVStream* stream = format->streams[state->stream];
    stream->discard = AVDISCARD_DEFAULT;
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return kNoDecoder;
    state->decoder = avcodec_alloc_context3(codec);
    if (!state->decoder)
        return kOutOfMemory;
    if (avcodec_parameters_to_context(state->decoder, stream->codecpar) < 0)
        return kNoDecoder;
    // A header asking for a giant picture is refused before anything is
    // decoded, and a stream whose frames grow past it later gets no buffers.
    const std::int64_t mostPixels = g_mostPixels.load();
    if (static_cast<std::int64_t>(stream->codecpar->width) * stream->codecpar->height > mostPixels)
        return kFrameTooLarge;
    // The decoder counts its padded buffers (edges, alignment): room to
    // spare, the exact check comes with the pixels.
    state->decoder->max_pixels = mostPixels * 2 + (std::int64_t{1} << 20);
    state->decoder->thread_count = 1;
    state->decoder->pkt_timebase = stream->time_base;
    if (avcodec_open2(state->decoder, codec, nullptr) < 0) {
        avcodec_free_context(&state->decoder);
        return kNoDecoder;
    }
    m_state = owned.release();
    return kOk;
}

namespace {

struct FrameRef
{
    AVFrame* frame = av_frame_alloc();
    ~FrameRef() { av_frame_free(&frame); }
};

struct PacketRef
{
    AVPacket* packet = av_packet_alloc();
    ~PacketRef() { av_packet_free(&packet); }
};

// libswscale's vector code writes whole blocks of pixels per row: into
// rows of exactly width * 4 bytes it writes up to 60 bytes past the picture
// (narrow and odd widths), over whatever the heap keeps there. Unless its
// rows are whole blocks, it scales into a frame of FFmpeg's own, rows a
// multiple of its blocks and padding after, and the rows are copied out.
constexpr int kScaledRowAlign = 64;

// How a picture is meant to be seen: its size once its pixels are square,
// and the quarter turns clockwise its container asks for (phones record
// upright videos as wide pictures turned a quarter).
struct Shown
{
    int width = 0;
    int height = 0;
    int quarterTurns = 0;
};

Shown shownAs(AVFormatContext* format, AVStream* stream, AVFrame* picture)
{
    Shown shown{picture->width, picture->height, 0};
    const AVRational aspect = av_guess_sample_aspect_ratio(format, stream, picture);
    if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den) {
        // Widened or heightened, never narrowed: no detail is lost.
        std::int64_t width = picture->width;
        std::int64_t height = picture->height;
        if (aspect.num > aspect.den)
            width = av_rescale(width, aspect.num, aspect.den);
        else
            height = av_rescale(height, aspect.den, aspect.num);
        // An absurd ratio in a damaged header keeps the stored size.
        if (width >= 1 && height >= 1 && width <= kLargestSide && height <= kLargestSide
            && width * height <= g_mostPixels.load()) {
            shown.width = static_cast<int>(width);
            shown.height = static_cast<int>(height);
        }
    }
    std::size_t size = 0;
    const auto* matrix
        = reinterpret_cast<const std::int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
    if (matrix && size >= 9 * sizeof(std::int32_t)) {
        // The matrix turns counterclockwise; only whole quarter turns are taken.
        const double clockwise = -av_display_rotation_get(matrix);
        if (std::isfinite(clockwise)) {
            const long turns = std::lround(clockwise / 90.0);
            if (std::fabs(clockwise - static_cast<double>(turns) * 90.0) < 1.0)
                shown.quarterTurns = static_cast<int>(((turns % 4) + 4) % 4);
        }
    }
    return shown;
}

// The pixels turned clockwise by quarter turns (1 to 3).
void turn(Frame& frame, int quarterTurns)
{
    const int width = frame.width;
    const int height = frame.height;
    const int turnedWidth = quarterTurns == 2 ? width : height;
    const int turnedHeight = quarterTurns == 2 ? height : width;
    std::vector<std::uint8_t> turned(frame.pixels.size());
    const auto* from = frame.pixels.data();
    for (int y = 0; y < turnedHeight; ++y) {
        for (int x = 0; x < turnedWidth; ++x) {
            int fromX = 0, fromY = 0;
            if (quarterTurns == 1) {
                fromX = y;
                fromY = height - 1 - x;
            } else if (quarterTurns == 2) {
                fromX = width - 1 - x;
                fromY = height - 1 - y;
            } else {
                fromX = width - 1 - y;
                fromY = x;
            }
            std::memcpy(&turned[(static_cast<std::size_t>(y) * turnedWidth + x) * 4],
                from + (static_cast<std::size_t>(fromY) * width + fromX) * 4, 4);
        }
    }
    frame.pixels = std::move(turned);
    frame.width = turnedWidth;
    frame.height = turnedHeight;
}

Result toPixels(const AVFrame* source, const Shown& shown, Frame& out)
{
    if (source->width <= 0 || source->height <= 0 || source->width > kLargestSide || source->height > kLargestSide)
        return kUnexpected;
    if (static_cast<std::int64_t>(source->width) * source->height > g_mostPixels.load())
        return kFrameTooLarge;
    const bool resized = shown.width != source->width || shown.height != source->height;
    const int width = shown.width;
    const int height = shown.height;
    SwsContext* scaler = sws_getContext(source->width, source->height, static_cast<AVPixelFormat>(source->format),
        width, height, AV_PIX_FMT_BGR0, resized ? SWS_BILINEAR : SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler)
        return kUnexpected;
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    // The caller's buffer is filled where it stands when it is large enough:
    // fresh pages for every picture cost more than the scaling.
    std::vector<std::uint8_t> pixels = std::move(out.pixels);
    int rows = 0;
    if (width * 4 % kScaledRowAlign == 0) {
        // Rows already whole blocks: scaled straight into the pixels, the
        // bytes written past the last row landing in room kept for them.
        try {
            pixels.resize(bytes + kScaledRowAlign);
        } catch (const std::bad_alloc&) {
            sws_freeContext(scaler);
            return kOutOfMemory;
        }
        std::uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {width * 4, 0, 0, 0};
        rows = sws_scale(scaler, source->data, source->linesize, 0, source->height, planes, strides);
        pixels.resize(bytes);
    } else {
        FrameRef scaled;
        if (!scaled.frame) {
            sws_freeContext(scaler);
            return kOutOfMemory;
        }
        scaled.frame->format = AV_PIX_FMT_BGR0;
        scaled.frame->width = width;
        scaled.frame->height = height;
        if (av_frame_get_buffer(scaled.frame, kScaledRowAlign) < 0) {
            sws_freeContext(scaler);
            return kOutOfMemory;
        }
        rows = sws_scale(
            scaler, source->data, source->linesize, 0, source->height, scaled.frame->data, scaled.frame->linesize);
        if (rows == height) {
            try {
                pixels.resize(bytes);
            } catch (const std::bad_alloc&) {
                sws_freeContext(scaler);
                return kOutOfMemory;
            }
            av_image_copy_plane(
                pixels.data(), width * 4, scaled.frame->data[0], scaled.frame->linesize[0], width * 4, height);
        }
    }
    sws_freeContext(scaler);
    if (rows != height)
        return kUnexpected;
    out.width = width;
    out.height = height;
    out.pixels = std::move(pixels);
    if (shown.quarterTurns != 0) {
        try {
            turn(out, shown.quarterTurns);
        } catch (const std::bad_alloc&) {
            out = {};
            return kOutOfMemory;
        }
    }
    return kOk;
}

} // namespace

namespace {
std::atomic<std::uint64_t> g_grabsDecoded{0};
} // namespace

void setMostFramePixels(std::int64_t pixels)
{
    g_mostPixels = pixels > 0 ? pixels : kMostFramePixels;
}

std::uint64_t grabsDecoded()
{
    return g_grabsDecoded.load();
}

namespace {

// A time of the stream in 100 ns units from its start; nullopt when a
// damaged or hostile timestamp lies too far from the start to say.
std::optional<std::int64_t> sinceStart(std::int64_t pts, std::int64_t start, AVRational timeBase)
{
    std::int64_t offset = 0;
    if (__builtin_sub_overflow(pts, start, &offset))
        return std::nullopt;
    const std::int64_t units = av_rescale_q(offset, timeBase, AVRational{1, static_cast<int>(kUnitsPerSecond)});
    if (units == std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return units;
}

} // namespace

// Positions count from the stream's first timestamp. Containers that keep
// it only in their packets (Matroska, WebM, NUT) leave the header's empty:
// the first packet of the stream is read for it and kept, so a grab that
// does not seek still decodes it.
Result VideoReader::State::learnStart(AVPacket* first)
{
    State& state = *this;
    const AVStream* stream = state.format->streams[state.stream];
    if (stream->start_time != AV_NOPTS_VALUE || (state.format->iformat->flags & AVFMT_NOTIMESTAMPS)) {
        state.start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        return kOk;
    }
    for (int packets = 0; packets <= kMostEmptyPackets; ++packets) {
        if (state.pastDeadline())
            return kTimedOut;
        const int read = av_read_frame(state.format, first);
        if (read == AVERROR_EOF || (read < 0 && state.format->pb->eof_reached))
            break;
        if (read < 0)
            return state.pastDeadline() ? kTimedOut : kReadFailed;
        if (first->stream_index == state.stream) {
            state.start = first->pts != AV_NOPTS_VALUE ? first->pts : first->dts != AV_NOPTS_VALUE ? first->dts : 0;
            return kOk;
        }
        av_packet_unref(first);
    }
    state.start = 0;
    return kOk;
}

// Decodes from where the reader stands: the first frame within one second
// before target, else the eleventh, else the last before the end. kEndOfStream
// when no frame comes out. fromKeyFrame passes over packets before the first
// key frame, whose pictures some decoders make up from nothing.
Result VideoReader::State::decodeNear(
    std::int64_t target, bool fromKeyFrame, AVPacket* first, AVFrame* kept, std::int64_t& keptTime, GrabTrace* trace)
{
    State& state = *this;
    AVStream* stream = state.format->streams[state.stream];
    FrameRef decoded;
    PacketRef packet;
    if (!decoded.frame || !packet.packet)
        return kOutOfMemory;
    bool haveKept = false;
    bool draining = false;
    int passedOver = 0;
    int emptyPackets = 0;
    keptTime = -1;
    if (first && first->data) {
        (void)avcodec_send_packet(state.decoder, first);
        av_packet_unref(first);
    }
    for (;;) {
        if (state.pastDeadline())
            return kTimedOut;
        int got = avcodec_receive_frame(state.decoder, decoded.frame);
        if (got == 0) {
            emptyPackets = 0;
            av_frame_unref(kept);
            av_frame_move_ref(kept, decoded.frame);
            haveKept = true;
            if (trace)
                ++trace->framesDecoded;
            std::int64_t pts = kept->best_effort_timestamp;
            const std::optional<std::int64_t> time
                = pts == AV_NOPTS_VALUE ? std::nullopt : sinceStart(pts, state.start, stream->time_base);
            if (!time)
                break;
            keptTime = *time;
            if (passedOver >= kMostPassedOver || keptTime >= target - kUnitsPerSecond)
                break;
            ++passedOver;
            continue;
        }
        if (got == AVERROR_EOF)
            break;
        if (got != AVERROR(EAGAIN))
            return kUnexpected;
        if (draining)
            break;
        int read = av_read_frame(state.format, packet.packet);
        if (read == AVERROR_EOF || (read < 0 && state.format->pb->eof_reached)) {
            draining = true;
            avcodec_send_packet(state.decoder, nullptr);
            continue;
        }
        if (read < 0)
            return state.pastDeadline() ? kTimedOut : kReadFailed;
        if (packet.packet->stream_index == state.stream) {
            if (!fromKeyFrame || (packet.packet->flags & AV_PKT_FLAG_KEY)) {
                fromKeyFrame = false;
                // A packet the decoder refuses (damaged) is passed over.
                (void)avcodec_send_packet(state.decoder, packet.packet);
            }
            if (++emptyPackets > kMostEmptyPackets) {
                av_packet_unref(packet.packet);
                break;
            }
        }
        av_packet_unref(packet.packet);
    }
    return haveKept ? kOk : kEndOfStream;
}

Result VideoReader::grab(int second, Frame& frame, GrabTrace* trace)
{
    if (second < 0)
        return kInvalidArgument;
    if (!isOpen())
        return kNotInitialized;
    State& state = *m_state;
    if (!std::exchange(state.openBoundCovers, false))
        state.startBound();
    FrameRef kept;
    PacketRef first;
    if (!kept.frame || !first.packet)
        return kOutOfMemory;
    if (state.start == AV_NOPTS_VALUE) {
        if (const Result learnt = state.learnStart(first.packet); learnt != kOk)
            return learnt;
    }
    AVStream* stream = state.format->streams[state.stream];
    const std::int64_t target = static_cast<std::int64_t>(second) * kUnitsPerSecond;
    const AVRational units{1, static_cast<int>(kUnitsPerSecond)};
    ++g_grabsDecoded;

    // A seek when a later second is wanted, or to begin again on a reader
    // that has been read.
    std::int64_t seekTo = target;
    const bool seek = canSeek() && (target != 0 || state.used);
    std::int64_t keptTime = -1;
    for (;;) {
        if (seek) {
            // A target past what the stream's timestamps can hold seeks to its end.
            const std::int64_t offset = av_rescale_q(seekTo, units, stream->time_base);
            std::int64_t at = std::numeric_limits<std::int64_t>::max();
            if (offset >= 0 && __builtin_add_overflow(state.start, offset, &at))
                at = std::numeric_limits<std::int64_t>::max();
            if (av_seek_frame(state.format, state.stream, at, AVSEEK_FLAG_BACKWARD) < 0)
                return state.pastDeadline() ? kTimedOut : kReadFailed;
            av_packet_unref(first.packet);
            if (trace && seekTo == target) {
                trace->sought = true;
                trace->seekTarget = target;
            }
        }
        avcodec_flush_buffers(state.decoder);
        state.used = true;
        // Containers that seek by searching their timestamps (MPEG transport
        // and program streams) may land on a packet that is no key frame, and
        // on the last packet for a target past the end: without a key frame
        // before the end, the frames are taken from the start.
        const Result decoded = state.decodeNear(target, seek && seekTo != 0, first.packet, kept.frame, keptTime, trace);
        if (decoded == kEndOfStream && seek && seekTo != 0) {
            seekTo = 0;
            continue;
        }
        if (decoded != kOk)
            return decoded;
        break;
    }
    const Result converted = toPixels(kept.frame, shownAs(state.format, stream, kept.frame), frame);
    if (converted == kOk && trace)
        trace->frameTime = keptTime;
    return converted;
}

Result grabFrame(const std::string& path, int second, Frame& frame, GrabTrace* trace)
{
    VideoReader reader;
    Result opened = reader.open(path);
    if (opened != kOk)
        return opened;
    // One bound for the whole call: a file slow to open gets no fresh time to decode.
    reader.m_state->openBoundCovers = true;
    return reader.grab(second, frame, trace);
}

} // namespace framelens
