/*
 * Renders a crop job: a time range of a media file is cropped, scaled and written as an AVI file.
 * RenderByParam picks the job by its GUID; for a crop, ProduceCropTimeline lays out the sources
 * and ProduceCropGraph adds the crop effect, connects two appsinks to a CropOutput and adopts the
 * pipeline. Play then reopens the output file and starts the base player. The video and audio
 * sinks deliver on their own threads and share one AVI writer under CropOutput's lock; the file is
 * completed at the second end of stream.
 */
#include "media/Plexum/FilterWorkshop.h"
#include "media/Plexum/AviWriter.h"
#include "media/Plexum/FilterConfig.h"
#include "media/Plexum/Pipeline.h"
#include "media/Plexum/Runtime.h"

#include <ges/ges.h>
#include <gst/app/gstappsink.h>

#include <mutex>

namespace Plexum {

const char* const WORKSHOP_CROP = "{24FD1B2D-5B92-40E3-8D34-D76AC352266E}";
const char* const WORKSHOP_MP3_FIRST = "{6160D349-74B7-4213-944C-14D48AA37334}";
const char* const WORKSHOP_MP3_SECOND = "{9E650EC3-AEB4-4543-BE71-DF1656C6C367}";

namespace {

// The crop element inside the render takes the job's rectangle when it appears.
struct CropBinding
{
    // Left, top, right, bottom, in the order SetRect takes them.
    std::int32_t rect[4];
    // The setter keeps a pointer to this holder, so a binding must not move once the setter
    // exists. Declared before the setter, the holder is also destroyed after it.
    BaseFilterInterface holder;
    std::unique_ptr<CropParamSetter> setter;
};

// Called for each element added at any depth of the pipeline; the factory name singles out the
// crop element. Should a second one appear, the holder and setter switch to it.
void onWorkshopElement(GstBin*, GstBin*, GstElement* element, gpointer data)
{
    auto* binding = static_cast<CropBinding*>(data);
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory || std::string(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory))) != "videocrop")
        return;
    // A plain pointer without a reference: the binding does not keep the element alive.
    binding->holder.filter = element;
    binding->setter = std::make_unique<CropParamSetter>(&binding->holder);
    binding->setter->SetRect(binding->rect[0], binding->rect[1], binding->rect[2], binding->rect[3]);
}

} // namespace

namespace detail {

// The crop job's output: the sinks' JPEG frames and ADPCM blocks written as
// AVI. The file is completed when both streams have ended, before the
// pipeline's end reaches the bus, where it is put in place unless an error
// came first; a failed write posts an error.
class CropOutput
{
public:
    explicit CropOutput(std::string path)
        : m_path(std::move(path))
    { }

    // The two names must match the appsink names in the chains ProduceCropGraph builds. Both sinks
    // have to be found, because completing the file waits for two ends of stream.
    void attach(GstElement* videoBin, GstElement* audioBin)
    {
        hook(videoBin, "plexum-jpeg", &CropOutput::onVideo);
        hook(audioBin, "plexum-adpcm", &CropOutput::onAudio);
    }

    // Starts a new file (what an earlier play left is dropped).
    bool restart()
    {
        std::lock_guard guard(m_lock);
        // Without this reset, a second play would count its ends as 3 and 4 and never complete the
        // file.
        m_ended = 0;
        return m_writer.open(m_path);
    }

    std::shared_ptr<compat::AtomicFile> file()
    {
        std::lock_guard guard(m_lock);
        return m_writer.file();
    }

private:
    using SampleFunction = GstFlowReturn (*)(GstAppSink*, gpointer);

    void hook(GstElement* bin, const char* name, SampleFunction onSample)
    {
        GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), name);
        if (!sink)
            return;
        // Zeroed first, so the callbacks not set below stay null and appsink skips them.
        GstAppSinkCallbacks callbacks = {};
        callbacks.eos = &CropOutput::onEos;
        callbacks.new_sample = onSample;
        // Each sink keeps the output alive for as long as it may call.
        auto* keep = new std::shared_ptr<CropOutput>(shared());
        // The destroy function drops this sink's share when the sink goes away or its callbacks
        // are replaced. The output holds no reference to the sinks, so no ownership cycle arises.
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, keep,
            [](gpointer p) { delete static_cast<std::shared_ptr<CropOutput>*>(p); });
        // Releases the reference gst_bin_get_by_name returned; the bin still owns the sink.
        gst_object_unref(sink);
    }

    // Works only after makeCropOutput has set m_self. Before that the result would be empty, and
    // of() would dereference a null pointer.
    std::shared_ptr<CropOutput> shared() { return m_self.lock(); }

    static CropOutput& of(gpointer data) { return **static_cast<std::shared_ptr<CropOutput>*>(data); }

    // Posts the error on the bus and returns the flow code that stops the stream. onEos uses it
    // for the message alone, having no flow to return.
    static GstFlowReturn failed(GstAppSink* sink)
    {
        GST_ELEMENT_ERROR(sink, RESOURCE, WRITE, ("The AVI file could not be written."), (nullptr));
        return GST_FLOW_ERROR;
    }

    static GstFlowReturn onVideo(GstAppSink* sink, gpointer data) { return of(data).take(sink, true); }

    static GstFlowReturn onAudio(GstAppSink* sink, gpointer data) { return of(data).take(sink, false); }

    // Pulls one encoded sample and writes it with the format its caps carry. It runs on the
    // calling sink's streaming thread, so the writer is touched under the lock.
    GstFlowReturn take(GstAppSink* sink, bool video)
    {
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_EOS;
        // The caps and the buffer belong to the sample, which is therefore released last.
        const GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        // Becomes true only once the buffer is mapped, and from then on carries the writer's
        // result. The unmap sits inside the same branch, so a failed mapping is not undone.
        bool written = caps && buffer && gst_buffer_map(buffer, &map, GST_MAP_READ);
        if (written) {
            std::lock_guard guard(m_lock);
            // The getters leave a variable alone when its field is missing, so these starting
            // values are the fallbacks.
            int a = 0, b = 0, c = 1;
            if (video) {
                AviVideoFormat format;
                gst_structure_get_int(caps, "width", &a);
                gst_structure_get_int(caps, "height", &b);
                format.width = static_cast<std::uint32_t>(std::max(a, 0));
                format.height = static_cast<std::uint32_t>(std::max(b, 0));
                // a still holds the width here. Without the reset, caps lacking a frame rate would
                // turn a width of 320 into 320 frames per second.
                a = 0;
                gst_structure_get_fraction(caps, "framerate", &a, &c);
                format.fpsNumerator = static_cast<std::uint32_t>(std::max(a, 0));
                format.fpsDenominator = static_cast<std::uint32_t>(std::max(c, 1));
                m_writer.setVideoFormat(format);
                written = m_writer.addVideoFrame({map.data, map.size});
            } else {
                AviAudioFormat format;
                gst_structure_get_int(caps, "channels", &a);
                gst_structure_get_int(caps, "rate", &b);
                gst_structure_get_int(caps, "block_align", &c);
                // Limited before narrowing to 16 bits, where an oversized number would wrap: 65537
                // would become 1.
                format.channels = static_cast<std::uint16_t>(std::clamp(a, 0, 2));
                format.rate = static_cast<std::uint32_t>(std::max(b, 0));
                format.blockAlign = static_cast<std::uint16_t>(std::clamp(c, 0, 0xFFFF));
                m_writer.setAudioFormat(format);
                written = m_writer.addAudioBlocks({map.data, map.size});
            }
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return written ? GST_FLOW_OK : failed(sink);
    }

    static void onEos(GstAppSink* sink, gpointer data)
    {
        CropOutput& output = of(data);
        std::lock_guard guard(output.m_lock);
        // The first stream to end makes the count 1 and leaves the file open for the other; the
        // second makes it 2 and completes the file.
        if (++output.m_ended == 2 && !output.m_writer.complete())
            failed(sink);
    }

    friend std::shared_ptr<CropOutput> makeCropOutput(std::string path);

    std::string m_path;
    // Weak, since a shared pointer to itself would keep the output alive forever.
    std::weak_ptr<CropOutput> m_self;
    // Guards m_writer and m_ended, which both sinks' threads and the thread calling Play use.
    std::mutex m_lock;
    AviWriter m_writer;
    int m_ended = 0;
};

// Two steps are needed because the weak pointer can be set only once a shared pointer owns the
// object.
std::shared_ptr<CropOutput> makeCropOutput(std::string path)
{
    auto output = std::make_shared<CropOutput>(std::move(path));
    output->m_self = output;
    return output;
}

} // namespace detail

FilterWorkshop::FilterWorkshop() = default;

FilterWorkshop::~FilterWorkshop()
{
    // A use count of 1 means this object alone holds the interfaces; while others share them,
    // playback is not stopped here.
    if (m_intf && m_intf.use_count() == 1)
        Stop();
    dropPipeline();
}

bool FilterWorkshop::Init()
{
    m_error = ERR_NONE;
    _timeline = std::make_shared<Timeline>();
    return m_error == ERR_NONE;
}

// A null job sets ERR_BAD_PARAM. An unknown kind also returns false, but m_error stays ERR_NONE
// because Init has just cleared it, so callers must check the return value.
bool FilterWorkshop::RenderByParam(WorkshopParamBase* param)
{
    if (!param) {
        m_error = ERR_BAD_PARAM;
        return false;
    }
    Init();
    if (param->kind == GuidFromText(WORKSHOP_CROP))
        return CropRenderFunction(param);
    if (param->kind == GuidFromText(WORKSHOP_MP3_FIRST))
        return MP3EncRenderFunction(param);
    if (param->kind == GuidFromText(WORKSHOP_MP3_SECOND))
        return MP3DecRenderFunction(param);
    return false;
}

bool FilterWorkshop::Play()
{
    Log("FilterWorkshop::Play()\n");
    // Needs a successful render and a stopped player; otherwise the restart below would drop a
    // file still being written.
    if (!m_intf || !IsRendered() || GetState(0) != PLAYER_STOPPED)
        return false;
    // Each play writes the file from its start; it goes in place at the
    // pipeline's end, unless an error was told before.
    if (_output) {
        if (!_output->restart())
            return false;
        // The file is asked for after restart has opened the writer, and handed over before
        // playback begins.
        detail::writeUntilEnd(*m_intf, _output->file());
    }
    return PlayerBase::Play();
}

bool FilterWorkshop::MP3EncRenderFunction(WorkshopParamBase* param)
{
    if (param)
        Log("[MP3DecParameters] WorkshopRender error: 0x%08X\n", 0x00040258u);
    return false;
}

bool FilterWorkshop::MP3DecRenderFunction(WorkshopParamBase* param)
{
    if (param)
        Log("[MP3DecParameters] WorkshopRender error: 0x%08X\n", 0x00040258u);
    return false;
}

void FilterWorkshop::CleanTL()
{
    dropPipeline();
}

bool FilterWorkshop::CropRenderFunction(WorkshopParamBase* param)
{
    // Kept as a plain pointer, not owned: the job must stay alive while both produce steps read
    // it.
    _job = param;
    CleanTL();
    if (!ProduceCropTimeline(_timeline.get()))
        return false;
    _timeline->Interfaces()->ResetRenderEngine();
    return ProduceCropGraph(_timeline.get());
}

bool FilterWorkshop::ProduceCropTimeline(Timeline* timeline)
{
    if (!timeline || timeline->CheckWorkability() != 0 || !_job)
        return false;
    // The cast relies on RenderByParam having matched the job's kind to the crop GUID.
    const auto& job = *static_cast<CropWorkshopParam*>(_job);
    VideoTimelineGroup& video = timeline->GetVideoGroup();
    AudioTimelineGroup& audio = timeline->GetAudioGroup();
    // Starting from empty groups makes the file's track number 0, where ProduceCropGraph looks for
    // it.
    video.RemoveAllTracks();
    audio.RemoveAllTracks();
    if (job.outputWidth < 1 || job.outputHeight < 1 || !video.SetDimension(job.outputWidth, job.outputHeight, 0))
        return false;
    // Checked before the subtraction, which would overflow for a start far below zero.
    if (job.startTime < 0 || job.stopTime < job.startTime)
        return false;
    // Cannot overflow: both times are at least 0 and the stop is not before the start.
    const std::int64_t duration = job.stopTime - job.startTime;
    // The length is bounded by the array, so a path that fills it without a terminator is not read
    // past its end.
    std::string input(job.inputFile, strnlen(job.inputFile, sizeof job.inputFile));
    // Adds one track with one source spanning the whole output, either black or the input file.
    // For a range of 200 to 500 the duration is 300, and media time 200 to 500 lands on timeline 0
    // to 300.
    auto place = [&](TimelineGroup& group, bool colour) {
        TimelineTrack* track = group.GetTrack(group.AddTrack(-1));
        if (!track)
            return false;
        if (duration == 0)
            return true; // nothing to place: the timeline stays empty
        const int index = colour ? track->AddSource(0ul) : track->AddSource(input.c_str());
        TimelineSource* source = track->GetSource(index);
        // Also covers a failed AddSource, provided GetSource gives null for the index it returned.
        if (!source)
            return false;
        return source->SetMediaTimes(job.startTime, job.stopTime) && source->SetStartStop(0, duration)
            && (colour || source->Interfaces()->_pSrc);
    };
    // GES lays the first layer on top: the file's track goes in before the
    // black one beneath it.
    return place(video, false) && place(video, true) && place(audio, false);
}

// Turns the laid-out timeline into a pipeline that writes the AVI file. Once past the first check,
// failures leave through abort, which marks the job as not rendered.
bool FilterWorkshop::ProduceCropGraph(Timeline* timeline)
{
    TimelineInterfaces* intf = timeline ? timeline->Interfaces() : nullptr;
    if (!intf || !intf->_pRenderEngine || !_job)
        return false;
    const auto& job = *static_cast<CropWorkshopParam*>(_job);
    const std::int64_t total = timeline->GetDuration();
    auto abort = [&](const char* line) {
        if (line)
            Log("%s", line);
        Log("[ProduceCropGraph] Render Failed! \n");
        setRendered(false, total);
        return false;
    };
    // A range of no length has nothing to write (its pipeline would never preroll).
    if (total <= 0 || !timeline->Commit())
        return abort("[ProduceCropGraph] Render::ConnectFrontEnd error: 0x80004005\n");
    // The crop sits on the file's pictures, before they are scaled to the output size.
    TimelineTrack* fileTrack = timeline->GetVideoGroup().GetTrack(0);
    TimelineSource* file = fileTrack ? fileTrack->GetSource(0) : nullptr;
    if (file && file->Interfaces()->_pSrc) {
        // The effect is created without crop values; onWorkshopElement sets them when its
        // videocrop element appears in the pipeline.
        GESEffect* crop = ges_effect_new("videocrop");
        if (!crop || !ges_container_add(GES_CONTAINER(file->Interfaces()->_pSrc), GES_TIMELINE_ELEMENT(crop)))
            return abort("[ProduceCropGraph] Crop Filter error: 0x80004005\n");
    }
    GESPipeline* engine = intf->_pRenderEngine;
    // The engine owns the binding and frees it when it is finalised. Setting the same key again on
    // one engine would free the old binding while its signal handler still pointed to it.
    auto* binding = new CropBinding{{job.crop[0], job.crop[1], job.crop[2], job.crop[3]}, {}, nullptr};
    g_object_set_data_full(
        G_OBJECT(engine), "plexum-crop", binding, [](gpointer p) { delete static_cast<CropBinding*>(p); });
    // Has to be connected before the pipeline starts building its sources, as elements added
    // earlier are not reported.
    g_signal_connect(engine, "deep-element-added", G_CALLBACK(onWorkshopElement), binding);

    // The pictures as JPEG and the sound as IMA ADPCM blocks come out of the
    // preview's sinks, unsynchronised, into the AVI writer.
    const std::string output(job.outputFile, strnlen(job.outputFile, sizeof job.outputFile));
    // The scaler is held to the job's size by the caps after it: for a 320 by 240 job they read
    // "video/x-raw,width=320,height=240".
    const std::string videoChain = "videoconvert ! videoscale ! video/x-raw,width=" + std::to_string(job.outputWidth)
        + ",height=" + std::to_string(job.outputHeight)
        + " ! jpegenc ! appsink name=plexum-jpeg sync=false enable-last-sample=false";
    // TRUE exposes the chain's unlinked input as a pad of the bin, through which the pipeline can
    // link it. An empty output path builds no sink and ends in the abort below.
    GstElement* videoSink
        = output.empty() ? nullptr : gst_parse_bin_from_description(videoChain.c_str(), TRUE, nullptr);
    static const char* const kAudioChain = "audioconvert ! audioresample ! audio/x-raw,format=S16LE ! "
                                           "adpcmenc layout=dvi blockalign=1024 ! "
                                           "appsink name=plexum-adpcm sync=false enable-last-sample=false";
    GstElement* audioSink = output.empty() ? nullptr : gst_parse_bin_from_description(kAudioChain, TRUE, nullptr);
    if (!videoSink || !audioSink) {
        // A new bin has only a floating reference; sinking it first turns that into a real one,
        // which the unref then releases.
        if (videoSink)
            gst_object_unref(gst_object_ref_sink(videoSink));
        if (audioSink)
            gst_object_unref(gst_object_ref_sink(audioSink));
        return abort("[GraphRender] Render::GetFilterGraph error: 0x8004022F\n");
    }
    _output = detail::makeCropOutput(output);
    _output->attach(videoSink, audioSink);
    // Opening the file now makes an unusable path fail the render instead of the later Play, which
    // opens it again. The pipeline does not own the sinks yet, so they are released here.
    if (!_output->restart()) {
        gst_object_unref(gst_object_ref_sink(videoSink));
        gst_object_unref(gst_object_ref_sink(audioSink));
        return abort("[ProduceCropGraph] File Writer error: 0x80004005\n");
    }
    ges_pipeline_preview_set_video_sink(engine, videoSink);
    ges_pipeline_preview_set_audio_sink(engine, audioSink);
    if (!ges_pipeline_set_mode(engine, GES_PIPELINE_MODE_PREVIEW))
        return abort("[GraphRender] Render::GetFilterGraph error: 0x8004022F\n");
    // The adopted interfaces get a reference of their own, so the engine does not depend on the
    // timeline, which Init replaces at the next job.
    adoptPipeline(std::make_unique<PlayerBaseInterfaces>(GST_ELEMENT(gst_object_ref(engine))));
    Log("[ProduceCropGraph] Render OK\n");
    setRendered(true, total);
    return true;
}

} // namespace Plexum
