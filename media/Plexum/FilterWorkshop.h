// Prepared media jobs. The one it performs is the crop job: a time range of
// a file, its picture cropped and scaled, written as AVI with motion-JPEG
// video and IMA ADPCM sound (by the library's own AVI writer: no GStreamer
// AVI muxer takes IMA ADPCM). The two MP3 job kinds are refused.
#pragma once

#include "media/Plexum/Guid.h"
#include "media/Plexum/Player.h"
#include "media/Plexum/Timeline.h"

namespace Plexum {

namespace detail {
class CropOutput;
}

struct WorkshopParamBase
{
    GUID kind;
    std::int32_t reserved = 0;
};

PLEXUM_EXPORT extern const char* const WORKSHOP_CROP;
PLEXUM_EXPORT extern const char* const WORKSHOP_MP3_FIRST;
PLEXUM_EXPORT extern const char* const WORKSHOP_MP3_SECOND;

struct CropWorkshopParam : WorkshopParamBase
{
    char inputFile[260] = {};
    char outputFile[260] = {};
    int outputWidth = 0;
    int outputHeight = 0;
    std::int64_t startTime = 0; // in the input, 100 ns
    std::int64_t stopTime = 0;
    std::int32_t crop[4] = {}; // left, top, right, bottom, as the crop element takes them
};

class PLEXUM_EXPORT FilterWorkshop : public PlayerBase2
{
public:
    FilterWorkshop();
    ~FilterWorkshop() override;
    FilterWorkshop(const FilterWorkshop&) = default;
    FilterWorkshop& operator=(const FilterWorkshop&) = default;

    bool Init();
    bool RenderByParam(WorkshopParamBase* param);
    bool Play() override;
    bool IsRendered() const { return PlayerBase2::IsRendered(); }
    Timeline* GetTimeline() const { return _timeline.get(); }

protected:
    bool CropRenderFunction(WorkshopParamBase* param);
    bool MP3EncRenderFunction(WorkshopParamBase* param);
    bool MP3DecRenderFunction(WorkshopParamBase* param);
    void CleanTL();
    bool ProduceCropTimeline(Timeline* timeline);
    bool ProduceCropGraph(Timeline* timeline);

    WorkshopParamBase* _job = nullptr;
    std::shared_ptr<Timeline> _timeline;
    std::shared_ptr<detail::CropOutput> _output;
};

} // namespace Plexum
