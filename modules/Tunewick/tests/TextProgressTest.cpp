// The progress bar with its own text: the messages and their results, the
// position kept as given, repainting only when the filled width changes, the
// stored text against the percentage, and the text drawn inverted over the
// bar (pixel probes on a grab).
#include "modules/Tunewick/player/TextProgressCtrl.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QImage>

#include <gtest/gtest.h>

namespace tunewick {
namespace {

// Counts the bar's paints.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class TextProgressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_host.resize(120, 40);
        // The bar writes in its parent's font.
        QFont font = m_host.font();
        font.setPixelSize(16);
        font.setBold(true);
        m_host.setFont(font);
        m_host.setAutoFillBackground(true);
        QPalette palette = m_host.palette();
        palette.setColor(QPalette::Window, Qt::green);
        m_host.setPalette(palette);
        ASSERT_TRUE(m_parentWnd.Attach(&m_host));
        ASSERT_TRUE(m_bar.Create(WS_VISIBLE, RECT{10, 10, 60, 30}, &m_parentWnd, 8259));
        m_host.show();
        m_bar.installEventFilter(&m_counter);
        verdigo::test::pumpUntilIdle();
    }

    QImage grab() { return m_host.grab().toImage(); }

    QWidget m_host;
    CWnd m_parentWnd;
    CTextProgressCtrl m_bar;
    PaintCounter m_counter;
};

TEST_F(TextProgressTest, MessagesAnswerAsTheStandardBarDoes)
{
    // It starts at 0 of 0..100 with the percentage shown.
    EXPECT_EQ(m_bar.GetPos(), 0);
    EXPECT_EQ(m_bar.ShownText(), QStringLiteral("0%"));
    PBRANGE range;
    EXPECT_EQ(m_bar.SendMessage(PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range)), 100);
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 100);

    const struct
    {
        const char* what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        int position, lower, upper;
    } cases[] = {
        {"16-bit range, both words unsigned", PBM_SETRANGE, 0, static_cast<LPARAM>(0xFFFF0002u), 0xFFFF, 0, 2, 0xFFFF},
        {"32-bit range past 16 bits", PBM_SETRANGE32, 0, 3'000'000, 3'000'000, 0, 0, 3'000'000},
        {"lower bound asked for", PBM_GETRANGE, 1, 0, 0, 0, 0, 3'000'000},
        {"position past 16 bits", PBM_SETPOS, 2'500'000, 0, 0, 2'500'000, 0, 3'000'000},
        {"step answers the old step", PBM_SETSTEP, 100'000, 0, 1, 2'500'000, 0, 3'000'000},
        {"step it", PBM_STEPIT, 0, 0, 2'500'000, 2'600'000, 0, 3'000'000},
        {"delta", PBM_DELTAPOS, static_cast<WPARAM>(-600'000), 0, 2'600'000, 2'000'000, 0, 3'000'000},
        {"past the end, kept as given", PBM_SETPOS, 4'500'000, 0, 2'000'000, 4'500'000, 0, 3'000'000},
        {"below the start, kept as given", PBM_SETPOS, static_cast<WPARAM>(-300'000), 0, 4'500'000, -300'000, 0,
            3'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_bar.SendMessage(c.message, c.wParam, c.lParam), c.result);
        EXPECT_EQ(m_bar.GetPos(), c.position);
        EXPECT_EQ(m_bar.Lower(), c.lower);
        EXPECT_EQ(m_bar.Upper(), c.upper);
    }
    // Outside the range the percentage goes below 0 and above 100.
    EXPECT_EQ(m_bar.ShownText(), QStringLiteral("-10%"));
    m_bar.SetPos(4'500'000);
    EXPECT_EQ(m_bar.ShownText(), QStringLiteral("150%"));

    // Colours answer the colour they replace; the first is "not set".
    EXPECT_EQ(m_bar.SendMessage(PBM_SETBARCOLOR, 0, 0x0000FF), CLR_DEFAULT);
    EXPECT_EQ(m_bar.SendMessage(PBM_SETBARCOLOR, 0, 0x00FF00), 0x0000FFu);
    EXPECT_EQ(m_bar.SendMessage(PBM_SETBKCOLOR, 0, 0xFFFFFF), CLR_DEFAULT);
    EXPECT_EQ(m_bar.SendMessage(CTextProgressCtrl::kSetTextColour, 0, 0), CLR_DEFAULT);
}

TEST_F(TextProgressTest, OnlyANewFilledWidthRepaints)
{
    // 50 pixels for 0..100: two positions a pixel.
    ASSERT_EQ(m_bar.width(), 50);
    const struct
    {
        int position;
        int width;
        bool repaints;
    } steps[] = {{40, 20, true}, {41, 20, false}, {42, 21, true}, {42, 21, false}, {0, 0, true}, {100, 50, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.position);
        const int before = m_counter.paints;
        m_bar.SetPos(step.position);
        EXPECT_EQ(m_bar.FilledWidth(), step.width);
        EXPECT_EQ(m_counter.paints > before, step.repaints);
    }
    // A resize forgets the width drawn, so the next position repaints.
    m_bar.resize(60, 20);
    EXPECT_EQ(m_bar.FilledWidth(), -1);
    // An empty range fills nothing instead of dividing by zero.
    m_bar.SetRange32(5, 5);
    m_bar.SetPos(7);
    EXPECT_EQ(m_bar.FilledWidth(), 0);
}

TEST_F(TextProgressTest, AStoredTextReplacesThePercentage)
{
    m_bar.SetPos(25);
    EXPECT_EQ(m_bar.ShownText(), QStringLiteral("25%"));
    m_bar.SetText(u"Loading song");
    EXPECT_EQ(m_bar.ShownText(), QStringLiteral("Loading song"));
    // WM_GETTEXT copies what fits, with its terminating null.
    char16_t small[5] = {u'x', u'x', u'x', u'x', u'x'};
    EXPECT_EQ(m_bar.SendMessage(WM_GETTEXT, 5, reinterpret_cast<LPARAM>(small)), 4);
    EXPECT_EQ(std::u16string(small), u"Load");
    m_bar.SendMessage(WM_SETTEXT, 0, 0);
    EXPECT_EQ(m_bar.Text(), u"");
    EXPECT_EQ(m_bar.ShownText(), QStringLiteral("25%"));
}

TEST_F(TextProgressTest, TheTextReadsInvertedOverTheBar)
{
    m_bar.SendMessage(PBM_SETBARCOLOR, 0, 0x0000FF); // red
    m_bar.SendMessage(PBM_SETBKCOLOR, 0, 0xFFFFFF); // white
    m_bar.resize(100, 20);
    m_bar.SetText(u"WWWWWWWW");
    m_bar.SetPos(50);
    verdigo::test::pumpUntilIdle();
    verdigo::test::grab(&m_host, "text-progress-half");
    const QImage image = grab();
    // Left half: red bar, the text in white; right half: white ground, the
    // text in red.
    const auto count = [&](int from, int to, QRgb colour) {
        int n = 0;
        for (int x = from; x < to; ++x)
            for (int y = 10; y < 30; ++y)
                n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    };
    EXPECT_GT(count(10, 60, qRgb(255, 0, 0)), 0);
    EXPECT_GT(count(10, 60, qRgb(255, 255, 255)), 0);
    EXPECT_GT(count(60, 110, qRgb(255, 0, 0)), 0);
    EXPECT_GT(count(60, 110, qRgb(255, 255, 255)), 0);
    EXPECT_EQ(count(10, 60, qRgb(255, 0, 0)) > count(10, 60, qRgb(255, 255, 255)), true);
    EXPECT_EQ(count(60, 110, qRgb(255, 255, 255)) > count(60, 110, qRgb(255, 0, 0)), true);

    // An empty range draws nothing, not even its ground: the parent shows.
    m_bar.SetRange32(10, 10);
    m_bar.repaint();
    const QImage empty = grab();
    EXPECT_EQ(empty.pixel(30, 20) & 0xFFFFFF, qRgb(0, 255, 0) & 0xFFFFFF);
}

} // namespace
} // namespace tunewick
