#include "media/Plexum/FilterWorkshop.h"
#include "media/Plexum/FilterConfig.h"
#include "media/Plexum/Runtime.h"

#include <ges/ges.h>
#include <gst/pbutils/encoding-profile.h>

namespace Plexum {

const char* const WORKSHOP_CROP = "{24FD1B2D-5B92-40E3-8D34-D76AC352266E}";
const char* const WORKSHOP_MP3_FIRST = "{6160D349-74B7-4213-944C-14D48AA37334}";
const char* const WORKSHOP_MP3_SECOND = "{9E650EC3-AEB4-4543-BE71-DF1656C6C367}";

namespace {

// The crop element inside the render takes the job's rectangle when it appears.
struct CropBinding
{
    std::int32_t rect[4];
    BaseFilterInterface holder;
    std::unique_ptr<CropParamSetter> setter;
};

void onWorkshopElement(GstBin*, GstBin*, GstElement* element, gpointer data)
{
    auto* binding = static_cast<CropBinding*>(data);
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory || std::string(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory))) != "videocrop")
        return;
    binding->holder.filter = element;
    binding->setter = std::make_unique<CropParamSetter>(&binding->holder);
    binding->setter->SetRect(binding->rect[0], binding->rect[1], binding->rect[2], binding->rect[3]);
}

} // namespace

FilterWorkshop::FilterWorkshop() = default;

FilterWorkshop::~FilterWorkshop()
{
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
    if (!m_intf || !IsRendered() || GetState(0) != PLAYER_STOPPED)
        return false;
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
    const auto& job = *static_cast<CropWorkshopParam*>(_job);
    VideoTimelineGroup& video = timeline->GetVideoGroup();
    AudioTimelineGroup& audio = timeline->GetAudioGroup();
    video.RemoveAllTracks();
    audio.RemoveAllTracks();
    if (job.outputWidth < 1 || job.outputHeight < 1 || !video.SetDimension(job.outputWidth, job.outputHeight, 0))
        return false;
    const std::int64_t duration = job.stopTime - job.startTime;
    if (duration < 0)
        return false;
    std::string input(job.inputFile, strnlen(job.inputFile, sizeof job.inputFile));
    auto place = [&](TimelineGroup& group, bool colour) {
        TimelineTrack* track = group.GetTrack(group.AddTrack(-1));
        if (!track)
            return false;
        if (duration == 0)
            return true; // nothing to place: the timeline stays empty
        const int index = colour ? track->AddSource(0ul) : track->AddSource(input.c_str());
        TimelineSource* source = track->GetSource(index);
        if (!source)
            return false;
        return source->SetMediaTimes(job.startTime, job.stopTime) && source->SetStartStop(0, duration)
            && (colour || source->Interfaces()->_pSrc);
    };
    // GES lays the first layer on top: the file's track goes in before the
    // black one beneath it.
    return place(video, false) && place(video, true) && place(audio, false);
}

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
        GESEffect* crop = ges_effect_new("videocrop");
        if (!crop || !ges_container_add(GES_CONTAINER(file->Interfaces()->_pSrc), GES_TIMELINE_ELEMENT(crop)))
            return abort("[ProduceCropGraph] Crop Filter error: 0x80004005\n");
    }
    GESPipeline* engine = intf->_pRenderEngine;
    auto* binding = new CropBinding{{job.crop[0], job.crop[1], job.crop[2], job.crop[3]}, {}, nullptr};
    g_object_set_data_full(
        G_OBJECT(engine), "plexum-crop", binding, [](gpointer p) { delete static_cast<CropBinding*>(p); });
    g_signal_connect(engine, "deep-element-added", G_CALLBACK(onWorkshopElement), binding);

    GstCaps* caps = gst_caps_from_string("video/x-msvideo");
    GstEncodingContainerProfile* profile = gst_encoding_container_profile_new("crop", nullptr, caps, nullptr);
    gst_caps_unref(caps);
    caps = gst_caps_from_string("image/jpeg");
    GstCaps* size = gst_caps_new_simple(
        "video/x-raw", "width", G_TYPE_INT, job.outputWidth, "height", G_TYPE_INT, job.outputHeight, nullptr);
    GstEncodingVideoProfile* video = gst_encoding_video_profile_new(caps, nullptr, size, 0);
    gst_encoding_profile_set_preset_name(GST_ENCODING_PROFILE(video), "jpegenc");
    gst_encoding_container_profile_add_profile(profile, GST_ENCODING_PROFILE(video));
    gst_caps_unref(caps);
    gst_caps_unref(size);
    // GStreamer's AVI muxers take no IMA ADPCM: the sound goes in as mu-law,
    // the nearest small codec they take.
    caps = gst_caps_from_string("audio/x-mulaw");
    GstEncodingAudioProfile* audio = gst_encoding_audio_profile_new(caps, nullptr, nullptr, 0);
    gst_encoding_profile_set_preset_name(GST_ENCODING_PROFILE(audio), "mulawenc");
    gst_encoding_container_profile_add_profile(profile, GST_ENCODING_PROFILE(audio));
    gst_caps_unref(caps);
    const std::string output(job.outputFile, strnlen(job.outputFile, sizeof job.outputFile));
    gchar* uri = output.empty() ? nullptr : gst_filename_to_uri(output.c_str(), nullptr);
    const bool set = uri && ges_pipeline_set_render_settings(engine, uri, GST_ENCODING_PROFILE(profile))
        && ges_pipeline_set_mode(engine, GES_PIPELINE_MODE_RENDER);
    g_free(uri);
    gst_encoding_profile_unref(profile);
    if (!set)
        return abort("[GraphRender] Render::GetFilterGraph error: 0x8004022F\n");
    adoptPipeline(std::make_unique<PlayerBaseInterfaces>(GST_ELEMENT(gst_object_ref(engine))));
    Log("[ProduceCropGraph] Render OK\n");
    setRendered(true, total);
    return true;
}

} // namespace Plexum
