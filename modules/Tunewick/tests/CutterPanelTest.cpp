// The ringtone cutter's windows on a ten-second song made from the toolbox's
// test tone: opening, the texts, the clip kept up to date, the markers, the
// selection and the playhead moved with real mouse events, zoom and
// scrolling, and playing through a fake player that reports like the real
// one. Grabs go to the artifacts folder.
#include "compat/win/Messages.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Tunewick/cutter/CMp3CutterPanel.h"
#include "modules/Tunewick/cutter/CWaveformView.h"
#include "modules/Tunewick/tests/CutterSong.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "tunewick_ids.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace tunewick {
namespace {

using verdigo::test::pumpUntil;

// Plays nothing; records what it was asked and reports its state changes
// as the wave player does, posted to its notify window.
class ScriptedPlayer : public ISndPlayer
{
public:
    int Open(unsigned long id, const char*) override
    {
        SetPlayerID(id);
        m_open = true;
        return 0;
    }
    int Close() override
    {
        m_open = false;
        m_playFile.clear();
        return 0;
    }
    int SetPlayFile(const char* path) override
    {
        if (failFile)
            return SPERR_BAD_FILE;
        m_playFile = path ? path : "";
        return 0;
    }
    int Play(long from, long to) override
    {
        calls.push_back("play " + std::to_string(from) + ".." + std::to_string(to));
        if (failPlay)
            return SPERR_FAILED;
        playing = true;
        paused = false;
        NotifyPlayStateChange(PS_PLAYING, 0);
        return 0;
    }
    int Stop() override
    {
        calls.push_back("stop");
        playing = paused = false;
        NotifyPlayStateChange(PS_STOPPED, 1);
        return 0;
    }
    int Pause() override
    {
        calls.push_back("pause");
        playing = false;
        paused = true;
        NotifyPlayStateChange(PS_PAUSED, 0);
        return 0;
    }
    int Resume() override
    {
        calls.push_back("resume");
        playing = true;
        paused = false;
        NotifyPlayStateChange(PS_PLAYING, 0);
        return 0;
    }
    long GetTimePosition() const override { return 0; }
    long GetTimeDuration() const override { return 0; }
    bool IsPlaying() const override { return playing; }
    bool IsPause() const override { return paused; }

    // The data ran out: the state a player reports at the end.
    void RunOut()
    {
        playing = paused = false;
        NotifyPlayStateChange(PS_STOPPED, 0);
    }
    void ReportTime(long ms) { NotifyPlayTimeUpdate(ms); }

    bool playing = false;
    bool paused = false;
    bool failFile = false;
    bool failPlay = false;
    std::vector<std::string> calls;
};

class CutterPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr);
        m_root = std::filesystem::path(std::getenv("VERDIGO_ROOT"));
        m_song = test::makeTenSecondSong(m_root);
        ASSERT_TRUE(std::filesystem::exists(m_song));

        m_host = std::make_unique<QWidget>();
        m_host->resize(720, 430);
        auto player = std::make_unique<ScriptedPlayer>();
        m_player = player.get();
        m_panel = new CMp3CutterPanel(m_host.get(), std::move(player));
        m_panel->Create(WS_VISIBLE, RECT{0, 0, 720, 430}, nullptr, CMp3CutterPanel::kId);
        m_host->show();
        QApplication::processEvents();
    }

    void TearDown() override
    {
        m_host.reset();
        QApplication::processEvents();
    }

    void open(std::int32_t start = 2000, std::int32_t end = 6000)
    {
        ASSERT_TRUE(m_panel->OpenSong(m_song, start, end));
        ASSERT_TRUE(m_panel->IsOpen());
        ASSERT_NEAR(m_panel->Waveform()->model().Duration(), 10000, 300); // with the decoder's padding
        QApplication::processEvents();
    }

    CWaveformView& wave() { return *m_panel->Waveform(); }
    std::pair<std::int32_t, std::int32_t> range()
    {
        std::int32_t start = 0;
        std::int32_t end = 0;
        wave().GetRange(start, end);
        return {start, end};
    }
    // A client x of a time in the view, and a time of a client x.
    int xOf(std::int32_t ms) { return wave().model().PixelOf(ms) - wave().model().ScrollPosition(); }
    std::int32_t timeAt(int x) { return wave().model().TimeOf(x + wave().model().ScrollPosition()); }
    int waveY() { return wave().waveRect().center().y(); }

    // Qt drops a move to where the cursor already is (a point an earlier
    // test may have left it at), so the mouse comes from next door.
    void hover(QPoint point)
    {
        QTest::mouseMove(&wave(), point + QPoint(0, 1));
        QTest::mouseMove(&wave(), point);
    }
    void drag(QPoint from, QPoint to)
    {
        hover(from);
        QTest::mousePress(&wave(), Qt::LeftButton, {}, from);
        // Several steps, as a hand moves.
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(&wave(), from + (to - from) * i / 4);
        QTest::mouseRelease(&wave(), Qt::LeftButton, {}, to);
    }
    // Player notices are posted; let them arrive.
    void settle() { verdigo::test::pumpUntilIdle(); }

    std::filesystem::path m_root;
    std::filesystem::path m_song;
    std::unique_ptr<QWidget> m_host;
    CMp3CutterPanel* m_panel = nullptr;
    ScriptedPlayer* m_player = nullptr;
};

TEST_F(CutterPanelTest, AnOpenSongShowsItsRangeAndKeepsAClipOfIt)
{
    EXPECT_FALSE(m_panel->IsOpen());
    EXPECT_FALSE(m_panel->IsButtonEnabled(CMp3CutterPanel::kPlay));
    open();
    EXPECT_EQ(m_panel->GetSourcePath(), m_song);
    EXPECT_TRUE(m_panel->HasSelection());
    EXPECT_EQ(range(), std::make_pair(2000, 6000));
    EXPECT_EQ(m_panel->LabelText(CMp3CutterPanel::kStartText), u"Start: 00:02.00");
    EXPECT_EQ(m_panel->LabelText(CMp3CutterPanel::kEndText), u"End: 00:06.00");
    EXPECT_EQ(m_panel->LabelText(CMp3CutterPanel::kPlayheadText), u"Indicator: 00:02.00");
    EXPECT_EQ(wave().Playhead(), 2000);
    EXPECT_TRUE(wave().zoomButton().widget()->isVisible());
    const struct
    {
        UINT id;
        bool enabled;
    } buttons[] = {
        {CMp3CutterPanel::kPlay, true},
        {CMp3CutterPanel::kPause, false},
        {CMp3CutterPanel::kStop, false},
        {CMp3CutterPanel::kPlayClip, true},
        {CMp3CutterPanel::kSetStart, true},
        {CMp3CutterPanel::kSetEnd, true},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.id);
        EXPECT_EQ(m_panel->IsButtonEnabled(b.id), b.enabled);
        EXPECT_EQ(m_panel->GetDlgItem(static_cast<int>(b.id))->IsWindowEnabled(), b.enabled);
    }
    // The clip follows within a tick of the 500 ms poll and plays for the range.
    ASSERT_TRUE(pumpUntil([&] { return m_panel->IsClipReady(); }));
    std::filesystem::path clip;
    ASSERT_TRUE(m_panel->GetClipPath(clip));
    EXPECT_EQ(clip.parent_path(), m_panel->WorkFolder());
    EXPECT_EQ(ProbeMp3File(clip), 0);
    CMP3Toolbox toolbox(clip.c_str());
    CMP3Toolbox::Attrib info;
    ASSERT_TRUE(toolbox.GetAudioInfo(&info));
    EXPECT_NEAR(static_cast<double>(info.duration), 4000.0, 80.0);
    verdigo::test::grab(m_host.get(), "open");

    // A new range gives a new clip; the old file stays until the panel goes.
    wave().SetMarkers(1000, 3000);
    EXPECT_EQ(m_panel->LabelText(CMp3CutterPanel::kStartText), u"Start: 00:01.00");
    ASSERT_TRUE(pumpUntil([&] {
        std::filesystem::path now;
        return m_panel->GetClipPath(now) && now != clip;
    }));
    EXPECT_TRUE(std::filesystem::exists(clip));
}

TEST_F(CutterPanelTest, TheMouseMovesThePlayheadTheMarkersAndTheSelection)
{
    open();
    const auto duration = wave().model().Duration();
    // A click in the wave puts the playhead there and reports it.
    QTest::mouseClick(&wave(), Qt::LeftButton, {}, QPoint(xOf(4000), waveY()));
    EXPECT_EQ(wave().Playhead(), 4000);
    EXPECT_EQ(m_panel->LabelText(CMp3CutterPanel::kPlayheadText), u"Indicator: 00:04.00");

    const struct
    {
        const char* what;
        std::int32_t fromMs;
        int fromY; // 0: the pin on the ruler, else the wave
        std::int32_t toMs;
        std::pair<std::int32_t, std::int32_t> expected;
    } drags[] = {
        {"start pin right", 2000, 0, 3000, {3000, 6000}},
        {"end line left", 6000, 1, 5000, {3000, 5000}},
        // Past the end marker the start becomes the end: left to right always.
        {"start past end", 3000, 0, 8000, {5000, 8000}},
        // The whole selection, kept in length and pinned at the song's start.
        {"selection left", 6000, 1, -4000, {0, 3000}},
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(d.what);
        const int y = d.fromY == 0 ? 8 : waveY();
        drag(QPoint(xOf(d.fromMs), y), QPoint(xOf(d.toMs), y));
        const auto [start, end] = range();
        EXPECT_NEAR(start, d.expected.first, 20);
        EXPECT_NEAR(end, d.expected.second, 20);
        EXPECT_FALSE(wave().HoldsCapture());
        // The job and the texts follow the markers.
        EXPECT_EQ(m_panel->LabelText(CMp3CutterPanel::kStartText), u"Start: " + FormatPlayTime(start, 3));
        EXPECT_EQ(m_panel->LabelText(CMp3CutterPanel::kEndText), u"End: " + FormatPlayTime(end, 3));
    }
    // Hovering the selection shows the info box; the grab shows it.
    hover(QPoint(xOf(1500), waveY()));
    EXPECT_EQ(wave().GetMouseState(), CWaveformView::kSelection);
    verdigo::test::grab(m_host.get(), "selection");

    // While a drag holds the mouse the clip is not cut.
    ASSERT_TRUE(pumpUntil([&] { return m_panel->IsClipReady(); }));
    const QPoint pin(xOf(range().second), 8);
    hover(pin);
    QTest::mousePress(&wave(), Qt::LeftButton, {}, pin);
    QTest::mouseMove(&wave(), pin + QPoint(40, 0));
    ASSERT_TRUE(wave().HoldsCapture());
    EXPECT_TRUE(GetMp3DecodeManager().IsClipDirty());
    // The clip timer's tick, which cuts a changed clip, comes and leaves it.
    m_panel->SendMessage(WM_TIMER, CMp3CutterPanel::kClipTimer, 0);
    EXPECT_TRUE(GetMp3DecodeManager().IsClipDirty());
    QTest::mouseRelease(&wave(), Qt::LeftButton, {}, pin + QPoint(40, 0));
    ASSERT_TRUE(pumpUntil([&] { return !GetMp3DecodeManager().IsClipDirty(); }));

    // A click right of the song's end (at the widest zoom the song is
    // narrower than the view) leaves the playhead alone.
    wave().SetZoom(10);
    const auto before = wave().Playhead();
    const int pastEnd = xOf(duration) + 30;
    ASSERT_LT(pastEnd, wave().width());
    QTest::mouseClick(&wave(), Qt::LeftButton, {}, QPoint(pastEnd, waveY()));
    EXPECT_EQ(wave().Playhead(), before);
}

TEST_F(CutterPanelTest, ZoomAndScrollKeepTheMarkersTimes)
{
    m_host->resize(300, 430);
    m_panel->resize(300, 430);
    open(2000, 6000);
    ASSERT_EQ(wave().model().Zoom(), 1);
    // 10 s at 20 ms a pixel: 500 px in a 300 px view.
    EXPECT_EQ(wave().model().ContentWidth(), wave().model().PixelOf(wave().model().Duration()));
    EXPECT_EQ(wave().scrollBar()->maximum(), wave().model().ScrollMax());
    EXPECT_TRUE(wave().scrollBar()->isEnabled());

    CMenu menu;
    wave().BuildZoomMenu(menu);
    ASSERT_EQ(menu.GetMenuItemCount(), 5);
    EXPECT_EQ(menu.menu()->actions().at(0)->text(), QStringLiteral("Original"));
    EXPECT_EQ(menu.menu()->actions().at(4)->text(), QStringLiteral("500%"));
    EXPECT_TRUE(menu.menu()->actions().at(0)->isChecked());

    // The menu's command for 200% halves the pixels a second.
    wave().SendMessage(WM_COMMAND, tunewick::ids::kCmdZoomFirst + 1, 0);
    EXPECT_EQ(wave().model().Zoom(), 2);
    EXPECT_EQ(range(), std::make_pair(2000, 6000));
    EXPECT_EQ(wave().scrollBar()->maximum(), wave().model().ScrollMax());
    CMenu again;
    wave().BuildZoomMenu(again);
    EXPECT_TRUE(again.menu()->actions().at(1)->isChecked());
    wave().SetZoom(1);

    // The scroll bar moves the view; the markers stay on their times.
    wave().scrollBar()->setValue(wave().scrollBar()->maximum());
    EXPECT_EQ(wave().model().ScrollPosition(), wave().model().ScrollMax());
    EXPECT_EQ(wave().model().VisibleStart(), wave().model().TimeOf(wave().model().ScrollMax()));
    EXPECT_EQ(range(), std::make_pair(2000, 6000));
    // A playhead set out of sight brings it back into view at the left edge.
    ASSERT_TRUE(wave().MovePlayhead(1000, true));
    EXPECT_EQ(wave().model().ScrollPosition(), wave().model().PixelOf(1000));
    EXPECT_EQ(wave().scrollBar()->value(), wave().model().ScrollPosition());
    EXPECT_FALSE(wave().MovePlayhead(wave().model().Duration() + 1, true));
    verdigo::test::grab(m_host.get(), "narrow");
}

TEST_F(CutterPanelTest, PlayingFollowsThePlayerAndStopGoesBack)
{
    open(2000, 6000);
    // Play from the playhead; the player's notice turns Play into Pause.
    ASSERT_TRUE(wave().MovePlayhead(3000, true));
    m_panel->SendMessage(WM_COMMAND, CMp3CutterPanel::kPlay, 0);
    settle();
    EXPECT_EQ(m_player->calls.back(), "play 3000..-1");
    EXPECT_FALSE(m_panel->GetDlgItem(CMp3CutterPanel::kPlay)->IsWindowVisible());
    EXPECT_TRUE(m_panel->GetDlgItem(CMp3CutterPanel::kPause)->IsWindowVisible());
    EXPECT_FALSE(wave().IsWindowEnabled());
    EXPECT_EQ(wave().PlayState(), 2);
    EXPECT_FALSE(m_panel->IsButtonEnabled(CMp3CutterPanel::kPlayClip));
    verdigo::test::grab(m_host.get(), "playing");

    // Positions move the playhead once per 10 ms; another player's do not.
    m_player->ReportTime(4200);
    m_player->ReportTime(4500);
    ::PostMessage(m_panel->GetSafeHwnd(), WM_PLAYER_TIME, 12345, 9000);
    ASSERT_TRUE(pumpUntil([&] { return wave().Playhead() == 4500; }));
    settle();
    EXPECT_EQ(wave().Playhead(), 4500);
    ::PostMessage(m_panel->GetSafeHwnd(), WM_PLAYER_STATE, 12345, PS_STOPPED << 16);
    settle();
    EXPECT_EQ(wave().PlayState(), 2);

    // Pause, then Play resumes.
    m_panel->SendMessage(WM_COMMAND, CMp3CutterPanel::kPause, 0);
    settle();
    EXPECT_EQ(wave().PlayState(), 3);
    EXPECT_TRUE(m_panel->IsButtonEnabled(CMp3CutterPanel::kStop));
    EXPECT_FALSE(m_panel->IsButtonEnabled(CMp3CutterPanel::kPause));
    m_panel->SendMessage(WM_COMMAND, CMp3CutterPanel::kPlay, 0);
    settle();
    EXPECT_EQ(m_player->calls.back(), "resume");

    // Stop after playing from the playhead goes back to 0.
    m_panel->SendMessage(WM_COMMAND, CMp3CutterPanel::kStop, 0);
    settle();
    EXPECT_EQ(wave().Playhead(), 0);
    EXPECT_TRUE(wave().IsWindowEnabled());
    EXPECT_EQ(wave().PlayState(), 0);

    // Playing the selection: Set start and Set end wait; Stop goes to its start.
    m_panel->SendMessage(WM_COMMAND, CMp3CutterPanel::kPlayClip, 0);
    settle();
    EXPECT_EQ(m_player->calls.back(), "play 2000..6000");
    EXPECT_TRUE(m_panel->IsPlayingSelection());
    EXPECT_FALSE(m_panel->IsButtonEnabled(CMp3CutterPanel::kSetStart));
    EXPECT_FALSE(m_panel->IsButtonEnabled(CMp3CutterPanel::kSetEnd));
    m_panel->SendMessage(WM_COMMAND, CMp3CutterPanel::kStop, 0);
    settle();
    EXPECT_EQ(wave().Playhead(), 2000);
    EXPECT_FALSE(m_panel->IsPlayingSelection());

    // The data running out shows Play again and leaves the playhead.
    m_panel->SendMessage(WM_COMMAND, CMp3CutterPanel::kPlayClip, 0);
    settle();
    m_player->ReportTime(5990);
    ASSERT_TRUE(pumpUntil([&] { return wave().Playhead() == 5990; }));
    m_player->RunOut();
    settle();
    EXPECT_TRUE(m_panel->GetDlgItem(CMp3CutterPanel::kPlay)->IsWindowVisible());
    EXPECT_EQ(wave().Playhead(), 5990);
    EXPECT_FALSE(m_panel->IsPlayingSelection());

    // At the very end (within a pixel's time) play starts over from 0.
    const auto duration = wave().model().Duration();
    ASSERT_TRUE(wave().MovePlayhead(duration - 5, true));
    m_panel->SendMessage(WM_COMMAND, CMp3CutterPanel::kPlay, 0);
    settle();
    EXPECT_EQ(m_player->calls.back(), "play 0..-1");
    EXPECT_EQ(wave().Playhead(), 0);
    m_panel->SendMessage(WM_COMMAND, CMp3CutterPanel::kStop, 0);
    settle();
}

TEST_F(CutterPanelTest, SetStartAndEndFromThePlayheadAndFailuresToPlay)
{
    open(2000, 6000);
    const struct
    {
        UINT command;
        std::int32_t playhead;
        std::pair<std::int32_t, std::int32_t> expected;
    } steps[] = {
        {CMp3CutterPanel::kSetStart, 1000, {1000, 6000}}, {CMp3CutterPanel::kSetEnd, 7000, {1000, 7000}},
        {CMp3CutterPanel::kSetEnd, 500, {500, 500}}, // left of the start: both
        {CMp3CutterPanel::kSetEnd, 4000, {500, 4000}},
        {CMp3CutterPanel::kSetStart, 8000, {8000, 8000}}, // right of the end: both
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.command) + " at " + std::to_string(s.playhead));
        ASSERT_TRUE(wave().MovePlayhead(s.playhead, true));
        m_panel->SendMessage(WM_COMMAND, s.command, 0);
        EXPECT_EQ(range(), s.expected);
    }
    // An empty selection cannot be played nor saved.
    EXPECT_FALSE(m_panel->HasSelection());
    EXPECT_FALSE(m_panel->IsButtonEnabled(CMp3CutterPanel::kPlayClip));

    verdigo::test::FakeMessageBox boxes({IDOK, IDOK});
    m_player->failFile = true;
    m_panel->SendMessage(WM_COMMAND, CMp3CutterPanel::kPlay, 0);
    m_player->failFile = false;
    m_player->failPlay = true;
    m_panel->SendMessage(WM_COMMAND, CMp3CutterPanel::kPlay, 0);
    ASSERT_EQ(boxes.shown.size(), 2u);
    for (const auto& box : boxes.shown)
        EXPECT_EQ(box.text, u"Failed to play audio data!");
    EXPECT_TRUE(m_panel->GetDlgItem(CMp3CutterPanel::kPlay)->IsWindowVisible());
}

TEST_F(CutterPanelTest, TextsTooWideForTheirPlaceEndInAnEllipsis)
{
    open();
    const auto label = [&](UINT id) { return dynamic_cast<CCutterLabel*>(m_panel->GetDlgItem(static_cast<int>(id))); };
    for (UINT id : {CMp3CutterPanel::kStartText, CMp3CutterPanel::kEndText, CMp3CutterPanel::kPlayheadText})
        ASSERT_NE(label(id), nullptr) << id;
    // Wide enough: the whole text.
    EXPECT_EQ(label(CMp3CutterPanel::kPlayheadText)->ShownText(), QStringLiteral("Indicator: 00:02.00"));
    // A third of a narrow panel each: the texts keep their start and end in "…".
    m_host->resize(180, 430);
    m_panel->resize(180, 430);
    verdigo::test::pumpUntilIdle();
    for (UINT id : {CMp3CutterPanel::kStartText, CMp3CutterPanel::kEndText, CMp3CutterPanel::kPlayheadText}) {
        SCOPED_TRACE(id);
        const QString whole = QString::fromStdU16String(m_panel->LabelText(id));
        const QString shown = label(id)->ShownText();
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
        EXPECT_LE(label(id)->fontMetrics().horizontalAdvance(shown), label(id)->width());
    }
    verdigo::test::grab(m_host.get(), "narrow-texts");
}

TEST_F(CutterPanelTest, TheWaitingDialogFollowsADecoding)
{
    const auto notice = [&](bool finished, std::uint32_t done, std::uint32_t total) {
        auto record = std::make_unique<Mp3Progress>(Mp3Progress{finished, done, total});
        m_panel->SendMessage(WM_MP3C_PROGRESS, reinterpret_cast<WPARAM>(record.release()), 0);
    };
    // A finish without a dialog only frees its record.
    notice(true, 0, 0);
    EXPECT_EQ(m_panel->WaitingDialog(), nullptr);
    // The first notice makes the dialog with its range; later totals move
    // only the position. The program waits under it.
    notice(false, 1000, 4000);
    ASSERT_NE(m_panel->WaitingDialog(), nullptr);
    CTextProgressCtrl* bar = m_panel->WaitingDialog()->Bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Upper(), 4000);
    EXPECT_EQ(bar->GetPos(), 1000);
    // The bar shows its percentage in the template bar's place.
    EXPECT_EQ(bar->ShownText(), QStringLiteral("25%"));
    EXPECT_EQ(bar->GetDlgCtrlID(), tunewick::ids::kBar);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(m_panel->WaitingDialog()->GetDlgItemText(tunewick::ids::kText), u"Loading...");
    EXPECT_TRUE(m_panel->WaitingDialog()->widget()->isModal());
    EXPECT_TRUE(m_panel->WaitingDialog()->widget()->isVisible());
    notice(false, 3000, 9000);
    EXPECT_EQ(bar->Upper(), 4000);
    EXPECT_EQ(bar->GetPos(), 3000);
    EXPECT_EQ(bar->ShownText(), QStringLiteral("75%"));
    verdigo::test::grab(m_panel->WaitingDialog()->widget(), "waiting");
    notice(true, 4000, 4000);
    EXPECT_EQ(m_panel->WaitingDialog(), nullptr);

    // A song's whole decoding shows and ends it.
    int shown = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { shown += m_panel->WaitingDialog() != nullptr; });
    watch.start(0);
    open();
    EXPECT_GT(shown, 0);
    EXPECT_EQ(m_panel->WaitingDialog(), nullptr);
}

TEST_F(CutterPanelTest, DraggingPastTheEdgeScrollsTheView)
{
    m_host->resize(300, 430);
    m_panel->resize(300, 430);
    open(1000, 3000);
    ASSERT_EQ(wave().model().ScrollPosition(), 0);
    const QPoint pin(xOf(3000), 8);
    hover(pin);
    QTest::mousePress(&wave(), Qt::LeftButton, {}, pin);
    QTest::mouseMove(&wave(), pin + QPoint(5, 0));
    // Held beyond the right edge: the view scrolls and the end marker rides
    // at the edge.
    QTest::mouseMove(&wave(), QPoint(wave().width() + 20, 8));
    ASSERT_TRUE(pumpUntil([&] { return wave().model().ScrollPosition() >= 100; }));
    QTest::mouseRelease(&wave(), Qt::LeftButton, {}, QPoint(wave().width() + 20, 8));
    const auto scrolled = wave().model().ScrollPosition();
    // The button up ends the scrolling: its timer (the view's one) is off,
    // so no step is left to come.
    const auto timers = wave().findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(timers.size(), 1);
    EXPECT_FALSE(timers[0]->isActive()) << "the scrolling goes on after the button up";
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    EXPECT_EQ(wave().model().ScrollPosition(), scrolled);
    const auto [start, end] = range();
    EXPECT_EQ(start, 1000);
    EXPECT_NEAR(end, timeAt(wave().waveRect().right()), 2 * 20 * 2);
    EXPECT_EQ(m_panel->LabelText(CMp3CutterPanel::kEndText), u"End: " + FormatPlayTime(end, 3));
}

TEST_F(CutterPanelTest, CloseAndTheEndOfThePanel)
{
    open();
    ASSERT_TRUE(pumpUntil([&] { return m_panel->IsClipReady(); }));
    const auto folder = m_panel->WorkFolder();
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    const auto indicator = m_panel->LabelText(CMp3CutterPanel::kPlayheadText);
    EXPECT_EQ(m_panel->Close(), 1);
    EXPECT_FALSE(m_panel->IsOpen());
    EXPECT_FALSE(m_panel->HasSelection());
    EXPECT_EQ(m_panel->LabelText(CMp3CutterPanel::kStartText), u"");
    EXPECT_EQ(m_panel->LabelText(CMp3CutterPanel::kEndText), u"");
    EXPECT_EQ(m_panel->LabelText(CMp3CutterPanel::kPlayheadText), indicator);
    EXPECT_TRUE(GetMp3DecodeManager().Jobs().empty());
    // The clip stays for the ringtone save.
    EXPECT_TRUE(m_panel->IsClipReady());
    EXPECT_FALSE(wave().zoomButton().widget()->isVisible());
    verdigo::test::grab(m_host.get(), "closed");

    // Something that is not MP3 audio opens nothing.
    const auto noise = m_root / "noise.mp3";
    std::ofstream(noise, std::ios::binary) << std::string(8192, 'x');
    EXPECT_FALSE(m_panel->OpenSong(noise, 0, 1000));
    EXPECT_FALSE(m_panel->OpenSong(m_root / "missing.mp3", 0, 1000));
    EXPECT_FALSE(m_panel->IsOpen());

    // The panel's end takes its folder with every clip and wave in it.
    m_host.reset();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

} // namespace
} // namespace tunewick
