// The photo strip of the album view (the selected album's photos under the
// library grid, the photos around the one edited in the edit view), the
// keys (A selects every photo, Escape ends editing), the status-bar texts,
// the lists' tool tips and the album library's command states. Grabs under
// artifacts.
#include "compat/commonry/AppDB.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CWinApp.h"
#include "modules/MediaShelf/crop/CropView.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/tests/support/MediaViewSteps.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/store/SafeNames.h"
#include "modules/Pictora/tests/AlbumTestState.h"
#include "modules/Pictora/tests/AlbumTestStore.h"
#include "modules/Pictora/tests/AlbumTestView.h"
#include "modules/Pictora/tests/AlbumViewFixture.h"
#include "modules/Pictora/tests/PictoraTestCaps.h"
#include "modules/Pictora/view/CAlbumViewAlbum.h"
#include "pictora_ids.h"
#include "sdk/CxString.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace pictora;
using pictora::test::album;
using pictora::test::TestAlbumState;
using verdigo::test::FakeMessageBox;

namespace {

using HostCatcher = verdigo::test::HostStatusCatcher;

// Builds on the shared view fixture with an album of three pictures and one link, and an empty
// folder. The view is not opened in SetUp, so a test can still change the disk or publish phone
// kinds before it calls show(). After that, select() and the choose helpers act as the user would.
class PhotoStripTest : public test::AlbumViewFixture
{
protected:
    void SetUp() override
    {
        AlbumViewFixture::SetUp();
        // A fatal failure inside the base SetUp ends only that function, so the descriptor is
        // checked again before it is used.
        ASSERT_NE(descriptor, nullptr);
        beach = addNode(root, mediashelf::kNodeAlbum, u"Beach");
        trips = addNode(root, mediashelf::kNodeFolder, u"Trips");
        // The name holds characters that mean something in markup, for the tool tip test to find
        // them escaped.
        outside = fs::path(std::getenv("VERDIGO_ROOT")) / "outside <b>&";
        fs::create_directories(outside);
        // Each picture has its own colour, and the three files painted here have different sizes
        // (200x120 where none is given), so a test can tell from a tile or the crop view which
        // file it got.
        test::PaintPicture(dataOf(beach) / "b.jpg", Qt::red);
        test::PaintPicture(dataOf(beach) / "a.png", Qt::green, {160, 160});
        test::PaintPicture(dataOf(beach) / "c.jpg", Qt::blue, {120, 200});
        // Beach holds just a link called far.jpg; the picture itself lies in `outside`, so
        // removing it there leaves a photo whose source is missing.
        mediashelf::SetTargetFileInfo(
            FromPath(dataOf(beach) / "far.jpg"), FromPath(test::PaintPicture(outside / "far.jpg", Qt::magenta)));
    }

    void show() { view = test::ShowTestView(); }

    // Selects the node as the sidebar would and waits for every picture.
    void select(CFunItemInfo* node)
    {
        // The descriptor's current node is set before the view hears of it, so both agree while
        // the view handles the message.
        descriptor->SetCurItemInfo(node);
        view->SendMessage(modmsg::WM_UPDATE_OP, CAlbumViewAlbum::kOpSelect, reinterpret_cast<LPARAM>(node));
        settle();
    }

    // Waits until neither the covers nor the thumbnails of the photo list and the strip are
    // outstanding. The assertion ends this helper alone, so after a timeout the test goes on with
    // the failure recorded.
    void settle()
    {
        // Posted work (the first node of a kind is read once more) first.
        verdigo::test::pumpUntilIdle();
        ASSERT_TRUE(verdigo::test::pumpUntil([&] {
            return !view->coversPending() && !view->thumbnailsPending() && !view->strip().thumbnailsPending();
        }));
        // The pictures are ready by now, but events they left in the queue may still have to run
        // before the lists are read.
        verdigo::test::pumpUntilIdle();
    }

    // Finds the row by its exact file name, or -1. The lists are sorted, so a row number cannot be
    // taken from the order in which the files were made.
    int rowIn(const CxFileListCtrl& list, const std::u16string& name)
    {
        for (int row = 0; row < list.GetItemCount(); ++row)
            if (list.GetItemFileName(row) == name)
                return row;
        return -1;
    }

    // The names in row order, so a comparison checks the sorting as well as the contents.
    std::vector<std::u16string> stripNames()
    {
        std::vector<std::u16string> names;
        for (int row = 0; row < view->strip().list().GetItemCount(); ++row)
            names.push_back(view->strip().list().GetItemFileName(row));
        return names;
    }

    void chooseTile(const std::u16string& name)
    {
        auto& grid = view->albumGrid();
        // Goes over every row, setting the selection on the named tile and clearing it on the
        // others, so exactly the named one stays chosen. The mask keeps the rows' other states as
        // they are.
        for (int row = 0; row < grid.GetItemCount(); ++row)
            grid.SetItemState(row, grid.GetItemText(row, 0) == name ? LVIS_SELECTED : 0, LVIS_SELECTED);
        // The strip fills in answer to the choice, so its thumbnails are waited for too.
        settle();
    }

    void chooseIn(CxFileListCtrl& list, const std::u16string& name)
    {
        list.SetCurSelFile(name.c_str(), TRUE);
        // Runs the queued events but does not wait for pictures; a test that goes on to read
        // thumbnails calls settle() first.
        QApplication::processEvents();
    }

    // The list's window handle as a message carries it; it tells the view that the double click
    // came from the strip and not from another list.
    LPARAM stripHandle() { return static_cast<LPARAM>(reinterpret_cast<std::uintptr_t>(view->strip().list().m_hWnd)); }

    QColor stripTileCentre(const std::u16string& name)
    {
        const QImage tile = view->strip().list().rowIcon(rowIn(view->strip().list(), name), true, false).toImage();
        // The middle is covered by the picture whatever its shape, while the edges of the square
        // tile may be the white margin around it.
        return tile.pixelColor(tile.width() / 2, tile.height() / 2);
    }

    CFunItemInfo* beach = nullptr;
    CFunItemInfo* trips = nullptr;
    fs::path outside;
};

} // namespace

TEST_F(PhotoStripTest, TheLibraryStripShowsTheChosenAlbumAndADoubleClickEditsItsPhoto)
{
    show();
    select(root);
    // Selecting the root gives the library mode; selecting an album, as other tests do, gives the
    // photo list.
    ASSERT_EQ(view->viewMode(), CAlbumViewBase::kModeLibrary);
    auto& strip = view->strip().list();
    ASSERT_TRUE(strip.widget()->isVisible());
    // No tile is chosen yet, so there is no album to show.
    EXPECT_EQ(strip.GetItemCount(), 0);
    // Grid above, strip along the bottom, neither over the other.
    EXPECT_LE(view->albumGrid().widget()->geometry().bottom(), strip.widget()->geometry().top());
    EXPECT_EQ(strip.widget()->geometry().bottom(), view->height());

    chooseTile(u"Beach");
    EXPECT_EQ(view->strip().node(), beach);
    // Sorted by name although b.jpg was made first, and the link is listed among the real files
    // under its own name.
    EXPECT_EQ(stripNames(), (std::vector<std::u16string>{u"a.png", u"b.jpg", u"c.jpg", u"far.jpg"}));
    const struct
    {
        std::u16string name;
        // Magenta for far.jpg shows that the thumbnail was made from the picture the link names.
        QColor colour;
    } tiles[] = {{u"a.png", Qt::green}, {u"b.jpg", Qt::red}, {u"c.jpg", Qt::blue}, {u"far.jpg", Qt::magenta}};
    for (const auto& t : tiles) {
        SCOPED_TRACE(QString::fromStdU16String(t.name).toStdString());
        EXPECT_TRUE(test::CloseColours(stripTileCentre(t.name), t.colour));
    }
    // The cell stays square although a.png, b.jpg and c.jpg have three different shapes.
    EXPECT_EQ(strip.rowIcon(0, true, false).size(), QSize(PhotoStrip::kCell, PhotoStrip::kCell));
    verdigo::test::grab(view.get(), "library");

    // A folder tile shows what its folder holds: nothing here.
    chooseTile(u"Trips");
    // The strip must follow to the new node even though it has no photos, or Beach's would be left
    // standing.
    EXPECT_EQ(view->strip().node(), trips);
    EXPECT_EQ(strip.GetItemCount(), 0);

    chooseTile(u"Beach");
    // The photo is chosen first because the double click names no file: wParam is 0, yet row 2,
    // c.jpg, must be the one opened.
    chooseIn(strip, u"c.jpg");
    view->SendMessage(WM_CXLIST_DBLCLK, 0, stripHandle());
    settle();
    ASSERT_EQ(view->viewMode(), CAlbumViewBase::kModeEdit);
    EXPECT_EQ(view->editedFile(), FromPath(dataOf(beach) / "c.jpg"));
    // 120x200 is c.jpg's size alone, so the crop view holds the right picture and not just the
    // right name.
    EXPECT_EQ(view->cropView()->picture().size(), QSize(120, 200));
    EXPECT_TRUE(strip.widget()->isVisible());
    EXPECT_FALSE(view->albumGrid().widget()->isVisible());
    EXPECT_LE(view->cropView()->geometry().bottom(), strip.widget()->geometry().top());
    // Another photo of the strip is edited in its place.
    chooseIn(strip, u"b.jpg");
    EXPECT_EQ(view->editedFile(), FromPath(dataOf(beach) / "b.jpg"));
    // The size changes with the file, which shows that the picture was loaded again without
    // leaving edit mode.
    EXPECT_EQ(view->cropView()->picture().size(), QSize(200, 120));
    verdigo::test::grab(view.get(), "edit");

    // Escape is Done: back to the library, where editing started.
    QTest::keyClick(strip.itemView(), Qt::Key_Escape);
    // The key went to the strip, not to the crop view, so Escape has to work from there as well.
    EXPECT_EQ(view->viewMode(), CAlbumViewBase::kModeLibrary);
    EXPECT_TRUE(view->albumGrid().widget()->isVisible());
}

TEST_F(PhotoStripTest, EditingFromThePhotoListKeepsTheSameFileSelectedBothWays)
{
    // A phone kind gives the crop its sizes.
    test::PublishKinds({{1, 0x4, 240, 320}});
    show();
    select(beach);
    ASSERT_EQ(view->viewMode(), CAlbumViewBase::kModePhotos);
    EXPECT_FALSE(view->strip().list().widget()->isVisible()) << "the photo list has no strip";
    // The hidden strip has its rows but makes no thumbnails until it shows.
    ASSERT_EQ(view->strip().list().GetItemCount(), 4);
    // select() has already settled, so a hidden strip without thumbnails does not count as
    // pending. An image index of 0 or less means that none has been made.
    EXPECT_LE(view->strip().list().GetItemImage(0), 0);
    chooseIn(view->photoList(), u"b.jpg");
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdEditMenu, 0);
    ASSERT_EQ(view->viewMode(), CAlbumViewBase::kModeEdit);
    settle();
    // Editing shows the strip, which starts its thumbnails; once settled, row 0 has a real image.
    EXPECT_GT(view->strip().list().GetItemImage(0), 0);
    // The choice made in the photo list is carried over to the strip, whose rows are looked up
    // separately.
    EXPECT_EQ(view->strip().SelectedRows(), std::vector<int>{rowIn(view->strip().list(), u"b.jpg")});
    EXPECT_EQ(view->editedFile(), FromPath(dataOf(beach) / "b.jpg"));

    // Changes the file while editing, so that the way back has a different choice to carry than
    // the way in.
    chooseIn(view->strip().list(), u"a.png");
    // Escape also from crop mode, where Done asks about the cut first.
    view->ToggleCrop();
    {
        // The box must be in place before the key is pressed, because Escape asks its question at
        // once. It answers No, and the scope ends its stay.
        FakeMessageBox boxes({IDNO});
        QTest::keyClick(view->cropView(), Qt::Key_Escape);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Save image to [Wallpaper]?");
    }
    ASSERT_EQ(view->viewMode(), CAlbumViewBase::kModePhotos);
    // The photo list must end with a.png alone; b.jpg, chosen when editing began, may not stay
    // selected beside it.
    EXPECT_EQ(view->photoList().GetSelCount(), 1);
    EXPECT_EQ(view->photoList().GetNextItem(-1, LVNI_SELECTED), rowIn(view->photoList(), u"a.png"));
    // Outside edit mode Escape does nothing.
    QTest::keyClick(view->photoList().itemView(), Qt::Key_Escape);
    EXPECT_EQ(view->viewMode(), CAlbumViewBase::kModePhotos);
}

TEST_F(PhotoStripTest, TheLetterASelectsEveryPhotoOfTheVisibleList)
{
    show();
    select(beach);
    auto& list = view->photoList();
    // A selects all by itself or with Ctrl. Alt, and Shift added to Ctrl, leave the selection as
    // it was.
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        bool selectsAll;
    } cases[] = {{Qt::NoModifier, true}, {Qt::ControlModifier, true}, {Qt::AltModifier, false},
        {Qt::ControlModifier | Qt::ShiftModifier, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.modifiers));
        // Goes back to one selected photo before each key, so a count of 1 means that the key did
        // nothing.
        chooseIn(list, u"b.jpg");
        QTest::keyClick(list.itemView(), Qt::Key_A, c.modifiers);
        EXPECT_EQ(list.GetSelCount(), c.selectsAll ? list.GetItemCount() : 1);
    }
    // A name being edited takes its letters.
    chooseIn(list, u"b.jpg");
    QAbstractItemView* rows = list.itemView();
    // Opens the name editor in the row itself; it is a child of the list, which is why its keys
    // could reach the list's shortcut.
    rows->edit(rows->model()->index(rowIn(list, u"b.jpg"), 0));
    auto* editor = rows->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A);
    EXPECT_EQ(list.GetSelCount(), 1);
    // "b.jpg" has no letter a, so finding one proves that the key reached the editor.
    EXPECT_TRUE(editor->text().contains(QLatin1Char('a')));
    QTest::keyClick(editor, Qt::Key_Escape);
    // Escape went to the name editor, and the view stays in the photo list.
    EXPECT_EQ(view->viewMode(), CAlbumViewBase::kModePhotos);
    // In the library the photo list is hidden: the strip keeps its choice.
    select(root);
    chooseTile(u"Beach");
    chooseIn(view->strip().list(), u"b.jpg");
    QTest::keyClick(view->strip().list().itemView(), Qt::Key_A);
    // Neither list may answer here: the visible strip still has one photo chosen, not all four.
    EXPECT_EQ(view->strip().list().GetSelCount(), 1);
}

TEST_F(PhotoStripTest, TheStatusBarShowsTheChosenPhotoOnlyWhileThisModuleIsActive)
{
    HostCatcher host;
    host.SendCreate();
    CWinApp app;
    // Status texts go to the application's main window, so the catcher takes that place before the
    // view is made.
    app.m_pMainWnd = &host;
    show();
    // Runs the posted messages, then hands over the texts and empties the list, so each call
    // returns what came in since the last one.
    const auto posted = [&] {
        verdigo::test::pumpUntilIdle();
        auto texts = host.texts;
        host.texts.clear();
        return texts;
    };
    host.active = descriptor.get();
    select(beach);
    // Drops whatever the selection of the album posted, so the next check sees the choice of the
    // photo alone.
    posted();
    chooseIn(view->photoList(), u"c.jpg");
    EXPECT_EQ(posted(), std::vector<std::u16string>{u"c.jpg"});
    // Several chosen: the text goes.
    view->photoList().SetItemState(rowIn(view->photoList(), u"a.png"), LVIS_SELECTED, LVIS_SELECTED);
    QApplication::processEvents();
    // One empty text is expected, not silence: without it the bar would go on showing c.jpg.
    EXPECT_EQ(posted(), std::vector<std::u16string>{u""});

    chooseIn(view->photoList(), u"c.jpg");
    posted();
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdEditMenu, 0);
    chooseIn(view->strip().list(), u"b.jpg");
    const auto editing = posted();
    ASSERT_FALSE(editing.empty());
    // Only the last text counts, as entering edit mode and choosing another photo may each post
    // one.
    EXPECT_EQ(editing.back(), u"b.jpg (200x120)") << "the name and the picture's size while editing";
    // Turned, the picture's new size shows.
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdRotateRight, 0);
    // The turn may finish after the command returns, so the new size is waited for before the text
    // is read. 200x120 turned by a quarter is 120x200.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return view->cropView()->picture().size() == QSize(120, 200); }));
    const auto turned = posted();
    ASSERT_FALSE(turned.empty());
    EXPECT_EQ(turned.back(), u"b.jpg (120x200)");

    // Another module in front: nothing is posted.
    host.active = nullptr;
    chooseIn(view->strip().list(), u"c.jpg");
    EXPECT_TRUE(posted().empty());
    // `host` is a local of this test while the view lives on in the fixture, so the pointer to it
    // is taken back here.
    app.m_pMainWnd = nullptr;
}

TEST_F(PhotoStripTest, ToolTipsSayWhyAPhotoIsFadedAndWhatAPhoneFolderIs)
{
    // Gives the view a kind 1, which the handset part at the end looks up.
    test::PublishKinds({{1, 0x8 | 0x1000 | 0x4000}});
    show();
    // Removed before the album is read, so the link in Beach is met with its target already gone.
    fs::remove(outside / "far.jpg");
    select(beach);
    // The source's folder is peer of the disk: its markup is shown as text.
    const std::u16string missing = view->ToolTipText(pictora::ids::kPhotoList, rowIn(view->photoList(), u"far.jpg"));
    const std::u16string folder = FromPath(outside);
    std::u16string shown = QString::fromStdU16String(folder).toHtmlEscaped().toStdU16String();
    // A path of more than 89 characters is cut to its first 87 plus three dots: one of 100 shows
    // as 90. The cut comes before the escaping, so it cannot split an entity such as &lt; in two.
    if (folder.size() > 89)
        shown = QString::fromStdU16String(folder.substr(0, 87)).toHtmlEscaped().toStdU16String() + u"...";
    EXPECT_EQ(missing,
        u"<ct=0x0000FF><al_c>The source file cannot be found!<br><ct=0x008000><hr=100%><br><cti=17><al_l>Please verify "
        u"whether this file is in the following path:<br><br><al_l>\""
            + shown + u"\"");
    // The folder's raw "<b>&" must not appear anywhere in the tip; it has to stand there as
    // "&lt;b&gt;&amp;".
    EXPECT_EQ(missing.find(u"<b>&"), std::u16string::npos);
    EXPECT_TRUE(view->ToolTipText(pictora::ids::kPhotoList, rowIn(view->photoList(), u"b.jpg")).empty());
    // Hovering the faded photo shows it; hovering a present one shows none.
    QAbstractItemView* rows = view->photoList().itemView();
    const auto hover = [&](const std::u16string& name) {
        const QRect place = rows->visualRect(rows->model()->index(rowIn(view->photoList(), name), 0));
        // Sends the event Qt itself would after a pause of the mouse, with the point both within
        // the viewport and on the screen. Without a visible tip the result is empty.
        QHelpEvent help(QEvent::ToolTip, place.center(), rows->viewport()->mapToGlobal(place.center()));
        QApplication::sendEvent(rows->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The present photo is hovered first, while no tip of the faded one can still be on show.
    EXPECT_TRUE(hover(u"b.jpg").isEmpty());
    EXPECT_TRUE(hover(u"far.jpg").contains(QStringLiteral("The source file cannot be found!")));
    // The edit view's buttons say what they do.
    for (const auto& [text, tip] : {std::pair{u"Crop", u"Crop"}, {u"Done", u"Done"}})
        for (auto* button : view->findChildren<QPushButton*>())
            if (button->text() == QString::fromStdU16String(text)) {
                EXPECT_EQ(button->toolTip(), QString::fromStdU16String(tip));
            }

    // The phone's folders: the phone's name of the folder and its path.
    CPictureKind* kind = view->pictures().FindPictureKind(1);
    ASSERT_NE(kind, nullptr);
    auto folderEntry = std::make_unique<CPictureFolder>();
    // The key matches the directory of the tree node made below, which is how the tip for that
    // node finds this folder and its phone name.
    folderEntry->m_strKey = u"DCIM_Camera";
    folderEntry->m_strPhoneName = u"Camera <i>";
    folderEntry->m_Rows.resize(2);
    folderEntry->m_Rows[0].name = u"new.jpg";
    folderEntry->m_Rows[1].name = u"kept.jpg";
    kind->m_Folders.push_back(std::move(folderEntry));
    // Makes the new folder the current one, so that filling the picture list later reads its two
    // rows.
    kind->m_nCurFolder = 0;
    CFunItemInfo* phone = descriptor->GetHSItemInfo();
    CFunItemInfo* camera
        = descriptor->NewFunItemInfo(phone, mediashelf::kNodeDirectory, u"Camera", u"DCIM_Camera", nullptr, false);
    phone->m_Children.AddTail(camera);
    view->ShowFolderList(phone);
    // The phone's name is escaped, and the key is shown as a path: "DCIM_Camera" becomes
    // "/DCIM/Camera".
    EXPECT_EQ(view->ToolTipText(pictora::ids::kHandsetList, 0),
        u"<ct=0x0000FF><al_c>Camera &lt;i&gt;<br><ct=0x008000><hr=100%><br><cti=17><al_l>/DCIM/Camera");
    // Its pictures: a tip for those not yet on the PC.
    fs::create_directories(ToPath(album().photoDir) / "DCIM_Camera");
    // A file of this name under the folder's key is enough to count as downloaded; its content is
    // not a picture. new.jpg gets none.
    std::ofstream(ToPath(album().photoDir) / "DCIM_Camera" / "kept.jpg") << "x";
    view->FillPictureList(1);
    ASSERT_EQ(view->handsetList().GetItemCount(), 2);
    // The list sorts the pictures by name.
    const int fresh = view->handsetList().GetItemText(0, 0) == u"new.jpg" ? 0 : 1;
    // There are two rows, so `1 - fresh` is the other one.
    EXPECT_EQ(view->handsetList().GetItemText(1 - fresh, 0), u"kept.jpg");
    EXPECT_EQ(view->ToolTipText(pictora::ids::kHandsetList, fresh),
        u"<ct=0x0000FF><al_c>Not downloaded yet !<br><ct=0x008000><hr=100%><br><cti=17><al_l>Download it to see it on "
        u"the PC.");
    EXPECT_TRUE(view->ToolTipText(pictora::ids::kHandsetList, 1 - fresh).empty());
    // Unlinks the node before it is freed; the other way round the phone's list would keep a
    // pointer to a deleted object.
    phone->m_Children.RemoveAll();
    delete camera;
}

TEST_F(PhotoStripTest, TheLibraryAllowsTheCommandsOfItsNodeAndOfTheSidebarMenusNode)
{
    // Puts an album into Trips, so Trips is no longer empty and its delete command must be off.
    CFunItemInfo* inside = addNode(trips, mediashelf::kNodeAlbum, u"Inside");
    // A built-in album, found by its folder; it serves as the contrast to the user's own albums in
    // the table.
    CFunItemInfo* wallpaper = mediashelf::FindNodeByDir(*root, kWallpaperDir);
    ASSERT_NE(wallpaper, nullptr);
    show();
    select(root);
    // Without a menu node the command is judged by the current node. With one, the sidebar's menu
    // commands are judged by that node while the root stays current, so Beach and Wallpaper get
    // different answers for the same command.
    const struct
    {
        CFunItemInfo* current;
        CFunItemInfo* menuNode;
        UINT id;
        bool enabled;
    } cases[] = {
        {root, nullptr, 920, true}, // add: the root and user folders take albums
        {root, nullptr, 33032, true},
        {root, nullptr, 33033, true},
        {root, nullptr, 924, true},
        {root, nullptr, 33034, true},
        {root, nullptr, 919, false}, // the root is never deleted
        {root, nullptr, 33043, false},
        {root, nullptr, 33036, false}, // no photo of the strip chosen
        {root, nullptr, 921, false},
        {root, nullptr, 922, false},
        {root, nullptr, 33040, false},
        {root, nullptr, 1245, false},
        {root, nullptr, 33041, false},
        {trips, nullptr, 920, true},
        {trips, nullptr, 33033, false},
        {trips, nullptr, 33034, false},
        {trips, nullptr, 919, false}, // it holds an album
        {root, trips, 33054, true},
        {root, trips, 33055, false},
        {root, root, 33055, true},
        {root, beach, 33056, true}, // user albums take imports
        {root, trips, 33056, false},
        {root, root, 33056, true},
        {root, beach, 33057, true},
        {root, wallpaper, 33057, false},
        {root, beach, 33058, true},
        {root, wallpaper, 33058, false},
        {root, inside, 33057, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        descriptor->SetCurItemInfo(c.current);
        // Both nodes are set for every row, including the null ones, because the descriptor keeps
        // them from row to row.
        descriptor->SetPopupItemInfo(c.menuNode);
        EXPECT_EQ(enabled(c.id), c.enabled);
    }
    // The handset side allows none of them.
    descriptor->SetCurItemInfo(descriptor->GetHSItemInfo());
    // The last row left `inside` as the menu's node, so it is cleared before the handset side is
    // tried.
    descriptor->SetPopupItemInfo(nullptr);
    EXPECT_FALSE(enabled(924));
    EXPECT_FALSE(enabled(920));

    // Edit Photo follows the strip's choice.
    descriptor->SetCurItemInfo(root);
    chooseTile(u"Beach");
    chooseIn(view->strip().list(), u"b.jpg");
    // The same command without a chosen photo was off in the table, so the difference comes from
    // the strip's choice.
    EXPECT_TRUE(enabled(pictora::ids::kCmdEditMenu));
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdEditMenu, 0);
    EXPECT_EQ(view->viewMode(), CAlbumViewBase::kModeEdit);
    EXPECT_EQ(view->editedFile(), FromPath(dataOf(beach) / "b.jpg"));
}

TEST_F(PhotoStripTest, TheViewsButtonsFollowTheCommandStatesOfTheMode)
{
    // A phone kind gives the crop its sizes.
    test::PublishKinds({{1, 0x4, 240, 320}});
    show();
    select(beach);
    // The buttons take their state from the update message, so it is sent before each look;
    // otherwise the answer would be the state of an earlier mode or selection.
    const auto buttonOn = [&](int id) {
        view->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
        return verdigo::test::control(view.get(), id)->isEnabled();
    };
    const int rotate = pictora::ids::kRotateLeftButton, edit = pictora::ids::kEditButton,
              crop = CAlbumViewEdit::kCmdCrop, done = CAlbumViewEdit::kCmdDone;
    chooseIn(view->photoList(), u"a.png");
    EXPECT_FALSE(buttonOn(rotate)) << "only JPEG pictures turn";
    EXPECT_TRUE(buttonOn(edit));
    chooseIn(view->photoList(), u"b.jpg");
    EXPECT_TRUE(buttonOn(rotate));

    view->SendMessage(WM_COMMAND, pictora::ids::kCmdEditMenu, 0);
    ASSERT_EQ(view->viewMode(), CAlbumViewBase::kModeEdit);
    EXPECT_TRUE(buttonOn(rotate));
    EXPECT_TRUE(buttonOn(crop));
    EXPECT_TRUE(buttonOn(done));
    // The crop button is clicked once and crops once; rotating waits.
    verdigo::test::click(verdigo::test::control(view.get(), crop));
    // A click handled twice would switch crop mode on and off again, and this would fail.
    EXPECT_TRUE(view->cropView()->cropMode());
    EXPECT_FALSE(buttonOn(rotate));
    EXPECT_TRUE(buttonOn(done));
    // Done asks about the cut while cropping, so the No must be ready before the click.
    FakeMessageBox boxes({IDNO});
    verdigo::test::click(verdigo::test::control(view.get(), done));
    EXPECT_EQ(view->viewMode(), CAlbumViewBase::kModePhotos);
}

TEST_F(PhotoStripTest, RotatingWhileEditingFromTheLibraryTurnsTheStripsPhoto)
{
    // A second album with a file of the same name as one in Beach, so a command that works from
    // the wrong list would turn a real picture.
    CFunItemInfo* hills = addNode(root, mediashelf::kNodeAlbum, u"Hills");
    test::PaintPicture(dataOf(hills) / "b.jpg", Qt::darkGreen);
    show();
    // The photo list shows another album's b.jpg, chosen there.
    select(hills);
    chooseIn(view->photoList(), u"b.jpg");
    // The photo list is hidden from here on but may still hold its choice in Hills; the strip has
    // to win over it.
    select(root);
    chooseTile(u"Beach");
    chooseIn(view->strip().list(), u"c.jpg");
    view->SendMessage(WM_CXLIST_DBLCLK, 0, stripHandle());
    ASSERT_EQ(view->viewMode(), CAlbumViewBase::kModeEdit);
    // The command carries no file, so the view itself has to settle on the strip's c.jpg.
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdRotateRight, 0);
    settle();
    // Reads the size from the file on the disk, so the turn was saved and not merely shown:
    // 120x200 has become 200x120.
    EXPECT_EQ(QImageReader(QString::fromStdU16String((dataOf(beach) / "c.jpg").u16string())).size(), QSize(200, 120));
    EXPECT_EQ(QImageReader(QString::fromStdU16String((dataOf(hills) / "b.jpg").u16string())).size(), QSize(200, 120))
        << "the other album's picture is untouched";
    // The open picture must follow the file, since editing goes on after the turn.
    EXPECT_EQ(view->cropView()->picture().size(), QSize(200, 120));
    const QImage tile = view->strip().list().rowIcon(rowIn(view->strip().list(), u"c.jpg"), true, false).toImage();
    // Row 10 is near the top edge. The tall picture filled the tile there; the wide one leaves a
    // white band above itself, so white means that the thumbnail was made anew.
    EXPECT_EQ(tile.pixelColor(tile.width() / 2, 10), QColor(Qt::white)) << "the strip's tile is wide now";
}
