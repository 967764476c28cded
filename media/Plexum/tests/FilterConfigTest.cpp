/*
 * Runs the configuration records and their parameter setters against real GStreamer elements. A
 * record is filled, CreateParamSetter ties it to an element through a holder, and SetParameters
 * carries its values across; the tests then read the setter's block at fixed byte offsets and, for
 * some values, the element's own properties. Making the setter resets the block, so SetParameters
 * has to come after it. The last tests cover who owns or shares the data when filter entries and
 * resizers are copied.
 */
#include "media/Plexum/FilterConfig.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace Plexum {
namespace {

// Copies the bytes out instead of casting the pointer, as a byte block promises no alignment for
// wider types.
std::int32_t at(const std::uint8_t* block, int offset)
{
    std::int32_t value;
    std::memcpy(&value, block + offset, 4); // little-endian host
    return value;
}

float floatAt(const std::uint8_t* block, int offset)
{
    float value;
    std::memcpy(&value, block + offset, 4);
    return value;
}

// An element and the holder the setters read it through.
struct Element
{
    BaseFilterInterface holder;
    explicit Element(const char* factory)
    {
        holder.filter = gst_element_factory_make(factory, nullptr);
        // The factory returns a floating reference; sinking it makes it this object's own, which
        // the destructor gives back. An unknown factory leaves the filter null, so tests can
        // assert on it.
        if (holder.filter)
            gst_object_ref_sink(holder.filter);
    }
    ~Element()
    {
        if (holder.filter)
            gst_object_unref(holder.filter);
    }
    int intProperty(const char* name) const
    {
        gint value = 0;
        // g_object_get writes through the pointer by the property's own type, so the property must
        // be stored as a gint; an enum such as band-mode fits as well.
        g_object_get(holder.filter, name, &value, nullptr);
        return value;
    }
};

TEST(PlexumFilterConfig, VideoEncoderBlockAfterReset)
{
    Element encoder("avenc_h263");
    ASSERT_NE(encoder.holder.filter, nullptr);
    VIDEO_CFG cfg;
    ASSERT_EQ(cfg.CreateParamSetter(&encoder.holder), kS_OK);
    std::uint8_t block[kVideoBlockSize];
    ASSERT_EQ(cfg.ParamSetter()->GetBlock(block), kS_OK);
    // SetParameters has not run here, so these are the values in place once the setter is made.
    // The height is negative and the sizes at 440 and 444 take its sign: 176 * -144 * 3 = -76032.
    const struct
    {
        int offset;
        std::int32_t value;
    } table[] = {{0, 176}, {4, -144}, {16, 64000}, {24, 0}, {28, 4}, {32, 4}, {36, 1}, {40, 31}, {44, 1}, {48, 0},
        {52, 0}, {56, 600}, {60, 300}, {64, 0}, {68, 3000}, {384, 0}, {388, 16}, {396, 1}, {400, 1}, {412, 0}, {416, 1},
        {420, 1}, {424, 2}, {428, 176}, {432, -144}, {440, -76032}, {444, -76032}, {448, 1}};
    for (const auto& row : table)
        EXPECT_EQ(at(block, row.offset), row.value) << "offset " << row.offset;
    for (int offset : {8, 12, 436})
        EXPECT_EQ(floatAt(block, offset), 15.0f) << "offset " << offset;
    EXPECT_EQ(encoder.intProperty("bitrate"), 64000);
}

TEST(PlexumFilterConfig, VideoParametersStepByStep)
{
    const struct
    {
        CodecEnum codec;
        VideoFormatEnum format;
        std::int32_t encoderWidth, encoderHeight; // what the encoder reports before
        // In these rows the value at 420 follows the codec, 1 for H.263 and 0 for MPEG-4, while
        // the one at 416 is 0 only for MPEG-4 with a custom size.
        std::int32_t width, height, codeAt424, bytesAt440, at416, at420;
    } cases[] = {
        // A custom size keeps the encoder's size; the codec, bit rate and frame rate still go.
        {CODEC_H263, VIDEO_FORMAT_CUSTOM, 176, -144, 176, -144, 2, -76032, 1, 1},
        {CODEC_MPEG4, VIDEO_FORMAT_CUSTOM, 176, -144, 176, -144, 2, -76032, 0, 0},
        // The encoder's width of 170 comes back as 176; the record's own size is not used.
        {CODEC_H263, VIDEO_FORMAT_CIF, 170, -144, 176, -144, 3, 176 * 144 * 3, 1, 1},
        {CODEC_MPEG4, VIDEO_FORMAT_QCIF, 176, -150, 176, -144, 2, 176 * 144 * 3, 1, 0},
        {CODEC_H263, VIDEO_FORMAT_SQCIF, 128, 96, 128, 96, 1, 128 * 96 * 3, 1, 1},
        {CODEC_H263, VIDEO_FORMAT_4CIF, 700, 570, 704, 576, 4, 704 * 576 * 3, 1, 1},
    };
    for (const auto& c : cases) {
        Element encoder(c.codec == CODEC_MPEG4 ? "avenc_mpeg4" : "avenc_h263");
        // 200 by 300 matches no expected size, and 48000 and 12.5 differ from the reset's 64000
        // and 15, so a value taken from the wrong place shows up.
        VIDEO_CFG cfg(c.codec, c.format, 200, 300, 48000, 12.5);
        ASSERT_EQ(cfg.CreateParamSetter(&encoder.holder), kS_OK);
        std::uint8_t block[kVideoBlockSize];
        // The block is read first and only its first eight bytes are changed, so that writing it
        // back plants the encoder's size and leaves the rest as the reset made it.
        cfg.ParamSetter()->GetBlock(block);
        std::memcpy(block, &c.encoderWidth, 4);
        std::memcpy(block + 4, &c.encoderHeight, 4);
        cfg.ParamSetter()->SetBlock(block);

        EXPECT_EQ(cfg.SetParameters(), kS_OK);
        cfg.ParamSetter()->GetBlock(block);
        EXPECT_EQ(at(block, 0), c.width) << c.format;
        EXPECT_EQ(at(block, 4), c.height) << c.format;
        EXPECT_EQ(at(block, 424), c.codeAt424) << c.format;
        EXPECT_EQ(at(block, 440), c.bytesAt440) << c.format;
        EXPECT_EQ(at(block, 444), c.bytesAt440) << c.format;
        EXPECT_EQ(at(block, 416), c.at416) << c.format;
        EXPECT_EQ(at(block, 420), c.at420) << c.format;
        EXPECT_EQ(at(block, 16), 48000);
        EXPECT_EQ(floatAt(block, 12), 12.5f);
        EXPECT_EQ(encoder.intProperty("bitrate"), 48000);
    }
}

TEST(PlexumFilterConfig, AudioModes)
{
    Element encoder("amrnbenc");
    ASSERT_NE(encoder.holder.filter, nullptr);
    AUDIO_CFG cfg(CODEC_AMR_NB, AMR_BPS_6700);
    ASSERT_EQ(cfg.CreateParamSetter(&encoder.holder), kS_OK);
    // The audio block is a single 32-bit mode; -1 is no result expected below, so a read that
    // stores nothing is noticed.
    std::int32_t mode = -1;
    cfg.ParamSetter()->GetBlock(&mode);
    EXPECT_EQ(mode, 7); // the reset
    EXPECT_EQ(cfg.SetParameters(), kS_OK);
    cfg.ParamSetter()->GetBlock(&mode);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(encoder.intProperty("band-mode"), 3);
    // The cast puts in a mode outside the valid ones. SetParameters must refuse it and leave the
    // earlier mode 3 in the block.
    cfg.m_mode = static_cast<AmrBpsEnum>(9);
    EXPECT_EQ(cfg.SetParameters(), kInvalidAmrMode);
    cfg.ParamSetter()->GetBlock(&mode);
    EXPECT_EQ(mode, 3);
}

TEST(PlexumFilterConfig, MuxerBlockTextsAndFormats)
{
    Element muxer("mp4mux");
    ASSERT_NE(muxer.holder.filter, nullptr);
    MUX_CFG cfg(OUTPUT_DEVICE_FILE, FILE_FORMAT_MP4, nullptr, "/tmp/out.mp4", "(c) Verdigo", "Ann");
    ASSERT_EQ(cfg.CreateParamSetter(&muxer.holder), kS_OK);
    std::uint8_t block[kMuxBlockSize];
    cfg.ParamSetter()->GetBlock(block);
    EXPECT_EQ(at(block, 0), 3); // the reset
    EXPECT_EQ(cfg.SetParameters(), kS_OK);
    cfg.ParamSetter()->GetBlock(block);
    EXPECT_EQ(at(block, 0), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 12), "Ann");
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 140), "(c) Verdigo");
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 268), "/tmp/out.mp4");
    // The tag list still belongs to the muxer and is not freed here, while the artist string is a
    // copy that the caller must free.
    const GstTagList* tags = gst_tag_setter_get_tag_list(GST_TAG_SETTER(muxer.holder.filter));
    gchar* artist = nullptr;
    ASSERT_TRUE(tags && gst_tag_list_get_string(tags, GST_TAG_ARTIST, &artist));
    EXPECT_STREQ(artist, "Ann");
    g_free(artist);

    // An artist of 128 characters does not fit: reported, and the field keeps what it had.
    cfg.SetArtist(std::string(128, 'a').c_str());
    cfg.m_fileFormat = FILE_FORMAT_MP4_ALT;
    // The error does not hold back the other values: the format code still moves from 1 to 3.
    EXPECT_EQ(cfg.SetParameters(), kTextTooLong);
    cfg.ParamSetter()->GetBlock(block);
    EXPECT_EQ(at(block, 0), 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 12), "Ann");
    cfg.SetArtist(std::string(127, 'b').c_str());
    cfg.m_fileFormat = FILE_FORMAT_AVI; // not the muxer's: its code stays
    EXPECT_EQ(cfg.SetParameters(), kS_OK);
    cfg.ParamSetter()->GetBlock(block);
    EXPECT_EQ(at(block, 0), 3);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(block + 12)), 127u);

    // The getters return the text's length without the terminator, whether or not it fits, so a
    // call with no buffer serves to ask for the size. A buffer that is too small is left
    // untouched.
    EXPECT_EQ(cfg.GetArtist(nullptr, 0), 127);
    char16_t exact[11] = {u'x'};
    EXPECT_EQ(cfg.GetCopyright(exact, 11), 11); // needs 12 units with the terminator
    EXPECT_EQ(exact[0], u'x');
    char16_t room[12];
    EXPECT_EQ(cfg.GetCopyright(room, 12), 11);
    EXPECT_EQ(std::u16string(room), u"(c) Verdigo");
    char16_t name[64];
    EXPECT_EQ(cfg.GetOutputFileName(name, 64), 12);
    EXPECT_EQ(std::u16string(name), u"/tmp/out.mp4");

    // The copy has the same texts but needs its own CreateParamSetter call before it can reach an
    // element.
    MUX_CFG copy(cfg);
    EXPECT_STREQ(copy.m_artist, cfg.m_artist);
    EXPECT_EQ(copy.ParamSetter(), nullptr); // the setter is not copied
}

TEST(PlexumFilterConfig, SettersRefuseOtherElementsAndNullBlocks)
{
    Element notAnEncoder("identity");
    VIDEO_CFG video;
    EXPECT_EQ(video.CreateParamSetter(nullptr), kE_FAIL);
    EXPECT_EQ(video.SetParameters(), kE_FAIL);
    // Tying a setter to the wrong kind of element succeeds; the mismatch is reported only when
    // SetParameters tries to use it.
    ASSERT_EQ(video.CreateParamSetter(&notAnEncoder.holder), kS_OK);
    EXPECT_EQ(video.SetParameters(), kE_NOINTERFACE);
    Element encoder("avenc_h263");
    VdoEncParamSetter setter(&encoder.holder);
    EXPECT_EQ(setter.SetBlock(nullptr), kE_FAIL);
    EXPECT_EQ(setter.GetBlock(nullptr), kE_FAIL);
    AUDIO_CFG audio;
    ASSERT_EQ(audio.CreateParamSetter(&encoder.holder), kS_OK);
    EXPECT_EQ(audio.SetParameters(), kE_NOINTERFACE);
}

TEST(PlexumFilterConfig, CropValuesReachTheCropElement)
{
    Element crop("videocrop");
    ASSERT_NE(crop.holder.filter, nullptr);
    CropParamSetter setter(&crop.holder);
    // The values are left, top, right and bottom insets, not a position and size. All four differ,
    // so that two exchanged edges would be caught.
    EXPECT_EQ(setter.SetRect(8, 4, 16, 2), kS_OK);
    EXPECT_EQ(crop.intProperty("left"), 8);
    EXPECT_EQ(crop.intProperty("top"), 4);
    EXPECT_EQ(crop.intProperty("right"), 16);
    EXPECT_EQ(crop.intProperty("bottom"), 2);
    std::int32_t values[4] = {};
    EXPECT_EQ(setter.GetBlock(values), kS_OK);
    EXPECT_EQ(values[2], 16);
}

TEST(PlexumFilterConfig, FilterEntries)
{
    FILTER_ENTRY entry;
    EXPECT_TRUE(entry.GetFilterId()->IsNull());
    EXPECT_STREQ(entry.GetFilterName(), "");
    entry.SetFilterName(u"H263 Encoder");
    entry.SetFilterId(GuidFromText("{79610717-D3E9-479B-8C9C-06EC9339B3F8}"));
    auto* cfg = new VIDEO_CFG(CODEC_MPEG4, VIDEO_FORMAT_QCIF, 0, 0, 1, 1);
    entry.SetFilterCfg(cfg);
    // From here on cfg points to a record that no longer exists and must not be used.
    entry.SetFilterCfg(new AUDIO_CFG); // the video record goes, wholly
    EXPECT_EQ(entry.GetFilterCfg()->GetCodec(), CODEC_AMR_NB);

    FILTER_ENTRY target;
    target.SetFilterName("kept");
    // Assignment and copy construction differ on purpose in what is expected: the assigned entry
    // keeps its own name and null record, while the copy below takes the name and the same record
    // pointer.
    target = entry; // copies nothing
    EXPECT_STREQ(target.GetFilterName(), "kept");
    EXPECT_EQ(target.GetFilterCfg(), nullptr);

    FILTER_ENTRY copy(entry); // shares the record
    EXPECT_EQ(copy.GetFilterCfg(), entry.GetFilterCfg());
    EXPECT_STREQ(copy.GetFilterName(), "H263 Encoder");
    // The cast picks the char16_t overload, since a bare nullptr would fit the char one equally. A
    // null name is stored as empty text, so GetFilterName still returns a usable string.
    entry.SetFilterName(static_cast<const char16_t*>(nullptr));
    EXPECT_STREQ(entry.GetFilterName(), "");
}

} // namespace
} // namespace Plexum

#include "media/Plexum/VideoResizer.h"

namespace Plexum {
namespace {

TEST(PlexumVideoResizer, CopiesOwnTheirName)
{
    // Held by pointer so that it can be destroyed before its copies are read; names shared with it
    // would then dangle.
    auto source = std::make_unique<VideoResizer>(u"clip.avi");
    VideoResizer copy(*source);
    VideoResizer assigned(nullptr);
    EXPECT_EQ(assigned.GetName(), nullptr);
    assigned = *source;
    source.reset(); // destroying the source leaves the copies' names intact
    EXPECT_EQ(std::u16string(copy.GetName()), u"clip.avi");
    EXPECT_EQ(std::u16string(assigned.GetName()), u"clip.avi");
    VideoResizer other(u"b");
    other = copy;
    // A null name is a valid state here and is returned as null, not as empty text. Replacing the
    // copy's name must not disturb the one assigned from it.
    copy = VideoResizer(nullptr);
    EXPECT_EQ(copy.GetName(), nullptr);
    EXPECT_EQ(std::u16string(other.GetName()), u"clip.avi");
}

} // namespace
} // namespace Plexum
