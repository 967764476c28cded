// The MP3 toolbox: measures one source file, and cuts clips out of any number
// of MP3 files at frame borders and joins them into a new file, through frame
// index files beside the sources. Paths are 8-bit (UTF-8). One thread per
// toolbox; the index folder is process-wide. Failures come back as false.
#pragma once

#include "kantora_export.h"
#include "media/Kantora/Mp3FrameReader.h"
#include "media/Kantora/Mp3Property.h"

#include <cstdint>
#include <memory>
#include <vector>

struct KANTORA_EXPORT SClipMaterial
{
    SClipMaterial();
    SClipMaterial(const char* path, std::uint32_t start, std::uint32_t end);
    bool IsValid() const { return szPath[0] != 0 && nEnd >= nStart; }

    char szPath[512];
    std::uint32_t nStart; // ms
    std::uint32_t nEnd; // ms
};

struct SMP3FileStats
{
    const char* pszPath = nullptr;
    bool bVbr = false;
    std::uint32_t nMinBitRate = 0; // kbit/s
    std::uint32_t nMaxBitRate = 0;
    std::uint32_t nAvgBitRate = 0;
    std::uint32_t nBytes = 0;
    std::uint32_t nFrames = 0;
    std::uint32_t nVersion = 0; // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
    std::uint32_t nLayer = 0;
    std::uint32_t nDuration = 0; // ms
};

struct SMP3Report
{
    std::uint32_t nPosition = 0; // ms
    std::uint32_t nFrames = 0;
    SMP3FileStats stats;
};

enum EMP3ProgType {
    MP3PROG_INDEXING = 0,
    MP3PROG_INDEXED = 1,
    MP3PROG_CONVERTING = 4,
    MP3PROG_CONVERTED = 5,
};

using ClippingNtfCallback = bool (*)(EMP3ProgType kind, const char* indexPath, const SMP3Report& report, void* user);

using WaveConvertNtfCallback
    = bool (*)(EMP3ProgType kind, const char* source, std::uint32_t consumed, std::uint32_t size, void* user);

namespace kantora {
struct SEditList;
}

class KANTORA_EXPORT CMP3Toolbox
{
public:
    using Attrib = kantora::Mp3AudioInfo;

    explicit CMP3Toolbox(const char* source = "");
    CMP3Toolbox(const CMP3Toolbox& other);
    CMP3Toolbox& operator=(const CMP3Toolbox& other);
    virtual ~CMP3Toolbox();

    bool SetMP3SourceFile(const char* source);
    const char* GetMP3SourceFile() const { return m_source; }

    virtual bool IsValidFormat() { return true; }
    virtual bool GetAudioInfo(Attrib* info);
    // Header data and basic tags; a duration the tags lack is measured.
    virtual bool GetProperty(Mp3Property* property);
    // Decodes the source into output, raw or with a WAVE header; on failure
    // kantora::lastConvertError() tells why.
    virtual bool ConvertToPCM(const char* output, int sampleRate, int channels, int bitsPerSample, bool waveHeader);
    virtual bool SetIndexFileFolder(const char* folder);
    virtual bool ClipAndMerge(const std::vector<SClipMaterial>& clips, const char* output);

    void SetClippingNtfCallback(ClippingNtfCallback callback, void* user);
    void SetWaveConvertNtfCallback(WaveConvertNtfCallback callback, void* user);
    static bool IsCodecInstalled();

protected:
    virtual int _InitEditingContext(const std::vector<SClipMaterial>& clips);
    virtual int _CreateMP3IndexFiles();
    virtual int _CreateMP3File(const char* output);

private:
    char m_indexFolder[512] = {};
    char m_source[512] = {};
    std::unique_ptr<kantora::SEditList> m_editList;
    ClippingNtfCallback m_clippingCallback = nullptr;
    void* m_clippingUser = nullptr;
    WaveConvertNtfCallback m_waveCallback = nullptr;
    void* m_waveUser = nullptr;
};
