// The frame's divider: shut while the phone is away, five slide steps after
// a connection (150 ms, then 200 ms each), a disconnect that stops a slide,
// a resize, and the drag band.
#include "modules/Dossola/view/HandsetRowSlide.h"

#include <gtest/gtest.h>

using namespace dossola;
using Rows = HandsetRowSlide::Rows;

namespace {

TEST(RowSlide, SlidesOpenInFiveSteps)
{
    const int H = 600;
    const int t = H / 2 - 12; // 288
    HandsetRowSlide slide;
    const auto start = slide.Connect(true, H);
    EXPECT_FALSE(start.applyRows); // the rows wait for the first tick
    EXPECT_EQ(start.timerMs, 150);
    const struct
    {
        int top;
        int nextMs;
    } steps[] = {
        {H - t + t / 2, 200}, {H - t + t / 4, 200}, {H - t + t / 8, 200}, {H - t + t / 16, 200},
        {H - t, 0}, // half the height plus 12: the slide ends
    };
    for (const auto& step : steps) {
        const auto action = slide.Tick(H);
        ASSERT_TRUE(action.applyRows);
        EXPECT_EQ(action.rows, (Rows{step.top, 100, 100, 0}));
        EXPECT_EQ(action.timerMs, step.nextMs);
    }
    EXPECT_EQ(steps[4].top, 312);
}

TEST(RowSlide, ShutRowsDisconnectsAndResizes)
{
    HandsetRowSlide slide;
    // Before any connection the handset row has height 0, whatever the size.
    for (int h : {300, 768})
        EXPECT_EQ(slide.Resize(h - 20, h).rows, (Rows{h, h, 0, 0}));
    slide.Connect(true, 600);
    slide.Tick(600);
    // A disconnect during the slide shuts the row; no later tick reopens it.
    const auto off = slide.Connect(false, 600);
    EXPECT_EQ(off.rows, (Rows{600, 600, 0, 0}));
    EXPECT_EQ(off.timerMs, 0);
    EXPECT_FALSE(slide.Tick(600).applyRows);
    // A second connect restarts from the current height.
    slide.Connect(true, 800);
    EXPECT_EQ(slide.Tick(800).rows.topIdeal, 800 - 388 + 194);
    // After the slide, a resize sets the top row to half the new height.
    for (int i = 0; i < 4; ++i)
        slide.Tick(800);
    EXPECT_EQ(slide.Resize(700, 720).rows.topIdeal, 350);
}

TEST(RowSlide, DragBand)
{
    const struct
    {
        int y, bottom;
        bool inside;
    } cases[] = {{211, 800, false}, {212, 800, true}, {650, 800, true}, {651, 800, false}, {300, 400, false}};
    for (const auto& c : cases)
        EXPECT_EQ(HandsetRowSlide::InDragBand(c.y, c.bottom), c.inside) << c.y << " " << c.bottom;
}

} // namespace
