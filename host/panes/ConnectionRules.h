// The connection dialog's OK rule, apart from the dialog so it can be
// checked as a table. Pure; any thread.
#pragma once

#include "keystonepanes_export.h"

#include <cstdint>

namespace keystone {

struct AddressField
{
    bool blank = true; // no field filled
    int filledFields = 0; // 0 to 4
    std::uint32_t address = 0; // first field in the high byte
};

// OK is refused for a WiFi-only phone without a PIN, and for an address
// that is partly filled or is 0.0.0.0 or 255.255.255.255.
KEYSTONEPANES_EXPORT bool IsConnectionOkAllowed(bool wifiOnly, bool pinEmpty, const AddressField& address);

} // namespace keystone
