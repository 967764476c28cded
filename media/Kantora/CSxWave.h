// A PCM WAVE sound held in a mapped file: reads the RIFF header, hands out
// PCM bytes by offset, finds per-channel peaks of a time range and writes a
// plain 44-byte-header WAVE file. No locks (the wave player serialises).
#pragma once

#include "kantora_export.h"
#include "media/Kantora/CSxMemFile.h"

#include <cstdint>
#include <span>

class CFile;

struct WaveFormat
{
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
};

// The 44 bytes of a WAVE file's header: format, then dataSize bytes of samples.
KANTORA_EXPORT void WriteWaveHeader(
    std::span<std::uint8_t, 44> header, const WaveFormat& format, std::uint32_t dataSize);

// The peaks of one channel.
struct ADIV
{
    bool bChanged = false;
    std::int32_t nMax = 0;
    std::int32_t nMin = 0;
};

class KANTORA_EXPORT CSxWave
{
public:
    CSxWave();
    CSxWave(const CSxWave& other);
    CSxWave& operator=(const CSxWave& other);
    virtual ~CSxWave();

    bool Reset();
    // formatTag gets the tag of a file refused for not being PCM.
    bool Load(const char* path, std::uint32_t* formatTag);
    // Maps the open file's path read-only; the file itself is not read.
    bool Load(CFile* file, std::uint32_t* formatTag);
    bool Save(const char* path);
    // Writes at the file's position; the caller closes it.
    bool Save(CFile* file);
    bool BuildFormat(int channels, int samplesPerSecond, int bitsPerSample);
    bool SetSamples(int frames);

    const WaveFormat& GetFormat() const { return m_format; }
    int GetChannels() const { return m_format.nChannels; }
    int GetBitsPerSample() const { return m_format.wBitsPerSample; }
    int GetBytesPerSample() const { return m_format.nBlockAlign; }
    std::uint32_t GetBytesPerSecond() const { return std::uint32_t{m_format.nBlockAlign} * m_format.nSamplesPerSec; }
    std::uint32_t GetSamplesPerSecond() const { return m_format.nSamplesPerSec; }
    std::uint32_t GetSamples() const { return m_frames; }
    std::uint32_t GetPlayTime() const;
    unsigned char* GetPCMData(std::uint32_t offset, std::uint32_t* available);
    // Reads the PCM bytes of [startMs, endMs] into buffer and, with peaks,
    // the largest and smallest sample of the first two channels.
    bool GetWaveData(unsigned startMs, unsigned endMs, unsigned char* buffer, int* bufferLength, ADIV (*peaks)[2]);

private:
    std::uint32_t m_frames = 0;
    std::uint32_t m_dataOffset = 0;
    WaveFormat m_format;
    CSxMemFile m_file;
};
