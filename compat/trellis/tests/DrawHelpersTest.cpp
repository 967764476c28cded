/*
 * Checks drawing and text helpers on inputs small enough to work out by hand: fitting sizes,
 * joining paths, breaking lines, and mirroring, masking, drawing and loading bitmaps. The tests
 * share no fixture. A bitmap handle made in a test is released with DeleteObject before the test
 * ends. Null handles and painters go in beside the normal input, to pin down that the helpers then
 * give an empty result or draw nothing.
 */
#include "compat/trellis/TrellisDraw.h"
#include "compat/trellis/tests/TrellisTestSupport.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QFontMetrics>
#include <QPainter>

#include <ctime>

#include <gtest/gtest.h>

namespace {

TEST(DrawHelpers, NoDistortionSize)
{
    struct Case
    {
        int boxW, boxH, w, h;
        // FALSE keeps a picture that fits as it is. One that is too large shrinks either way: 30x5
        // in a box of 28 gets the height 5 * 28 / 30 = 4.67, cut to 4.
        BOOL enlarge;
        int wantW, wantH;
    } cases[] = {
        {126, 126, 200, 100, TRUE, 126, 63}, // wider: the width decides
        {126, 126, 100, 200, TRUE, 63, 126}, // taller: the height decides
        {128, 128, 128, 128, TRUE, 128, 128},
        {28, 28, 10, 5, TRUE, 28, 14}, // enlarged
        {28, 28, 10, 5, FALSE, 10, 5}, // fits already, stays
        {28, 28, 30, 5, FALSE, 28, 4}, // too wide, shrinks (truncating)
        {138, 138, 1000, 1, TRUE, 138, 1}, // never below one pixel
        {100, 50, 0, 40, TRUE, 0, 40}, // an empty picture stays
        {0, 50, 30, 40, TRUE, 30, 40}, // so does anything in an empty box
        {124, 124, 200, 100, TRUE, 124, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH);
        int w = c.w, h = c.h;
        GetNoDistortionSize(c.boxW, c.boxH, w, h, c.enlarge);
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
    }
}

TEST(DrawHelpers, PathJoin)
{
    // A slash or backslash at the joint, on either side or on both, gives way to a single slash;
    // an empty folder adds none.
    const std::tuple<std::u16string, std::u16string, std::u16string> cases[] = {
        {u"/opt/vx", u"FullName.ini", u"/opt/vx/FullName.ini"},
        {u"/opt/vx/", u"FullName.ini", u"/opt/vx/FullName.ini"},
        {u"/opt/vx\\", u"\\a.lng", u"/opt/vx/a.lng"},
        {u"", u"a.lng", u"a.lng"},
        {u"/", u"a", u"/a"},
    };
    for (const auto& [folder, name, want] : cases)
        EXPECT_EQ(ToFullPathName(folder, name), want);
    EXPECT_FALSE(GetCurrentExecPath().empty());
}

TEST(DrawHelpers, TimeText)
{
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 1; // February
    when.tm_mday = 3;
    when.tm_hour = 4;
    when.tm_min = 5;
    when.tm_sec = 6;
    // -1 lets mktime find out whether daylight saving applies; 0 could move the hour in zones
    // where it does.
    when.tm_isdst = -1;
    EXPECT_EQ(TimeTToStringTime(std::mktime(&when)), u"02/03/2026 04:05:06");
}

TEST(DrawHelpers, TextReformatBreaksAtTheWidth)
{
    const QFont font(QStringLiteral("Liberation Sans"), 9);
    const QFontMetrics metrics(font);
    const std::u16string name = u"a-rather-long-file-name-of-a-photo.jpg";
    // Measured instead of fixed, so that the first break falls after these 13 characters whatever
    // widths the installed font has.
    const int width = metrics.horizontalAdvance(QStringLiteral("a-rather-long"));
    const std::u16string lines = GetTxtReformat(metrics, name, width);
    std::u16string joined;
    std::size_t start = 0;
    while (start <= lines.size()) {
        // find gives npos on the last line, which min turns into the size; start then becomes size
        // + 1 and ends the loop.
        const std::size_t end = std::min(lines.find(u'\n', start), lines.size());
        const std::u16string line = lines.substr(start, end - start);
        EXPECT_FALSE(line.empty());
        EXPECT_LE(metrics.horizontalAdvance(QString::fromStdU16String(line)), width);
        joined += line;
        start = end + 1;
    }
    EXPECT_EQ(joined, name) << "nothing is lost";
    EXPECT_EQ(lines.substr(0, lines.find(u'\n')), u"a-rather-long");

    // Existing breaks stay; a width below one character still gives one per line.
    EXPECT_EQ(GetTxtReformat(metrics, u"ab\r\ncd", 1000), u"ab\ncd");
    EXPECT_EQ(GetTxtReformat(metrics, u"abc", 1), u"a\nb\nc");
    EXPECT_EQ(GetTxtReformat(metrics, u"", 100), u"");
}

TEST(DrawHelpers, MirrorRegionAndWidth)
{
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::black);
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    picture.setPixel(1, 0, qRgb(1, 0, 0)); // nearly black is still inside
    picture.setPixel(5, 3, qRgb(0, 0, 255));
    HBITMAP bitmap = CreateBitmapFromImage(picture);
    EXPECT_EQ(GetBitmapWidth(bitmap), 6);
    EXPECT_EQ(GetBitmapHeight(bitmap), 4);
    EXPECT_EQ(GetBitmapWidth(nullptr), 0);

    HBITMAP mirror = CreateMirrorBitmap(bitmap);
    // Columns swap and rows stay: x becomes 5 - x, so (0, 0) moves to (5, 0) and (5, 3) to (0, 3).
    EXPECT_EQ(BitmapImage(mirror).pixel(5, 0), qRgb(255, 0, 0));
    EXPECT_EQ(BitmapImage(mirror).pixel(0, 3), qRgb(0, 0, 255));
    EXPECT_EQ(CreateMirrorBitmap(nullptr), nullptr);

    // Mask colour and tolerance are both 0, so just pure black is left out and the pixel with red
    // 1 stays in.
    const QRegion region = GetBitmapRegion(bitmap, 0, 0);
    EXPECT_TRUE(region.contains(QPoint(0, 0)));
    EXPECT_TRUE(region.contains(QPoint(1, 0)));
    EXPECT_TRUE(region.contains(QPoint(5, 3)));
    EXPECT_FALSE(region.contains(QPoint(2, 0)));
    EXPECT_FALSE(region.contains(QPoint(3, 2)));
    // With a tolerance the nearly black pixel drops out.
    EXPECT_FALSE(GetBitmapRegion(bitmap, 0, RGB(2, 2, 2)).contains(QPoint(1, 0)));
    EXPECT_TRUE(GetBitmapRegion(nullptr).isEmpty());
    DeleteObject(mirror);
    DeleteObject(bitmap);
}

TEST(DrawHelpers, TransparentBitmapLeavesMagentaOut)
{
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 255));
    picture.setPixel(1, 1, qRgb(10, 20, 30));
    HBITMAP bitmap = CreateBitmapFromImage(picture);
    QImage canvas(8, 8, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // Drawn at (2, 2), the picture's pixel (1, 1) lands on (3, 3), and its magenta corner on (2,
    // 2), which stays white. The mask reads the same in RGB and BGR order.
    DrawTransparentBitmap(&painter, bitmap, 2, 2, 0xFF00FF);
    DrawTransparentBitmap(&painter, nullptr, 0, 0); // nothing, no crash
    DrawTransparentBitmap(nullptr, bitmap, 0, 0);
    painter.end();
    EXPECT_EQ(canvas.pixel(3, 3), qRgb(10, 20, 30));
    EXPECT_EQ(canvas.pixel(2, 2), qRgb(255, 255, 255));
    DeleteObject(bitmap);
}

TEST(DrawHelpers, WindowTextFont)
{
    verdigo::test::TestParent window;
    CFont font;
    ASSERT_TRUE(CreateWndTextFont(&window, nullptr, &font, nullptr, TRUE, 0));
    LOGFONT description;
    ASSERT_TRUE(font.GetLogFont(&description));
    // No face and the height 0 give the defaults, Arial at -12; a negative height means character
    // height in pixels. The description keeps the name Arial, while the window's Qt font resolves
    // to Liberation Sans.
    EXPECT_EQ(description.lfHeight, -12);
    EXPECT_EQ(std::u16string(description.lfFaceName), u"Arial");
    EXPECT_EQ(window.font().family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(window.font().pixelSize(), 12);

    CFont tahoma;
    CreateWndTextFont(&window, nullptr, &tahoma, u"Tahoma", FALSE, -16);
    EXPECT_EQ(tahoma.font().pixelSize(), 16);
    EXPECT_EQ(window.font().pixelSize(), 12) << "not applied";
    EXPECT_FALSE(CreateWndTextFont(&window, nullptr, nullptr));
}

TEST(DrawHelpers, MissingPicturesAreReportedOnce)
{
    verdigo::test::TestSkin skin;
    verdigo::test::LogCapture log;
    EXPECT_EQ(LoadBitmap(skin.module(), 31999), nullptr);
    EXPECT_EQ(LoadBitmap(skin.module(), 31999), nullptr);
    EXPECT_EQ(LoadBitmap(skin.module(), u"NO_SUCH_BMP"), nullptr);
    // Both loads of 31999 return null, but the second adds no line to the log. The report is kept
    // per picture, so the named one still gets its own.
    EXPECT_EQ(log.count("31999"), 1);
    EXPECT_EQ(log.count("NO_SUCH_BMP"), 1);
    HBITMAP found = LoadBitmap(skin.module(), 4101);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(GetBitmapWidth(found), 46);
    DeleteObject(found);
    EXPECT_EQ(LoadBitmap(nullptr, 4101), nullptr);
}

} // namespace
