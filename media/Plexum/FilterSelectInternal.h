// How the criteria reach the bins the library builds.
#pragma once

#include "plexum_export.h"

#include <string>

typedef struct _GstElement GstElement;
typedef struct _GstElementFactory GstElementFactory;

namespace Plexum::detail {

// What the exclusion test reads of one candidate.
struct Candidate
{
    std::string displayName;
    std::string friendlyName;
    std::string serverPath; // the plugin file, full path
    std::string serverVersion;
    std::string clsidText;
};

PLEXUM_EXPORT Candidate describeFactory(GstElementFactory* factory);
// True when a registered criterion refuses the candidate.
PLEXUM_EXPORT bool refusedByCriteria(const Candidate& candidate);
// Makes every decoding bin inside bin (now or added later) ask the criteria.
void applySelection(GstElement* bin);
// For a uridecodebin or decodebin itself.
void applySelectionToDecoder(GstElement* decoder);

} // namespace Plexum::detail
