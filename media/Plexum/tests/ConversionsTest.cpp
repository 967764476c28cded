/*
 * Pins down the conversion functions with tables of inputs and exact results, one table or group
 * of checks to a function pair. The rows matter most at the edges: values out of range, NaN,
 * rounding, and text that does not parse. The tests share no state and can run in any order.
 */
#include "media/Plexum/Conversions.h"
#include "media/Plexum/Guid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Plexum {
namespace {

TEST(PlexumConversions, VolumeFromGainInHundredthsOfDecibel)
{
    // Zero, negative and NaN gains have no usable logarithm and count as silence. The lowest gain
    // in range is 0.00001, as 2000 * -5 = -10000.
    const struct
    {
        double gain;
        long volume;
    } cases[] = {
        {0.5, -602}, // 2000 * log10(0.5) = -602.06, truncated toward zero
        {1.0, 0},
        {2.0, 0}, // above full is full
        {0.0, -10000},
        {-1.0, -10000},
        {0.1, -2000},
        {0.00001, -10000},
        {0.000001, -10000}, // below the range stays at silence
        {NAN, -10000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VolumeFromGain(c.gain), c.volume) << c.gain;
}

TEST(PlexumConversions, GainFromVolumeClampsToTheRange)
{
    EXPECT_DOUBLE_EQ(GainFromVolume(0), 1.0);
    EXPECT_DOUBLE_EQ(GainFromVolume(500), 1.0);
    EXPECT_NEAR(GainFromVolume(-2000), 0.1, 1e-12);
    // The way back is not exact at the bottom: silence gives 10^(-10000 / 2000) = 0.00001, not 0.
    EXPECT_NEAR(GainFromVolume(-10000), 0.00001, 1e-15);
    EXPECT_NEAR(GainFromVolume(-20000), 0.00001, 1e-15);
}

TEST(PlexumConversions, BalanceBothWays)
{
    // The fraction is multiplied by 10000, clamped and cut toward zero: -0.00015 gives -1.5 and so
    // -1. NaN means centred.
    const struct
    {
        double fraction;
        long hundredths;
    } cases[] = {{1.5, 10000}, {-3.0, -10000}, {0.25, 2500}, {-0.00015, -1}, {0.0, 0}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(BalanceFromFraction(c.fraction), c.hundredths) << c.fraction;
    EXPECT_DOUBLE_EQ(FractionFromBalance(20000), 1.0);
    EXPECT_DOUBLE_EQ(FractionFromBalance(-5000), -0.5);
}

TEST(PlexumConversions, ColourOrderSwapsRedAndBlue)
{
    // The lowest and third bytes change places and the top byte stays: in 0x12345678, 34 and 78
    // swap while 12 and 56 keep theirs.
    const struct
    {
        unsigned long in, out;
    } cases[] = {
        {0x00FF8040, 0x004080FF}, {0x000000FF, 0x00FF0000}, {0x0000FF00, 0x0000FF00}, {0x12345678, 0x12785634}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ToPlatformColor(c.in), c.out) << std::hex << c.in;
}

TEST(PlexumConversions, SeekingCapabilityTexts)
{
    // Each set bit adds its word and a space, lowest bit first, so 0x81 (bits 0 and 7) gives the
    // first and last words.
    const struct
    {
        unsigned long caps;
        const char* text;
    } cases[] = {
        {0, ""}, {0x3F, "ABS FW BW CUR STOP DUR "}, {0x81, "ABS SEG "}, {0x40, "PBW "},
        {0xFF, "ABS FW BW CUR STOP DUR PBW SEG "}, {0x100, ""}, // bits past the eight named ones say nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(SeekingCapsToText(c.caps), c.text) << std::hex << c.caps;
}

TEST(PlexumConversions, DirectXVersionPacking)
{
    // Major goes in the high half, minor in the second byte and the letter's place in the alphabet
    // in the lowest: 8.1b is 0x00080102, and z is 26 or 0x1A. Case is ignored and a non-letter
    // counts as 0.
    const struct
    {
        unsigned long major, minor;
        char letter;
        unsigned long packed;
    } cases[] = {{9, 0, 'c', 0x00090003}, {9, 0, ' ', 0x00090000}, {9, 0, 'C', 0x00090003}, {8, 1, 'b', 0x00080102},
        {6, 1, 'a', 0x00060101}, {7, 0, 'z', 0x0007001A}, {0, 0, '1', 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PackDirectXVersion(c.major, c.minor, c.letter), c.packed);
}

TEST(PlexumConversions, EffectSpans)
{
    // A negative start becomes 0, and a stop not after the start opens to kSpanEnd. The first row
    // fixes the order: -1 is after -5 but not after the clamped 0.
    const struct
    {
        std::int64_t start, stop, wantStart, wantStop;
    } cases[] = {
        {-5, -1, 0, kSpanEnd},
        {-5, 1000000, 0, 1000000},
        {2000000, 1000000, 2000000, kSpanEnd},
        {10, 10, 10, kSpanEnd},
        {0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        std::int64_t start = c.start, stop = c.stop;
        NormaliseEffectSpan(start, stop);
        EXPECT_EQ(start, c.wantStart);
        EXPECT_EQ(stop, c.wantStop);
    }
}

TEST(PlexumConversions, TimeFormatNumberingDiffersBetweenSetAndRead)
{
    // The number read back for each number set.
    const int readBack[] = {0, 2, 3, 1, 4, 5, 0};
    // The two numberings must not be mixed: setting 1 reads back as 2, and setting that 2 would
    // read back as 3. The unknown number 6 reads as 0.
    for (int set = 0; set <= 6; ++set)
        EXPECT_EQ(TimeFormatReadNumber(TimeFormatFromSetNumber(set)), readBack[set]) << set;
}

TEST(PlexumConversions, GuidTexts)
{
    const GUID wipe = GuidFromText("{DE75D012-7A65-11D2-8CEA-00A0C9441E20}");
    EXPECT_EQ(wipe.Data1, 0xDE75D012u);
    EXPECT_EQ(wipe.Data2, 0x7A65);
    EXPECT_EQ(wipe.Data4[7], 0x20);
    EXPECT_EQ(GuidToText(wipe), "{DE75D012-7A65-11D2-8CEA-00A0C9441E20}");
    EXPECT_EQ(GuidFromText("{de75d012-7a65-11d2-8cea-00a0c9441e20}"), wipe);
    // Braces, hyphens, hex digits and total length must all fit; otherwise the result is the null
    // id, not a partly filled one.
    for (const char* bad : {"", "DE75D012-7A65-11D2-8CEA-00A0C9441E20", "{DE75D012-7A65-11D2-8CEA-00A0C9441E2G}",
             "{DE75D012+7A65-11D2-8CEA-00A0C9441E20}", "{DE75D012-7A65-11D2-8CEA-00A0C9441E20}x"})
        EXPECT_TRUE(GuidFromText(bad).IsNull()) << bad;
    EXPECT_TRUE(GuidFromText(nullptr).IsNull());
}

} // namespace
} // namespace Plexum
