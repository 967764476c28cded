// MP3 to PCM through libmpg123: the source is fed in blocks of 4000 bytes and
// the samples are written raw or as a WAVE file in the asked format. One call
// per thread at a time; the error of the last failed call is kept per thread.
#pragma once

#include "kantora_export.h"

#include <cstdint>

namespace kantora {

// The codes a failed conversion leaves, as the platform's last error had them.
enum ConvertError : std::uint32_t {
    kConvertOk = 0,
    kConvertWriteFault = 29,
    kConvertReadFault = 30,
    kConvertInvalidParameter = 87,
    kConvertBadFormat = 11,
    kConvertOpenFailed = 110,
};

using WaveConvertNtf = bool (*)(int kind, const char* source, std::uint32_t consumed, std::uint32_t size, void* user);

struct PcmRequest
{
    const char* source = nullptr;
    const char* output = nullptr;
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    bool waveHeader = false;
    WaveConvertNtf notify = nullptr;
    void* user = nullptr;
};

KANTORA_EXPORT bool convertMp3ToPcm(const PcmRequest& request);
KANTORA_EXPORT std::uint32_t lastConvertError();
KANTORA_EXPORT bool mp3DecoderAvailable();

} // namespace kantora
