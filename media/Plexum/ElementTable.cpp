#include "media/Plexum/ElementTable.h"

#include <gst/gst.h>

#include <cstdio>
#include <cstring>

namespace Plexum {

bool GUID::IsNull() const
{
    return *this == GUID{};
}

bool operator==(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3
        && std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool ParseGuid(const char* text, GUID& out)
{
    if (!text || std::strlen(text) != 38 || text[0] != '{' || text[37] != '}')
        return false;
    // Positions of the dashes inside the braces; every other place is a hex digit.
    std::uint8_t bytes[16];
    int count = 0;
    for (int i = 1; i < 37;) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != '-')
                return false;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0 || count >= 16)
            return false;
        bytes[count++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    if (count != 16)
        return false;
    GUID guid;
    guid.Data1
        = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) | bytes[3];
    guid.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid.Data4, bytes + 8, 8);
    out = guid;
    return true;
}

GUID GuidFromText(const char* text)
{
    GUID guid;
    ParseGuid(text, guid);
    return guid;
}

std::string GuidToText(const GUID& g)
{
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
        unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
        g.Data4[6], g.Data4[7]);
    return text;
}

namespace detail {

namespace {

const ElementEntry kFilters[] = {
    {"{79610717-D3E9-479B-8C9C-06EC9339B3F8}", "avenc_h263", "H263 Encoder"},
    {"{7AA65635-39F3-47EB-9B60-330F3053082B}", "avdec_h263", "H263 Decoder"},
    {"{B80AB0A0-7416-11D2-9EEB-006008039E37}", "jpegenc", "MJPEG Encoder"},
    {"{301056D0-6DFF-11D2-9EEB-006008039E37}", "jpegdec", "MJPEG Decoder"},
    {"{4D8E4C04-E4A2-49EA-9E53-C7DFFC3CC7E1}", "amrnbenc", "AMR-NB Encoder"},
    {"{A5E81F73-6EBD-421D-9AE2-3740FD652832}", "amrnbdec", "AMR-NB Decoder"},
    {"{56D8508B-3B46-4259-990F-5C2151ABAD2C}", "avenc_aac", "AAC-LC Encoder"},
    {"{674530B9-40B4-486B-B430-821DA4F66438}", "avdec_aac", "AAC-LC Decoder"},
    {"{7E523F47-AB33-46A2-8D15-A12EC0467D2C}", "mp4mux", "MP4 Mux"},
    {"{5FB09CC6-F11E-4AF2-B9B6-7F753B315BE7}", "videocrop", "Crop Filter"},
    // The set's further filter reads back what the muxer writes.
    // The MPEG-4 flavours share the H.263 filters' ids.
    {"{79610717-D3E9-479B-8C9C-06EC9339B3F8}", "avenc_mpeg4", "M4V Encoder"},
    {"{7AA65635-39F3-47EB-9B60-330F3053082B}", "avdec_mpeg4", "M4V Decoder"},
    {"{5506D6CE-5070-46A5-9A05-5E501B9B09FF}", "qtdemux", ""},
};

// The MPEG-4 flavour of the video encoder and decoder share the class id;
// the codec chooses between them where a graph is built.
const ElementEntry* const kVxSet[] = {&kFilters[0], &kFilters[1], &kFilters[2], &kFilters[3], &kFilters[4],
    &kFilters[5], &kFilters[8], &kFilters[12], &kFilters[9]};

const ElementEntry* find(const ElementEntry* begin, const ElementEntry* end, const GUID& clsid)
{
    for (const ElementEntry* entry = begin; entry != end; ++entry) {
        if (GuidFromText(entry->clsid) == clsid)
            return entry;
    }
    return nullptr;
}

} // namespace

const ElementEntry* filterEntry(const GUID& clsid)
{
    return find(std::begin(kFilters), std::end(kFilters), clsid);
}

const ElementEntry* const* vxFilterSet(int& count)
{
    count = static_cast<int>(std::size(kVxSet));
    return kVxSet;
}

namespace {

// Each effect's like-doing element (frei0r's where GStreamer's sets have none).
const ElementEntry kEffects[] = {
    {"{16B280C5-EE70-11D1-9066-00C04FD9189D}", "videobalance", "fade"},
    {"{4CCEA634-FBE0-11D1-906A-00C04FD9189D}", "frei0r-filter-pixeliz0r", "pixelate"},
    {"{7312498D-E87A-11D1-81E0-0000F87557DB}", "gaussianblur", "blur"},
    {"{9F8E6421-3D9B-11D2-952A-00C04FA34F05}", "frei0r-filter-glow", "glow"},
    {"{ADC6CB88-424C-11D2-952A-00C04FA34F05}", "waterripple", "wave"},
    {"{DD13DE77-D3BA-42D4-B5C6-7745FA4E2D4B}", "frei0r-filter-baltan", "motion blur"},
    {"{E71B4063-3E59-11D2-952A-00C04FA34F05}", "frei0r-filter-vignette", "shadow"},
    {"{F515306D-0156-11D2-81EA-0000F87557DB}", "frei0r-filter-emboss", "emboss"},
    {"{F9EFBEC2-4302-11D2-952A-00C04FA34F05}", "frei0r-filter-brightness", "light"},
    {"{506D89AE-909A-44F7-9444-ABD575896E35}", "alpha", "alpha setter"},
    {"{036A9790-C153-11D2-9EF7-006008039E37}", "volume", "volume envelope"},
};

// Each transition's GES video transition type (by nick); the wipe's comes
// from its mask number. Key and pixelate have no like transition here.
const ElementEntry kTransitions[] = {
    {"{DE75D012-7A65-11D2-8CEA-00A0C9441E20}", "smpte", "wipe"},
    {"{BB44391D-6ABD-422F-9E2E-385C9DFF51FC}", "crossfade", "compositor"},
    {"{16B280C5-EE70-11D1-9066-00C04FD9189D}", "crossfade", "fade"},
    {"{2E7700B7-27C4-437F-9FBF-1E8BE2817566}", "misc-diagonal-dbd", "random bars"},
    {"{F7F4A1B6-8E87-452F-A2D7-3077F508DBC0}", "fade-in", "random dissolve"},
    {"{D1C5A1E7-CC47-4E32-BDD2-4B3C5FC50AF5}", "bar-wipe-lr", "slide"},
    {"{F088DE73-BDD0-4E3C-81F8-6D32F4FE9D28}", "barndoor-h", "stretch"},
    {"{5AE1DAE0-1461-11D2-A484-00C04F8EFB69}", "clock-cw12", "wheel"},
    {"{9A4A4A51-FB3A-4F4B-9B57-A2912A289769}", "barndoor-v", "blinds"},
    {"{4A03DCB9-6E17-4A39-8845-4EE7DC5331A5}", "fan-cv", "spiral"},
    {"{23E26328-3928-40F2-95E5-93CAD69016EB}", "iris-rect", "zigzag"},
    {"{B3EE7802-8224-4787-A1EA-F0DE16DEABD3}", "four-box-wipe-ci", "checkerboard"},
};

} // namespace

const ElementEntry* effectEntry(const GUID& clsid)
{
    return find(std::begin(kEffects), std::end(kEffects), clsid);
}

const ElementEntry* transitionEntry(const GUID& clsid)
{
    return find(std::begin(kTransitions), std::end(kTransitions), clsid);
}

bool elementInstalled(const char* factoryName)
{
    if (!factoryName || !*factoryName)
        return false;
    GstElementFactory* factory = gst_element_factory_find(factoryName);
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}

GUID clsidForFactory(const std::string& factoryName)
{
    for (const ElementEntry& entry : kFilters) {
        if (factoryName == entry.element)
            return GuidFromText(entry.clsid);
    }
    return guidForFactory(factoryName);
}

GUID guidForFactory(const std::string& factoryName)
{
    // FNV-1a over the name, twice with different seeds, laid out as a
    // version-5 style identifier: stable across runs and machines.
    auto fnv = [&](std::uint64_t seed) {
        std::uint64_t hash = seed;
        for (unsigned char c : factoryName) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
        return hash;
    };
    const std::uint64_t a = fnv(14695981039346656037ull);
    const std::uint64_t b = fnv(0x9E3779B97F4A7C15ull);
    GUID guid;
    guid.Data1 = static_cast<std::uint32_t>(a >> 32);
    guid.Data2 = static_cast<std::uint16_t>(a >> 16);
    guid.Data3 = static_cast<std::uint16_t>((a & 0x0FFF) | 0x5000);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<std::uint8_t>(b >> (56 - 8 * i));
    guid.Data4[0] = static_cast<std::uint8_t>((guid.Data4[0] & 0x3F) | 0x80);
    return guid;
}

} // namespace detail

} // namespace Plexum
