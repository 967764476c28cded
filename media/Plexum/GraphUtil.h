// Building pipelines by hand: elements by the class ids callers know them
// by, their free pads, links through converters, a muxer with its file, and
// elements of a kind found by their long name. Results are HRESULT codes.
#pragma once

#include "media/Plexum/FilterConfig.h"
#include "media/Plexum/Guid.h"

#include <gst/gst.h>

#include <vector>

namespace Plexum::detail {

constexpr HRESULT kE_POINTER = static_cast<HRESULT>(0x80004003u);
// MEDIASUBTYPE_Avi: an AVI file.
PLEXUM_EXPORT extern const char* const kSubtypeAvi;

// Makes the element standing in for clsid and adds it to bin under name;
// on failure *out is null and the failure code returned.
PLEXUM_EXPORT HRESULT AddFilterByClsid(GstElement* bin, const GUID& clsid, const char* name, GstElement** out);
// The element's pads of that direction that are not linked, in order (owned references).
PLEXUM_EXPORT HRESULT CollectUnconnectedPins(GstElement* element, GstPadDirection direction, std::vector<GstPad*>& out);
// The first free pad of that direction; with a name, the first whose name
// agrees with it in the first four characters. Request pads are asked for
// when no free pad is there.
PLEXUM_EXPORT HRESULT FindUnconnectedPin(
    GstElement* element, GstPadDirection direction, const char* name, GstPad** out);
// Links an output pad to the element's first free input, through converters when the formats need them.
PLEXUM_EXPORT HRESULT ConnectPinToFilter(GstElement* bin, GstPad* output, GstElement* downstream);
PLEXUM_EXPORT HRESULT ConnectFilters(GstElement* bin, GstElement* upstream, GstElement* downstream);
// An AVI or MP4 muxer ("AVI Mux", "MP4 Mux") linked to a "File Writer" for
// the file; 0x8004022F for any other kind, adding nothing.
PLEXUM_EXPORT HRESULT AddMuxAndWriter(GstElement* bin, const GUID& kind, const char* fileName, GstElement** mux);
// The first element factory of the category (a part of its class text, as
// "Encoder/Audio") whose long name is name, case aside; S_OK with *out null
// when there is none.
PLEXUM_EXPORT HRESULT FindFilterByFriendlyName(const char* category, const char* name, GstElement** out);

} // namespace Plexum::detail
