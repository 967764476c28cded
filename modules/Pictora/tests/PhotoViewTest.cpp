// The PC photo layer of the album view: an album's pictures as tiles whose
// thumbnails are made on a worker and painted on the UI thread, the command
// states of the photo list, and its commands (delete, rotate, copy to My
// Favorite, open file folder, copy and paste, drops) and the search and
// sidebar operations the top layer answers. Grabs under artifacts.
#include "compat/commonry/AppDB.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/trellis/ListDragDrop.h"
#include "compat/trellis/ListIconSet.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CFrameWnd.h"
#include "compat/ui/COleDataObject.h"
#include "compat/ui/CWinApp.h"
#include "datamodel/ImageFormats.h"
#include "datamodel/ui/CReplaceConfirmDlg.h"
#include "datamodel/ui/ImageHelpers.h"
#include "modules/MediaShelf/crop/CropView.h"
#include "modules/MediaShelf/import/ImportWizard.h"
#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/store/ThumbnailCache.h"
#include "modules/MediaShelf/tests/support/MediaViewSteps.h"
#include "modules/MediaShelf/view/FileClipboard.h"
#include "modules/MediaShelf/view/PhotoTile.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/store/SafeNames.h"
#include "modules/Pictora/tests/AlbumTestState.h"
#include "modules/Pictora/tests/AlbumTestStore.h"
#include "modules/Pictora/tests/AlbumTestView.h"
#include "modules/Pictora/tests/AlbumViewFixture.h"
#include "modules/Pictora/tests/PictoraTestCaps.h"
#include "modules/Pictora/tests/support/FakeRelay.h"
#include "modules/Pictora/view/CAlbumViewAlbum.h"
#include "pictora_ids.h"
#include "sdk/CxStringList.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/EditorFileBytes.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QSlider>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace pictora;
using pictora::test::album;
using pictora::test::TestAlbumState;
using verdigo::test::FakeMessageBox;

namespace {

// Reads the middle of a tile, where the picture lies whichever way it was fitted; the borders may
// be the white left around it.
QColor tileCentre(const QImage& tile)
{
    return tile.pixelColor(tile.width() / 2, tile.height() / 2);
}

// A store with two albums and a view on it. A test usually opens a node, selects rows by file name
// and sends the command as the menu would, then reads the result back from the list, from the
// tiles and from the files on disk. The descriptor, the root node and the view come from the base
// fixture.
class PhotoViewTest : public test::AlbumViewFixture
{
protected:
    void SetUp() override
    {
        AlbumViewFixture::SetUp();
        ASSERT_NE(descriptor, nullptr);
        beach = addAlbum(u"Beach");
        hills = addAlbum(u"Hills");
        // Lies apart from the albums' data folders and holds the pictures that link entries point
        // to, so a test can tell an entry from its source.
        outside = fs::path(std::getenv("VERDIGO_ROOT")) / "outside";
        fs::create_directories(outside);

        const fs::path beachDir = dataOf(beach);
        // Each picture has one colour of its own, so the centre of a tile tells which picture it
        // shows. They are 200 by 120, and the rotate, edit and upload tests count on that size.
        test::PaintPicture(beachDir / "b.jpg", Qt::red);
        test::PaintPicture(beachDir / "a b.jpg", Qt::blue);
        test::PaintPicture(beachDir / "a.png", Qt::green);
        test::PaintPicture(beachDir / "UP.JPG", Qt::yellow);
        // A link entry whose picture lives elsewhere, and a file that is no
        // picture at all.
        mediashelf::SetTargetFileInfo(
            FromPath(beachDir / "far.jpg"), FromPath(test::PaintPicture(outside / "far.jpg", Qt::magenta)));
        std::ofstream(beachDir / "broken.jpg") << "not a picture";
        test::PaintPicture(dataOf(hills) / "hill.jpg", Qt::darkGreen);

        // Shown last, when the store is already filled.
        view = test::ShowTestView();
    }

    CFunItemInfo* addAlbum(const std::u16string& name)
    {
        return test::AddNode(*descriptor, root, mediashelf::kNodeAlbum, name);
    }

    // Shows the node and waits for every tile.
    void open(CFunItemInfo* node)
    {
        // Sent, so the album is already selected when the call returns; its thumbnails still come
        // from the worker.
        view->SendMessage(modmsg::WM_UPDATE_OP, CAlbumViewAlbum::kOpSelect, reinterpret_cast<LPARAM>(node));
        // The first album shown is read once more by a posted message.
        verdigo::test::pumpUntilIdle();
        // A fatal failure here leaves only open(), and the calling test goes on.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->thumbnailsPending(); }));
        // Handles what the last thumbnails may have posted, so the tiles are painted before a test
        // looks at them.
        verdigo::test::pumpUntilIdle();
    }

    std::vector<std::u16string> rowNames()
    {
        std::vector<std::u16string> names;
        for (int row = 0; row < view->photoList().GetItemCount(); ++row)
            names.push_back(view->photoList().GetItemFileName(row));
        return names;
    }

    // Compares names exactly, case included, and gives -1 when no row has the name. Tests use the
    // -1 to show that a picture has left the list.
    int rowOf(const std::u16string& name)
    {
        for (int row = 0; row < view->photoList().GetItemCount(); ++row)
            if (view->photoList().GetItemFileName(row) == name)
                return row;
        return -1;
    }

    // Replaces the selection instead of adding to it; an empty list of names clears it. The names
    // must be on show, as rowOf() has no row for others.
    void select(std::initializer_list<std::u16string> names)
    {
        auto& list = view->photoList();
        for (int row = 0; row < list.GetItemCount(); ++row)
            list.SetItemState(row, 0, LVIS_SELECTED);
        for (const auto& name : names)
            list.SetItemState(rowOf(name), LVIS_SELECTED, LVIS_SELECTED);
        // Lets whatever the change of selection posted run before the test sends a command.
        QApplication::processEvents();
    }

    // Gives the tile as the list paints it for a row, not the picture's file, so a stale or blank
    // tile shows up here.
    QImage tileOf(const std::u16string& name) { return view->photoList().rowIcon(rowOf(name), true, false).toImage(); }

    CFunItemInfo* beach = nullptr;
    CFunItemInfo* hills = nullptr;
    fs::path outside;
};

} // namespace

TEST_F(PhotoViewTest, AnAlbumShowsItsPicturesAsTilesMadeOnTheWorker)
{
    open(beach);
    EXPECT_EQ(view->viewMode(), CAlbumViewBase::kModePhotos);
    // Names before extensions, case ignored.
    EXPECT_EQ(rowNames(),
        (std::vector<std::u16string>{u"a.png", u"a b.jpg", u"b.jpg", u"broken.jpg", u"far.jpg", u"UP.JPG"}));
    // broken.jpg is left out: it has a row but no tile of its own, which is checked further down.
    const struct
    {
        std::u16string name;
        QColor colour;
    } tiles[] = {{u"a.png", Qt::green}, {u"a b.jpg", Qt::blue}, {u"b.jpg", Qt::red}, {u"far.jpg", Qt::magenta},
        {u"UP.JPG", Qt::yellow}};
    for (const auto& t : tiles) {
        SCOPED_TRACE(QString::fromStdU16String(t.name).toStdString());
        const QImage tile = tileOf(t.name);
        EXPECT_EQ(tile.size(), QSize(CAlbumViewPhoto::kCell, CAlbumViewPhoto::kCell));
        // Compared loosely, because JPEG does not keep colours exact.
        EXPECT_TRUE(test::CloseColours(tileCentre(tile), t.colour)) << tileCentre(tile).name().toStdString();
        // Fitted without distortion: the picture is wider than high.
        EXPECT_EQ(tile.pixelColor(tile.width() / 2, 4), QColor(Qt::white));
    }
    // A file that does not decode keeps the blank tile.
    EXPECT_LE(view->photoList().GetItemImage(rowOf(u"broken.jpg")), 0);
    // The thumbnails were written back: a second visit finds them current.
    bool cached = false;
    // The cache is asked for the size the view uses, 138 by 138. The call also returns a picture
    // when it has to make one, so it is the flag that shows the thumbnail was already stored.
    EXPECT_FALSE(mediashelf::LoadThumbnail(FromPath(dataOf(beach)), u"b.jpg", 138, 138, &cached).isNull());
    EXPECT_TRUE(cached);
    verdigo::test::grab(view.get(), "beach");
}

TEST_F(PhotoViewTest, APictureWhoseSourceIsGoneIsFadedUnderItsMark)
{
    // The link entry in the album stays, so the picture keeps its row while its source is gone.
    fs::remove(outside / "far.jpg");
    open(beach);
    const QImage tile = tileOf(u"far.jpg");
    const QColor centre = tileCentre(tile);
    EXPECT_GT(centre.red(), 150);
    EXPECT_LT(centre.green(), 120) << "the mark is drawn over the tile";
    select({u"far.jpg"});
    // The check follows the link: the entry far.jpg is on disk, but the file it names is not.
    EXPECT_FALSE(view->AllSelectedFilesExist());
    // A double click on it does not start editing.
    view->SendMessage(WM_CXLIST_DBLCLK, 0, 0);
    EXPECT_EQ(view->viewMode(), CAlbumViewBase::kModePhotos);
    verdigo::test::grab(view.get(), "missing");
}

TEST_F(PhotoViewTest, TilesOfAnAlbumLeftBeforeTheyCameAreNotPaintedIntoTheNext)
{
    // Sent directly and not through open(), which would wait for the tiles. The worker may still
    // be busy with Beach when Hills is selected, and its late results must be dropped.
    view->SendMessage(modmsg::WM_UPDATE_OP, CAlbumViewAlbum::kOpSelect, reinterpret_cast<LPARAM>(beach));
    open(hills);
    EXPECT_EQ(rowNames(), (std::vector<std::u16string>{u"hill.jpg"}));
    EXPECT_TRUE(test::CloseColours(tileCentre(tileOf(u"hill.jpg")), Qt::darkGreen));
    EXPECT_EQ(view->photoList().iconSet().count(), 2) << "only the blank tile and the hill's";
}

TEST_F(PhotoViewTest, CommandStatesFollowTheSelection)
{
    // Makes far.jpg the missing picture of the table below.
    fs::remove(outside / "far.jpg");
    open(beach);
    const UINT rotate = pictora::ids::kRotateLeftButton, edit = pictora::ids::kEditButton,
               remove = pictora::ids::kDeleteButton, thumbnail = pictora::ids::kCmdSetThumbnail,
               favorite = pictora::ids::kCmdCopyToFavorite;
    // Rotating is for JPEGs, whatever the case of the extension: b.jpg and UP.JPG, but not a.png.
    // Editing takes exactly one picture, deleting and copying to the favourites take several. A
    // missing picture leaves only deleting, and one of them in the selection is enough to switch
    // off the copy.
    const struct
    {
        std::vector<std::u16string> selected;
        UINT id;
        bool enabled;
    } cases[] = {
        {{}, remove, false},
        {{}, edit, false},
        {{u"b.jpg"}, rotate, true},
        {{u"UP.JPG"}, rotate, true},
        {{u"a.png"}, rotate, false},
        {{u"a.png"}, edit, true},
        {{u"a.png", u"b.jpg"}, edit, false},
        {{u"a.png", u"b.jpg"}, remove, true},
        {{u"a.png", u"b.jpg"}, favorite, true},
        {{u"far.jpg"}, edit, false},
        {{u"far.jpg"}, rotate, false},
        {{u"far.jpg"}, thumbnail, false},
        {{u"far.jpg"}, remove, true},
        {{u"far.jpg", u"b.jpg"}, favorite, false},
    };
    for (const auto& c : cases) {
        auto& list = view->photoList();
        for (int row = 0; row < list.GetItemCount(); ++row)
            list.SetItemState(row, 0, LVIS_SELECTED);
        for (const auto& name : c.selected)
            list.SetItemState(rowOf(name), LVIS_SELECTED, LVIS_SELECTED);
        EXPECT_EQ(enabled(c.id), c.enabled) << "command " << c.id << " with " << c.selected.size() << " selected";
    }
    // The missing picture's folder is still there: open file folder stays.
    select({u"far.jpg"});
    // Only the picture itself was removed, so its folder can still be opened.
    EXPECT_FALSE(view->MenuItemGreyed(pictora::ids::kCmdOpenFolder));
    EXPECT_TRUE(view->MenuItemGreyed(pictora::ids::kCmdMenuSetCover));
}

TEST_F(PhotoViewTest, DeletingTakesTheEntriesAndTheirThumbnailsButNeverALinkedPicture)
{
    open(beach);
    // Gives b.jpg a searchable record, so the search below can tell whether deleting took the
    // record along with the file.
    ASSERT_TRUE(mediashelf::SetPhotoRecord(*beach, u"b.jpg", u"sunset", u"", 0));
    select({u"b.jpg", u"far.jpg"});
    {
        // Answering No leaves both the files and the selection alone, so the second command acts
        // on the same two pictures. The block ends this fake before the next one takes over.
        FakeMessageBox refused({IDNO});
        view->SendMessage(WM_COMMAND, pictora::ids::kCmdMenuDelete, 0);
        EXPECT_TRUE(fs::exists(dataOf(beach) / "b.jpg"));
    }
    FakeMessageBox boxes({IDYES});
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdMenuDelete, 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Are you sure you want to delete the selected file(s)?");
    EXPECT_FALSE(fs::exists(dataOf(beach) / "b.jpg"));
    EXPECT_FALSE(fs::exists(dataOf(beach) / "far.jpg"));
    EXPECT_TRUE(fs::exists(outside / "far.jpg")) << "the link went, not the picture it names";
    // The cached thumbnail must go as well, or a later picture of the same name could be shown
    // with the old one.
    EXPECT_FALSE(fs::exists(ToPath(mediashelf::ThumbnailCachePath(FromPath(dataOf(beach) / "b.jpg"), 138, 138).file)));
    std::vector<std::u16string> found;
    ASSERT_TRUE(mediashelf::SearchPhotoRecords(album().layout, *root, u"sunset", u"", found));
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(rowOf(u"b.jpg"), -1);
    // Beach starts with six files; the picture and the link entry are gone.
    EXPECT_EQ(view->photoList().GetItemCount(), 4);
}

TEST_F(PhotoViewTest, RotatingTurnsTheJpegAndItsTile)
{
    open(beach);
    select({u"b.jpg"});
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdRotateRight, 0);
    // The turned file needs a new thumbnail, which again comes from the worker.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->thumbnailsPending(); }));
    verdigo::test::pumpUntilIdle();
    // Reads the size from the file itself, so this checks what was written to disk: 200 by 120 has
    // become 120 by 200.
    EXPECT_EQ(QImageReader(QString::fromStdU16String((dataOf(beach) / "b.jpg").u16string())).size(), QSize(120, 200));
    // The tile is now higher than wide: its top edge shows the picture.
    const QImage tile = tileOf(u"b.jpg");
    EXPECT_TRUE(test::CloseColours(tile.pixelColor(tile.width() / 2, 8), Qt::red));
    EXPECT_EQ(tile.pixelColor(6, tile.height() / 2), QColor(Qt::white));
}

TEST_F(PhotoViewTest, CopyToMyFavoriteCopiesLinksAndAsksOnlyAboutNamesItHas)
{
    open(beach);
    select({u"a.png", u"far.jpg"});
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdMenuCopyToFavorite, 0);
    CFunItemInfo* favorite = mediashelf::FindNodeByDir(*root, kFavoriteDir);
    ASSERT_NE(favorite, nullptr);
    // The favourites are real copies, kept in a folder of the photo directory that bears the
    // album's caption. The album's own data folder holds only entries that point to them.
    const fs::path copies = ToPath(album().photoDir) / ToPath(album().favoriteCaption);
    EXPECT_TRUE(fs::exists(copies / "a.png"));
    EXPECT_TRUE(fs::exists(copies / "far.jpg"));
    // folder goes in as the data folder of the favourites and comes back as the place the entry
    // points to. For far.jpg that is the new copy, not the file under outside, so the favourite
    // does not depend on the original.
    std::u16string folder = mediashelf::GetNodeDataPath(album().layout, favorite);
    std::u16string name = u"far.jpg";
    EXPECT_TRUE(mediashelf::GetTargetFileInfo(folder, name, nullptr));
    EXPECT_EQ(ToPath(folder), copies);
    // Both copies are in the recent list too.
    EXPECT_EQ(album().latest.Latest(10).size(), 2u);

    // Again, skipping the first conflict and cancelling at the second: the
    // source of neither is copied over.
    test::PaintPicture(dataOf(beach) / "a.png", Qt::black);
    // The command does not return while its dialog is open, so the click has to come from a
    // callback. The watch object must stay alive until the command is done.
    int asked = 0;
    auto watch = verdigo::test::whenModalShows([&](QWidget* dialog) {
        ++asked;
        verdigo::test::click(verdigo::test::control(dialog, CReplaceConfirmDlg::kSkip));
    });
    select({u"a.png"});
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdMenuCopyToFavorite, 0);
    EXPECT_EQ(asked, 1);
    // The source was painted black just before. Green in the copy shows that Skip left the earlier
    // copy in place.
    EXPECT_TRUE(test::CloseColours(
        QImage(QString::fromStdU16String((copies / "a.png").u16string())).pixelColor(5, 5), Qt::green));
}

TEST_F(PhotoViewTest, CopyToMyFavoriteAsksAboutAFileThereWhoseEntryIsGone)
{
    // The favourites album let go of its entry, but the copy stays the user's.
    const fs::path copies = ToPath(album().photoDir) / ToPath(album().favoriteCaption);
    // The clash is judged by the file in the folder and not by the album's entries, so a file the
    // album knows nothing of must bring up the question too.
    fs::create_directories(copies);
    std::ofstream(copies / "b.jpg") << "the user's own b.jpg";
    open(beach);
    select({u"b.jpg"});
    int asked = 0;
    auto watch = verdigo::test::whenModalShows([&](QWidget* dialog) {
        ++asked;
        verdigo::test::click(verdigo::test::control(dialog, CReplaceConfirmDlg::kSkip));
    });
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdMenuCopyToFavorite, 0);
    EXPECT_EQ(asked, 1);
    // Compared as text, since the user's file is no picture; the copy must not have touched it.
    std::ifstream in(copies / "b.jpg", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own b.jpg");
}

TEST_F(PhotoViewTest, APasteThatCannotTakeAPictureSaysSo)
{
    // Another hill.jpg: the album's own picture of that name is never
    // written over, and the paste tells that it was not taken.
    const fs::path other = test::PaintPicture(outside / "hill.jpg", Qt::cyan);
    // Puts a file on the clipboard that has the name of the picture in Hills but another colour.
    mediashelf::CopyFilesToClipboard({FromPath(other)});
    open(hills);
    FakeMessageBox boxes({IDOK});
    view->SendMessage(WM_COMMAND, CAlbumViewPhoto::kCmdPaste, 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Failed to save the file.");
    // False means that hill.jpg is not a link: the album still has its own file and did not swap
    // it for an entry pointing at the pasted one.
    std::u16string folder = FromPath(dataOf(hills));
    std::u16string name = u"hill.jpg";
    EXPECT_FALSE(mediashelf::GetTargetFileInfo(folder, name, nullptr));
    EXPECT_TRUE(test::CloseColours(
        QImage(QString::fromStdU16String((dataOf(hills) / "hill.jpg").u16string())).pixelColor(5, 5), Qt::darkGreen));
}

TEST_F(PhotoViewTest, OpenFileFolderNamesAMissingPlaceAsText)
{
    // A name that would be a format if used as one.
    const fs::path gone = outside / "gone %s %n";
    // The entry is written while its folder exists, then the folder is removed. Both the picture
    // and its place are then missing, unlike far.jpg elsewhere, whose folder remains and keeps the
    // command enabled.
    fs::create_directories(gone);
    mediashelf::SetTargetFileInfo(FromPath(dataOf(hills) / "odd.jpg"), FromPath(gone / "odd %s.jpg"));
    fs::remove_all(gone);
    open(hills);
    select({u"odd.jpg"});
    EXPECT_TRUE(view->MenuItemGreyed(pictora::ids::kCmdOpenFolder));
    FakeMessageBox boxes({IDOK});
    // The command is sent although its menu item is greyed, to reach the message. The percent
    // signs of the path must come out unchanged.
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdOpenFolder, 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"The file " + FromPath(gone / "odd %s.jpg") + u" does not exist.");
}

TEST_F(PhotoViewTest, CopiedPicturesPasteIntoAnotherAlbumAsLinks)
{
    open(beach);
    select({u"b.jpg", u"far.jpg"});
    view->SendMessage(WM_COMMAND, CAlbumViewPhoto::kCmdCopy, 0);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // Fatal, because the second address is read by index. The addresses follow the order of the
    // rows, so far.jpg is the second.
    ASSERT_EQ(data->urls().size(), 2);
    // The far picture goes as its source, not as the link entry.
    EXPECT_EQ(data->urls()[1].toLocalFile().toStdU16String(), FromPath(outside / "far.jpg"));

    open(hills);
    view->SendMessage(WM_COMMAND, CAlbumViewPhoto::kCmdPaste, 0);
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->thumbnailsPending(); }));
    EXPECT_EQ(rowNames(), (std::vector<std::u16string>{u"b.jpg", u"far.jpg", u"hill.jpg"}));
    std::u16string folder = FromPath(dataOf(hills));
    std::u16string name = u"b.jpg";
    // The pasted b.jpg is an entry only: looking it up changes folder from the data folder of
    // Hills to that of Beach, where the one file still lies.
    EXPECT_TRUE(mediashelf::GetTargetFileInfo(folder, name, nullptr));
    EXPECT_EQ(ToPath(folder), dataOf(beach));

    // Recently Added takes no paste.
    CFunItemInfo* recent = mediashelf::FindNodeByDir(*root, kRecentDir);
    ASSERT_NE(recent, nullptr);
    open(recent);
    // The list of recent pictures already has rows of its own, so the count before the paste is
    // kept for comparison.
    const int before = view->photoList().GetItemCount();
    view->SendMessage(WM_COMMAND, CAlbumViewPhoto::kCmdPaste, 0);
    EXPECT_EQ(view->photoList().GetItemCount(), before);
}

TEST_F(PhotoViewTest, PicturesDraggedIntoAnotherAlbumComeAsThePicturesNotTheirLinks)
{
    open(beach);
    select({u"b.jpg", u"far.jpg"});
    // The list text has one path to a line and ends with an empty line, which is why two line ends
    // follow the last path.
    std::u16string paths, names;
    ASSERT_TRUE(view->photoList()._ComposeList(paths, names));
    // The far picture goes as its source, not as the link entry.
    EXPECT_EQ(paths, FromPath(dataOf(beach) / "b.jpg") + u"\n" + FromPath(outside / "far.jpg") + u"\n\n");

    // The drag's own data dropped on another album.
    const std::unique_ptr<QMimeData> data(compat::trellis::makeListDragData(paths, view->photoList().GetSafeHwnd()));
    open(hills);
    // dropped works on the data object above, which therefore has to outlive it.
    COleDataObject dropped(data.get(), true);
    ASSERT_TRUE(view->photoList().CanTakeDrop(&dropped));
    view->photoList().TakeDrop(&dropped);
    // The list is read again after the drop, and its tiles made on the worker.
    const std::vector<std::u16string> expected{u"b.jpg", u"far.jpg", u"hill.jpg"};
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return rowNames() == expected && !view->thumbnailsPending(); }))
        << "rows: " << rowNames().size();
    // Each new entry points straight at the real file. far.jpg names the picture under outside and
    // not the entry in Beach, so it keeps working if Beach loses its entry.
    for (const auto& [name, source] : {std::pair{u"b.jpg", dataOf(beach)}, std::pair{u"far.jpg", outside}}) {
        std::u16string folder = FromPath(dataOf(hills));
        std::u16string entry = name;
        EXPECT_TRUE(mediashelf::GetTargetFileInfo(folder, entry, nullptr));
        EXPECT_EQ(ToPath(folder), source) << QString::fromStdU16String(name).toStdString();
    }
    EXPECT_TRUE(verdigo::test::pumpUntil([&] {
        return test::CloseColours(tileCentre(tileOf(u"far.jpg")), Qt::magenta);
    })) << "the picture shows, not a blank tile";
}

namespace {

// The host's sidebar as it answers a select: a node it has selected
// already is not opened again.
class SelectingSidebar : public CFrameWnd
{
public:
    // Answers one message and leaves the rest to the frame. The node becomes the current one
    // before the view is told, so a further select of the same node sent in between would do
    // nothing.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != modmsg::WM_SELECT_TREE_ITEM)
            return CFrameWnd::WindowProc(message, wParam, lParam);
        auto* node = reinterpret_cast<CFunItemInfo*>(lParam);
        if (node != descriptor->GetCurItemInfo()) {
            descriptor->SetCurItemInfo(node);
            view->SendMessage(modmsg::WM_UPDATE_OP, CAlbumViewAlbum::kOpSelect, lParam);
        }
        return 0;
    }
    // Both pointers are borrowed and must be set before the first select message arrives.
    CAlbumFunDLLInfo* descriptor = nullptr;
    CAlbumViewAlbum* view = nullptr;
};

} // namespace

TEST_F(PhotoViewTest, PicturesImportedIntoTheAlbumOnShowComeIntoItsList)
{
    // The host stands in for the main window, so select requests from the album code end up in its
    // WindowProc.
    SelectingSidebar host;
    host.descriptor = descriptor.get();
    host.view = view.get();
    host.SendCreate();
    CWinApp app;
    app.m_pMainWnd = &host;
    open(hills);
    // With Hills already current, the sidebar ignores a select for it. The list therefore has to
    // pick up new pictures without the node being opened again.
    descriptor->SetCurItemInfo(hills);

    // Dropped on the album's sidebar node.
    CxStringList dropped;
    dropped.AddTail(FromPath(outside / "far.jpg").c_str());
    descriptor->DropFiles(hills, dropped);
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->thumbnailsPending(); }));
    EXPECT_EQ(rowNames(), (std::vector<std::u16string>{u"far.jpg", u"hill.jpg"}));

    // Imported with the File menu's command.
    test::PaintPicture(outside / "new.jpg", Qt::cyan);
    auto watch = verdigo::test::whenModalShows([&](QWidget* widget) {
        // The callback can be called for another kind of dialog as well; only the wizard is
        // driven.
        auto* wizard = dynamic_cast<mediashelf::ImportWizard*>(widget);
        if (!wizard)
            return;
        // Replaces the file dialogs with functions. The first gives new.jpg without asking, and
        // the two others stay empty because this import does not use them.
        wizard->setChoosers(
            {[&](const std::u16string&) { return std::vector<std::u16string>{FromPath(outside / "new.jpg")}; }, {},
                {}});
        // Takes the files from the first chooser, then moves on. Both steps happen inside the
        // modal loop that the import command started.
        wizard->AddFiles();
        wizard->next();
    });
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdImport, 0);
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->thumbnailsPending(); }));
    EXPECT_EQ(view->listNode(), hills);
    EXPECT_EQ(rowNames(), (std::vector<std::u16string>{u"far.jpg", u"hill.jpg", u"new.jpg"}));
    // Takes the local window out of the application object before both are destroyed.
    app.m_pMainWnd = nullptr;
}

TEST_F(PhotoViewTest, DragAndDropRightsFollowTheNode)
{
    // Making a node does not hang it into the tree; it is added to its parent's children as a step
    // of its own.
    CFunItemInfo* downloaded
        = descriptor->NewFunItemInfo(album().downloadsNode, mediashelf::kNodeAlbum, u"Camera", nullptr, nullptr, false);
    album().downloadsNode->m_Children.AddTail(downloaded);
    // The rights for each sort of node: albums of the user and the favourites give and take,
    // Wallpaper and albums loaded from the phone only give, and Recently Added does neither.
    const struct
    {
        CFunItemInfo* node;
        bool drag, drop;
    } cases[] = {
        {beach, true, true},
        {mediashelf::FindNodeByDir(*root, kRecentDir), false, false},
        {mediashelf::FindNodeByDir(*root, kWallpaperDir), true, false},
        {mediashelf::FindNodeByDir(*root, kFavoriteDir), true, true},
        {downloaded, true, false},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.node, nullptr);
        open(c.node);
        SCOPED_TRACE(QString::fromStdU16String(static_cast<const char16_t*>(c.node->m_strName)).toStdString());
        // The list answers with a BOOL, and the comparison turns it into a bool that can be set
        // against the table.
        EXPECT_EQ(view->photoList().IsDragEnabled() != FALSE, c.drag);
        EXPECT_EQ(view->photoList().IsDropEnabled() != FALSE, c.drop);
        // The strip takes what the list takes, and gives nothing.
        EXPECT_EQ(view->strip().list().IsDropEnabled() != FALSE, c.drop);
        EXPECT_FALSE(view->strip().list().IsDragEnabled());
    }
}

TEST_F(PhotoViewTest, SearchShowsTheRecordsFoundAndAnEmptyTextEndsIt)
{
    // The two records differ in case and in length, "Sunset" and "sunset walk", so finding both
    // shows that case is ignored and a part of the text is enough.
    ASSERT_TRUE(mediashelf::SetPhotoRecord(*beach, u"b.jpg", u"Sunset", u"", 0));
    ASSERT_TRUE(mediashelf::SetPhotoRecord(*hills, u"hill.jpg", u"sunset walk", u"", 0));
    descriptor->SetCurItemInfo(root);
    open(beach);
    // The root is the current node when the search starts, and the results come from both albums
    // below it although Beach is the one on show.
    descriptor->SetCurItemInfo(root);
    // The spaces around the word must not count as part of it.
    view->Search(u"  sunset ");
    EXPECT_TRUE(view->searchMode());
    EXPECT_EQ(rowNames(), (std::vector<std::u16string>{u"b.jpg", u"hill.jpg"}));
    EXPECT_FALSE(view->photoList().IsDropEnabled());
    // The strip, which edit mode shows, holds the results too.
    EXPECT_EQ(view->strip().list().GetItemCount(), 2);
    EXPECT_FALSE(view->strip().list().IsDropEnabled());

    // A search without results leaves an empty list; it does not fall back to the album.
    view->Search(u"nothing like it");
    EXPECT_EQ(view->photoList().GetItemCount(), 0);

    // Ends the search and brings back the album that was open before it, Beach with its six files.
    view->Search(u"");
    EXPECT_FALSE(view->searchMode());
    EXPECT_EQ(view->photoList().GetItemCount(), 6);
    EXPECT_EQ(view->strip().list().GetItemCount(), 6);
}

TEST_F(PhotoViewTest, SidebarOperationsKeepTheStoreAndTheListInStep)
{
    // Follows the steps of a sidebar: the node is made and hung into the tree under a provisional
    // name, the name the user typed goes into m_strLast, and the view is asked to accept it.
    CFunItemInfo* fresh = descriptor->NewFunItemInfo(root, mediashelf::kNodeAlbum, u"Album", nullptr, nullptr, false);
    root->m_Children.AddTail(fresh);
    fresh->m_strLast = u"Trip";
    // Anything but 0 means the operation was carried out. The node then bears the typed name, and
    // its folder exists with ALBUM.DB as a directory inside.
    EXPECT_NE(view->SendMessage(modmsg::WM_UPDATE_OP, CAlbumViewAlbum::kOpAdd, reinterpret_cast<LPARAM>(fresh)), 0);
    EXPECT_EQ(std::u16string(fresh->m_strName), u"Trip");
    EXPECT_TRUE(fs::is_directory(dataOf(fresh) / "ALBUM.DB"));

    // Beach is taken, so the rename answers 0 and the node keeps its old name; the user is told in
    // a box.
    fresh->m_strLast = u"Beach";
    FakeMessageBox told({IDOK});
    EXPECT_EQ(view->SendMessage(modmsg::WM_UPDATE_OP, CAlbumViewAlbum::kOpRename, reinterpret_cast<LPARAM>(fresh)), 0);
    EXPECT_EQ(std::u16string(fresh->m_strName), u"Trip");

    open(beach);
    // Worked out before the delete, while the node still belongs to the store.
    const fs::path beachDir = dataOf(beach);
    FakeMessageBox asked({IDOK});
    EXPECT_NE(view->SendMessage(modmsg::WM_UPDATE_OP, CAlbumViewAlbum::kOpDelete, reinterpret_cast<LPARAM>(beach)), 0);
    EXPECT_FALSE(fs::exists(beachDir));
    EXPECT_EQ(view->photoList().GetItemCount(), 0);
    EXPECT_EQ(view->listNode(), nullptr);
    // The operation removes the album's files and empties the view but leaves the node object to
    // its caller. beach must not be used after this.
    delete beach;
}

namespace {

// The photo view with a phone behind the fake relay: one picture kind that
// takes uploads, its camera folder holding one picture.
class PhotoUploadTest : public PhotoViewTest
{
protected:
    // The relay is set up before the base fixture shows a view. The phone's B.JPG differs only in
    // case from the b.jpg in Beach, which makes the two clash in an upload.
    void SetUp() override
    {
        relay = std::make_unique<pictora::test::FakeRelay>();
        auto& camera = relay->AddFolder(u"/sdcard/DCIM/Camera", u"Camera", 0x10);
        relay->AddPicture(camera, u"B.JPG", {'o', 'l', 'd'});
        PhotoViewTest::SetUp();
    }

    // The base fixture takes the view down first, while the relay is still there to answer it.
    void TearDown() override
    {
        PhotoViewTest::TearDown();
        relay->Stop();
        relay.reset();
    }

    // The kind's folders come with the engine link.
    void connect(std::uint32_t formats, std::uint32_t maxConvert = 0, std::uint32_t moreFunctions = 0)
    {
        g_bRestartPhone = 0;
        SetCacheModify(false);
        // One kind with a screen of 320 by 480. The tests choose the formats it takes, its limit
        // for a converted picture and any function bits beyond the fixed ones.
        test::PublishKinds({{1, 0x4 | 0x8 | 0x1000 | 0x4000 | moreFunctions, 320, 480, 7, formats, maxConvert}});
        // A new view is made once the kind is published, and the link to the phone is then
        // announced to that view.
        view = test::ShowTestView();
        view->SendMessage(modmsg::WM_ENGINE_CONNECT, 1, 0);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return descriptor->GetHSItemInfo()->m_Children.GetCount() == 1; }));
        // Reminders start afresh and the one for photos is then switched off, so it cannot use up
        // an answer that a test has queued for another box.
        ResetRemindMessages();
        SilenceRemindMessage(ACTION_PHOTO, 0);
    }

    // Lists the names in the phone's one folder in the order the relay keeps them, exactly as
    // spelled there.
    std::vector<std::u16string> phoneNames()
    {
        std::vector<std::u16string> names;
        for (const auto& picture : relay->folders[0].pictures)
            names.push_back(picture.name);
        return names;
    }

    // Runs the upload command with the boxes answered in order; their texts.
    std::vector<std::u16string> upload(std::vector<int> answers, UINT command = pictora::ids::kCmdUpload)
    {
        // The answers are used up in order, one for each box. The texts are copied out because the
        // fake and its list end with this call.
        FakeMessageBox boxes(std::deque<int>(answers.begin(), answers.end()));
        view->SendMessage(WM_COMMAND, command, 0);
        std::vector<std::u16string> texts;
        for (const auto& box : boxes.shown)
            texts.push_back(box.text);
        return texts;
    }

    // The name must match in case as well. The pointer leads into the relay's own list, so it has
    // to be fetched again after a further upload.
    const pictora::test::PhonePicture* phonePicture(const std::u16string& name)
    {
        for (const auto& picture : relay->folders[0].pictures)
            if (picture.name == name)
                return &picture;
        return nullptr;
    }

    std::unique_ptr<pictora::test::FakeRelay> relay;
};

} // namespace

TEST_F(PhotoUploadTest, PicturesGoAsTheFilesThemselvesAndANoKeepsThePhonesOwn)
{
    // These formats let the files through unconverted. With 0x4 alone, as in a later test, the
    // same pictures are sent as fitted JPEGs.
    connect(0x10000000 | 0x4);
    open(beach);
    select({u"a.png", u"b.jpg", u"far.jpg"});
    EXPECT_TRUE(enabled(pictora::ids::kUploadButton));
    // No answers the question about b.jpg, which clashes with the phone's B.JPG; OK closes the
    // report. The No concerns the clashing picture only, and the other two still go.
    FakeMessageBox boxes({IDNO, IDOK});
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdUpload, 0);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(
        boxes.shown[0].text, u"1 of the file(s) already exist in your handset. Would you like to overwrite them?");
    EXPECT_EQ(boxes.shown[1].text, u"Upload to handset successfully!");
    EXPECT_EQ(phoneNames(), (std::vector<std::u16string>{u"B.JPG", u"a.png", u"far.jpg"}));
    EXPECT_EQ(std::string(phonePicture(u"B.JPG")->bytes.begin(), phonePicture(u"B.JPG")->bytes.end()), "old");
    // Byte for byte the PC's files; the link's picture, not the link.
    const auto same = [&](const std::u16string& name, const fs::path& file) {
        // The first half of the result guards the second, so a picture that did not arrive gives
        // false instead of a null access.
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        return phonePicture(name) && phonePicture(name)->bytes == bytes;
    };
    EXPECT_TRUE(same(u"a.png", dataOf(beach) / "a.png"));
    EXPECT_TRUE(same(u"far.jpg", outside / "far.jpg"));
    // -1 is the value when no upload is waiting.
    EXPECT_EQ(view->PendingUploads(), -1);
}

TEST_F(PhotoUploadTest, APhoneThatRestartsAfterAChangeSaysSoUntilTheUserTicksItOff)
{
    const std::u16string note = u"Please note that the handset will be restarted automatically when update "
                                u"finishes.\n\nIf the handset fails to restart automatically, especially when the "
                                u"handset is being recharged, you need to power on the handset manually.";
    // The note shows only while this flag is off. The third argument of connect() adds the
    // function bit that makes this phone one that restarts.
    album().noRestartNote = false;
    connect(0x10000000 | 0x4, 0, 0x10000000);
    open(beach);
    select({u"a.png"});
    {
        FakeMessageBox boxes;
        // Answers the first box with its check box ticked, and the second one plainly.
        boxes.expectChecked(IDOK);
        boxes.expect(IDOK);
        view->SendMessage(WM_COMMAND, pictora::ids::kCmdUpload, 0);
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[0].text, note);
        EXPECT_EQ(boxes.shown[1].text, u"Upload to handset successfully!");
    }
    EXPECT_TRUE(album().noRestartNote);
    EXPECT_EQ(phoneNames(), (std::vector<std::u16string>{u"B.JPG", u"a.png"}));
    // Ticked off: the next upload goes without it.
    select({u"a b.jpg"});
    // One answer is queued and one text comes back: the note did not show a second time.
    EXPECT_EQ(upload({IDOK}), std::vector<std::u16string>{u"Upload to handset successfully!"});
    // The flag lives in the album's state and not in the fixture, so it is put back.
    album().noRestartNote = false;
}

TEST_F(PhotoUploadTest, AYesReplacesTheSameNamedPictureAndACancelSendsNothing)
{
    connect(0x4);
    open(beach);
    select({u"b.jpg"});
    {
        // Cancel stops the whole upload, unlike No, which only passes over the pictures that
        // clash.
        FakeMessageBox cancelled({IDCANCEL});
        view->SendMessage(WM_COMMAND, pictora::ids::kCmdUpload, 0);
        EXPECT_EQ(phoneNames(), (std::vector<std::u16string>{u"B.JPG"}));
    }
    FakeMessageBox boxes({IDYES, IDOK});
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdUpload, 0);
    // The replaced picture takes the PC's spelling: B.JPG is gone and b.jpg is there in its place.
    ASSERT_EQ(phoneNames(), (std::vector<std::u16string>{u"b.jpg"}));
    // Converted to a JPEG that fits the phone's screen turned to lie wide.
    const auto& bytes = phonePicture(u"b.jpg")->bytes;
    const QImage sent = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "JPEG");
    // The screen is turned to 480 by 320. The picture of 200 by 120 can grow by 480/200 = 2.4 or
    // by 320/120 = 2.67; the smaller factor fits, which gives 480 by 288.
    EXPECT_EQ(sent.size(), QSize(480, 288));
    EXPECT_TRUE(test::CloseColours(sent.pixelColor(240, 144), Qt::red));
}

// The phone going while an upload reads its folder first takes the folder
// off the page; the upload ends with nothing sent and nothing said.
TEST_F(PhotoUploadTest, APhoneThatGoesWhileAnUploadReadsItsFolderEndsIt)
{
    connect(0x4);
    open(beach);
    select({u"a.png"});
    // Holds the first request with which the upload reads its folder, so the phone disappears
    // between the command and the first picture.
    relay->HoldAt(20, 1);
    // The disconnect is sent and not posted, so the view has handled it by the time the held
    // request can go on.
    verdigo::test::ActWhenHeld held(*relay, [this] {
        relay->absent = true;
        view->SendMessage(modmsg::WM_ENGINE_CONNECT, 0, 0);
    });
    // No answers are queued, since no box may show in this case.
    EXPECT_EQ(upload({}), std::vector<std::u16string>{});
    EXPECT_TRUE(held.acted());
    EXPECT_EQ(phoneNames(), (std::vector<std::u16string>{u"B.JPG"}));
    EXPECT_TRUE(view->pictures().kinds()[0]->m_Folders.empty());
    EXPECT_EQ(view->PendingUploads(), -1);
}

TEST_F(PhotoUploadTest, APictureLargerThanThePhoneTakesIsRefusedWithItsSizes)
{
    // The limit of 1024 bytes is the 1(KB) of the message. The other figure belongs to the
    // converted picture and not to the file on the PC: fitted to 480 by 288 at three bytes a pixel
    // it is 414,720 bytes, or 405 KB.
    connect(0x2, 1024);
    open(beach);
    select({u"a.png"});
    FakeMessageBox boxes({IDOK});
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdUpload, 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"File size is too large.\nMaximum file size to upload: 1(KB)\nFile size:  405(KB)");
    EXPECT_EQ(phoneNames(), (std::vector<std::u16string>{u"B.JPG"}));
}

TEST_F(PhotoViewTest, EditModeCutsToTheScreenSizeAndSavesANewWallpaperNeverOverAnotherFile)
{
    test::PublishKinds({{1, 0x4 | 0x8 | 0x1000 | 0x4000, 240, 320}});
    open(beach);
    select({u"b.jpg"});
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdEditMenu, 0);
    ASSERT_EQ(view->viewMode(), CAlbumViewBase::kModeEdit);
    // The edited file is b.jpg in the album's data folder, and the crop view holds it in its full
    // size, not scaled to the view.
    EXPECT_EQ(view->editedFile(), FromPath(dataOf(beach) / "b.jpg"));
    EXPECT_EQ(view->cropView()->picture().size(), QSize(200, 120));
    view->ToggleCrop();
    ASSERT_TRUE(view->cropView()->cropMode());
    // The selector opens on its first size; the screen's size is chosen.
    EXPECT_EQ(view->cropView()->target(), (mediashelf::CropSize{128, 128}));
    // The second entry of the selector is 240x320; choosing it changes the target of the crop at
    // once.
    view->sizeSelector()->setCurrentIndex(1);
    ASSERT_EQ(view->cropView()->target(), (mediashelf::CropSize{240, 320}));
    // The rectangle has the screen's proportions and stays on the picture.
    const mediashelf::CropRect first = view->cropView()->cropRect();
    // The rectangle has whole pixels, so its proportions can only come close to the screen's.
    EXPECT_NEAR(static_cast<double>(first.width()) / first.height(), 240.0 / 320.0, 0.02);
    // Moves much further than there is room. The rectangle must stop at the edge with its width
    // unchanged, not be cut or squeezed.
    view->cropView()->moveCrop(-10000, 0);
    const mediashelf::CropRect moved = view->cropView()->cropRect();
    EXPECT_LT(moved.left, first.left);
    EXPECT_EQ(moved.width(), first.width());
    verdigo::test::grab(view.get(), "crop");

    // A file of that name already in the Wallpaper album's folder is kept.
    CFunItemInfo* wallpaper = mediashelf::FindNodeByDir(*root, kWallpaperDir);
    ASSERT_NE(wallpaper, nullptr);
    // Wallpapers are saved in a folder of the photo directory named after the album; the album
    // itself only gets an entry that points there.
    const fs::path copies = ToPath(album().photoDir) / ToPath(static_cast<const char16_t*>(wallpaper->m_strName));
    fs::create_directories(copies);
    std::ofstream(copies / "b.jpg") << "someone else's";
    {
        FakeMessageBox boxes({IDYES});
        // Yes saves the crop and goes back to the photo list.
        view->OnDone();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Save image to [Wallpaper]?");
    }
    EXPECT_EQ(view->viewMode(), CAlbumViewBase::kModePhotos);
    std::ifstream kept(copies / "b.jpg");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone else's");
    // The name b.jpg is taken in the target folder, so the next free one is used. The saved file
    // has the chosen 240 by 320 and not the size of the rectangle on the picture.
    EXPECT_EQ(QImageReader(QString::fromStdU16String((copies / "b(1).jpg").u16string())).size(), QSize(240, 320));
    std::u16string folder = FromPath(dataOf(wallpaper));
    std::u16string name = u"b(1).jpg";
    ASSERT_TRUE(mediashelf::GetTargetFileInfo(folder, name, nullptr));
    EXPECT_EQ(ToPath(folder), copies);

    // Again: the next free name; Cancel stays, No leaves without saving.
    select({u"b.jpg"});
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdEditMenu, 0);
    view->ToggleCrop();
    {
        // Two answers for two calls of OnDone: Cancel stays in edit mode, No leaves it.
        FakeMessageBox boxes({IDCANCEL, IDNO});
        view->OnDone();
        EXPECT_EQ(view->viewMode(), CAlbumViewBase::kModeEdit);
        view->OnDone();
        EXPECT_EQ(view->viewMode(), CAlbumViewBase::kModePhotos);
    }
    // The next free name would have been b(2).jpg, so its absence shows that neither answer saved
    // anything.
    EXPECT_FALSE(fs::exists(copies / "b(2).jpg"));
}

// Rotate clicks in a row: the first turns at once, the others wait for
// their turn on a timer while the window goes on, and all of them turn the
// photo in the end.
TEST_F(PhotoViewTest, RotateClicksInARowAllTurnThePhotoWithoutHoldingTheWindow)
{
    const UINT left = pictora::ids::kCmdRotateLeft, right = pictora::ids::kCmdRotateRight;
    // Three turns to the right take the red half from the left to the top, to the right and then
    // to the bottom, so red is found at (60, 190) of a picture of 120 by 200. The first click
    // turns at once, which leaves two waiting. Two turns put red on the right, and right followed
    // by left leaves it where it was.
    const struct
    {
        const char* what;
        std::vector<UINT> clicks;
        int waiting; // right after the clicks; -1: not asked (an earlier turn may still hold the clock)
        QSize size;
        QPoint red; // where the picture's red left half ends up
    } cases[] = {
        {"three to the right", {right, right, right}, 2, {120, 200}, {60, 190}},
        {"twice to the right", {right, right}, -1, {200, 120}, {190, 60}},
        {"right and left", {right, left}, -1, {200, 120}, {10, 60}},
    };
    const fs::path file = dataOf(beach) / "b.jpg";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Painted anew for each case, because the case before has turned the file.
        QImage picture(200, 120, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        // The left 100 of the 200 columns become red and the rest stays blue, so the result also
        // shows which way the photo was turned.
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 100; ++x)
                picture.setPixelColor(x, y, Qt::red);
        ASSERT_TRUE(picture.save(QString::fromStdU16String(file.u16string()), "JPG", 95));
        open(beach);
        select({u"b.jpg"});
        for (UINT click : c.clicks)
            view->SendMessage(WM_COMMAND, click, 0);
        if (c.waiting >= 0) {
            EXPECT_EQ(view->pendingRotations(), static_cast<std::size_t>(c.waiting));
        }
        // The waiting turns run from a timer, so messages have to be pumped until the queue is
        // empty.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return view->pendingRotations() == 0; }));
        const QImage turned(QString::fromStdU16String(file.u16string()));
        ASSERT_EQ(turned.size(), c.size);
        EXPECT_TRUE(test::CloseColours(turned.pixelColor(c.red), Qt::red));
        // The point mirrored through the centre must lie in the other half: for (60, 190) in 120
        // by 200 it is (59, 9).
        const QPoint opposite(turned.width() - 1 - c.red.x(), turned.height() - 1 - c.red.y());
        EXPECT_TRUE(test::CloseColours(turned.pixelColor(opposite), Qt::blue));
    }
}

TEST_F(PhotoViewTest, RotatingInEditModeTurnsTheFileAndThePictureShown)
{
    open(beach);
    select({u"b.jpg"});
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdEditMenu, 0);
    ASSERT_EQ(view->viewMode(), CAlbumViewBase::kModeEdit);
    // In edit mode the turn is complete when the command returns: the picture on show and the file
    // are both checked right after it, without pumping.
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdRotateLeft, 0);
    EXPECT_EQ(view->cropView()->picture().size(), QSize(120, 200));
    EXPECT_EQ(QImageReader(QString::fromStdU16String((dataOf(beach) / "b.jpg").u16string())).size(), QSize(120, 200));
    verdigo::test::grab(view.get(), "edit");
}

TEST_F(PhotoViewTest, TheSizeSelectorOffersFiveScreenSizesForThePhonesFirstShownKind)
{
    // These sizes stand in the order of the selector's entries, and the loop below relies on that.
    const std::vector<QString> sizes{QStringLiteral("128x128"), QStringLiteral("240x320"), QStringLiteral("320x480"),
        QStringLiteral("480x800"), QStringLiteral("480x854")};
    // In a kind, the first number is the one stored with the selector's entries, the third and
    // fourth are its screen size, and a fifth of -1 takes it out of the choice. In the second case
    // kind 2 has no width and kind 5 is not shown, so 9 is used. Its 96 by 96 does not change the
    // sizes on offer.
    const struct
    {
        const char* what;
        std::vector<test::KindEntry> kinds;
        int kindData; // -1: the selector stays empty
    } cases[] = {
        {"one kind", {{4, 0x4, 176, 220}}, 4},
        {"the first shown kind names them", {{2, 0x4, 0, 320}, {5, 0x4, 100, 100, -1}, {9, 0x4, 96, 96}}, 9},
        {"no kind with a size", {{3, 0x4, 0, 0}, {6, 0x4, 320, 480, -1}}, -1},
        {"no kinds", {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::PublishKinds(c.kinds);
        // The kinds change with each case, so a new view is made after they are published. The old
        // one goes first, so two views do not exist side by side.
        view.reset();
        view = test::ShowTestView();
        open(beach);
        select({u"b.jpg"});
        view->SendMessage(WM_COMMAND, pictora::ids::kCmdEditMenu, 0);
        ASSERT_EQ(view->viewMode(), CAlbumViewBase::kModeEdit);
        QComboBox* selector = view->sizeSelector();
        // Without a usable kind there is nothing to choose from. The target stays 0 by 0 even
        // after crop mode is switched on, and IsCropTarget refuses it.
        if (c.kindData < 0) {
            EXPECT_EQ(selector->count(), 0);
            EXPECT_EQ(selector->currentIndex(), -1);
            EXPECT_EQ(view->cropView()->target(), (mediashelf::CropSize{0, 0}));
            view->ToggleCrop();
            EXPECT_FALSE(mediashelf::IsCropTarget(view->cropView()->target()));
            continue;
        }
        ASSERT_EQ(selector->count(), static_cast<int>(sizes.size()));
        for (int i = 0; i < selector->count(); ++i) {
            // An entry begins with the size and a colon; the text after it is not checked.
            EXPECT_TRUE(selector->itemText(i).startsWith(sizes[i] + QStringLiteral(" : ")))
                << selector->itemText(i).toStdString();
            EXPECT_EQ(selector->itemData(i).toInt(), c.kindData);
        }
        EXPECT_EQ(selector->currentIndex(), 0);
        EXPECT_EQ(view->cropView()->target(), (mediashelf::CropSize{128, 128}));
        // The fifth and last entry, to show that the target follows the selector.
        selector->setCurrentIndex(4);
        EXPECT_EQ(view->cropView()->target(), (mediashelf::CropSize{480, 854}));
    }
}

TEST_F(PhotoUploadTest, AKindThatTakesGifsGetsTheFittedPictureAsAGif)
{
    // This kind gets GIFs instead of JPEGs; the picture is fitted to the screen in the same way.
    connect(0x80);
    open(beach);
    select({u"a.png"});
    EXPECT_EQ(upload({IDOK}), std::vector<std::u16string>{u"Upload to handset successfully!"});
    const auto* sent = phonePicture(u"a.png");
    ASSERT_NE(sent, nullptr);
    // Makes sure the header can be read before its first three bytes are taken.
    ASSERT_GE(sent->bytes.size(), 6u);
    EXPECT_EQ(std::string(sent->bytes.begin(), sent->bytes.begin() + 3), "GIF");
    const QImage picture = QImage::fromData(sent->bytes.data(), static_cast<int>(sent->bytes.size()), "GIF");
    EXPECT_EQ(picture.size(), QSize(480, 288));
    EXPECT_TRUE(test::CloseColours(picture.pixelColor(240, 144), Qt::green));
}

namespace {

// Lists the files in the temporary folder whose names begin with the prefix of the converted
// animations. A folder that cannot be read gives an empty list instead of an exception.
std::vector<fs::path> animationGifsLeft()
{
    std::vector<fs::path> left;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec))
        if (entry.path().filename().string().starts_with("VXx"))
            left.push_back(entry.path());
    return left;
}

} // namespace

TEST_F(PhotoUploadTest, AnEditorAnimationGoesAsItsGifAndLeavesNoTemporaryFile)
{
    QImage frame(40, 30, QImage::Format_RGB32);
    frame.fill(Qt::cyan);
    // The encoder below needs the table of image formats, which is filled only if that has not
    // happened yet.
    if (g_nImgFmtCount == 0)
        InitialPublicImageFormatArray();
    DWORD length = 0;
    // Returns the encoded file and sets length to its size. The bytes are then copied, so the
    // upload can be compared with exactly what was put into the animation.
    const auto gif = CreateFileDataFromCBitmap(&frame, length, CXIMAGE_FORMAT_GIF, 0);
    ASSERT_NE(gif, nullptr);
    const verdigo::test::Bytes gifBytes(gif.get(), gif.get() + length);
    const fs::path animation = dataOf(beach) / "dance.anf";
    {
        // Wraps the GIF in an animation file. The block closes the stream, so the file is complete
        // before it is uploaded.
        const auto bytes = verdigo::test::anfFile({}, gifBytes);
        std::ofstream(animation, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const fs::path broken = dataOf(beach) / "broken.anf";
    std::ofstream(broken) << "no animation here";
    // Taken before the first upload. Comparing with this list lets files that were already in the
    // temporary folder pass.
    const auto before = animationGifsLeft();

    // The kind takes files as they are: the engine reads the GIF when the
    // request runs, so it must still be there then.
    connect(0x10000000 | 0x80);
    {
        FakeMessageBox boxes({IDOK});
        view->UploadFilesToHandset({FromPath(animation)});
        ASSERT_EQ(boxes.shown.size(), 1u);
    }
    // The animation arrives under its own name with the extension changed: dance.anf becomes
    // dance.gif.
    const auto* sent = phonePicture(u"dance.gif");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->bytes, gifBytes);
    EXPECT_EQ(animationGifsLeft(), before);

    // An animation that will not convert ends the whole upload, silently:
    // the picture before it is not sent either.
    const auto phoneBefore = phoneNames();
    // b.jpg could be sent on its own, but the files are prepared before the first one goes. The
    // broken one behind it therefore stops both.
    view->UploadFilesToHandset({FromPath(dataOf(beach) / "b.jpg"), FromPath(broken)});
    EXPECT_EQ(phoneNames(), phoneBefore);
    EXPECT_EQ(animationGifsLeft(), before);
}

TEST_F(PhotoUploadTest, InEditModeTheCropGoesToThePhoneAtTheChosenSize)
{
    connect(0x4);
    open(beach);
    select({u"a.png"});
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdEditMenu, 0);
    ASSERT_EQ(view->viewMode(), CAlbumViewBase::kModeEdit);
    view->ToggleCrop();
    ASSERT_TRUE(view->cropView()->cropMode());
    // Read from the view, so the checks below hold for whichever size the selector opens on.
    const mediashelf::CropSize target = view->cropView()->target();
    ASSERT_TRUE(mediashelf::IsCropTarget(target));
    // The zoom slider shows with the crop; the picture is smaller than the
    // view, so it has nothing to zoom.
    EXPECT_TRUE(view->zoomSlider()->isVisible());
    EXPECT_FALSE(view->zoomSlider()->isEnabled());
    EXPECT_TRUE(verdigo::test::control(*view, pictora::ids::kUploadButton)->isVisible());
    verdigo::test::grab(view.get(), "crop");
    // In edit mode the button is used, not the menu command. One answer is enough, because the
    // phone has no a.png yet.
    EXPECT_EQ(
        upload({IDOK}, pictora::ids::kUploadButton), std::vector<std::u16string>{u"Upload to handset successfully!"});
    const auto* sent = phonePicture(u"a.png");
    ASSERT_NE(sent, nullptr);
    const QImage picture = QImage::fromData(sent->bytes.data(), static_cast<int>(sent->bytes.size()), "JPEG");
    // The crop is sent at the full target size, even though the picture does not fill it.
    EXPECT_EQ(picture.size(), QSize(target.width, target.height));
    // The picture lies in the middle of the crop, white around it.
    EXPECT_TRUE(test::CloseColours(picture.pixelColor(target.width / 2, target.height / 2), Qt::green));
    EXPECT_TRUE(test::CloseColours(picture.pixelColor(2, 2), Qt::white));

    // Out of crop mode the picture itself goes, fitted to the screen.
    view->ToggleCrop();
    EXPECT_FALSE(view->zoomSlider()->isVisible());
    // Two boxes this time: a.png is on the phone from the upload before, so the question about
    // overwriting comes ahead of the report.
    EXPECT_EQ(upload({IDYES, IDOK}).size(), 2u);
    // Fetched again, since the upload has replaced the picture the earlier pointer led to.
    sent = phonePicture(u"a.png");
    ASSERT_NE(sent, nullptr);
    // The whole picture of 200 by 120, enlarged by 2.4 to fit the screen turned wide, and no
    // longer the size chosen for the crop.
    EXPECT_EQ(
        QImage::fromData(sent->bytes.data(), static_cast<int>(sent->bytes.size()), "JPEG").size(), QSize(480, 288));
}
