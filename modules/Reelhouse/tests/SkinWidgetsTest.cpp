// The skinned player widgets: frames and draws of a skin bitmap as tables,
// the seek slider's geometry and clicks, the thumb's looks by frame count,
// the preview picture's prompt,
// chooser and failed loads, and the preview control dressed in the skin:
// its ground, speaker and buttons, the play button between play and pause.
#include "modules/MediaShelf/skin/VolumeSlider.h"
#include "modules/Reelhouse/preview/CiControlCenter.h"
#include "modules/Reelhouse/preview/PlayerWidgets.h"
#include "modules/Reelhouse/preview/PreviewRules.h"
#include "modules/Reelhouse/preview/SkinBitmap.h"
#include "modules/Reelhouse/preview/SkinPictureStatic.h"
#include "modules/Reelhouse/preview/SkinSeekSlider.h"
#include "modules/Reelhouse/preview/SkinThumbButton.h"

#include "media/Framelens/tests/ClipMaker.h"
#include "modules/Reelhouse/tests/support/PreviewFakes.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include "compat/testing/ProcessTools.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/UiTypes.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace reelhouse;
using verdigo::test::sendMouse;
using verdigo::test::tap;

namespace {

// The skin's key colour, with full alpha because QImage::pixel gives an RGB32 pixel back as
// opaque; without it the comparisons would never match.
constexpr QRgb kMagenta = 0xFFFF00FF;

// The skin library in the resource chain (libraries stay loaded).
bool loadSkin()
{
    // A function-local static, so the library is loaded at the first call and later calls return
    // that first result, a failure included.
    static const bool loaded = LoadLibraryW(u"Lacquer") != nullptr;
    return loaded;
}

QImage skinPicture(UINT id)
{
    // g_hSkinInstance must be set by then, so a test needs the skin library in place before it
    // calls this. The handle is freed once its picture has been taken out, and RGB32 lets callers
    // compare pixels directly.
    HBITMAP bitmap = LoadBitmap(g_hSkinInstance, id);
    QImage image = BitmapImage(bitmap).convertToFormat(QImage::Format_RGB32);
    DeleteObject(bitmap);
    return image;
}

// A strip of frames, each its own grey, with a magenta corner pixel.
QImage strip(int frameWidth, int frameHeight, int frames, bool vertical)
{
    // Vertical strips grow downwards and the others to the right: three frames of 11 x 11 make 33
    // x 11 across or 11 x 33 stacked.
    QImage image(vertical ? frameWidth : frameWidth * frames, vertical ? frameHeight * frames : frameHeight,
        QImage::Format_RGB32);
    for (int i = 0; i < frames; ++i) {
        const QRect cell(vertical ? 0 : i * frameWidth, vertical ? i * frameHeight : 0, frameWidth, frameHeight);
        // Frame 0 is grey 40, frame 1 is 80, frame 2 is 120, so a pixel's grey tells which frame
        // was drawn. The step stays within a colour's range for up to six frames. The painter is a
        // temporary and has let go of the image before setPixel writes to it.
        QPainter(&image).fillRect(cell, QColor(40 * (i + 1), 40 * (i + 1), 40 * (i + 1)));
        image.setPixel(cell.topLeft(), kMagenta);
    }
    return image;
}

QImage solid(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// What the widget paints over a backdrop of one colour.
QImage rendered(QWidget* widget, QColor backdrop = Qt::cyan)
{
    // Rendered with DrawChildren but not DrawWindowBackground, so whatever the widget leaves
    // unpainted keeps the backdrop's colour. That is how the tests see a transparent key or a
    // widget that draws nothing.
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(backdrop);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Frames are laid out along the longer side, and a square bitmap counts as lying across. Just
// whole frames count: 25 columns at 10 each give 2 frames, and the last 5 columns are dropped. A
// frame size of 0 x 0 makes the whole bitmap a single frame.
TEST(SkinBitmap, FramesRunAlongTheLongerSide)
{
    struct Case
    {
        const char* what;
        QSize image;
        int frameWidth, frameHeight;
        int count;
        bool vertical;
        int index;
        bool found;
        QRect raw;
    } cases[] = {
        {"three across", {33, 11}, 11, 11, 3, false, 2, true, {22, 0, 11, 11}},
        {"whole bitmap", {33, 11}, 0, 0, 1, false, 0, true, {0, 0, 33, 11}},
        {"past the last", {33, 11}, 11, 11, 3, false, 3, false, {}},
        {"negative", {33, 11}, 11, 11, 3, false, -1, false, {}},
        {"stacked", {10, 40}, 10, 10, 4, true, 1, true, {0, 10, 10, 10}},
        {"square is across", {12, 12}, 6, 12, 2, false, 1, true, {6, 0, 6, 12}},
        {"a part frame is dropped", {25, 5}, 10, 5, 2, false, 1, true, {10, 0, 10, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CSkinBitmap bitmap(solid(c.image.width(), c.image.height(), Qt::gray), c.frameWidth, c.frameHeight);
        EXPECT_EQ(bitmap.FrameCount(), c.count);
        EXPECT_EQ(bitmap.Vertical(), c.vertical);
        QRect raw;
        // An index below 0 or past the last frame is answered with FALSE. ASSERT is used because
        // the rectangle means nothing when this result is wrong.
        ASSERT_EQ(bitmap.GetFrameRect(c.index, raw, true) != FALSE, c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(raw, c.raw);
        // Asked with an offset, the same frame is moved by it: the third of the 11-pixel frames,
        // raw at (22, 0), comes back at (122, 7).
        QRect placed;
        const QPoint at(100, 7);
        ASSERT_TRUE(bitmap.GetFrameRect(c.index, placed, false, &at));
        EXPECT_EQ(placed, c.raw.translated(at));
    }

    // A bitmap made from a null image must be harmless to ask: it has no frames, so even index 0
    // is refused.
    const CSkinBitmap missing(QImage{}, 11, 11);
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(missing.FrameCount(), 0);
    QRect none;
    EXPECT_FALSE(missing.GetFrameRect(0, none));
}

// Checks the arithmetic of the opaque draw without painting. Aligned right, a width of 15 takes
// columns 25 to 39 of the 40, while a width of 50 moves the target by 50 - 40 = 10. Centring in 60
// x 40 gives (60 - 40) / 2 = 10 and (40 - 20) / 2 = 10. Stretching ignores the source point. With
// both stretch and centre, the axis with room to spare is centred and the other one stretched.
TEST(SkinBitmap, OpaqueDrawPlans)
{
    const QSize bitmap(40, 20);
    struct Case
    {
        const char* what;
        int x, y, width, height, sourceX, sourceY;
        bool stretch, centre, right;
        QRect source, target;
    } cases[] = {
        {"zero sizes are the bitmap's", 5, 6, 0, 0, 0, 0, false, false, false, {0, 0, 40, 20}, {5, 6, 40, 20}},
        {"a part from a source point", 0, 0, 10, 5, 30, 15, false, false, false, {30, 15, 10, 5}, {0, 0, 10, 5}},
        {"only what the bitmap holds", 0, 0, 30, 20, 20, 0, false, false, false, {20, 0, 20, 20}, {0, 0, 20, 20}},
        {"right end of the bitmap", 3, 0, 15, 20, 0, 0, false, false, true, {25, 0, 15, 20}, {3, 0, 15, 20}},
        {"right end into a wider area", 0, 0, 50, 20, 0, 0, false, false, true, {0, 0, 40, 20}, {10, 0, 40, 20}},
        {"centred in a larger area", 0, 0, 60, 40, 0, 0, false, true, false, {0, 0, 40, 20}, {10, 10, 40, 20}},
        {"a smaller area is not centred", 0, 0, 20, 10, 0, 0, false, true, false, {0, 0, 20, 10}, {0, 0, 20, 10}},
        {"stretched whole", 1, 2, 80, 10, 7, 7, true, false, false, {0, 0, 40, 20}, {1, 2, 80, 10}},
        {"stretch keeps a centred axis", 0, 0, 60, 10, 0, 0, true, true, false, {0, 0, 40, 20}, {10, 0, 40, 10}},
        {"a source outside draws nothing", 0, 0, 10, 10, 50, 0, false, false, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SkinDrawPlan plan
            = PlanSkinDraw(bitmap, c.x, c.y, c.width, c.height, c.sourceX, c.sourceY, c.stretch, c.centre, c.right);
        EXPECT_EQ(plan.source, c.source);
        EXPECT_EQ(plan.target, c.target);
    }
}

// The key colour is treated in two ways. DrawFrame leaves it out, so the target shows through;
// Draw copies the whole bitmap and shows the key as black, unless the bitmap was made plain, in
// which case it stays magenta.
TEST(SkinBitmap, MagentaIsSeeThroughInFramesAndBlackWhenOpaque)
{
    const QImage picture = strip(4, 4, 2, false);
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain);
        const CSkinBitmap bitmap(picture, 4, 4, plain);
        QImage target(8, 4, QImage::Format_RGB32);
        target.fill(Qt::cyan);
        {
            // The painter has a block of its own, so it has finished before the pixels are read
            // and before the next painter opens on the same image.
            QPainter painter(&target);
            // Frame 1 is drawn at its raw place, columns 4 to 7, which leaves the left half of the
            // target for the check that frame 0 was not touched.
            EXPECT_TRUE(bitmap.DrawFrame(&painter, 1, true));
            // The strip has two frames, so index 2 is one past the end; it reports failure and
            // draws nothing.
            EXPECT_FALSE(bitmap.DrawFrame(&painter, 2, true));
        }
        EXPECT_EQ(target.pixel(4, 0), QColor(Qt::cyan).rgb()) << "the key shows what is under it";
        EXPECT_EQ(target.pixel(5, 1), qRgb(80, 80, 80));
        EXPECT_EQ(target.pixel(0, 0), QColor(Qt::cyan).rgb()) << "frame 0 untouched";
        {
            QPainter painter(&target);
            // Both frames are painted over the target, so (0, 0), cyan until now, takes frame 0's
            // key pixel and (1, 1) its grey of 40.
            EXPECT_TRUE(bitmap.Draw(&painter, 0, 0));
        }
        EXPECT_EQ(target.pixel(0, 0), plain ? kMagenta : qRgb(0, 0, 0));
        EXPECT_EQ(target.pixel(1, 1), qRgb(40, 40, 40));
    }
    // A null painter gives a failure, not a crash.
    EXPECT_FALSE(CSkinBitmap(picture).Draw(nullptr, 0, 0));
}

// The channel ends half a thumb earlier than it would without one: 119 - 3 - 5 = 111, against 240
// - 3 = 237. The thumb's left edge is the position scaled to the channel's length and cut to a
// whole pixel: 33 of 100 over 108 pixels is 35.64, so 35. At the end it is 108, and 108 + 11 = 119
// is the client's right edge.
TEST(SkinSeekSlider, ThumbGeometry)
{
    struct Case
    {
        const char* what;
        int width, thumb, minimum, maximum, position;
        bool valid;
        RECT channel;
        int thumbLeft;
    } cases[] = {
        {"empty range: thumb at the left end", 119, 11, 0, 0, 0, true, {3, 0, 111, 14}, 0},
        {"start", 119, 11, 0, 100, 0, true, {3, 0, 111, 14}, 0},
        {"middle truncates", 119, 11, 0, 100, 33, true, {3, 0, 111, 14}, 35},
        {"end: the thumb reaches the client's right", 119, 11, 0, 100, 100, true, {3, 0, 111, 14}, 108},
        {"no thumb", 240, 0, 0, 100, 50, true, {3, 0, 237, 14}, 117},
        {"inverted range", 119, 11, 5, 4, 0, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SeekGeometry g = ComputeSeekGeometry(c.width, 14, c.thumb, c.thumb, c.minimum, c.maximum, c.position);
        // For an inverted range validity is all that is checked, since the rectangles carry no
        // meaning then.
        ASSERT_EQ(g.valid, c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(g.channel.left, c.channel.left);
        EXPECT_EQ(g.channel.right, c.channel.right);
        EXPECT_EQ(g.channel.bottom, c.channel.bottom);
        EXPECT_EQ(g.thumb.left, c.thumbLeft);
        // The top is 2 whatever the thumb's height, and the bottom follows from it.
        EXPECT_EQ(g.thumb.top, 2);
        EXPECT_EQ(g.thumb.right, c.thumbLeft + c.thumb);
        EXPECT_EQ(g.thumb.bottom, c.thumb + 2);
    }
}

// A bare skinned slider 119 x 14 with an 11-pixel thumb over a range of 100.
struct SkinnedBar
{
    QWidget window;
    // The window is declared first and owns the slider as its Qt parent, so the slider needs no
    // delete.
    CSkinSeekSlider* slider = new CSkinSeekSlider(&window);

    SkinnedBar()
    {
        window.resize(140, 20);
        slider->setGeometry(5, 3, 119, 14);
        slider->setRange(0, 100);
        window.show();
    }
    // Kept out of the constructor so that a test can look at the slider before it has its bitmaps.
    // It may be called again: each call hands over new ones.
    void skin()
    {
        // The first bitmap is drawn after the thumb and the second before it, so blue marks the
        // part already played and grey the rest.
        slider->SetChannelBitmaps(std::make_unique<CSkinBitmap>(solid(200, 14, Qt::gray)),
            std::make_unique<CSkinBitmap>(solid(200, 14, Qt::blue)));
        slider->CreateThumb(std::make_unique<CSkinBitmap>(strip(11, 11, 3, false), 11, 11), 11, 11);
    }
};

// A click counts strictly between the channel's left edge, 3, and half a thumb beyond its right
// one, 111 + 5 = 116. The value is the distance from the left edge scaled to the range: x 57 gives
// (57 - 3) * 100 / 108 = 50, and x 4 gives 0.9, cut to 0. From 111 to 115 the result is held at
// 100.
TEST(SkinSeekSlider, ClicksOnlyInTheChannelAndDragsFromTheThumb)
{
    SkinnedBar bar;
    bar.skin();
    struct Case
    {
        int x;
        int value; // -1: unchanged
    } cases[] = {
        {0, -1},
        {3, -1},
        {4, 0},
        {57, 50},
        {111, 100},
        {115, 100},
        {116, -1},
        {118, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Reset to 20 before each click, a value none of the clicks gives, so an ignored click can
        // be told from one that set something.
        bar.slider->setValue(20);
        tap(bar.slider, QPoint(c.x, 7));
        EXPECT_EQ(bar.slider->value(), c.value < 0 ? 20 : c.value);
        EXPECT_FALSE(bar.slider->SliderDragging());
    }

    // The thumb sits on its rectangle and hands its press on: a drag, which
    // a move outside the channel keeps at the channel's end.
    bar.slider->setValue(50);
    CSkinThumbButton* thumb = bar.slider->Thumb();
    ASSERT_NE(thumb, nullptr);
    RECT rect{};
    ASSERT_TRUE(bar.slider->GetThumbRect(rect));
    // At 50 the thumb's left edge is 50 * 108 / 100 = 54, and the button must lie exactly there
    // for its presses to reach the slider at the right place.
    EXPECT_EQ(thumb->geometry(), QRect(rect.left, rect.top, 11, 11));
    sendMouse(thumb, QEvent::MouseButtonPress, QPoint(5, 5));
    EXPECT_TRUE(bar.slider->SliderDragging());
    // The press lands at slider x 54 + 5 = 59, where a plain click would give (59 - 3) * 100 / 108
    // = 51. The value staying at 50 shows that taking hold of the thumb does not make it jump.
    EXPECT_EQ(bar.slider->value(), 50);
    // The position is in the thumb's own coordinates and far left of the channel, so the value has
    // to stop at the minimum.
    sendMouse(thumb, QEvent::MouseMove, QPoint(-200, 5));
    EXPECT_EQ(bar.slider->value(), 0);
    // Sent to the slider this time: the drag belongs to the slider and goes on whichever of the
    // two widgets gets the move.
    sendMouse(bar.slider, QEvent::MouseMove, QPoint(500, 5));
    EXPECT_EQ(bar.slider->value(), 100);
    sendMouse(bar.slider, QEvent::MouseButtonRelease, QPoint(500, 5));
    EXPECT_FALSE(bar.slider->SliderDragging());
    sendMouse(bar.slider, QEvent::MouseMove, QPoint(20, 5));
    EXPECT_EQ(bar.slider->value(), 100) << "no drag after the release";

    // The slider is at its maximum and the wheel turns down, the direction that would lower a
    // QSlider's value, so an unchanged 100 means the wheel was ignored.
    QWheelEvent wheel(QPointF(50, 7), bar.slider->mapToGlobal(QPointF(50, 7)), {}, QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(bar.slider, &wheel);
    EXPECT_EQ(bar.slider->value(), 100);

    // The channel's cursor over the channel and half a thumb beyond it.
    EXPECT_FALSE(bar.slider->OverChannel(QPoint(3, 7)));
    // The limits are those of the clicks above, so the cursor changes exactly where a click would
    // count.
    EXPECT_TRUE(bar.slider->OverChannel(QPoint(4, 7)));
    EXPECT_TRUE(bar.slider->OverChannel(QPoint(115, 7)));
    EXPECT_FALSE(bar.slider->OverChannel(QPoint(116, 7)));
}

// With minimum and maximum equal there is no range to scale by. The position must come out as 0
// without a division by the empty range, and a click in the channel must not leave it.
TEST(SkinSeekSlider, AnEmptyRangeKeepsTheThumbLeftAndAClickGoesTo0)
{
    SkinnedBar bar;
    bar.skin();
    bar.slider->setRange(0, 0);
    RECT rect{};
    ASSERT_TRUE(bar.slider->GetThumbRect(rect));
    EXPECT_EQ(rect.left, 0);
    tap(bar.slider, QPoint(80, 7));
    EXPECT_EQ(bar.slider->value(), 0);
}

// The bitmaps are added step by step. As long as either channel bitmap or the thumb is missing,
// the backdrop must show through untouched, so a half-dressed bar is never seen.
TEST(SkinSeekSlider, DrawsNothingUntilBothChannelsAndTheThumbExist)
{
    SkinnedBar bar;
    bar.slider->setValue(50);
    const QRgb backdrop = QColor(Qt::cyan).rgb();
    EXPECT_EQ(rendered(bar.slider).pixel(10, 7), backdrop);
    bar.slider->SetChannelBitmaps(std::make_unique<CSkinBitmap>(solid(200, 14, Qt::gray)),
        std::make_unique<CSkinBitmap>(solid(200, 14, Qt::blue)));
    EXPECT_EQ(rendered(bar.slider).pixel(10, 7), backdrop) << "no thumb yet";
    bar.skin();
    const QImage image = rendered(bar.slider);
    // At value 50 the thumb covers columns 54 to 64, so column 10 lies in the part before it and
    // column 110 in the part after.
    EXPECT_EQ(image.pixel(10, 7), QColor(Qt::blue).rgb()) << "before the thumb";
    EXPECT_EQ(image.pixel(110, 7), QColor(Qt::gray).rgb()) << "after the thumb";
    // Frame 0 of the thumb, its magenta corner see-through.
    RECT thumb{};
    ASSERT_TRUE(bar.slider->GetThumbRect(thumb));
    // Three pixels in from the corner avoids the key pixel; grey 40 is frame 0, the look with no
    // mouse over the thumb.
    EXPECT_EQ(image.pixel(thumb.left + 3, thumb.top + 3), qRgb(40, 40, 40));
    EXPECT_NE(image.pixel(thumb.left, thumb.top), kMagenta);

    // A channel bitmap that does not load leaves the bar undrawn.
    bar.slider->SetChannelBitmaps(
        std::make_unique<CSkinBitmap>(QImage{}), std::make_unique<CSkinBitmap>(solid(200, 14, Qt::blue)));
    // The thumb and the second channel bitmap are still good, yet the bar goes back to drawing
    // nothing: the check is made on each paint, not just once.
    EXPECT_EQ(rendered(bar.slider).pixel(10, 7), backdrop);
}

// With one frame each look is frame 0. With two, frame 1 is the hover look and a press goes back
// to frame 0. With three, the press has frame 2 to itself. A release returns to the hover look,
// because the mouse is still over the button, and leaving goes back to frame 0.
TEST(SkinThumbButton, LooksFollowTheFrameCount)
{
    struct Case
    {
        int frames;
        int hover, pressed, released, left;
    } cases[] = {
        {1, 0, 0, 0, 0},
        {2, 1, 0, 1, 0},
        {3, 1, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        QWidget parent;
        parent.resize(50, 20);
        auto* button = new CSkinThumbButton(&parent);
        button->SetBitmap(std::make_unique<CSkinBitmap>(strip(11, 11, c.frames, false), 11, 11));
        // The button takes its size from one frame, not from the whole strip: with three frames
        // the bitmap is 33 wide and the button still 11.
        EXPECT_EQ(button->size(), QSize(11, 11));
        parent.show();
        // Enter and leave are sent by hand, so the result does not depend on where the real
        // pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(button, &enter);
        EXPECT_EQ(button->CurrentFrame(), c.hover);
        sendMouse(button, QEvent::MouseButtonPress, QPoint(5, 5));
        EXPECT_EQ(button->CurrentFrame(), c.pressed);
        sendMouse(button, QEvent::MouseButtonRelease, QPoint(5, 5));
        EXPECT_EQ(button->CurrentFrame(), c.released);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        EXPECT_EQ(button->CurrentFrame(), c.left);
    }
}

// A picture file made for the test.
std::filesystem::path pictureFile(const char* name, QColor colour, QSize size = {60, 40})
{
    const char* root = std::getenv("VERDIGO_ROOT");
    const auto path = std::filesystem::path(root ? root : ".") / name;
    // PNG keeps colours exactly, so a test can compare a loaded pixel with the colour asked for
    // here.
    solid(size.width(), size.height(), colour).save(QString::fromStdString(path.string()), "PNG");
    return path;
}

TEST(SkinPictureStatic, PromptClicksChooseAPictureAndFailedLoadsKeepTheOldOne)
{
    QWidget owner;
    owner.resize(230, 170);
    auto* picture = new CSkinPictureStatic(&owner);
    picture->setGeometry(10, 7, 210, 156);
    owner.show();

    // No prompt: a click asks nothing.
    {
        // No answers are lined up: a dialog opened here would be entered in asked and fail the
        // check.
        verdigo::test::FakeFileDialog chooser;
        tap(picture, QPoint(50, 50));
        EXPECT_TRUE(chooser.asked.empty());
    }
    EXPECT_EQ(rendered(picture).pixel(100, 78), qRgb(0xF2, 0xF2, 0xF2)) << "neither picture: light grey";

    // A prompt that is not empty is what makes the picture react to clicks.
    picture->m_strPrompt = u"Click here to choose the picture shown for this video";
    verdigo::test::grab(&owner, "picture-static-prompt");
    const auto red = pictureFile("red.png", Qt::red);
    const auto notPicture = std::filesystem::path(red).replace_filename("words.png");
    {
        // It has a picture's extension and a text's content, so the load has to fail on what the
        // file holds and not on its name.
        std::FILE* file = std::fopen(notPicture.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("not a picture", file);
        std::fclose(file);
    }
    {
        // One answer for each of the three clicks, in order: cancelled, a good picture, a file
        // that is no picture.
        verdigo::test::FakeFileDialog chooser({std::nullopt, red.u16string(), notPicture.u16string()});
        tap(picture, QPoint(50, 50));
        // The flag tells how the latest choice ended and does not add up: false after the cancel,
        // true after the load, false again after the failed one, although the picture from the
        // second click is still shown.
        EXPECT_FALSE(picture->m_bPictureChanged) << "cancelled";
        EXPECT_TRUE(picture->pixmap().isNull());
        tap(picture, QPoint(50, 50));
        EXPECT_TRUE(picture->m_bPictureChanged);
        ASSERT_EQ(picture->pixmap().size(), QSize(60, 40));
        // 60 x 40 centred in 210 x 156 starts at ((210 - 60) / 2, (156 - 40) / 2) = (75, 58), so
        // the point (105, 78) is its middle.
        EXPECT_EQ(rendered(picture).pixel(105, 78), QColor(Qt::red).rgb()) << "centred at its own size";
        tap(picture, QPoint(50, 50));
        EXPECT_FALSE(picture->m_bPictureChanged) << "the file did not load";
        EXPECT_EQ(picture->pixmap().size(), QSize(60, 40)) << "the old picture stays";
        ASSERT_EQ(chooser.asked.size(), 3u);
        EXPECT_EQ(chooser.asked[0].kind, compat::ui::FileDialogRequest::Kind::Open);
        EXPECT_TRUE(chooser.asked[0].filter.empty());
    }
    EXPECT_FALSE(picture->LoadPicture(u"/no/such/picture.png"));
    EXPECT_EQ(picture->pixmap().size(), QSize(60, 40));
    verdigo::test::grab(&owner, "picture-static-loaded");

    // Cleared: the default picture over the background, the prompt over it.
    picture->SetBackgroundPicture(solid(30, 20, Qt::darkGreen));
    // Set while a loaded picture is still shown; it comes into view once that picture is cleared.
    EXPECT_TRUE(picture->SetDefaultPicture(solid(20, 10, Qt::blue)));
    picture->ClearPicture();
    EXPECT_TRUE(picture->pixmap().isNull());
    const QImage cleared = rendered(picture);
    EXPECT_EQ(cleared.pixel(5, 5), QColor(Qt::darkGreen).rgb());
    // The default picture, 20 x 10, is centred at its own size in columns 95 to 114 and rows 73 to
    // 82, which hold this point. The corner point checked above lies outside it and shows the
    // background.
    EXPECT_EQ(cleared.pixel(105, 76), QColor(Qt::blue).rgb());
    EXPECT_FALSE(picture->SetDefaultPicture(QImage{}));
}

// A pipe chosen as the picture is refused at once, where the reader's open of
// it would hold the window until a writer came. One left waiting is given a
// writer long after, so the test fails instead of hanging.
TEST(SkinPictureStatic, APipeChosenAsThePictureIsRefusedAtOnce)
{
    const char* root = std::getenv("VERDIGO_ROOT");
    const auto pipe = std::filesystem::path(root ? root : ".") / "pipe.png";
    // Without a real pipe the load would fail simply because there is no file, and the test would
    // pass for the wrong reason.
    ASSERT_TRUE(verdigo::test::makeFifo(pipe));
    QWidget owner;
    auto* picture = new CSkinPictureStatic(&owner);
    {
        // Lives for the block around the load. If the reader does wait, the pipe gets its writer
        // after five seconds and the load returns.
        const verdigo::test::PipeWatchdog watchdog(pipe, std::chrono::seconds(5));
        EXPECT_FALSE(picture->LoadPicture(pipe.u16string()));
        // The failed load alone is not enough: a reader that waited until the watchdog stepped in
        // would fail as well.
        EXPECT_FALSE(watchdog.expired()) << "the picture's reader waited on the pipe";
    }
    EXPECT_TRUE(picture->pixmap().isNull());
}

TEST(SkinPictureStatic, TheSkinsPicturesAndTheExtraBitmapThatIsNotDrawn)
{
    ASSERT_TRUE(loadSkin());
    QWidget owner;
    owner.resize(230, 170);
    auto* picture = new CSkinPictureStatic(&owner);
    picture->setGeometry(10, 7, 210, 156);
    EXPECT_TRUE(picture->SetDefaultBitmap(3741));
    picture->SetBackgroundBitmap(3742);
    // Taken with the default and the background in place, so the extra bitmap is the one thing
    // that differs at the next comparison.
    const QImage before = rendered(picture);
    EXPECT_TRUE(picture->SetExtraBitmap(3713));
    EXPECT_TRUE(picture->HasExtraBitmap());
    EXPECT_EQ(rendered(picture), before) << "the extra bitmap is the owner's";
    EXPECT_FALSE(picture->SetExtraBitmap(1)) << "no such bitmap";
    // Unlike a failed LoadPicture, which keeps the old picture, a default bitmap that is not found
    // takes away the default set before. That is why it is set again ahead of the last grab.
    EXPECT_FALSE(picture->SetDefaultBitmap(1));
    EXPECT_FALSE(picture->HasDefaultPicture());
    picture->SetDefaultBitmap(3741);
    owner.show();
    verdigo::test::grab(&owner, "picture-static-default");
}

// Whether the button draws picture: every pixel of it but the magenta key,
// which shows what lies under the button.
::testing::AssertionResult wears(CxSkinButton& button, const QImage& picture)
{
    // A skin number that does not load gives a null image with no pixels to compare; without this
    // check the button would pass for any such number.
    if (picture.isNull())
        return ::testing::AssertionFailure() << "no such picture";
    // Drawn over cyan, so a key pixel counts as see-through only if cyan is found there. The
    // button must be at least as large as the picture, since each pixel of the picture is looked
    // up in it.
    const QImage shown = rendered(button.widget());
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb want = picture.pixel(x, y);
            if (want != kMagenta && shown.pixel(x, y) != want)
                return ::testing::AssertionFailure() << "differs at " << x << "," << y;
            if (want == kMagenta && shown.pixel(x, y) != QColor(Qt::cyan).rgb())
                return ::testing::AssertionFailure() << "the key is not see-through at " << x << "," << y;
        }
    }
    return ::testing::AssertionSuccess();
}

// A control 210 wide under nothing, created with the skin library set.
struct SkinnedControl
{
    // Declared first, so the skin is there before the control is created and goes away only after
    // the owner and its child control.
    test::SkinLibrary skin;
    test::PreviewOwner owner;
    CiControlCenter* control = nullptr;
    test::FakeBackend* player = nullptr;

    SkinnedControl()
    {
        owner.resize(230, 400);
        control = new CiControlCenter(&owner);
        // The rectangle is left, top, right, bottom: 220 - 10 = 210 columns, the width the button
        // places are worked out from.
        control->Create({10, 166, 220, 390}, &owner, 9276);
        control->SetSpeakerBitmap(3740);
        auto backend = std::make_unique<test::FakeBackend>();
        backend->duration = 90 * 10'000'000LL;
        // Taken before the move, as the control owns the backend from then on.
        player = backend.get();
        control->SetBackend(std::move(backend));
        const auto clip = framelens::test::workFolder() / "buttons.mp4";
        // The backend is a fake, but the clip has to be a real file: playing an item whose file is
        // gone ends in the failed state.
        framelens::test::makeClip(clip, {.frames = 10});
        control->SetItem({u"Holiday", u"My Videos", clip.u16string()});
        owner.show();
    }
};

TEST(PreviewControlSkin, ButtonsWearTheirFourLooksAtTheirPlaces)
{
    SkinnedControl stage;
    ASSERT_NE(g_hSkinInstance, nullptr);
    CiControlCenter* control = stage.control;
    // M is the middle of the control's 210 columns.
    constexpr int M = 105;
    const struct
    {
        const char* name;
        UINT id;
        UINT skin;
        QRect place;
    } buttons[] = {
        {"previous", kPreviousButtonId, 3724, QRect(QPoint(M - 51, 90), QPoint(M - 17 - 1, 109 - 1))},
        {"play", kPlayButtonId, kPlaySkin, QRect(QPoint(M - 17, 90), QPoint(M + 17 - 1, 109 - 1))},
        {"next", kNextButtonId, 3720, QRect(QPoint(M + 17, 90), QPoint(M + 51 - 1, 109 - 1))},
    };
    // Each look drawn in turn: the skinned button's order is normal, down,
    // over, disabled.
    const struct
    {
        const char* name;
        UINT offset;
        // Each look is undone after its check, so the next one starts from the normal button. The
        // button is passed in, so the same four pairs serve all three buttons.
        std::function<void(CxSkinButton&)> set, reset;
    } looks[] = {
        {"normal", 0, [](CxSkinButton&) {}, [](CxSkinButton&) {}},
        {"down", 1, [](CxSkinButton& b) { b.control()->setDown(true); },
            [](CxSkinButton& b) { b.control()->setDown(false); }},
        {"over", 2,
            [](CxSkinButton& b) {
                QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
                QCoreApplication::sendEvent(b.widget(), &enter);
            },
            [](CxSkinButton& b) {
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(b.widget(), &leave);
            }},
        {"disabled", 3, [](CxSkinButton& b) { b.EnableWindow(FALSE); }, [](CxSkinButton& b) { b.EnableWindow(TRUE); }},
    };
    for (const auto& c : buttons) {
        SCOPED_TRACE(c.name);
        CxSkinButton* button = control->Button(c.id);
        ASSERT_NE(button, nullptr);
        // The control must be reachable by its id as a child window too, and both ways have to
        // lead to the same widget.
        EXPECT_EQ(compat::ui::findControl(control, c.id), button->widget());
        EXPECT_EQ(button->widget()->geometry(), c.place);
        EXPECT_EQ(button->GetBmpWidth(), 34);
        EXPECT_EQ(button->GetBtnHeight(), 19);
        // No caption over the picture and no tip: the picture says it all.
        EXPECT_TRUE(button->GetWindowText().empty());
        EXPECT_TRUE(button->widget()->toolTip().isEmpty());
        EXPECT_TRUE(button->IsWindowEnabled());
        for (const auto& look : looks) {
            SCOPED_TRACE(look.name);
            look.set(*button);
            // The four looks have consecutive numbers from the button's base, so the previous
            // button's over look is 3724 + 2 = 3726. A change in the order of looks has to be made
            // here as well.
            EXPECT_TRUE(wears(*button, skinPicture(c.skin + look.offset)));
            look.reset(*button);
        }
    }
    // The seek slider has an id in the same control but is no button, so the lookup gives null and
    // not a wrong type.
    EXPECT_EQ(control->Button(kSeekSliderId), nullptr);
    verdigo::test::grab(&stage.owner, "buttons-idle");
}

TEST(PreviewControlSkin, ThePlayButtonWearsPauseWhilePlayingAndPlayOtherwise)
{
    SkinnedControl stage;
    CiControlCenter* control = stage.control;
    CxSkinButton& play = *control->Button(kPlayButtonId);
    // If the two pictures were the same, the looks checked below could not tell play from pause.
    ASSERT_FALSE(skinPicture(kPlaySkin) == skinPicture(kPauseSkin));
    // Returns a step to run later. The control and the id are captured by value because the inner
    // function outlives this call's argument.
    auto click = [&](UINT id) { return [control, id] { control->Button(id)->control()->click(); }; };
    const struct
    {
        const char* name;
        std::function<void()> act;
        int state;
        // The steps form one sequence and each starts where the last one ended, so they cannot be
        // reordered or left out on their own. Before the first play the state is already
        // PLAY_ST_FAILED, with the play picture shown. Next and previous stop the player and leave
        // it idle; another press is needed to play.
        UINT skin;
    } steps[] = {
        {"before a play", [] {}, PLAY_ST_FAILED, kPlaySkin},
        {"play", click(kPlayButtonId), PLAY_ST_PLAYING, kPauseSkin},
        {"pause", click(kPlayButtonId), PLAY_ST_PAUSED, kPlaySkin},
        {"resume", click(kPlayButtonId), PLAY_ST_PLAYING, kPauseSkin},
        {"stop", [control] { control->Stop(); }, PLAY_ST_IDLE, kPlaySkin},
        {"play again", click(kPlayButtonId), PLAY_ST_PLAYING, kPauseSkin},
        {"next", click(kNextButtonId), PLAY_ST_IDLE, kPlaySkin},
        {"play the next", click(kPlayButtonId), PLAY_ST_PLAYING, kPauseSkin},
        {"previous", click(kPreviousButtonId), PLAY_ST_IDLE, kPlaySkin},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(control->State(), step.state);
        EXPECT_EQ(control->PlayButtonSkin(), step.skin);
        // Checks the pixels as well as the number above, since the number could change without the
        // button being redrawn.
        EXPECT_TRUE(wears(play, skinPicture(step.skin)));
        // Only the plays before the first next are grabbed; the later ones would look the same.
        if (step.state == PLAY_ST_PLAYING && stage.owner.nexts.empty())
            verdigo::test::grab(&stage.owner, "buttons-playing");
    }
    EXPECT_EQ(stage.owner.nexts, (std::vector<int>{0, 1})) << "next, then previous";

    // A load that fails (the file went) gives the play button back.
    play.EnableWindow(FALSE);
    // gone.mp4 is never made, so the load fails on a file that is not there.
    control->SetItem({u"Holiday", u"My Videos", (framelens::test::workFolder() / "gone.mp4").u16string()});
    control->OnButtonPlay();
    EXPECT_EQ(control->State(), PLAY_ST_FAILED);
    EXPECT_TRUE(play.IsWindowEnabled());
    EXPECT_EQ(control->PlayButtonSkin(), kPlaySkin);
}

TEST(PreviewControlSkin, TheGroundAndTheSpeakerAreTheSkins)
{
    SkinnedControl stage;
    CiControlCenter* control = stage.control;
    ASSERT_TRUE(control->HasBackground());
    ASSERT_TRUE(control->HasSpeaker());
    const QImage ground = compat::ui::loadImage(3715).convertToFormat(QImage::Format_RGB32);
    const QImage speaker = compat::ui::loadImage(3740).convertToFormat(QImage::Format_RGB32);
    // The speaker's size is fixed here because the loops below look up the area from (15, 59) to
    // (25, 69) in the control.
    ASSERT_EQ(speaker.size(), QSize(11, 11));
    const QImage shown = rendered(control);
    // The left strip keeps its 10 columns down the whole height, the rest
    // of the ground is stretched over the remaining width.
    EXPECT_EQ(shown.pixel(3, shown.height() - 2), ground.pixel(3, ground.height() / 2));
    // Column 150 lies well inside the stretched part, which starts at column 10. The same pixel
    // serves below as the ground's colour around the speaker.
    EXPECT_EQ(shown.pixel(150, 20), ground.pixel(ground.width() * 3 / 4, 20));
    // The speaker at (15, 59): its dark pixels drawn, its white ones the ground's.
    int inked = 0, keyed = 0;
    for (int y = 0; y < speaker.height(); ++y) {
        for (int x = 0; x < speaker.width(); ++x) {
            const QRgb pixel = speaker.pixel(x, y);
            // White is the speaker's key colour, in contrast to the magenta of the buttons. Light
            // greys that are neither white nor below 128 are left unchecked.
            if (pixel == 0xFFFFFFFF) {
                ++keyed;
                EXPECT_EQ(shown.pixel(15 + x, 59 + y), shown.pixel(150, 20)) << x << "," << y;
            } else if (qGray(pixel) < 128) {
                ++inked;
                EXPECT_EQ(shown.pixel(15 + x, 59 + y), pixel) << x << "," << y;
            }
        }
    }
    // Both counts must be above zero, or the loops could have run through without comparing a
    // single pixel of that kind.
    EXPECT_GT(inked, 0);
    EXPECT_GT(keyed, 0);
}

TEST(PreviewControlSkin, SlidersAndPanelWearTheSkin)
{
    ASSERT_TRUE(loadSkin());
    test::SkinLibrary buttons;
    const auto clip = framelens::test::workFolder() / "skinned.mp4";
    framelens::test::makeClip(clip, {.frames = 10});
    QWidget owner;
    owner.resize(230, 400);
    auto* picture = new CSkinPictureStatic(&owner);
    picture->setGeometry(10, 10, 210, 156);
    picture->SetDefaultBitmap(3741);
    picture->SetBackgroundBitmap(3742);
    auto* control = new CiControlCenter(&owner);
    // Created without an owner to notify, unlike in the other tests here, so the control must
    // manage with null.
    control->Create({10, 166, 220, 390}, nullptr, 9276);
    control->SetSpeakerBitmap(3740);
    // The control shows its failure picture in this widget, which the end of the test relies on.
    control->SetHostPicture(picture);
    auto backend = std::make_unique<test::FakeBackend>();
    backend->duration = 90 * 10'000'000LL;
    test::FakeBackend* player = backend.get();
    control->SetBackend(std::move(backend));
    control->SetItem({u"Holiday", u"My Videos", clip.u16string()});
    owner.show();

    auto* seek = dynamic_cast<CPreviewSeekSlider*>(compat::ui::findControl(control, kSeekSliderId));
    auto* volume = dynamic_cast<CVolumeSlider*>(compat::ui::findControl(control, kVolumeSliderId));
    auto* info = dynamic_cast<CPlayerInfoPanel*>(compat::ui::findControl(control, kInfoPanelId));
    // findControl gives a plain widget, so the casts check that each id belongs to the expected
    // class. All three are needed further down, hence the ASSERT.
    ASSERT_TRUE(seek && volume && info);
    ASSERT_NE(seek->Thumb(), nullptr);
    EXPECT_EQ(seek->Thumb()->size(), QSize(11, 11));
    ASSERT_NE(seek->Thumb()->Bitmap(), nullptr);
    EXPECT_EQ(seek->Thumb()->Bitmap()->FrameCount(), 3) << "normal, hover and pressed";
    EXPECT_TRUE(info->HasBackground());
    // 210 - 48 - 43 = 119 columns by 14 rows, the size the bare slider above is tested with, so
    // its channel limits hold here too.
    EXPECT_EQ(seek->geometry(), QRect(43, 35, 210 - 48 - 43, 14));
    // The skin's cursor over the channel, the arrow beside it.
    sendMouse(seek, QEvent::MouseMove, QPoint(40, 7));
    EXPECT_EQ(seek->cursor().shape(), Qt::BitmapCursor);
    sendMouse(seek, QEvent::MouseMove, QPoint(1, 7));
    EXPECT_EQ(seek->cursor().shape(), Qt::ArrowCursor);

    control->OnButtonPlay();
    ASSERT_EQ(control->State(), PLAY_ST_PLAYING);
    // The fake player does not advance by itself: its position and status are set by hand, and the
    // tick is called directly so the control takes them over without waiting for the timer.
    player->position = 30 * 10'000'000LL;
    player->status = kBackendPlaying;
    control->Core()->OnTick();
    seek->SetPos(30);
    volume->SetOwnValue(static_cast<std::uint32_t>(SliderValueForVolume(70)));
    verdigo::test::grab(&owner, "control-skinned");

    // The volume the user sets reaches the player on the next tick.
    player->calls.clear();
    // One pixel short of the right end gives a volume just under full: above 95 by the slider's
    // own value, and 99 as it reaches the player.
    tap(volume, QPoint(volume->RightEnd() - 1, 5));
    EXPECT_GT(VolumeForSliderValue(static_cast<int>(volume->GetOwnValue())), 95);
    // Setting the slider does not call the player. The control's timer picks the value up, so the
    // event loop has to run until the call appears.
    EXPECT_TRUE(verdigo::test::pumpUntil(
        [&] { return std::find(player->calls.begin(), player->calls.end(), "volume 99") != player->calls.end(); }));

    // A failed video shows the skin's picture for it.
    verdigo::test::FakeMessageBox boxes({IDOK});
    control->WindowProc(0x703, static_cast<WPARAM>(0x80004005u), 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    // 3741 is the number the test set as the default picture, but here it has to be in the pixmap
    // itself, put there by the control through the host picture.
    EXPECT_EQ(picture->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
        compat::ui::loadImage(3741).convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(picture->HasDefaultPicture());
    verdigo::test::grab(&owner, "control-skinned-failed");
}

} // namespace
