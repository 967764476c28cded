/*
 * Checks the melody format table and the lookups over it: name to bit, file extension to bits, bit
 * to row, and leading bytes to bits. The table is shared by the whole process, so the fixture
 * blanks it before each test, and the tests that need rows call InitialMelodyFormatArray first.
 * The content and switch tests run on the blank table, so their answers do not need the rows.
 */
#include "datamodel/MelodyFormats.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copying into a string makes EXPECT_EQ compare the text; comparing the converted pointers would
// compare addresses.
std::u16string str(const CxString& s)
{
    return static_cast<const char16_t*>(s);
}

// Puts the table back in the state the library loads with, whatever ran
// before in this process.
class MelodyFormats : public testing::Test
{
protected:
    void SetUp() override
    {
        for (MELODY_FORMAT_TABLE& row : g_MelodyFormatArray)
            row = MELODY_FORMAT_TABLE();
        // Blanking the rows is not enough: a fill leaves the count at 14, and the first test
        // expects 16.
        g_nMelodyFmtCount = kMelodyFormatRows;
    }
};

// The count is still 16 here, so the lookups do walk over blank rows. An empty name must not match
// their empty names, nor format 0 a blank row.
TEST_F(MelodyFormats, EmptyTableAnswersNothing)
{
    EXPECT_EQ(g_nMelodyFmtCount, 16);
    EXPECT_EQ(g_bMP3GlobalOn, 1);
    EXPECT_EQ(GetMDYFMTByMdyName(u"WAVE"), 0u);
    EXPECT_EQ(GetMDYFMTByMdyName(u""), 0u);
    EXPECT_EQ(GetMDYFMTByMdyFileType(u"a.mid"), 0u);
    EXPECT_EQ(GetMdyTableByFmt(0), nullptr);
    EXPECT_EQ(GetMdyTableByFmt(0x80), nullptr);
}

TEST_F(MelodyFormats, FilledTableHoldsTheKnownFormats)
{
    InitialMelodyFormatArray();
    // Expected rows in table order. Formats that share a file pattern still have a row and a bit
    // of their own; only the catch-all row at the end has format 0.
    struct Row
    {
        std::u16string name;
        std::u16string pattern;
        std::u16string description;
        MDYFMT format;
    } rows[] = {
        {u"GMIDI", u"*.mid", u"MIDI Sequence Format (*.mid)", 0x8},
        {u"SPMIDI", u"*.mid", u"MIDI Sequence Format (*.mid)", 0x10},
        {u"IMELODY", u"*.imy", u"MIDI Sequence Format (*.mid)", 0x2},
        {u"EMELODY", u"*.emy", u"MIDI Sequence Format (*.mid)", 0x4},
        {u"MMF_MA2", u"*.mmf", u"Yamaha SMAF Format (*.mmf)", 0x20},
        {u"MMF_MA3", u"*.mmf", u"Yamaha SMAF Format (*.mmf)", 0x40},
        {u"MMF_MA5", u"*.mmf", u"Yamaha SMAF Format (*.mmf)", 0x4000},
        {u"WAVE", u"*.wav", u"Wave Sound Format (*.wav)", 0x80},
        {u"AMR", u"*.amr", u"AMR Sound Format (*.amr)", 0x100},
        {u"AAC", u"*.aac", u"AAC Audio Format (*.aac)", 0x8000},
        {u"AUF", u"*.auf", u"VX Composer Format (*.auf)", 0x800},
        {u"XAU", u"*.xau", u"VX Audio Format (*.xau)", 0x1000},
        {u"QEV_MIDFMT", u"*.xmi", u"VX MIDI Format (*.xmi)", 0x400},
        {u"VX_UNKNOW", u"*.mid|*.imy|*.emy|*.mmf|||*.wav|*.amr|*.aac|*.auf|*.xau|*.xmi|", u"All Sound Files", 0},
    };
    // Twice: a second call refills the same rows.
    for (int pass = 0; pass < 2; ++pass) {
        // A wrong count ends the test here, before the loop reads 14 rows from both arrays.
        ASSERT_EQ(g_nMelodyFmtCount, 14);
        for (int i = 0; i < 14; ++i) {
            SCOPED_TRACE(testing::Message() << "pass " << pass << " row " << i);
            EXPECT_EQ(str(g_MelodyFormatArray[i].szName), rows[i].name);
            EXPECT_EQ(str(g_MelodyFormatArray[i].szFilePattern), rows[i].pattern);
            EXPECT_EQ(str(g_MelodyFormatArray[i].szDescription), rows[i].description);
            EXPECT_EQ(g_MelodyFormatArray[i].dwFormat, rows[i].format);
        }
        // Row 14 is the first one past the fill and has to stay blank after the refill as well.
        EXPECT_TRUE(g_MelodyFormatArray[14].szName.IsEmpty());
        // Runs after the checks, so pass 1 looks at refilled rows. A fill that appended would
        // bring the count to 28, past the 16 rows.
        InitialMelodyFormatArray();
    }
}

TEST_F(MelodyFormats, LookupsByNameExtensionAndBit)
{
    InitialMelodyFormatArray();
    // Names match whole and without regard to case: wave finds WAVE, but WAV finds nothing. The
    // catch-all row answers 0, the same as an unknown name.
    struct ByName
    {
        const char16_t* name;
        MDYFMT format;
    } names[] = {
        {u"wave", 0x80},
        {u"GMIDI", 0x8},
        {u"mmf_ma5", 0x4000},
        {u"MP3", 0},
        {u"VX_UNKNOW", 0},
        {u"", 0},
        {nullptr, 0},
        {u"WAV", 0},
    };
    for (const ByName& c : names) {
        // The names are ASCII, so narrowing each unit loses nothing. Null gets its own label
        // because length would read through it.
        SCOPED_TRACE(c.name ? std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)) : "null");
        EXPECT_EQ(GetMDYFMTByMdyName(c.name), c.format);
    }

    // The answer joins the bits of all rows with that extension: .mid gives 0x8 | 0x10 = 0x18, and
    // .MMF gives 0x20 | 0x40 | 0x4000 = 0x4060. The last dot decides, so a.b.xmi is read as xmi,
    // and a dot in a folder name must not count.
    struct ByFile
    {
        const char16_t* path;
        MDYFMT formats;
    } files[] = {
        {u"ring.mid", 0x18},
        {u"C:\\tones\\ring.MMF", 0x4060},
        {u"song.AMR", 0x100},
        {u"x.mp3", 0},
        {u"nodot", 0},
        {u"trailing.", 0},
        {u"dir.wav/file", 0},
        {u"a.b.xmi", 0x400},
        {u"clip.aac", 0x8000},
        {nullptr, 0},
    };
    for (const ByFile& c : files) {
        SCOPED_TRACE(c.path ? std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)) : "null");
        EXPECT_EQ(GetMDYFMTByMdyFileType(c.path), c.formats);
    }

    const MELODY_FORMAT_TABLE* amr = GetMdyTableByFmt(0x100);
    ASSERT_NE(amr, nullptr);
    EXPECT_EQ(str(amr->szName), u"AMR");
    EXPECT_EQ(GetMdyTableByFmt(0x18), nullptr) << "one bit per row";
    EXPECT_EQ(GetMdyTableByFmt(0), nullptr) << "the catch-all row is never returned";
    EXPECT_EQ(GetMdyTableByFmt(0x2000), nullptr) << "no MP3 in this build";
}

TEST_F(MelodyFormats, ContentSniffing)
{
    // The leading bytes tell the family, not the member: MThd answers both MIDI bits and MMMD all
    // three SMAF bits. A magic with nothing after it answers 0, and case matters, unlike in the
    // name lookup.
    struct Case
    {
        const char* what;
        std::string bytes;
        MDYFMT format;
    } cases[] = {
        {"MIDI", std::string("MThd\0\0\0\6", 8), 0x18},
        {"SMAF", "MMMD....", 0x4060},
        {"RIFF wave", "RIFF\x24\0\0\0WAVE", 0x80},
        {"RIFF alone", "RIFF", 0},
        {"AMR", "#!AMR\n", 0x100},
        {"AMR-WB", "#!AMR-WB\n", 0x100},
        {"AMR magic alone", "#!AMR", 0},
        {"MIDI magic alone", "MThd", 0},
        {"lower case", "mthd....", 0},
        {"ID3", "ID3\x03\0\0\0", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GetMdyFmtByMdyDataCont(c.bytes.data(), static_cast<int>(c.bytes.size())), c.format);
    }
    // The bytes begin with a known magic, so the 0 comes from the length alone. Below it is the
    // other way round: a good length does not help a null pointer.
    EXPECT_EQ(GetMdyFmtByMdyDataCont("MThd....", -1), 0u);
    EXPECT_EQ(GetMdyFmtByMdyDataCont(nullptr, 100), 0u);
}

TEST_F(MelodyFormats, Switches)
{
    // Stays 0 although g_bMP3GlobalOn is 1, as the first test shows, so that switch alone does not
    // enable MP3.
    EXPECT_EQ(IsMP3Enabled(), 0);
    EXPECT_EQ(IsAACDllEnabled(), 0);
    // The answer is the masked bit, not 0 or 1: flags 3 give 1 for the decoder and 2 for the
    // encoder. 0xFFFFFFFC sets all the other bits and gives 0 for both.
    struct Case
    {
        DWORD flags;
        int decoder;
        int encoder;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 2}, {3, 1, 2}, {0xFFFFFFFC, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(IsAACDecoderEnable(c.flags), c.decoder);
        EXPECT_EQ(IsAACEncoderEnable(c.flags), c.encoder);
    }
}

} // namespace
