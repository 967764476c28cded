// The PC song lists' commands: removing from the library, a playlist or the
// ringtones after the question, copy and paste into a playlist; and the
// test of whether a phone song is a library track.
#include "compat/ui/CMenu.h"
#include "datamodel/CAudioFile.h"
#include "mediashelf_ids.h"
#include "modules/MediaShelf/dialogs/CStepProgressDlg.h"
#include "modules/Tunewick/tests/ViewFixture.h"
#include "modules/Tunewick/view/CAskBoxDlg.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "tunewick_ids.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include <fstream>

namespace fs = std::filesystem;

namespace tunewick::test {
namespace {

// Builds on ViewFixture and drives the view as a user would, through command messages, list
// selections and answers to the boxes that open. The helpers make songs with real files, add a
// sidebar playlist, select rows and read a playlist back, so a test can compare the store with
// what the list shows.
class ListCommandsTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        open();
    }

    // The file is really written, because copying and the song menu treat a track whose file is
    // missing differently. A test that wants such a track calls AddTrack itself and writes no
    // file.
    CMusicTrack* addFile(const std::string& name, const std::string& bytes)
    {
        const fs::path file = root / name;
        std::ofstream(file) << bytes;
        return MusicLibrary().AddTrack(song(file.u16string(), u"Album", u"Band"), nullptr);
    }

    // A new playlist node as the sidebar makes it ("Music\\Playlist").
    CFunItemInfo* playlistNode()
    {
        // The node is put into the root's children before the view hears of it, and the message is
        // sent, not posted, so the view has dealt with it when this returns.
        CFunItemInfo* node
            = descriptor->NewFunItemInfo(&descriptor->m_PCRoot, MIT_PLAYLIST, nullptr, nullptr, nullptr, false);
        descriptor->m_PCRoot.m_Children.AddTail(node);
        view->SendMessage(modmsg::WM_UPDATE_OP, PLATFORM_OP_ADD, reinterpret_cast<LPARAM>(node));
        return node;
    }

    // First clears the state of each row, then sets the rows asked for, so nothing is left from an
    // earlier selection. An empty list of rows simply clears the selection.
    void select(CListCtrl& list, const std::vector<int>& rows)
    {
        for (int row = 0; row < list.GetItemCount(); ++row)
            list.SetItemState(row, 0, LVIS_SELECTED);
        for (int row : rows)
            list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }

    // Runs the command and answers the question box with button (6 Yes,
    // 7 No; 0 when no box may show); the question shown.
    std::u16string command(UINT id, int button)
    {
        std::u16string asked;
        // The watch has to be in place before the command is sent and to live until it returns,
        // because the box opens and closes inside SendMessage. With button 0 there is no watch and
        // the returned text stays empty.
        std::unique_ptr<verdigo::test::ModalWatch> watch;
        if (button)
            watch = verdigo::test::whenModalShows([&](QWidget* box) {
                // The text is read before the click, since the click closes the box. If the text
                // control is missing, the result stays empty and the caller's comparison fails.
                if (auto* text = verdigo::test::control<QPlainTextEdit>(box, tunewick::ids::kAskText))
                    asked = text->toPlainText().toStdU16String();
                verdigo::test::click(verdigo::test::control(box, button));
            });
        view->SendMessage(WM_COMMAND, id, 0);
        return asked;
    }

    // The keys come back in playlist order, and a song that is in the playlist twice appears
    // twice.
    std::vector<std::u16string> members(const std::u16string& playlist)
    {
        std::vector<std::u16string> out;
        MusicLibrary().GetPlaylistMembers(playlist, out);
        return out;
    }
};

// Runs the same Remove command on four kinds of list and checks after each step the library, the
// playlist, the ringtones and the rows shown, so a removal that reaches too far or not far enough
// is noticed.
TEST_F(ListCommandsTest, RemoveAsksThenTakesTheSongFromWhereTheListShowsIt)
{
    CMusicDB& library = MusicLibrary();
    CMusicTrack* a = addFile("a.mp3", "a");
    CMusicTrack* b = addFile("b.mp3", "b");
    addFile("c.mp3", "c");
    // The keys are copied while the tracks exist, because the last step removes b from the library
    // and its pointer must not be used after that.
    const std::u16string keyA = a->Key(), keyB = b->Key();
    CFunItemInfo* mix = playlistNode();
    // Song a stands in the playlist twice, at rows 0 and 2, which shows that removal goes by the
    // selected row and not by the song's key.
    ASSERT_TRUE(library.AddListToPlaylist({keyA, keyB, keyA}, u"Music\\Playlist"));
    // The ringtones are listed newest first: a is added before b, yet the list reads b, a. Row 1
    // of that list is therefore a.
    library.AddRingTone(u"a", keyA);
    library.AddRingTone(u"b", keyB);
    view->ReloadLibrary();

    const auto ringTones = [&] {
        std::vector<std::u16string> keys;
        CMusicDB::TrackList tones;
        library.GetRingTones(tones);
        for (auto* t : tones)
            keys.push_back(t->Key());
        return keys;
    };
    // Each step starts where the one before it ended.
    const struct
    {
        int kind;
        CFunItemInfo* node;
        int row;
        int button;
        const char16_t* question;
        int tracksLeft;
        std::vector<std::u16string> mix, tones;
        int rowsLeft;
    } steps[] = {
        {MIT_PLAYLIST, mix, 2, 7, u"Are you sure you want to delete selected item(s) from playlist?", 3,
            {keyA, keyB, keyA}, {keyB, keyA}, 3},
        // The second "a" of the playlist goes; the song stays in the library.
        {MIT_PLAYLIST, mix, 2, 6, u"Are you sure you want to delete selected item(s) from playlist?", 3, {keyA, keyB},
            {keyB, keyA}, 2},
        {MIT_RINGTONE, nullptr, 1, 6, u"Are you sure you want to remove the selected item(s)?", 3, {keyA, keyB}, {keyB},
            1},
        {MIT_RECENTLY_ADDED, nullptr, 0, 0, u"", 3, {keyA, keyB}, {keyB}, 3},
        // From the library the song goes everywhere.
        {MIT_LIBRARY, nullptr, 1, 6, u"Are you sure you want to delete selected item(s) from Library?", 2, {keyA}, {},
            2},
    };
    for (const auto& s : steps) {
        // A step without a node stands for the PC root. The current item and the list are both set
        // each time, so no step depends on what the one before it had open.
        descriptor->SetCurItemInfo(s.node ? s.node : &descriptor->m_PCRoot);
        view->FillCurrentList(s.kind, s.node);
        auto* list = dynamic_cast<CListCtrl*>(view->CurrentList());
        ASSERT_NE(list, nullptr);
        select(*list, {s.row});
        EXPECT_EQ(command(tunewick::ids::kCmdRemove, s.button), s.question) << std::hex << s.kind;
        EXPECT_EQ(library.GetTrackCount(), s.tracksLeft) << std::hex << s.kind;
        EXPECT_EQ(members(u"Music\\Playlist"), s.mix) << std::hex << s.kind;
        EXPECT_EQ(ringTones(), s.tones) << std::hex << s.kind;
        EXPECT_EQ(list->GetItemCount(), s.rowsLeft) << std::hex << s.kind;
    }
    EXPECT_EQ(library.FindTrack(keyB), nullptr);
    EXPECT_EQ(view->m_listLibrary.GetItemCount(), 2);
    // The rows hold track pointers as their item data, so a row left behind for b would point at a
    // track that is no longer in the library.
    for (int row = 0; row < view->m_listLibrary.GetItemCount(); ++row)
        EXPECT_NE(reinterpret_cast<CMusicTrack*>(view->m_listLibrary.GetItemData(row))->Key(), keyB);
}

namespace {

// Clicks the step dialog's Cancel from inside its show event.
class CancelAtShow : public QObject
{
public:
    // The filter goes on the whole application because the dialog does not exist yet when the test
    // sets this up. When not active it is never installed, and the removal in the destructor then
    // does nothing.
    explicit CancelAtShow(bool active)
    {
        if (active)
            qApp->installEventFilter(this);
    }
    ~CancelAtShow() override { qApp->removeEventFilter(this); }
    // Makes the filter act once. It is set before the click, because the click can send more
    // events through this same filter.
    bool pressed = false;
    bool cancelVisible = false;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* window = qobject_cast<QWidget*>(object);
        // Child widgets get show events too, so only windows are looked at, and of these only one
        // that has the step dialog's Cancel.
        if (!pressed && event->type() == QEvent::Show && window && window->isWindow()) {
            if (QWidget* cancel = verdigo::test::control(window, mediashelf::ids::kMusicStepCancel)) {
                pressed = true;
                // Read before the click, as the dialog may already be closing once the click
                // returns.
                cancelVisible = cancel->isVisible();
                verdigo::test::click(cancel);
            }
        }
        // Returning false lets the event go on to its receiver, so the dialog still handles its
        // own show event.
        return false;
    }
};

} // namespace

// With the questions switched off, the step dialog is the one box left, and both ways out of it
// are tried: cancelled before the first step and run to the end.
TEST_F(ListCommandsTest, RemoveRunsUnderTheStepDialogAndCancelKeepsWhatIsLeft)
{
    CMusicDB& library = MusicLibrary();
    std::vector<std::u16string> keys;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        keys.push_back(addFile(name, name)->Key());
    CFunItemInfo* mix = playlistNode();
    ASSERT_TRUE(library.AddListToPlaylist(keys, u"Music\\Playlist"));
    view->ReloadLibrary();
    // The questions were answered for good before: only the step dialog shows.
    WriteSoundSetting(u"AskRemoveMediaItemFromLibrary", 1);
    WriteSoundSetting(u"AskRemoveMediaItemFromPL", 1);

    // The cases share one library and run in this order. The two cancelled ones must leave three
    // songs for the others. Then a and b leave the playlist, which keeps c while the library still
    // has three; last, a and b leave the library, and c stays in both.
    const struct
    {
        int kind;
        CFunItemInfo* node;
        bool cancel;
        int rowsLeft;
        int tracksLeft;
        std::size_t membersLeft;
    } cases[] = {
        // Cancelled before its first step: nothing goes.
        {MIT_PLAYLIST, mix, true, 3, 3, 3},
        {MIT_LIBRARY, nullptr, true, 3, 3, 3},
        {MIT_PLAYLIST, mix, false, 1, 3, 1},
        {MIT_LIBRARY, nullptr, false, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.cancel ? " cancelled" : " run"));
        descriptor->SetCurItemInfo(c.node ? c.node : &descriptor->m_PCRoot);
        view->FillCurrentList(c.kind, c.node);
        auto* list = dynamic_cast<CListCtrl*>(view->CurrentList());
        ASSERT_NE(list, nullptr);
        // Each case needs its three rows at the start. The library list still has them after the
        // playlist run, because removing from a playlist leaves the songs in the library.
        ASSERT_EQ(list->GetItemCount(), 3);
        select(*list, {0, 1});
        bool cancelShown = false;
        // A cancelled dialog can close before a polling watch sees it, so
        // that case looks at its Cancel as it presses it.
        std::unique_ptr<verdigo::test::ModalWatch> watch;
        if (!c.cancel) {
            watch = verdigo::test::whenModalShows([&](QWidget* dialog) {
                QWidget* cancel = verdigo::test::control(dialog, mediashelf::ids::kMusicStepCancel);
                cancelShown = cancel && cancel->isVisible();
            });
        }
        // Cancel is pressed as the dialog shows, before its first step's
        // timer can run, however late a loaded machine gets to it.
        CancelAtShow cancelAtShow(c.cancel);
        // Returns only when the dialog is done, so the counts below are final.
        view->SendMessage(WM_COMMAND, tunewick::ids::kCmdRemove, 0);
        watch.reset();
        // For a cancelled case this proves that the dialog really came up; without it, an
        // unchanged list could also mean that the command did nothing.
        EXPECT_EQ(cancelAtShow.pressed, c.cancel);
        if (c.cancel)
            cancelShown = cancelAtShow.cancelVisible;
        EXPECT_TRUE(cancelShown);
        EXPECT_EQ(list->GetItemCount(), c.rowsLeft);
        EXPECT_EQ(library.GetTrackCount(), c.tracksLeft);
        EXPECT_EQ(members(u"Music\\Playlist").size(), c.membersLeft);
    }
}

// Follows the copy buffer through its life: filled from a selection, ignored where no playlist is
// shown, pasted twice, and cleaned when one of its songs is removed.
TEST_F(ListCommandsTest, CopiedSongsPasteIntoThePlaylistShown)
{
    CMusicDB& library = MusicLibrary();
    CMusicTrack* a = addFile("a.mp3", "a");
    CMusicTrack* b = addFile("b.mp3", "b");
    // No file is written for this track, so it can be selected in the list but is left out of the
    // copy.
    CMusicTrack* gone = library.AddTrack(song((root / "gone.mp3").u16string(), u"Album", u"Band"), nullptr);
    ASSERT_NE(gone, nullptr);
    CFunItemInfo* mix = playlistNode();
    view->ReloadLibrary();
    view->FillCurrentList(MIT_LIBRARY, nullptr);
    select(view->m_listLibrary, {0, 1, 2});
    view->SendMessage(WM_COMMAND, tunewick::ids::kCmdCopy, 0);
    EXPECT_EQ(view->m_arrCopyTracks, (std::vector<CMusicTrack*>{a, b})) << "only songs whose files exist";

    descriptor->SetCurItemInfo(&descriptor->m_PCRoot);
    view->FillCurrentList(MIT_LIBRARY, nullptr);
    view->SendMessage(WM_COMMAND, tunewick::ids::kCmdPaste, 0);
    EXPECT_TRUE(members(u"Music\\Playlist").empty()) << "pasting needs a playlist shown";

    descriptor->SetCurItemInfo(mix);
    view->FillCurrentList(MIT_PLAYLIST, mix);
    // Pasting does not use up the buffer, and songs already in the playlist are added again: two
    // rounds give a, b, a, b. This goes through the other paste command, kCmdEditPaste, so both
    // ids are covered.
    for (int round = 1; round <= 2; ++round)
        view->SendMessage(WM_COMMAND, tunewick::ids::kCmdEditPaste, 0);
    EXPECT_EQ(members(u"Music\\Playlist"), (std::vector<std::u16string>{a->Key(), b->Key(), a->Key(), b->Key()}));
    // The list is not filled again by the test, so the four rows and the status text show that
    // pasting refreshes the view itself.
    EXPECT_EQ(view->m_listTracks.GetItemCount(), 4);
    EXPECT_EQ(view->StatusText(), u"4 Song(s)");

    // A song removed from the library leaves the copy buffer too.
    descriptor->SetCurItemInfo(&descriptor->m_PCRoot);
    view->FillCurrentList(MIT_LIBRARY, nullptr);
    select(view->m_listLibrary, {0});
    command(tunewick::ids::kCmdRemove, 6);
    // The buffer holds track pointers, so a pointer to the removed song has to be taken out before
    // the next paste could use it.
    EXPECT_EQ(view->m_arrCopyTracks, (std::vector<CMusicTrack*>{b}));
}

// Builds the menu for seven selections and compares the state of eight commands in each, then
// looks at the submenu of playlists and at what choosing one of its entries does.
TEST_F(ListCommandsTest, TheSongMenuGreysWhatTheSelectionCannotDo)
{
    CMusicDB& library = MusicLibrary();
    addFile("a.mp3", "a");
    addFile("b.mp3", "b");
    ASSERT_NE(library.AddTrack(song((root / "gone.mp3").u16string(), u"Gone", u"Band"), nullptr), nullptr);
    CFunItemInfo* mix = playlistNode();
    ASSERT_TRUE(library.CreateFolder(u"Rock"));
    ASSERT_TRUE(library.CreatePlaylist(u"Rock\\Live"));
    view->ReloadLibrary();
    // This node stands on its own: it has the PC root as parent and the kind MIT_ITUNES, but is
    // not put among the root's children. It is declared outside the loop so that it outlives its
    // time as the current item.
    CFunItemInfo imported(descriptor.get(), &descriptor->m_PCRoot);
    imported.m_nKind = MIT_ITUNES;

    const UINT upload = 34038, ringtone = 34036, cover = 34035, details = 34037, folder = 34071, copy = 34044,
               paste = 34045, remove = 34039;
    const std::vector<UINT> all{upload, ringtone, cover, details, folder, copy, paste, remove};
    // The greyed list is exact: a command not named there has to be enabled. With two songs, for
    // example, ringtone and folder are greyed but upload, copy and remove are not; paste is greyed
    // until something has been copied.
    const struct
    {
        const char* name;
        int kind;
        CFunItemInfo* node;
        std::vector<int> rows;
        bool copyFirst;
        std::vector<UINT> greyed;
        bool playlistsOffered;
    } cases[] = {
        {"one song", MIT_LIBRARY, nullptr, {0}, false, {paste}, true},
        {"two songs", MIT_LIBRARY, nullptr, {0, 1}, false, {ringtone, folder, paste}, true},
        {"a song whose file is gone", MIT_LIBRARY, nullptr, {2}, false, {upload, ringtone, cover, details, copy, paste},
            false},
        {"a collection", MIT_RECENTLY_ADDED, nullptr, {1}, false, {paste, remove}, true}, // newest first
        {"one album", MIT_ALBUM_GRID, nullptr, {0}, false, {ringtone, paste}, true},
        {"a playlist with songs copied", MIT_PLAYLIST, mix, {0}, true, {}, true},
        {"the imported library", MIT_LIBRARY, &imported, {0}, false, {cover, details, folder, copy, paste, remove},
            false},
    };
    for (const auto& c : cases) {
        descriptor->SetCurItemInfo(c.node ? c.node : &descriptor->m_PCRoot);
        // The copy is taken from the library list before the playlist is shown. The playlist also
        // gets a song here, since otherwise it would have no row 0 to select.
        if (c.copyFirst) {
            view->FillCurrentList(MIT_LIBRARY, nullptr);
            select(view->m_listLibrary, {0});
            view->CopyTracks();
            if (c.node) {
                ASSERT_TRUE(
                    library.AddListToPlaylist({library.GetTrackAt(1)->pId}, CMusicFunDLLInfo::PlaylistKey(c.node)));
            }
        }
        view->FillCurrentList(c.kind, c.node);
        // The album grid is not a CListCtrl, so its selection is cleared and set on the grid's own
        // items.
        if (c.kind == MIT_ALBUM_GRID) {
            view->m_gridAlbums->clearSelection();
            for (int row : c.rows)
                view->m_gridAlbums->item(row)->setSelected(true);
        } else {
            select(*dynamic_cast<CListCtrl*>(view->CurrentList()), c.rows);
        }
        CMenu menu;
        ASSERT_TRUE(view->BuildListMenu(menu)) << c.name;
        CMenu* popup = menu.GetSubMenu(0);
        ASSERT_NE(popup, nullptr);
        for (UINT id : all) {
            const bool greyed = (popup->GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) != 0;
            const bool want = std::find(c.greyed.begin(), c.greyed.end(), id) != c.greyed.end();
            EXPECT_EQ(greyed, want) << c.name << ": " << id;
        }
        // The submenu of playlists is looked up by its position, the first in the popup, because
        // it opens a menu and has no command id to search for.
        EXPECT_EQ((popup->GetMenuState(0, MF_BYPOSITION) & MF_GRAYED) == 0, c.playlistsOffered) << c.name;
        // Empties the buffer so that the next case starts with nothing to paste.
        view->m_arrCopyTracks.clear();
    }

    // The playlists in store order, a folder's as "folder > playlist".
    descriptor->SetCurItemInfo(&descriptor->m_PCRoot);
    view->FillCurrentList(MIT_LIBRARY, nullptr);
    select(view->m_listLibrary, {0, 1});
    CMenu menu;
    ASSERT_TRUE(view->BuildListMenu(menu));
    CMenu* playlists = menu.GetSubMenu(0)->GetSubMenu(0);
    ASSERT_NE(playlists, nullptr);
    verdigo::test::grab(menu.GetSubMenu(0)->menu(), "song-menu");
    verdigo::test::grab(playlists->menu(), "add-to-playlist");
    std::vector<std::pair<UINT, QString>> entries;
    // Hidden actions are passed over, so the comparison covers what a user sees. The command ids
    // count up from 34800 in the order of the playlists, which is how a choice finds its playlist
    // again.
    for (QAction* action : playlists->menu()->actions()) {
        if (action->isVisible())
            entries.emplace_back(CMenu::commandOf(action), action->text());
    }
    EXPECT_EQ(entries,
        (std::vector<std::pair<UINT, QString>>{
            {34800, QStringLiteral("Music > Playlist")}, {34801, QStringLiteral("Rock > Live")}}));

    // Choosing one adds the selected songs; an entry past the list's end
    // (the playlists changed since the menu was made) adds nothing.
    view->SendMessage(WM_COMMAND, 34801, 0);
    // The two songs are the rows selected before the menu was built: the command works on the
    // list's selection, not on anything stored in the menu.
    EXPECT_EQ(members(u"Rock\\Live").size(), 2u);
    view->SendMessage(WM_COMMAND, 34802, 0);
    EXPECT_EQ(members(u"Rock\\Live").size(), 2u);
    // The one member comes from the case with songs copied, so neither command above has touched
    // this playlist.
    EXPECT_EQ(members(u"Music\\Playlist").size(), 1u);

    // No selection, no menu.
    select(view->m_listLibrary, {});
    CMenu none;
    EXPECT_FALSE(view->BuildListMenu(none));
}

TEST_F(ListCommandsTest, DeleteAndSelectAllKeysWorkOnTheListShown)
{
    CMusicDB& library = MusicLibrary();
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        addFile(name, name);
    view->ReloadLibrary();
    descriptor->SetCurItemInfo(&descriptor->m_PCRoot);
    view->FillCurrentList(MIT_LIBRARY, nullptr);
    // Key presses go to the Qt widget behind the list, which makes this test cover the way from
    // key to command, not just the command.
    QWidget* list = view->m_listLibrary.widget();
    view->activateWindow();
    list->setFocus();
    // Focus arrives through the event loop, so the test waits for it; a key sent earlier might not
    // reach the list.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return list->hasFocus(); }));

    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->m_listLibrary.GetSelectedCount(), 3u);

    // Not while a sidebar command waits.
    view->m_pPopupItem = &descriptor->m_PCRoot;
    // All three songs are still selected and no watch is set, so the key has to be ignored
    // entirely: a question box opening here would have nobody to answer it.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(library.GetTrackCount(), 3);
    // Has to be cleared again, or the Delete below would be ignored as well.
    view->m_pPopupItem = nullptr;

    select(view->m_listLibrary, {1});
    std::u16string asked;
    {
        // The watch is set before the key is pressed, because the box runs inside keyClick; the
        // inner block ends the watch right after it.
        auto watch = verdigo::test::whenModalShows([&](QWidget* box) {
            asked
                = verdigo::test::control<QPlainTextEdit>(box, tunewick::ids::kAskText)->toPlainText().toStdU16String();
            verdigo::test::click(verdigo::test::control(box, 6));
        });
        QTest::keyClick(list, Qt::Key_Delete);
    }
    EXPECT_EQ(asked, u"Are you sure you want to delete selected item(s) from Library?");
    EXPECT_EQ(library.GetTrackCount(), 2);
    EXPECT_EQ(view->m_listLibrary.GetItemCount(), 2);
}

// The phone's name may be a shortened one: "Song" matches "song title", whatever the case, but
// "son" is too short to match "Song". The type has to be the same, and so does the size: song2
// fails on 10 bytes against 11. Two sizes of 0 count as equal.
TEST_F(ListCommandsTest, APhoneSongIsALibraryTrackOfTheSameSizeNameAndType)
{
    const struct
    {
        const char* file;
        int bytes;
        const char16_t* phoneName;
        int phoneSize;
        bool same;
    } cases[] = {
        {"song title.mp3", 10, u"Song.MP3", 10, true},
        {"Song.mp3", 10, u"song.mp3", 10, true},
        {"son.mp3", 10, u"Song.mp3", 10, false},
        {"song.wav", 10, u"Song.mp3", 10, false},
        {"song2.mp3", 10, u"Song.mp3", 11, false},
        {"song3.mp3", 0, u"Song.mp3", 0, true},
    };
    for (const auto& c : cases) {
        const fs::path file = root / "same" / c.file;
        fs::create_directories(file.parent_path());
        // The stream is closed when the statement ends, so the size on disk is final before the
        // comparison reads it.
        std::ofstream(file) << std::string(static_cast<std::size_t>(c.bytes), 'x');
        CMusicTrack track = song(file.u16string(), u"A", u"B");
        CAudioFile onPhone;
        onPhone.m_szName = c.phoneName;
        onPhone.m_nSize = c.phoneSize;
        EXPECT_EQ(CTunewickView::IsSameSong(&onPhone, &track), c.same) << c.file;
    }
    CMusicTrack missing = song((root / "none.mp3").u16string(), u"A", u"B");
    CAudioFile onPhone;
    onPhone.m_szName = u"none.mp3";
    // The names agree here, so the result rests on the missing file.
    EXPECT_FALSE(CTunewickView::IsSameSong(&onPhone, &missing)) << "a track whose file is gone";
    // A null on either side gives false, so a caller may pass a song or track it did not find.
    EXPECT_FALSE(CTunewickView::IsSameSong(nullptr, &missing));
    EXPECT_FALSE(CTunewickView::IsSameSong(&onPhone, nullptr));
}

} // namespace
} // namespace tunewick::test
