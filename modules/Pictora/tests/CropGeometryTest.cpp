// The crop window's geometry as tables: target sizes read from the
// resolution text, the crop rectangle of a reset view, the zoom steps, the
// canvas and the part of it shown.
#include "modules/MediaShelf/crop/CropGeometry.h"

#include <gtest/gtest.h>

using namespace mediashelf;

// Literal rows go through the crop functions and the results are compared whole, so no window is
// opened. The tests share no state and can run in any order. A failed row prints its name or
// input, and the loop goes on to the next.
TEST(CropGeometry, TargetSizes)
{
    // Each side falls to 0 on its own when it is negative, huge or not a number, so "-5x10" keeps
    // its 10. Text after the height is ignored.
    const std::vector<std::pair<std::u16string, CropSize>> cases = {
        {u"240x320 : QVGA", {240, 320}},
        {u"1080x1920 : Pictures", {1080, 1920}},
        {u"240x 320 rest", {240, 320}},
        {u"0x0 : none", {0, 0}},
        {u"abc", {0, 0}},
        {u"x", {0, 0}},
        {u"", {0, 0}},
        {u"99999999x1 : huge", {0, 1}},
        {u"-5x10", {0, 10}},
    };
    for (const auto& [text, size] : cases) {
        const CropSize parsed = ParseTargetSize(text);
        EXPECT_EQ(parsed, size) << parsed.width << "x" << parsed.height;
    }
    EXPECT_TRUE(IsCropTarget({240, 320}));
    // A 0 x 0 target means no crop.
    EXPECT_FALSE(IsCropTarget({0, 0}));
    // One zero side is enough to refuse the target.
    EXPECT_FALSE(IsCropTarget({0, 320}));
}

TEST(CropGeometry, TheCropRectangleOfAResetView)
{
    struct Case
    {
        const char* name;
        int viewWidth, viewHeight;
        CropSize target;
        CropRect rect;
    };
    // In the first row the left edge is (400 - 100) / 2 = 150 and the top (300 - 50) / 2 = 125.
    const std::vector<Case> cases = {
        {"fits: centred, unchanged", 400, 300, {100, 50}, {150, 125, 250, 175}},
        {"too wide: halved and centred on the view", 400, 300, {791, 298}, {2, 3, 397, 151}},
        {"no crop: an empty rectangle in the middle", 400, 300, {0, 0}, {200, 150, 200, 150}},
    };
    for (const auto& c : cases) {
        const CropRect r = ResetCropRect(c.viewWidth, c.viewHeight, c.target);
        EXPECT_EQ(r, c.rect) << c.name << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST(CropGeometry, ZoomSteps)
{
    // The fraction is (100 - position) / 100 with the position held to 0..99, so it never reaches
    // zero.
    const std::vector<std::pair<int, double>> cases = {{0, 1.0}, {50, 0.5}, {99, 0.01}, {150, 0.01}, {-3, 1.0}};
    for (const auto& [position, fraction] : cases)
        EXPECT_DOUBLE_EQ(ZoomFraction(position), fraction) << position;
}

TEST(CropGeometry, CanvasAndVisibleWindow)
{
    struct Case
    {
        int pw, ph;
        Canvas canvas;
    };
    // The canvas keeps the view's 4:3 shape around the picture: height 900 needs width 1200,
    // leaving (1200 - 300) / 2 = 450 at the left.
    const std::vector<Case> canvases = {
        {800, 600, {800, 600, 0, 0}},
        {200, 100, {400, 300, 100, 100}},
        {300, 900, {1200, 900, 450, 0}},
        {0, 0, {}},
    };
    for (const auto& c : canvases)
        EXPECT_EQ(CanvasFor(c.pw, c.ph, 400, 300), c.canvas) << c.pw << "x" << c.ph;

    struct Shown
    {
        Canvas canvas;
        double zoom;
        VisibleWindow shown;
    };
    // Zoom runs from the view's size to the canvas's: 400 + 0.01 * (800 - 400) = 404.
    const std::vector<Shown> windows = {
        {{800, 600, 0, 0}, 1.0, {800, 600, 400, 300, 25}},
        {{800, 600, 0, 0}, 0.01, {404, 303, 400, 300, 100}},
        {{400, 300, 100, 100}, 1.0, {400, 300, 400, 300, 100}},
    };
    for (const auto& w : windows)
        EXPECT_EQ(VisibleWindowFor(w.canvas, 400, 300, w.zoom), w.shown) << w.zoom;
}
