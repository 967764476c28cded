/*
 * Decides what a file is from its name or first bytes, and words the columns of the handset list.
 * The type rules meet in IsTypeAllowed, which takes the upper-cased extension from GetFileType and
 * compares it with the extensions NextTypeExtension draws from the mask one at a time. Case is
 * folded for ASCII letters alone, so the results do not depend on the locale. CHandSetFile makes
 * its two column texts with the same free functions and keeps them.
 */
#include "modules/Dossola/handset/FileTypes.h"

#include "compat/win/Bytes.h"
#include "dossola_ids.h"
#include "modules/Dossola/handset/HandsetObjects.h"
#include "modules/Dossola/handset/MessageText.h"

#include <cstdio>

namespace dossola {

namespace {

// Ties a bit number of the mask to a key whose part after the last underscore is the extension.
struct TypeBit
{
    int bit;
    const char16_t* key;
};

// The mask's bits in the order they are tested; bit 57 belongs to no type.
constexpr TypeBit kTypeOrder[] = {
    {0, u"FM_DIRFIL_BMP"},
    {1, u"FM_DIRFIL_JPG"},
    {2, u"FM_DIRFIL_GIF"},
    {3, u"FM_DIRFIL_PNG"},
    {4, u"FM_DIRFIL_ICO"},
    {5, u"FM_DIRFIL_WBMP"},
    {6, u"FM_DIRFIL_WPNG"},
    {7, u"FM_DIRFIL_NVA"},
    {21, u"FM_DIRFIL_RNG"},
    {8, u"FM_DIRFIL_MID"},
    {9, u"FM_DIRFIL_MMF"},
    {10, u"FM_DIRFIL_WAV"},
    {11, u"FM_DIRFIL_AMR"},
    {12, u"FM_DIRFIL_IMY"},
    {13, u"FM_DIRFIL_SMD"},
    {16, u"FM_DIRFIL_JAD"},
    {17, u"FM_DIRFIL_JAR"},
    {24, u"FM_DIRFIL_3GP"},
    {25, u"FM_DIRFIL_MP4"},
    {27, u"FM_DIRFIL_RM"},
    {14, u"FM_DIRFIL_MP3"},
    {15, u"FM_DIRFIL_HSM"},
    {18, u"FM_DIRFIL_AU"},
    {19, u"FM_DIRFIL_RMF"},
    {20, u"FM_DIRFIL_TXT"},
    {26, u"FM_DIRFIL_NOA"},
    {29, u"FM_DIRFIL_SIS"},
    {22, u"FM_DIRFIL_DXM"},
    {23, u"FM_DIRFIL_ADP"},
    {30, u"FM_DIRFIL_DOC"},
    {31, u"FM_DIRFIL_DOT"},
    {32, u"FM_DIRFIL_XLS"},
    {33, u"FM_DIRFIL_XLT"},
    {34, u"FM_DIRFIL_PPT"},
    {35, u"FM_DIRFIL_NRT"},
    {39, u"FM_DIRFIL_RAM"},
    {40, u"FM_DIRFIL_RA"},
    {41, u"FM_DIRFIL_RV"},
    {36, u"FM_DIRFIL_TIFF"},
    {37, u"FM_DIRFIL_TIF"},
    {42, u"FM_DIRFIL_MBM"},
    {38, u"FM_DIRFIL_WMF"},
    {43, u"FM_DIRFIL_THM"},
    {44, u"FM_DIRFIL_MPN"},
    {45, u"FM_DIRFIL_BMX"},
    {50, u"FM_DIRFIL_AAC"},
    {46, u"FM_DIRFIL_COL"},
    {47, u"FM_DIRFIL_SMO"},
    {48, u"FM_DIRFIL_SMI"},
    {49, u"FM_DIRFIL_TMO"},
    {52, u"FM_DIRFIL_SDT"},
    {53, u"FM_DIRFIL_STC"},
    {54, u"FM_DIRFIL_SCS"},
    {55, u"FM_DIRFIL_VMO"},
    {56, u"FM_DIRFIL_SRT"},
    {58, u"FM_DIRFIL_QCP"},
    {60, u"FM_DIRFIL_3G2"},
    {51, u"FM_DIRFIL_JPEG"},
    {61, u"FM_DIRFIL_DCF"},
    {62, u"FM_DIRFIL_XMF0"},
    {63, u"FM_DIRFIL_XMF1"},
    {28, u"FM_DIRFIL_MIDI"},
    {59, u"FM_DIRFIL_JPE"},
};

std::u16string asciiText(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

} // namespace

// Walks the table, not the bit numbers, so bit 21 comes out before bit 8. A mask of 0x3 gives
// "BMP" and becomes 0x2, then gives "JPG" and becomes 0, then gives the empty text that ends a
// caller's loop.
std::u16string NextTypeExtension(std::uint64_t& mask)
{
    for (const TypeBit& type : kTypeOrder) {
        const std::uint64_t bit = std::uint64_t(1) << type.bit;
        if (!(mask & bit))
            continue;
        mask &= ~bit;
        const std::u16string_view key(type.key);
        return UpperAscii(key.substr(key.rfind(u'_') + 1));
    }
    return {};
}

std::u16string UpperAscii(std::u16string_view text)
{
    // Letters outside a to z stay as they are and the length does not change, which lets
    // EqualNoCase compare the sizes first.
    std::u16string upper(text);
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
    return upper;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

std::u16string GetFileType(std::u16string_view name)
{
    const std::size_t dot = name.rfind(u'.');
    // "a.tar.gz" gives "GZ"; a name that ends in its dot gives an empty text, just like a name
    // without one.
    return dot == std::u16string_view::npos ? std::u16string() : UpperAscii(name.substr(dot + 1));
}

std::u16string GetExtension(std::u16string_view name)
{
    const std::size_t dot = name.rfind(u'.');
    // "photo.jpeg" has 10 characters with the dot at 5, so 10 - 5 - 1 = 4 passes; "page.xhtml"
    // leaves 5 and gives nothing.
    if (dot == std::u16string_view::npos || name.size() - dot - 1 > 4)
        return {};
    return std::u16string(name.substr(dot + 1));
}

bool HasExtension(std::u16string_view name, std::u16string_view extension)
{
    const std::size_t dot = name.rfind(u'.');
    return dot != std::u16string_view::npos && EqualNoCase(name.substr(dot + 1), extension);
}

bool IsTypeAllowed(std::u16string_view name, std::uint64_t mask, const std::vector<std::u16string>& extraExtensions)
{
    if (mask == kAnyFileType)
        return true;
    const std::u16string ext = GetFileType(name);
    // The mask came by value, so the bits cleared by the loop are lost to this call alone. The JPG
    // bit also lets "JPEG" through, even when the mask lacks the separate JPEG bit.
    for (std::u16string next = NextTypeExtension(mask); !next.empty(); next = NextTypeExtension(mask))
        if (ext == next || (next == u"JPG" && EqualNoCase(ext, u"JPEG")))
            return true;
    for (const std::u16string& extra : extraExtensions)
        if (extra == u"*" || UpperAscii(extra) == ext)
            return true;
    return false;
}

bool IsOneComponent(std::u16string_view name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

int CompareListRows(std::u16string_view nameA, std::uint64_t sizeA, std::u16string_view textA,
    std::u16string_view nameB, std::uint64_t sizeB, std::u16string_view textB, int column, int direction)
{
    if (direction != 1 && direction != -1)
        return 0;
    int order = 0;
    switch (column) {
    case 0:
        // Names are compared by code unit without folding case, so "Z" sorts before "a"; the text
        // columns below do fold it.
        order = nameA.compare(nameB);
        break;
    case 1:
        order = sizeA > sizeB ? 1 : sizeA < sizeB ? -1 : 0;
        break;
    case 2:
    case 3:
        order = UpperAscii(textA).compare(UpperAscii(textB));
        break;
    default:
        return 0;
    }
    // compare promises no more than a sign, so the result is brought to -1, 0 or 1 before the
    // direction turns it.
    order = order < 0 ? -1 : order > 0 ? 1 : 0;
    return order * direction;
}

bool HasInvalidNameChar(std::u16string_view name)
{
    return name.find_first_of(u"\\/:*?\"<>|") != std::u16string_view::npos;
}

bool HasWideChar(std::u16string_view name)
{
    for (char16_t c : name)
        if (c > 255)
            return true;
    return false;
}

bool IsHandsetWav(const unsigned char* data, std::size_t size)
{
    // The null and size tests come first because the reads after them go as far as byte 21, the
    // second byte of the tag.
    return data && size >= 22 && std::equal(data, data + 4, "RIFF") && std::equal(data + 12, data + 16, "fmt ")
        && compat::getLe16({data, size}, 20) == 0x0101;
}

bool IsAmrData(const unsigned char* data, std::size_t size)
{
    return data && size > 5 && std::equal(data, data + 5, "#!AMR");
}

std::u16string SizeColumnText(std::uint64_t bytes, const std::u16string& unknownText)
{
    if (bytes == 0)
        return unknownText;
    static const char* const kUnits[] = {"Bytes", "KB", "MB", "GB"};
    std::uint64_t value = bytes;
    int unit = 0;
    if (value >= 1024) {
        // 1025 gives 1025 / 1024 + 1 = 2. The added one can itself reach the next unit: 1047552
        // bytes are exactly 1023 KB, become 1024 here, and leave the loop as "1MB".
        value = value == 1024 ? 1 : value / 1024 + 1;
        unit = 1;
        while (value >= 1024 && unit < 3) {
            value /= 1024;
            ++unit;
        }
    }
    char text[48];
    std::snprintf(text, sizeof text, "%llu%s", static_cast<unsigned long long>(value), kUnits[unit]);
    return asciiText(text);
}

std::uint64_t KilobytesRoundedUp(std::uint64_t bytes)
{
    // Dividing first avoids the overflow that adding 1023 would cause near the top of the range.
    return bytes / 1024 + (bytes % 1024 ? 1 : 0);
}

std::u16string AttributeText(std::uint32_t permission, const std::u16string& unknownText)
{
    // Later tests overwrite earlier ones, so the widest match wins: 0x05 is first "R" and then
    // "R/D". Each pattern includes bit 0x01, so 0x06 keeps the unknown text.
    std::u16string text = unknownText;
    if (permission & 0x01)
        text = u"R";
    if ((permission & 0x03) == 0x03)
        text = u"R/W";
    if ((permission & 0x05) == 0x05)
        text = u"R/D";
    if ((permission & 0x07) == 0x07)
        text = u"R/W/D";
    return text;
}

std::u16string DateText(std::int64_t seconds, const std::u16string& unknownText)
{
    if (seconds == -1)
        return unknownText;
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&time, &local))
        return unknownText;
    char text[64];
    std::snprintf(text, sizeof text, "%d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return asciiText(text);
}

// The text is made on the first call and kept in a mutable member, so painting a row again loads
// and formats nothing.
const std::u16string& CHandSetFile::attributeText() const
{
    if (!m_attributeText)
        m_attributeText = AttributeText(obj.dwPermission, LoadText(dossola::ids::kUnknownText));
    return *m_attributeText;
}

const std::u16string& CHandSetFile::dateText() const
{
    // The date is an unsigned 32-bit value; widened as it stands, all ones would be 4294967295 and
    // not the -1 that DateText takes for unknown.
    if (!m_dateText)
        m_dateText
            = DateText(obj.tDate == 0xFFFFFFFFu ? -1 : std::int64_t(obj.tDate), LoadText(dossola::ids::kUnknownText));
    return *m_dateText;
}

} // namespace dossola
