// The cutter's waveform on a short song made here (one quiet second, one
// loud one): the scale at each zoom, scrolling, markers and playhead, the
// peaks per column, the job's place kept across a switch, and its picture.
#include "compat/win/Modules.h"
#include "modules/Tunewick/cutter/WaveformModel.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace tunewick {
namespace {

// A mono 16-bit 8000 Hz WAVE: a 440 Hz tone at amplitude 1000 for a second,
// then at 20000 for a second.
std::filesystem::path makeSong(const std::filesystem::path& folder, int channels = 1)
{
    constexpr int kRate = 8000;
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 2 * kRate; ++i) {
        const double amplitude = i < kRate ? 1000 : 20000;
        const auto value = static_cast<std::int16_t>(amplitude * std::sin(2 * M_PI * 440 * i / kRate));
        for (int c = 0; c < channels; ++c)
            samples.push_back(c == 0 ? value : static_cast<std::int16_t>(value / 2));
    }
    const auto put32 = [](std::ofstream& out, std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [](std::ofstream& out, std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto path = folder / ("song" + std::to_string(channels) + ".wav");
    std::ofstream out(path, std::ios::binary);
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, static_cast<std::uint16_t>(channels));
    put32(out, kRate);
    put32(out, kRate * 2 * static_cast<std::uint32_t>(channels));
    put16(out, static_cast<std::uint16_t>(2 * channels));
    put16(out, 16);
    out.write("data", 4);
    put32(out, bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
    return path;
}

class WaveformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto root = std::filesystem::path(std::getenv("VERDIGO_ROOT"));
        m_job.source = root / "song.mp3";
        m_job.wave = std::make_shared<CCutterWave>(makeSong(root));
        ASSERT_TRUE(m_job.wave->Load());
        m_job.duration = static_cast<std::int32_t>(m_job.wave->wave().GetPlayTime());
        ASSERT_EQ(m_job.duration, 2000);
        m_job.SetRange(500, 1500);
    }

    CMp3DecodeManager m_manager;
    SCutterJob m_job{m_manager};
    WaveformModel m_view;
};

TEST_F(WaveformTest, TheScaleAtEachZoom)
{
    m_view.SetClientWidth(300);
    m_view.SetJob(&m_job);
    const struct
    {
        int zoom;
        std::int32_t ms, pixel, backMs, contentWidth, scrollMax;
    } cases[] = {
        // 5 px a tick of zoom x 100 ms; truncation both ways.
        {1, 1999, 99, 1980, 100, 0}, {1, 1000, 50, 1000, 100, 0}, {2, 1000, 25, 1000, 50, 0},
        {10, 1999, 9, 1800, 10, 0}, {0, 1000, 50, 1000, 100, 0}, // below 1 is 1
        {11, 1000, 5, 1000, 10, 0}, // above 10 is 10
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("zoom " + std::to_string(c.zoom));
        m_view.SetZoom(c.zoom);
        EXPECT_EQ(m_view.PixelOf(c.ms), c.pixel);
        EXPECT_EQ(m_view.TimeOf(c.pixel), c.backMs);
        EXPECT_EQ(m_view.ContentWidth(), c.contentWidth);
        EXPECT_EQ(m_view.ScrollMax(), c.scrollMax);
    }
}

TEST_F(WaveformTest, ScrollingANarrowView)
{
    m_view.SetClientWidth(40);
    m_view.SetJob(&m_job);
    ASSERT_EQ(m_view.ContentWidth(), 100);
    ASSERT_EQ(m_view.ScrollMax(), 70); // 100 - 40 + two ticks
    const struct
    {
        int code;
        std::int32_t position, expected;
        bool changed;
    } steps[] = {
        {kScrollLineLeft, 0, 0, false},
        {kScrollLineRight, 0, 10, true},
        {kScrollPageRight, 0, 50, true},
        {kScrollPageRight, 0, 70, true},
        {kScrollLineRight, 0, 70, false},
        {kScrollPageLeft, 0, 30, true},
        {kScrollThumbTrack, 999, 70, true},
        {kScrollThumbPosition, -5, 0, true},
        {kScrollRight, 0, 70, true},
        {kScrollLeft, 0, 0, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE("code " + std::to_string(s.code) + " to " + std::to_string(s.expected));
        EXPECT_EQ(m_view.Scroll(s.code, s.position), s.changed);
        EXPECT_EQ(m_view.ScrollPosition(), s.expected);
        EXPECT_EQ(m_view.VisibleStart(), m_view.TimeOf(s.expected));
        EXPECT_EQ(m_view.VisibleEnd(), m_view.VisibleStart() + m_view.TimeOf(40));
    }
    // A playhead out of sight scrolls to it; one past the song changes nothing.
    EXPECT_TRUE(m_view.MovePlayhead(1800));
    EXPECT_EQ(m_view.ScrollPosition(), 70);
    EXPECT_FALSE(m_view.MovePlayhead(2001));
    EXPECT_EQ(m_view.Playhead(), 1800);
}

TEST_F(WaveformTest, MarkersGiveTheRangeLeftToRightAndTheJobKeepsItsPlace)
{
    m_view.SetClientWidth(60);
    m_view.SetJob(&m_job);
    std::int32_t start = 0;
    std::int32_t end = 0;
    ASSERT_TRUE(m_view.GetRange(start, end));
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(500, 1500));
    EXPECT_EQ(m_view.Playhead(), 500);
    EXPECT_EQ(m_view.MarkerNear(m_view.PixelOf(1500) + 3), 1);
    EXPECT_EQ(m_view.MarkerNear(m_view.PixelOf(1500) + 4), -1);

    m_view.MoveMarker(0, 1900); // crossed: the left one is the start
    m_view.MoveMarker(1, 3000); // clamped to the song
    ASSERT_TRUE(m_view.GetRange(start, end));
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(1900, 2000));

    m_view.Scroll(kScrollThumbPosition, 30);
    m_manager.SetClipDirty(false);
    m_view.SetJob(nullptr); // the job takes its range and place with it
    EXPECT_EQ(m_job.start, 1900);
    EXPECT_EQ(m_job.end, 2000);
    EXPECT_TRUE(m_manager.IsClipDirty());
    EXPECT_EQ(m_job.savedVisibleStart, m_view.TimeOf(30));
    EXPECT_FALSE(m_view.GetRange(start, end));
    EXPECT_EQ(m_view.ContentWidth(), 0);

    m_view.SetJob(&m_job); // back where its selection starts
    EXPECT_EQ(m_view.ScrollPosition(), std::min(m_view.PixelOf(1900), m_view.ScrollMax()));
    EXPECT_EQ(m_view.VisibleStart(), m_view.TimeOf(m_view.ScrollPosition()));
    ASSERT_TRUE(m_view.GetRange(start, end));
    EXPECT_EQ(start, 1900);
}

TEST_F(WaveformTest, PeaksFollowTheSongAndAreReadOnce)
{
    m_view.SetClientWidth(100);
    m_view.SetJob(&m_job);
    const ColumnPeaks& first = m_view.Peaks(0);
    EXPECT_TRUE(first.channel[0].bChanged);
    EXPECT_EQ(first.channel[0].nMax, 0);
    const ColumnPeaks quiet = m_view.Peaks(20); // 380..400 ms
    ASSERT_TRUE(quiet.channel[0].bChanged);
    EXPECT_NEAR(quiet.channel[0].nMax, 1000, 60);
    EXPECT_NEAR(quiet.channel[0].nMin, -1000, 60);
    const ColumnPeaks loud = m_view.Peaks(70); // 1380..1400 ms
    EXPECT_NEAR(loud.channel[0].nMax, 20000, 600);
    EXPECT_EQ(&m_view.Peaks(70), &m_view.Peaks(70));
    EXPECT_FALSE(m_view.Peaks(100).channel[0].bChanged); // past the content
    EXPECT_FALSE(m_view.Peaks(-1).channel[0].bChanged);
}

TEST_F(WaveformTest, ThePictureShowsTheSelectionAndThePlayhead)
{
    m_view.SetClientWidth(420);
    m_view.SetJob(&m_job);
    m_view.MovePlayhead(1200);
    const QImage image = m_view.Render(420, 150);
    // Wave colours: outside before the start marker, inside between them;
    // the playhead is green through the wave.
    const auto columnHas = [&image](int x, QRgb colour) {
        for (int y = 38; y < image.height() - 3; ++y) {
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(columnHas(m_view.PixelOf(300), qRgb(0x45, 0x73, 0xA3)));
    EXPECT_FALSE(columnHas(m_view.PixelOf(300), qRgb(0x14, 0x48, 0xBA)));
    EXPECT_TRUE(columnHas(m_view.PixelOf(1100), qRgb(0x14, 0x48, 0xBA)));
    EXPECT_TRUE(columnHas(m_view.PixelOf(1200), qRgb(0x00, 0xDE, 0x00)));
    EXPECT_EQ(image.pixel(400, 100) & 0xFFFFFF, 0xFFFFFFu); // white past the song
    QLabel shown;
    shown.setPixmap(QPixmap::fromImage(image));
    shown.resize(image.size());
    verdigo::test::grab(&shown, "selection");

    // Two channels zoomed in.
    const auto root = std::filesystem::path(std::getenv("VERDIGO_ROOT"));
    SCutterJob stereo(m_manager);
    stereo.wave = std::make_shared<CCutterWave>(makeSong(root, 2));
    ASSERT_TRUE(stereo.wave->Load());
    stereo.duration = 2000;
    stereo.SetRange(800, 1300);
    WaveformModel zoomed;
    zoomed.SetClientWidth(420);
    zoomed.SetJob(&stereo);
    zoomed.SetZoom(2);
    zoomed.Render(420, 150);
    shown.setPixmap(QPixmap::fromImage(zoomed.Render(420, 150)));
    verdigo::test::grab(&shown, "stereo");
}

TEST_F(WaveformTest, MarkersAreTheSkinsPinsOrNothing)
{
    ASSERT_NE(LoadLibraryW(u"Lacquer"), nullptr);
    const QImage pins[2] = {WaveformModel::MarkerPin(0), WaveformModel::MarkerPin(1)};
    // Each pin shows where its mask is black and is clear elsewhere; the
    // pin down reaches lower than the pin up.
    int lowest[2] = {-1, -1};
    for (int look = 0; look < 2; ++look) {
        SCOPED_TRACE(look);
        ASSERT_EQ(pins[look].size(), QSize(16, 12));
        int opaque = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                if (qAlpha(pins[look].pixel(x, y)) == 255) {
                    ++opaque;
                    lowest[look] = std::max(lowest[look], y);
                } else {
                    EXPECT_EQ(qAlpha(pins[look].pixel(x, y)), 0);
                }
        EXPECT_GT(opaque, 20);
        EXPECT_LT(opaque, 16 * 12 / 2);
    }
    EXPECT_GT(lowest[1], lowest[0]);
    EXPECT_NE(pins[0], pins[1]);
    EXPECT_TRUE(WaveformModel::MarkerPin(2).isNull());

    m_view.SetClientWidth(420);
    m_view.SetJob(&m_job);
    // Every pixel of the pin lands on the ruler at the marker, but for the
    // column of the line drawn over it in the shadow colour; the dragged
    // marker's pin is lifted.
    const auto showsPin = [](const QImage& image, int left, const QImage& pin) {
        for (int y = 0; y < pin.height(); ++y)
            for (int x = 1; x < pin.width(); ++x)
                if (qAlpha(pin.pixel(x, y)) == 255 && image.pixel(left + x, 2 + y) != pin.pixel(x, y))
                    return false;
        return true;
    };
    const int start = m_view.PixelOf(500);
    const int end = m_view.PixelOf(1500);
    for (const int dragged : {-1, 1}) {
        SCOPED_TRACE(dragged);
        m_view.SetDraggedMarker(dragged);
        const QImage image = m_view.Render(420, 150);
        EXPECT_TRUE(showsPin(image, start, pins[1]));
        EXPECT_TRUE(showsPin(image, end, pins[dragged == 1 ? 0 : 1]));
        EXPECT_FALSE(showsPin(image, end, pins[dragged == 1 ? 1 : 0]));
        EXPECT_EQ(image.pixel(start, 20) & 0xFFFFFF, 0xA0A0A0u);
        if (dragged == 1) {
            QLabel shown;
            shown.setPixmap(QPixmap::fromImage(image.copy(0, 0, 420, 60).scaled(840, 120)));
            shown.resize(840, 120);
            verdigo::test::grab(&shown, "pins");
        }
    }
    // A pin from a clip and the pin hit: on the pin, right of the line.
    EXPECT_EQ(m_view.MarkerPinAt(start + 8, 8), 0);
    EXPECT_EQ(m_view.MarkerPinAt(end, 2), 1);
    EXPECT_EQ(m_view.MarkerPinAt(start - 1, 8), -1);
    EXPECT_EQ(m_view.MarkerPinAt(start + 8, 20), -1);

    // Without its pictures a marker draws nothing, not even its line.
    m_view.SetMarkerPins(QImage(), QImage());
    const QImage bare = m_view.Render(420, 150);
    EXPECT_EQ(bare.pixel(start, 20) & 0xFFFFFF, 0xF0F0F0u);
    EXPECT_FALSE(showsPin(bare, start, pins[1]));
}

} // namespace
} // namespace tunewick
