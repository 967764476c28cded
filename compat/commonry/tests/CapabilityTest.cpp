/*
 * Checks how capability tables travel from a CapabilityTables value, through an encoded byte
 * block, to the getters called on ME_CAPABILITY. The tests publish tables with publishCapability,
 * or write raw bytes with writeCapabilityTableBytes, and then query the global record g_cap. Those
 * tables are shared state that outlives a single query, so each test has to publish its own before
 * it asks. Damaged or oversized tables are expected to read as empty ones, not as partial ones.
 */
#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/CommonryState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using commonry::CapabilityTables;

namespace {

IMG_CAP_INFO image(std::uint32_t kind, std::uint32_t width, std::uint32_t height, std::int32_t text)
{
    IMG_CAP_INFO e{};
    e.nKind = kind;
    e.dwOptions = 0x10000;
    e.nDepth = 24;
    e.nWidth = width;
    e.nHeight = height;
    e.nTextNumber = text;
    return e;
}

FMGR_FILETYPE_CAP fileType(const char16_t* ext, std::uint32_t maxSize)
{
    // Value-initialising zeroes szExtName, and that supplies the terminator, since the copy below
    // takes length(ext) characters without one. The text must therefore be shorter than the array.
    FMGR_FILETYPE_CAP e{};
    std::char_traits<char16_t>::copy(e.szExtName, ext, std::char_traits<char16_t>::length(ext));
    e.dwMaxULsize = maxSize;
    e.nFileNameCLen = 64;
    e.nFileNameWLen = 32;
    return e;
}

CapabilityTables sampleTables()
{
    CapabilityTables t;
    t.images = {image(1, 96, 96, 0), image(7, 480, 800, 7)};
    xMDY_CAP_INFO melody{};
    melody.nKind = 3;
    melody.dwFormats = 0x2000;
    melody.dwEffects = 0x5;
    t.melodies = {melody};
    VIDEO_CAP_INFO video{};
    video.nKind = 2;
    video.nWidth = 640;
    video.nHeight = 480;
    t.videos = {video};
    t.fileTransfer = FL_CAP_INFO{1, 0, {}};
    t.fileTypes = {fileType(u"MP3", 8000000), fileType(u"*", 0)};
    FL_PL_CAP_INFO playlist{};
    playlist.nMaxPLItem = 200;
    t.playlists = {playlist};
    // The values go in by member order: the 2 and the 4 come back as nSameNamePolicy and
    // dwWarningMask, so a reordered struct fails the test.
    t.fileManager = FMGR_CAP_INFO{1, 1, 0, 2, 0, 0, 4, 0};
    CAL_CAP_INFO calendar{};
    calendar.nKind = 3;
    calendar.nMaxEntries = 500;
    calendar.dwFieldMask = 0x3F;
    t.calendars = {calendar};
    return t;
}

int imageCount()
{
    return g_cap.GetImgCapCount();
}

} // namespace

TEST(CapabilityTest, GettersAnswerFromTheTablesPublishedWithTheRecord)
{
    ME_CAPABILITY cap{};
    cap.dwFmgrFlags = 0x18;
    commonry::publishCapability(cap, sampleTables());

    // Any copy of the record answers for the shared tables.
    const ME_CAPABILITY copy = g_cap;
    EXPECT_EQ(copy.dwFmgrFlags, 0x18u);
    ASSERT_EQ(copy.GetImgCapCount(), 2);
    IMG_CAP_INFO img{};
    ASSERT_TRUE(copy.GetImgCapByIndex(1, &img));
    EXPECT_EQ(img.nKind, 7u);
    EXPECT_EQ(img.nWidth, 480u);
    EXPECT_EQ(img.nTextNumber, 7);
    EXPECT_FALSE(copy.GetImgCapByIndex(2, &img));
    EXPECT_FALSE(copy.GetImgCapByIndex(-1, &img));
    // A lookup by kind returns the position, not a flag: 1 for kind 7, and -1 for a kind that is
    // not there. Position 0 is a success, as the melody lookup below shows.
    EXPECT_EQ(copy.GetImgCap(7, &img), 1);
    EXPECT_EQ(copy.GetImgCap(99, &img), -1);

    ASSERT_EQ(g_cap.GetMdyCapCount(), 1);
    xMDY_CAP_INFO melody{};
    ASSERT_EQ(g_cap.GetMdyCap(3, &melody), 0);
    EXPECT_EQ(ME_CAPABILITY::GetSupportFmt(melody) & 0x2000, 0x2000u);
    EXPECT_EQ(ME_CAPABILITY::GetSpecEffCap(melody), 0x5u);

    ASSERT_EQ(g_cap.GetVideoCapCount(), 1);
    VIDEO_CAP_INFO video{};
    ASSERT_TRUE(g_cap.GetVideoCapByIndex(0, &video));
    EXPECT_EQ(video.nHeight, 480u);

    FL_CAP_INFO fl{};
    EXPECT_TRUE(g_cap.GetFLCap(&fl));
    ASSERT_EQ(g_cap.GetFLFileTypeCount(), 2);
    ASSERT_EQ(g_cap.GetFmgrFileAttrCount(), 2);
    FMGR_FILETYPE_CAP type{};
    ASSERT_TRUE(g_cap.GetFmgrFileAttr(0, &type));
    EXPECT_EQ(std::u16string(type.szExtName), u"MP3");
    EXPECT_EQ(type.dwMaxULsize, 8000000u);
    ASSERT_EQ(g_cap.GetFLPLCapCount(), 1);
    FL_PL_CAP_INFO playlist{};
    ASSERT_TRUE(g_cap.GetFLPLCapInfo(0, &playlist));
    EXPECT_EQ(playlist.nMaxPLItem, 200u);
    FMGR_CAP_INFO fmgr{};
    ASSERT_TRUE(g_cap.GetFmgrCap(&fmgr));
    EXPECT_EQ(fmgr.nSameNamePolicy, 2u);
    EXPECT_EQ(fmgr.dwWarningMask, 4u);
    CAL_CAP_INFO calendar{};
    ASSERT_TRUE(g_cap.GetCalCapByType(3, &calendar));
    EXPECT_EQ(calendar.nMaxEntries, 500u);
    EXPECT_FALSE(g_cap.GetCalCapByType(4, &calendar));

    // Published again without tables: nothing is left of the old ones.
    commonry::publishCapability(cap, {});
    EXPECT_EQ(g_cap.GetImgCapCount(), 0);
    EXPECT_FALSE(g_cap.GetFLCap(&fl));
    EXPECT_FALSE(g_cap.GetFmgrCap(&fmgr));
}

TEST(CapabilityTest, FunctionAndLogoBitsOfAKind)
{
    CapabilityTables t;
    IMG_CAP_INFO wallpaper = image(1, 96, 96, 0);
    // 0x8 is set among the functions but not in the options, so the startup logo case below fails
    // if the logo query reads the wrong field.
    wallpaper.dwFunctions = 0x4000 | 0x8;
    wallpaper.dwOptions = 0x10;
    t.images = {wallpaper, image(7, 480, 800, 7)};
    VIDEO_CAP_INFO video{};
    video.nKind = 2;
    video.dwFunctions = 0x1000;
    t.videos = {video};
    commonry::publishCapability(ME_CAPABILITY{}, t);

    struct Case
    {
        const char* what;
        bool answer;
        bool expected;
    };
    // The answers are computed while this array is built, so the tables must be published before
    // it. A mask matches when at least one of its bits is set: 0x4008 & 0xC000 leaves 0x4000,
    // which is enough. An unknown kind answers false even for a mask of all ones.
    const Case cases[] = {
        {"a function bit the kind has", g_cap.IsImgCapFunEnable(1, 0x4000), true},
        {"any of several bits", g_cap.IsImgCapFunEnable(1, 0x4000 | 0x8000), true},
        {"a function bit it lacks", g_cap.IsImgCapFunEnable(1, 0x1000), false},
        {"a kind the phone lacks", g_cap.IsImgCapFunEnable(99, 0xFFFFFFFF), false},
        {"the wallpaper bit", g_cap.IsImgCapSetLogoEnable(1, 0x10), true},
        {"the startup logo bit", g_cap.IsImgCapSetLogoEnable(1, 0x08), false},
        {"a kind with a logo bit supports logos", g_cap.IsImgCapSupportLogoFun(1), true},
        {"a kind without one does not", g_cap.IsImgCapSupportLogoFun(7), false},
        {"nor a kind the phone lacks", g_cap.IsImgCapSupportLogoFun(99), false},
        {"a video function bit", g_cap.IsVideoCapFunEnable(2, 0x1000), true},
        {"a video bit it lacks", g_cap.IsVideoCapFunEnable(2, 0x2000), false},
        {"a video kind the phone lacks", g_cap.IsVideoCapFunEnable(5, 0x1000), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, c.expected) << c.what;
    commonry::publishCapability(ME_CAPABILITY{}, {});
}

TEST(CapabilityTest, ShortOrDamagedTablesReadAsNoCapability)
{
    CapabilityTables t;
    t.images = {image(1, 96, 96, 0)};
    const std::vector<std::uint8_t> good = commonry::encodeCapabilityTables(t);
    ASSERT_FALSE(good.empty());
    // Patches one 32-bit field of the encoded bytes. The cases use offset 4 for the byte count, 12
    // for the entry size and 16 for the entry count; memcpy avoids an unaligned write through a
    // cast pointer.
    const auto put32
        = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing written", {}});
    cases.push_back({"header only", {good.begin(), good.begin() + 4}});
    {
        auto b = good;
        b[0] ^= 0xFF;
        cases.push_back({"wrong magic", b});
    }
    {
        auto b = good;
        put32(b, 4, 0xFFFFFFF0u);
        cases.push_back({"byte count past the block", b});
    }
    {
        auto b = good;
        // Size minus 8 is the count that would match, as the first 8 bytes are not part of it; one
        // less must be enough to reject the block.
        put32(b, 4, static_cast<std::uint32_t>(good.size() - 8 - 1));
        cases.push_back({"entries cut short", b});
    }
    {
        auto b = good;
        // For an entry size that is a multiple of four, 0x40000000 entries come to a multiple of
        // 2^32 bytes, so a 32-bit product would be 0 and pass a plain length check.
        put32(b, 16, 0x40000000u);
        cases.push_back({"count whose size wraps", b});
    }
    {
        auto b = good;
        put32(b, 12, sizeof(IMG_CAP_INFO) - 4);
        cases.push_back({"entries of another size", b});
    }
    {
        auto b = good;
        // A size of zero would make any entry count seem to fit, so it has to be refused by
        // itself.
        put32(b, 12, 0);
        cases.push_back({"entries of no size", b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        commonry::writeCapabilityTableBytes(c.bytes);
        EXPECT_EQ(imageCount(), 0);
        IMG_CAP_INFO out{};
        EXPECT_FALSE(g_cap.GetImgCapByIndex(0, &out));
        EXPECT_EQ(g_cap.GetImgCap(1, &out), -1);
    }
    commonry::writeCapabilityTableBytes(good);
    EXPECT_EQ(imageCount(), 1);

    // Tables too large for the block are not published at all.
    CapabilityTables huge;
    // One entry more than kCapTableBytes can hold, so the entries alone are too large, whatever
    // the headers take.
    huge.images.assign(commonry::kCapTableBytes / sizeof(IMG_CAP_INFO) + 1, image(1, 1, 1, 0));
    EXPECT_TRUE(commonry::encodeCapabilityTables(huge).empty());
    commonry::publishCapability(ME_CAPABILITY{}, huge);
    // One image was readable just before, so this also shows that a failed publish does not leave
    // the earlier tables in place.
    EXPECT_EQ(imageCount(), 0);
}
