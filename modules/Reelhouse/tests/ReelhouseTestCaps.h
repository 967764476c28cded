// Phone capability records for the video tests: video kinds with chosen
// function bits, published into g_cap; and a fresh video store with its
// descriptor and PC tree.
#pragma once

#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "modules/Reelhouse/CVideoFunDLLInfo.h"
#include "modules/Reelhouse/tests/VideoTestState.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace reelhouse::test {

struct VideoKindEntry
{
    std::uint32_t kind;
    std::uint32_t functions;
    std::uint32_t width = 176;
    std::uint32_t height = 144;
    std::int32_t textNumber = 7;
};

inline void PublishVideoKinds(const std::vector<VideoKindEntry>& entries)
{
    commonry::CapabilityTables tables;
    for (const auto& entry : entries) {
        VIDEO_CAP_INFO info{};
        info.nKind = entry.kind;
        info.dwFunctions = entry.functions;
        info.nWidth = entry.width;
        info.nHeight = entry.height;
        info.nTextNumber = entry.textNumber;
        info.nMaxFileSize = 100u << 20;
        tables.videos.push_back(info);
    }
    commonry::publishCapability(ME_CAPABILITY{}, tables);
}

// providers: the folder of the providers' files (none: the program's).
inline std::unique_ptr<CVideoFunDLLInfo> OpenTestVideoStore(const std::filesystem::path& providers = {})
{
    video() = VideoState{};
    InitVideoState(video());
    if (!providers.empty())
        video().providerFolder = providers;
    auto descriptor = std::make_unique<CVideoFunDLLInfo>(nullptr, TestVideoState());
    video().descriptor = descriptor.get();
    descriptor->BuildPcTree();
    return descriptor;
}

// A fresh store and a phone that is not restarting, with one camera kind
// that has folders, downloads and takes uploads.
inline std::unique_ptr<CVideoFunDLLInfo> OpenTestVideoStoreWithPhone()
{
    g_bRestartPhone = 0;
    SetCacheModify(false);
    PublishVideoKinds({{1, 0x8 | 0x1000 | 0x4000}});
    return OpenTestVideoStore();
}

} // namespace reelhouse::test
