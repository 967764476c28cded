#include "media/Plexum/FilterConfig.h"

#include "compat/win/TextCodec.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace Plexum {

namespace {

// Where each element keeps the parameter block its setter exchanges: the
// block stays whole (fields this library does not know keep their value),
// and the fields an element has a property for go to that property.
enum class BlockKind { Video, Audio, Mux, Crop };

struct BlockShape
{
    const char* key;
    std::size_t size;
};

BlockShape shapeOf(BlockKind kind)
{
    switch (kind) {
    case BlockKind::Video:
        return {"plexum-video-encoder-block", static_cast<std::size_t>(kVideoBlockSize)};
    case BlockKind::Audio:
        return {"plexum-audio-encoder-block", 4};
    case BlockKind::Mux:
        return {"plexum-muxer-block", static_cast<std::size_t>(kMuxBlockSize)};
    case BlockKind::Crop:
        return {"plexum-crop-block", 16};
    }
    return {"", 0};
}

bool elementIsKind(GstElement* element, BlockKind kind)
{
    GstElementFactory* factory = element ? gst_element_get_factory(element) : nullptr;
    if (!factory)
        return false;
    const std::string name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
    switch (kind) {
    case BlockKind::Video:
        return name == "avenc_h263" || name == "avenc_mpeg4" || name == "avenc_h263p";
    case BlockKind::Audio:
        return name == "amrnbenc";
    case BlockKind::Mux:
        return name == "mp4mux";
    case BlockKind::Crop:
        return name == "videocrop";
    }
    return false;
}

// The element's block; null when the element is not of that kind (the
// private interface query fails).
std::vector<std::uint8_t>* blockOf(BaseFilterInterface* holder, BlockKind kind)
{
    GstElement* element = holder ? holder->filter : nullptr;
    if (!elementIsKind(element, kind))
        return nullptr;
    const BlockShape shape = shapeOf(kind);
    auto* block = static_cast<std::vector<std::uint8_t>*>(g_object_get_data(G_OBJECT(element), shape.key));
    if (!block) {
        block = new std::vector<std::uint8_t>(shape.size, 0);
        g_object_set_data_full(
            G_OBJECT(element), shape.key, block, [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); });
    }
    return block;
}

std::int32_t read32(const std::uint8_t* block, std::size_t offset)
{
    return static_cast<std::int32_t>(std::uint32_t(block[offset]) | (std::uint32_t(block[offset + 1]) << 8)
        | (std::uint32_t(block[offset + 2]) << 16) | (std::uint32_t(block[offset + 3]) << 24));
}

void write32(std::uint8_t* block, std::size_t offset, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        block[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void writeFloat(std::uint8_t* block, std::size_t offset, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    write32(block, offset, static_cast<std::int32_t>(bits));
}

std::string textAt(const std::vector<std::uint8_t>& block, std::size_t offset)
{
    const char* start = reinterpret_cast<const char*>(block.data() + offset);
    return std::string(start, strnlen(start, 128));
}

void applyBlock(GstElement* element, BlockKind kind, const std::vector<std::uint8_t>& block)
{
    switch (kind) {
    case BlockKind::Video: {
        const std::int32_t bitRate = read32(block.data(), 16);
        if (bitRate > 0)
            g_object_set(element, "bitrate", static_cast<gint>(bitRate), nullptr);
        break;
    }
    case BlockKind::Audio: {
        const std::int32_t mode = read32(block.data(), 0);
        if (mode >= AMR_BPS_4750 && mode <= AMR_BPS_DTX)
            gst_util_set_object_arg(G_OBJECT(element), "band-mode", std::to_string(mode).c_str());
        break;
    }
    case BlockKind::Mux:
        if (GST_IS_TAG_SETTER(element)) {
            GstTagSetter* setter = GST_TAG_SETTER(element);
            gst_tag_setter_reset_tags(setter);
            const std::string artist = textAt(block, 12);
            const std::string copyright = textAt(block, 140);
            if (!artist.empty() && g_utf8_validate(artist.c_str(), -1, nullptr))
                gst_tag_setter_add_tags(setter, GST_TAG_MERGE_REPLACE, GST_TAG_ARTIST, artist.c_str(), nullptr);
            if (!copyright.empty() && g_utf8_validate(copyright.c_str(), -1, nullptr))
                gst_tag_setter_add_tags(setter, GST_TAG_MERGE_REPLACE, GST_TAG_COPYRIGHT, copyright.c_str(), nullptr);
        }
        break;
    case BlockKind::Crop: {
        static const char* const kSides[] = {"left", "top", "right", "bottom"};
        for (int i = 0; i < 4; ++i)
            g_object_set(element, kSides[i], std::max<gint>(0, read32(block.data(), 4 * i)), nullptr);
        break;
    }
    }
}

HRESULT setBlock(BaseFilterInterface* holder, BlockKind kind, const void* data)
{
    std::vector<std::uint8_t>* block = blockOf(holder, kind);
    if (!block)
        return kE_NOINTERFACE;
    if (!data)
        return kE_FAIL;
    std::memcpy(block->data(), data, block->size());
    applyBlock(holder->filter, kind, *block);
    return kS_OK;
}

HRESULT getBlock(BaseFilterInterface* holder, BlockKind kind, void* data)
{
    std::vector<std::uint8_t>* block = blockOf(holder, kind);
    if (!block)
        return kE_NOINTERFACE;
    if (!data)
        return kE_FAIL;
    std::memcpy(data, block->data(), block->size());
    return kS_OK;
}

void copyText(char (&target)[260], const char* text)
{
    std::memset(target, 0, sizeof target);
    if (text)
        std::strncpy(target, text, sizeof target - 1);
}

int textOut(const char* text, char16_t* buffer, int size)
{
    const int length = static_cast<int>(std::strlen(text));
    if (buffer && length < size) {
        // UTF-16 never takes more units than UTF-8 takes bytes.
        const std::u16string wide = compat::utf8ToUtf16(text);
        std::copy(wide.begin(), wide.end(), buffer);
        buffer[wide.size()] = u'\0';
    }
    return length;
}

} // namespace

FilterParamSetter::FilterParamSetter(BaseFilterInterface* filter)
    : m_filter(filter)
{ }

FilterParamSetter::~FilterParamSetter() = default;

VdoEncParamSetter::VdoEncParamSetter(BaseFilterInterface* filter)
    : FilterParamSetter(filter)
{
    Reset();
}

HRESULT VdoEncParamSetter::Reset()
{
    std::uint8_t block[kVideoBlockSize] = {};
    GetBlock(block);
    const struct
    {
        int offset;
        std::int32_t value;
    } values[] = {{0, 176}, {4, -144}, {16, 64000}, {24, 0}, {28, 4}, {32, 4}, {36, 1}, {40, 31}, {44, 1}, {48, 0},
        {52, 0}, {56, 600}, {60, 300}, {64, 0}, {68, 3000}, {384, 0}, {388, 16}, {396, 1}, {400, 1}, {412, 0}, {416, 1},
        {420, 1}, {424, 2}, {428, 176}, {432, -144}, {440, -76032}, {444, -76032}, {448, 1}};
    for (const auto& v : values)
        write32(block, static_cast<std::size_t>(v.offset), v.value);
    writeFloat(block, 8, 15.0f);
    writeFloat(block, 12, 15.0f);
    writeFloat(block, 436, 15.0f);
    const HRESULT result = SetBlock(block);
    std::uint8_t check[kVideoBlockSize];
    GetBlock(check);
    return result;
}

HRESULT VdoEncParamSetter::SetBlock(const void* block)
{
    return setBlock(m_filter, BlockKind::Video, block);
}

HRESULT VdoEncParamSetter::GetBlock(void* block)
{
    return getBlock(m_filter, BlockKind::Video, block);
}

AuxEncParamSetter::AuxEncParamSetter(BaseFilterInterface* filter)
    : FilterParamSetter(filter)
{
    Reset();
}

HRESULT AuxEncParamSetter::Reset()
{
    std::int32_t mode = 0;
    GetBlock(&mode);
    mode = AMR_BPS_12200;
    return SetBlock(&mode);
}

HRESULT AuxEncParamSetter::SetBlock(const void* block)
{
    return setBlock(m_filter, BlockKind::Audio, block);
}

HRESULT AuxEncParamSetter::GetBlock(void* block)
{
    return getBlock(m_filter, BlockKind::Audio, block);
}

MuxParamSetter::MuxParamSetter(BaseFilterInterface* filter)
    : FilterParamSetter(filter)
{
    Reset();
}

HRESULT MuxParamSetter::Reset()
{
    std::uint8_t block[kMuxBlockSize] = {};
    GetBlock(block);
    write32(block, 0, 3);
    std::memset(block + 12, 0, 128 * 3);
    return SetBlock(block);
}

HRESULT MuxParamSetter::SetBlock(const void* block)
{
    return setBlock(m_filter, BlockKind::Mux, block);
}

HRESULT MuxParamSetter::GetBlock(void* block)
{
    return getBlock(m_filter, BlockKind::Mux, block);
}

CropParamSetter::CropParamSetter(BaseFilterInterface* filter)
    : FilterParamSetter(filter)
{
    Reset();
}

HRESULT CropParamSetter::Reset()
{
    return SetRect(0, 0, 0, 0);
}

HRESULT CropParamSetter::SetBlock(const void* block)
{
    return setBlock(m_filter, BlockKind::Crop, block);
}

HRESULT CropParamSetter::GetBlock(void* block)
{
    return getBlock(m_filter, BlockKind::Crop, block);
}

HRESULT CropParamSetter::SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    std::uint8_t block[16];
    write32(block, 0, left);
    write32(block, 4, top);
    write32(block, 8, right);
    write32(block, 12, bottom);
    return SetBlock(block);
}

FILTER_CFG::FILTER_CFG()
    : m_codec(CODEC_NONE)
{ }

FILTER_CFG::FILTER_CFG(CodecEnum codec)
    : m_codec(codec)
{ }

FILTER_CFG::~FILTER_CFG() = default;

VIDEO_CFG::VIDEO_CFG()
    : VIDEO_CFG(CODEC_H263, VIDEO_FORMAT_SQCIF, 0, 0, 0, 0.0)
{ }

VIDEO_CFG::VIDEO_CFG(
    CodecEnum codec, VideoFormatEnum format, int width, int height, unsigned long bitRate, double frameRate)
    : FILTER_CFG(codec)
    , m_format(format)
    , m_width(width)
    , m_height(height)
    , m_bitRate(bitRate)
    , m_frameRate(frameRate)
{ }

VIDEO_CFG::VIDEO_CFG(const VIDEO_CFG& other)
    : VIDEO_CFG()
{
    *this = other;
}

VIDEO_CFG& VIDEO_CFG::operator=(const VIDEO_CFG& other)
{
    if (this != &other) {
        m_codec = other.m_codec;
        m_format = other.m_format;
        m_width = other.m_width;
        m_height = other.m_height;
        m_bitRate = other.m_bitRate;
        m_frameRate = other.m_frameRate;
    }
    return *this;
}

HRESULT VIDEO_CFG::CreateParamSetter(BaseFilterInterface* filter)
{
    m_setter.reset();
    if (!filter)
        return kE_FAIL;
    m_setter = std::make_unique<VdoEncParamSetter>(filter);
    return kS_OK;
}

HRESULT VIDEO_CFG::SetParameters()
{
    if (!m_setter)
        return kE_FAIL;
    std::uint8_t block[kVideoBlockSize];
    // Codec.
    if (m_setter->GetBlock(block) == kS_OK) {
        const std::int32_t step = m_codec == CODEC_MPEG4 ? 0 : 1;
        write32(block, 416, step);
        write32(block, 420, step);
        m_setter->SetBlock(block);
    }
    // Picture size: the encoder's own width and height, rounded up to whole macroblocks.
    if (m_setter->GetBlock(block) == kS_OK && m_format >= VIDEO_FORMAT_SQCIF && m_format <= VIDEO_FORMAT_4CIF) {
        write32(block, 416, 1);
        write32(block, 424, m_format - 1);
        std::int32_t width = read32(block, 0);
        std::int32_t height = read32(block, 4);
        if (width % 16 != 0)
            width = width > 0 ? width + (16 - width % 16) : width - width % 16;
        if (height % 16 != 0)
            height = height > 0 ? height + (16 - height % 16) : height - height % 16;
        write32(block, 0, width);
        write32(block, 4, height);
        const std::int32_t frameBytes = width * (height < 0 ? -height : height) * 3;
        write32(block, 440, frameBytes);
        write32(block, 444, frameBytes);
        m_setter->SetBlock(block);
    }
    // Bit rate.
    if (m_setter->GetBlock(block) == kS_OK) {
        write32(block, 16, static_cast<std::int32_t>(m_bitRate));
        m_setter->SetBlock(block);
    }
    // Frame rate, whose result is the record's.
    HRESULT result = m_setter->GetBlock(block);
    if (result == kS_OK) {
        writeFloat(block, 12, static_cast<float>(m_frameRate));
        result = m_setter->SetBlock(block);
    }
    return result;
}

AUDIO_CFG::AUDIO_CFG()
    : AUDIO_CFG(CODEC_AMR_NB, AMR_BPS_12200)
{ }

AUDIO_CFG::AUDIO_CFG(CodecEnum codec, AmrBpsEnum mode)
    : FILTER_CFG(codec)
    , m_mode(mode)
{ }

AUDIO_CFG::AUDIO_CFG(const AUDIO_CFG& other)
    : AUDIO_CFG()
{
    *this = other;
}

AUDIO_CFG& AUDIO_CFG::operator=(const AUDIO_CFG& other)
{
    if (this != &other) {
        m_codec = other.m_codec;
        m_mode = other.m_mode;
    }
    return *this;
}

HRESULT AUDIO_CFG::CreateParamSetter(BaseFilterInterface* filter)
{
    m_setter.reset();
    if (!filter)
        return kE_FAIL;
    m_setter = std::make_unique<AuxEncParamSetter>(filter);
    return kS_OK;
}

HRESULT AUDIO_CFG::SetParameters()
{
    if (!m_setter)
        return kE_FAIL;
    std::int32_t mode = 0;
    const HRESULT got = m_setter->GetBlock(&mode);
    if (got != kS_OK)
        return got;
    if (m_mode < AMR_BPS_4750 || m_mode > AMR_BPS_DTX)
        return kInvalidAmrMode;
    mode = m_mode;
    return m_setter->SetBlock(&mode);
}

WND_CFG::WND_CFG()
    : WND_CFG(nullptr, 0, 0, 0, 0, false, 0)
{ }

WND_CFG::WND_CFG(void* window, int unused1, int unused2, int width, int height, bool fit, long unused3)
    : window(window)
    , unused1(unused1)
    , unused2(unused2)
    , width(width)
    , height(height)
    , fitClient(fit)
    , unused3(static_cast<std::int32_t>(unused3))
{ }

MUX_CFG::MUX_CFG()
    : FILTER_CFG(CODEC_NONE)
    , m_device(OUTPUT_DEVICE_WINDOW)
    , m_fileFormat(FILE_FORMAT_NONE)
    , m_fileName()
    , m_copyright()
    , m_artist()
{ }

MUX_CFG::MUX_CFG(OutputDeviceEnum device, FileFormatEnum format, const WND_CFG* window, const char* fileName,
    const char* copyright, const char* artist)
    : MUX_CFG()
{
    m_device = device;
    m_fileFormat = format;
    if (window)
        m_window = *window;
    copyText(m_fileName, fileName);
    copyText(m_copyright, copyright);
    copyText(m_artist, artist);
}

MUX_CFG::MUX_CFG(const MUX_CFG& other)
    : MUX_CFG()
{
    *this = other;
}

MUX_CFG& MUX_CFG::operator=(const MUX_CFG& other)
{
    if (this != &other) {
        m_device = other.m_device;
        m_fileFormat = other.m_fileFormat;
        m_window = other.m_window;
        std::memcpy(m_fileName, other.m_fileName, sizeof m_fileName);
        std::memcpy(m_copyright, other.m_copyright, sizeof m_copyright);
        std::memcpy(m_artist, other.m_artist, sizeof m_artist);
    }
    return *this;
}

HRESULT MUX_CFG::CreateParamSetter(BaseFilterInterface* filter)
{
    m_setter.reset();
    if (!filter)
        return kE_FAIL;
    m_setter = std::make_unique<MuxParamSetter>(filter);
    return kS_OK;
}

HRESULT MUX_CFG::SetParameters()
{
    if (!m_setter)
        return kE_FAIL;
    std::uint8_t block[kMuxBlockSize];
    // Format.
    if (m_setter->GetBlock(block) == kS_OK) {
        const std::int32_t code = m_fileFormat == FILE_FORMAT_MP4 ? 1 : (m_fileFormat == FILE_FORMAT_MP4_ALT ? 3 : -1);
        if (code > 0) {
            write32(block, 0, code);
            m_setter->SetBlock(block);
        }
    }
    // The three texts, each in its 128 bytes; the artist's result is the record's.
    auto textStep = [&](const char* text, std::size_t offset) -> HRESULT {
        const std::size_t length = strnlen(text, 260);
        if (length >= 128)
            return kTextTooLong;
        const HRESULT got = m_setter->GetBlock(block);
        if (got != kS_OK)
            return got;
        std::memset(block + offset, 0, 128);
        std::memcpy(block + offset, text, length + 1);
        return m_setter->SetBlock(block);
    };
    textStep(m_fileName, 268);
    textStep(m_copyright, 140);
    return textStep(m_artist, 12);
}

void MUX_CFG::SetOutputFileName(const char* text)
{
    copyText(m_fileName, text);
}

void MUX_CFG::SetCopyright(const char* text)
{
    copyText(m_copyright, text);
}

void MUX_CFG::SetArtist(const char* text)
{
    copyText(m_artist, text);
}

int MUX_CFG::GetOutputFileName(char16_t* buffer, int size) const
{
    return textOut(m_fileName, buffer, size);
}

int MUX_CFG::GetCopyright(char16_t* buffer, int size) const
{
    return textOut(m_copyright, buffer, size);
}

int MUX_CFG::GetArtist(char16_t* buffer, int size) const
{
    return textOut(m_artist, buffer, size);
}

FILTER_ENTRY::FILTER_ENTRY()
    : m_name()
{ }

FILTER_ENTRY::~FILTER_ENTRY() = default;

FILTER_ENTRY::FILTER_ENTRY(const FILTER_ENTRY& other)
    : m_id(other.m_id)
    , m_cfg(other.m_cfg)
{
    std::memcpy(m_name, other.m_name, sizeof m_name);
}

void FILTER_ENTRY::SetFilterCfg(FILTER_CFG* cfg)
{
    m_cfg.reset(cfg);
}

void FILTER_ENTRY::SetFilterName(const char* name)
{
    copyText(m_name, name);
}

void FILTER_ENTRY::SetFilterName(const char16_t* name)
{
    copyText(m_name, name ? compat::utf16ToUtf8(name).c_str() : nullptr);
}

} // namespace Plexum
