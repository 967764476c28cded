// The step progress dialog in each module's template: how each result of
// the step procedure ends it, the Cancel button's one last call, keys that
// must not close it, and totals past 16 bits.
#include "modules/MediaShelf/dialogs/CStepProgressDlg.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace mediashelf;
using verdigo::test::control;

// Each test runs through both templates, taking the dialog and control ids from the entry, so a
// template added here is covered by all of them.
const StepDialogIds* const kTemplates[] = {&kMusicSteps, &kAppSteps};

// A scripted procedure: returns results[call] (the last one from then on)
// and records every call's progress.
struct Script
{
    // Needs at least one entry, since the last one is looked up by size() - 1. In these tests 1
    // continues, 0 ends with IDOK and 2 ends with IDCANCEL.
    std::vector<std::int32_t> results;
    std::int32_t total = 10;
    // The current and total values as they came in, noted before Step changes them.
    std::vector<std::pair<std::int32_t, std::int32_t>> calls;

    // Static, so that it can be passed as a plain function pointer; self brings back the Script
    // given to SetStepProc.
    static std::int32_t Step(
        void* self, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text)
    {
        auto* script = static_cast<Script*>(self);
        script->calls.emplace_back(*current, *total);
        // Both values at -1 mark the clean-up call after Cancel. It is already in the list of
        // calls by now, but uses up no result and leaves the outputs alone.
        if (*current == -1 && *total == -1)
            return 2;
        // The call was just added, so the first one has index 0. With a total of 100000 the
        // progress goes 0, 20000, 40000 and so on, and reaches 100000 at the sixth call.
        const std::size_t call = script->calls.size() - 1;
        *total = script->total;
        // A fifth of the way further each call.
        *current = std::min(static_cast<std::int32_t>(call) * (script->total / 5), script->total);
        *text = u"Step " + std::u16string(1, static_cast<char16_t>(u'0' + (*index)++ % 10));
        return script->results[std::min(call, script->results.size() - 1)];
    }
};

TEST(StepDialog, EachResultOfTheProcedureEndsOrContinuesTheDialog)
{
    const struct
    {
        const char* name;
        std::vector<std::int32_t> results;
        int code;
        // Includes the call that ends the dialog: the results 1, 1, 1, 0 make four calls.
        std::size_t calls;
    } cases[] = {
        {"done at once", {0}, IDOK, 1},
        {"failed at once", {2}, IDCANCEL, 1},
        {"three steps then done", {1, 1, 1, 0}, IDOK, 4},
        {"two steps then failed", {1, 1, 2}, IDCANCEL, 3},
    };
    for (const StepDialogIds* ids : kTemplates) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(ids->dialog));
            Script script{c.results};
            CStepProgressDlg dialog(*ids);
            dialog.SetStepProc(&Script::Step, &script, 0);
            EXPECT_EQ(dialog.DoModal(), c.code);
            // An exact count, so it also shows that no clean-up call follows when the procedure
            // ends by itself.
            EXPECT_EQ(script.calls.size(), c.calls);
        }
    }
}

TEST(StepDialog, WithoutCancelKeysDoNotCloseItAndTheBarTakesTheButtonsRoom)
{
    for (const StepDialogIds* ids : kTemplates) {
        SCOPED_TRACE(ids->dialog);
        // Five results that continue and one that finishes, with a total that doesn't fit in 16
        // bits.
        Script script{{1, 1, 1, 1, 1, 0}, 100000};
        CStepProgressDlg dialog(*ids);
        dialog.SetStepProc(&Script::Step, &script, 0);
        // A failed ASSERT inside the lambda leaves only the lambda, so this flag shows that it ran
        // to its end.
        bool grabbed = false;
        const int code = verdigo::test::runModal(dialog, [&](CDialog& shown) {
            QWidget* cancel = control(shown.widget(), int(ids->cancel));
            EXPECT_FALSE(cancel->isVisible());
            const auto* bar = control<QProgressBar>(shown.widget(), int(ids->bar));
            EXPECT_EQ(bar->geometry().right(), cancel->geometry().right());
            // Escape and Return normally close a dialog with IDCANCEL and IDOK. Here the script
            // has to run on to its sixth call, which the count after the lambda confirms.
            verdigo::test::pressKey(shown.widget(), Qt::Key_Escape);
            verdigo::test::pressKey(shown.widget(), Qt::Key_Return);
            // By the third call the script has given its total more than once, so the bar's
            // maximum can be checked.
            ASSERT_TRUE(verdigo::test::pumpUntil([&] { return script.calls.size() >= 3; }));
            // Totals past 65535 keep their scale.
            EXPECT_EQ(bar->maximum(), 100000);
            verdigo::test::grab(shown.widget(), "steps-" + std::to_string(ids->dialog));
            grabbed = true;
        });
        EXPECT_EQ(code, IDOK);
        EXPECT_TRUE(grabbed);
        EXPECT_EQ(script.calls.size(), 6u);
    }
}

TEST(StepDialog, CancelMakesExactlyOneMoreCallToCleanUp)
{
    for (const StepDialogIds* ids : kTemplates) {
        SCOPED_TRACE(ids->dialog);
        // The single result 1 repeats for ever, so this script never ends the dialog and only
        // Cancel can.
        Script script{{1}};
        CStepProgressDlg dialog(*ids);
        dialog.SetStepProc(&Script::Step, &script, 0);
        dialog.SetShowCancel(true);
        const int code = verdigo::test::runModal(dialog, [&](CDialog& shown) {
            // Lets the steps get going first, so that Cancel comes in the middle of a run.
            ASSERT_TRUE(verdigo::test::pumpUntil([&] { return script.calls.size() >= 2; }));
            auto* cancel = control<QPushButton>(shown.widget(), int(ids->cancel));
            EXPECT_TRUE(cancel->isVisible());
            verdigo::test::click(cancel);
            // Disabled by the click at once, while the dialog is still up, so a second click can't
            // ask for another clean-up.
            EXPECT_FALSE(cancel->isEnabled());
        });
        EXPECT_EQ(code, IDCANCEL);
        // Only a lower bound, two steps and the clean-up, because more steps may run before the
        // click.
        ASSERT_GE(script.calls.size(), 3u);
        EXPECT_EQ(script.calls.back(), std::make_pair(-1, -1));
        // The check of the last call alone would miss an earlier clean-up call; the count rules
        // that out.
        EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), std::make_pair(-1, -1)), 1);
    }
}

} // namespace
