// The cover picture control: the centre crop that fills it, the stored
// JPEG's size limit, covers decoded once per song and within limits, the
// hint's file pick, and what it shows (grabs).
#include "modules/Tunewick/details/CoverControl.h"
#include "modules/Tunewick/store/MusicTrack.h"

#include "compat/testing/ProcessTools.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tunewick {
namespace {

// Left band red, centre green, right band blue: a crop shows which part it took.
QImage bandedPicture(int width, int height, int band)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::green);
    QPainter painter(&image);
    painter.fillRect(0, 0, band, height, Qt::red);
    painter.fillRect(width - band, 0, band, height, Qt::blue);
    return image;
}

std::vector<std::uint8_t> encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return {bytes.begin(), bytes.end()};
}

TEST(CoverCrop, TheCentreWithTheBoxsProportionsIsTaken)
{
    struct Case
    {
        QSize picture, box;
        QRect crop;
    } const cases[] = {
        {{1600, 900}, {100, 100}, {350, 0, 900, 900}},
        {{900, 1600}, {100, 100}, {0, 350, 900, 900}},
        {{400, 400}, {200, 100}, {0, 100, 400, 200}},
        {{300, 200}, {150, 100}, {0, 0, 300, 200}},
        {{0, 100}, {100, 100}, {}},
        {{100, 100}, {0, 0}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CentreCrop(c.picture, c.box), c.crop) << c.picture.width() << "x" << c.picture.height();
}

TEST(CoverDecode, BytesThatAreNoPictureOrTooLargeAreRefused)
{
    EXPECT_TRUE(DecodeCover(nullptr, 0).isNull());
    const std::vector<std::uint8_t> garbage(64, 0x5A);
    EXPECT_TRUE(DecodeCover(garbage.data(), garbage.size()).isNull());
    const auto wide = encoded(QImage(kMaxCoverSide + 1, 4, QImage::Format_RGB32), "PNG");
    EXPECT_TRUE(DecodeCover(wide.data(), wide.size()).isNull());
    auto cut = encoded(bandedPicture(64, 64, 8), "JPEG");
    const auto whole = DecodeCover(cut.data(), cut.size());
    EXPECT_EQ(whole.size(), QSize(64, 64));
    cut.resize(cut.size() / 3);
    // A cut JPEG may still give a picture; it must never give a larger one.
    const QImage part = DecodeCover(cut.data(), cut.size());
    EXPECT_TRUE(part.isNull() || part.size() == QSize(64, 64));
}

class CoverControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = std::filesystem::path(std::getenv("VERDIGO_ROOT"));
        m_control.resize(120, 120);
        m_control.show();
    }

    std::filesystem::path m_root;
    CCoverPictureCtrl m_control;
};

TEST_F(CoverControlTest, AWidePictureShowsItsCentreAndIsStoredScaledTo800)
{
    const auto bytes = encoded(bandedPicture(1600, 900, 350), "PNG");
    ASSERT_TRUE(m_control.SetPictureBytes(bytes.data(), bytes.size()));
    const QImage shown = m_control.grab().toImage();
    for (const QPoint at : {QPoint(1, 1), QPoint(60, 60), QPoint(118, 118)})
        EXPECT_EQ(QColor(shown.pixel(at)).green() > 200 && QColor(shown.pixel(at)).red() < 60, true)
            << at.x() << "," << at.y();
    verdigo::test::grab(&m_control, "wide-centre");

    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(m_control.EncodeJpeg(jpeg));
    const QImage stored = DecodeCover(jpeg.data(), jpeg.size());
    EXPECT_EQ(stored.size(), QSize(800, 450));
    EXPECT_EQ(m_control.Picture().size(), QSize(800, 450));

    const auto small = encoded(bandedPicture(300, 200, 50), "PNG");
    ASSERT_TRUE(m_control.SetPictureBytes(small.data(), small.size()));
    ASSERT_TRUE(m_control.EncodeJpeg(jpeg));
    EXPECT_EQ(DecodeCover(jpeg.data(), jpeg.size()).size(), QSize(300, 200));

    m_control.ClearPicture();
    EXPECT_FALSE(m_control.EncodeJpeg(jpeg));
    EXPECT_TRUE(jpeg.empty());
}

TEST_F(CoverControlTest, ASongsCoverIsDecodedOnceUnlessForced)
{
    CMusicTrack song;
    song.cover = encoded(bandedPicture(40, 40, 5), "JPEG");
    CMusicTrack bare;
    EXPECT_FALSE(m_control.ShowSongCover(nullptr, false));
    ASSERT_TRUE(m_control.ShowSongCover(&song, false));
    ASSERT_TRUE(m_control.ShowSongCover(&song, false));
    EXPECT_EQ(m_control.DecodeCount(), 1);
    EXPECT_EQ(m_control.ShownSong(), &song);
    ASSERT_TRUE(m_control.ShowSongCover(&song, true));
    EXPECT_EQ(m_control.DecodeCount(), 2);
    // A song without cover bytes leaves the picture; the caller clears it.
    ASSERT_TRUE(m_control.ShowSongCover(&bare, false));
    EXPECT_EQ(m_control.DecodeCount(), 2);
    EXPECT_FALSE(m_control.Picture().isNull());

    CMusicTrack damaged;
    damaged.cover.assign(100, 0xFF);
    ASSERT_TRUE(m_control.ShowSongCover(&damaged, false));
    EXPECT_TRUE(m_control.Picture().isNull());
    EXPECT_NE(m_control.ShownSong(), &damaged);
}

TEST_F(CoverControlTest, TheHintPicksAFileAndOnlyALoadedPictureCountsAsAChange)
{
    const auto good = m_root / "cover.png";
    ASSERT_TRUE(bandedPicture(90, 60, 10).save(QString::fromStdString(good.string())));
    const auto bad = m_root / "broken.jpg";
    std::FILE* file = std::fopen(bad.c_str(), "wb");
    std::fputs("not a picture", file);
    std::fclose(file);

    m_control.SetHint(u"Click to choose a cover picture");
    verdigo::test::grab(&m_control, "hint-only");
    const QImage blank = m_control.grab().toImage();
    EXPECT_EQ(QColor(blank.pixel(2, 2)), QColor(0xF2, 0xF2, 0xF2));

    verdigo::test::FakeFileDialog dialog({bad.u16string(), std::nullopt, good.u16string()});
    for (int click = 0; click < 3; ++click) {
        QMouseEvent press(
            QEvent::MouseButtonPress, QPointF(60, 60), QPointF(60, 60), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_control, &press);
        EXPECT_EQ(m_control.IsChanged(), click == 2) << click;
        EXPECT_EQ(m_control.Picture().isNull(), click < 2) << click;
    }
    ASSERT_EQ(dialog.asked.size(), 3u);
    EXPECT_NE(dialog.asked[0].filter.find(u"*.png"), std::u16string::npos);
    // Any other change of the picture clears the flag.
    m_control.ClearPicture();
    EXPECT_FALSE(m_control.IsChanged());
}

// A pipe chosen as the cover is refused at once, where the open of it would
// hold the window until a writer came. One left waiting is given a writer
// long after, so the test fails instead of hanging.
TEST_F(CoverControlTest, APipeChosenAsTheCoverIsRefusedAtOnce)
{
    const auto pipe = m_root / "cover.jpg";
    ASSERT_TRUE(verdigo::test::makeFifo(pipe));
    {
        const verdigo::test::PipeWatchdog watchdog(pipe, std::chrono::seconds(5));
        EXPECT_FALSE(m_control.LoadPictureFile(pipe.u16string()));
        EXPECT_FALSE(watchdog.expired()) << "the cover's open waited on the pipe";
    }
    EXPECT_TRUE(m_control.Picture().isNull());
}

} // namespace
} // namespace tunewick
