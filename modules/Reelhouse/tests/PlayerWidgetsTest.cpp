// The preview control's widgets: the size and time texts as tables, the info
// panel's title and ticker, and the seek bar's clicks, drags and wheel.
#include "modules/Reelhouse/preview/PlayerWidgets.h"
#include "modules/Reelhouse/preview/CiControlCenter.h"
#include "modules/Reelhouse/preview/SkinThumbButton.h"

#include "media/Framelens/tests/ClipMaker.h"
#include "modules/Reelhouse/tests/support/PreviewFakes.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include "compat/ui/UiTypes.h"
#include "compat/win/Modules.h"

#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace reelhouse;

namespace {

// The left button on a widget, as the window system hands it over.
void mouse(QWidget* widget, QEvent::Type type, QPoint at)
{
    // Qt's buttons argument is the state after the event, so a release carries NoButton here while
    // the button argument still names the left one as the cause.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    // sendEvent runs the handlers before it returns, so the event can live on the stack and a test
    // can check the effect on its next line.
    QCoreApplication::sendEvent(widget, &event);
}

void click(QWidget* widget, QPoint at)
{
    mouse(widget, QEvent::MouseButtonPress, at);
    mouse(widget, QEvent::MouseButtonRelease, at);
}

std::string narrow(const std::u16string& text)
{
    // Each UTF-16 unit is cut down to one char. That holds for the ASCII digits and unit names
    // compared here, not for text beyond ASCII.
    return std::string(text.begin(), text.end());
}

TEST(PlayerTexts, SizesStepByUnitsOf1024)
{
    // The unit is chosen before rounding: 1048575 is one byte short of 1 MB, so it stays in KB,
    // and 1023.999 is then written as 1024.00. The shifts build the large sizes: (5 << 30) / 2 is
    // 2.5 times 2^30, and 3 << 41 is 6 times 2^40. A negative size stays in bytes.
    const struct
    {
        std::int64_t size;
        const char* text;
    } cases[] = {
        {0, "0 Byte"},
        {1023, "1023 Byte"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"},
        {(std::int64_t{5} << 30) / 2, "2.50 GB"},
        {std::int64_t{1} << 40, "1.00 TB"},
        {std::int64_t{3} << 41, "6.00 TB"},
        {-1, "-1 Byte"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(narrow(FormatFileSize(c.size)), c.text) << c.size;
}

TEST(PlayerTexts, TimesAreLocalAndEmptyWhenUnknown)
{
    std::tm local{};
    // tm counts years from 1900 and months from 0, so 2 is March and comes back as "03" in the
    // text.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 5;
    local.tm_min = 6;
    local.tm_sec = 7;
    // With -1 mktime works out daylight saving for that date itself, so the hour comes back
    // unchanged in whatever time zone the test runs.
    local.tm_isdst = -1;
    const std::time_t at = std::mktime(&local);
    ASSERT_NE(at, -1);
    EXPECT_EQ(narrow(FormatFileTime(at)), "2026-03-04 05:06:07");
    EXPECT_EQ(FormatFileTime(-1), u"");
    EXPECT_EQ(FormatFileTime(LLONG_MAX), u"") << "a time no calendar holds";
}

TEST(PlayerInfoPanel, ShowsTheFilesNameOverATickerOfItsLines)
{
    // The clip must really be on disk, because its modification time and size supply two of the
    // ticker's lines.
    const auto clip = framelens::test::workFolder() / "ticker.mp4";
    framelens::test::makeClip(clip, {.frames = 10});
    const std::u16string path = clip.u16string();
    CPlayerInfoPanel panel;
    panel.resize(300, 102);

    // The title is taken from the path and not from the item's first text, which comes last in the
    // ticker. The second text appears in neither.
    panel.SetFile({u"Holiday", u"My Videos", path});
    EXPECT_EQ(panel.Title(), u"ticker.mp4");
    ASSERT_EQ(panel.Lines().size(), 4u);
    // Only the length is checked, as the file was written a moment ago: "2026-03-04 05:06:07" has
    // 19 characters.
    EXPECT_EQ(panel.Lines()[0].size(), 19u) << "the modification time";
    EXPECT_EQ(panel.Lines()[1], FormatFileSize(static_cast<std::int64_t>(std::filesystem::file_size(clip))));
    EXPECT_EQ(panel.Lines()[2], path);
    EXPECT_EQ(panel.Lines()[3], u"Holiday");
    EXPECT_TRUE(panel.Resting());
    verdigo::test::grab(&panel, "info-panel");

    // Each rest ends in a slide of half the text box and 8 pixels, then the next line rests.
    const int pitch = (102 - 5 - 51) / 2 + 8;
    // With the height of 102 the pitch is 46 / 2 + 8 = 31. The 31st step leaves ScrollStep at 31,
    // and the 32nd call sets it back to 0, moves on one line and starts the next rest.
    for (int line = 1; line <= 4; ++line) {
        SCOPED_TRACE(line);
        // The test makes the rest end and the slide advance by calling the steps itself, so the
        // slide is counted in calls and not in elapsed time.
        panel.OnRestOver();
        EXPECT_FALSE(panel.Resting());
        EXPECT_TRUE(panel.Sliding());
        for (int step = 1; step <= pitch; ++step)
            panel.OnSlideStep();
        EXPECT_EQ(panel.ScrollStep(), pitch);
        panel.OnSlideStep();
        EXPECT_EQ(panel.ScrollStep(), 0);
        EXPECT_TRUE(panel.Resting());
        EXPECT_EQ(panel.FirstLine(), line % 4) << "after the last line the first comes again";
    }

    // A file that is gone: its path and name only.
    panel.SetFile({u"Gone", u"My Videos", path + u".old"});
    // Without a file there is no time or size to read. Those two lines are left out rather than
    // shown blank, so the path moves up to be the first.
    EXPECT_EQ(panel.Lines(), (std::vector<std::u16string>{path + u".old", u"Gone"}));
    EXPECT_EQ(panel.FirstLine(), 0);

    // Clear and an empty item must have the same effect. Both are tried straight after OnRestOver,
    // while a slide is under way, so the checks cover the ended slide as well as the emptied
    // texts.
    for (const bool clear : {true, false}) {
        SCOPED_TRACE(clear);
        panel.SetFile({u"Holiday", u"My Videos", path});
        panel.OnRestOver();
        if (clear)
            panel.Clear();
        else
            panel.SetFile({});
        EXPECT_EQ(panel.Title(), u"");
        EXPECT_TRUE(panel.Lines().empty());
        EXPECT_FALSE(panel.Resting());
        EXPECT_FALSE(panel.Sliding());
        EXPECT_EQ(panel.ScrollStep(), 0);
    }
}

struct SeekBar
{
    QWidget window;
    // The window owns the slider as its Qt child, so nothing here deletes it. Members are
    // initialised in order, so window has to be declared before it.
    CPreviewSeekSlider* slider = new CPreviewSeekSlider(&window);
    std::vector<int> seeks;
    std::vector<bool> drags;

    explicit SeekBar(int maximum)
    {
        window.resize(260, 30);
        slider->setGeometry(10, 5, 240, 16);
        QImage thumb(11, 11, QImage::Format_RGB32);
        thumb.fill(Qt::white);
        slider->CreateThumb(std::make_unique<CSkinBitmap>(thumb), 11, 11);
        slider->setRange(0, maximum);
        // Both callbacks capture this and write to the lists above, so a SeekBar has to stay where
        // it was built.
        slider->onSeek = [this](int seconds) { seeks.push_back(seconds); };
        slider->onDragging = [this](bool dragging) { drags.push_back(dragging); };
        window.show();
    }
};

TEST(PreviewSeekSlider, AClickSeeksThereAndADragWhereItIsLetGo)
{
    SeekBar bar(100);
    // Beside the thumb: at once, to where the click was.
    click(bar.slider, QPoint(180, 8));
    ASSERT_EQ(bar.seeks.size(), 1u);
    // 180 of 240 pixels is 75 percent of a range of 100. The tolerance of 4 allows for the channel
    // being shorter than the widget.
    EXPECT_NEAR(bar.seeks[0], 75, 4);
    EXPECT_EQ(bar.slider->value(), bar.seeks[0]);
    EXPECT_TRUE(bar.drags.empty());
    // The ends of the channel are the ends of the range; beside it nothing.
    click(bar.slider, QPoint(4, 8));
    click(bar.slider, QPoint(236, 8));
    // The first seek is compared with itself, since only its neighbourhood is fixed. The ends are
    // exact: x = 4 gives 0 and x = 236 gives 100.
    EXPECT_EQ(bar.seeks, (std::vector<int>{bar.seeks[0], 0, 100}));
    click(bar.slider, QPoint(3, 8));
    click(bar.slider, QPoint(237, 8));
    // One pixel further out on either side, at 3 and 237, a click no longer adds a seek.
    EXPECT_EQ(bar.seeks.size(), 3u);

    // On the thumb: nothing until it is let go, then one seek.
    bar.seeks.clear();
    // Setting the value from code must not count as a seek: the list is still empty after the
    // press below.
    bar.slider->setValue(50);
    QWidget* thumb = bar.slider->Thumb();
    ASSERT_NE(thumb, nullptr);
    // The thumb is a widget of its own, so the point is in its coordinates and the events go to
    // it, not to the slider.
    const QPoint middle = thumb->rect().center();
    mouse(thumb, QEvent::MouseButtonPress, middle);
    EXPECT_TRUE(bar.slider->Dragging());
    EXPECT_TRUE(bar.seeks.empty());
    mouse(thumb, QEvent::MouseButtonRelease, middle);
    EXPECT_FALSE(bar.slider->Dragging());
    EXPECT_EQ(bar.drags, (std::vector<bool>{true, false}));
    // The thumb is let go where it was taken, so the single seek repeats the value of 50.
    EXPECT_EQ(bar.seeks, std::vector<int>{50});

    // The wheel moves nothing.
    QWheelEvent wheel(QPointF(120, 8), bar.slider->mapToGlobal(QPointF(120, 8)), {}, QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    // This is one notch of the wheel, which a plain QSlider would turn into a new value.
    QCoreApplication::sendEvent(bar.slider, &wheel);
    EXPECT_EQ(bar.slider->value(), 50);
    EXPECT_EQ(bar.seeks.size(), 1u);
}

TEST(PreviewSeekSlider, ABarWithoutALengthIgnoresClicks)
{
    SeekBar bar(0);
    for (const int x : {1, 120, 238})
        click(bar.slider, QPoint(x, 8));
    EXPECT_TRUE(bar.seeks.empty());
    EXPECT_TRUE(bar.drags.empty());
    EXPECT_EQ(bar.slider->value(), 0);
    // -1 means there is no value at that point. It has to differ from 0, which is a valid place to
    // seek to.
    EXPECT_EQ(SliderValueAt(*bar.slider, 120), -1);
}

// The view's stand-in: a preview picture showing a thumbnail, and the
// control under it playing through a fake player of a two-minute video.
struct ControlStage
{
    // The control as the suite shows it, in the skin's pictures.
    bool skinned = LoadLibraryW(u"Lacquer") != nullptr;
    test::SkinLibrary skin;
    // Members are destroyed in reverse order, so the owner and the widgets in it go before the
    // skin members above.
    QWidget owner;
    QLabel* picture = new QLabel(&owner);
    CiControlCenter* control = new CiControlCenter(&owner);
    // This pointer does not own the player: the control receives the unique_ptr, and the pointer
    // serves only to read the recorded calls.
    test::FakeBackend* player = nullptr;
    QPixmap thumbnail{96, 72};

    explicit ControlStage(const char* clipName)
    {
        const auto clip = framelens::test::workFolder() / clipName;
        framelens::test::makeClip(clip, {.frames = 10});
        owner.resize(360, 400);
        picture->setGeometry(20, 10, 320, 160);
        picture->setAlignment(Qt::AlignCenter);
        thumbnail.fill(Qt::green);
        picture->setPixmap(thumbnail);
        control->Create({20, 170, 340, 390}, nullptr, 9276);
        control->SetSpeakerBitmap(3740);
        control->SetHostPicture(picture);
        auto backend = std::make_unique<test::FakeBackend>();
        // The duration is in units of 100 ns, so 10'000'000 make a second and the seek bar's
        // maximum becomes 120.
        backend->duration = 120 * 10'000'000LL;
        // The pointer has to be taken before the move, which leaves backend empty.
        player = backend.get();
        control->SetBackend(std::move(backend));
        control->SetItem({u"Holiday", u"My Videos", clip.u16string()});
        owner.show();
    }
};

TEST(PreviewControlWidgets, APlayShowsTheItemAndAClickOnTheBarSeeksThePlayer)
{
    ControlStage stage("wired.mp4");
    auto* info = dynamic_cast<CPlayerInfoPanel*>(compat::ui::findControl(stage.control, kInfoPanelId));
    auto* seek = dynamic_cast<CPreviewSeekSlider*>(compat::ui::findControl(stage.control, kSeekSliderId));
    ASSERT_TRUE(info && seek);
    // The stage has already called SetItem, so it is the play and not the setting of the item that
    // fills the panel.
    EXPECT_TRUE(info->Lines().empty()) << "nothing shown before a play";

    stage.control->OnButtonPlay();
    ASSERT_EQ(stage.control->State(), PLAY_ST_PLAYING);
    EXPECT_EQ(info->Title(), u"wired.mp4");
    EXPECT_EQ(info->Lines().back(), u"Holiday");
    EXPECT_EQ(seek->maximum(), 120);
    verdigo::test::grab(stage.control, "control-playing");

    stage.player->calls.clear();
    // Half a thumb and 3 pixels in from the right edge still count as the end of the range, so the
    // player is sent to second 120.
    click(seek, QPoint(seek->width() - 3 - seek->ThumbWidth() / 2, seek->height() / 2));
    EXPECT_EQ(stage.player->calls, std::vector<std::string>{"seek 120"});

    stage.control->ClearItem();
    EXPECT_TRUE(info->Lines().empty());
    EXPECT_EQ(info->Title(), u"");
}

TEST(PreviewControlWidgets, APlayerFailureTakesThePictureAwayAndSaysSo)
{
    ControlStage stage("fails.mp4");
    stage.control->OnButtonPlay();
    ASSERT_EQ(stage.control->State(), PLAY_ST_PLAYING);
    // The fake has to be in place before the message is sent, because the box comes up inside the
    // WindowProc call.
    verdigo::test::FakeMessageBox boxes({IDOK});
    stage.control->WindowProc(0x703, static_cast<WPARAM>(0x80004005u), 0);
    EXPECT_EQ(stage.control->State(), PLAY_ST_IDLE);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Unable to preview the video file due to no supported codec.");
    const QImage shown = stage.picture->pixmap().toImage();
    // A picture still stands in the host after the failure. It is told from the thumbnail by its
    // size alone.
    ASSERT_FALSE(shown.isNull());
    EXPECT_NE(shown.size(), QSize(96, 72)) << "the thumbnail of the video that failed is gone";
    verdigo::test::grab(&stage.owner, "failed");

    // A failure that comes while nothing plays changes nothing.
    stage.picture->setPixmap(stage.thumbnail);
    // The control has been idle since the first failure and the thumbnail was put back by hand, so
    // a second box or a replaced picture would show up below.
    stage.control->WindowProc(0x703, static_cast<WPARAM>(0x80004005u), 0);
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(stage.picture->pixmap().size(), QSize(96, 72));
}

} // namespace
