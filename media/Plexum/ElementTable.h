// Which GStreamer element stands in for each filter, effect and transition
// that callers name by class identifier. An identifier without an entry is
// refused as an unknown one.
#pragma once

#include "media/Plexum/Guid.h"

#include <string>

namespace Plexum::detail {

struct ElementEntry
{
    const char* clsid; // braced text
    const char* element; // factory name; for a wipe, the GES transition nick
    const char* graphName; // the filter's name in a graph, where it has one
};

// The encoder, decoder, muxer and crop filters; null when the id has none.
const ElementEntry* filterEntry(const GUID& clsid);
// The nine filters whose presence HasVXFilters tests, in its order.
const ElementEntry* const* vxFilterSet(int& count);
// The effects' and transitions' stand-ins; null when the id has none.
const ElementEntry* effectEntry(const GUID& clsid);
const ElementEntry* transitionEntry(const GUID& clsid);
// Whether the element registry holds a factory of that name.
bool elementInstalled(const char* factoryName);
// The class id callers know an element by: its table id, or guidForFactory.
GUID clsidForFactory(const std::string& factoryName);
// A stable identifier for an element that has no entry of its own: its name
// hashed into a name-based (version 5 style) identifier.
GUID guidForFactory(const std::string& factoryName);

} // namespace Plexum::detail
