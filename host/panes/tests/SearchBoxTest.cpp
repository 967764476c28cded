// The search box: its strip cells follow the text and the state, the clear
// button empties it and tells the owner, and typing reaches one search
// through the debounce the status bar runs.
#include "host/panes/CxFindEdit.h"
#include "host/panes/SearchDebounce.h"

#include "PaneFixture.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using verdigo::test::typeText;

namespace {

constexpr DWORD kVisible = 0x10000000;
constexpr UINT kBoxId = 924;

class Owner : public CWndT<QWidget>
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == CxFindEdit::kClearMessage)
            got.push_back(message);
        return CWndT<QWidget>::WindowProc(message, wParam, lParam);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        if (LOWORD(wParam) == kBoxId && HIWORD(wParam) == EN_CHANGE) {
            got.push_back(EN_CHANGE);
            debounce.OnChange();
        }
        return TRUE;
    }

    std::vector<UINT> got;
    std::uint32_t now = 5000;
    keystone::SearchDebounce debounce{[this] { return now; }};
};

class SearchBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        panetest::loadSkin();
        m_owner.resize(300, 40);
        ASSERT_TRUE(m_box.Create(u"", kVisible, RECT{10, 8, 210, 30}, &m_owner, kBoxId));
        ASSERT_TRUE(m_box.SetBitmap(796, 20, 20));
        m_owner.show();
    }

    QLineEdit* edit() { return m_box.control(); }

    void clickClear() { QTest::mouseClick(edit(), Qt::LeftButton, {}, m_box.clearRect().center()); }

    Owner m_owner;
    CxFindEdit m_box;
};

} // namespace

TEST_F(SearchBoxTest, RightCapFollowsTheTextAndTheStateChoosesTheRow)
{
    EXPECT_EQ(edit()->height(), 20);
    EXPECT_EQ(m_box.rightCapCell(), 2);
    typeText(edit(), QStringLiteral("a"));
    EXPECT_EQ(m_box.rightCapCell(), 3);
    EXPECT_EQ(m_box.stripRow(), 0);
    edit()->setReadOnly(true);
    EXPECT_EQ(m_box.stripRow(), 1);
    edit()->setReadOnly(false);
    edit()->setEnabled(false);
    EXPECT_EQ(m_box.stripRow(), 1);
    // The clear button sits in the right cap, 3 pixels inside it.
    EXPECT_EQ(m_box.clearRect(), QRect(200 - 20 + 3, 3, 14, 14));
}

TEST_F(SearchBoxTest, ClearButtonEmptiesTheBoxAndTellsTheOwner)
{
    clickClear(); // empty: nothing
    EXPECT_TRUE(m_owner.got.empty());

    typeText(edit(), QStringLiteral("ab"));
    m_owner.got.clear();
    clickClear();
    EXPECT_TRUE(edit()->text().isEmpty());
    EXPECT_EQ(m_owner.got, (std::vector<UINT>{CxFindEdit::kClearMessage, EN_CHANGE}));
}

TEST_F(SearchBoxTest, TallFontKeepsATopMarginOfOne)
{
    QFont font = edit()->font();
    font.setPixelSize(30);
    edit()->setFont(font);
    m_box.Layout();
    EXPECT_EQ(m_box.textTop(), 1);
    EXPECT_EQ(edit()->height(), 20);
}

TEST_F(SearchBoxTest, TypingSendsOneSearchAfterThePause)
{
    std::vector<std::u16string> searches;
    const auto tick = [&] {
        if (auto text = m_owner.debounce.Poll(compat::ui::fromQString(edit()->text())))
            searches.push_back(*text);
    };
    typeText(edit(), QStringLiteral("a-b"));
    m_owner.now += 500;
    tick();
    EXPECT_TRUE(searches.empty());
    m_owner.now += 600;
    tick();
    tick();
    EXPECT_EQ(searches, std::vector<std::u16string>{u"a b"});

    typeText(edit(), QStringLiteral("a-b")); // the same text again
    m_owner.now += 1100;
    tick();
    EXPECT_EQ(searches.size(), 1u);

    clickClear(); // the empty search follows a second later
    m_owner.now += 1100;
    tick();
    EXPECT_EQ(searches, (std::vector<std::u16string>{u"a b", u""}));
}

TEST_F(SearchBoxTest, LooksRight)
{
    const QImage empty = m_owner.grab().toImage();
    typeText(edit(), QStringLiteral("Anna"));
    verdigo::test::grab(&m_owner, "search-box");
    const QImage typed = m_owner.grab().toImage();
    // The clear button shows in the right cap once there is text.
    const QRect clear(edit()->mapTo(&m_owner, m_box.clearRect().topLeft()), m_box.clearRect().size());
    EXPECT_NE(empty.copy(clear), typed.copy(clear));
    // The text draws dark pixels left of the cap, where the empty box has none.
    const auto darkPixels = [&](const QImage& image) {
        int dark = 0;
        const QRect text(edit()->mapTo(&m_owner, QPoint(0, 0)), QSize(clear.left() - 10, edit()->height()));
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x < text.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 100;
        return dark;
    };
    EXPECT_EQ(darkPixels(empty), 0);
    EXPECT_GT(darkPixels(typed), 20);
}
