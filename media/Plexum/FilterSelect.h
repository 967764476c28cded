// Filter selection: callers keep elements out of every decoding bin the
// library builds by registering criteria, and list the installed elements in
// the criteria's own record form.
#pragma once

#include "media/Plexum/Guid.h"
#include "plexum_export.h"

namespace Plexum {

// An element in the criteria's terms: the display name is the factory's
// name, the friendly name its long name, the server file the plugin file
// holding it and the server version that plugin's version as "%u.%u.%u.%u".
struct FilterSelectCriteria
{
    char* displayName;
    char* friendlyName;
    char* serverFile;
    char* serverVersion;
    GUID clsid;
};

// Appends a copy (null texts stored empty, server file and version upper-cased).
PLEXUM_EXPORT bool AddFilterSelectCriteria(const FilterSelectCriteria& criteria);
PLEXUM_EXPORT void ClearFilterSelectCriteria();
// The installed elements with at least one input and one output pad, ranked
// above "none"; -1 on failure with list untouched.
PLEXUM_EXPORT int GetMatchingFilterList(FilterSelectCriteria**& list);
PLEXUM_EXPORT void FreeMatchingFilterList(FilterSelectCriteria** list, int count);

} // namespace Plexum
