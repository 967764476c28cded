// Small helpers over GStreamer pipelines shared by the queries, the poster
// frames and the player: file names as URIs, and waits on a bus that always
// end within their limit.
#pragma once

#include "plexum_export.h"

#include <gst/gst.h>

#include <cstdint>
#include <memory>
#include <string>

namespace compat {
class AtomicFile;
}

namespace Plexum {
class PlayerBaseInterfaces;
}

namespace Plexum::detail {

// Every wait on a pipeline ends within this, whatever the pipeline does.
constexpr std::int64_t kPipelineWaitMs = 10000;

// How long a playing pipeline's position may stand still before a wait
// without limit fails (kPipelineWaitMs unless tests set it).
PLEXUM_EXPORT std::int64_t stallLimitMs();
PLEXUM_EXPORT void setStallLimitMs(std::int64_t limitMs);

// A URI for a local file name; empty when it names no plain file.
std::string uriForFile(const char* path);
bool fileExists(const char* path);

// Sets the state and waits (bounded) for it to be reached; false on an
// error message, a refused change or the limit.
bool setStateAndWait(GstElement* pipeline, GstState state, std::int64_t limitMs = kPipelineWaitMs);

// A uridecodebin for the file whose every pad ends in a fakesink (video,
// audio and anything else), with the filter-selection criteria applied.
// Null when it cannot be made.
GstElement* makeDecodePipeline(const std::string& uri);

// Caps of the first negotiated video pad of a prerolled decode pipeline.
bool videoSizeOf(GstElement* pipeline, long& width, long& height);

// The seeking capability bits a prerolled pipeline offers.
unsigned long seekingCapabilitiesOf(GstElement* pipeline);

struct PipelineDeleter
{
    void operator()(GstElement* pipeline) const;
};

} // namespace Plexum::detail

namespace Plexum::detail {

// Plays the pipeline to its end of stream: false on an error, when its
// position stops moving for kPipelineWaitMs, or past limitMs in all. The
// pipeline is left in the NULL state.
bool runToEnd(GstElement* pipeline, std::int64_t limitMs, std::string* error = nullptr);

// The file that intf's pipeline writes (into file's temporary path): put in
// place at the pipeline's end of stream, before the completion is told;
// dropped with intf when the end never came.
void writeUntilEnd(PlayerBaseInterfaces& intf, std::shared_ptr<compat::AtomicFile> file);

// Gives an encoder's output the input's time stamps (gst-libav's video
// encoders of this release hand out frames stamped with garbage or nothing).
void restampEncoder(GstElement* encoder);

} // namespace Plexum::detail
