// Phone capability records for the album tests: image kinds with chosen
// function bits, published into g_cap.
#pragma once

#include "compat/commonry/CapabilityTables.h"

#include <cstdint>
#include <vector>

namespace pictora::test {

struct KindEntry
{
    std::uint32_t kind;
    std::uint32_t functions;
    std::uint32_t width = 320;
    std::uint32_t height = 480;
    std::int32_t textNumber = 7;
    std::uint32_t formats = 0;
    std::uint32_t maxConvert = 0;
    std::uint32_t options = 0; // the set-as bits among them
    std::uint32_t dataType = 0; // 1: raw pixels
};

inline void PublishKinds(const std::vector<KindEntry>& entries)
{
    commonry::CapabilityTables tables;
    for (const auto& entry : entries) {
        IMG_CAP_INFO info{};
        info.nKind = entry.kind;
        info.dwFunctions = entry.functions;
        info.dwOptions = entry.options;
        info.nWidth = entry.width;
        info.nHeight = entry.height;
        info.nTextNumber = entry.textNumber;
        info.nMaxFileSize = 10u << 20;
        info.dwFormats = entry.formats;
        info.nMaxConvertSize = entry.maxConvert;
        info.nDepth = 24;
        info.nDataType = entry.dataType;
        tables.images.push_back(info);
    }
    commonry::publishCapability(ME_CAPABILITY{}, tables);
}

} // namespace pictora::test
