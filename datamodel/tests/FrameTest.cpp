/*
 * Pins down exact results of the small helper functions: format names and bits, checksums, folder
 * and recent-path lookups, network addresses and the initial globals. Most tests feed a table of
 * inputs to pure functions and compare the answers. The path tests differ, as they write profile
 * values below the registry root named by a global string and then read them back through the
 * helpers. That global has to be empty again afterwards, because the last test checks its starting
 * value.
 */
#include "datamodel/CCalendarInfo.h"
#include "datamodel/Checksums.h"
#include "datamodel/FormatNames.h"
#include "datamodel/NicAddress.h"
#include "datamodel/SundrixGlobals.h"
#include "datamodel/ToolPaths.h"
#include "sdk/CxRegSDK.h"
#include "sdk/CxStringList.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

std::u16string str(const CxString& s)
{
    return std::u16string(static_cast<const char16_t*>(s));
}

TEST(FormatNames, ImageBitsGiveTheFirstFormatInTableOrder)
{
    struct Case
    {
        IMGFMT bits;
        ENUM_CXIMAGE_FORMATS id;
        const char16_t* name;
    };
    // When several bits are set, the first match in table order wins and not the order of the
    // enum: 0x40 with 0x100 gives ICO, since ICO is tested before TIF. Bits that match no entry,
    // like 0x1, give the ALL id and the text "?]".
    const Case cases[] = {
        {0x2, CXIMAGE_FORMAT_BMP, u"BMP"},
        {0x2 | 0x80, CXIMAGE_FORMAT_BMP, u"BMP"},
        {0x4, CXIMAGE_FORMAT_JPG, u"JPG"},
        {0x8, CXIMAGE_FORMAT_PNG, u"PNG"},
        {0x10, CXIMAGE_FORMAT_TGA, u"TGA"},
        {0x20, CXIMAGE_FORMAT_PCX, u"PCX"},
        {0x40 | 0x100, CXIMAGE_FORMAT_ICO, u"ICO"},
        {0x80, CXIMAGE_FORMAT_GIF, u"GIF"},
        {0x100, CXIMAGE_FORMAT_TIF, u"TIF"},
        {0x1, CXIMAGE_FORMAT_ALL, u"?]"},
        {0, CXIMAGE_FORMAT_ALL, u"?]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(TransToCxImageFormat(c.bits), c.id);
        EXPECT_EQ(str(TransToCxImageFormatSTR(c.bits)), c.name);
    }
}

TEST(FormatNames, ImageNamesAndIdsMapBack)
{
    struct Case
    {
        const char16_t* name;
        ENUM_CXIMAGE_FORMATS id;
    };
    const Case cases[] = {{u"bmp", CXIMAGE_FORMAT_BMP}, {u"JPG", CXIMAGE_FORMAT_JPG}, {u"jPeG", CXIMAGE_FORMAT_JPG},
        {u"png", CXIMAGE_FORMAT_PNG}, {u"TGA", CXIMAGE_FORMAT_TGA}, {u"pcx", CXIMAGE_FORMAT_PCX},
        {u"ico", CXIMAGE_FORMAT_ICO}, {u"Gif", CXIMAGE_FORMAT_GIF}, {u"tif", CXIMAGE_FORMAT_TIF},
        {u"TIFF", CXIMAGE_FORMAT_TIF}, {u"JFIF", CXIMAGE_FORMAT_ALL}, {u"", CXIMAGE_FORMAT_ALL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.name)));
        EXPECT_EQ(CxImageFormatSTRToFormat(c.name), c.id);
    }
    // Indexed by enum value, so the order here is that of the enum and differs from the table
    // above: bits[1] is 0x80, the GIF bit.
    const IMGFMT bits[] = {0x2, 0x80, 0x4, 0x8, 0x40, 0x100, 0x10, 0x20};
    for (int id = 0; id < 8; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(TransToRawImgFmt(ENUM_CXIMAGE_FORMATS(id)), bits[id]);
    }
    EXPECT_EQ(TransToRawImgFmt(CXIMAGE_FORMAT_ALL), 0u);
}

TEST(FormatNames, MelodyBitsAndNamesRoundTrip)
{
    // The three set bits 0x4000, 0x20 and 0x1 give three names, each followed by a comma, the last
    // one included. The parser accepts that trailing comma.
    EXPECT_EQ(str(TransToMdyFormatSTR(0x4021)), u"LEGACY,MMF_MA2,MMF_MA5,");
    EXPECT_EQ(MdyFormatSTRToRawMdyFmt(u"LEGACY,MMF_MA2,MMF_MA5,"), 0x4021u);
    EXPECT_EQ(str(TransToMdyFormatSTR(0)), u"");
    EXPECT_EQ(str(TransToMdyFormatSTR(0x700000)), u"EXT_HIGH,EXT_MID,EXT_LOW,");
    // Names match in any case, and unknown or empty entries are skipped without stopping the scan,
    // so the result is 0x1180.
    EXPECT_EQ(MdyFormatSTRToRawMdyFmt(u"wave,amr,Nonsense,,xau"), 0x80u | 0x100u | 0x1000u);
    const MDYFMT all = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x4000 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800
        | 0x1000 | 0x100000 | 0x200000 | 0x400000;
    // Only bits that have a name survive the round trip: all 32 bits go in and 0x705FFF comes
    // back.
    EXPECT_EQ(MdyFormatSTRToRawMdyFmt(TransToMdyFormatSTR(0xFFFFFFFF)), all);
}

TEST(Checksums, FrameCheckSequenceKnownAnswers)
{
    // These are the standard check values of CRC-16/X-25 and CRC-32 for the digits 1 to 9. Empty
    // or null input to the 16-bit sum gives 0.
    EXPECT_EQ(ComputeFCS(reinterpret_cast<const unsigned char*>("123456789"), 9), 0x906E);
    EXPECT_EQ(ComputeFCS(reinterpret_cast<const unsigned char*>("123456789"), 0), 0x0000);
    EXPECT_EQ(ComputeFCS(nullptr, 4), 0x0000);
    EXPECT_EQ(ComputeCRC32("123456789", 9), 0xCBF43926u);
}

// Expected values worked out by hand from the date terms and weights.
TEST(Checksums, EventChecksumBitForBit)
{
    CCalendarInfo emptied;
    emptied.Empty();
    // Priority byte at 8 gives 0x10000, no recurrence adds 0x7FFFFFFF.
    EXPECT_EQ(CalendarEventChecksum(emptied), 0x8000FFFFu);

    struct Case
    {
        const char* what;
        void (*fill)(CCalendarInfo&);
        DWORD expected;
    };
    // The checksum is a plain 32-bit sum, so each row changes one thing and expects the empty
    // event's value plus one term. For the alarm, hour plus minute is 25 (0x19), month plus day is
    // 28 (0x1C), the year's low byte is 0xEA and the second is 0, giving 0x191CEA00. For the end
    // date, 255 + 2 wraps to 0x01, 200 + 100 wraps to 0x2C and the month is cut to 0xFF; ORing
    // 0x12345 into 0x012CFF00 gives 0x012DFF45.
    const Case cases[] = {
        {"start date term", [](CCalendarInfo& e) { e.m_Start = ME_CAL_DATE(2026, 12, 16, 10, 30, 15); },
            0x8000FFFFu + 0x0F281FEAu},
        {"alarm date term uses the year's low byte and ORs the second",
            [](CCalendarInfo& e) { e.m_Alarm = ME_CAL_DATE(2026, 12, 16, 10, 15, 0); }, 0x8000FFFFu + 0x191CEA00u},
        {"end date bytes add with an 8-bit wrap, the year word is ORed",
            [](CCalendarInfo& e) { e.m_End = ME_CAL_DATE(0x12345, 0x1FF, 200, 100, 255, 2); },
            0x8000FFFFu + 0x012DFF45u},
        {"the spare date adds year and month before the OR",
            [](CCalendarInfo& e) { e.m_Spare = ME_CAL_DATE(1, 2, 3, 4, 5, 6); },
            0x8000FFFFu + ((((5u + 6u) << 8 | 4u) << 8 | 3u) << 8 | 3u)},
        {"subject units weigh 3", [](CCalendarInfo& e) { e.m_szSubject[0] = u'a', e.m_szSubject[1] = u'b'; },
            0x8000FFFFu + (97u + 98u) * 3u},
        {"each text has its weight",
            [](CCalendarInfo& e) {
                // Each counted text holds one unit of value 1, so the term is the bare sum of six
                // weights, 72.
                e.m_szDescription[0] = 1, e.m_szText3[0] = 1, e.m_szText4[0] = 1, e.m_szLocation[0] = 1;
                e.m_szCategories[0] = 1, e.m_sRecurRule = u"\x01";
                e.m_szText6[0] = 1, e.m_szText7[0] = 1, e.m_szText9[0] = 1; // not counted
            },
            0x8000FFFFu + 5 + 7 + 11 + 13 + 17 + 19},
        {"numeric words", [](CCalendarInfo& e) { e.m_dwAllDay = 1, e.m_dwWord160 = 2, e.m_dwWord108 = 4; },
            0x8000FFFFu + 7},
        {"handle and index do not count", [](CCalendarInfo& e) { e.m_dwHandle = 5, e.m_dwIndex = 9; }, 0x8000FFFFu},
        {"the sum wraps", [](CCalendarInfo& e) { e.m_dwWord112 = 0x80000001u; }, 0x8000FFFFu + 0x80000001u},
    };
    for (const Case& c : cases) {
        CCalendarInfo event;
        event.Empty();
        c.fill(event);
        EXPECT_EQ(CalendarEventChecksum(event), c.expected) << c.what;
    }

    CCalendarInfo a, b;
    a.Empty(), b.Empty();
    a.m_szSubject[0] = u'a', b.m_szSubject[0] = u'b';
    EXPECT_EQ(CalendarEventChecksum(b) - CalendarEventChecksum(a), 3u);
}

class ToolPaths : public ::testing::Test
{
protected:
    void SetUp() override { g_szRegRootPath = u"Software\\Veltrax\\Verdigo"; }
    // Without this the root path would leak into later tests, and the check that the globals start
    // empty would fail.
    void TearDown() override { g_szRegRootPath.Empty(); }
};

TEST_F(ToolPaths, FolderLookupsFallBackToTheProgramFolder)
{
    const std::u16string folder = verdigo::test::programFolder().u16string();
    EXPECT_EQ(str(GetProductSamplePath(u"Music")), folder + u"/Music");
    EXPECT_EQ(str(GetToolDataPath(u"Skins")), folder + u"/TOOLDATA/Skins");

    // A profile value replaces the default folder entirely and is returned as it stands, without
    // the program folder in front.
    CxRegSDK profile(HKEY_CURRENT_USER, g_szRegRootPath);
    profile.WriteProfileStringW(u"SAMPLE", u"Music", u"/srv/samples/music");
    profile.WriteProfileStringW(u"TOOLDATA", u"Skins", u"/srv/skins");
    EXPECT_EQ(str(GetProductSamplePath(u"Music")), u"/srv/samples/music");
    EXPECT_EQ(str(GetToolDataPath(u"Skins")), u"/srv/skins");
}

TEST_F(ToolPaths, RecentPathListsSkipGapsAndKeepSixteen)
{
    CxRegSDK profile(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\GUI\\Photo");
    profile.WriteProfileStringW(u"Recent", u"[0]", u"/a");
    profile.WriteProfileStringW(u"Recent", u"[1]", u"");
    profile.WriteProfileStringW(u"Recent", u"[2]", u"/c");
    CxStringList list;
    list.AddTail(u"already");
    // The result counts the paths added, not the list's length. The blank slot [1] is passed over
    // and does not end the scan, so [2] is still found.
    EXPECT_EQ(GetToolPathList(list, u"Photo", u"Recent"), 2);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(str(list.GetItem(1)), u"/a");
    EXPECT_EQ(str(list.GetItem(2)), u"/c");

    profile.WriteProfileStringW(u"Recent", u"[15]", u"/old15");
    CxStringList two;
    two.AddTail(u"/x");
    two.AddTail(u"/y");
    EXPECT_EQ(SetToolPathList(two, u"Photo", u"Recent"), 2);
    CxStringList back;
    // Saving two paths overwrites only [0] and [1]. The older entries in [2] and [15] stay, so
    // four come back.
    EXPECT_EQ(GetToolPathList(back, u"Photo", u"Recent"), 4);
    EXPECT_EQ(str(back.GetItem(0)), u"/x");
    EXPECT_EQ(str(back.GetItem(1)), u"/y");
    EXPECT_EQ(str(back.GetItem(2)), u"/c");
    EXPECT_EQ(str(back.GetItem(3)), u"/old15");

    CxStringList many;
    for (int i = 0; i < 20; ++i) {
        CxString path;
        path.Format(u"/p%d", i);
        many.AddTail(path);
    }
    // Only slots [0] to [15] are written, so /p16 to /p19 are dropped and [16] still reads as its
    // default.
    EXPECT_EQ(SetToolPathList(many, u"Photo", u"Recent"), 16);
    EXPECT_EQ(str(profile.GetProfileStringW(u"Recent", u"[15]", u"")), u"/p15");
    EXPECT_EQ(str(profile.GetProfileStringW(u"Recent", u"[16]", u"none")), u"none");
    EXPECT_EQ(SetToolPathList(CxStringList(), u"Photo", u"Recent"), 0);
}

TEST(NicAddress, EntriesAreFlaggedHexAddressesAddedToTheList)
{
    CxStringList list;
    list.AddTail(u"kept");
    const int count = GetNICMacAddress(list);
    ASSERT_GE(count, 1);
    // Here the result is the length of the whole list, with the entry that was there before,
    // unlike the path lists above.
    EXPECT_EQ(count, list.GetCount());
    EXPECT_EQ(str(list.GetItem(0)), u"kept");
    // A flag of 0 or 1, a dash, then upper-case hex pairs; the number of pairs is left open.
    const std::regex entry("[01]-([0-9A-F]{2})+");
    for (int i = 1; i < list.GetCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(std::regex_match(list.GetItem(i).ToUtf8(), entry)) << list.GetItem(i).ToUtf8();
    }
}

TEST(Globals, StartEmpty)
{
    EXPECT_TRUE(g_szRegRootPath.IsEmpty());
    EXPECT_EQ(g_hSkinInstance, nullptr);
    EXPECT_EQ(g_intRCFontHeightMinus, 0);
}

} // namespace
