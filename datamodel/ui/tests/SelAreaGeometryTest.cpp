/*
 * Checks the selection area's arithmetic against worked pixel values, from placing a selection to
 * the finished capture. canvasFor pads a picture to the window's aspect, viewFor picks the part a
 * zoom factor shows, and capturePlan maps a selection through both onto the output size for
 * makeCapture to draw. The tables hold whole-pixel results, so a change in rounding shows up as a
 * failure. Only the tracker case keeps state between calls: its bounds and rectangle are set
 * before the ratio and the drag.
 */
#include "datamodel/ui/SelAreaGeometry.h"
#include "datamodel/ui/CxRectTracker.h"
#include "datamodel/ui/SelAreaCapture.h"

#include "compat/pixmill/CPixmill.h"

#include <gtest/gtest.h>

#include <set>

using namespace sundrix::ui::selarea;

namespace sundrix::ui::selarea {

// How GoogleTest prints a rectangle in a failure.
void PrintTo(const Box& b, std::ostream* out)
{
    *out << "(" << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom << ")";
}

} // namespace sundrix::ui::selarea

// The near edges agree with (w - tw + 1) / 2 in integer division: (301 - 160 + 1) / 2 = 71. For a
// target larger than the window, (100 - 160 + 1) / 2 = -59 / 2 gives -29, where rounding down
// would give -30.
TEST(SelAreaGeometryTest, ResetSelectionIsTheTargetCentred)
{
    const struct
    {
        int w, h, tw, th;
        Box expected;
    } cases[] = {
        {301, 200, 160, 120, {71, 40, 231, 160}},
        {320, 240, 160, 120, {80, 60, 240, 180}},
        {100, 80, 160, 120, {-29, -19, 131, 101}}, // larger: halves truncated toward zero
        {81, 61, 80, 60, {1, 1, 81, 61}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ(resetSelection(c.w, c.h, c.tw, c.th), c.expected);
    }
}

// The canvas grows in one direction until it has the window's aspect, and the picture is centred
// in the gap. A 600 x 200 picture in a 300 x 200 window needs 600 * 200 / 300 = 400 rows, so it
// starts at y = (400 - 200) / 2 = 100.
TEST(SelAreaGeometryTest, CanvasHasTheWindowsAspect)
{
    const struct
    {
        int w, h, W, H;
        Canvas expected;
    } cases[] = {
        {100, 50, 300, 200, {300, 200, 100, 75}}, // small: own size, centred
        {600, 200, 300, 200, {600, 400, 0, 100}}, // wide
        {200, 600, 300, 200, {900, 600, 350, 0}}, // tall
        {300, 200, 300, 200, {300, 200, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const Canvas canvas = canvasFor(c.w, c.h, c.W, c.H);
        EXPECT_EQ(canvas.width, c.expected.width);
        EXPECT_EQ(canvas.height, c.expected.height);
        EXPECT_EQ(canvas.x0, c.expected.x0);
        EXPECT_EQ(canvas.y0, c.expected.y0);
    }
}

TEST(SelAreaGeometryTest, ZoomViewAndText)
{
    const Canvas big = canvasFor(600, 400, 300, 200);
    const View whole = viewFor(big, 300, 200, 1.0);
    EXPECT_EQ(whole.vw, 600);
    EXPECT_EQ(whole.vh, 400);
    EXPECT_EQ(zoomPercent(whole, 1.0), 51); // (300 + 3) / 600
    // The view runs from window size to canvas size: 300 + 0.01 * (600 - 300) = 303.
    const View close = viewFor(big, 300, 200, 0.01);
    EXPECT_EQ(close.vw, 303);
    EXPECT_EQ(zoomPercent(close, 0.01), 100);
    const View small = viewFor(canvasFor(100, 50, 300, 200), 300, 200, 1.0);
    EXPECT_EQ(small.vw, 300);
    EXPECT_EQ(zoomPercent(small, 1.0), 100);

    EXPECT_DOUBLE_EQ(zoomFactor(0), 0.01);
    EXPECT_DOUBLE_EQ(zoomFactor(99), 1.0);
    EXPECT_EQ(scrollRangeFor(99).maximum, 0);
    EXPECT_EQ(scrollRangeFor(99).page, 1);
    EXPECT_EQ(scrollRangeFor(0).maximum, 90);
    EXPECT_EQ(scrollRangeFor(95).page, 5);
    // The scroll position is scaled to the hidden width and rounded: 45 * (600 - 303) / 90 = 148.5
    // gives 149. A maximum of 0 must give origin 0 instead of a division by zero.
    EXPECT_EQ(originFor(45, 90, 600, 303), 149);
    EXPECT_EQ(originFor(3, 0, 600, 303), 0);
}

// For a corner, the side that asks for the larger box wins and the opposite corner stays put.
// Dragging BottomRight by 40 makes the width 200, so the height becomes 200 * 3 / 4 = 150 and the
// bottom 40 + 150 = 190.
TEST(SelAreaGeometryTest, CornerDragKeepsTheRatioEdgeDragChangesIt)
{
    const Box start{71, 40, 231, 160}; // 160 x 120, ratio 4:3
    const double ratio = 160.0 / 120.0;
    const struct
    {
        Handle handle;
        int dx, dy;
        Box expected;
    } cases[] = {
        {Handle::BottomRight, 40, 0, {71, 40, 271, 190}}, // too wide: the height follows
        {Handle::BottomRight, 0, 30, {71, 40, 271, 190}}, // too narrow: the width follows
        {Handle::TopLeft, -20, -15, {51, 25, 231, 160}},
        {Handle::TopRight, -80, 60, {71, 100, 151, 160}},
        {Handle::TopRight, -80, 0, {71, 40, 231, 160}}, // narrower only: the height keeps the width
        {Handle::Right, 40, 0, {71, 40, 271, 160}}, // an edge: ratio not kept
        {Handle::Bottom, 0, -200, {71, 40, 231, 56}}, // no closer than the minimum
        {Handle::Middle, 5, -7, {76, 33, 236, 153}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.handle) << " by " << c.dx << ", " << c.dy);
        const Box box = dragged(start, c.handle, c.dx, c.dy, ratio, 16);
        EXPECT_EQ(box, c.expected);
        if (isCorner(c.handle)) {
            // Sides are whole pixels, so the ratio can only be met approximately.
            EXPECT_NEAR(static_cast<double>(box.width()) / box.height(), ratio, 0.02);
        }
    }
}

TEST(SelAreaGeometryTest, DragEndsInsideTheWindow)
{
    // A move keeps the size.
    EXPECT_EQ(afterMove({-10, 5, 150, 125}, 301, 200), (Box{1, 5, 161, 125}));
    EXPECT_EQ(afterMove({200, 150, 360, 270}, 301, 200), (Box{140, 79, 300, 199}));
    // A corner past the window: clamped and the ratio restored.
    const double ratio = 4.0 / 3.0;
    // Clamping leaves 200 x 149. The height for 200 is 150, and as the bottom already sits at its
    // limit of 199, the top moves from 50 to 49.
    const Box grown = afterCornerDrag({100, 50, 340, 230}, ratio, 301, 200);
    EXPECT_GE(grown.left, 1);
    EXPECT_LE(grown.right, 300);
    EXPECT_LE(grown.bottom, 199);
    EXPECT_NEAR(static_cast<double>(grown.width()) / grown.height(), ratio, 0.02);
    EXPECT_EQ(grown, (Box{100, 49, 300, 199}));
    // Clamped to 299 x 198, the full width would need 224 rows, so the height decides: 198 * 4 / 3
    // = 264, and the right edge is 1 + 264.
    const Box whole = afterCornerDrag({0, 0, 500, 400}, ratio, 301, 200);
    EXPECT_EQ(whole, (Box{1, 1, 265, 199}));

    sundrix::ui::CxRectTracker tracker;
    tracker.m_bounds = {0, 0, 301, 200};
    tracker.m_rect = {71, 40, 231, 160};
    tracker.UpdateRatio();
    // The drag counts from the point pressed, not from the edge: 250 - 230 moves the right edge by
    // 20, to 251. An edge drag also makes the new shape the ratio to keep, 180 / 120.
    tracker.Begin(Handle::Right, {230, 100});
    EXPECT_TRUE(tracker.End({250, 100}));
    EXPECT_EQ(tracker.m_rect, (Box{71, 40, 251, 160}));
    EXPECT_DOUBLE_EQ(tracker.m_dRatio, 180.0 / 120.0);
    EXPECT_EQ(tracker.HitTest({72, 41}), Handle::TopLeft);
    EXPECT_EQ(tracker.HitTest({150, 100}), Handle::Middle);
    EXPECT_EQ(tracker.HitTest({5, 5}), Handle::None);
}

TEST(SelAreaCaptureTest, MarginsStayWhiteAndDepthsReduce)
{
    // A 100 x 50 red picture centred in a 300 x 200 window, shown 1:1.
    QImage red(100, 50, QImage::Format_RGB32);
    red.fill(qRgb(200, 20, 20));
    CPixmill source;
    ASSERT_TRUE(source.CreateFmBmpHandle(red));
    const Canvas canvas = canvasFor(100, 50, 300, 200);
    const View view = viewFor(canvas, 300, 200, 1.0);
    // The selection's left half lies over the white margin.
    const Box selection{50, 60, 150, 135};
    // The 100 x 75 selection is enlarged 1.6 times to 160 x 120. The picture starts at x = 100, 50
    // pixels into the selection, so it lands at 50 * 1.6 = 80 and is read from its own column 0.
    const CapturePlan plan = capturePlan(selection, canvas, view, 0, 0, 300, 200, 100, 50, 160, 120);
    ASSERT_TRUE(plan.draw);
    EXPECT_EQ(plan.target.left, 80);
    EXPECT_EQ(plan.srcLeft, 0);
    QImage capture = makeCapture(source, plan, 160, 120);
    ASSERT_EQ(capture.size(), QSize(160, 120));
    EXPECT_EQ(capture.pixel(10, 60), qRgb(255, 255, 255));
    EXPECT_EQ(capture.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(qRed(capture.pixel(120, 60)), 200);

    // Whole-margin selections draw nothing.
    EXPECT_FALSE(capturePlan({1, 1, 40, 30}, canvas, view, 0, 0, 300, 200, 100, 50, 160, 120).draw);

    // 4096 different colours, far more than the reduced depths can hold, so each reduction has
    // work to do.
    const QImage colourful = [] {
        QImage image(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                image.setPixel(x, y, qRgb(x * 4, y * 4, (x + y) * 2));
        return image;
    }();
    // The mask drops the alpha byte, leaving only the colour to compare.
    const auto colours = [](const QImage& image) {
        std::set<QRgb> found;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                found.insert(image.pixel(x, y) & 0xFFFFFF);
        return found;
    };
    QImage one = colourful;
    reduceCaptureColors(one, 1);
    for (QRgb c : colours(one))
        EXPECT_TRUE(c == 0 || c == 0xFFFFFF) << std::hex << c;
    QImage two = colourful;
    reduceCaptureColors(two, 2);
    EXPECT_LE(colours(two).size(), 4u);
    for (QRgb c : colours(two))
        EXPECT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) << std::hex << c;
    QImage eight = colourful;
    reduceCaptureColors(eight, 8);
    EXPECT_LE(colours(eight).size(), 256u);
    QImage deep = colourful;
    reduceCaptureColors(deep, 24);
    EXPECT_EQ(deep, colourful);

    EXPECT_GT(estimatedJpegBytes(capture), 100);
    // A null image has no size to estimate and must give 0.
    EXPECT_EQ(estimatedJpegBytes(QImage()), 0);
}
