// The album library of the album view: a tile for each album and folder of
// a node, the albums' covers prepared on the worker from folder texts and
// node ids and drawn on the UI thread, the cover page kept in step, and a
// double click opening the album. Grabs with 3 and 500 albums.
#include "compat/commonry/AppDB.h"
#include "compat/trellis/ListIconSet.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/store/ThumbnailCache.h"
#include "modules/MediaShelf/view/AlbumCover.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/store/SafeNames.h"
#include "modules/Pictora/tests/AlbumTestState.h"
#include "modules/Pictora/tests/AlbumTestStore.h"
#include "modules/Pictora/tests/AlbumTestView.h"
#include "modules/Pictora/tests/AlbumViewFixture.h"
#include "modules/Pictora/tests/PictoraTestCaps.h"
#include "modules/Pictora/view/CAlbumViewAlbum.h"
#include "pictora_ids.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace pictora;
using pictora::test::album;
using pictora::test::TestAlbumState;

namespace {

// Adds to the album fixture the steps the tests share. A test first adds its nodes and paints
// their pictures, then calls showView, then select; tileOf and coverColour read the grid of that
// view, while coverFromCache and coverPage look at the node and its folder and need no view.
class AlbumLibraryTest : public test::AlbumViewFixture
{
protected:
    void showView() { view = test::ShowTestView(); }

    // Selects the node as the sidebar would and waits for every cover.
    void select(CFunItemInfo* node)
    {
        view->SendMessage(modmsg::WM_UPDATE_OP, CAlbumViewAlbum::kOpSelect, reinterpret_cast<LPARAM>(node));
        // The first node of a kind is read once more by a posted message.
        verdigo::test::pumpUntilIdle();
        // Hundreds of covers under the sanitizers on a busy machine take
        // more than the usual wait.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->coversPending(); }, std::chrono::seconds(90)));
        // Drains once more, so that messages still queued when the last cover came in are handled
        // before a test reads a tile.
        verdigo::test::pumpUntilIdle();
    }

    // Walks the grid from the top and gives the first row with exactly this name, or -1 when there
    // is none; tests take -1 as the sign that a tile is gone.
    int tileOf(const std::u16string& name)
    {
        for (int row = 0; row < view->albumGrid().GetItemCount(); ++row)
            if (view->albumGrid().GetItemText(row, 0) == name)
                return row;
        return -1;
    }

    // Reads the middle pixel of the tile's icon. Test pictures are painted in one colour, so that
    // pixel tells which picture became the cover. The name must have a tile, since the row goes to
    // rowIcon unchecked.
    QColor coverColour(const std::u16string& name)
    {
        const QImage tile = view->albumGrid().rowIcon(tileOf(name), true, false).toImage();
        return tile.pixelColor(tile.width() / 2, tile.height() / 2);
    }

    // Whether the album grid's worker would take the cover from the cache.
    bool coverFromCache(const CFunItemInfo& node)
    {
        // Prepares the cover here and now, reading the cover page afresh, so the answer follows a
        // cover chosen since the last call: once d.jpg takes over from c.jpg, the old cached cover
        // must no longer count.
        return mediashelf::PrepareAlbumCover(mediashelf::GetNodeDataPath(album().layout, &node),
            mediashelf::ReadCoverPage(album().layout, node), album().imageFilter, 264)
            .fromCache;
    }

    // The cover page as the node holds it in memory, empty when no cover is set. Tests set it
    // beside ReadCoverPage to see that the node and the store agree.
    std::u16string coverPage(CFunItemInfo* node)
    {
        return node->m_strText.IsEmpty() ? std::u16string() : static_cast<const char16_t*>(node->m_strText);
    }
};

} // namespace

TEST_F(AlbumLibraryTest, TheRootShowsATileForEachAlbumAndFolderAndAlbumsGetCovers)
{
    CFunItemInfo* beach = addNode(root, mediashelf::kNodeAlbum, u"Beach");
    CFunItemInfo* empty = addNode(root, mediashelf::kNodeAlbum, u"Empty");
    CFunItemInfo* trips = addNode(root, mediashelf::kNodeFolder, u"Trips");
    // b.jpg is painted before a.png, so the order of writing and the order of names disagree and
    // the blue cover shows that the name decided.
    test::PaintPicture(dataOf(beach) / "b.jpg", Qt::red);
    test::PaintPicture(dataOf(beach) / "a.png", Qt::blue);
    // Named like a picture but holding plain text: the album has a file to try and must still end
    // up without a cover.
    std::ofstream(dataOf(empty) / "broken.jpg") << "no picture";
    showView();
    select(root);

    EXPECT_EQ(view->viewMode(), CAlbumViewBase::kModeLibrary);
    EXPECT_EQ(view->gridNode(), root);
    // The four built-in albums (Downloads is a folder), then ours.
    const std::vector<std::u16string> expected{u"[Recently Added]", u"[My Favorite]", u"[Wallpaper]",
        u"[Downloads from Handset]", u"Beach", u"Empty", u"Trips"};
    std::vector<std::u16string> tiles;
    for (int row = 0; row < view->albumGrid().GetItemCount(); ++row)
        tiles.push_back(view->albumGrid().GetItemText(row, 0));
    // Comparing the whole list checks the order too, and that no further tile slipped in.
    EXPECT_EQ(tiles, expected);
    // The first picture in the photo list's order is the cover, and is kept.
    EXPECT_TRUE(test::CloseColours(coverColour(u"Beach"), Qt::blue));
    EXPECT_EQ(coverPage(beach), u"a.png");
    EXPECT_EQ(mediashelf::ReadCoverPage(album().layout, *beach), u"a.png");
    EXPECT_TRUE(coverFromCache(*beach)) << "the cover was cached";
    EXPECT_EQ(view->albumGrid().GetItemImage(tileOf(u"Empty")), 0);
    EXPECT_EQ(view->albumGrid().GetItemImage(tileOf(u"Trips")), 1);
    EXPECT_EQ(view->TileNode(tileOf(u"Trips")), trips);
    verdigo::test::grab(view.get(), "root");
}

TEST_F(AlbumLibraryTest, ACoverWhosePictureWentIsReplacedByTheFirstPicture)
{
    CFunItemInfo* beach = addNode(root, mediashelf::kNodeAlbum, u"Beach");
    test::PaintPicture(dataOf(beach) / "c.jpg", Qt::green);
    test::PaintPicture(dataOf(beach) / "d.jpg", Qt::red);
    // c.jpg comes first by name, so a red tile can only come from the stored choice, not from the
    // fallback to the first picture.
    ASSERT_TRUE(mediashelf::SetAlbumCover(album().layout, *beach, u"d.jpg"));
    showView();
    select(root);
    EXPECT_TRUE(test::CloseColours(coverColour(u"Beach"), Qt::red));

    // The file goes without the view being told, while d.jpg is still the cover on record.
    // Selecting the root again has to notice that and fall back to c.jpg.
    fs::remove(dataOf(beach) / "d.jpg");
    select(root);
    EXPECT_TRUE(test::CloseColours(coverColour(u"Beach"), Qt::green));
    // The replacement is also written to the node, not just drawn.
    EXPECT_EQ(coverPage(beach), u"c.jpg");
}

TEST_F(AlbumLibraryTest, RecentlyAddedShowsItsNewestPicture)
{
    CFunItemInfo* beach = addNode(root, mediashelf::kNodeAlbum, u"Beach");
    test::PaintPicture(dataOf(beach) / "old.jpg", Qt::red);
    test::PaintPicture(dataOf(beach) / "new.jpg", Qt::blue);
    // Both pictures stay in Beach's folder; Recently Added is given their paths. The entries
    // differ in the last number, 14 against 15, and the later one must provide the cover.
    album().latest.Add(2026, 12, 14, FromPath(dataOf(beach) / "old.jpg"));
    album().latest.Add(2026, 12, 15, FromPath(dataOf(beach) / "new.jpg"));
    showView();
    select(root);
    EXPECT_TRUE(test::CloseColours(coverColour(u"[Recently Added]"), Qt::blue));
}

TEST_F(AlbumLibraryTest, ANodeDeletedBeforeItsCoverCameGetsNoCover)
{
    std::vector<CFunItemInfo*> albums;
    for (int i = 0; i < 20; ++i) {
        // FromPath serves here to turn the narrow digits into UTF-16, so 7 gives "Album 7".
        albums.push_back(addNode(root, mediashelf::kNodeAlbum, u"Album " + FromPath(std::to_string(i))));
        test::PaintPicture(dataOf(albums.back()) / "p.jpg", Qt::red);
    }
    showView();
    // Sent directly, because select would wait for the covers, and the deletion below has to come
    // while some may still be on their way.
    view->SendMessage(modmsg::WM_UPDATE_OP, CAlbumViewAlbum::kOpSelect, reinterpret_cast<LPARAM>(root));
    verdigo::test::FakeMessageBox asked({IDOK});
    CFunItemInfo* last = albums.back();
    // Taken now, since the node is gone by the time the folder is checked.
    const fs::path lastData = dataOf(last);
    // A result other than 0 means the view agreed to the deletion. The node itself is left to the
    // caller, which frees it next.
    ASSERT_NE(view->SendMessage(modmsg::WM_UPDATE_OP, CAlbumViewAlbum::kOpDelete, reinterpret_cast<LPARAM>(last)), 0);
    // From here on a cover arriving for this album has no node to go to, so handling it must not
    // touch the old pointer.
    delete last;
    verdigo::test::pumpUntilIdle();
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->coversPending(); }));
    verdigo::test::pumpUntilIdle();
    EXPECT_EQ(tileOf(u"Album 19"), -1);
    EXPECT_FALSE(fs::exists(lastData)) << "nothing was written back for the deleted album";
    // A neighbour still gets its cover, so the deletion did not stop the remaining ones.
    EXPECT_TRUE(test::CloseColours(coverColour(u"Album 18"), Qt::red));
}

// The host hands the new name over in m_strLast; a name a sibling has is
// refused and the tile keeps its name.
TEST_F(AlbumLibraryTest, ARenamedAlbumsTileShowsItsNewName)
{
    CFunItemInfo* beach = addNode(root, mediashelf::kNodeAlbum, u"Beach");
    addNode(root, mediashelf::kNodeAlbum, u"Trips");
    showView();
    select(root);
    const auto rename = [&](const char16_t* name) {
        // The name has to be in place before the message goes out, as the message carries just the
        // node. The answer is 1 for a name taken and 0 for one refused.
        beach->m_strLast = name;
        return view->SendMessage(modmsg::WM_UPDATE_OP, CAlbumViewAlbum::kOpRename, reinterpret_cast<LPARAM>(beach));
    };

    // The spaces around the name are trimmed, and m_strLast is empty again afterwards.
    EXPECT_EQ(rename(u" Sea "), 1);
    EXPECT_EQ(std::u16string(beach->m_strName), u"Sea");
    EXPECT_TRUE(beach->m_strLast.IsEmpty());
    EXPECT_EQ(view->TileNode(tileOf(u"Sea")), beach);
    EXPECT_EQ(tileOf(u"Beach"), -1);

    // Answers the notice that the refused name brings up; the rename before it needed no box.
    verdigo::test::FakeMessageBox told({IDOK});
    EXPECT_EQ(rename(u"Trips"), 0);
    EXPECT_EQ(view->TileNode(tileOf(u"Sea")), beach);
}

TEST_F(AlbumLibraryTest, ADoubleClickedTileOpensItsAlbum)
{
    CFunItemInfo* beach = addNode(root, mediashelf::kNodeAlbum, u"Beach");
    test::PaintPicture(dataOf(beach) / "b.jpg", Qt::red);
    showView();
    select(root);
    // The double click message carries no row, both its parameters being 0, so the tile to open
    // has to be selected first.
    view->albumGrid().SetItemState(tileOf(u"Beach"), LVIS_SELECTED, LVIS_SELECTED);
    view->SendMessage(WM_CXLIST_DBLCLK, 0, 0);
    // The photo page loads thumbnails rather than covers, hence the other wait.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->thumbnailsPending(); }));
    EXPECT_EQ(view->viewMode(), CAlbumViewBase::kModePhotos);
    EXPECT_EQ(view->listNode(), beach);
    EXPECT_EQ(view->photoList().GetItemCount(), 1);
    EXPECT_FALSE(view->albumGrid().widget()->isVisible());
}

TEST_F(AlbumLibraryTest, FiveHundredAlbumsEachGetTheirOwnCover)
{
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
    CFunItemInfo* folder = addNode(root, mediashelf::kNodeFolder, u"Many");
    for (int i = 0; i < 500; ++i) {
        CFunItemInfo* node = addNode(folder, mediashelf::kNodeAlbum, u"Album " + FromPath(std::to_string(i)));
        // The colours repeat every five albums, so neighbours differ and a cover landing one tile
        // off shows. All files are called p.jpg, so covers mixed up by file name would show as
        // well.
        test::PaintPicture(dataOf(node) / "p.jpg", colours[i % 5]);
    }
    showView();
    select(folder);
    // Exactly 500, as the built-in albums sit under the root and not in this folder.
    ASSERT_EQ(view->albumGrid().GetItemCount(), 500);
    // Samples the start, the middle and the end: 0 is red, 1 green, 137 blue (137 % 5 = 2) and 499
    // magenta (499 % 5 = 4).
    for (int i : {0, 1, 137, 499}) {
        const std::u16string name = u"Album " + FromPath(std::to_string(i));
        EXPECT_TRUE(test::CloseColours(coverColour(name), colours[i % 5])) << i;
    }
    verdigo::test::grab(view.get(), "500");
}

TEST_F(AlbumLibraryTest, SetAsCoverInThePhotoListGivesTheAlbumsTileThatPicture)
{
    CFunItemInfo* beach = addNode(root, mediashelf::kNodeAlbum, u"Beach");
    test::PaintPicture(dataOf(beach) / "c.jpg", Qt::green);
    test::PaintPicture(dataOf(beach) / "d.jpg", Qt::red);
    showView();
    select(root);
    EXPECT_TRUE(test::CloseColours(coverColour(u"Beach"), Qt::green));

    // Opens the node's photo page, selects the named photo while clearing the other rows, and lets
    // the selection be handled before the command goes out, as the command acts on the chosen
    // photo.
    const auto choose = [&](CFunItemInfo* node, const std::u16string& name) {
        select(node);
        auto& list = view->photoList();
        for (int row = 0; row < list.GetItemCount(); ++row)
            list.SetItemState(row, list.GetItemFileName(row) == name ? LVIS_SELECTED : 0, LVIS_SELECTED);
        QApplication::processEvents();
        // Goes straight to the view with no menu in between, so for Recently Added below the
        // handler itself has to leave the cover unset.
        view->SendMessage(WM_COMMAND, pictora::ids::kCmdMenuSetCover, 0);
    };
    choose(beach, u"d.jpg");
    EXPECT_EQ(coverPage(beach), u"d.jpg");
    EXPECT_EQ(mediashelf::ReadCoverPage(album().layout, *beach), u"d.jpg");
    // The cached cover of the old picture is not shown again.
    EXPECT_FALSE(coverFromCache(*beach));
    select(root);
    EXPECT_TRUE(test::CloseColours(coverColour(u"Beach"), Qt::red));

    // Recently Added keeps showing its newest picture: no cover is set there.
    album().latest.Add(2026, 12, 15, FromPath(dataOf(beach) / "c.jpg"));
    // Found by its folder name rather than by its title.
    CFunItemInfo* recent = mediashelf::FindNodeByDir(*root, kRecentDir);
    ASSERT_NE(recent, nullptr);
    choose(recent, u"c.jpg");
    EXPECT_TRUE(coverPage(recent).empty());
}

// Back in the library with no tile chosen, the strip shows none of the last
// album's photos and takes no files for it; choosing a tile fills it.
TEST_F(AlbumLibraryTest, TheStripOfAFolderHoldsNoOtherAlbumsPhotos)
{
    CFunItemInfo* beach = addNode(root, mediashelf::kNodeAlbum, u"Beach");
    CFunItemInfo* family = addNode(root, mediashelf::kNodeFolder, u"Family");
    test::PaintPicture(dataOf(beach) / "b.jpg", Qt::red);
    showView();
    select(beach);
    // The strip must hold Beach's photo first, or the zero counted below would prove nothing.
    ASSERT_EQ(view->strip().list().GetItemCount(), 1);
    for (CFunItemInfo* node : {family, root}) {
        SCOPED_TRACE(node == root ? "the root" : "a folder");
        select(node);
        EXPECT_EQ(view->viewMode(), CAlbumViewBase::kModeLibrary);
        EXPECT_EQ(view->strip().list().GetItemCount(), 0);
        EXPECT_FALSE(view->strip().list().IsDropEnabled());
    }
    view->albumGrid().SetItemState(tileOf(u"Beach"), LVIS_SELECTED, LVIS_SELECTED);
    verdigo::test::pumpUntilIdle();
    EXPECT_EQ(view->strip().node(), beach);
    EXPECT_EQ(view->strip().list().GetItemCount(), 1);
}

TEST_F(AlbumLibraryTest, TheFirstAlbumAndTheFirstFolderShownAreReadOnceMore)
{
    CFunItemInfo* beach = addNode(root, mediashelf::kNodeAlbum, u"Beach");
    CFunItemInfo* hills = addNode(root, mediashelf::kNodeAlbum, u"Hills");
    test::PaintPicture(dataOf(beach) / "a.jpg", Qt::red);
    test::PaintPicture(dataOf(hills) / "h.jpg", Qt::green);
    showView();
    // Waits for covers and thumbnails alike, since it serves both the library and the photo page.
    const auto settle = [&] {
        verdigo::test::pumpUntilIdle();
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->coversPending() && !view->thumbnailsPending(); }));
        verdigo::test::pumpUntilIdle();
    };
    // Does not pump, so the posted second reading is still queued when this returns. What a test
    // adds before settle is therefore seen by that reading alone.
    const auto send = [&](CFunItemInfo* node) {
        view->SendMessage(modmsg::WM_UPDATE_OP, CAlbumViewAlbum::kOpSelect, reinterpret_cast<LPARAM>(node));
    };
    // A folder: what came after the selection shows once the view reads it
    // again; the second time it is not read again.
    send(root);
    addNode(root, mediashelf::kNodeAlbum, u"Late");
    settle();
    EXPECT_GE(tileOf(u"Late"), 0);
    send(root);
    // The root is no longer the first folder shown, so nothing reads it again after the selection
    // and Later gets no tile.
    addNode(root, mediashelf::kNodeAlbum, u"Later");
    settle();
    EXPECT_GE(tileOf(u"Late"), 0);
    EXPECT_LT(tileOf(u"Later"), 0);

    // Albums alike.
    send(beach);
    // Painted after the selection read the folder with a.jpg in it; the second reading finds both,
    // which makes 2.
    test::PaintPicture(dataOf(beach) / "b.jpg", Qt::blue);
    settle();
    EXPECT_EQ(view->viewMode(), CAlbumViewBase::kModePhotos);
    EXPECT_EQ(view->photoList().GetItemCount(), 2);
    // Hills has not been shown before, but it is the second album. The extra reading is spent once
    // per kind of node, not once per node, so i.jpg is missed and the count stays 1.
    send(hills);
    test::PaintPicture(dataOf(hills) / "i.jpg", Qt::blue);
    settle();
    EXPECT_EQ(view->photoList().GetItemCount(), 1);
}

TEST_F(AlbumLibraryTest, ACutSavedFromTheLibraryBecomesRecentlyAddedsCover)
{
    test::PublishKinds({{1, 0x4, 240, 320}});
    CFunItemInfo* beach = addNode(root, mediashelf::kNodeAlbum, u"Beach");
    test::PaintPicture(dataOf(beach) / "old.jpg", Qt::blue);
    test::PaintPicture(dataOf(beach) / "red.jpg", Qt::red);
    // Only old.jpg is entered as recent. The red picture lies in the same album but can reach
    // Recently Added's cover only by being saved below.
    album().latest.Add(2026, 12, 14, FromPath(dataOf(beach) / "old.jpg"));
    showView();
    select(root);
    ASSERT_TRUE(test::CloseColours(coverColour(u"[Recently Added]"), Qt::blue));

    // The strip's red picture edited from the library, cut and saved.
    view->albumGrid().SetItemState(tileOf(u"Beach"), LVIS_SELECTED, LVIS_SELECTED);
    QApplication::processEvents();
    auto& strip = view->strip().list();
    // The strip must have both photos before red.jpg can be picked out by name.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return strip.GetItemCount() == 2; }));
    for (int row = 0; row < strip.GetItemCount(); ++row)
        strip.SetItemState(row, strip.GetItemFileName(row) == u"red.jpg" ? LVIS_SELECTED : 0, LVIS_SELECTED);
    QApplication::processEvents();
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdEditMenu, 0);
    ASSERT_EQ(view->viewMode(), CAlbumViewBase::kModeEdit);
    view->ToggleCrop();
    {
        // Answers Yes to what OnDone asks; the block ends the box's life right after the save.
        verdigo::test::FakeMessageBox boxes({IDYES});
        view->OnDone();
    }
    // Done leads back to the page the editor was opened from, here the library.
    ASSERT_EQ(view->viewMode(), CAlbumViewBase::kModeLibrary);
    // No node is selected again here: saving alone must set off the new cover.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->coversPending(); }));
    verdigo::test::pumpUntilIdle();
    EXPECT_TRUE(test::CloseColours(coverColour(u"[Recently Added]"), Qt::red));
    verdigo::test::grab(view.get(), "recent-cover-after-cut");
}
