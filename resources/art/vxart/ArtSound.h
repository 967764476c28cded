// The suite's sounds, made like its pictures: the new-message chime as a
// 16-bit mono PCM WAVE file. Pure and deterministic; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace vxart {

// Two soft bell notes, a fifth apart, 0.36 s in all.
std::string MakeChimeWave(std::uint32_t sampleRate = 22050);

} // namespace vxart
