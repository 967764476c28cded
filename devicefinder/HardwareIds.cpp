/*
 * Spells USB hardware ids from raw attribute texts and tests such ids against a vendor and product
 * filter. The ids are built in upper case while the pattern is compared in lower case, so each id
 * is lower-cased for the comparison and the stored one keeps its spelling.
 */
#include "devicefinder/HardwareIds.h"

#include <algorithm>

namespace devicefinder {

namespace {

char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The attribute in upper case when it is exactly `digits` hex digits.
std::optional<std::string> hexField(const std::optional<std::string>& value, std::size_t digits)
{
    if (!value || value->size() != digits)
        return std::nullopt;
    std::string upper;
    for (char c : *value) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return std::nullopt;
        upper += upperAscii(c);
    }
    return upper;
}

} // namespace

std::vector<std::string> UsbHardwareIds(const std::optional<std::string>& vendor,
    const std::optional<std::string>& product, const std::optional<std::string>& revision,
    const std::optional<std::string>& interfaceNumber)
{
    const auto vid = hexField(vendor, 4);
    const auto pid = hexField(product, 4);
    if (!vid || !pid)
        return {};
    std::string suffix;
    if (interfaceNumber) {
        const auto mi = hexField(interfaceNumber, 2);
        if (!mi)
            return {};
        // "0a" becomes "&MI_0A".
        suffix = "&MI_" + *mi;
    }
    const std::string base = "USB\\VID_" + *vid + "&PID_" + *pid;
    std::vector<std::string> ids;
    // A missing or damaged revision costs just this id; a bad vendor, product or interface number
    // has already returned an empty list.
    if (const auto rev = hexField(revision, 4))
        ids.push_back(base + "&REV_" + *rev + suffix);
    ids.push_back(base + suffix);
    return ids;
}

std::optional<std::string> SearchPattern(const std::string& vendorId, const std::string& productId)
{
    const bool anyVendor = vendorId == "0000";
    const bool anyProduct = productId == "0000";
    if (anyVendor && anyProduct)
        return std::nullopt;
    if (anyProduct)
        return "vid_" + vendorId;
    if (anyVendor)
        return "pid_" + productId;
    // Two empty filters give "vid_&pid_", which no id made above carries, because four digits
    // follow "VID_" there.
    return "vid_" + vendorId + "&pid_" + productId;
}

bool CarriesPattern(const std::vector<std::string>& ids, const std::string& pattern)
{
    return std::any_of(ids.begin(), ids.end(),
        [&](const std::string& id) { return LowerCased(id).find(pattern) != std::string::npos; });
}

std::string MultiString(const std::vector<std::string>& texts)
{
    std::string list;
    for (const std::string& text : texts) {
        list += text;
        // The NUL is added for each text, so an empty input gives an empty string, whose own
        // terminator then serves as the closing empty text.
        list += '\0';
    }
    return list;
}

std::string LowerCased(std::string text)
{
    // Works on ASCII letters alone, so the result does not depend on the locale.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

} // namespace devicefinder
