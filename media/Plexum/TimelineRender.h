// Renderers of a timeline: the preview plays it through the library's
// player into a window; the writer writes it to an AVI file; the graph
// render encodes it (H.263, MPEG-4, MJPEG, AMR-NB, AAC-LC) into MP4 or AVI
// with a preview at the same time or instead, and reads XTL files.
#pragma once

#include "media/Plexum/FilterConfig.h"
#include "media/Plexum/Player.h"
#include "media/Plexum/Timeline.h"

namespace Plexum {

class PLEXUM_EXPORT TimelineRenderer
{
public:
    explicit TimelineRenderer(Timeline* timeline);
    virtual ~TimelineRenderer();
    TimelineRenderer(const TimelineRenderer&) = default;
    TimelineRenderer& operator=(const TimelineRenderer&) = default;

    virtual bool Render(HWND window) = 0;
    virtual bool SetRenderRange(std::int64_t start, std::int64_t stop);

protected:
    Timeline* _timeline;
};

class PLEXUM_EXPORT TimelinePreview : public TimelineRenderer, public PlayerBase
{
public:
    explicit TimelinePreview(Timeline* timeline);
    ~TimelinePreview() override;
    TimelinePreview(const TimelinePreview&) = default;
    TimelinePreview& operator=(const TimelinePreview&) = default;

    bool Render(HWND window) override;
    // From a stop, plays the render range when one was given.
    bool Play() override;
};

class PLEXUM_EXPORT TimelineWriter : public TimelineRenderer
{
public:
    explicit TimelineWriter(Timeline* timeline);
    TimelineWriter(const TimelineWriter&) = default;
    TimelineWriter& operator=(const TimelineWriter&) = default;

    bool Render(HWND window) override;
    // Writes the whole timeline; false when linking, running or completing
    // fails, or the pipeline stops moving.
    virtual bool WriteFile(const char* path);
    virtual bool WriteFile(const char16_t* path);
};

class PLEXUM_EXPORT GraphRender : public TimelineRenderer, public PlayerBase2
{
public:
    explicit GraphRender(Timeline* timeline);
    ~GraphRender() override;
    // The copy takes the entries whole (sharing their records); assignment
    // leaves the target's entries as they are.
    GraphRender(const GraphRender& other);
    GraphRender& operator=(const GraphRender& other);

    bool SetRenderParameters(VIDEO_CFG& video, AUDIO_CFG& audio, MUX_CFG& mux);
    bool Render(HWND window) override;
    bool Play() override;
    bool Pause() override;
    bool Stop() override;
    // Reads the file into the timeline, whose groups, tracks and sources are
    // made anew from it; 0 on success, a failure code otherwise.
    HRESULT LoadXtlFile(const char16_t* path);

    const FILTER_ENTRY& VideoEntry() const { return _videoEntry; }
    const FILTER_ENTRY& AudioEntry() const { return _audioEntry; }
    const FILTER_ENTRY& MuxEntry() const { return _muxEntry; }

protected:
    HRESULT AdjOutputResolution(int width, int height);
    void CleanUp();

    FILTER_ENTRY _videoEntry;
    FILTER_ENTRY _audioEntry;
    FILTER_ENTRY _muxEntry;
    // The encoders and muxer the records were bound to, for as long as they live.
    std::shared_ptr<std::vector<std::unique_ptr<BaseFilterInterface>>> _bound;
};

} // namespace Plexum
