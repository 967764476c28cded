/*
 * Translates between format bits, image-class ids and names by walking two constant tables. The
 * picture functions work on one format at a time: a value with several bits is reduced to the
 * first match in table order. The melody functions handle sets, turning bits into a
 * comma-separated list and such a list back into bits. Both name parsers upper-case their input
 * first, so the table names must stay in capitals.
 */
#include "datamodel/FormatNames.h"

#include "sdk/CxStringList.h"

namespace {

struct ImageFormat
{
    IMGFMT bit;
    ENUM_CXIMAGE_FORMATS id;
    const char16_t* name;
};

// In the order the bits are tested.
constexpr ImageFormat kImageFormats[] = {
    {IMGFMT_BMP, CXIMAGE_FORMAT_BMP, u"BMP"},
    {IMGFMT_JPEG, CXIMAGE_FORMAT_JPG, u"JPG"},
    {IMGFMT_PNG, CXIMAGE_FORMAT_PNG, u"PNG"},
    {IMGFMT_TGA, CXIMAGE_FORMAT_TGA, u"TGA"},
    {IMGFMT_PCX, CXIMAGE_FORMAT_PCX, u"PCX"},
    {IMGFMT_ICO, CXIMAGE_FORMAT_ICO, u"ICO"},
    {IMGFMT_GIF, CXIMAGE_FORMAT_GIF, u"GIF"},
    {IMGFMT_TIFF, CXIMAGE_FORMAT_TIF, u"TIF"},
};

struct MelodyFormat
{
    const char16_t* name;
    MDYFMT bit;
};

// The order here is the order of names in the output, not that of the bit values: 0x4080 gives
// "MMF_MA5,WAVE,".
constexpr MelodyFormat kMelodyFormats[] = {
    {u"LEGACY", 0x1},
    {u"IMELODY", 0x2},
    {u"EMELODY", 0x4},
    {u"GMIDI", 0x8},
    {u"SPMIDI", 0x10},
    {u"MMF_MA2", 0x20},
    {u"MMF_MA3", 0x40},
    {u"MMF_MA5", 0x4000},
    {u"WAVE", 0x80},
    {u"AMR", 0x100},
    {u"MIF", 0x200},
    {u"XMI", 0x400},
    {u"AUF", 0x800},
    {u"XAU", 0x1000},
    {u"EXT_HIGH", 0x100000},
    {u"EXT_MID", 0x200000},
    {u"EXT_LOW", 0x400000},
};

// Shared by the id and the name lookup, so both pick the same format. For 0xC, JPEG (0x4) is found
// before PNG (0x8), and the PNG bit is ignored.
const ImageFormat* firstImageFormat(IMGFMT format)
{
    for (const ImageFormat& entry : kImageFormats) {
        if (format & entry.bit)
            return &entry;
    }
    return nullptr;
}

} // namespace

ENUM_CXIMAGE_FORMATS TransToCxImageFormat(IMGFMT format)
{
    const ImageFormat* entry = firstImageFormat(format);
    return entry ? entry->id : CXIMAGE_FORMAT_ALL;
}

CxString TransToCxImageFormatSTR(IMGFMT format)
{
    const ImageFormat* entry = firstImageFormat(format);
    return entry ? CxString(entry->name) : CxString(u"?]");
}

ENUM_CXIMAGE_FORMATS CxImageFormatSTRToFormat(const CxString& name)
{
    CxString upper(name);
    upper.MakeUpper();
    // The table holds only the short spellings, so the two long ones are matched ahead of it.
    if (upper == u"JPEG")
        return CXIMAGE_FORMAT_JPG;
    if (upper == u"TIFF")
        return CXIMAGE_FORMAT_TIF;
    for (const ImageFormat& entry : kImageFormats) {
        if (upper == entry.name)
            return entry.id;
    }
    return CXIMAGE_FORMAT_ALL;
}

// Gives a single bit, so a round trip through an id can lose bits: 0xC becomes the JPG id and
// comes back as 0x4.
IMGFMT TransToRawImgFmt(ENUM_CXIMAGE_FORMATS id)
{
    for (const ImageFormat& entry : kImageFormats) {
        if (entry.id == id)
            return entry.bit;
    }
    return 0;
}

CxString TransToMdyFormatSTR(DWORD format)
{
    CxString names;
    for (const MelodyFormat& entry : kMelodyFormats) {
        if (format & entry.bit) {
            names += entry.name;
            names += u',';
        }
    }
    return names;
}

MDYFMT MdyFormatSTRToRawMdyFmt(const CxString& names)
{
    CxString upper(names);
    upper.MakeUpper();
    CxStringList tokens;
    tokens.AddTokens(upper, u",", 0, 0, 1, 0);
    MDYFMT bits = 0;
    for (POSITION pos = tokens.GetHeadPosition(); pos;) {
        const CxString token = tokens.GetNext(pos);
        // Tokens are compared whole and their bits are joined, so repeats do no harm:
        // "amr,wave,AMR" gives 0x100 | 0x80 = 0x180.
        for (const MelodyFormat& entry : kMelodyFormats) {
            if (token == entry.name)
                bits |= entry.bit;
        }
    }
    return bits;
}
