// The music view: its layout from the skin constants, which list shows for
// which kind, the song count, the album grid; grabs of an empty library, of
// three albums and of 2,000.
#include "compat/ui/CCmdUI.h"
#include "modules/Tunewick/details/CoverControl.h"
#include "modules/Tunewick/tests/ViewFixture.h"
#include "modules/Tunewick/view/CAskBoxDlg.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "tunewick_ids.h"

#include <QBuffer>
#include <QTreeWidget>

namespace tunewick::test {
namespace {

TEST(MusicViewLayout, PlacesFollowTheClientAndTheSkin)
{
    const MusicSkinMetrics skin{12, 8, 60, 40};
    const struct
    {
        int width, height;
        QRect lists, cover, player, button;
    } cases[] = {
        {700, 500, QRect(0, 55, 489, 446), QRect(531, 70, 126, 126), QRect(489, 196, 211, 150), QRect(628, 8, 60, 40)},
        {900, 560, QRect(0, 55, 689, 506), QRect(731, 70, 126, 126), QRect(689, 196, 211, 150), QRect(828, 8, 60, 40)},
        {211, 55, QRect(0, 55, 0, 1), QRect(42, 70, 126, 126), QRect(0, 196, 211, 150), QRect(139, 8, 60, 40)},
    };
    for (const auto& c : cases) {
        const auto places = LayOutMusicView(QRect(0, 0, c.width, c.height), skin);
        EXPECT_EQ(places.lists, c.lists) << c.width;
        EXPECT_EQ(places.cover, c.cover) << c.width;
        EXPECT_EQ(places.playerBar, c.player) << c.width;
        EXPECT_EQ(places.transferButton, c.button) << c.width;
    }
    EXPECT_EQ(GridSpacing(600, 17, 120, 150), QSize(145, 191));
    EXPECT_EQ(GridSpacing(100, 17, 120, 150), QSize(137, 191)) << "at least one column, no negative extra";
}

TEST(AlbumTile, LabelAndKey)
{
    const std::u16string a45(45, u'a');
    const struct
    {
        std::u16string text, label;
    } labels[] = {
        {u"Kind of Blue|[SEP]|Miles Davis", u"Kind of Blue\nMiles Davis"},
        {u"  Kind of Blue \t|[SEP]|  Miles Davis ", u"Kind of Blue\nMiles Davis"},
        {u"No separator", u""},
        {u"", u""},
        {u"|[SEP]|", u"?album\n?artist"},
        {u"Blue Train|[SEP]|", u"Blue Train\n?artist"},
        {u" |[SEP]|Art Blakey", u"?album\nArt Blakey"},
        {a45 + u"|[SEP]|X", std::u16string(20, u'a') + u"\n" + std::u16string(20, u'a') + u"\naaaaa\nX"},
        {std::u16string(20, u'b') + u"|[SEP]|X", std::u16string(20, u'b') + u"\nX"},
        {std::u16string(21, u'b') + u"|[SEP]|X", std::u16string(20, u'b') + u"\nb\nX"},
        {u"A|[SEP]|B|[SEP]|C", u"A\nB\r\nC"},
    };
    for (const auto& c : labels)
        EXPECT_EQ(AlbumTileLabel(c.text, u"?album", u"?artist"), c.label)
            << QString::fromStdU16String(c.text).toStdString();

    const struct
    {
        const char16_t* file;
        const char16_t* key;
    } keys[] = {
        {u"1700000000_5.bin", u"1700000000_5"},
        {u"1700000000_5.BIN", u"1700000000_5"},
        {u"1700000000_5.bin2", u"1700000000_5.bin2"},
        {u".bin", u""},
        {u"bin", u"bin"},
        {u"a.bin.bin", u"a.bin"},
    };
    for (const auto& c : keys)
        EXPECT_EQ(AlbumTileKey(c.file), c.key) << QString::fromStdU16String(c.file).toStdString();
}

using MusicViewTest = ViewFixture;

TEST_F(MusicViewTest, EachKindShowsItsListAndTransferButton)
{
    open();
    const struct
    {
        int kind;
        UINT list;
        bool download;
    } cases[] = {
        {MIT_LIBRARY, CTunewickView::kListLibrary, false},
        {MIT_RECENTLY_ADDED, CTunewickView::kListTracks, false},
        {MIT_ALBUM_GRID, CTunewickView::kGrid, false},
        {MIT_HANDSET_FOLDER, CTunewickView::kListHandsetFolder, true},
        {MIT_SEARCH, CTunewickView::kListTracks, false},
        {MIT_LIBRARY, CTunewickView::kListLibrary, false},
    };
    for (const auto& c : cases) {
        view->FillCurrentList(c.kind, nullptr);
        for (UINT id : {CTunewickView::kListLibrary, CTunewickView::kListTracks, CTunewickView::kListHandset,
                 CTunewickView::kListHandsetFolder, CTunewickView::kGrid})
            EXPECT_EQ(verdigo::test::control(*view, static_cast<int>(id))->isVisible(), id == c.list)
                << std::hex << c.kind << " list " << std::dec << id;
        EXPECT_EQ(verdigo::test::control(*view, CTunewickView::kDownloadButton)->isVisible(), c.download);
        EXPECT_EQ(verdigo::test::control(*view, CTunewickView::kUploadButton)->isVisible(), !c.download);
    }
}

TEST_F(MusicViewTest, BarButtonsFollowTheKind)
{
    open();
    const struct
    {
        int kind;
        std::vector<UINT> enabled;
    } cases[] = {
        {MIT_LIBRARY, {920, 922, 924}},
        {MIT_ALBUM_GRID, {920, 921, 924}},
        {MIT_PLAYLIST, {919, 924}},
        {MIT_HANDSET, {}},
        {MIT_HANDSET_FOLDER, {919}},
    };
    for (const auto& c : cases) {
        view->FillCurrentList(c.kind, nullptr);
        for (UINT id : {919u, 920u, 921u, 922u, 924u, 925u}) {
            CCmdUI cmdUI(id);
            view->SendMessage(modmsg::WM_QUERY_CMD_UI, id, reinterpret_cast<LPARAM>(&cmdUI));
            const bool want = std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
            EXPECT_EQ(cmdUI.enabled.value_or(false), want) << std::hex << c.kind << std::dec << " command " << id;
        }
    }
}

TEST_F(MusicViewTest, TheListModeIsKeptForTheNextRun)
{
    const struct
    {
        int stored; // 0: nothing stored
        int modeAtOpen;
        UINT command; // 0: none
        int storedAfter;
    } runs[] = {
        {0, 1, 0, 1},
        {0, 1, tunewick::ids::kCmdGrid, MIT_ALBUM_GRID},
        {MIT_ALBUM_GRID, MIT_ALBUM_GRID, 0, MIT_ALBUM_GRID},
        {MIT_ALBUM_GRID, MIT_ALBUM_GRID, tunewick::ids::kCmdList, 1},
        // A value no run writes reads as the list.
        {7, 1, 0, 1},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(std::to_string(r.stored) + " " + std::to_string(r.command));
        if (r.stored) {
            ASSERT_TRUE(WriteSoundSetting(u"lastdbtype", r.stored));
        }
        open();
        EXPECT_EQ(view->m_nListMode, r.modeAtOpen);
        EXPECT_EQ(view->CurrentKind(), MIT_LIBRARY) << "the view starts on the library list";
        // The library node opens in the kept mode.
        view->SendMessage(modmsg::WM_UPDATE_OP, PLATFORM_OP_SELECT, reinterpret_cast<LPARAM>(&descriptor->m_PCRoot));
        EXPECT_EQ(view->CurrentKind(), r.modeAtOpen);
        if (r.command) {
            descriptor->SetCurItemInfo(&descriptor->m_PCRoot);
            view->SendMessage(WM_COMMAND, r.command, 0);
        }
        view.reset();
        EXPECT_EQ(ReadSoundSetting(u"lastdbtype", 0), r.storedAfter);
    }
}

TEST_F(MusicViewTest, ASearchThatFindsNothingSaysSoNearTheMainWindowsCorner)
{
    MusicLibrary().AddTrack(song(u"/music/Blue.mp3", u"Colours", u"Band"), nullptr);
    open();
    descriptor->SetCurItemInfo(&descriptor->m_PCRoot);
    const struct
    {
        int kind;
        const char16_t* text;
        bool notice;
    } searches[] = {
        {MIT_LIBRARY, u"blue", false},
        {MIT_LIBRARY, u"nothing like it", true},
        // The phone's list is not searched: nothing is said.
        {MIT_HANDSET, u"nothing like it", false},
    };
    for (const auto& s : searches) {
        SCOPED_TRACE(QString::fromStdU16String(s.text).toStdString());
        view->FillCurrentList(s.kind, nullptr);
        verdigo::test::FakeNotices notices;
        view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(s.text));
        ASSERT_EQ(notices.shown.size(), s.notice ? 1u : 0u);
        if (!s.notice)
            continue;
        EXPECT_EQ(notices.shown[0].text, u"No results found.");
        EXPECT_EQ(notices.shown[0].durationMs, 3000u);
        EXPECT_EQ(notices.shown[0].style, 32u);
        const QRect window = view->window()->geometry();
        EXPECT_EQ(notices.shown[0].corner.x, window.left() + window.width() - 200);
        EXPECT_EQ(notices.shown[0].corner.y, window.top() + window.height() - 40);
    }
}

TEST_F(MusicViewTest, EmptyLibrary)
{
    open();
    EXPECT_EQ(view->StatusText(), u"0 Song(s)");
    verdigo::test::grab(view.get(), "empty");
    view->FillCurrentList(MIT_ALBUM_GRID, nullptr);
    EXPECT_EQ(view->m_gridAlbums->count(), 0);
}

TEST_F(MusicViewTest, ThreeAlbumsInListAndGrid)
{
    CMusicDB& library = MusicLibrary();
    const char16_t* albums[] = {u"Blue Train", u"Kind of Blue", u"Moanin'"};
    const char16_t* artists[] = {u"John Coltrane", u"Miles Davis", u"Art Blakey"};
    for (int a = 0; a < 3; ++a) {
        for (int t = 0; t < 3; ++t) {
            const std::u16string path
                = u"/music/" + std::u16string(albums[a]) + u"/Track " + std::u16string(1, char16_t(u'1' + t)) + u".mp3";
            ASSERT_NE(library.AddTrack(song(path, albums[a], artists[a]), nullptr), nullptr);
        }
    }
    // A cover on one album: its tile shows it, the others the shared default.
    CMusicTrack* covered = library.FindTrack(u"/music/Kind of Blue/Track 1.mp3");
    // Left half blue, right half gold, on a wide picture: the tile shows
    // its centred square, so both colours fill half the tile each.
    const QColor blue(0x1E, 0x3A, 0x8A), gold(0xE9, 0xB8, 0x2E);
    QImage art(96, 64, QImage::Format_RGB32);
    art.fill(Qt::red);
    for (int y = 0; y < 64; ++y) {
        for (int x = 16; x < 80; ++x)
            art.setPixelColor(x, y, x < 48 ? blue : gold);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    art.save(&buffer, "PNG");
    covered->SetCover(reinterpret_cast<const BYTE*>(png.constData()), static_cast<int>(png.size()));
    ASSERT_TRUE(library.UpdateTrack(covered, nullptr));

    open();
    EXPECT_EQ(view->m_listLibrary.GetItemCount(), 9);
    EXPECT_EQ(view->StatusText(), u"9 Song(s)");
    EXPECT_EQ(view->m_listLibrary.GetItemText(0, 1), u"Track 1");
    EXPECT_EQ(view->m_listLibrary.GetItemText(0, 15), u"03:05");
    verdigo::test::grab(view.get(), "library");

    view->FillCurrentList(MIT_ALBUM_GRID, nullptr);
    ASSERT_EQ(view->m_gridAlbums->count(), 3);
    const QPixmap shared = view->m_gridAlbums->defaultPicture();
    const QImage before = shared.toImage();
    int withDefault = 0;
    for (int row = 0; row < 3; ++row) {
        const QImage tile = view->m_gridAlbums->item(row)->icon().pixmap(126, 134).toImage();
        withDefault += tile == before;
    }
    EXPECT_EQ(withDefault, 2);
    EXPECT_EQ(view->m_gridAlbums->item(0)->icon().cacheKey(), view->m_gridAlbums->item(2)->icon().cacheKey())
        << "albums without a cover share one picture";
    EXPECT_EQ(view->m_gridAlbums->defaultPicture().toImage(), before) << "a cover never replaces the default";
    EXPECT_EQ(view->m_gridAlbums->item(1)->text(), QStringLiteral("Kind of Blue\nMiles Davis"));

    // The selected tile still shows its cover as it is: the highlight goes
    // around it and under its text.
    const auto coverPixels = [&](int row, const QColor& colour) {
        const QImage shown = view->m_gridAlbums->viewport()->grab().toImage();
        const QRect tile = view->m_gridAlbums->visualItemRect(view->m_gridAlbums->item(row));
        int count = 0;
        for (int y = tile.top(); y <= tile.bottom(); ++y) {
            for (int x = tile.left(); x <= tile.right(); ++x)
                count += shown.pixelColor(x, y) == colour;
        }
        return count;
    };
    const int unselectedBlue = coverPixels(1, blue);
    EXPECT_GT(unselectedBlue, 50 * 110);
    EXPECT_GT(coverPixels(1, gold), 50 * 110);
    EXPECT_EQ(coverPixels(1, Qt::red), 0) << "the picture's sides are cut, not squeezed in";
    view->m_gridAlbums->item(1)->setSelected(true);
    EXPECT_EQ(coverPixels(1, blue), unselectedBlue);
    view->UpdateStatusCount();
    EXPECT_EQ(view->StatusText(), u"3 Song(s)");

    // The cover panel follows the selection: the one album's cover, and the
    // plain picture again for two.
    const auto panelShows = [&](const QColor& colour) {
        const QImage panel = view->m_cover->grab().toImage();
        return panel.pixelColor(panel.width() / 4, panel.height() / 2) == colour;
    };
    EXPECT_TRUE(verdigo::test::pumpUntil([&] { return panelShows(blue); }));
    verdigo::test::grab(view.get(), "grid");
    view->m_gridAlbums->item(2)->setSelected(true);
    EXPECT_TRUE(verdigo::test::pumpUntil([&] { return !panelShows(blue); }));
    // Two albums: the panel shows the default cover, no picture of its own.
    EXPECT_TRUE(view->m_cover->Picture().isNull());
    view->m_gridAlbums->clearSelection();
    view->m_gridAlbums->item(1)->setSelected(true);

    view->FillCurrentList(MIT_ALBUM, nullptr);
    EXPECT_EQ(view->m_listTracks.GetItemCount(), 3);
}

TEST_F(MusicViewTest, TwoThousandAlbums)
{
    storeAlbums(2000);
    ASSERT_EQ(MusicLibrary().GetTrackCount(), 2000);
    open(QSize(1000, 640));
    view->FillCurrentList(MIT_ALBUM_GRID, nullptr);
    EXPECT_EQ(view->m_gridAlbums->count(), 2000);
    EXPECT_GE(view->m_gridAlbums->gridSize().width(), CAlbumGrid::kTileWidth + 17);
    verdigo::test::grab(view.get(), "grid-2000");
}

} // namespace
} // namespace tunewick::test
