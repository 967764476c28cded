// The music view with the ringtone cutter in place of its lists: Done keeps
// the clip as a ringtone after asking (Cancel stays, No keeps nothing),
// another sidebar item leaves without asking, and a cutter without a clip
// closes without a question.
#include "compat/testing/FileSizeLimit.h"
#include "compat/ui/CCmdUI.h"
#include "modules/Tunewick/cutter/CMp3CutterPanel.h"
#include "modules/Tunewick/cutter/CWaveformView.h"
#include "modules/Tunewick/tests/CutterSong.h"
#include "modules/Tunewick/tests/ViewFixture.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tunewick::test {
namespace {

namespace fs = std::filesystem;
using verdigo::test::FakeMessageBox;
using verdigo::test::pumpUntil;

// Drives the music view through cutting a ten-second song and checks what reaches the ringtone
// folder, the library and the screen. The cutter cases open the view, make the song, select a
// stretch in milliseconds and then press Done or leave another way, while a fake message box
// supplies the answers. The song must exist before the cutter opens, and the fake box before the
// command that asks. One case skips the cutter and copies a plain file to the ringtones under a
// size limit.
class CutterViewTest : public ViewFixture
{
protected:
    // Runs the view's own update handler for the command; a command whose enabled state is left
    // unset by that run counts as disabled.
    bool enabled(UINT id)
    {
        CCmdUI cmdUI(id);
        cmdUI.DoUpdate(view.get(), FALSE);
        return cmdUI.enabled.value_or(false);
    }
    // Needs m_song filled first. It pumps events until the clip is cut, so callers that want Done
    // pressed before that must call OpenInCutter themselves.
    void openCutter(std::int32_t start = 1000, std::int32_t end = 4000)
    {
        ASSERT_TRUE(view->OpenInCutter(m_song, start, end));
        ASSERT_EQ(view->CurrentKind(), MIT_CUTTER);
        ASSERT_TRUE(pumpUntil([&] { return view->CutterPanel()->IsClipReady(); }));
    }
    // The error code makes an absent folder read as an empty list instead of throwing. Directory
    // order is unspecified, hence the sort, which puts "Clip_ten seconds(1).mp3" before "Clip_ten
    // seconds.mp3" because "(" comes before ".".
    std::vector<fs::path> ringtoneFiles() const
    {
        std::vector<fs::path> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(CTunewickView::RingtoneFolder(), error))
            files.push_back(entry.path().filename());
        std::sort(files.begin(), files.end());
        return files;
    }

    fs::path m_song;
};

TEST_F(CutterViewTest, TheDoneButtonShowsInTheCutterOnlyAndClipMusicIsNeverEnabled)
{
    open();
    m_song = makeTenSecondSong(root);
    QWidget* clip = verdigo::test::control(*view, CTunewickView::kCmdClipMusic);
    QWidget* done = verdigo::test::control(*view, CTunewickView::kCmdCutterDone);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(clip->toolTip(), QStringLiteral("Clip music"));
    EXPECT_EQ(done->toolTip(), QStringLiteral("Done"));
    // Button visibility is refreshed by this idle message, so it has to be sent after each change
    // of state and before the checks.
    const auto idle = [&] { view->SendMessage(WM_IDLEUPDATECMDUI, 0, 0); };
    // The library row must come first, since nothing in the loop closes the cutter again.
    const struct
    {
        bool cutter;
        bool clipShown, doneShown, doneEnabled;
    } states[] = {
        {false, true, false, false},
        {true, false, true, true},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.cutter ? "cutter" : "library");
        if (s.cutter)
            openCutter();
        idle();
        EXPECT_EQ(clip->isVisible(), s.clipShown);
        EXPECT_FALSE(clip->isEnabled());
        EXPECT_EQ(done->isVisible(), s.doneShown);
        EXPECT_EQ(done->isEnabled(), s.doneEnabled);
        EXPECT_EQ(verdigo::test::control(*view, CTunewickView::kUploadButton)->isVisible(), !s.cutter);
    }
    EXPECT_FALSE(done->geometry().isEmpty()) << "Done can be seen and clicked";
    verdigo::test::grab(view.get(), "cutter-done");
    // A click on Done asks, and No leaves the cutter for the list it came from.
    FakeMessageBox boxes({IDNO});
    // The real button is clicked here, where the other cases send its command, so this also covers
    // the wiring from widget to view.
    verdigo::test::click(done);
    verdigo::test::pumpUntilIdle(std::chrono::milliseconds(500));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(view->CurrentKind(), MIT_LIBRARY);
    EXPECT_FALSE(done->isVisible());
    EXPECT_TRUE(clip->isVisible());
}

TEST_F(CutterViewTest, DoneKeepsTheClipAsARingtoneAfterAsking)
{
    open();
    m_song = makeTenSecondSong(root);
    EXPECT_FALSE(enabled(CTunewickView::kCmdClipMusic));
    EXPECT_FALSE(enabled(CTunewickView::kCmdCutterDone));
    openCutter();
    CMp3CutterPanel* panel = view->CutterPanel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(view->m_listLibrary.widget()->isVisible());
    // The panel starts 55 pixels down and reaches the view's bottom edge, leaving the strip above
    // it uncovered.
    EXPECT_EQ(panel->geometry(), QRect(0, 55, view->width(), view->height() - 55));
    EXPECT_TRUE(enabled(CTunewickView::kCmdCutterDone));
    EXPECT_FALSE(enabled(CTunewickView::kCmdClipMusic));
    verdigo::test::grab(view.get(), "cutter");

    // Each row lists the whole folder after its answer, so the rows build on one another: No
    // repeats the list of the Yes before it, and the second Yes gets "(1)" because the plain name
    // is taken.
    const struct
    {
        int answer;
        bool stays;
        std::vector<fs::path> files;
    } rounds[] = {
        {IDCANCEL, true, {}},
        {IDYES, false, {"Clip_ten seconds.mp3"}},
        {IDNO, false, {"Clip_ten seconds.mp3"}},
        {IDYES, false, {"Clip_ten seconds(1).mp3", "Clip_ten seconds.mp3"}},
    };
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.answer);
        // Cancel leaves the cutter open, so the second round goes on with the same clip; the later
        // rounds have to open it again.
        if (view->CurrentKind() != MIT_CUTTER)
            openCutter();
        FakeMessageBox boxes({r.answer});
        view->SendMessage(WM_COMMAND, CTunewickView::kCmdCutterDone, 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Do you want to save the clipped MP3 file and import to [Ringtone]?");
        // The low byte holds the button set and the icon, 0x03 and 0x20, giving 0x23;
        // default-button and modality bits lie above it and are not compared.
        EXPECT_EQ(boxes.shown[0].style & 0xFF, MB_YESNOCANCEL | MB_ICONQUESTION);
        EXPECT_EQ(view->CurrentKind() == MIT_CUTTER, r.stays);
        EXPECT_EQ(panel->IsOpen(), r.stays);
        EXPECT_EQ(panel->isVisible(), r.stays);
        EXPECT_EQ(ringtoneFiles(), r.files);
        EXPECT_FALSE(view->m_bSaving);
    }
    // The saved clips are songs of the library and the PC's ring tones, and
    // the library list is back.
    EXPECT_EQ(view->CurrentKind(), MIT_LIBRARY);
    EXPECT_TRUE(view->m_listLibrary.widget()->isVisible());
    CMusicDB::TrackList tones;
    MusicLibrary().GetRingTones(tones);
    ASSERT_EQ(tones.size(), 2u);
    // A ringtone's pId is the path of its file, which lets the saved clip be probed directly.
    for (CMusicTrack* tone : tones)
        EXPECT_EQ(ProbeMp3File(fs::path(tone->pId)), 0);
    // Two clips were saved and two rows are listed, so cutting from the song did not add the song
    // itself.
    EXPECT_EQ(view->m_listLibrary.GetItemCount(), 2);
}

// Done right after the selection changed, or right after a song was opened,
// keeps the clip of the selection shown, not the last one cut.
TEST_F(CutterViewTest, DoneKeepsTheSelectionShownEvenBeforeTheClipTimerTicks)
{
    open();
    m_song = makeTenSecondSong(root);
    // The -1.0 for an unreadable clip lies far outside the tolerance used below, so a failed read
    // fails the length check too.
    const auto clipLength = [](const fs::path& clip) {
        CMP3Toolbox toolbox(clip.c_str());
        CMP3Toolbox::Attrib info;
        return toolbox.GetAudioInfo(&info) ? static_cast<double>(info.duration) : -1.0;
    };
    openCutter(1000, 4000);
    // The clip already cut is 3000 ms long and the new selection 1000 ms. No events are pumped
    // before Done, so keeping the old clip would show up as the wrong length.
    view->CutterPanel()->Waveform()->SetMarkers(1000, 2000);
    {
        FakeMessageBox boxes({IDYES});
        view->SendMessage(WM_COMMAND, CTunewickView::kCmdCutterDone, 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
    }
    ASSERT_EQ(ringtoneFiles(), std::vector<fs::path>{"Clip_ten seconds.mp3"});
    EXPECT_NEAR(clipLength(CTunewickView::RingtoneFolder() / "Clip_ten seconds.mp3"), 1000.0, 80.0);

    // OpenInCutter is called directly because openCutter would wait until the clip is ready, and
    // Done has to arrive before that.
    ASSERT_TRUE(view->OpenInCutter(m_song, 0, 6000));
    {
        FakeMessageBox boxes({IDYES});
        view->SendMessage(WM_COMMAND, CTunewickView::kCmdCutterDone, 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
    }
    ASSERT_EQ(ringtoneFiles(), (std::vector<fs::path>{"Clip_ten seconds(1).mp3", "Clip_ten seconds.mp3"}));
    EXPECT_NEAR(clipLength(CTunewickView::RingtoneFolder() / "Clip_ten seconds(1).mp3"), 6000.0, 80.0);
}

// A clip the disk cannot hold whole is reported and leaves no part of itself
// among the ringtones.
TEST_F(CutterViewTest, AClipTheDiskCannotHoldLeavesNothingAmongTheRingtones)
{
    open();
    const fs::path clip = root / "clip.mp3";
    // The temporary stream closes at the end of the statement, so all 64 KiB are in the file
    // before the copy starts and before the size limit applies.
    std::ofstream(clip, std::ios::binary) << std::string(64 * 1024, 'c');
    fs::path saved;
    {
        FakeMessageBox boxes({IDOK});
        // The limit is a quarter of the clip's size, so the copy fails after it could have written
        // a part. It ends with this block, which lets the same copy succeed below.
        verdigo::test::FileSizeLimit disk(16 * 1024);
        ASSERT_TRUE(disk.active());
        EXPECT_EQ(view->CopyClipToRingtones(clip, saved, root / "song.mp3"), -1);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Failed to save the file!");
    }
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(ringtoneFiles().empty()) << ringtoneFiles().front();
    EXPECT_EQ(view->CopyClipToRingtones(clip, saved, root / "song.mp3"), 1);
    // The name comes from the song given as third argument, not from the temporary clip.mp3.
    EXPECT_EQ(saved, CTunewickView::RingtoneFolder() / "Clip_song.mp3");
    EXPECT_EQ(fs::file_size(saved), 64u * 1024);
    EXPECT_EQ(ringtoneFiles(), std::vector<fs::path>{"Clip_song.mp3"});
}

TEST_F(CutterViewTest, LeavingWithoutAClipOrThroughTheSidebarAsksNothing)
{
    open();
    m_song = makeTenSecondSong(root);
    FakeMessageBox boxes;
    // An empty selection has no clip to keep: Done closes at once.
    ASSERT_TRUE(view->OpenInCutter(m_song, 3000, 3000));
    EXPECT_FALSE(view->CutterPanel()->HasSelection());
    EXPECT_FALSE(enabled(CTunewickView::kCmdCutterDone));
    // The result tells whether the cutter was left, not whether a clip was kept: it is true here
    // with nothing saved, and false further down when no cutter is open.
    EXPECT_TRUE(view->SaveRingtoneClip(false));
    EXPECT_FALSE(view->CutterPanel()->IsOpen());

    // Another sidebar item leaves the cutter and keeps nothing.
    openCutter();
    CFunItemInfo ringtones(nullptr, nullptr);
    ringtones.m_nKind = MIT_RINGTONE;
    // SendMessage returns after the view has handled the selection, so the item on the stack
    // outlives its use through the pointer.
    view->SendMessage(modmsg::WM_UPDATE_OP, PLATFORM_OP_SELECT, reinterpret_cast<LPARAM>(&ringtones));
    EXPECT_EQ(view->CurrentKind(), MIT_RINGTONE);
    EXPECT_FALSE(view->CutterPanel()->IsOpen());
    EXPECT_FALSE(view->CutterPanel()->isVisible());
    EXPECT_TRUE(ringtoneFiles().empty());
    EXPECT_TRUE(boxes.shown.empty());

    // Nothing open: there is nothing to leave.
    EXPECT_FALSE(view->SaveRingtoneClip(false));
    // A song that cannot be decoded leaves the view as it was.
    EXPECT_FALSE(view->OpenInCutter(root / "missing.mp3", 0, 1000));
    EXPECT_EQ(view->CurrentKind(), MIT_RINGTONE);
}

} // namespace
} // namespace tunewick::test
