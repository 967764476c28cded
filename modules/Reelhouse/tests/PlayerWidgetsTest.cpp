// The preview control's widgets: the size and time texts as tables, the info
// panel's title and ticker, and the seek bar's clicks, drags and wheel.
#include "modules/Reelhouse/preview/PlayerWidgets.h"
#include "modules/Reelhouse/preview/CiControlCenter.h"

#include "media/Framelens/tests/ClipMaker.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include "compat/ui/UiTypes.h"

#include <QTest>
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

std::string narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

TEST(PlayerTexts, SizesStepByUnitsOf1024)
{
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
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 5;
    local.tm_min = 6;
    local.tm_sec = 7;
    local.tm_isdst = -1;
    const std::time_t at = std::mktime(&local);
    ASSERT_NE(at, -1);
    EXPECT_EQ(narrow(FormatFileTime(at)), "2026-03-04 05:06:07");
    EXPECT_EQ(FormatFileTime(-1), u"");
    EXPECT_EQ(FormatFileTime(LLONG_MAX), u"") << "a time no calendar holds";
}

TEST(PlayerInfoPanel, ShowsTheFilesNameOverATickerOfItsLines)
{
    const auto clip = framelens::test::workFolder() / "ticker.mp4";
    framelens::test::makeClip(clip, {.frames = 10});
    const std::u16string path = clip.u16string();
    CPlayerInfoPanel panel;
    panel.resize(300, 102);

    panel.SetFile({u"Holiday", u"My Videos", path});
    EXPECT_EQ(panel.Title(), u"ticker.mp4");
    ASSERT_EQ(panel.Lines().size(), 4u);
    EXPECT_EQ(panel.Lines()[0].size(), 19u) << "the modification time";
    EXPECT_EQ(panel.Lines()[1], FormatFileSize(static_cast<std::int64_t>(std::filesystem::file_size(clip))));
    EXPECT_EQ(panel.Lines()[2], path);
    EXPECT_EQ(panel.Lines()[3], u"Holiday");
    EXPECT_TRUE(panel.Resting());
    verdigo::test::grab(&panel, "info-panel");

    // Each rest ends in a slide of half the text box and 8 pixels, then the next line rests.
    const int pitch = (102 - 5 - 51) / 2 + 8;
    for (int line = 1; line <= 4; ++line) {
        SCOPED_TRACE(line);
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
    EXPECT_EQ(panel.Lines(), (std::vector<std::u16string>{path + u".old", u"Gone"}));
    EXPECT_EQ(panel.FirstLine(), 0);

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
    CPreviewSeekSlider* slider = new CPreviewSeekSlider(&window);
    std::vector<int> seeks;
    std::vector<bool> drags;

    explicit SeekBar(int maximum)
    {
        window.resize(260, 30);
        slider->setGeometry(10, 5, 240, 16);
        slider->setRange(0, maximum);
        slider->onSeek = [this](int seconds) { seeks.push_back(seconds); };
        slider->onDragging = [this](bool dragging) { drags.push_back(dragging); };
        window.show();
    }
};

TEST(PreviewSeekSlider, AClickSeeksThereAndADragWhereItIsLetGo)
{
    SeekBar bar(100);
    // Beside the thumb: at once, to where the click was.
    QTest::mouseClick(bar.slider, Qt::LeftButton, {}, QPoint(180, 8));
    ASSERT_EQ(bar.seeks.size(), 1u);
    EXPECT_NEAR(bar.seeks[0], 75, 4);
    EXPECT_EQ(bar.slider->value(), bar.seeks[0]);
    EXPECT_TRUE(bar.drags.empty());
    // The ends of the bar are the ends of the range.
    QTest::mouseClick(bar.slider, Qt::LeftButton, {}, QPoint(1, 8));
    QTest::mouseClick(bar.slider, Qt::LeftButton, {}, QPoint(238, 8));
    EXPECT_EQ(bar.seeks, (std::vector<int>{bar.seeks[0], 0, 100}));

    // On the thumb: nothing until it is let go, then one seek.
    bar.seeks.clear();
    bar.slider->setValue(50);
    QStyleOptionSlider option;
    option.initFrom(bar.slider);
    option.orientation = Qt::Horizontal;
    option.minimum = 0;
    option.maximum = 100;
    option.sliderPosition = option.sliderValue = 50;
    const QPoint thumb
        = bar.slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar.slider).center();
    QTest::mousePress(bar.slider, Qt::LeftButton, {}, thumb);
    EXPECT_TRUE(bar.slider->Dragging());
    EXPECT_TRUE(bar.seeks.empty());
    QTest::mouseRelease(bar.slider, Qt::LeftButton, {}, thumb);
    EXPECT_FALSE(bar.slider->Dragging());
    EXPECT_EQ(bar.drags, (std::vector<bool>{true, false}));
    EXPECT_EQ(bar.seeks, std::vector<int>{50});

    // The wheel moves nothing.
    QWheelEvent wheel(QPointF(120, 8), bar.slider->mapToGlobal(QPointF(120, 8)), {}, QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(bar.slider, &wheel);
    EXPECT_EQ(bar.slider->value(), 50);
    EXPECT_EQ(bar.seeks.size(), 1u);
}

TEST(PreviewSeekSlider, ABarWithoutALengthIgnoresClicks)
{
    SeekBar bar(0);
    for (const int x : {1, 120, 238})
        QTest::mouseClick(bar.slider, Qt::LeftButton, {}, QPoint(x, 8));
    EXPECT_TRUE(bar.seeks.empty());
    EXPECT_TRUE(bar.drags.empty());
    EXPECT_EQ(bar.slider->value(), 0);
    EXPECT_EQ(SliderValueAt(*bar.slider, 120), -1);
}

// A player that plays at once and keeps its seeks.
class SeekingBackend : public PreviewBackend
{
public:
    bool Available() override { return true; }
    std::int32_t Open(const std::u16string&) override
    {
        status = kBackendPlaying;
        return 0;
    }
    std::int32_t Play() override { return 0; }
    std::int32_t Pause() override { return 0; }
    void Stop() override { status = kBackendStopped; }
    int Status() override { return status; }
    std::int32_t Duration(std::int64_t* units) override
    {
        *units = 120 * 10'000'000LL;
        return 0;
    }
    std::int32_t Position(std::int64_t* units) override
    {
        *units = 0;
        return 0;
    }
    std::int32_t SetPosition(std::int64_t units) override
    {
        seeks.push_back(units / 10'000'000);
        return 0;
    }
    std::int32_t SetVolume(float) override { return 0; }

    int status = 0;
    std::vector<std::int64_t> seeks;
};

TEST(PreviewControlWidgets, APlayShowsTheItemAndAClickOnTheBarSeeksThePlayer)
{
    const auto clip = framelens::test::workFolder() / "wired.mp4";
    framelens::test::makeClip(clip, {.frames = 10});
    QWidget owner;
    owner.resize(360, 260);
    auto* control = new CiControlCenter(&owner);
    auto backend = std::make_unique<SeekingBackend>();
    SeekingBackend* player = backend.get();
    control->SetBackend(std::move(backend));
    control->Create({0, 0, 340, 220}, nullptr, 9276);
    control->SetItem({u"Holiday", u"My Videos", clip.u16string()});
    owner.show();
    auto* info = dynamic_cast<CPlayerInfoPanel*>(compat::ui::findControl(control, kInfoPanelId));
    auto* seek = dynamic_cast<CPreviewSeekSlider*>(compat::ui::findControl(control, kSeekSliderId));
    ASSERT_TRUE(info && seek);
    EXPECT_TRUE(info->Lines().empty()) << "nothing shown before a play";

    control->OnButtonPlay();
    ASSERT_EQ(control->State(), PLAY_ST_PLAYING);
    EXPECT_EQ(info->Title(), u"wired.mp4");
    EXPECT_EQ(info->Lines().back(), u"Holiday");
    EXPECT_EQ(seek->maximum(), 120);
    verdigo::test::grab(control, "control-playing");

    QTest::mouseClick(seek, Qt::LeftButton, {}, QPoint(seek->width() - 2, seek->height() / 2));
    EXPECT_EQ(player->seeks, std::vector<std::int64_t>{120});

    control->ClearItem();
    EXPECT_TRUE(info->Lines().empty());
    EXPECT_EQ(info->Title(), u"");
}

} // namespace
