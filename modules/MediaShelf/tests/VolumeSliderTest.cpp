// The volume slider the music player bar and the video preview share: the
// value under presses and drags in each player's look, the mute box, the
// drawn thumb without pictures, and both players' sliders in the skin.
#include "modules/MediaShelf/skin/VolumeSlider.h"

#include "compat/win/Modules.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using mediashelf::CVolumeSlider;
using mediashelf::VolumeSliderLook;
using verdigo::test::sendMouse;
using verdigo::test::tap;

constexpr VolumeSliderLook kPlayerBar{};
constexpr VolumeSliderLook kPreview{.beforeFromChannel = true, .halfOpenChannel = true, .endsApplyOnRelease = true};

QImage solid(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// What the widget paints over a backdrop of one colour.
QImage rendered(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::cyan);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A slider 131 x 11 with a 9 x 11 thumb: channel 6 to 125.
struct VolumeBar
{
    QWidget window;
    CVolumeSlider* slider;

    explicit VolumeBar(VolumeSliderLook look, bool muteBox = false)
        : slider(new CVolumeSlider(&window, look))
    {
        window.resize(160, 20);
        slider->setGeometry(5, 5, 131, 11);
        slider->SetPictures(solid(9, 11, Qt::white), muteBox ? solid(20, 11, Qt::black) : QImage(),
            solid(50, 4, Qt::blue), solid(50, 4, Qt::gray), solid(16, 11, Qt::lightGray));
        window.show();
    }
};

TEST(VolumeSlider, PressesPutTheThumbAndTheValueInEachPlayersChannel)
{
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "player bar");
        VolumeBar bar(preview ? kPreview : kPlayerBar);
        EXPECT_EQ(bar.slider->LeftEnd(), 6);
        EXPECT_EQ(bar.slider->RightEnd(), 125);
        bar.slider->SetOwnValue(32767);
        EXPECT_EQ(bar.slider->ThumbX(), 6 + 59);
        bar.slider->SetOwnValue(70000);
        EXPECT_EQ(bar.slider->GetOwnValue(), CVolumeSlider::kMaximum) << "held to the range";

        struct Case
        {
            int x;
            long value; // -1: unchanged
        } cases[] = {
            {6, 0},
            {30, 13217},
            {124, 64984},
            // On the thumb (61 to 67): it drags, and let go the value is
            // the thumb's place.
            {64, 32492},
            {3, -1},
            // The right end is the player bar's channel, not the preview's.
            {125, preview ? -1 : 65535},
            {128, -1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.x);
            bar.slider->SetOwnValue(32767);
            tap(bar.slider, QPoint(c.x, 5));
            EXPECT_EQ(bar.slider->GetOwnValue(), c.value < 0 ? 32767u : static_cast<std::uint32_t>(c.value));
            EXPECT_FALSE(bar.slider->IsDragging());
        }

        // A new size lays the channel out again with the thumb on the value.
        bar.slider->SetOwnValue(CVolumeSlider::kMaximum);
        bar.slider->resize(231, 11);
        EXPECT_EQ(bar.slider->RightEnd(), 225);
        EXPECT_EQ(bar.slider->ThumbX(), 225);
    }
}

TEST(VolumeSlider, DragsPastTheEndsHoldAtThemInEachPlayersWay)
{
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "player bar");
        VolumeBar bar(preview ? kPreview : kPlayerBar);

        // Past the right end the thumb holds there; the player bar's value
        // follows at once, the preview's when the button is let go.
        sendMouse(bar.slider, QEvent::MouseButtonPress, QPoint(30, 5));
        ASSERT_TRUE(bar.slider->IsDragging());
        EXPECT_EQ(bar.slider->GetOwnValue(), 13217u);
        sendMouse(bar.slider, QEvent::MouseMove, QPoint(400, 5));
        EXPECT_EQ(bar.slider->ThumbX(), 125);
        EXPECT_EQ(bar.slider->GetOwnValue(), preview ? 13217u : CVolumeSlider::kMaximum);
        sendMouse(bar.slider, QEvent::MouseButtonRelease, QPoint(400, 5));
        EXPECT_EQ(bar.slider->GetOwnValue(), CVolumeSlider::kMaximum);

        // Between the control's edge and the channel the thumb stays; at x 0
        // or less it goes to the left end.
        sendMouse(bar.slider, QEvent::MouseButtonPress, QPoint(30, 5));
        sendMouse(bar.slider, QEvent::MouseMove, QPoint(3, 5));
        EXPECT_EQ(bar.slider->ThumbX(), 30);
        sendMouse(bar.slider, QEvent::MouseMove, QPoint(-3, 5));
        EXPECT_EQ(bar.slider->ThumbX(), 6);
        sendMouse(bar.slider, QEvent::MouseButtonRelease, QPoint(-3, 5));
        EXPECT_EQ(bar.slider->GetOwnValue(), 0u);

        // The left end itself is inside the preview's channel only.
        sendMouse(bar.slider, QEvent::MouseButtonPress, QPoint(30, 5));
        sendMouse(bar.slider, QEvent::MouseMove, QPoint(6, 5));
        EXPECT_EQ(bar.slider->ThumbX(), preview ? 6 : 30);
        sendMouse(bar.slider, QEvent::MouseButtonRelease, QPoint(6, 5));
        EXPECT_EQ(bar.slider->GetOwnValue(), preview ? 0u : 13217u);
    }
}

TEST(VolumeSlider, MovingUnmutesAndTheMuteBoxToggles)
{
    VolumeBar bar(kPreview, true);
    EXPECT_EQ(bar.slider->MuteRect().right(), 9) << "half the mute picture";
    EXPECT_EQ(bar.slider->LeftEnd(), 10 + 6);
    tap(bar.slider, QPoint(4, 5));
    EXPECT_TRUE(bar.slider->IsMuted());
    tap(bar.slider, QPoint(4, 5));
    EXPECT_FALSE(bar.slider->IsMuted());
    bar.slider->SetMute(true);
    tap(bar.slider, QPoint(60, 5));
    EXPECT_FALSE(bar.slider->IsMuted());

    const QRect thumb = bar.slider->ThumbRect();
    sendMouse(bar.slider, QEvent::MouseMove, QPoint(thumb.left() + 1, 5));
    EXPECT_TRUE(bar.slider->IsHover());
    EXPECT_EQ(bar.slider->cursor().shape(), Qt::PointingHandCursor);
    sendMouse(bar.slider, QEvent::MouseMove, QPoint(thumb.right() + 10, 5));
    EXPECT_FALSE(bar.slider->IsHover());
    EXPECT_EQ(bar.slider->cursor().shape(), Qt::ArrowCursor);
}

TEST(VolumeSlider, WithoutPicturesItDrawsItsOwnThumbOnTheButtonFace)
{
    QWidget window;
    window.resize(160, 30);
    auto* slider = new CVolumeSlider(&window);
    slider->setGeometry(5, 5, 131, 20);
    window.show();
    EXPECT_EQ(slider->LeftEnd(), 2);
    EXPECT_EQ(slider->RightEnd(), 129);
    slider->SetOwnValue(CVolumeSlider::kMaximum / 2);
    const int x = slider->ThumbX();
    EXPECT_EQ(slider->ThumbRect(), QRect(x - 4, 15, 8, 10));
    QImage image = rendered(slider);
    EXPECT_EQ(image.pixel(20, 3), slider->palette().button().color().rgb());
    EXPECT_EQ(image.pixel(x, 17), qRgb(0xFF, 0x00, 0xBF)) << "at rest";
    sendMouse(slider, QEvent::MouseMove, QPoint(x, 17));
    EXPECT_EQ(rendered(slider).pixel(x, 17), qRgb(0xFF, 0x00, 0x00)) << "under the pointer";

    // A press on the drawn thumb drags it without moving it.
    sendMouse(slider, QEvent::MouseButtonPress, QPoint(x + 2, 17));
    ASSERT_TRUE(slider->IsDragging());
    EXPECT_EQ(slider->ThumbX(), x);
    sendMouse(slider, QEvent::MouseButtonRelease, QPoint(x + 2, 17));

    // A press beside the thumb jumps there and drags: the thumb turns yellow.
    sendMouse(slider, QEvent::MouseButtonPress, QPoint(100, 10));
    ASSERT_TRUE(slider->IsDragging());
    EXPECT_EQ(rendered(slider).pixel(100, 17), qRgb(0xFF, 0xFF, 0x00));
    sendMouse(slider, QEvent::MouseButtonRelease, QPoint(100, 10));
    EXPECT_EQ(slider->GetOwnValue(), static_cast<std::uint32_t>(98.0 / 127 * CVolumeSlider::kMaximum));
}

// Each player's slider at its own size, dressed in the skin's pictures: the
// part before the thumb starts 2 pixels into the player bar, and 2 pixels
// into the channel (past half the thumb and 2) in the preview.
TEST(VolumeSlider, EachPlayersSliderInTheSkin)
{
    ASSERT_NE(LoadLibraryW(u"Lacquer"), nullptr);
    QWidget window;
    window.resize(160, 40);
    window.setStyleSheet(QStringLiteral("background: white"));
    auto* bar = new CVolumeSlider(&window, kPlayerBar);
    bar->setGeometry(5, 5, 149, 11);
    bar->SetPictures(2639, 0, 2644, 2645, 2646);
    auto* preview = new CVolumeSlider(&window, kPreview);
    preview->setGeometry(5, 24, 131, 11);
    preview->SetPictures(3710, 0, 3711, 3712, 3713);
    window.show();
    for (CVolumeSlider* slider : {bar, preview}) {
        slider->SetOwnValue(CVolumeSlider::kMaximum / 3);
        const QImage image = rendered(slider);
        const int before = slider->Look().beforeFromChannel ? slider->LeftEnd() + 2 : 2;
        const int row = 5;
        EXPECT_NE(image.pixel(before, row), image.pixel(before - 1, row)) << "the channel starts at " << before;
        EXPECT_EQ(image.pixel(before, row), image.pixel(slider->ThumbRect().left() - 1, row));
        EXPECT_NE(image.pixel(slider->ThumbRect().right() + 1, row), image.pixel(before, row))
            << "the part after the thumb is another picture";
    }
    verdigo::test::grab(&window, "both-players");
}

} // namespace
