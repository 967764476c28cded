// The texts of the About box, from the binaries' version records and the
// shared phone state. Pure apart from the file reads; GUI thread.
#pragma once

#include "keystonepanes_export.h"

#include <filesystem>
#include <string>

namespace keystone {

// "a.b Build c.d (Mar  3 2011)".
KEYSTONEPANES_EXPORT std::u16string FormatAboutVersion(int major, int minor, int build, int revision);
// The engine program's file version in programFolder ("Veyor"); when it
// cannot be read, this program's own major and minor with build 0.0.
KEYSTONEPANES_EXPORT std::u16string ReadAboutVersion(const std::filesystem::path& programFolder);
// "Verdigo WiFi" for a WiFi-only phone, else "Verdigo ".
KEYSTONEPANES_EXPORT std::u16string AboutProductLine(bool wifiOnly);
// "<maker> Series" (the OEM name, else the model name) when a model is
// known, else empty.
KEYSTONEPANES_EXPORT std::u16string AboutModelLine(
    const std::u16string& model, const std::u16string& oemName, const std::u16string& modelName);

// AboutModelLine of the shared phone state (model, OEM name, capability).
KEYSTONEPANES_EXPORT std::u16string CurrentAboutModelLine();
// The product line the host logs at start: "<product> (<model line>)\n"
// when there is a model line, else "<product>\n".
KEYSTONEPANES_EXPORT std::u16string StartProductLogLine(const std::u16string& product, const std::u16string& model);

} // namespace keystone
