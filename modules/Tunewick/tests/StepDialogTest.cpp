// The step progress dialog: how each result of the step procedure ends it,
// the Cancel button's one last call, keys that must not close it, totals
// past 16 bits, and the library import run through it.
#include "modules/Tunewick/import/CStepProgressDlg.h"
#include "modules/Tunewick/import/LibraryImport.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "tunewick_ids.h"

#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using verdigo::test::control;

// A scripted procedure: returns results[call] (the last one from then on)
// and records every call's progress.
struct Script
{
    // Needs at least one entry, as the last one is repeated. 1 goes on, 0 is done and 2 is a
    // failure.
    std::vector<std::int32_t> results;
    std::int32_t total = 10;
    // The progress as the dialog passed it in, before Step changes it.
    std::vector<std::pair<std::int32_t, std::int32_t>> calls;

    // Static, so it can be passed as a plain function, with the Script coming back through self.
    // Progress is both input and output: with a total of 10 the calls set current to 0, 2, 4 and
    // so on, and stay at 10 from the sixth call.
    static std::int32_t Step(
        void* self, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text)
    {
        auto* script = static_cast<Script*>(self);
        script->calls.emplace_back(*current, *total);
        // -1 for both values is the clean-up call after Cancel. It is recorded like the others but
        // returns before the outputs are touched.
        if (*current == -1 && *total == -1)
            return 2;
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
        // Counts every call, the one with the final result included. A failure gets no clean-up
        // call: 1, 1, 2 makes three calls, not four.
        std::size_t calls;
    } cases[] = {
        {"done at once", {0}, IDOK, 1},
        {"failed at once", {2}, IDCANCEL, 1},
        {"three steps then done", {1, 1, 1, 0}, IDOK, 4},
        {"two steps then failed", {1, 1, 2}, IDCANCEL, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script script{c.results};
        CStepProgressDlg dialog;
        dialog.SetStepProc(&Script::Step, &script, 0);
        EXPECT_EQ(dialog.DoModal(), c.code);
        EXPECT_EQ(script.calls.size(), c.calls);
    }
}

TEST(StepDialog, WithoutCancelKeysDoNotCloseItAndTheBarTakesTheButtonsRoom)
{
    // Six results keep the dialog open long enough to look at it. A total of 100000 moves the bar
    // by 20000 a call, and the sixth call reaches the end and returns 0.
    Script script{{1, 1, 1, 1, 1, 0}, 100000};
    CStepProgressDlg dialog;
    dialog.SetStepProc(&Script::Step, &script, 0);
    // An ASSERT inside the callback leaves only the callback, so this flag shows that it ran to
    // its end.
    bool grabbed = false;
    const int code = verdigo::test::runModal(dialog, [&](CDialog& shown) {
        QWidget* cancel = control(shown.widget(), tunewick::ids::kCancel);
        EXPECT_FALSE(cancel->isVisible());
        const auto* bar = control<QProgressBar>(shown.widget(), tunewick::ids::kStepBar);
        // The hidden button keeps its geometry, which gives the edge the bar must reach.
        EXPECT_EQ(bar->geometry().right(), cancel->geometry().right());
        // In an ordinary dialog Escape cancels and Return accepts. Here the steps must go on after
        // both.
        verdigo::test::pressKey(shown.widget(), Qt::Key_Escape);
        verdigo::test::pressKey(shown.widget(), Qt::Key_Return);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return script.calls.size() >= 3; }));
        // Totals past 65535 keep their scale.
        EXPECT_EQ(bar->maximum(), 100000);
        verdigo::test::grab(shown.widget(), "steps");
        grabbed = true;
    });
    EXPECT_EQ(code, IDOK);
    EXPECT_TRUE(grabbed);
    // The exit code alone could not tell a Return that closed the dialog from a finished run, as
    // both give IDOK. Six calls show that the script ran out.
    EXPECT_EQ(script.calls.size(), 6u);
}

TEST(StepDialog, CancelMakesExactlyOneMoreCallToCleanUp)
{
    // A lone 1 repeats for ever, so only Cancel can end this dialog.
    Script script{{1}};
    CStepProgressDlg dialog;
    dialog.SetStepProc(&Script::Step, &script, 0);
    dialog.SetShowCancel(true);
    const int code = verdigo::test::runModal(dialog, [&](CDialog& shown) {
        // Waits for two steps, so that the click lands in the middle of a run.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return script.calls.size() >= 2; }));
        auto* cancel = control<QPushButton>(shown.widget(), tunewick::ids::kCancel);
        EXPECT_TRUE(cancel->isVisible());
        verdigo::test::click(cancel);
        // A disabled button takes no second click, which keeps the clean-up to one call.
        EXPECT_FALSE(cancel->isEnabled());
    });
    EXPECT_EQ(code, IDCANCEL);
    ASSERT_GE(script.calls.size(), 3u);
    // The clean-up must come last: no step may follow it.
    EXPECT_EQ(script.calls.back(), std::make_pair(-1, -1));
    EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), std::make_pair(-1, -1)), 1);
}

TEST(StepDialog, TheLibraryImportRunsThroughIt)
{
    // VERDIGO_ROOT must be set; the test's files are written below it.
    const auto root = std::filesystem::path(std::getenv("VERDIGO_ROOT"));
    std::string tracks;
    for (int i = 1; i <= 30; ++i)
        tracks += "<key>" + std::to_string(i) + "</key><dict><key>Name</key><string>Song " + std::to_string(i)
            + "</string><key>Location</key><string>file://localhost/m/s" + std::to_string(i)
            + ".mp3</string><key>Track Type</key><string>File</string></dict>";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the import reads it.
    std::ofstream(root / "lib.xml") << "<plist><dict><key>Tracks</key><dict>" << tracks
                                    << "</dict><key>Playlists</key><array><dict><key>Name</key><string>Mine"
                                       "</string><key>Playlist ID</key><integer>9</integer></dict></array>"
                                       "</dict></plist>";
    // Shared by both imports, so the failed one can be checked against the tracks the first one
    // left.
    tunewick::CiTunesDB db;
    tunewick::ITunesImport import(db, root / "lib.xml", root / "iTunes.bin");
    std::vector<std::u16string> sidebar;
    import.addPlaylist = [&](const tunewick::ITUNES_PLAYLIST& p) { sidebar.push_back(p.name);
};
// Runner puts the import's steps through the dialog, and Run returns only when they have ended.
EXPECT_TRUE(import.Run(CStepProgressDlg::Runner(nullptr)));
EXPECT_EQ(db.GetTrackCount(), 30u);
EXPECT_EQ(sidebar, (std::vector<std::u16string>{u"Mine"}));
EXPECT_TRUE(db.IsSaved());

// A file that cannot be read fails the first run and keeps the library.
tunewick::ITunesImport broken(db, root / "missing.xml", root / "iTunes.bin");
EXPECT_FALSE(broken.Run(CStepProgressDlg::Runner(nullptr)));
EXPECT_FALSE(broken.ErrorText().empty());
// Still the 30 tracks of the first import: a failed run must not empty the library.
EXPECT_EQ(db.GetTrackCount(), 30u);
} // namespace

} // namespace
