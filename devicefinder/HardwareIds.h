// Hardware ids spelled as Windows spells a USB device's, made from its sysfs
// attributes, and the search for a vendor and product id in them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace devicefinder {

// "USB\VID_12AB&PID_34CD&REV_0100" and "USB\VID_12AB&PID_34CD" for a device
// ("idVendor", "idProduct", "bcdDevice"); an interface's ids carry
// "&MI_01" ("bInterfaceNumber") after each. None when the vendor or product
// is not four hex digits, as sysfs writes them: a damaged attribute must not
// pose as another device's id. Without a revision the first id is left out.
std::vector<std::string> UsbHardwareIds(const std::optional<std::string>& vendor,
    const std::optional<std::string>& product, const std::optional<std::string>& revision,
    const std::optional<std::string>& interfaceNumber = std::nullopt);

// The text an id must carry for the filters ("0000" means any); nothing when
// both are "0000", which no device matches.
std::optional<std::string> SearchPattern(const std::string& vendorId, const std::string& productId);

// Whether a lower-cased copy of one of the ids carries the pattern.
bool CarriesPattern(const std::vector<std::string>& ids, const std::string& pattern);

// The texts NUL-separated, each ending in a NUL; with the string's own
// terminator the list ends in an empty text.
std::string MultiString(const std::vector<std::string>& texts);

std::string LowerCased(std::string text);

} // namespace devicefinder
