// The seek slider layout the music and video players share (MediaShelf):
// what the sliders' own tests leave out, a range that does not start at 0,
// presses half a thumb past the channel, the thumb's rows, an inverted range
// and a client too narrow for a channel.
#include "modules/MediaShelf/skin/SeekGeometry.h"
#include "modules/Tunewick/player/SkinControls.h"

#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using mediashelf::SeekGeometry;

TEST(SeekGeometry, PressesAndDragsGiveValuesInTheRange)
{
    // 119 wide with an 11-pixel thumb: the channel runs from 3 to 111
    // (108 pixels) and presses count from 4 to 115.
    struct Case
    {
        const char* what;
        int minimum, maximum, x;
        bool taken;
        int value, dragValue;
    } cases[] = {
        {"at the channel's left end", 0, 100, 3, false, 0, 0},
        {"one in", 0, 100, 4, true, 0, 0},
        {"the channel's right end", 0, 100, 111, true, 100, 100},
        {"half a thumb past the end stays at the maximum", 0, 100, 115, true, 100, 100},
        {"beyond the press zone", 0, 100, 116, false, 100, 100},
        {"far left of the channel", 0, 100, -50, false, 0, 0},
        {"a range from 40 counts from 40", 40, 140, 57, true, 90, 90},
        {"from 40 at the left end", 40, 140, 3, false, 40, 40},
        {"from 40 past the end", 40, 140, 115, true, 140, 140},
        {"a range through zero", -10, 10, 60, true, 0, 0},
        {"an empty range", 7, 7, 80, true, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SeekGeometry g = SeekGeometry::compute(QSize(119, 14), QSize(11, 11), c.minimum, c.maximum, c.minimum);
        ASSERT_TRUE(g.valid);
        EXPECT_EQ(g.takesPress(c.x), c.taken);
        EXPECT_EQ(g.valueAt(c.x), c.value);
        EXPECT_EQ(g.dragValueAt(c.x), c.dragValue);
    }
}

TEST(SeekGeometry, TheThumbSitsAlongTheChannelFromTheMinimum)
{
    struct Case
    {
        const char* what;
        int minimum, maximum, position, thumbLeft;
    } cases[] = {
        {"at the minimum", 40, 140, 40, 0},
        {"half way", 40, 140, 90, 54},
        {"at the maximum", 40, 140, 140, 108},
        {"below zero", -100, 0, -25, 81},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SeekGeometry g = SeekGeometry::compute(QSize(119, 14), QSize(11, 11), c.minimum, c.maximum, c.position);
        EXPECT_EQ(g.thumb, QRect(c.thumbLeft, 2, 11, 11));
    }
}

TEST(SeekGeometry, OnlyThePressOnTheThumbsRectangleDrags)
{
    const SeekGeometry g = SeekGeometry::compute(QSize(119, 14), QSize(11, 11), 0, 100, 50);
    ASSERT_EQ(g.thumb, QRect(54, 2, 11, 11));
    struct Case
    {
        QPoint at;
        bool onThumb;
    } cases[] = {
        {{54, 2}, true},
        {{64, 12}, true},
        {{53, 7}, false},
        {{65, 7}, false},
        {{60, 1}, false},
        {{60, 13}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        EXPECT_EQ(g.onThumb(c.at), c.onThumb);
    }
}

TEST(SeekGeometry, AnInvertedRangeOrNoRoomTakesNoValueFromTheMouse)
{
    const SeekGeometry inverted = SeekGeometry::compute(QSize(119, 14), QSize(11, 11), 5, 4, 5);
    EXPECT_FALSE(inverted.valid);
    EXPECT_EQ(inverted.channel, QRect(3, 0, 108, 14));
    EXPECT_EQ(inverted.thumb, QRect(0, 2, 11, 11));
    EXPECT_FALSE(inverted.takesPress(57));
    EXPECT_FALSE(inverted.onThumb(QPoint(5, 5)));
    EXPECT_EQ(inverted.valueAt(57), 5);

    // Narrower than both margins and half a thumb: the channel runs
    // backwards, so nothing maps to the range.
    for (const int width : {0, 8, 11}) {
        SCOPED_TRACE(width);
        const SeekGeometry narrow = SeekGeometry::compute(QSize(width, 14), QSize(11, 11), 0, 100, 50);
        ASSERT_TRUE(narrow.valid);
        EXPECT_LE(narrow.channel.width(), 0);
        for (const int x : {-5, 3, 4, 6, 20}) {
            EXPECT_EQ(narrow.valueAt(x), 0);
            EXPECT_EQ(narrow.dragValueAt(x), 0);
        }
    }
}

TEST(SeekGeometry, TheMusicSliderStaysInItsRangeForAPressPastTheChannel)
{
    g_hSkinInstance = LoadLibraryW(u"Lacquer");
    tunewick::CSkinSlider slider;
    slider.resize(150, 14);
    slider.SetThumb(2641, 11, 11);
    slider.SetBitmaps(2642, 2643);
    slider.show();
    slider.SetRange(0, 100);
    // The channel ends at 142; presses count up to half a thumb beyond.
    for (const int x : {142, 145, 146}) {
        SCOPED_TRACE(x);
        slider.SetPos(20);
        QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, 7));
        EXPECT_EQ(slider.GetPos(), 100);
        EXPECT_LE(slider.ThumbRect().right(), slider.width() - 1);
    }
    // An inverted range leaves the position alone.
    slider.SetRange(10, 5);
    slider.SetPos(7);
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(60, 7));
    EXPECT_EQ(slider.GetPos(), 7);
}

} // namespace
