// A ten-second MP3 for the cutter's windows: the toolbox's one-second test
// tone joined ten times over.
#pragma once

#include "media/Kantora/CMP3Toolbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace tunewick::test {

inline std::filesystem::path makeTenSecondSong(const std::filesystem::path& folder)
{
    const auto tone = std::filesystem::path(KANTORA_TEST_DATA) / "tone-440-660-1s.mp3";
    const auto song = folder / "ten seconds.mp3";
    CMP3Toolbox toolbox("");
    toolbox.SetIndexFileFolder(folder.c_str());
    std::vector<SClipMaterial> clips;
    for (int i = 0; i < 10; ++i)
        clips.emplace_back(tone.c_str(), 0u, 1000u);
    EXPECT_TRUE(toolbox.ClipAndMerge(clips, song.c_str()));
    return song;
}

} // namespace tunewick::test
