// The page's panels offscreen: the label pairs' and panels' layouts, the
// share bar's segments and edges, a storage gauge's texts and bar for
// present, unavailable and oddly reported storages, and the identity panel.
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Devicard/tests/support/FakeRelay.h"
#include "modules/Devicard/view/InfoPanels.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

using namespace devicard;

namespace {

// Copies the bar's segment values into a fixed array so that a whole bar compares in one
// EXPECT_EQ. A gauge with fewer segments leaves zeros at the end, and the double bound keeps the
// loop inside both containers.
std::array<std::uint32_t, kSegments> barValues(CStorageGauge& gauge)
{
    std::array<std::uint32_t, kSegments> values{};
    const auto& segments = gauge.bar().segments();
    for (std::size_t i = 0; i < values.size() && i < segments.size(); ++i)
        values[i] = segments[i].value;
    return values;
}

// Joins each row's label and value with one space, in row order, so a wrong label, a wrong value
// and a swapped row all show up in the same comparison.
std::vector<std::string> rowTexts(CStorageGauge& gauge)
{
    std::vector<std::string> texts;
    for (int r = 0; r < kStorageRows; ++r)
        texts.push_back(test::Utf8(gauge.row(r).leftText()) + " " + test::Utf8(gauge.row(r).rightText()));
    return texts;
}

// Gives each test the loaded skin and a shown 800 x 600 parent. A test's gauges and panels are
// locals of its body, so they are destroyed before the host widget held here.
class DevicardGauges : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skin handle is a global that must be set before a panel is created. ASSERT ends the
        // set-up here if the library does not load.
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr) << moduleLoadError();
        host = std::make_unique<QWidget>();
        host->resize(800, 600);
        parent = CWnd::ensureFor(host.get());
        host->show();
    }

    std::unique_ptr<QWidget> host;
    CWnd* parent = nullptr;
};

TEST_F(DevicardGauges, GaugeStartsUnknownAndLaysOutOnNinths)
{
    CStorageGauge gauge;
    ASSERT_TRUE(gauge.Create(kChildStyle, RECT{0, 0, 700, 180}, parent, 12503));
    EXPECT_EQ(test::Utf8(gauge.title().leftText()), "Unknown Device");
    EXPECT_EQ(rowTexts(gauge),
        (std::vector<std::string>{"Available space : Unknown", "Music : Unknown", "Photos : Unknown", "Video : Unknown",
            "Applications : Unknown", "Others : Unknown"}));
    // Bar values are ten-thousandths of the total. The last segment is the available space, so a
    // gauge that knows nothing gives it the full 10000 and shows no used part.
    EXPECT_EQ(barValues(gauge), (std::array<std::uint32_t, 6>{0, 0, 0, 0, 0, 10000}));
    EXPECT_EQ(gauge.bar().GetDlgCtrlID(), 12505);

    // u = 50, h = 20.
    EXPECT_EQ(gauge.title().widget()->geometry(), QRect(50, 20, 600, 20));
    EXPECT_EQ(gauge.bar().widget()->geometry(), QRect(50, 60, 600, 20));
    // Two columns of three rows: available, music and photos at x = 50, then video, applications
    // and others at x = 400. With h = 180 / 9 = 20 the rows start at 5h, 6h and 7h.
    const QRect rows[] = {{50, 100, 300, 20}, {50, 120, 300, 20}, {50, 140, 300, 20}, {400, 100, 300, 20},
        {400, 120, 300, 20}, {400, 140, 300, 20}};
    for (int r = 0; r < kStorageRows; ++r)
        EXPECT_EQ(gauge.row(r).widget()->geometry(), rows[r]) << "row " << r;
    // The row: icon square, label to the middle, value from the middle.
    EXPECT_EQ(gauge.row(0).icon().widget()->geometry(), QRect(0, 0, 20, 20));
    // The row is 300 wide, so its middle is 150. The icon takes 20, which leaves the label 150 -
    // 20 = 130.
    EXPECT_EQ(gauge.row(0).leftLabel().widget()->geometry(), QRect(20, 0, 130, 20));
    EXPECT_EQ(gauge.row(0).rightLabel().widget()->geometry(), QRect(150, 0, 150, 20));
    EXPECT_EQ(gauge.row(0).rightLabel().textColour(), CIconLabelPair::kValueColour);
    EXPECT_EQ(gauge.row(0).rightLabel().logFont().lfHeight, 16);
}

TEST_F(DevicardGauges, GaugeShowsStorages)
{
    // The rows begin with the available space, but the bar ends with it: its order is music,
    // photos, video, applications, others, available. In the fifths case the used figures and the
    // free space add up to 800 of 1000, so others is 200, or 2000 in the bar. In the over-full
    // case they pass the total and others stops at 0 instead of going negative; the bar values
    // then add up to 15000, which is allowed because a segment's share is relative to the sum.
    const struct
    {
        const char* name;
        int index;
        STORAGE_INFO storage;
        const char* title;
        std::vector<std::string> rows;
        std::array<std::uint32_t, 6> bar;
    } cases[] = {
        {"fifths", 0, test::Storage(1000, 400, 100, 100, 100, 100), "Internal Memory : 1000 Byte",
            {"Available space : 400 Byte (40.00%)", "Music : 100 Byte (10.00%)", "Photos : 100 Byte (10.00%)",
                "Video : 100 Byte (10.00%)", "Applications : 100 Byte (10.00%)", "Others : 200 Byte (20.00%)"},
            {1000, 1000, 1000, 1000, 2000, 4000}},
        {"over-full", 1, test::Storage(1 << 20, 1 << 20, 1 << 19), "External Memory : 1.00 MB",
            {"Available space : 1.00 MB (100.00%)", "Music : 512.00 KB (50.00%)", "Photos : 0 Byte (0.00%)",
                "Video : 0 Byte (0.00%)", "Applications : 0 Byte (0.00%)", "Others : 0 Byte (0.00%)"},
            {5000, 0, 0, 0, 0, 10000}},
        {"an empty total", 0, test::Storage(0, 0), "Internal Memory : 0 Byte",
            {"Available space : 0 Byte (0.00%)", "Music : 0 Byte (0.00%)", "Photos : 0 Byte (0.00%)",
                "Video : 0 Byte (0.00%)", "Applications : 0 Byte (0.00%)", "Others : 0 Byte (0.00%)"},
            {0, 0, 0, 0, 0, 10000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new gauge for each case, so no text or bar value can be left over from the case
        // before.
        CStorageGauge gauge;
        ASSERT_TRUE(gauge.Create(kChildStyle, RECT{0, 0, 700, 180}, parent, 12503));
        gauge.ShowStorage(c.index, c.storage);
        EXPECT_EQ(test::Utf8(gauge.title().leftText()), c.title);
        // The whole title is in the left label; the right one must stay empty.
        EXPECT_EQ(gauge.title().rightText(), u"");
        EXPECT_EQ(rowTexts(gauge), c.rows);
        EXPECT_EQ(barValues(gauge), c.bar);
    }
}

// Starts from a measured storage, because only then can the test tell texts that were kept from
// texts that were reset.
TEST_F(DevicardGauges, UnavailableAndOddStates)
{
    CStorageGauge gauge;
    ASSERT_TRUE(gauge.Create(kChildStyle, RECT{0, 0, 700, 180}, parent, 12504));
    gauge.ShowStorage(1, test::Storage(1000, 400, 100, 100, 100, 100));
    const auto rows = rowTexts(gauge);
    const auto bar = barValues(gauge);

    // A state the page does not know: the title says so, the rest stays.
    STORAGE_INFO odd = test::Storage(5000, 10);
    odd.state = 2;
    // With state 2 only the title changes: the 5000 and 10 of this record must not appear, and the
    // rows and bar of the earlier 1000-byte storage stay. A caller that wants them cleared has to
    // use ShowStorageUnavailable.
    gauge.ShowStorage(1, odd);
    EXPECT_EQ(test::Utf8(gauge.title().leftText()), "External Memory : Not available!");
    EXPECT_EQ(rowTexts(gauge), rows);
    EXPECT_EQ(barValues(gauge), bar);

    gauge.ShowStorageUnavailable(1);
    EXPECT_EQ(test::Utf8(gauge.title().leftText()), "External Memory : Not available!");
    for (int r = 0; r < kStorageRows; ++r)
        EXPECT_EQ(gauge.row(r).rightText(), u"Unknown");
    EXPECT_EQ(barValues(gauge), (std::array<std::uint32_t, 6>{0, 0, 0, 0, 0, 10000}));
    // Going unavailable resets the values but not the colours, so the next measurement is drawn in
    // the usual ones.
    for (int i = 0; i < kSegments; ++i)
        EXPECT_EQ(gauge.bar().segments()[std::size_t(i)].colour, CStorageGauge::kColours[std::size_t(i)]);
}

// A value too wide for its field is drawn smaller until it fits, and at the
// row's own size again once it fits there.
TEST_F(DevicardGauges, RowValueShrinksToItsFieldAndGrowsBack)
{
    CIconLabelPair row;
    ASSERT_TRUE(row.Create(kChildStyle, RECT{0, 0, 252, 16}, parent, 16349, u"Available space :", u"Unknown", 0));
    CInfoLabel& value = row.rightLabel();
    // Measures the text the control really shows in the font it really uses, against the width of
    // the value's own field and not the row's.
    const auto fits = [&] {
        return QFontMetrics(value.textFont()).horizontalAdvance(value.control()->text()) <= value.widget()->width();
    };
    // The steps share one row and depend on their order: each starts from the font the step before
    // left behind, which is how growing back is tested. With the value starting at the middle, its
    // field is about 126 wide in the 252 row and 200 in the 400 row.
    const struct
    {
        const char* name;
        int width;
        std::u16string text;
        bool rowSize;
    } steps[] = {
        {"a short value", 252, u"2.00 KB (0.00%)", true},
        {"the longest value", 252, u"1023.99 MB (100.00%)", false},
        {"a wider row", 400, u"1023.99 MB (100.00%)", true},
        {"a narrow row again", 252, u"1023.99 MB (100.00%)", false},
        {"a short value again", 252, u"0 Byte (0.00%)", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        row.MoveWindow(0, 0, step.width, 16);
        row.SetTexts(row.leftText(), step.text);
        // Lets posted resize and layout events run before the font is measured.
        QApplication::processEvents();
        EXPECT_TRUE(fits()) << value.widget()->width() << " wide";
        // Together with the fit above, a height other than 16 means the font was made smaller;
        // where rowSize is true it must be exactly 16 again.
        EXPECT_EQ(value.logFont().lfHeight == 16, step.rowSize) << "height " << value.logFont().lfHeight;
        // Only the value shrinks; the label beside it keeps its size.
        EXPECT_EQ(row.leftLabel().logFont().lfHeight, 16);
    }
}

TEST_F(DevicardGauges, SegmentBarSharesAndEdges)
{
    CSegmentBar bar;
    ASSERT_TRUE(bar.Create(parent, RECT{0, 0, 101, 10}));
    EXPECT_EQ(bar.AddSegment(1, 0x0000FF), 0);
    EXPECT_EQ(bar.AddSegment(1, 0x00FF00), 1);
    EXPECT_EQ(bar.AddSegment(2, 0xFF0000), 2);
    EXPECT_DOUBLE_EQ(bar.segments()[2].share, 0.5);
    // The shares are 1/4, 1/4 and 1/2. Their running sums 0.25, 0.5 and 1 are scaled to the last
    // pixel, 100, and not to the width of 101.
    EXPECT_EQ(bar.edges(101), (std::vector<int>{25, 50, 100}));
    // SetSegment takes the value first and the index second. An index past the end or below zero
    // returns 0, a valid one returns 1.
    EXPECT_EQ(bar.SetSegment(0, 3, 0), 0);
    EXPECT_EQ(bar.SetSegment(0, -1, 0), 0);
    EXPECT_EQ(bar.SetSegment(0, 0, 0x0000FF), 1);
    EXPECT_EQ(bar.SetSegment(0, 1, 0x00FF00), 1);
    // Only the last has a value: it fills the frame alone.
    EXPECT_EQ(bar.edges(101), (std::vector<int>{0, 0, 100}));
    // Values near the 32-bit limit share without wrapping.
    EXPECT_EQ(bar.SetSegment(0xFFFFFFFF, 0, 0x0000FF), 1);
    // The two values add up to 0x1FFFFFFFE. A 32-bit sum would wrap to 0xFFFFFFFE and give a share
    // of about 1 instead of 0.5.
    EXPECT_EQ(bar.SetSegment(0xFFFFFFFF, 2, 0xFF0000), 1);
    EXPECT_DOUBLE_EQ(bar.segments()[0].share, 0.5);
}

TEST_F(DevicardGauges, IdentityPanel)
{
    CDeviceInfoPanel panel;
    ASSERT_TRUE(panel.Create(kChildStyle, RECT{0, 0, 700, 140}, parent, 12502));
    EXPECT_EQ(test::Utf8(panel.title().leftText()), "Unknown Device");
    EXPECT_EQ(panel.title().leftLabel().logFont().lfHeight, 20);
    EXPECT_EQ(panel.row(0).leftLabel().logFont().lfHeight, 16);
    // u = 50, h = 20.
    EXPECT_EQ(panel.title().widget()->geometry(), QRect(50, 20, 650, 20));
    // Here h is 140 / 7 = 20, and the three rows follow each other from 3h down to 6h.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(panel.row(k).widget()->geometry(), QRect(50, (3 + k) * 20, 650, 20)) << "row " << k;
    // The title overlaps its halves at 0.66; the rows keep 0.5 until told.
    // trunc(650 * (1 - 0.66)) is 220 in doubles.
    EXPECT_EQ(panel.title().leftLabel().widget()->geometry(), QRect(0, 0, 429, 20));
    // The left half ends at 429 and the right one starts at 220, so 209 pixels belong to both. A
    // long model name can use them while the right text is empty.
    EXPECT_EQ(panel.title().rightLabel().widget()->geometry(), QRect(220, 0, 430, 20));
    EXPECT_EQ(panel.row(0).rightLabel().widget()->geometry(), QRect(325, 0, 325, 20));

    DEVICE_STAT info;
    info.m_sPhoneModelName = u"Pixel 9";
    info.m_sSysVerName = u"14";
    info.m_sPhoneDeviceId = u"356938035643809";
    info.m_sSysBuildNum = u"AP2A.240805.005";
    panel.ShowDeviceInfo(info);
    EXPECT_EQ(test::Utf8(panel.title().leftText()), "Pixel 9");
    const char* labels[] = {"OS version :", "IMEI :", "Firmware version :"};
    const char* values[] = {"14", "356938035643809", "AP2A.240805.005"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(test::Utf8(panel.row(k).leftText()), labels[k]);
        EXPECT_EQ(test::Utf8(panel.row(k).rightText()), values[k]);
    }
    // A reset panel shows empty values, unlike a gauge, whose rows say "Unknown".
    panel.ResetDeviceInfo();
    EXPECT_EQ(test::Utf8(panel.title().leftText()), "Unknown Device");
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(panel.row(k).rightText(), u"");

    // A new ratio takes effect at the next size change.
    panel.SetRowRatio(0.66);
    EXPECT_EQ(panel.row(0).rightLabel().widget()->geometry(), QRect(325, 0, 325, 20));
    // 714 / 14 makes u 51, so the rows become 714 - 51 = 663 wide and the value starts at 225. The
    // expected x is computed with the same double expression, so both sides truncate alike.
    panel.MoveWindow(0, 0, 714, 140);
    QApplication::processEvents();
    EXPECT_EQ(panel.row(0).rightLabel().widget()->geometry().x(), int(663 * (1 - 0.66)));
}

} // namespace
