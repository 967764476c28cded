// The preview control's arithmetic as tables: time texts, the volume
// slider's scale and attenuation steps, the centred video rectangle, which
// files are videos and which are Windows Media.
#include "modules/Reelhouse/preview/PreviewRules.h"
#include "modules/Reelhouse/store/VideoFiles.h"

#include <gtest/gtest.h>

using namespace reelhouse;

namespace {

TEST(PreviewRules, TimeTexts)
{
    struct Case
    {
        std::int64_t seconds;
        const char16_t* time;
        const char16_t* total;
    };
    const Case cases[] = {
        {-5, u"0:00", u""},
        {0, u"0:00", u""},
        {1, u"0:01", u"0:01"},
        {59, u"0:59", u"0:59"},
        {60, u"1:00", u"1:00"},
        {605, u"10:05", u"10:05"},
        {3599, u"59:59", u"59:59"},
        {3600, u"1:00:00", u"1:00:00"},
        {3661, u"1:01:01", u"1:01:01"},
        {36000 * 10 + 59, u"100:00:59", u"100:00:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(TimeText(c.seconds), c.time);
        EXPECT_EQ(TotalText(c.seconds), c.total);
    }
    EXPECT_EQ(WholeSeconds(6'000'000'000LL), 600);
    EXPECT_EQ(WholeSeconds(19'999'999), 1);
}

TEST(PreviewRules, VolumeSlider)
{
    struct Case
    {
        int percent;
        int slider;
        int back; // the percent the slider value reads back as
    };
    const Case cases[] = {
        {0, 0, 0},
        {1, 655, 0}, // truncation both ways loses the step
        {16, 10485, 15},
        {50, 32767, 49},
        {99, 64879, 98},
        {100, 65535, 100},
        {-3, 0, 0},
        {130, 65535, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(SliderValueForVolume(c.percent), c.slider);
        EXPECT_EQ(VolumeForSliderValue(c.slider), c.back);
    }
    EXPECT_EQ(VolumeForSliderValue(70000), 100);
    EXPECT_EQ(VolumeForSliderValue(-1), 0);
}

TEST(PreviewRules, TheVideoIs140By105CentredWhateverTheHost)
{
    struct Case
    {
        RECT host;
        RECT video;
    };
    const Case cases[] = {
        {{0, 0, 140, 105}, {0, 0, 140, 105}}, {{10, 20, 310, 245}, {90, 80, 230, 185}},
        {{0, 0, 100, 50}, {-20, -27, 120, 78}}, // a small host: the video overhangs evenly
        {{5, 5, 146, 111}, {5, 5, 145, 110}}, // odd room rounds towards the top left
    };
    for (const Case& c : cases) {
        RECT got = CentredVideoRect(c.host);
        SCOPED_TRACE(c.host.right);
        EXPECT_EQ(got.left, c.video.left);
        EXPECT_EQ(got.top, c.video.top);
        EXPECT_EQ(got.right, c.video.right);
        EXPECT_EQ(got.bottom, c.video.bottom);
    }
}

TEST(VideoFiles, WholeExtensionsInAnyCase)
{
    struct Case
    {
        const char16_t* path;
        bool video;
    };
    const Case cases[] = {
        {u"/v/clip.mp4", true},
        {u"/v/CLIP.MP4", true},
        {u"/v/clip.3gp", true},
        {u"/v/clip.mpeg", true},
        {u"/v/clip.mpg", true},
        {u"C:\\v\\clip.WmV", true},
        {u"/v/clip.mp", false}, // only the leading part of "mp4"
        {u"/v/clip.mpe", false}, // of "mpeg"
        {u"/v/clip.p4", false}, // the trailing part
        {u"/v/clip.mp4.txt", false},
        {u"/v/clip", false},
        {u"/v/clip.", false},
        {u"/v.mp4/clip", false}, // a dot in a folder name
        {u"/v/.mp4", true},
        {u"/v/clip.mkv", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
        EXPECT_EQ(IsVideoFile(c.path), c.video);
    }
}

} // namespace
