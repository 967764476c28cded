#include "host/FrameLayout.h"
#include "host/FrameOutline.h"

#include <gtest/gtest.h>

#include <string>

using namespace host::layout;

TEST(FrameLayoutTest, DraggingAnEdgePastTheMinimumKeepsTheOppositeEdge)
{
    const Rect last{50, 50, 840, 612};
    struct Case
    {
        const char* name;
        Rect proposed;
        Rect expected;
    };
    const Case cases[] = {
        {"left edge dragged to 600 wide", {240, 50, 840, 612}, {50, 50, 840, 612}},
        {"right edge dragged to 600 wide", {50, 50, 650, 612}, {50, 50, 840, 612}},
        {"top edge dragged too low", {50, 300, 840, 612}, {50, 50, 840, 612}},
        {"bottom edge dragged too high", {50, 50, 840, 300}, {50, 50, 840, 612}},
        {"growing is free", {0, 0, 1200, 900}, {0, 0, 1200, 900}},
        {"exactly the minimum", {50, 50, 840, 612}, {50, 50, 840, 612}},
        {"left edge on a grown window", {400, 50, 1200, 612}, {400, 50, 1200, 612}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applySizingLimits(c.proposed, last), c.expected);
    }
    // The left edge of a wider window stops where the width reaches 790.
    const Rect wide{0, 0, 1000, 700};
    EXPECT_EQ(applySizingLimits({500, 0, 1000, 700}, wide), (Rect{210, 0, 1000, 700}));
}

TEST(FrameLayoutTest, TheOutlinePutsTheCornersAtTheWindowsCorners)
{
    const OutlinePlan plan = outlinePlan({798, 570}, {790, 562}, 4, 4, 20, 15);
    EXPECT_FALSE(plan.plain);
    EXPECT_EQ(plan.width, 798);
    EXPECT_EQ(plan.height, 570);
    EXPECT_EQ(plan.inner, (Rect{3, 3, 796, 567}));
    EXPECT_EQ(plan.topLeft, (Point{3, 3}));
    EXPECT_EQ(plan.topRight, (Point{777, 3}));
    EXPECT_EQ(plan.bottomLeft, (Point{3, 552}));
    EXPECT_EQ(plan.bottomRight, (Point{777, 552}));

    // A client as large as the normal window (maximised): one plain fill,
    // two frames wider than the client.
    const OutlinePlan big = outlinePlan({798, 570}, {1920, 1040}, 4, 4, 20, 15);
    EXPECT_TRUE(big.plain);
    EXPECT_EQ(big.width, 1928);
    EXPECT_EQ(big.height, 1048);
}

TEST(FrameLayoutTest, TheWindowIsEveryNonBlackPixelOfTheOutline)
{
    // A skin whose corners are black outside a quarter circle.
    QImage skin(60, 40, QImage::Format_RGB32);
    skin.fill(qRgb(200, 210, 220));
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6 - y; ++x) {
            skin.setPixel(x, y, qRgb(0, 0, 0));
            skin.setPixel(59 - x, y, qRgb(0, 0, 0));
            skin.setPixel(x, 39 - y, qRgb(0, 0, 0));
            skin.setPixel(59 - x, 39 - y, qRgb(0, 0, 0));
        }
    }
    const OutlinePlan plan = outlinePlan({108, 88}, {100, 80}, 4, 4, 20, 15);
    const QImage picture = host::composeOutline(skin, plan, 20, 15);
    const QRegion region = host::nonBlackRegion(picture);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const bool black = (picture.pixel(x, y) & 0xFFFFFF) == 0;
            ASSERT_EQ(region.contains(QPoint(x, y)), !black) << x << "," << y;
        }
    }
    // Outside the inner rectangle is black; the corners carry the skin's cut.
    EXPECT_FALSE(region.contains(QPoint(0, 0)));
    EXPECT_FALSE(region.contains(QPoint(3, 3)));
    EXPECT_TRUE(region.contains(QPoint(3 + 10, 3 + 10)));
    EXPECT_TRUE(region.contains(QPoint(50, 40)));
    EXPECT_FALSE(region.contains(QPoint(plan.bottomRight.x + 19, plan.bottomRight.y + 14)));

    // A damaged (empty) skin picture still gives a window: the fill alone.
    const QRegion plain = host::nonBlackRegion(host::composeOutline(QImage(), plan, 20, 15));
    EXPECT_TRUE(plain.contains(QPoint(3, 3)));
    EXPECT_FALSE(plain.contains(QPoint(0, 0)));
}

// The window's shape is worked out from the corners alone; it must be the
// shape of the drawn picture for every kind of skin and window.
TEST(FrameLayoutTest, TheOutlineFromTheCornersIsTheOutlineOfThePicture)
{
    QImage cut(60, 40, QImage::Format_RGB32);
    cut.fill(qRgb(200, 210, 220));
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7 - y; ++x) {
            cut.setPixel(x, y, qRgb(0, 0, 0));
            cut.setPixel(59 - x, 39 - y, qRgb(0, 0, 0));
        }
    }
    cut.setPixel(10, 2, qRgb(0, 0, 0)); // a black pixel inside a corner
    cut.setPixel(1, 1, qRgb(1, 0, 0)); // nearly black is not black
    QImage indexed = cut.convertToFormat(QImage::Format_Indexed8);
    QImage translucent = cut.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 5; ++y)
        translucent.setPixel(55, y, qRgba(0, 0, 0, 0));
    const QImage tiny(8, 8, QImage::Format_RGB32); // corners reach past it
    QImage tinyFilled = tiny;
    tinyFilled.fill(qRgb(9, 9, 9));

    const struct
    {
        const char* name;
        QImage skin;
    } skins[] = {
        {"cut corners", cut},
        {"indexed colours", indexed},
        {"with transparency", translucent},
        {"smaller than a corner", tinyFilled},
        {"none", QImage()},
    };
    const struct
    {
        const char* name;
        OutlinePlan plan;
    } plans[] = {
        {"normal", outlinePlan({108, 88}, {100, 80}, 4, 4, 20, 15)},
        {"corners overlapping", outlinePlan({30, 22}, {22, 14}, 4, 4, 20, 15)},
        {"wider than normal", outlinePlan({108, 88}, {300, 60}, 4, 4, 20, 15)},
        {"plain", outlinePlan({108, 88}, {200, 100}, 4, 4, 20, 15)},
    };
    for (const auto& skin : skins) {
        for (const auto& plan : plans) {
            SCOPED_TRACE(std::string(skin.name) + ", " + plan.name);
            const QRegion drawn = host::nonBlackRegion(host::composeOutline(skin.skin, plan.plan, 20, 15));
            EXPECT_EQ(host::outlineRegion(skin.skin, plan.plan, 20, 15), drawn);
            EXPECT_FALSE(drawn.isEmpty());
        }
    }
}
