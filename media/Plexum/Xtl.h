// XTL timeline files: read with expat into a plain description, then made
// into a Timeline's groups, tracks, sources, effects and transitions.
#pragma once

#include "media/Plexum/Guid.h"
#include "plexum_export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Plexum {
class Timeline;
}

namespace Plexum::detail {

struct XtlParam
{
    std::string name, value;
};
struct XtlEffect
{
    GUID clsid;
    std::int64_t start = 0, stop = 0;
    std::vector<XtlParam> params;
};
struct XtlClip
{
    std::string src;
    GUID clsid; // a colour source names the colour source's id
    std::int64_t start = 0, stop = 0, mstart = 0, mstop = 0;
    bool mute = false;
    std::vector<XtlParam> params;
    std::vector<XtlEffect> effects;
};
struct XtlTransition
{
    GUID clsid;
    std::int64_t start = 0, stop = 0;
    std::vector<XtlParam> params;
};
struct XtlTrack
{
    std::vector<XtlClip> clips;
    std::vector<XtlTransition> transitions;
};
struct XtlGroup
{
    bool video = true;
    int width = 320, height = 240, bitDepth = 24;
    std::vector<XtlTrack> tracks;
};
struct XtlDocument
{
    std::vector<XtlGroup> groups;
};

// False (with the reason) for text that is not a well-formed XTL timeline
// or exceeds the reader's bounds.
PLEXUM_EXPORT bool parseXtl(const char* data, std::size_t size, XtlDocument& document, std::string* error = nullptr);
// Makes the timeline's model anew from the document: every group, track and
// source of the timeline is replaced, so none refers to a node that is gone.
PLEXUM_EXPORT bool buildTimeline(const XtlDocument& document, Timeline& timeline);

} // namespace Plexum::detail
