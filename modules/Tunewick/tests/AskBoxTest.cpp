// The question box: buttons by style, answers by button and key, the
// remembered answer that skips the box.
#include "modules/Tunewick/view/CAskBoxDlg.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "tunewick_ids.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

using tunewick::ReadSoundSetting;
using verdigo::test::control;

// Runs the box modally and answers it from inside the callback. The tick comes before the press,
// because the press ends the box. Button 0 stands for Esc; other values are control ids. The
// result is what the box ended with, such as 6 for Yes.
int answer(UINT style, int button, bool tick, const std::u16string& value = u"AskTest")
{
    CAskBoxDlg box(u"Are you sure you want to delete selected item(s) from Library?", style, value);
    return verdigo::test::runModal(box, [&](CDialog& shown) {
        if (tick)
            control<QCheckBox>(shown.widget(), tunewick::ids::kDontAsk)->setChecked(true);
        if (button == 0)
            verdigo::test::pressKey(shown.widget(), Qt::Key_Escape);
        else
            verdigo::test::click(control(shown.widget(), button));
    });
}

TEST(AskBox, ButtonsByStyle)
{
    // The button ids are the Win32 ones: 1 OK, 2 Cancel, 6 Yes, 7 No. Style 36 is 32 + 4, the
    // question icon added to yes-no, so it shows the buttons of 4. Style 9 falls back to OK alone.
    const struct
    {
        UINT style;
        bool ok, yes, no, cancel;
    } cases[] = {
        {0, true, false, false, false},
        {1, false, true, true, false},
        {3, false, true, true, true},
        {4, false, true, true, false},
        {36, false, true, true, false},
        {9, true, false, false, false},
    };
    for (const auto& c : cases) {
        CAskBoxDlg box(u"Question?", c.style, u"");
        verdigo::test::runModal(box, [&](CDialog& shown) {
            // Qt reports a child as visible only while its window is shown, so the checks run
            // inside the callback.
            EXPECT_EQ(control(shown.widget(), 1)->isVisible(), c.ok) << c.style;
            EXPECT_EQ(control(shown.widget(), 6)->isVisible(), c.yes) << c.style;
            EXPECT_EQ(control(shown.widget(), 7)->isVisible(), c.no) << c.style;
            EXPECT_EQ(control(shown.widget(), 2)->isVisible(), c.cancel) << c.style;
            if (c.style == 36)
                verdigo::test::grab(shown.widget(), "yes-no");
            // Ends the modal run from code, as styles such as 0 and 4 have no Cancel button to
            // press.
            shown.OnCancel();
        });
    }
}

TEST(AskBox, TheQuestionIconStandsLeftOfTheText)
{
    CAskBoxDlg box(u"Are you sure you want to delete selected item(s) from Library?", 36, u"");
    verdigo::test::runModal(box, [&](CDialog& shown) {
        auto* icon = control<QLabel>(shown.widget(), tunewick::ids::kAskIcon);
        auto* text = control<QPlainTextEdit>(shown.widget(), tunewick::ids::kAskText);
        ASSERT_NE(icon, nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(icon->isVisible());
        EXPECT_FALSE(icon->pixmap().isNull());
        EXPECT_GE(icon->pixmap().width(), 16);
        EXPECT_LE(icon->geometry().right(), text->geometry().left());
        EXPECT_EQ(icon->geometry().top(), text->geometry().top());
        verdigo::test::grab(shown.widget(), "question-icon");
        shown.OnCancel();
    });
}

TEST(AskBox, AnswersAndTheRememberedChoice)
{
    const struct
    {
        UINT style;
        int button; // 0: Esc
        bool tick;
        // Style 1 shows Yes and No but answers as OK and Cancel: 6 comes back as 1, 7 as 2. Esc
        // gives 2 in style 3 and 7 in style 4, which has no Cancel.
        int result;
        // A ticked No leaves 0; a ticked Yes stores 1.
        int stored;
    } cases[] = {
        {0, 1, false, 1, 0},
        {1, 6, false, 1, 0},
        {1, 7, false, 2, 0},
        {3, 6, false, 6, 0},
        {3, 7, true, 7, 0},
        {3, 0, false, 2, 0},
        {4, 0, false, 7, 0},
        {4, 7, true, 7, 0},
        {36, 6, true, 6, 1},
    };
    for (const auto& c : cases) {
        // Clears what an earlier case stored. The last case leaves 1 behind, which the loop after
        // this one needs to get its answers without a box.
        tunewick::WriteSoundSetting(u"AskTest", 0);
        EXPECT_EQ(answer(c.style, c.button, c.tick), c.result) << c.style << " button " << c.button;
        EXPECT_EQ(ReadSoundSetting(u"AskTest", 0), c.stored) << c.style << " button " << c.button;
    }
    // Remembered: no box at all.
    for (const auto& [style, result] : {std::pair{36u, 6}, std::pair{0u, 1}, std::pair{1u, 1}, std::pair{3u, 6}})
        EXPECT_EQ(tunewick::AskWithDontAsk(u"Again?", style, u"AskTest"), result);
}

} // namespace
