/*
 * Checks the global image format table, which InitialPublicImageFormatArray or
 * InitialImageFormatArray fills and GetImageFileFormat then searches by file extension. The table,
 * its row count and the GIF/TIFF flag are shared globals, so each test builds the table it needs
 * before reading it. The last row in both tables is no single format: its filter joins the
 * patterns of the rows above it.
 */
#include "datamodel/ImageFormats.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copies into a std::u16string so that EXPECT_EQ compares characters; two raw const char16_t
// pointers would be compared by address.
std::u16string str(const CxString& s)
{
    return std::u16string(static_cast<const char16_t*>(s));
}

TEST(ImageFormats, PublicTableHasNineFormatsAndTheJoinedPatterns)
{
    InitialPublicImageFormatArray();
    ASSERT_EQ(g_nImgFmtCount, 10);
    EXPECT_TRUE(g_gif_tiff_enable);
    const char16_t* names[] = {u"JPG", u"BMP", u"GIF", u"PNG", u"ICO", u"TIF", u"TGA", u"PCX", u"WBMP", u"*.*"};
    // Codes are not row numbers: JPG sits in row 0 with code 2, while GIF sits in row 2 with code
    // 1.
    const std::int32_t codes[] = {2, 0, 1, 3, 4, 5, 6, 7, 8, 20};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(str(g_ImgFormatArray[i].strFormat), names[i]);
        EXPECT_EQ(g_ImgFormatArray[i].nFormatId, codes[i]);
        EXPECT_FALSE(g_ImgFormatArray[i].strDescription.IsEmpty());
    }
    EXPECT_EQ(str(g_ImgFormatArray[0].strDescription), u"JPEG Format (*.jpg;*.jpeg)");
    EXPECT_EQ(str(g_ImgFormatArray[9].strDescription), u"All Image Files");
    EXPECT_EQ(str(g_ImgFormatArray[9].strFilter),
        u"*.jpg;*.jpeg;*.bmp;*.gif;*.png;*.ico;*.tif;*.tiff;*.tga;*.pcx;*.wbm;*.wbmp");
}

TEST(ImageFormats, FullTableWithoutGifAndTifKeepsTheirRowsButNotTheirPatterns)
{
    InitialImageFormatArray(false);
    ASSERT_EQ(g_nImgFmtCount, 14);
    EXPECT_FALSE(g_gif_tiff_enable);
    EXPECT_TRUE(g_ImgFormatArray[2].strDescription.IsEmpty());
    EXPECT_TRUE(g_ImgFormatArray[5].strDescription.IsEmpty());
    EXPECT_EQ(str(g_ImgFormatArray[2].strFilter), u"*.gif");
    // Switching GIF and TIF off must not shift the later rows: XAN is still row 12, and its code
    // is 14.
    EXPECT_EQ(str(g_ImgFormatArray[12].strFormat), u"XAN");
    EXPECT_EQ(g_ImgFormatArray[12].nFormatId, 14);
    EXPECT_EQ(str(g_ImgFormatArray[13].strFilter),
        u"*.jpg;*.jpeg;*.bmp;*.png;*.ico;*.tga;*.pcx;*.wbm;*.wbmp;*.mdf;*.anf;*.xpe;*.xan");

    // The rows are still found by extension.
    CxString format;
    EXPECT_EQ(GetImageFileFormat(u"/p/a.GIF", CxString(), format), CXIMAGE_FORMAT_GIF);
    EXPECT_EQ(str(format), u"GIF");

    // A second build in the same process must replace the first one, bringing back the two missing
    // patterns.
    InitialImageFormatArray(true);
    EXPECT_EQ(str(g_ImgFormatArray[13].strFilter),
        u"*.jpg;*.jpeg;*.bmp;*.gif;*.png;*.ico;*.tif;*.tiff;*.tga;*.pcx;*.wbm;*.wbmp;*.mdf;*.anf;*.xpe;*.xan");
}

TEST(ImageFormats, FormatByExtension)
{
    InitialImageFormatArray(true);
    struct Case
    {
        // A non-empty name decides instead of the path: a.png together with b.tiff gives TIF.
        const char16_t* path;
        const char16_t* name;
        std::int32_t code;
        const char16_t* format;
    };
    const Case cases[] = {
        {u"/pics/Photo.JPEG", u"", CXIMAGE_FORMAT_JPG, u"JPG"},
        {u"/pics", u"a.jpg", CXIMAGE_FORMAT_JPG, u"JPG"},
        {u"/pics/a.png", u"b.tiff", CXIMAGE_FORMAT_TIF, u"TIF"},
        {u"C:\\x\\logo.wbm", u"", CXIMAGE_FORMAT_WBMP, u"WBMP"},
        {u"/e/draw.mdf", u"", CXIMAGE_FORMAT_MDF, u"MDF"},
        {u"/e/anim.Xan", u"", CXIMAGE_FORMAT_XAN, u"XAN"},
        {u"/pics/raw.raw", u"", CXIMAGE_FORMAT_ALL, u""},
        {u"/pics/noext", u"", CXIMAGE_FORMAT_ALL, u""},
        // Parts of a pattern are no extension of it.
        {u"/pics/a.pg", u"", CXIMAGE_FORMAT_ALL, u""},
        {u"/pics/a.j", u"", CXIMAGE_FORMAT_ALL, u""},
        {u"/pics/a.*", u"", CXIMAGE_FORMAT_ALL, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
        // Starts non-empty so that the cases without a match prove the call clears the output.
        CxString format = u"stale";
        EXPECT_EQ(GetImageFileFormat(c.path, c.name, format), c.code);
        EXPECT_EQ(str(format), c.format);
    }

    // The public table has no editor formats.
    InitialPublicImageFormatArray();
    CxString format;
    EXPECT_EQ(GetImageFileFormat(u"/e/draw.mdf", CxString(), format), CXIMAGE_FORMAT_ALL);
}

} // namespace
