// The ISO/IEC 11172-3 and 13818-3 header tables, shared by the frame reader
// and the clip engine's scanner (which read index 0 and 15 differently).
#pragma once

#include <cstdint>

namespace kantora {

// kbit/s by [MPEG-2/2.5][layer index 0..2 for Layers I..III][bit-rate index];
// index 0 (free format) and 15 (reserved) give 0.
inline constexpr std::uint16_t kMpegBitRates[2][3][16] = {
    {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    },
    {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    },
};

// Hz by the header's version bits (0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1)
// and sample-rate index 0..2.
inline constexpr std::uint32_t kMpegSampleRates[4][3] = {
    {11025, 12000, 8000},
    {0, 0, 0},
    {22050, 24000, 16000},
    {44100, 48000, 32000},
};

} // namespace kantora
