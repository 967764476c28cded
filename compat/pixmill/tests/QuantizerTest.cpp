/*
 * Checks that CxColorQuantizer keeps to the asked number of colours within an error bound, and
 * that CxGifEnhancer finds one palette for several pictures. The quantizer is fed by ProcessImage
 * first; its table then goes to DecreaseBpp, and the reduced picture is compared with the source.
 */
#include "compat/pixmill/CPixmill.h"
#include "compat/pixmill/CxColorQuantizer.h"
#include "compat/pixmill/CxGifEnhancer.h"
#include "compat/pixmill/tests/PixmillTestUtil.h"

#include <gtest/gtest.h>

#include <set>

TEST(ColorQuantizer, ReducesToTheAskedCountWithBoundedError)
{
    const QImage photo = pixmilltest::Gradient(64, 64); // thousands of colours
    struct Case
    {
        unsigned colours;
        unsigned bits;
        int worstError;
    };
    // The bound loosens as the table shrinks. 255 is the largest difference a channel can have, so
    // the two-colour row tests just the count and that the calls succeed.
    const Case cases[] = {{256, 8, 40}, {256, 7, 40}, {16, 7, 110}, {2, 7, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colours);
        CxColorQuantizer quantizer(c.colours, c.bits);
        ASSERT_TRUE(quantizer.ProcessImage(photo));
        EXPECT_GE(quantizer.GetColorCount(), 1);
        EXPECT_LE(quantizer.GetColorCount(), static_cast<int>(c.colours));
        RGBQUAD table[256];
        // Gives the entries past GetColorCount a defined value.
        std::fill(std::begin(table), std::end(table), RGBQUAD{0xFF, 0xFF, 0xFF, 0xFF});
        quantizer.SetColorTable(table);
        CPixmill reduced;
        ASSERT_TRUE(reduced.CreateFmBmpHandle(photo));
        ASSERT_TRUE(reduced.DecreaseBpp(8, false, table, quantizer.GetColorCount()));
        int worst = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const QRgb a = photo.pixel(x, y);
                const QRgb b = reduced.Image().pixel(x, y);
                // The worst single channel counts, not a sum: differences of 12, 40 and 3 give 40.
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                    std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, c.worstError);
    }
}

TEST(ColorQuantizer, OnePaletteForSeveralFrames)
{
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    QImage blue(4, 4, QImage::Format_RGB32);
    blue.fill(qRgb(0, 0, 255));
    CPixmill a;
    CPixmill b;
    ASSERT_TRUE(a.CreateFmBmpHandle(red));
    ASSERT_TRUE(b.CreateFmBmpHandle(blue));
    RGBQUAD palette[256];
    ASSERT_EQ(CxGifEnhancer::FindOptPalette(std::vector<const CPixmill*>{&a, &b}, palette), 2);
    // A set, because the order of the palette entries is not part of the check.
    std::set<COLORREF> found{CPixmill::RGBQUADtoRGB(palette[0]), CPixmill::RGBQUADtoRGB(palette[1])};
    EXPECT_EQ(found, (std::set<COLORREF>{RGB(255, 0, 0), RGB(0, 0, 255)}));
    CPixmill invalid;
    EXPECT_EQ(CxGifEnhancer::FindOptPalette(invalid, palette), 0);
}
