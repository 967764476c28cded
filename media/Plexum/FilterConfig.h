// Configuration records of the video encoder, the audio encoder and the
// muxer a timeline is rendered through, the filter entry that carries one,
// and the parameter setters that exchange the filters' parameter blocks.
// The blocks keep their layout byte for byte; on GStreamer each block lives
// with its element and its fields reach the element's properties.
#pragma once

#include "media/Plexum/Guid.h"
#include "plexum_export.h"

#include <cstdint>
#include <memory>

typedef struct _GstElement GstElement;

namespace Plexum {

using HRESULT = long;

enum CodecEnum : std::int32_t {
    CODEC_NONE = 0,
    CODEC_H263 = 1,
    CODEC_MPEG4 = 2,
    CODEC_MJPEG = 3,
    CODEC_AMR_NB = 5,
    CODEC_AAC_LC = 7,
};
enum VideoFormatEnum : std::int32_t {
    VIDEO_FORMAT_CUSTOM = 1,
    VIDEO_FORMAT_SQCIF = 2,
    VIDEO_FORMAT_QCIF = 3,
    VIDEO_FORMAT_CIF = 4,
    VIDEO_FORMAT_4CIF = 5,
};
enum AmrBpsEnum : std::int32_t {
    AMR_BPS_4750 = 0,
    AMR_BPS_5150 = 1,
    AMR_BPS_5900 = 2,
    AMR_BPS_6700 = 3,
    AMR_BPS_7400 = 4,
    AMR_BPS_7950 = 5,
    AMR_BPS_10200 = 6,
    AMR_BPS_12200 = 7,
    AMR_BPS_DTX = 8,
};
enum OutputDeviceEnum : std::int32_t { OUTPUT_DEVICE_WINDOW = 1, OUTPUT_DEVICE_FILE = 2, OUTPUT_DEVICE_BOTH = 3 };
enum FileFormatEnum : std::int32_t {
    FILE_FORMAT_NONE = 0,
    FILE_FORMAT_AVI = 1,
    FILE_FORMAT_MP4 = 2,
    FILE_FORMAT_MP4_ALT = 3,
};

// Result codes the records report.
constexpr HRESULT kS_OK = 0;
constexpr HRESULT kE_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT kE_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT kInvalidMediaType = static_cast<HRESULT>(0x80040229u);
constexpr HRESULT kInvalidAmrMode = static_cast<HRESULT>(0x8004025Cu);
constexpr HRESULT kInvalidFileFormat = static_cast<HRESULT>(0x8004022Fu);
constexpr HRESULT kTextTooLong = static_cast<HRESULT>(0x8004020Du);

constexpr int kVideoBlockSize = 452;
constexpr int kMuxBlockSize = 396;

// The caller's holder of one element; a setter reads it at each call.
struct BaseFilterInterface
{
    GstElement* filter = nullptr;
};

class PLEXUM_EXPORT FilterParamSetter
{
public:
    explicit FilterParamSetter(BaseFilterInterface* filter);
    virtual ~FilterParamSetter();
    virtual HRESULT Reset() = 0;
    virtual HRESULT SetBlock(const void* block) = 0;
    virtual HRESULT GetBlock(void* block) = 0;

protected:
    BaseFilterInterface* m_filter;
};

// The H.263 and MPEG-4 encoder's 452-byte block.
class PLEXUM_EXPORT VdoEncParamSetter : public FilterParamSetter
{
public:
    explicit VdoEncParamSetter(BaseFilterInterface* filter);
    HRESULT Reset() override;
    HRESULT SetBlock(const void* block) override;
    HRESULT GetBlock(void* block) override;
};

// The AMR-NB encoder's mode, one 32-bit value.
class PLEXUM_EXPORT AuxEncParamSetter : public FilterParamSetter
{
public:
    explicit AuxEncParamSetter(BaseFilterInterface* filter);
    HRESULT Reset() override;
    HRESULT SetBlock(const void* block) override;
    HRESULT GetBlock(void* block) override;
};

// The MP4 muxer's 396-byte block.
class PLEXUM_EXPORT MuxParamSetter : public FilterParamSetter
{
public:
    explicit MuxParamSetter(BaseFilterInterface* filter);
    HRESULT Reset() override;
    HRESULT SetBlock(const void* block) override;
    HRESULT GetBlock(void* block) override;
};

// The crop filter's four values: left, top, right, bottom.
class PLEXUM_EXPORT CropParamSetter : public FilterParamSetter
{
public:
    explicit CropParamSetter(BaseFilterInterface* filter);
    HRESULT Reset() override;
    HRESULT SetBlock(const void* block) override; // four 32-bit values
    HRESULT GetBlock(void* block) override;
    HRESULT SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
};

class PLEXUM_EXPORT FILTER_CFG
{
public:
    FILTER_CFG();
    explicit FILTER_CFG(CodecEnum codec);
    // Virtual, so that a record deleted through its base frees all of it.
    virtual ~FILTER_CFG();
    FILTER_CFG(const FILTER_CFG&) = delete;
    FILTER_CFG& operator=(const FILTER_CFG&) = delete;

    virtual HRESULT CreateParamSetter(BaseFilterInterface* filter) = 0;
    virtual HRESULT SetParameters() = 0;
    CodecEnum GetCodec() const { return m_codec; }
    FilterParamSetter* ParamSetter() const { return m_setter.get(); }

protected:
    CodecEnum m_codec;
    std::unique_ptr<FilterParamSetter> m_setter;
};

class PLEXUM_EXPORT VIDEO_CFG : public FILTER_CFG
{
public:
    VIDEO_CFG();
    VIDEO_CFG(CodecEnum codec, VideoFormatEnum format, int width, int height, unsigned long bitRate, double frameRate);
    VIDEO_CFG(const VIDEO_CFG& other);
    VIDEO_CFG& operator=(const VIDEO_CFG& other);
    HRESULT CreateParamSetter(BaseFilterInterface* filter) override;
    HRESULT SetParameters() override;

    VideoFormatEnum m_format;
    int m_width;
    int m_height;
    unsigned long m_bitRate;
    double m_frameRate;
};

class PLEXUM_EXPORT AUDIO_CFG : public FILTER_CFG
{
public:
    AUDIO_CFG();
    AUDIO_CFG(CodecEnum codec, AmrBpsEnum mode);
    AUDIO_CFG(const AUDIO_CFG& other);
    AUDIO_CFG& operator=(const AUDIO_CFG& other);
    HRESULT CreateParamSetter(BaseFilterInterface* filter) override;
    HRESULT SetParameters() override;

    AmrBpsEnum m_mode;
};

struct PLEXUM_EXPORT WND_CFG
{
    WND_CFG();
    WND_CFG(void* window, int unused1, int unused2, int width, int height, bool fit, long unused3);

    void* window;
    std::int32_t unused1;
    std::int32_t unused2;
    int width;
    int height;
    bool fitClient;
    std::int32_t unused3;
};

class PLEXUM_EXPORT MUX_CFG : public FILTER_CFG
{
public:
    MUX_CFG();
    MUX_CFG(OutputDeviceEnum device, FileFormatEnum format, const WND_CFG* window, const char* fileName,
        const char* copyright, const char* artist);
    MUX_CFG(const MUX_CFG& other);
    MUX_CFG& operator=(const MUX_CFG& other);
    HRESULT CreateParamSetter(BaseFilterInterface* filter) override;
    HRESULT SetParameters() override;

    void SetOutputFileName(const char* text);
    void SetCopyright(const char* text);
    void SetArtist(const char* text);
    // The text's length in bytes; converted into buffer with its terminator
    // only when that length is less than size (a size of 0 only asks).
    int GetOutputFileName(char16_t* buffer, int size) const;
    int GetCopyright(char16_t* buffer, int size) const;
    int GetArtist(char16_t* buffer, int size) const;

    OutputDeviceEnum m_device;
    FileFormatEnum m_fileFormat;
    WND_CFG m_window;
    char m_fileName[260];
    char m_copyright[260];
    char m_artist[260];
};

class PLEXUM_EXPORT FILTER_ENTRY
{
public:
    FILTER_ENTRY();
    ~FILTER_ENTRY();
    // A copy shares the configuration record, which goes with the last entry.
    FILTER_ENTRY(const FILTER_ENTRY& other);
    // Assignment copies nothing.
    FILTER_ENTRY& operator=(const FILTER_ENTRY&) { return *this; }

    void SetFilterCfg(FILTER_CFG* cfg);
    FILTER_CFG* GetFilterCfg() const { return m_cfg.get(); }
    void SetFilterName(const char* name);
    void SetFilterName(const char16_t* name);
    const char* GetFilterName() const { return m_name; }
    void SetFilterId(const GUID& id) { m_id = id; }
    const GUID* GetFilterId() const { return &m_id; }

private:
    GUID m_id;
    char m_name[260];
    std::shared_ptr<FILTER_CFG> m_cfg;
};

} // namespace Plexum
