// What the host reads of the phone's connection capability in the shared
// state: the links the phone offers and the link in use. Any thread.
#pragma once

#include "keystonepanes_export.h"

#include <cstdint>

namespace keystone {

// Upper half of the first word: 0x0002 for a phone reached only over WiFi.
KEYSTONEPANES_EXPORT bool IsWiFiOnlyPhone(std::uint32_t connCapWord0);
KEYSTONEPANES_EXPORT bool IsWiFiOnlyPhone();
// Bit 0x20000 of the second word: the link in use is WiFi.
KEYSTONEPANES_EXPORT bool IsLinkedOverWiFi();

} // namespace keystone
