// The song lists' cells and sorting: what each column shows of a library
// track and of a phone song, the genre numbers, the order of each column,
// and a header click on the view's library list.
#include "datamodel/CAudioFile.h"
#include "modules/Tunewick/tests/ViewFixture.h"
#include "modules/Tunewick/view/MusicColumns.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace tunewick::test {
namespace {

// Checks the song lists at two levels. Hand-built records go straight to the cell functions
// (TrackCellText, GenreCellText, HandsetCellText) and the compare functions (CompareTracks,
// CompareSongs), mostly through tables that pair a column with its expected text or sign. The view
// tests then fill the library first, open the window on it and read the rows back through
// GetItemText, so the same rules are seen at work in a real list. There the rows lead back to the
// library's own tracks, and a header click, a refill or a changed track must show up in them.
std::string narrow(const std::u16string& text)
{
    return QString::fromStdU16String(text).toStdString();
}

TEST(SongListCells, TrackColumns)
{
    // Played and import times are shown as local time, so the zone is fixed before any cell is
    // built. In another zone 1700000000 would not read 10:13:20 PM on the 14th.
    setenv("TZ", "UTC", 1);
    tzset();
    CMusicTrack full;
    full.pId = u"/Music/Some Band/Song.MP3";
    full.pName = u"/Music/Some Band/Song.MP3";
    full.pTitle = u"A Song";
    full.pArtist = u"Artist";
    full.pAlbum = u"Album";
    full.pBand = u"Band";
    full.pContentGroup = u"Group";
    full.pComposer = u"Composer";
    full.pComment = u"Comment";
    full.pGenre = u"(17)";
    full.pYear = u"1999";
    // Only the part before the slash is shown: 3/12 gives 3 and the disc 2/2 gives 2.
    full.pTrack = u"3/12";
    full.pPartOfSet = u"2/2";
    full.m_dwBPM = 120;
    // 185 seconds are 3 * 60 + 5, shown as 03:05.
    full.m_dwLength = 185;
    full.tLastListen = 1700000000;
    full.nPlayTimes = 7;
    // This is 49600 seconds after tLastListen, exactly noon UTC on the 15th. Noon must read PM 12,
    // not PM 00.
    full.tImportTime = 1700049600;

    // Its fields are set but unusable: a blank title, a year of 0, a track number without digits
    // and a genre of one letter. The title falls back to the file name in pName, and the others
    // show nothing. The path cell stays empty although pName is set, because that column reads
    // pId.
    CMusicTrack sparse;
    sparse.pName = u"/Music/Other/Untitled.mp3";
    sparse.pTitle = u" ";
    sparse.pYear = u"0";
    sparse.pTrack = u"x";
    sparse.pGenre = u"R";

    const struct
    {
        int column;
        const char16_t* full;
        // A play count of 0 is still shown as 0, while other missing values leave the cell empty.
        const char16_t* sparse;
    } cases[] = {
        {kColTitle, u"A Song", u"Untitled.mp3"},
        {kColArtist, u"Artist", u""},
        {kColAlbum, u"Album", u""},
        {kColBand, u"Band", u""},
        {kColGrouping, u"Group", u""},
        {kColComposer, u"Composer", u""},
        {kColComment, u"Comment", u""},
        {kColGenre, u"Rock", u""},
        {kColYear, u"1999", u""},
        {kColTrack, u"3", u""},
        {kColDisc, u"2", u""},
        {kColBpm, u"120", u""},
        {kColPath, u"/music/some band/song.mp3", u""},
        {kColLength, u"03:05", u""},
        {kColLastPlayed, u"2023/11/14 PM 10:13:20", u""},
        {kColPlays, u"7", u"0"},
        {kColImported, u"2023/11/15 PM 12:00:00", u""},
        {kColIcon, u"", u""},
        {kColProvider, u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrackCellText(full, c.column), c.full) << c.column;
        EXPECT_EQ(TrackCellText(sparse, c.column), c.sparse) << c.column;
    }
    // The table ran with the BPM a new track starts with; here the 0 is set outright.
    sparse.m_dwBPM = 0;
    EXPECT_EQ(TrackCellText(sparse, kColBpm), u"") << "a BPM of 0 shows nothing";
}

TEST(SongListCells, GenresAndPhoneSongs)
{
    // A number in parentheses is looked up as a genre: 147 still has a name, 148 has none, and -1
    // is a special case with its own text. Text after the closing parenthesis is dropped when a
    // number was found. Without such a number the text is shown as written, except that a single
    // character shows nothing.
    const struct
    {
        const char16_t* genre;
        const char16_t* shown;
    } genres[] = {
        {u"(17)", u"Rock"},
        {u"(0)", u"Blues"},
        {u"(147)", u"Synthpop"},
        {u"(148)", u""},
        {u"(255)", u""},
        {u"(-1)", u"User define"},
        {u"(-2)", u""},
        {u"(17)Rock", u"Rock"},
        {u"(Rock)", u"(Rock)"},
        {u"Rock", u"Rock"},
        {u"17", u"17"},
        {u"R", u""},
        {u"(", u""},
        {u"", u""},
    };
    for (const auto& g : genres)
        EXPECT_EQ(GenreCellText(g.genre), g.shown) << narrow(g.genre);

    // The song has no title yet, so the title cell must show m_szName. The second half sets one
    // and expects it to win over the file name.
    CAudioFile song;
    song.m_szName = u"Song.MP3";
    song.m_sArtistName = u"Artist";
    song.m_sAlbumName = u"Album";
    song.m_sComposer = u"Composer";
    song.m_sProvider = u"Provider";
    song.m_sGenre = u"(Rock)";
    song.m_tDuration = 200;
    const struct
    {
        int column;
        const char16_t* text;
    } cells[] = {
        {kColTitle, u"Song.MP3"},
        {kColArtist, u"Artist"},
        {kColAlbum, u"Album"},
        {kColComposer, u"Composer"},
        {kColProvider, u"Provider"},
        {kColGenre, u"(Rock)"},
        {kColLength, u"03:20"},
        {kColYear, u""},
    };
    for (const auto& c : cells)
        EXPECT_EQ(HandsetCellText(song, c.column), c.text) << c.column;
    song.m_sTitle = u"Title";
    // A negative duration gives an empty cell, not a negative time.
    song.m_tDuration = -1;
    EXPECT_EQ(HandsetCellText(song, kColTitle), u"Title");
    EXPECT_EQ(HandsetCellText(song, kColLength), u"");
}

TEST(SongListSort, EachColumnComparesItsField)
{
    // Builds a track that differs from a default one only in the fields the callback sets, so a
    // non-zero result can come only from those.
    const auto track = [](auto&& set) {
        CMusicTrack t;
        set(t);
        return t;
    };
    const struct
    {
        int column;
        CMusicTrack a, b;
        // The sign for direction 1: -1 puts a first, 0 is a tie. Length and BPM compare as numbers
        // (90 before 120), while track numbers compare as text ("10" before "9"). An import time
        // of -1 sorts before 5, so times compare signed.
        int ascending; // a against b
    } cases[] = {
        {kColTitle, track([](auto& t) { t.pTitle = u"b"; }), track([](auto& t) { t.pName = u"/x/c.mp3"; }), -1},
        {kColTitle, track([](auto& t) { t.pName = u"/x/a.mp3"; }), track([](auto& t) { t.pTitle = u"a.mp3"; }), 0},
        {kColArtist, track([](auto& t) { t.pArtist = u"b"; }), track([](auto& t) { t.pArtist = u"a"; }), 1},
        // Play counts compare as their text: 10 before 9, equal counts equal.
        {kColPlays, track([](auto& t) { t.nPlayTimes = 10; }), track([](auto& t) { t.nPlayTimes = 9; }), -1},
        {kColPlays, track([](auto& t) { t.nPlayTimes = 4; }), track([](auto& t) { t.nPlayTimes = 4; }), 0},
        {kColLength, track([](auto& t) { t.m_dwLength = 10; }), track([](auto& t) { t.m_dwLength = 9; }), 1},
        {kColImported, track([](auto& t) { t.tImportTime = -1; }), track([](auto& t) { t.tImportTime = 5; }), -1},
        {kColBpm, track([](auto& t) { t.m_dwBPM = 90; }), track([](auto& t) { t.m_dwBPM = 120; }), -1},
        // A genre number sorts as its name: (17) is Rock, after Pop.
        {kColGenre, track([](auto& t) { t.pGenre = u"(17)"; }), track([](auto& t) { t.pGenre = u"Pop"; }), 1},
        {kColGenre, track([](auto& t) { t.pGenre = u"(17)"; }), track([](auto& t) { t.pGenre = u"Rock"; }), 0},
        // Letters after the parenthesis, and a bare number, sort as written.
        {kColGenre, track([](auto& t) { t.pGenre = u"(abc)"; }), track([](auto& t) { t.pGenre = u"Pop"; }), -1},
        {kColGenre, track([](auto& t) { t.pGenre = u"17"; }), track([](auto& t) { t.pGenre = u"Pop"; }), -1},
        {kColTrack, track([](auto& t) { t.pTrack = u"10"; }), track([](auto& t) { t.pTrack = u"9"; }), -1},
        {kColIcon, track([](auto& t) { t.pTitle = u"a"; }), track([](auto& t) { t.pTitle = u"b"; }), 0},
    };
    for (const auto& c : cases) {
        // The table index is printed as well, because several rows share a column.
        EXPECT_EQ(CompareTracks(c.a, c.b, c.column, 1), c.ascending) << c.column << " " << (&c - cases);
        EXPECT_EQ(CompareTracks(c.a, c.b, c.column, -1), -c.ascending) << c.column << " " << (&c - cases);
        // Direction 0 means no order, so even different tracks tie.
        EXPECT_EQ(CompareTracks(c.a, c.b, c.column, 0), 0) << c.column;
    }

    CAudioFile a, b;
    a.m_szName = u"b.mp3";
    b.m_sTitle = u"c";
    a.m_tDuration = 30;
    b.m_tDuration = 200;
    EXPECT_EQ(CompareSongs(a, b, kColTitle, 1), -1) << "a song without a title sorts by its file name";
    // 30 seconds against 200 is -1 ascending, so the descending call turns it to 1.
    EXPECT_EQ(CompareSongs(a, b, kColLength, -1), 1);
    EXPECT_EQ(CompareSongs(a, b, kColIcon, 1), 0);
}

using SongListView = ViewFixture;

TEST_F(SongListView, AHeaderClickSortsAndTheOrderOutlivesARefill)
{
    CMusicDB& library = MusicLibrary();
    // Added in neither title order nor length order, so each sort has to move rows.
    const struct
    {
        const char16_t* title;
        DWORD length;
    } songs[] = {{u"Bravo", 200}, {u"Alpha", 300}, {u"Charlie", 100}};
    for (const auto& s : songs) {
        CMusicTrack t = song(u"/music/" + std::u16string(s.title) + u".mp3", u"Album", u"Artist");
        t.m_dwLength = s.length;
        ASSERT_NE(library.AddTrack(t, nullptr), nullptr);
    }
    open();
    CListCtrl& list = view->m_listLibrary;
    QHeaderView* header = list.control()->header();
    EXPECT_FALSE(header->isSectionHidden(15)) << "length is shown";
    EXPECT_TRUE(header->isSectionHidden(4)) << "album artist is not at first";
    // Section numbers are logical and do not change when columns move; visualIndex is the place on
    // the screen.
    EXPECT_EQ(header->visualIndex(15), 2) << "length comes right after the title";

    const auto titles = [&] {
        std::vector<std::u16string> out;
        for (int row = 0; row < list.GetItemCount(); ++row)
            out.push_back(list.GetItemText(row, 1));
        return out;
    };
    const std::vector<std::u16string> byTitle{u"Alpha", u"Bravo", u"Charlie"};
    const std::vector<std::u16string> byTitleDown{u"Charlie", u"Bravo", u"Alpha"};
    const std::vector<std::u16string> byLength{u"Charlie", u"Bravo", u"Alpha"};

    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED); // Charlie
    // Emitting the header's signal stands for a mouse click without needing the section's
    // position. The first click on a column sorts it ascending.
    header->sectionClicked(1);
    EXPECT_EQ(titles(), byTitle);
    EXPECT_EQ(view->SortStatus(list).direction, 1);
    EXPECT_TRUE(list.GetItemState(2, LVIS_SELECTED) & LVIS_SELECTED) << "the selection goes with its song";
    verdigo::test::grab(view.get(), "by-title");
    // A second click on the same column turns the order round.
    header->sectionClicked(1);
    EXPECT_EQ(titles(), byTitleDown);
    EXPECT_EQ(view->SortStatus(list).direction, -1);
    // m_nSortColumn holds the header's section number, while SortStatus answers with the kCol
    // value.
    EXPECT_EQ(view->m_listLibrary.m_nSortColumn, 1);
    EXPECT_EQ(view->m_listLibrary.m_nSortOrder, -1);
    // A new column starts ascending again, whatever the direction of the last one.
    header->sectionClicked(15);
    EXPECT_EQ(titles(), byLength);
    // Length ascending and title descending put these three songs in the same order, so the column
    // is checked as well.
    EXPECT_EQ(view->SortStatus(list).column, kColLength);
    header->sectionClicked(0);
    EXPECT_EQ(view->SortStatus(list).column, kColLength) << "the icon column does not sort";
    // The header's mark stands where the list sorts, the way it sorts.
    EXPECT_EQ(view->m_listLibrary.m_nSortColumn, 15);
    EXPECT_EQ(view->m_listLibrary.m_nSortOrder, 1);

    view->ReloadLibrary();
    EXPECT_EQ(titles(), byLength) << "a refill keeps the list's order";
}

// The library's rows keep no texts of their own: each shows its track as it
// is when painted, and a changed track's row is painted again.
TEST_F(SongListView, ARowShowsItsTrackAsItIsNow)
{
    CMusicDB& library = MusicLibrary();
    for (const char16_t* title : {u"Alpha", u"Bravo"})
        ASSERT_NE(library.AddTrack(song(u"/music/" + std::u16string(title) + u".mp3", u"Album", u"Artist"), nullptr),
            nullptr);
    open();
    CListCtrl& list = view->m_listLibrary;
    ASSERT_EQ(list.GetItemCount(), 2);
    QTreeWidget* tree = list.control();
    for (int row = 0; row < 2; ++row) {
        // The item's own text is empty, yet GetItemText below answers with the title: the list
        // fetches it from the track when asked.
        EXPECT_EQ(tree->topLevelItem(row)->text(1), QString()) << "no copy of the title in row " << row;
        EXPECT_EQ(tree->topLevelItem(row)->text(3), QString()) << "no copy of the album in row " << row;
    }
    EXPECT_EQ(list.GetItemText(1, 1), u"Bravo");
    EXPECT_EQ(list.GetItemText(1, 2), u"Artist");
    EXPECT_EQ(list.GetItemText(1, 0), u"") << "the mark column has no text";
    verdigo::test::PaintRecorder recorder(tree->viewport());
    QApplication::processEvents();
    // Paints still pending from opening the window are run first and then forgotten, so the region
    // holds only what the update below causes.
    recorder.painted = QRegion();

    // The row's item data is the track pointer itself. Writing through it changes what the row
    // will show, without setting any cell.
    auto* track = reinterpret_cast<CMusicTrack*>(list.GetItemData(1));
    ASSERT_NE(track, nullptr);
    track->pTitle = u"Bravo (live)";
    ASSERT_TRUE(library.UpdateTrack(track, nullptr));
    // GetItemText would give the new title without this call, but the screen would keep the old
    // one until the row is painted again.
    view->UpdateTrackRow(list, 1);
    QApplication::processEvents();
    EXPECT_EQ(list.GetItemText(1, 1), u"Bravo (live)");
    EXPECT_TRUE(recorder.painted.contains(tree->visualItemRect(tree->topLevelItem(1)).center()));
    // Only the changed row may be painted; a repaint of the whole list would fail here.
    EXPECT_FALSE(recorder.painted.contains(tree->visualItemRect(tree->topLevelItem(0)).center()));
    verdigo::test::grab(view.get(), "renamed");

    // The playlist list draws from its tracks too.
    view->FillCurrentList(MIT_RECENTLY_ADDED, nullptr);
    ASSERT_EQ(view->m_listTracks.GetItemCount(), 2);
    std::vector<std::u16string> shown;
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(view->m_listTracks.control()->topLevelItem(row)->text(1), QString());
        shown.push_back(view->m_listTracks.GetItemText(row, 1));
    }
    // Sorted first, since this checks which titles are shown and not their order.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"Alpha", u"Bravo (live)"}));
}

} // namespace
} // namespace tunewick::test
