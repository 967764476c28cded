// Playing from the music view: a double click plays the row's list and marks
// the row, a sort keeps the playing row and rebuilds the queue in the new
// order, the end of a song counts it and plays the next row, missing files
// are marked and told, removing the playing song from the library stops it
// and leaves no freed track in the queue, and the Control menu follows the
// bar. With grabs of the view while it plays.
#include "modules/Tunewick/details/CoverControl.h"
#include "modules/Tunewick/player/SongInfoLabel.h"
#include "modules/Tunewick/player/ViewPlayback.h"
#include "modules/Tunewick/tests/ViewFixture.h"
#include "modules/Tunewick/view/CAskBoxDlg.h"
#include "tunewick_ids.h"

#include "compat/ui/CCmdUI.h"
#include "compat/win/TextCodec.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QTest>
#include <QTreeWidget>

namespace fs = std::filesystem;

namespace tunewick::test {
namespace {

// A real, playable file of one second. The tests work on copies, as some of them delete their
// songs.
const fs::path kViewSong = fs::path(KANTORA_TEST_DATA) / "tone-440-660-1s.mp3";

// Three songs in the library and an open view with its player bar. The tests act through the lists
// and messages, then compare three things that must agree: the engine's state, the row marks and
// the bar's queue.
class PlaybackViewTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // Library order is the order of adding: Charlie, Alpha, Bravo.
        for (const auto& [file, title] : {std::pair{"c.mp3", u"Charlie"}, {"a.mp3", u"Alpha"}, {"b.mp3", u"Bravo"}}) {
            const fs::path path = root / file;
            // Each song gets a file of its own, so a path is enough to tell which one the engine
            // plays.
            fs::copy_file(kViewSong, path);
            CMusicTrack track = song(path.u16string(), u"Album", u"Band");
            track.pTitle = title;
            // The indexes used throughout the tests follow from this: songs[0] is Charlie,
            // songs[1] is Alpha and songs[2] is Bravo. The vector holds pointers to the library's
            // tracks and owns none of them.
            songs.push_back(MusicLibrary().AddTrack(track, nullptr));
            ASSERT_NE(songs.back(), nullptr);
        }
        // Opened after the songs were added, so the list is filled with them from the start.
        open();
        ASSERT_NE(view->m_playback, nullptr);
        bar = view->m_playback->Bar();
        ASSERT_EQ(view->m_listLibrary.GetItemCount(), 3);
    }

    CListCtrl& library() { return view->m_listLibrary; }

    // Each row stores its track pointer as item data. This makes the result follow the row through
    // a sort, unlike an index into songs.
    CMusicTrack* rowTrack(int row) { return reinterpret_cast<CMusicTrack*>(library().GetItemData(row)); }

    std::vector<std::u16string> titles()
    {
        std::vector<std::u16string> out;
        for (int row = 0; row < library().GetItemCount(); ++row)
            out.push_back(rowTrack(row)->pTitle);
        return out;
    }

    // The marks in the order the rows are shown, so a sort moves them along with their songs.
    std::vector<int> marks()
    {
        std::vector<int> out;
        for (int row = 0; row < library().GetItemCount(); ++row)
            out.push_back(GetRowMark(library(), row));
        return out;
    }

    // The click only starts the playing; the checks after it also need the events that follow.
    void doubleClick(int row)
    {
        doubleClickRow(library(), row);
        settle();
    }

    // Lets the queued events run, so that the engine, the marks and the queue agree before they
    // are compared.
    void settle() { verdigo::test::pumpUntilIdle(std::chrono::milliseconds(500)); }

    // The engine does not exist until a song is first handed to it, so a null engine counts as not
    // playing. Its source is a UTF-8 path, while the track keeps its path in UTF-16.
    bool plays(const CMusicTrack* track) const
    {
        return engine && engine->state() == kantora::kMediaPlaying
            && engine->source() == compat::utf16ToUtf8(track->pName);
    }

    // A sidebar node added as the user adds one.
    CFunItemInfo* addNode(CFunItemInfo* parent, int kind, const char16_t* name)
    {
        CFunItemInfo* node = descriptor->NewFunItemInfo(parent, kind, name, nullptr, nullptr, false);
        // The node must hang under its parent before the view is told, so that the view finds it
        // in the tree when it handles the message.
        parent->m_Children.AddTail(node);
        view->SendMessage(modmsg::WM_UPDATE_OP, PLATFORM_OP_ADD, reinterpret_cast<LPARAM>(node));
        return node;
    }

    // A pointer to a song that has been removed from the library may be compared but not followed.
    std::vector<CMusicTrack*> songs;
    CMusicPlayerBar* bar = nullptr;
};

// Row, mark and queue index are followed through a double click, a sort, the end of a song, a
// pause and a refill. Each stage starts from the state the one before has left.
TEST_F(PlaybackViewTest, ADoubleClickPlaysTheRowAndASortKeepsItsPlaceInTheQueue)
{
    EXPECT_EQ(titles(), (std::vector<std::u16string>{u"Charlie", u"Alpha", u"Bravo"}));
    doubleClick(1);
    ASSERT_TRUE(plays(songs[1]));
    EXPECT_EQ(NowPlaying().track, songs[1]);
    EXPECT_EQ(NowPlaying().kind, MIT_LIBRARY);
    EXPECT_EQ(marks(), (std::vector<int>{kMarkNone, kMarkPlaying, kMarkNone}));
    EXPECT_EQ(bar->Label()->Title(), u"Alpha");
    // The whole list was queued, not just the chosen row, so the index is that of row 1.
    EXPECT_EQ(bar->Queue().Index(), 1);

    // Sorted by title: Alpha keeps its mark and its queue place follows it.
    view->SortByColumn(library(), 1001);
    EXPECT_EQ(titles(), (std::vector<std::u16string>{u"Alpha", u"Bravo", u"Charlie"}));
    EXPECT_EQ(marks(), (std::vector<int>{kMarkPlaying, kMarkNone, kMarkNone}));
    // Alpha moves from place 1 to place 0. The song itself is not restarted; only its position is
    // found again in the new order.
    EXPECT_EQ(bar->Queue().Index(), 0);
    EXPECT_EQ(NowPlaying().index, 0);
    // Alpha, Bravo, Charlie in terms of songs: 1, 2, 0.
    EXPECT_EQ(bar->Queue().Queue(), (std::vector<CMusicTrack*>{songs[1], songs[2], songs[0]}));
    verdigo::test::grab(view.get(), "playing-sorted");

    // At its end the song is counted and the next row of the new order plays.
    engine->finish();
    settle();
    ASSERT_TRUE(plays(songs[2]));
    EXPECT_EQ(marks(), (std::vector<int>{kMarkNone, kMarkPlaying, kMarkNone}));
    // Only a song that ends is counted here. Bravo has merely started, so the list of listened
    // songs holds Alpha alone.
    EXPECT_EQ(songs[1]->nPlayTimes, 1);
    EXPECT_GT(songs[1]->tLastListen, 0);
    CMusicDB::TrackList listened;
    MusicLibrary().GetRecentlyListened(listened);
    EXPECT_EQ(listened, CMusicDB::TrackList{songs[1]});

    // Paused, the mark says so; after a refill of the list it is back.
    bar->OnPlayPause();
    settle();
    EXPECT_EQ(marks(), (std::vector<int>{kMarkNone, kMarkPaused, kMarkNone}));
    // Showing another list and coming back builds the rows anew, so the mark must be set again
    // from what is playing. Bravo is the middle one of the three titles, so it is in row 1 after
    // the sort in either direction.
    view->FillCurrentList(MIT_RECENTLY_ADDED, nullptr);
    view->FillCurrentList(MIT_LIBRARY, nullptr);
    view->SortByColumn(library(), 1001);
    EXPECT_EQ(GetRowMark(library(), 1), kMarkPaused);
    verdigo::test::grab(view.get(), "paused");
}

TEST_F(PlaybackViewTest, TheMostListenedListGainsTheSongThatEnds)
{
    doubleClick(0);
    ASSERT_TRUE(plays(songs[0]));
    // The shown list and the queue now differ: the queue still comes from the library. The shown
    // list is empty because no song has been played to its end yet.
    view->FillCurrentList(MIT_MOST_LISTENED, nullptr);
    ASSERT_EQ(view->m_listTracks.GetItemCount(), 0);
    engine->finish();
    settle();
    ASSERT_EQ(view->m_listTracks.GetItemCount(), 1);
    EXPECT_EQ(reinterpret_cast<CMusicTrack*>(view->m_listTracks.GetItemData(0)), songs[0]);
    // The next song plays on, from the list it was started in.
    EXPECT_TRUE(plays(songs[1]));
    CMusicDB::TrackList most;
    MusicLibrary().GetMostListened(most);
    EXPECT_EQ(most, CMusicDB::TrackList{songs[0]});
}

// A missing file is treated in two ways: a row chosen by the user brings up a message, while one
// met on the way through the queue is only marked and skipped.
TEST_F(PlaybackViewTest, MissingFilesAreMarkedSkippedAndToldWhenChosen)
{
    // Only the file goes; the track stays in the library and keeps its row.
    fs::remove(fs::path(songs[1]->pName));
    {
        verdigo::test::FakeMessageBox boxes({IDOK});
        doubleClick(1);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"The selected file is not available.");
        EXPECT_NE(boxes.shown[0].style & MB_ICONWARNING, 0u);
    }
    // The file was checked before the engine was created, so nothing was handed to it.
    EXPECT_EQ(engine, nullptr);

    // Walking the queue skips it, marked, and goes on.
    doubleClick(0);
    ASSERT_TRUE(plays(songs[0]));
    // The next entry is the missing song in row 1, so the queue moves on to row 2 in the same
    // step.
    engine->finish();
    settle();
    EXPECT_TRUE(plays(songs[2]));
    EXPECT_EQ(marks(), (std::vector<int>{kMarkNone, kMarkMissing, kMarkPlaying}));
    verdigo::test::grab(view.get(), "missing-marked");
}

TEST_F(PlaybackViewTest, ASongThePlayerCannotPlayGoesToTheDesktopOnlyWhenChosen)
{
    const fs::path clip = root / "clip.mp4";
    // The content is the same playable song as before. Only the ending of the name differs, so the
    // decision is made by the name and not by the data.
    fs::copy_file(kViewSong, clip);
    CMusicTrack track = song(clip.u16string(), u"Album", u"Band");
    track.pTitle = u"Clip";
    CMusicTrack* added = MusicLibrary().AddTrack(track, nullptr);
    ASSERT_NE(added, nullptr);
    // The track was added after the view opened, so the list has to be filled again to get a row
    // for it.
    view->ReloadLibrary();
    ASSERT_EQ(rowTrack(3), added);

    verdigo::test::FakeOpener opener;
    doubleClick(3);
    EXPECT_EQ(opener.opened, std::vector<std::u16string>{clip.u16string()});
    EXPECT_EQ(engine, nullptr); // never handed to the player

    // Met while the queue walks on, it is passed over without a word.
    doubleClick(2);
    ASSERT_TRUE(plays(rowTrack(2)));
    engine->finish();
    settle();
    EXPECT_EQ(opener.opened.size(), 1u);
    EXPECT_NE(engine->state(), kantora::kMediaPlaying);
    EXPECT_EQ(NowPlaying().track, nullptr);
}

TEST_F(PlaybackViewTest, RemovingThePlayingSongFromTheLibraryStopsAndLetsItGo)
{
    doubleClick(1);
    ASSERT_TRUE(plays(songs[1]));
    // The Remove command works on the selected rows; the double click sent by the helper is not
    // relied on for that.
    library().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    {
        // The question is modal and opens inside SendMessage, so the click on Yes has to be
        // arranged beforehand.
        auto watch = verdigo::test::whenModalShows(
            [](QWidget* box) { verdigo::test::click(verdigo::test::control(box, IDYES)); });
        view->SendMessage(WM_COMMAND, tunewick::ids::kCmdRemove, 0);
    }
    settle();
    ASSERT_EQ(MusicLibrary().GetTrackCount(), 2);
    EXPECT_NE(engine->state(), kantora::kMediaPlaying);
    EXPECT_EQ(NowPlaying().track, nullptr);
    // Compares addresses only. The removed track may already be freed, so the loop must not read
    // anything through it.
    for (CMusicTrack* entry : bar->Queue().Queue())
        EXPECT_NE(entry, songs[1]);
    // Play again: only the two songs left are queued.
    doubleClick(0);
    // The new queue is built from the rows that are left, in library order.
    EXPECT_EQ(bar->Queue().Queue(), (std::vector<CMusicTrack*>{songs[0], songs[2]}));
}

// Adding to a playlist touches two things separately: the queue, if that playlist is the one
// playing, and the shown list, if that playlist is the one shown. The steps cover each of them
// alone and both together.
TEST_F(PlaybackViewTest, AddToPlaylistFeedsTheQueueOfThePlaylistPlayingAndRefreshesTheListShown)
{
    CMusicDB& store = MusicLibrary();
    // Playlists are made without a name here, and the view still has to give each one a key of its
    // own, as the check below requires.
    const auto newPlaylist = [&] {
        CFunItemInfo* node
            = descriptor->NewFunItemInfo(&descriptor->m_PCRoot, MIT_PLAYLIST, nullptr, nullptr, nullptr, false);
        descriptor->m_PCRoot.m_Children.AddTail(node);
        view->SendMessage(modmsg::WM_UPDATE_OP, PLATFORM_OP_ADD, reinterpret_cast<LPARAM>(node));
        return node;
    };
    CFunItemInfo* playing = newPlaylist();
    CFunItemInfo* other = newPlaylist();
    const std::u16string playingKey = CMusicFunDLLInfo::PlaylistKey(playing);
    const std::u16string otherKey = CMusicFunDLLInfo::PlaylistKey(other);
    ASSERT_NE(playingKey, otherKey);
    ASSERT_TRUE(store.AddListToPlaylist({songs[0]->Key()}, playingKey));
    // The menu has one command for each playlist, numbered from a base by its place in the list of
    // names. The place is looked up each time, in the same order the store reports.
    const auto commandOf = [&](const std::u16string& key) {
        std::vector<std::u16string> names;
        store.GetPlaylistNames(names);
        const auto at = std::find(names.begin(), names.end(), key);
        return CTunewickView::kCmdAddToPlaylist + static_cast<UINT>(at - names.begin());
    };
    // The library is filled without a node, the other lists with theirs. The current item is set
    // as well, because the add command has to know which list is shown.
    const auto show = [&](int kind, CFunItemInfo* node) {
        descriptor->SetCurItemInfo(node);
        view->FillCurrentList(kind, kind == MIT_LIBRARY ? nullptr : node);
    };
    show(MIT_PLAYLIST, playing);
    doubleClickRow(view->m_listTracks, 0);
    settle();
    ASSERT_TRUE(plays(songs[0]));

    // Queue and rows are the state after each step. Adding songs[1] to the playing playlist makes
    // its queue 0, 1. Adding songs[2] to the other playlist leaves it alone. Adding songs[0] again
    // makes it 0, 1, 0 and brings the shown playlist from two rows to three; a song may be in a
    // playlist twice.
    const struct
    {
        int shownKind;
        CFunItemInfo* shown;
        CMusicTrack* added;
        const std::u16string* into;
        std::vector<CMusicTrack*> queue;
        int shownRows;
    } steps[] = {
        {MIT_LIBRARY, &descriptor->m_PCRoot, songs[1], &playingKey, {songs[0], songs[1]}, 3},
        {MIT_LIBRARY, &descriptor->m_PCRoot, songs[2], &otherKey, {songs[0], songs[1]}, 3},
        // Added to itself: the list shown takes the new row at once.
        {MIT_PLAYLIST, playing, songs[0], &playingKey, {songs[0], songs[1], songs[0]}, 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(QString::fromStdU16String(*step.into + u" " + step.added->pTitle).toStdString());
        show(step.shownKind, step.shown);
        auto* list = dynamic_cast<CListCtrl*>(view->CurrentList());
        ASSERT_NE(list, nullptr);
        // Sets or clears every row, so a selection left by the step before cannot be added too.
        for (int row = 0; row < list->GetItemCount(); ++row)
            list->SetItemState(row,
                list->GetItemData(row) == reinterpret_cast<DWORD_PTR>(step.added) ? LVIS_SELECTED : 0, LVIS_SELECTED);
        view->SendMessage(WM_COMMAND, commandOf(*step.into), 0);
        EXPECT_EQ(bar->Queue().Queue(), step.queue);
        EXPECT_EQ(list->GetItemCount(), step.shownRows);
    }
    EXPECT_TRUE(plays(songs[0])) << "adding never interrupts the song";
}

// A folder plays the songs of its playlists one after the other, so a removal from one playlist
// must be carried over to the right place in the longer queue.
TEST_F(PlaybackViewTest, RemovingFromAPlaylistOfTheFolderPlayingKeepsTheQueueInStep)
{
    CMusicDB& store = MusicLibrary();
    CFunItemInfo* rock = addNode(&descriptor->m_PCRoot, MIT_FOLDER, u"Rock");
    CFunItemInfo* first = addNode(rock, MIT_PLAYLIST, u"First");
    CFunItemInfo* second = addNode(rock, MIT_PLAYLIST, u"Second");
    ASSERT_TRUE(store.AddListToPlaylist({songs[0]->Key()}, CMusicFunDLLInfo::PlaylistKey(first)));
    // The same song is in this playlist twice, at rows 0 and 2, so a removal by track alone would
    // be ambiguous.
    ASSERT_TRUE(store.AddListToPlaylist(
        {songs[1]->Key(), songs[2]->Key(), songs[1]->Key()}, CMusicFunDLLInfo::PlaylistKey(second)));
    descriptor->SetCurItemInfo(rock);
    view->FillCurrentList(MIT_FOLDER, rock);
    ASSERT_EQ(view->m_listTracks.GetItemCount(), 4);
    doubleClickRow(view->m_listTracks, 0);
    settle();
    ASSERT_TRUE(plays(songs[0]));
    // One entry from the first playlist and three from the second, so row n of the second playlist
    // is entry n + 1 of the queue.
    ASSERT_EQ(bar->Queue().Queue(), (std::vector<CMusicTrack*>{songs[0], songs[1], songs[2], songs[1]}));

    // The removals below answer no question box, so they count on this setting.
    WriteSoundSetting(u"AskRemoveMediaItemFromPL", 1);
    descriptor->SetCurItemInfo(second);
    view->FillCurrentList(MIT_PLAYLIST, second);
    // Row 2 of the second playlist is queue entry 3, the later copy of songs[1], which leaves 0,
    // 1, 2. Rows 0 and 1 are then entries 1 and 2, which leaves only songs[0].
    const struct
    {
        std::vector<int> rows;
        std::vector<CMusicTrack*> queue;
    } removals[] = {
        // The second copy of songs[1]: its own entry goes, not the first one.
        {{2}, {songs[0], songs[1], songs[2]}},
        {{0, 1}, {songs[0]}},
    };
    for (const auto& r : removals) {
        // Clears the rows that are not meant to go, since rows may stay selected after the first
        // removal.
        for (int row = 0; row < view->m_listTracks.GetItemCount(); ++row)
            view->m_listTracks.SetItemState(
                row, std::find(r.rows.begin(), r.rows.end(), row) != r.rows.end() ? LVIS_SELECTED : 0, LVIS_SELECTED);
        view->SendMessage(WM_COMMAND, tunewick::ids::kCmdRemove, 0);
        EXPECT_EQ(bar->Queue().Queue(), r.queue);
    }
    EXPECT_TRUE(plays(songs[0])) << "the song playing goes on";
}

// Deleting a folder or playlist from the sidebar stops the player when
// that list, or a playlist of that folder, plays; another list plays on.
TEST_F(PlaybackViewTest, DeletingTheListPlayingStopsThePlayer)
{
    CMusicDB& store = MusicLibrary();
    // Shows the list, starts its first row and tells whether songs[0] plays. The playlist of each
    // case holds just that song, so the folder above it starts with it as well.
    const auto play = [&](int kind, CFunItemInfo* node) {
        descriptor->SetCurItemInfo(node);
        view->FillCurrentList(kind, node);
        doubleClickRow(view->m_listTracks, 0);
        settle();
        return plays(songs[0]);
    };
    const struct
    {
        const char* name;
        bool playFolder; // else its playlist
        bool deleteFolder; // else the playlist; other: a list that does not play
        bool other;
        bool stops;
    } cases[] = {
        {"the playlist playing", false, false, false, true},
        {"the folder of the playlist playing", false, true, false, true},
        {"the folder playing", true, true, false, true},
        {"another playlist", false, false, true, false},
    };
    // Nodes from earlier cases may still be in the tree, so the number keeps the names of folders
    // and outer playlists apart.
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string n = compat::utf8ToUtf16(std::to_string(round++));
        CFunItemInfo* folder = addNode(&descriptor->m_PCRoot, MIT_FOLDER, (u"Folder " + n).c_str());
        CFunItemInfo* playlist = addNode(folder, MIT_PLAYLIST, u"Plays");
        CFunItemInfo* other = addNode(&descriptor->m_PCRoot, MIT_PLAYLIST, (u"Other " + n).c_str());
        ASSERT_TRUE(store.AddListToPlaylist({songs[0]->Key()}, CMusicFunDLLInfo::PlaylistKey(playlist)));
        ASSERT_TRUE(c.playFolder ? play(MIT_FOLDER, folder) : play(MIT_PLAYLIST, playlist));
        // The other playlist comes first in the choice, so the folder flag has no effect in that
        // case.
        CFunItemInfo* gone = c.other ? other : c.deleteFolder ? folder : playlist;
        // Answers the question that comes before a deletion. A result other than 0 from the
        // message means the deletion went through.
        verdigo::test::FakeMessageBox boxes({IDYES});
        EXPECT_NE(view->SendMessage(modmsg::WM_UPDATE_OP, PLATFORM_OP_DELETE, reinterpret_cast<LPARAM>(gone)), 0);
        settle();
        EXPECT_EQ(plays(songs[0]), !c.stops);
        // In the last case the song is still playing. It is stopped here so that each case begins
        // with a silent player.
        bar->StopPlayback();
        settle();
    }
}

TEST_F(PlaybackViewTest, TheControlMenuFollowsThePlayButton)
{
    // Asks the view as an opening menu would. A command for which no handler sets a state has no
    // value and counts as disabled.
    const auto enabled = [&](UINT id) {
        CCmdUI ui(id);
        ui.DoUpdate(view.get(), TRUE);
        return ui.enabled.value_or(false);
    };
    // The row is selected but not double clicked, so nothing plays yet and only the play command
    // may become available.
    library().SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    // The bar looks at the shown list every 200 ms.
    EXPECT_TRUE(verdigo::test::pumpUntil([&] { return enabled(34059); }));
    EXPECT_FALSE(enabled(34060));
    EXPECT_FALSE(enabled(34061));
    // With nothing playing, the command starts the selected row instead of the first one.
    view->SendMessage(WM_COMMAND, 34059, 0);
    settle();
    EXPECT_TRUE(plays(songs[2])); // the selected row starts
    // Once a song plays, this command becomes available, and the next step shows that it pauses
    // the song.
    EXPECT_TRUE(enabled(34061));
    EXPECT_FALSE(enabled(34060));
    view->SendMessage(WM_COMMAND, 34061, 0);
    settle();
    EXPECT_EQ(engine->state(), kantora::kMediaPaused);
}

} // namespace
} // namespace tunewick::test
