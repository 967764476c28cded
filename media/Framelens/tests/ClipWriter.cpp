/*
 * Encodes small test clips with FFmpeg, each frame showing its own number as eight vertical black
 * or white bars. writeClip sets up container, encoder and stream, then draws, encodes and writes
 * frame by frame, and drains the encoder at the end. One flag, written, carries success through:
 * after a failure the remaining steps are skipped, but the cleanup still runs.
 */
#include "media/Framelens/tests/ClipWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

namespace framelens::test {

namespace {

// Bar 0, at the left, is the lowest bit: number 5 lights bars 0 and 2. Eight bars tell 256 frames
// apart, so frame 256 looks like frame 0. Columns left over when the width is no multiple of 8
// show bit 8 and up.
void drawNumber(AVFrame* frame, int number, int width, int height)
{
    // Pictures narrower than the eight bars get one column per bit.
    const int bar = std::max(1, width / 8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame->data[0][y * frame->linesize[0] + x] = (number >> (x / bar)) & 1 ? 235 : 16;
    // Grey chroma; its planes round odd sizes up.
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < (height + 1) / 2; ++y)
            std::memset(
                frame->data[plane] + y * frame->linesize[plane], 128, static_cast<std::size_t>((width + 1) / 2));
}

// Takes out the packets the encoder has ready. EAGAIN means it wants another frame and EOF that it
// is drained; both end the loop as success.
bool writePackets(AVCodecContext* encoder, AVFormatContext* output, AVStream* stream, AVPacket* packet)
{
    for (;;) {
        int got = avcodec_receive_packet(encoder, packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return true;
        if (got < 0)
            return false;
        // Without a duration the MP4 edit list ends before the last frame.
        if (packet->duration == 0)
            packet->duration = 1;
        // The encoder counts in frames, the stream in its own time base, which writing the header
        // may have changed; so the stream's value is read here, for each packet.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (av_interleaved_write_frame(output, packet) < 0)
            return false;
    }
}

} // namespace

bool writeClip(const std::filesystem::path& path, const ClipShape& shape)
{
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, shape.container, path.c_str()) < 0)
        return false;
    const AVCodec* codec = avcodec_find_encoder_by_name(shape.codec);
    if (!codec) {
        avformat_free_context(output);
        return false;
    }
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    encoder->width = shape.width;
    encoder->height = shape.height;
    encoder->time_base = {1, shape.fps};
    encoder->framerate = {shape.fps, 1};
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // JPEG pictures are full range; motion JPEG refuses the video range.
    if (std::strcmp(shape.codec, "mjpeg") == 0)
        encoder->color_range = AVCOL_RANGE_JPEG;
    encoder->gop_size = 600; // the most MPEG-4 takes; key frames come where the shape puts them
    encoder->max_b_frames = 0;
    // Asks for constant quality instead of a bit rate, with the quality given in lambda units.
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    encoder->global_quality = FF_QP2LAMBDA * 2;
    // These options belong to particular encoders. The results are ignored, so an encoder that
    // lacks one simply goes without it. They must be set before avcodec_open2.
    av_opt_set_int(encoder, "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
    av_opt_set(encoder, "x264-params", "scenecut=0:bframes=0:rc-lookahead=0", AV_OPT_SEARCH_CHILDREN);
    av_opt_set(encoder, "forced-idr", "1", AV_OPT_SEARCH_CHILDREN);
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVStream* stream = avformat_new_stream(output, nullptr);
    bool written = stream && avcodec_open2(encoder, codec, nullptr) >= 0;
    if (written) {
        // Copied only after the open, which fills in the encoder's header data.
        avcodec_parameters_from_context(stream->codecpar, encoder);
        stream->time_base = encoder->time_base;
    }
    written = written && avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    // A request to the muxer, so it must come before avformat_write_header.
    if (written && shape.timescale > 0)
        stream->time_base = {1, shape.timescale};
    // Set after the parameters are copied from the encoder, since that copy would overwrite the
    // codecpar value.
    if (written && shape.pixelWidth != shape.pixelHeight) {
        stream->sample_aspect_ratio = {shape.pixelWidth, shape.pixelHeight};
        stream->codecpar->sample_aspect_ratio = stream->sample_aspect_ratio;
    }
    if (written && shape.turn != 0) {
        auto* matrix = reinterpret_cast<std::int32_t*>(
            av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
        written = matrix != nullptr;
        if (matrix)
            av_display_rotation_set(matrix, shape.turn);
    }
    written = written && avformat_write_header(output, nullptr) >= 0;

    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = shape.width;
    frame->height = shape.height;
    written = written && av_frame_get_buffer(frame, 0) >= 0;
    AVPacket* packet = av_packet_alloc();
    for (int number = 0; number < shape.frames && written; ++number) {
        // The encoder may still hold a reference to the last picture's buffer; drawing into it
        // directly could change a frame already sent.
        av_frame_make_writable(frame);
        drawNumber(frame, number, shape.width, shape.height);
        // In units of 1/fps: with startSecond 2 and 25 fps, frame 3 gets 2 * 25 + 3 = 53, which is
        // 2.12 seconds.
        frame->pts = shape.startSecond * shape.fps + number;
        // With keyEvery 10, frames 0, 10 and 20 are forced to be key frames. keyEvery must not be
        // 0, as it divides.
        frame->pict_type = number % shape.keyEvery == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        frame->key_frame = number % shape.keyEvery == 0;
        written = avcodec_send_frame(encoder, frame) >= 0 && writePackets(encoder, output, stream, packet);
    }
    // A null frame tells the encoder that no more come, so it gives out the packets it still
    // holds; the trailer has to wait for them.
    written = written && avcodec_send_frame(encoder, nullptr) >= 0 && writePackets(encoder, output, stream, packet);
    written = written && av_write_trailer(output) >= 0;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    // The file is closed before the context that holds its handle is freed.
    avio_closep(&output->pb);
    avformat_free_context(output);
    return written;
}

} // namespace framelens::test
