// A 16-byte class identifier, as the library's records and tables name
// filters, effects and transitions.
#pragma once

#include "plexum_export.h"

#include <cstdint>
#include <string>

namespace Plexum {

struct PLEXUM_EXPORT GUID
{
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};

    bool IsNull() const;
    friend PLEXUM_EXPORT bool operator==(const GUID& a, const GUID& b);
    friend bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (either case); the null GUID for a
// null or malformed text.
PLEXUM_EXPORT GUID GuidFromText(const char* text);
// Parses into out; false (out untouched) for a malformed text.
PLEXUM_EXPORT bool ParseGuid(const char* text, GUID& out);
// Braced, upper case.
PLEXUM_EXPORT std::string GuidToText(const GUID& guid);

} // namespace Plexum
