// The player bar as a window over the suite's media player, whose engine is
// the fake: what the view is told (with the list and index of the record),
// what the buttons, label, time and sliders show in each state, the player's
// own notices driving the end of a song, songs that cannot be played, seeking
// and the volume kept across bars. Grabs of each state.
#include "modules/MediaShelf/skin/VolumeSlider.h"
#include "modules/Tunewick/player/CMusicPlayerBar.h"
#include "modules/Tunewick/player/SkinControls.h"
#include "modules/Tunewick/player/SongInfoLabel.h"
#include "modules/Tunewick/store/MusicTrack.h"

#include "compat/win/Modules.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "media/Kantora/MediaEngine.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace tunewick {
namespace {

using verdigo::test::pumpUntil;

// song() copies this tone under each track's name, so the paths the bar checks are real files. How
// long the tone lasts does not matter here, because the fake engine reports the duration that
// SetUp gives it.
const std::filesystem::path kBarSong = std::filesystem::path(KANTORA_TEST_DATA) / "tone-440-660-1s.mp3";

// A drag step with the left button held (QTest's moves carry no button), or
// a press, at (x, y) of the widget: x may lie outside it.
void mouseAt(QWidget* widget, QEvent::Type type, int x, int y)
{
    // A move carries no button of its own but still lists the left button as held, which is how Qt
    // describes a drag. The held state is fixed for every type passed in, so the tests send their
    // releases through QTest instead.
    const QPointF at(x, y);
    QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the event can live on the stack and the caller can
    // check the widget on its next line.
    QCoreApplication::sendEvent(widget, &event);
}

// One message as the view received it. The record is copied by value, so a test can read it long
// after the sender's own record is gone.
struct Told
{
    UINT message;
    WPARAM wParam;
    PLAYING_INFO info;
};

// The view as the bar sees it: the shown list and its songs, and what it is told.
class FakeOwner : public CWndT<QWidget>, public PlayerBarOwner
{
public:
    PlayerListRef PlayerShownList() override { return shown; }
    // Hands over the whole list and the index to begin at, or -1 when there is nothing to play. A
    // null entry in songs is passed on as it is, which one test uses for a song that has no track.
    int PlayerFillQueue(std::vector<CMusicTrack*>& queue) override
    {
        queue = songs;
        return songs.empty() ? -1 : start;
    }
    int PlayerShownSongCount() override { return static_cast<int>(songs.size()); }
    bool PlayerIsImportedAlbum(std::int32_t, const std::u16string&) override { return false; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The range test relies on the player's messages being numbered without a gap between
        // these two constants; anything outside goes on to CWnd.
        if (message >= WM_PLAYER_NOW_PLAYING && message <= WM_PLAYER_TRANSFER) {
            Told entry{message, wParam, {}};
            // The song-done message carries the track itself in lParam, while the others carry a
            // PLAYING_INFO, so it has to be told apart before the cast. With a null lParam the
            // record stays zeroed.
            if (message == WM_PLAYER_SONG_DONE)
                entry.info.song = reinterpret_cast<CMusicTrack*>(lParam);
            else if (lParam)
                entry.info = *reinterpret_cast<const PLAYING_INFO*>(lParam);
            told.push_back(entry);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

    // Reduces the log to message ids, so that a test can compare the exact sequence in one check
    // and catch an extra message as well as a lacking one. Tests clear told first to leave out
    // earlier steps.
    std::vector<UINT> messages() const
    {
        std::vector<UINT> out;
        for (const Told& t : told)
            out.push_back(t.message);
        return out;
    }

    // The kind and item id given here come back in the records: after a start from this list the
    // tests expect info.kind 2048 and info.itemId 7.
    PlayerListRef shown{2048, 7, u""};
    std::vector<CMusicTrack*> songs;
    int start = 0;
    std::vector<Told> told;
};

// Owns the view, the bar and the tracks, and watches the fake engine through a plain pointer. The
// bar's queue holds raw track pointers, so the tracks must live as long as the bar uses them.
class PlayerBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skin module has to be loaded before openBar() creates the bar.
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr);
        // VERDIGO_ROOT must name an existing folder that can be written to, since song() puts its
        // files there.
        m_root = std::filesystem::path(std::getenv("VERDIGO_ROOT"));
        // The factory runs only when a player asks for an engine, so a null m_engine means that no
        // sound system has been opened yet. Two tests rely on this to prove that the player was
        // left alone.
        kantora::setMediaEngineFactory([this]() -> std::unique_ptr<kantora::MediaEngine> {
            auto engine = std::make_unique<kantora::FakeMediaEngine>();
            engine->setDuration(185);
            // The player takes ownership of the engine and this pointer only observes it. It
            // dangles once the engine is destroyed, so a test that replaces the bar must clear it
            // by hand.
            m_engine = engine.get();
            return engine;
        });
        m_owner.resize(260, 200);
        m_owner.show();
        openBar();
    }

    void TearDown() override
    {
        // Members are destroyed in reverse order, which would free m_songs before m_bar. Dropping
        // the bar here ends it while its tracks still exist, and before the factory that captures
        // this fixture is taken away.
        m_bar.reset();
        kantora::setMediaEngineFactory(nullptr);
    }

    // Also called in the middle of a test to build a second bar on the same owner. The owner is
    // passed twice, once as the parent window and once as the PlayerBarOwner that is asked for
    // songs.
    void openBar()
    {
        m_bar = std::make_unique<CMusicPlayerBar>();
        ASSERT_TRUE(m_bar->Create(QRect(20, 20, 211, 150), &m_owner, &m_owner));
        m_bar->SetSpeakerBitmap(2655);
        QCoreApplication::processEvents();
    }

    // Makes a track and, unless the name contains "missing", the file behind it. The title is the
    // name without its extension, so "Morning.mp3" gives "Morning". The returned pointer stays
    // valid while m_songs grows, because the vector moves the unique_ptrs and not the tracks.
    CMusicTrack* song(
        const std::string& name, const std::u16string& album = u"Album", const std::u16string& artist = u"Artist")
    {
        const auto path = m_root / name;
        if (name.find("missing") == std::string::npos)
            std::filesystem::copy_file(kBarSong, path, std::filesystem::copy_options::overwrite_existing);
        auto track = std::make_unique<CMusicTrack>();
        track->pId = track->pName = path.u16string();
        track->pTitle = compat::utf8ToUtf16(std::filesystem::path(name).stem().string());
        track->pAlbum = album;
        track->pArtist = artist;
        m_songs.push_back(std::move(track));
        return m_songs.back().get();
    }

    // Sends the command straight to the bar rather than pressing the button with the mouse. It
    // handles only events that are already waiting; a test that needs the player's later notices
    // calls settle() as well.
    void click(UINT id)
    {
        m_bar->SendMessage(WM_COMMAND, id, 0);
        QCoreApplication::processEvents();
    }

    // The player's posted notices reach the bar.
    void settle() { verdigo::test::pumpUntilIdle(std::chrono::milliseconds(500)); }

    std::filesystem::path m_root;
    FakeOwner m_owner;
    kantora::FakeMediaEngine* m_engine = nullptr;
    std::unique_ptr<CMusicPlayerBar> m_bar;
    std::vector<std::unique_ptr<CMusicTrack>> m_songs;
};

// The bar's page goes behind another module's page and comes back.
TEST_F(PlayerBarTest, ABarThatHidesKeepsTheLastVolumeAndCatchesUpWhenItShows)
{
    ASSERT_EQ(m_bar->RememberedVolume(), 100);
    // The slider is set and the window hidden with no volume timer run by hand in between, so the
    // hide itself has to store the value.
    m_bar->Volume()->SetOwnValue(0);
    m_owner.hide();
    EXPECT_EQ(m_bar->RememberedVolume(), 0) << "a volume set just before the bar hid was lost";

    m_owner.songs = {song("Morning.mp3")};
    // The list was filled while the bar was hidden, so the button still shows the old, empty
    // state. Showing the owner must refresh it at once, without a call to the refresh timer.
    EXPECT_FALSE(m_bar->Button(CMusicPlayerBar::kPlayPause)->IsWindowEnabled());
    m_owner.show();
    EXPECT_TRUE(m_bar->Button(CMusicPlayerBar::kPlayPause)->IsWindowEnabled());
    verdigo::test::grab(m_bar.get(), "shown-again");
}

TEST_F(PlayerBarTest, PlayPauseResumeAndTheButtonsThatFollow)
{
    verdigo::test::grab(m_bar.get(), "stopped-empty");
    EXPECT_FALSE(m_bar->Button(CMusicPlayerBar::kPlayPause)->IsWindowEnabled());
    EXPECT_FALSE(m_bar->Button(CMusicPlayerBar::kNext)->IsWindowEnabled());

    CMusicTrack* a = song("Morning.mp3", u"Long Album", u"The Band");
    CMusicTrack* b = song("Evening.mp3");
    m_owner.songs = {a, b};
    // Changing the owner's list tells the bar nothing. Running the refresh timer by hand makes the
    // bar look at the list again without waiting for a real tick.
    m_bar->OnTimer(CMusicPlayerBar::kTimerRefresh);
    EXPECT_TRUE(m_bar->Button(CMusicPlayerBar::kPlayPause)->IsWindowEnabled());

    click(CMusicPlayerBar::kPlayPause);
    settle();
    ASSERT_FALSE(m_owner.told.empty());
    const Told& started = m_owner.told.front();
    EXPECT_EQ(started.message, WM_PLAYER_NOW_PLAYING);
    EXPECT_EQ(started.info.song, a);
    EXPECT_EQ(started.info.kind, 2048);
    EXPECT_EQ(started.info.itemId, 7);
    EXPECT_EQ(started.info.index, 0);
    EXPECT_EQ(m_engine->source(), compat::utf16ToUtf8(a->pName));
    EXPECT_EQ(m_engine->state(), kantora::kMediaPlaying);
    EXPECT_EQ(m_bar->Label()->Title(), u"Morning");
    EXPECT_EQ(m_bar->Label()->Lines(), (std::vector<std::u16string>{u"Long Album", u"The Band"}));
    EXPECT_EQ(m_bar->Queue().Look(), kLookPause);
    EXPECT_TRUE(m_bar->Button(CMusicPlayerBar::kNext)->IsWindowEnabled());
    EXPECT_TRUE(m_bar->CommandEnabled(2));
    EXPECT_FALSE(m_bar->CommandEnabled(1));

    m_engine->setPosition(42);
    // The message gives the time in milliseconds and the slider counts whole seconds: 42000 is
    // shown as 0:42 and puts the thumb at 42 in a range of 0 to 185.
    m_bar->SendMessage(WM_PLAYER_TIME, 0, 42000);
    EXPECT_EQ(m_bar->TimeText(), u"0:42");
    EXPECT_EQ(m_bar->Seek()->GetRangeMax(), 185);
    EXPECT_EQ(m_bar->Seek()->GetPos(), 42);
    verdigo::test::grab(m_bar.get(), "playing");

    m_owner.told.clear();
    click(CMusicPlayerBar::kPlayPause);
    settle();
    EXPECT_EQ(m_engine->state(), kantora::kMediaPaused);
    // The log was cleared before the click, so this also proves that a pause sends nothing else.
    EXPECT_EQ(m_owner.messages(), std::vector<UINT>{WM_PLAYER_PAUSED});
    EXPECT_EQ(m_bar->Queue().Look(), kLookPlay);
    verdigo::test::grab(m_bar.get(), "paused");

    m_owner.told.clear();
    click(CMusicPlayerBar::kPlayPause);
    settle();
    EXPECT_EQ(m_engine->state(), kantora::kMediaPlaying);
    // Resuming is reported with the same message as a fresh start; there is no separate one for
    // it.
    EXPECT_EQ(m_owner.messages(), std::vector<UINT>{WM_PLAYER_NOW_PLAYING});

    // Another list shown while this one plays: the button offers stop.
    m_owner.shown = PlayerListRef{1, -1, u""};
    // The song was started from list {2048, 7} and the view now shows {1, -1}. The look follows
    // from comparing the two, so it turns from pause to stop although the player's state has not
    // changed.
    m_bar->OnTimer(CMusicPlayerBar::kTimerRefresh);
    EXPECT_EQ(m_bar->Queue().Look(), kLookStop);
    EXPECT_TRUE(m_bar->CommandEnabled(1));
    verdigo::test::grab(m_bar.get(), "playing-another-list");
    m_owner.told.clear();
    click(CMusicPlayerBar::kPauseStop);
    settle();
    EXPECT_EQ(m_engine->state(), kantora::kMediaStopped);
    EXPECT_EQ(m_owner.messages(), std::vector<UINT>{WM_PLAYER_STOPPED});
    // A stop clears the display as well as the sound: no song in the label, time back to zero, and
    // an empty slider range in place of 185.
    EXPECT_EQ(m_bar->Label()->Song(), nullptr);
    EXPECT_EQ(m_bar->TimeText(), u"0:00");
    EXPECT_EQ(m_bar->Seek()->GetRangeMax(), 0);
}

// The elapsed time is drawn in Arial of cell height 13 inside the time
// rectangle and clear of the darker strip down the bar's left edge, which
// lines up with the side panel's edge beside the song list.
TEST_F(PlayerBarTest, TheTimeStaysClearOfTheLeftEdge)
{
    EXPECT_LE(QFontMetrics(CMusicPlayerBar::TimeFont()).height(), 13);
    EXPECT_EQ(m_bar->TimeText(), u"0:00");
    const QImage shot = m_bar->grab().toImage();
    verdigo::test::grab(m_bar.get(), "time-at-rest");
    const QRect time = m_bar->TimeRect();
    // The strip: the columns from the left, above the time, that differ
    // from the bar's ground.
    const int above = time.top() - 3;
    // Column 15 in a row just above the time serves as the sample of plain ground. The search
    // below stops at the same column, so strip counts the leading columns that differ and can
    // never pass 15.
    const QColor ground = shot.pixelColor(15, above);
    int strip = 0;
    while (strip < 15 && shot.pixelColor(strip, above) != ground)
        ++strip;
    ASSERT_GT(strip, 0) << "no edge drawn";
    // The starting values lie outside the image on opposite sides, so the first dark pixel sets
    // both, and right stays -1 when none is found.
    int left = shot.width(), right = -1;
    // The scan begins at column 0 and not at the rectangle's left side, so digits that spill out
    // to the left are found too.
    for (int y = time.top(); y <= time.bottom(); ++y)
        for (int x = 0; x <= time.right(); ++x) {
            // The text's grey, anti-aliased: darker than the edge.
            if (qGray(shot.pixel(x, y)) < 0xC8) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    ASSERT_GE(right, 0) << "no time drawn";
    // strip is a count and left a column index: a strip of 4 covers columns 0 to 3, and text that
    // begins in column 4 just passes.
    EXPECT_GE(left, strip) << "the time runs onto the left edge";
    EXPECT_LE(right, time.right()) << "the time runs into the seek slider";
}

TEST_F(PlayerBarTest, TheEndOfEachSongPlaysTheNextUntilTheListEnds)
{
    CMusicTrack* a = song("a.mp3");
    CMusicTrack* gone = song("missing.mp3");
    CMusicTrack* c = song("c.mp3");
    m_owner.songs = {a, gone, c};
    click(CMusicPlayerBar::kPlayPause);
    settle();
    m_owner.told.clear();

    // The fake reports the end of the song, and everything after that comes from the bar handling
    // the player's notices while settle() runs.
    m_engine->finish();
    settle();
    // Stops the test before the indexed reads below if too few messages came.
    ASSERT_GE(m_owner.told.size(), 3u);
    EXPECT_EQ(m_owner.told[0].message, WM_PLAYER_SONG_DONE);
    EXPECT_EQ(m_owner.told[0].info.song, a);
    EXPECT_EQ(m_owner.told[1].message, WM_PLAYER_OPEN_FAILED);
    // Here wParam is 0, since the failure came while moving on from a finished song. The next test
    // expects 1 when the play button itself meets a bad song.
    EXPECT_EQ(m_owner.told[1].wParam, 0u);
    EXPECT_EQ(m_owner.told[1].info.song, gone);
    EXPECT_EQ(m_owner.told[1].info.index, 0); // reported while a is still current
    EXPECT_EQ(m_owner.told[2].message, WM_PLAYER_NOW_PLAYING);
    EXPECT_EQ(m_owner.told[2].info.song, c);
    EXPECT_EQ(m_owner.told[2].info.index, 2);
    EXPECT_EQ(m_engine->source(), compat::utf16ToUtf8(c->pName));
    EXPECT_EQ(m_bar->Label()->Title(), u"c");

    m_owner.told.clear();
    m_engine->finish();
    settle();
    // After the last song no further start is reported. The queue is emptied and the button offers
    // play again, ready to take a new list.
    EXPECT_EQ(m_owner.messages(), (std::vector<UINT>{WM_PLAYER_SONG_DONE, WM_PLAYER_STOPPED}));
    EXPECT_TRUE(m_bar->Queue().Queue().empty());
    EXPECT_EQ(m_bar->Label()->Song(), nullptr);
    EXPECT_EQ(m_bar->Queue().Look(), kLookPlay);
    EXPECT_FALSE(m_bar->Button(CMusicPlayerBar::kNext)->IsWindowEnabled());
}

TEST_F(PlayerBarTest, SongsThatCannotPlayAreReportedToTheViewAndTheQueueIsLetGo)
{
    // Both files stand for a song that fails, but in different ways: clip.mp4 exists and holds the
    // same bytes as the playable songs, so only its name can rule it out, while missing.mp3 has no
    // file at all.
    struct Case
    {
        const char* name;
        UINT message;
    } const cases[] = {
        {"clip.mp4", WM_PLAYER_UNSUPPORTED},
        {"missing.mp3", WM_PLAYER_OPEN_FAILED},
    };
    for (const Case& c : cases) {
        CMusicTrack* bad = song(c.name);
        m_owner.songs = {bad, song("after.mp3")};
        m_owner.told.clear();
        click(CMusicPlayerBar::kPlayPause);
        settle();
        // A playable song follows the bad one, yet a single message is expected: a failure on the
        // play button ends the attempt, whereas the end of a song skips ahead to the next that can
        // be played.
        ASSERT_EQ(m_owner.told.size(), 1u) << c.name;
        EXPECT_EQ(m_owner.told[0].message, c.message) << c.name;
        EXPECT_EQ(m_owner.told[0].wParam, 1u) << c.name;
        EXPECT_EQ(m_owner.told[0].info.song, bad) << c.name;
        // The record still names the list and place of the failed song.
        EXPECT_EQ(m_owner.told[0].info.kind, 2048) << c.name;
        EXPECT_EQ(m_owner.told[0].info.index, 0) << c.name;
        // Never handed to the player: its sound system is not even opened.
        EXPECT_EQ(m_engine, nullptr) << c.name;
        EXPECT_TRUE(m_bar->Queue().Queue().empty()) << c.name;
    }
    // A queue entry without a song (a phone song not on the PC).
    m_owner.songs = {nullptr};
    // No settle() is needed in this part, as the report is there as soon as the click returns. A
    // wParam of 2 marks an entry with no track, and info.song is null to match.
    m_owner.told.clear();
    click(CMusicPlayerBar::kPlayPause);
    ASSERT_EQ(m_owner.told.size(), 1u);
    EXPECT_EQ(m_owner.told[0].message, WM_PLAYER_OPEN_FAILED);
    EXPECT_EQ(m_owner.told[0].wParam, 2u);
    EXPECT_EQ(m_owner.told[0].info.song, nullptr);
}

TEST_F(PlayerBarTest, NextMovesAtOnceAndPlaysASecondAfterTheLastPress)
{
    std::vector<CMusicTrack*> list;
    for (const char* name : {"n0.mp3", "n1.mp3", "n2.mp3", "n3.mp3"})
        list.push_back(song(name));
    m_owner.songs = list;
    click(CMusicPlayerBar::kPlayPause);
    settle();
    m_owner.told.clear();
    // Two presses in a row move the current place from 0 to 1 to 2, and each is told to the view
    // at once. The engine keeps n0 until the wait is over and then goes to n2.
    click(CMusicPlayerBar::kNext);
    click(CMusicPlayerBar::kNext);
    EXPECT_EQ(m_owner.messages(), (std::vector<UINT>{WM_PLAYER_TRACK_CHANGED, WM_PLAYER_TRACK_CHANGED}));
    EXPECT_EQ(m_owner.told.back().info.song, list[2]);
    // Still the first song until a second passes.
    EXPECT_EQ(m_engine->source(), compat::utf16ToUtf8(list[0]->pName));
    ASSERT_TRUE(
        pumpUntil([&] { return m_engine->source() == compat::utf16ToUtf8(list[2]->pName); }, std::chrono::seconds(5)));
    // The engine's new source can be seen before the player's notice has been handled, so the
    // message log is read only after the queue has run dry.
    settle();
    EXPECT_EQ(m_owner.told.back().message, WM_PLAYER_NOW_PLAYING);
    EXPECT_EQ(m_owner.told.back().info.index, 2);
    EXPECT_EQ(m_bar->Label()->Title(), u"n2");
}

TEST_F(PlayerBarTest, SeekingPlaysFromThePressAndADropResumesAPausedSong)
{
    m_owner.songs = {song("seek.mp3")};
    click(CMusicPlayerBar::kPlayPause);
    settle();
    m_bar->SendMessage(WM_PLAYER_TIME, 0, 10000);
    CSeekSlider* seek = m_bar->Seek();
    ASSERT_EQ(seek->GetRangeMax(), 185);
    const QRect channel = seek->Channel();
    const int x = channel.left() + channel.width() / 2;
    QTest::mouseClick(seek, Qt::LeftButton, Qt::NoModifier, QPoint(x, 7));
    // Half of 185 seconds is about 92. The tolerance takes up the rounding of a click to a whole
    // pixel.
    EXPECT_NEAR(m_engine->position(), 92, 2);
    EXPECT_EQ(m_engine->state(), kantora::kMediaPlaying);

    click(CMusicPlayerBar::kPlayPause);
    settle();
    ASSERT_EQ(m_engine->state(), kantora::kMediaPaused);
    m_owner.told.clear();
    // Drag the thumb to the right end and drop it there.
    CImageButton* thumb = seek->Thumb();
    const QPoint grip = thumb->rect().center();
    // The drag begins on the thumb, but the moves and the release are sent to the slider in the
    // slider's own coordinates, so x = width + 30 lies past its right side.
    QTest::mousePress(thumb, Qt::LeftButton, Qt::NoModifier, grip);
    EXPECT_TRUE(seek->IsDragging());
    m_bar->SendMessage(WM_PLAYER_TIME, 0, 20000); // the thumb stays under the mouse
    mouseAt(seek, QEvent::MouseMove, seek->width() + 30, 7);
    QTest::mouseRelease(seek, Qt::LeftButton, Qt::NoModifier, QPoint(seek->width() + 30, 7));
    EXPECT_FALSE(seek->IsDragging());
    EXPECT_GE(seek->GetPos(), 180);
    EXPECT_NEAR(m_engine->position(), seek->GetPos(), 1);
    EXPECT_EQ(m_engine->state(), kantora::kMediaPlaying);
    // The song was paused before the drag, so the drop both seeks and resumes, and the view hears
    // of it once.
    EXPECT_EQ(m_owner.messages(), std::vector<UINT>{WM_PLAYER_NOW_PLAYING});
}

TEST_F(PlayerBarTest, TheVolumeIsThePlayersAndOutlivesTheBar)
{
    // The player opens with the first song: nothing of the sound system
    // before. Without a stored volume the bar keeps the player's own.
    EXPECT_EQ(m_engine, nullptr);
    EXPECT_EQ(m_bar->RememberedVolume(), 100);
    m_owner.songs = {song("loud.mp3")};
    click(CMusicPlayerBar::kPlayPause);
    settle();
    ASSERT_NE(m_engine, nullptr);
    EXPECT_EQ(m_engine->volume(), 100);

    CVolumeSlider* volume = m_bar->Volume();
    QTest::mousePress(volume, Qt::LeftButton, Qt::NoModifier, QPoint(volume->LeftEnd() + 20, 5));
    mouseAt(volume, QEvent::MouseMove, -20, 5);
    // The mouse is 20 pixels left of the widget, but the thumb stops at the left end and the value
    // at 0 instead of going below it.
    EXPECT_EQ(volume->ThumbX(), volume->LeftEnd());
    QTest::mouseRelease(volume, Qt::LeftButton, Qt::NoModifier, QPoint(-20, 5));
    EXPECT_EQ(volume->GetOwnValue(), 0u);
    // The slider's value reaches the engine through the volume timer, so the test runs the timer
    // before it reads the engine.
    m_bar->OnTimer(CMusicPlayerBar::kTimerVolume);
    EXPECT_EQ(m_engine->volume(), 0);

    // Three pixels short of the right end gives a volume just under 100. At the very end, clamping
    // could hide a value that shifts a little each time it is stored and restored.
    mouseAt(volume, QEvent::MouseButtonPress, volume->RightEnd() - 3, 5);
    QTest::mouseRelease(volume, Qt::LeftButton, Qt::NoModifier, QPoint(volume->RightEnd() - 3, 5));
    m_bar->OnTimer(CMusicPlayerBar::kTimerVolume);
    const long high = m_engine->volume();
    EXPECT_GT(high, 90);
    EXPECT_LT(high, 100);

    m_bar.reset();
    // The old engine went with the old bar. Clearing the pointer lets the later check prove that
    // the second bar opened an engine of its own.
    m_engine = nullptr;
    openBar();
    EXPECT_EQ(m_bar->RememberedVolume(), high);
    // The slider's value goes back to the same volume: a restart never
    // lowers it.
    m_bar->OnTimer(CMusicPlayerBar::kTimerVolume);
    EXPECT_EQ(m_bar->RememberedVolume(), high);
    // The thumb is placed by turning the stored volume back into a pixel, so it may land up to two
    // pixels from where it was dropped.
    EXPECT_LE(std::abs(m_bar->Volume()->ThumbX() - (m_bar->Volume()->RightEnd() - 3)), 2);
    m_owner.songs = {song("again.mp3")};
    click(CMusicPlayerBar::kPlayPause);
    settle();
    ASSERT_NE(m_engine, nullptr);
    EXPECT_EQ(m_engine->volume(), high);
}

TEST(SongLabel, TitleAndLinesAndTheirRoll)
{
    CSongInfoLabel label;
    label.resize(171, 51);
    label.show();
    CMusicTrack song;
    song.pName = u"/music/folder/a.mp3";
    song.pTitle = u"   ";
    song.pAlbum = u"An Album";
    label.SetSong(&song);
    // A title of nothing but blanks counts as none and the file name from pName takes its place;
    // further down " Song " is trimmed to "Song". The empty artist adds no line.
    EXPECT_EQ(label.Title(), u"a.mp3");
    EXPECT_EQ(label.Lines(), std::vector<std::u16string>{u"An Album"});

    song.pTitle = u" Song ";
    song.pArtist = u"An Artist";
    // The same track is set again after its fields were changed, so the label must read them anew
    // and not stop at an unchanged pointer.
    label.SetSong(&song);
    EXPECT_EQ(label.Title(), u"Song");
    ASSERT_EQ(label.Lines().size(), 2u);
    // Rolls after the pause, one pixel a step, until half the area + 8.
    label.OnTimer(CSongInfoLabel::kTimerPause);
    // For a lines area 30 pixels high, steps is 24: the loop checks offsets 1 to 23, which is half
    // the height plus 8, and the 24th step puts the offset back to 0 and moves to the next line.
    const int steps = label.LinesArea().height() / 2 + 9;
    for (int i = 1; i < steps; ++i) {
        label.OnTimer(CSongInfoLabel::kTimerStep);
        EXPECT_EQ(label.ScrollOffset(), i);
    }
    verdigo::test::grab(&label, "rolling");
    label.OnTimer(CSongInfoLabel::kTimerStep);
    EXPECT_EQ(label.ScrollOffset(), 0);
    EXPECT_EQ(label.CurrentLine(), 1);
    verdigo::test::grab(&label, "artist");

    label.SetSong(nullptr);
    EXPECT_TRUE(label.Title().empty());
    EXPECT_TRUE(label.Lines().empty());
}

TEST(SongLabel, ALongLineEndsInDots)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    const QString line(200, u'W');
    const QString cut = ElideWithDots(line, metrics, 150);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
    EXPECT_LE(metrics.horizontalAdvance(cut), 150);
    // Guards against cutting too much: with one more W the text must come within two W widths of
    // the limit, so the result is less than about three letters short of 150 pixels.
    EXPECT_GT(metrics.horizontalAdvance(cut + QStringLiteral("W")), 150 - metrics.horizontalAdvance(u'W') * 2);
    EXPECT_EQ(ElideWithDots(QStringLiteral("Short"), metrics, 150), QStringLiteral("Short"));
}

TEST(SkinStrip, CellsFollowTheStripsShape)
{
    struct Case
    {
        QSize bitmap;
        int cellWidth, cellHeight;
        bool vertical;
        int count;
    } const cases[] = {
        {{33, 11}, 11, 11, false, 3},
        {{11, 33}, 11, 11, true, 3},
        {{40, 11}, 11, 11, false, 3},
        {{11, 11}, 0, 0, false, 1},
    };
    // The count comes from whole cells along the longer side: 33 / 11 gives 3, and 40 / 11 also
    // gives 3 with the last 7 columns left over. A cell size of 0 takes the whole bitmap as one
    // cell.
    for (const Case& c : cases) {
        QImage image(c.bitmap, QImage::Format_RGB32);
        image.fill(Qt::gray);
        const CBitmapStrip strip(image, c.cellWidth, c.cellHeight);
        EXPECT_EQ(strip.IsVertical(), c.vertical) << c.bitmap.width() << "x" << c.bitmap.height();
        EXPECT_EQ(strip.CellCount(), c.count) << c.bitmap.width() << "x" << c.bitmap.height();
    }
    // Magenta shows what lies below; a cell past the end draws nothing.
    QImage keyed(22, 11, QImage::Format_RGB32);
    keyed.fill(QColor(255, 0, 255));
    // Cell 1 begins at column 11, so this pixel is expected at (1, 5) of the target. The strip has
    // cells 0 and 1, which makes cell 2 the first one past the end.
    keyed.setPixel(12, 5, qRgb(10, 20, 30));
    const CBitmapStrip strip(keyed, 11, 11);
    QImage target(11, 11, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    EXPECT_TRUE(strip.DrawCell(painter, 1, QPoint(0, 0)));
    EXPECT_FALSE(strip.DrawCell(painter, 2, QPoint(0, 0)));
    // The painter has to finish before the image's pixels are read.
    painter.end();
    EXPECT_EQ(QColor(target.pixel(0, 0)), QColor(Qt::white));
    EXPECT_EQ(QColor(target.pixel(1, 5)), QColor(10, 20, 30));
}

// A 6 x 2 strip of two 3 x 2 cells, one colour a column, magenta in the
// middle of each cell.
QImage columnStrip()
{
    // Cell 0 is red, magenta, green and cell 1 is blue, magenta, yellow. No visible colour
    // repeats, so a pixel in the target tells which source column it came from.
    const QRgb columns[]
        = {qRgb(255, 0, 0), qRgb(255, 0, 255), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 0, 255), qRgb(255, 255, 0)};
    QImage image(6, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            image.setPixel(x, y, columns[x]);
    return image;
}

TEST(SkinStrip, OpaqueDrawsShowMagentaBlackUnlessThePlainBitmapIsKept)
{
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    const QColor magenta(255, 0, 255);
    const QColor red(255, 0, 0);
    const QColor green(0, 255, 0);
    const QColor blue(0, 0, 255);
    const QColor yellow(255, 255, 0);
    struct Case
    {
        const char* name;
        // Decides what an opaque draw makes of the magenta columns: black without the plain copy,
        // magenta with it. Cells drawn transparently look the same either way.
        bool keepPlainCopy;
        // The numbers given to Draw are the target point, the size and the source point, where a
        // size of 0 by 0 means the whole bitmap. The flags are stretch, centre and right part.
        // With 1, 1, 2, 1, 2, 0 source columns 2 and 3, green and blue, land at (1, 1) and (2, 1).
        std::function<void(const CBitmapStrip&, QPainter&)> draw;
        // Centring 6 x 2 in 12 x 4 leaves a margin of 3 columns and 1 row, so red starts at (3, 1)
        // and yellow ends at (8, 2). Stretching doubles each column instead: red fills 0 and 1,
        // black 2 and 3. When both flags are set, centring wins.
        std::vector<std::pair<QPoint, QColor>> expected;
    } const cases[] = {
        {"cell, transparent", false, [](const CBitmapStrip& s, QPainter& p) { s.DrawCell(p, 1, QPoint(0, 0)); },
            {{{0, 0}, blue}, {{1, 0}, white}, {{1, 1}, white}, {{2, 1}, yellow}, {{3, 0}, white}}},
        {"cell, transparent, plain copy kept", true,
            [](const CBitmapStrip& s, QPainter& p) { s.DrawCell(p, 0, QPoint(0, 0)); },
            {{{0, 0}, red}, {{1, 0}, white}, {{2, 0}, green}}},
        {"whole, opaque", false,
            [](const CBitmapStrip& s, QPainter& p) { s.Draw(p, 0, 0, 0, 0, 0, 0, false, false, false); },
            {{{0, 0}, red}, {{1, 0}, black}, {{1, 1}, black}, {{4, 1}, black}, {{5, 1}, yellow}, {{6, 0}, white}}},
        {"whole, opaque, plain copy kept", true,
            [](const CBitmapStrip& s, QPainter& p) { s.Draw(p, 0, 0, 0, 0, 0, 0, false, false, false); },
            {{{0, 0}, red}, {{1, 0}, magenta}, {{4, 1}, magenta}, {{6, 0}, white}}},
        {"a part from the source point", false,
            [](const CBitmapStrip& s, QPainter& p) { s.Draw(p, 1, 1, 2, 1, 2, 0, false, false, false); },
            {{{1, 1}, green}, {{2, 1}, blue}, {{3, 1}, white}, {{1, 0}, white}, {{1, 2}, white}}},
        {"the right part", false,
            [](const CBitmapStrip& s, QPainter& p) { s.Draw(p, 0, 0, 2, 2, 0, 0, false, false, true); },
            {{{0, 0}, black}, {{1, 1}, yellow}, {{2, 0}, white}}},
        // Only what the bitmap holds is copied; the rest of the area stays.
        {"centred in a larger area", false,
            [](const CBitmapStrip& s, QPainter& p) { s.Draw(p, 0, 0, 12, 4, 0, 0, false, true, false); },
            {{{3, 1}, red}, {{4, 1}, black}, {{8, 2}, yellow}, {{2, 1}, white}, {{3, 0}, white}, {{9, 1}, white}}},
        {"stretched", false,
            [](const CBitmapStrip& s, QPainter& p) { s.Draw(p, 0, 0, 12, 4, 0, 0, true, false, false); },
            {{{1, 3}, red}, {{2, 0}, black}, {{3, 3}, black}, {{4, 2}, green}, {{11, 3}, yellow}}},
        {"stretched and centred keeps its size", false,
            [](const CBitmapStrip& s, QPainter& p) { s.Draw(p, 0, 0, 12, 4, 0, 0, true, true, false); },
            {{{3, 1}, red}, {{4, 1}, black}, {{8, 2}, yellow}, {{2, 1}, white}, {{9, 1}, white}}},
    };
    for (const Case& c : cases) {
        const CBitmapStrip strip(columnStrip(), 3, 2, c.keepPlainCopy);
        ASSERT_EQ(strip.CellCount(), 2);
        // Larger than the strip and filled with white, a colour the strip does not hold, so a
        // pixel drawn outside the expected area shows up.
        QImage target(12, 4, QImage::Format_RGB32);
        target.fill(Qt::white);
        QPainter painter(&target);
        c.draw(strip, painter);
        painter.end();
        for (const auto& [at, colour] : c.expected)
            EXPECT_EQ(QColor(target.pixel(at)).name().toStdString(), colour.name().toStdString())
                << c.name << " at " << at.x() << "," << at.y();
    }
}

TEST(SkinSlider, ClicksJumpDragsStopAtTheEndsAndAnEmptyRangeStaysLeft)
{
    // This test has no fixture, so it loads the skin module itself before the slider is given its
    // bitmap ids.
    g_hSkinInstance = LoadLibraryW(u"Lacquer");
    CSkinSlider slider;
    slider.resize(150, 14);
    slider.SetThumb(2641, 11, 11);
    slider.SetBitmaps(2642, 2643);
    slider.show();
    // With a range of 0 to 0 there is nothing to map a click onto, so position and thumb must both
    // stay at the left.
    slider.SetRange(0, 0);
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(100, 7));
    EXPECT_EQ(slider.GetPos(), 0);
    EXPECT_EQ(slider.ThumbRect().left(), 0);

    slider.SetRange(0, 100);
    const QRect channel = slider.Channel();
    EXPECT_EQ(channel.left(), 3);
    // QRect::right() is the last column inside, hence the + 1. The channel runs from 3 up to 142,
    // which makes it 139 pixels wide.
    EXPECT_EQ(channel.right() + 1, 150 - 3 - 5);
    const int middle = channel.left() + channel.width() / 2;
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(middle, 7));
    // Here middle is 3 + 69 = 72, and 69 * 100 / 139 rounds down to 49.
    const int expected = (middle - channel.left()) * 100 / channel.width();
    EXPECT_EQ(slider.GetPos(), expected);
    // Outside the channel: ignored.
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(1, 7));
    EXPECT_EQ(slider.GetPos(), expected);
    // A drag past the right end stops at the end.
    QTest::mousePress(slider.Thumb(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(slider.IsDragging());
    mouseAt(&slider, QEvent::MouseMove, 400, 7);
    EXPECT_EQ(slider.GetPos(), 100);
    // The same drag goes on after it was held at the right end, so the position must follow the
    // mouse back and stop at 0 on the other side.
    mouseAt(&slider, QEvent::MouseMove, -40, 7);
    EXPECT_EQ(slider.GetPos(), 0);
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(0, 7));
    EXPECT_FALSE(slider.IsDragging());
}

} // namespace
} // namespace tunewick
