/*
 * Checks a picture button, from the timing of its animation frames up to what it paints and how
 * often. AnimationFrames is tested by itself with plain numbers; the button tests then create a
 * real widget in a parent window, feed it pictures, and read its state or the pixels of a grab.
 * Animation tests run the event loop through pumpUntil() until the frame changes they wait for
 * have happened, so they last as long as the real delays. Bitmaps handed to the button are deleted
 * straight after the call that takes them.
 */
#include "compat/trellis/AnimationFrames.h"
#include "compat/trellis/CxSkinButton.h"
#include "compat/trellis/tests/TrellisTestSupport.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using compat::trellis::AnimationFrames;
using verdigo::test::TestParent;
using verdigo::test::TestSkin;

namespace {

TEST(AnimationFrames, DelaysAndWrapping)
{
    const AnimationFrames frames({50, 0, -5, 200});
    struct Case
    {
        // Indexes are taken around the four frames in both directions: 9 becomes 1, and -1 becomes
        // 3, the last frame. A plain % would not do for the second, as it gives -1 in C++.
        int frame;
        int delay;
        int next;
    } cases[] = {
        {0, 50, 1},
        {1, 100, 2}, // a delay of 0 plays as 100 ms
        {2, 100, 3}, // so does a negative one
        {3, 200, 0}, // the last frame wraps to the first
        {4, 50, 1}, // an index past the end wraps
        {9, 100, 2},
        {-1, 200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(frames.delayOf(c.frame), c.delay);
        EXPECT_EQ(frames.next(c.frame), c.next);
    }
}

TEST(AnimationFrames, FrameOnAFakeClock)
{
    // With the delay of 0 played as 100, one round lasts 50 + 100 + 200 = 350 ms: frame 0 runs
    // from 0 to 49, frame 1 from 50 to 149, frame 2 from 150 to 349. The entry 350 * 10 + 60 is
    // ten whole rounds plus 60 ms, so frame 1. A time before the start gives frame 0.
    const AnimationFrames frames({50, 0, 200});
    const std::pair<std::int64_t, int> cases[]
        = {{0, 0}, {49, 0}, {50, 1}, {149, 1}, {150, 2}, {349, 2}, {350, 0}, {400, 1}, {350 * 10 + 60, 1}, {-3, 0}};
    for (const auto& [elapsed, frame] : cases) {
        SCOPED_TRACE(elapsed);
        EXPECT_EQ(frames.frameAt(elapsed), frame);
    }
    // With no frames there is no round to divide by; both answers must be 0.
    EXPECT_EQ(AnimationFrames().frameAt(500), 0);
    EXPECT_EQ(AnimationFrames().next(3), 0);
}

class SkinButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent.resize(200, 80);
        ASSERT_TRUE(button.Create(u"New", verdigo::test::kChildVisible, RECT{10, 10, 56, 54}, &parent, 4200));
        parent.show();
    }

    QPushButton* widget() { return qobject_cast<QPushButton*>(button.widget()); }
    // Three frames of one colour each (normal, over, down), of delay 0.
    bool setThreeFrames()
    {
        std::vector<HBITMAP> owned;
        std::vector<ANIMATE_SKIN_FRAME> frames;
        for (QRgb colour : {TestSkin::kNormal, TestSkin::kOver, TestSkin::kDown}) {
            owned.push_back(CreateBitmapFromImage(TestSkin::solid(46, 32, colour)));
            frames.push_back({owned.back(), 0});
        }
        // The first frame also serves as the normal picture, the one shown while the animation is
        // off.
        const bool set = button.SetAnimateSkin(frames, frames[0].hBitmap, nullptr, nullptr, nullptr);
        for (HBITMAP b : owned)
            DeleteObject(b); // the button keeps copies
        return set;
    }
    // The events are sent straight to the widget and handled before sendEvent returns, so the real
    // pointer need not be moved and no event loop has to run.
    void hover(bool on)
    {
        if (on) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QCoreApplication::sendEvent(widget(), &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(widget(), &leave);
        }
    }

    TestSkin skin;
    TestParent parent;
    CxSkinButton button;
};

// Which widgets paint, once per paint event.
class PaintCount : public QObject
{
public:
    // Installed on the application, the filter sees the events of all widgets, so it can tell a
    // repaint of the parent from one of the button.
    PaintCount() { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintCount() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            seen.insert(watched);
        return false;
    }
    // A multiset keeps one entry for each paint, so count(widget) is the number of times that
    // widget painted.
    std::multiset<const QObject*> seen;
};

TEST_F(SkinButtonTest, SizesFollowTheStateAndCaptionPictures)
{
    ASSERT_TRUE(button.SetSkin(skin.module(), 4101, 4104, 4102, 4103, 0, 0, 0, 0, 0, 4031, 4030, 4028, 4029, 0));
    EXPECT_EQ(button.GetBmpWidth(), 46);
    EXPECT_EQ(button.GetBtnWidth(), 46);
    EXPECT_EQ(button.GetBtnHeight(), 44);
}

TEST_F(SkinButtonTest, DrawsThePictureOfEachState)
{
    // Magenta is the colour treated as see-through; its value reads the same in red-green-blue and
    // blue-green-red order.
    button.SetTransparentBG(0xFF00FF);
    ASSERT_TRUE(button.SetSkin(skin.module(), 4101, 4104, 4102, 4103, 0, 0, 0, 0, 0, 4031, 4030, 4028, 4029, 0));
    HBITMAP bar = CreateBitmapFromImage(TestSkin::barPicture());
    // Takes the 46 by 44 piece of the bar that starts at (0, 6), so the button's pixel (0, 0) has
    // to match the bar's pixel (0, 6).
    ASSERT_TRUE(button.PrepareTransBtnBmp(bar, 0, 6, 46, 44));
    DeleteObject(bar);
    button.SetToolTipText(u"New Contact");
    button.SetCommentText(u"New Contact", u"Contacts", 0x04CD, parent.GetSafeHwnd());
    EXPECT_EQ(widget()->toolTip(), QStringLiteral("<b>New Contact</b><br>Contacts"));

    struct Case
    {
        const char* name;
        std::function<void()> enter;
        CxSkinButton::State state;
        QRgb probe; // the state picture's colour at its centre
    };
    const Case cases[] = {
        {"normal", [] {}, CxSkinButton::Normal, TestSkin::kNormal},
        {"hover", [&] { hover(true); }, CxSkinButton::Over, TestSkin::kOver},
        {"pressed", [&] { widget()->setDown(true); }, CxSkinButton::Down, TestSkin::kDown},
        {"disabled", [&] { button.EnableWindow(FALSE); }, CxSkinButton::Disabled, TestSkin::kDisabled},
        {"checked",
            [&] {
                // This style change is not undone by the reset at the top of the loop, and a case
                // placed after this one would inherit it.
                button.ModifyStyle(0, 3);
                button.SetCheck(1);
            },
            CxSkinButton::Down, TestSkin::kDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a released, enabled, unchecked button without the pointer;
        // otherwise the state of the case before would show through.
        hover(false);
        widget()->setDown(false);
        button.EnableWindow(TRUE);
        button.SetCheck(0);
        c.enter();
        EXPECT_EQ(button.drawState(), c.state);
        const QImage shot = widget()->grab().toImage();
        EXPECT_EQ(shot.pixel(23, 16), c.probe);
        // The magenta corner shows the bar background, never magenta.
        EXPECT_EQ(shot.pixel(0, 0), TestSkin::barPicture().pixel(0, 6));
        verdigo::test::grab(widget(), std::string("skin-button-") + c.name);
    }
}

TEST_F(SkinButtonTest, ClickNotifiesTheParent)
{
    ASSERT_TRUE(button.SetSkin(skin.module(), 4101, 4104, 4102, 4103));
    verdigo::test::click(widget());
    ASSERT_EQ(parent.commands.size(), 1u);
    EXPECT_EQ(parent.commands[0], (std::pair<UINT, UINT>{4200, 0})); // BN_CLICKED
}

// Where a grab differs from the plain face: the words' box and the darkest
// ink (its lightness).
struct Ink
{
    QRect box;
    int darkest = 255;
};

Ink inkOn(const QImage& shot, QRgb face)
{
    Ink ink;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            if ((pixel & 0xFFFFFF) == (face & 0xFFFFFF))
                continue;
            // Uniting a null box with one pixel gives that pixel, so the box starts at the first
            // difference and stays null when nothing was drawn.
            ink.box |= QRect(x, y, 1, 1);
            ink.darkest = std::min(ink.darkest, QColor(pixel).lightness());
        }
    return ink;
}

// A face made without words: the button writes its own text on it only when
// asked, centred, in its font, sunk by a pixel when pressed and greyed when
// disabled; a changed text shows at once.
TEST_F(SkinButtonTest, WritesItsOwnTextOnAFaceWhenAsked)
{
    constexpr QRgb kFace = 0xFFF4F4F4;
    ASSERT_TRUE(skin.add(4900, TestSkin::solid(78, 23, kFace)));
    button.MoveWindow(10, 10, 78, 23);
    // The pressed and disabled grabs are measured against kFace too, so the test relies on this
    // one face being drawn in those states as well.
    ASSERT_TRUE(button.SetSkin(skin.module(), 4900, 4900, 0, 0));
    button.SetWindowText(u"Continue");
    EXPECT_FALSE(button.GetDrawText());
    EXPECT_TRUE(inkOn(widget()->grab().toImage(), kFace).box.isNull()) << "text drawn without being asked";

    button.SetDrawText(TRUE);
    EXPECT_TRUE(button.GetDrawText());
    const Ink normal = inkOn(widget()->grab().toImage(), kFace);
    verdigo::test::grab(widget(), "skin-button-text");
    ASSERT_FALSE(normal.box.isNull());
    EXPECT_LT(normal.darkest, 100);
    // Inside the face, centred on it within a pixel or two, and as wide as
    // the button's font makes the word.
    EXPECT_TRUE(QRect(0, 0, 78, 23).contains(normal.box));
    // The left margin is compared with the right one, 77 being the last column, and likewise top
    // with bottom, 22 being the last row. A box from 12 to 65 has margins of 12 and 77 - 65 = 12.
    EXPECT_LE(std::abs(normal.box.left() - (77 - normal.box.right())), 2);
    EXPECT_LE(std::abs(normal.box.top() - (22 - normal.box.bottom())), 2);
    const int wordWidth = widget()->fontMetrics().boundingRect(QStringLiteral("Continue")).width();
    EXPECT_LE(std::abs(normal.box.width() - wordWidth), 3);

    widget()->setDown(true);
    const Ink pressed = inkOn(widget()->grab().toImage(), kFace);
    EXPECT_EQ(pressed.box, normal.box.translated(1, 1));
    widget()->setDown(false);

    button.EnableWindow(FALSE);
    const Ink disabled = inkOn(widget()->grab().toImage(), kFace);
    verdigo::test::grab(widget(), "skin-button-text-disabled");
    EXPECT_EQ(disabled.box.size(), normal.box.size());
    EXPECT_GT(disabled.darkest, normal.darkest + 40) << "disabled text is not greyed";
    button.EnableWindow(TRUE);

    button.SetWindowText(u"Pause");
    const Ink shorter = inkOn(widget()->grab().toImage(), kFace);
    EXPECT_LT(shorter.box.width(), normal.box.width());

    button.SetDrawText(FALSE);
    EXPECT_TRUE(inkOn(widget()->grab().toImage(), kFace).box.isNull());
}

TEST_F(SkinButtonTest, MissingPicturesFallBackToPlainDrawing)
{
    // Neither unknown picture ids nor a null module may leave half a skin behind: the width stays
    // 0 and a repaint has to cope without pictures.
    EXPECT_FALSE(button.SetSkin(skin.module(), 9991, 9992, 9993, 9994));
    EXPECT_FALSE(button.SetSkin(nullptr, 4101, 4104, 4102, 4103));
    widget()->repaint();
    EXPECT_EQ(button.GetBmpWidth(), 0);
    verdigo::test::grab(widget(), "skin-button-missing");
}

TEST_F(SkinButtonTest, AnimatesItsFramesAndWraps)
{
    ASSERT_TRUE(setThreeFrames());
    EXPECT_FALSE(button.IsAnimating());
    button.EnableAnimation(TRUE);
    EXPECT_EQ(button.animationFrameCount(), 3);
    // Frames of delay 0 play at 100 ms: all three show, then frame 0 again.
    std::vector<int> seen{button.animationFrame()};
    // Each change is noted as the loop sees it. That gives the full sequence only while the
    // condition is tested more often than every 100 ms; the fourth entry shows the wrap from 2 to
    // 0.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] {
        if (button.animationFrame() != seen.back())
            seen.push_back(button.animationFrame());
        return seen.size() >= 4;
    }));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0}));
    button.EnableAnimation(FALSE);
    EXPECT_FALSE(button.IsAnimating());
}

// A frame paints in the tick that shows it. A posted update would wake the
// loop a second time for every frame of an animation that runs all session.
TEST_F(SkinButtonTest, EachFramePaintsInTheTickThatShowsIt)
{
    ASSERT_TRUE(setThreeFrames());
    button.EnableAnimation(TRUE);
    // Starting the watch while frame 1 is shown makes frame 2 the first one it records, which is
    // where the (2 + i) % 3 below comes from: 2, 0, 1.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return button.animationFrame() == 1; }));

    // Finds the frame timer by its ticks and listens after the button does:
    // at the end of each tick, which frame has the button painted last?
    struct Watch : QObject
    {
        Watch(QObject* button, const CxSkinButton& skin)
            : button(button)
            , skin(skin)
        {
            QCoreApplication::instance()->installEventFilter(this);
        }
        ~Watch() override { QCoreApplication::instance()->removeEventFilter(this); }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // The filter runs before the button handles the paint, and notes the frame that the
            // button is about to draw.
            if (event->type() == QEvent::Paint && watched == button)
                lastPainted = skin.animationFrame();
            auto* timer = qobject_cast<QTimer*>(watched);
            // Delay 0 plays at 100 ms, so the frame timer is taken to be the repeating one with
            // that interval.
            if (event->type() == QEvent::Timer && timer && !timer->isSingleShot() && timer->interval() == 100
                && timer != frameTimer) {
                frameTimer = timer;
                // Slots run in the order they were connected. The button connected first, so by
                // the time this lambda runs it has changed the frame and, if it paints at once,
                // painted it too. Connecting from within the filter also catches the very tick
                // that revealed the timer.
                QObject::connect(timer, &QTimer::timeout, this, [this] {
                    ticks.push_back({skin.animationFrame(), lastPainted});
                });
            }
            return false;
        }
        QObject* button;
        const CxSkinButton& skin;
        QTimer* frameTimer = nullptr;
        int lastPainted = -1;
        std::vector<std::pair<int, int>> ticks; // shown, painted
    } watch(widget(), button);
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return watch.ticks.size() >= 3; }));
    for (std::size_t i = 0; i < watch.ticks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(watch.ticks[i].first, static_cast<int>((2 + i) % 3));
        EXPECT_EQ(watch.ticks[i].second, watch.ticks[i].first) << "painted by the end of its tick";
    }
    const QRgb colours[] = {TestSkin::kNormal, TestSkin::kOver, TestSkin::kDown};
    EXPECT_EQ(widget()->grab().toImage().pixel(23, 16), colours[button.animationFrame()]);
    button.EnableAnimation(FALSE);
}

// Frames given on demand: the first shows at once, each other one is made
// when the animation first reaches it and never again; a frame that cannot
// be made ends the animation before it, as if it had never been listed.
TEST_F(SkinButtonTest, FramesGivenOnDemandAreMadeWhenTheAnimationReachesThem)
{
    const QRgb colours[] = {TestSkin::kNormal, TestSkin::kOver, TestSkin::kDown};
    struct Case
    {
        const char* name;
        int failsAt; // the frame the maker cannot make, or -1
        std::vector<int> shown;
        int framesAfter;
    };
    const Case cases[] = {
        {"every frame made", -1, {0, 1, 2, 0, 1}, 3},
        {"frame 2 cannot be made", 2, {0, 1, 0, 1, 0}, 2},
        {"frame 1 cannot be made", 1, {0}, 1},
    };
    // A background that covers the button, as the sidebar logo has: it
    // alone tells that the button paints opaque (without it the button
    // makes every frame to know).
    HBITMAP background = CreateBitmapFromImage(TestSkin::solid(46, 44, TestSkin::kDisabled));
    // The background's colour is none of the three frame colours, so a frame that was not painted
    // would show in the pixel checks.
    ASSERT_TRUE(button.PrepareTransBtnBmp(background, 0, 0, 46, 44));
    DeleteObject(background);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> asked;
        HBITMAP first = CreateBitmapFromImage(TestSkin::solid(46, 44, colours[0]));
        // The delays alone tell the button that there are three frames; two of the pictures are
        // still unmade. The maker writes to asked, a local of this loop, so the animation has to
        // be stopped before the round ends.
        ASSERT_TRUE(button.SetAnimateSkinOnDemand(first, {0, 150, 0}, [&](int k) {
            asked.push_back(k);
            return k == c.failsAt ? QImage() : TestSkin::solid(46, 44, colours[k]);
        }));
        DeleteObject(first); // the button keeps its copy
        EXPECT_EQ(button.animationFrameCount(), 3);
        EXPECT_EQ(button.animationFrameDelay(1), 150);
        EXPECT_EQ(button.animationFramesMade(), 1);
        EXPECT_EQ(button.GetBmpWidth(), 46);
        button.EnableAnimation(TRUE);
        widget()->repaint();
        EXPECT_TRUE(asked.empty()) << "the first paint makes nothing";

        // Each frame as painted: made before it shows, in order, once.
        std::vector<int> shown{button.animationFrame()};
        std::vector<QRgb> painted{widget()->grab().toImage().pixel(23, 22)};
        const int lastAsked = c.failsAt < 0 ? 2 : c.failsAt;
        ASSERT_TRUE(verdigo::test::pumpUntil([&] {
            if (button.animationFrame() != shown.back()) {
                shown.push_back(button.animationFrame());
                painted.push_back(widget()->grab().toImage().pixel(23, 22));
            }
            // When frame 1 fails, shown is complete from the start with just {0}; waiting for the
            // last request as well keeps the loop running until the failure has happened.
            return shown.size() >= c.shown.size() && !asked.empty() && asked.back() == lastAsked;
        }));
        EXPECT_EQ(shown, c.shown);
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(painted[i], colours[shown[i]]) << "step " << i;
        EXPECT_EQ(button.animationFrameCount(), c.framesAfter);
        EXPECT_EQ(button.animationFramesMade(), c.framesAfter);
        std::vector<int> expectedAsks;
        // Frame 0 came as a bitmap, so requests begin at 1. Neither a second round nor a failed
        // frame may add another.
        for (int k = 1; k <= lastAsked; ++k)
            expectedAsks.push_back(k);
        EXPECT_EQ(asked, expectedAsks);
        EXPECT_EQ(button.IsAnimating(), TRUE);
        button.EnableAnimation(FALSE);
    }
}

TEST_F(SkinButtonTest, GifFramesAndABrokenGif)
{
    EXPECT_TRUE(button.SetAnimateSkinFromGif(TestSkin::twoFrameGif(), 0xFFFFFF));
    EXPECT_EQ(button.animationFrameCount(), 2);

    // A button of its own, because the first one already holds good frames that would animate.
    CxSkinButton broken;
    ASSERT_TRUE(broken.Create(u"", verdigo::test::kChildVisible, RECT{60, 10, 106, 54}, &parent, 4201));
    verdigo::test::LogCapture log;
    // Twelve bytes end inside the opening header fields of a GIF, before the first picture.
    const QByteArray damaged = TestSkin::twoFrameGif().left(12);
    EXPECT_FALSE(broken.SetAnimateSkinFromGif(damaged, 0xFFFFFF));
    EXPECT_FALSE(broken.SetAnimateSkinFromGif(damaged, 0xFFFFFF));
    EXPECT_EQ(log.count("does not decode"), 1) << "reported once";
    broken.EnableAnimation(TRUE);
    EXPECT_FALSE(broken.IsAnimating());
    broken.widget()->repaint();
}

TEST_F(SkinButtonTest, PicturesThatCoverItLetAFrameStepRepaintTheButtonAlone)
{
    const QImage cover = TestSkin::solid(46, 44, TestSkin::kNormal);
    QImage keyedCorner = cover;
    // No key colour is set on these buttons, so this relies on magenta being the one they start
    // with.
    keyedCorner.setPixel(0, 0, qRgb(255, 0, 255));
    // 32 rows on a button of 44 leave 12 rows uncovered.
    const QImage small = TestSkin::solid(46, 32, TestSkin::kNormal);
    const struct
    {
        const char* name;
        QImage frame;
        bool animate;
        bool background;
        bool opaque;
    } cases[] = {
        {"frames that cover it", cover, true, false, true},
        {"a key-colour pixel shows what is below", keyedCorner, true, false, false},
        {"frames smaller than the button", small, true, false, false},
        {"a background that covers it under small frames", small, true, true, true},
        {"held still on a normal picture that covers it", cover, false, false, true},
    };
    UINT id = 4300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CxSkinButton b;
        ASSERT_TRUE(b.Create(u"", verdigo::test::kChildVisible, RECT{60, 10, 106, 54}, &parent, ++id));
        HBITMAP picture = CreateBitmapFromImage(c.frame);
        const std::vector<ANIMATE_SKIN_FRAME> frames{{picture, 0}, {picture, 0}};
        ASSERT_TRUE(b.SetAnimateSkin(frames, picture, nullptr, nullptr, nullptr));
        DeleteObject(picture);
        if (c.background) {
            HBITMAP bar = CreateBitmapFromImage(TestSkin::barPicture());
            ASSERT_TRUE(b.PrepareTransBtnBmp(bar, 0, 6, 46, 44));
            DeleteObject(bar);
        }
        b.EnableAnimation(c.animate ? TRUE : FALSE);
        // With this attribute Qt takes the widget to paint all of its pixels and need not draw the
        // parent behind it first. Setting it wrongly would leave old pixels in the uncovered
        // parts.
        EXPECT_EQ(b.widget()->testAttribute(Qt::WA_OpaquePaintEvent), c.opaque);
    }
    // State pictures with captions under them never cover it.
    ASSERT_TRUE(button.SetSkin(skin.module(), 4101, 4104, 4102, 4103, 0, 0, 0, 0, 0, 4031, 4030, 4028, 4029, 0));
    EXPECT_FALSE(widget()->testAttribute(Qt::WA_OpaquePaintEvent));

    // Frames that cover it: the steps repaint the button, never the parent.
    CxSkinButton pulse;
    ASSERT_TRUE(pulse.Create(u"", verdigo::test::kChildVisible, RECT{110, 10, 156, 54}, &parent, 4399));
    HBITMAP picture = CreateBitmapFromImage(cover);
    ASSERT_TRUE(pulse.SetAnimateSkin({{picture, 0}, {picture, 0}}, picture, nullptr, nullptr, nullptr));
    DeleteObject(picture);
    PaintCount count;
    // Lets the paints owed to the set-up above run out before the count is cleared; otherwise a
    // late paint of the parent would be blamed on the animation.
    for (int round = 0; round < 10; ++round)
        QCoreApplication::processEvents();
    count.seen.clear();
    pulse.EnableAnimation(TRUE);
    for (int step = 0; step < 2; ++step) {
        const int shown = pulse.animationFrame();
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return pulse.animationFrame() != shown; }));
    }
    // Unless two paints of the button were seen first, a count of zero for the parent would prove
    // nothing.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return count.seen.count(pulse.widget()) >= 2; }));
    EXPECT_EQ(count.seen.count(&parent), 0);
}

} // namespace
