// The preview control's window with the real playback library and Qt
// Multimedia: a clip plays in a 140 x 105 window centred over the preview
// picture, pauses, ends and asks the owner for the next file; a missing
// library shows its box on every press. Grabs for review.
#include "modules/Reelhouse/preview/CiControlCenter.h"

#include "datamodel/ToolPaths.h"
#include "modules/MediaShelf/skin/VolumeSlider.h"
#include "modules/Reelhouse/preview/PreviewRules.h"

#include "media/Framelens/tests/ClipMaker.h"
#include "modules/Reelhouse/tests/support/PreviewFakes.h"
#include "sdk/tests/support/CiRun.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include <vector>

using namespace reelhouse;
using verdigo::test::pumpUntil;

namespace {

struct Stage
{
    // The control as the suite shows it, in the skin's pictures.
    test::SkinLibrary skin;
    test::PreviewOwner owner;
    QLabel* picture = nullptr;
    CiControlCenter* control = nullptr;

    Stage()
    {
        owner.resize(360, 400);
        picture = new QLabel(&owner);
        picture->setGeometry(20, 10, 320, 160);
        picture->setStyleSheet(QStringLiteral("background: #5a6a7a;"));
        control = new CiControlCenter(&owner);
        control->Create({20, 170, 340, 390}, &owner, 9276);
        control->SetSpeakerBitmap(3740);
        owner.show();
    }
};

TEST(PreviewWindow, AClipPlaysPausesAndEndsAskingForTheNext)
{
    const auto clip = framelens::test::workFolder() / "preview.mp4";
    framelens::test::makeClip(clip, {.frames = 30});
    Stage stage;
    stage.control->SetHostPicture(stage.picture);
    stage.control->SetItem({u"preview.mp4", u"My Videos", clip.u16string()});
    stage.owner.control = stage.control;
    verdigo::test::grab(&stage.owner, "idle");

    stage.control->OnButtonPlay();
    ASSERT_EQ(stage.control->State(), PLAY_ST_PLAYING);
    if (!pumpUntil([&] { return stage.control->IsPlaying(); }, std::chrono::seconds(30)))
        VERDIGO_SKIP_OUTSIDE_CI("Qt Multimedia has no backend here");
    QWidget* video = verdigo::test::control(&stage.owner, 0xFFFF);
    EXPECT_TRUE(video->isVisible());
    EXPECT_EQ(video->geometry(), QRect(110, 37, 140, 105));
    // The view lays its picture out anew: the video follows it.
    stage.picture->setGeometry(40, 20, 280, 150);
    EXPECT_EQ(video->geometry(), QRect(110, 42, 140, 105));
    stage.picture->setGeometry(20, 10, 320, 160);
    EXPECT_EQ(video->geometry(), QRect(110, 37, 140, 105));
    ASSERT_TRUE(pumpUntil([&] { return stage.control->Core()->SliderMax() == 3; }));
    // Past the first second (frame 0 is all black), paused: the frame's white bars show in the window.
    ASSERT_TRUE(pumpUntil([&] { return stage.control->Core()->SliderPos() >= 1; }));
    stage.control->OnButtonPlay();
    ASSERT_TRUE(pumpUntil([&] { return stage.control->IsPaused(); }));
    auto whiteShown = [&] {
        QImage shown = video->grab().toImage();
        for (int x = 0; x < shown.width(); ++x)
            if (qGray(shown.pixel(x, shown.height() / 2)) > 200)
                return true;
        return false;
    };
    EXPECT_TRUE(pumpUntil(whiteShown));
    // The text shows the second the player stopped in: the first, unless a
    // loaded machine kept this thread away past the next one.
    const std::int64_t pausedAt = stage.control->Core()->SliderPos();
    EXPECT_TRUE(pausedAt == 1 || pausedAt == 2) << pausedAt;
    EXPECT_EQ(stage.control->Core()->ElapsedText(), pausedAt == 2 ? u"0:02" : u"0:01");
    verdigo::test::grab(&stage.owner, "paused");
    // Heard at the press, while the player may still load, and again once it
    // runs: the owner then finds it playing (and shows its playing picture).
    EXPECT_EQ(stage.owner.states, (std::vector<int>{PLAY_ST_PLAYING, PLAY_ST_PLAYING}));
    ASSERT_EQ(stage.owner.playing.size(), 2u);
    EXPECT_TRUE(stage.owner.playing.back());

    stage.control->OnButtonPlay();
    ASSERT_TRUE(pumpUntil([&] { return !stage.owner.nexts.empty(); }));
    EXPECT_EQ(stage.owner.nexts, std::vector<int>{0});
    EXPECT_EQ(stage.owner.items, std::vector<std::u16string>{u"preview.mp4"});
    EXPECT_EQ(stage.control->State(), PLAY_ST_IDLE);
    EXPECT_FALSE(video->isVisible());
    EXPECT_EQ(stage.control->Core()->ElapsedText(), u"0:00");
}

TEST(PreviewWindow, AMissingLibraryShowsItsBoxOnEveryPress)
{
    const auto clip = framelens::test::workFolder() / "any.mp4";
    framelens::test::makeClip(clip, {.frames = 10});
    Stage stage;
    stage.control->SetBackend(
        MakeLibraryBackend(stage.control->GetSafeHwnd(), &stage.owner, stage.picture, u"NoSuchLens"));
    stage.control->SetItem({u"any.mp4", u"My Videos", clip.u16string()});
    verdigo::test::FakeMessageBox boxes({IDOK, IDOK});
    stage.control->OnButtonPlay();
    stage.control->OnButtonPlay();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, u"Failed to load 'Framelens'.");
    EXPECT_EQ(stage.control->State(), PLAY_ST_IDLE);
}

} // namespace

// The video page goes behind another module's page and comes back: the
// volume set last still counts, and the tick runs again.
TEST(PreviewWindow, AControlThatHidesKeepsTheLastVolumeAndTicksAgainWhenItShows)
{
    Stage stage;
    stage.control->SetBackend(std::make_unique<test::FakeBackend>());
    PreviewControlCore* core = stage.control->Core();
    ASSERT_NE(core, nullptr);
    auto* slider = dynamic_cast<CVolumeSlider*>(compat::ui::findControl(stage.control, kVolumeSliderId));
    ASSERT_NE(slider, nullptr);
    // The volume the core takes from the slider's position for a percentage.
    const auto volumeAt = [](int percent) { return VolumeForSliderValue(SliderValueForVolume(percent)); };
    slider->SetOwnValue(static_cast<std::uint32_t>(SliderValueForVolume(40)));
    stage.owner.hide();
    EXPECT_EQ(core->Volume(), volumeAt(40)) << "a volume set just before the control hid was lost";

    slider->SetOwnValue(static_cast<std::uint32_t>(SliderValueForVolume(70)));
    stage.owner.show();
    EXPECT_EQ(core->Volume(), volumeAt(70));
    slider->SetOwnValue(static_cast<std::uint32_t>(SliderValueForVolume(20)));
    EXPECT_TRUE(pumpUntil([&] { return core->Volume() == volumeAt(20); })) << "no tick after the control showed again";
}

TEST(PreviewWindow, TheVolumeLeftIsTheNextStartsAndAFirstStartIsFull)
{
    auto volumeSlider = [](const Stage& stage) {
        return dynamic_cast<CVolumeSlider*>(compat::ui::findControl(stage.control, kVolumeSliderId));
    };
    {
        Stage first;
        CVolumeSlider* slider = volumeSlider(first);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->GetOwnValue(), static_cast<std::uint32_t>(kVolumeSliderMax))
            << "no stored volume: the player's own, full";
        slider->SetOwnValue(static_cast<std::uint32_t>(SliderValueForVolume(60)));
    }
    Stage second;
    EXPECT_EQ(volumeSlider(second)->GetOwnValue(), static_cast<std::uint32_t>(SliderValueForVolume(60)));
    // The music player reads the same value.
    EXPECT_EQ(GetSoundSetting(u"lastvolume", -1), 60);
}
