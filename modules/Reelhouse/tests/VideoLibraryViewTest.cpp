// The video library view beyond its grid and lists: what it tells the host's
// status bar, the lists' tool tips, the covers cached beside the videos, the
// tiles spread to the grid's width, the reload of a list, the strip following
// the chosen tile, and the sidebar's import-here and rename.
#include "compat/commonry/HostServices.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/ResourceImages.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/MediaShelf/view/AlbumCover.h"
#include "modules/MediaShelf/view/MediaViewMessages.h"
#include "modules/MediaShelf/view/NodeGrid.h"
#include "modules/Reelhouse/tests/VideoTestState.h"
#include "modules/Reelhouse/tests/support/AutoSyncHeld.h"
#include "modules/Reelhouse/tests/support/PcVideoViewFixture.h"
#include "reelhouse_ids.h"
#include "sdk/CxString.h"
#include "sdk/ModuleMessages.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <cstdint>
#include <optional>

namespace reelhouse::test {
namespace {

using verdigo::test::FakeMessageBox;

// The host's main window: the active module, the status texts, and the
// sidebar requests the view sends.
class HostCatcher : public verdigo::test::HostStatusCatcher
{
public:
    HostCatcher()
    {
        onMessage = [this](UINT message, WPARAM, LPARAM lParam) {
            if (message != modmsg::WM_SELECT_TREE_ITEM && message != modmsg::WM_RENAME_TREE_ITEM
                && message != modmsg::WM_ADD_TREE_ITEM)
                return false;
            auto* node = reinterpret_cast<CFunItemInfo*>(lParam);
            asked.push_back({message, node});
            if (onAsk)
                onAsk(message, node);
            return true;
        };
    }
    struct Asked
    {
        UINT message;
        CFunItemInfo* node;
        bool operator==(const Asked&) const = default;
    };
    std::vector<Asked> asked;
    std::function<void(UINT, CFunItemInfo*)> onAsk;
};

class VideoLibraryViewTest : public PcVideoViewTest
{
protected:
    void SetUp() override
    {
        PcVideoViewTest::SetUp();
        host.SendCreate();
        app.m_pMainWnd = &host;
    }

    void TearDown() override
    {
        app.m_pMainWnd = nullptr;
        PcVideoViewTest::TearDown();
    }

    // The last status text posted since the last call; none when nothing
    // was posted (a list's selection may post more than once).
    std::optional<std::u16string> posted()
    {
        verdigo::test::pumpUntilIdle();
        std::optional<std::u16string> last;
        if (!host.texts.empty())
            last = host.texts.back();
        host.texts.clear();
        return last;
    }

    void chooseTile(CFunItemInfo* node)
    {
        const int row = tileOf(node);
        ASSERT_GE(row, 0);
        verdigo::test::SelectRows(view->grid(), {row});
    }

    CFunItemInfo* addPlaylist(const char16_t* name)
    {
        CFunItemInfo* root = descriptor->GetPCItemInfo();
        CFunItemInfo* node = descriptor->NewFunItemInfo(root, 1, name, nullptr, nullptr, false);
        root->m_Children.AddTail(node);
        fs::create_directories(ToPath(mediashelf::GetNodeDataPath(video().layout, node)) / "VIDEO.DB");
        return node;
    }

    // The cached cover of the playlist: VIDEO.DB/<its folder's name>.
    fs::path coverCache(CFunItemInfo* node)
    {
        const fs::path folder = ToPath(mediashelf::GetNodeDataPath(video().layout, node));
        return folder / "VIDEO.DB" / folder.filename();
    }

    // The colour in the middle of the node's tile.
    QColor tileCentre(CFunItemInfo* node)
    {
        const QImage tile = view->grid().rowIcon(tileOf(node), true, false).toImage();
        return tile.pixelColor(tile.width() / 2, tile.height() / 2);
    }

    HostCatcher host;
    CWinApp app;
};

TEST_F(VideoLibraryViewTest, TheStatusBarNamesTheChosenTileOrVideoOnlyWhileThisModuleIsActive)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    host.active = descriptor.get();
    descriptor->SetCurItemInfo(root);
    openGrid(root);
    posted();
    chooseTile(playlist);
    EXPECT_EQ(posted(), u"Holiday");
    EXPECT_EQ(view->gridSelection(), tileOf(playlist));
    verdigo::test::SelectRows(view->grid(), {});
    view->SendMessage(WM_CXLIST_SELCHANGED, reelhouse::ids::kGrid, 0);
    EXPECT_EQ(posted(), u"") << "no tile: the text goes";

    showPlaylist();
    posted();
    selectPc(2);
    EXPECT_EQ(posted(), u"city.avi");
    verdigo::test::SelectRows(view->pcList(), {0, 1});
    view->SendMessage(WM_CXLIST_SELCHANGED, reelhouse::ids::kPcList, 0);
    EXPECT_EQ(posted(), u"") << "several chosen";
    // A list that is not the one shown says nothing.
    view->SendMessage(WM_CXLIST_SELCHANGED, reelhouse::ids::kGrid, 0);
    EXPECT_EQ(posted(), std::nullopt);

    // Another module in front: nothing is posted.
    host.active = nullptr;
    selectPc(1);
    EXPECT_EQ(posted(), std::nullopt);
}

TEST_F(VideoLibraryViewTest, ThePcListsTipSaysWhereAMissingVideoWasAndOthersHaveNone)
{
    showPlaylist();
    QAbstractItemView* rows = view->pcList().itemView();
    ASSERT_NE(rows, nullptr);
    const auto pointOf = [&](const std::u16string& name) {
        for (int row = 0; row < view->pcList().GetItemCount(); ++row)
            if (view->pcList().GetItemFileName(row) == name)
                return rows->visualRect(rows->model()->index(row, 0)).center();
        return QPoint(-1, -1);
    };
    const std::u16string gonePath = FromPath(ToPath(video().videoDir) / "gone.mp4");
    const struct
    {
        const char16_t* name;
        std::u16string tip;
    } cases[] = {
        {u"beach.mp4", u""},
        {u"gone.mp4",
            u"<ct=0x0000FF><al_c>The source file cannot be found!<br><ct=0x008000><hr=100%><br><cti=17><al_l>Please "
            u"verify whether this file is in the following path:<br><br><al_l>\""
                + gonePath + u"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.name).toStdString());
        EXPECT_EQ(view->toolTip().tipFor(view->pcList().widget(), pointOf(c.name)), c.tip);
    }
    // Below the last row, and on the grid: no tip.
    EXPECT_EQ(view->ToolTipText(reelhouse::ids::kPcList, QPoint(5, rows->viewport()->height() - 2)), u"");
    EXPECT_EQ(view->ToolTipText(reelhouse::ids::kGrid, QPoint(5, 5)), u"");

    // What a person sees: the pointer rests on the faded row and the tip
    // shows beside it.
    const QPoint at = pointOf(u"gone.mp4");
    QHelpEvent help(QEvent::ToolTip, at, rows->viewport()->mapToGlobal(at));
    EXPECT_TRUE(QCoreApplication::sendEvent(rows->viewport(), &help));
    QLabel* tip = nullptr;
    ASSERT_TRUE(verdigo::test::pumpUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible())
                tip = qobject_cast<QLabel*>(widget);
        return tip != nullptr;
    }));
    EXPECT_TRUE(tip->text().contains(QLatin1String("The source file cannot be found!")));
    QPixmap seen = view->grab();
    {
        QPainter painter(&seen);
        painter.drawPixmap(view->mapFromGlobal(tip->mapToGlobal(QPoint())), tip->grab());
    }
    QLabel shown;
    shown.setPixmap(seen);
    shown.resize(seen.size());
    verdigo::test::grab(&shown, "tip");
    QToolTip::hideText();
}

TEST_F(VideoLibraryViewTest, AMissingVideosLongPathIsCutAndItsMarkupShownAsText)
{
    // A source whose folder name is long and carries markup.
    const fs::path far = ToPath(video().videoDir).parent_path() / (std::string(90, 'x') + "<b>&");
    fs::create_directories(far);
    framelens::test::makeClip(far / "far.mp4", {});
    mediashelf::SetTargetFileInfo(FromPath(playlistFolder() / "far.mp4"), FromPath(far / "far.mp4"));
    fs::remove(far / "far.mp4");
    view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(playlist));
    int row = -1;
    for (int r = 0; r < view->pcList().GetItemCount(); ++r)
        if (view->pcList().GetItemFileName(r) == u"far.mp4")
            row = r;
    ASSERT_GE(row, 0);
    QAbstractItemView* rows = view->pcList().itemView();
    const QPoint at = rows->visualRect(rows->model()->index(row, 0)).center();
    const std::u16string tip = view->ToolTipText(reelhouse::ids::kPcList, at);
    const std::u16string path = FromPath(far / "far.mp4");
    const std::u16string shown
        = QString::fromStdU16String(path.substr(0, 87)).toHtmlEscaped().toStdU16String() + u"...";
    EXPECT_NE(tip.find(u"\"" + shown + u"\""), std::u16string::npos) << QString::fromStdU16String(tip).toStdString();
    EXPECT_EQ(tip.find(u"<b>"), std::u16string::npos);
}

// A phone folder's tip names it and its path; a video's row without a
// picture says whether the PC has it.
TEST_F(VideoLibraryViewTest, ThePhoneListsTipsNameAFolderAndSayWhetherTheVideoIsOnThePc)
{
    // The view adds the phone's folders itself when no host takes them.
    app.m_pMainWnd = nullptr;
    const auto bytes = [](const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    relay.AddVideo(relay.folders[0], u"away.mp4", bytes("no picture in here"));
    relay.AddVideo(relay.folders[0], u"home.mp4", bytes("nor here"));
    const fs::path copies = ToPath(video().videoDir) / "sdcard_DCIM_Camera";
    fs::create_directories(copies);
    std::ofstream(copies / "home.mp4") << "downloaded before";

    verdigo::test::ConnectPhone(*view, *descriptor, 1);
    view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(descriptor->GetHSItemInfo()));
    ASSERT_EQ(view->viewMode(), CVideoMgrViewBase::kModeHandset);
    ASSERT_TRUE(view->showsFolders());
    ASSERT_GT(view->handsetList().GetItemCount(), 0);
    QAbstractItemView* rows = view->handsetList().itemView();
    const auto tipOf = [&](int row) {
        const QPoint at = rows->visualRect(rows->model()->index(row, 0)).center();
        return view->toolTip().tipFor(view->handsetList().widget(), at);
    };
    const auto* node = reinterpret_cast<const CFunItemInfo*>(view->handsetList().GetItemData(0));
    ASSERT_NE(node, nullptr);
    std::u16string path = static_cast<const char16_t*>(node->m_strDir);
    std::replace(path.begin(), path.end(), u'_', u'/');
    EXPECT_EQ(tipOf(0), mediashelf::ListTipText(static_cast<const char16_t*>(node->m_strName), u"/" + path));

    verdigo::test::OpenPhoneFolder(*view, verdigo::test::HandsetFolderNode(*descriptor, 0), 2);
    const struct
    {
        const char16_t* name;
        std::u16string tip;
    } cases[] = {
        {u"away.mp4", mediashelf::ListTipText(u"Not downloaded yet !", u"Download it to see it on the PC.")},
        {u"home.mp4", mediashelf::ListTipText(u"Already on the PC", u"This video is in your videos folder on the PC.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.name).toStdString());
        int row = -1;
        for (int r = 0; r < view->handsetList().GetItemCount(); ++r)
            if (std::u16string(view->handsetList().GetItemText(r, 0)) == c.name)
                row = r;
        ASSERT_GE(row, 0);
        EXPECT_EQ(tipOf(row), c.tip);
    }
}

TEST_F(VideoLibraryViewTest, CoversAreCachedBesideThePlaylistAndMadeAgainWhenTheyChange)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    openGrid(root);
    // The cover of the first video that gives a frame, cached as a picture.
    const fs::path cache = coverCache(playlist);
    ASSERT_TRUE(fs::is_regular_file(cache));
    EXPECT_FALSE(QImage(QString::fromStdString(cache.string())).isNull());
    EXPECT_EQ(FromPath(ToPath(mediashelf::CoverCacheFile(FromPath(playlistFolder()), u"VIDEO.DB"))), FromPath(cache));
    EXPECT_FALSE(fs::exists(playlistFolder() / "ALBUM.DB")) << "the video store's own marker folder";

    // While current, the cache is what the tile shows.
    QImage marked(120, 120, QImage::Format_RGB32);
    marked.fill(Qt::magenta);
    ASSERT_TRUE(marked.save(QString::fromStdString(cache.string()), "JPEG"));
    openGrid(root);
    const QColor shown = tileCentre(playlist);
    EXPECT_GT(shown.red(), 200);
    EXPECT_GT(shown.blue(), 200);
    EXPECT_LT(shown.green(), 60);

    // Set as Cover drops it; the new cover is cached in its place.
    showPlaylist();
    selectRows({2});
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdMenuSetCover, 0);
    EXPECT_FALSE(fs::exists(cache));
    openGrid(root);
    EXPECT_EQ(mediashelf::ReadCoverPage(video().layout, *playlist), u"city.avi");
    ASSERT_TRUE(fs::is_regular_file(cache));
    EXPECT_NE(tileCentre(playlist), shown);

    // A playlist whose videos all went keeps no cover and no cache.
    CFunItemInfo* empty = addPlaylist(u"Empty");
    fs::create_directories(coverCache(empty).parent_path());
    std::ofstream(coverCache(empty)) << "left over";
    openGrid(root);
    EXPECT_EQ(view->grid().GetItemImage(tileOf(empty)), 0);
    EXPECT_FALSE(fs::exists(coverCache(empty)));
    verdigo::test::grab(view.get(), "covers");
}

TEST_F(VideoLibraryViewTest, TheTilesSpreadOnceThereIsRoomForOne)
{
    const QSize first = view->grid().GetIconSpacing();
    EXPECT_EQ(first, QSize(CVideoMgrViewVideo::kGridCell + 20, CVideoMgrViewVideo::kGridCell + 40));
    // Too narrow for a tile beside the scroll bar: the spacing stays.
    view->resize(120, 520);
    verdigo::test::pumpUntilIdle();
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    for (const char16_t* name : {u"Beach", u"City", u"Trips", u"Night", u"Snow"})
        addPlaylist(name);
    openGrid(root);
    EXPECT_FALSE(view->gridSpacingFitted());
    EXPECT_EQ(view->grid().GetIconSpacing(), first);

    view->resize(820, 520);
    verdigo::test::pumpUntilIdle();
    EXPECT_TRUE(view->gridSpacingFitted());
    const QSize fitted(
        CVideoMgrViewVideo::kGridCell + 40, CVideoMgrViewVideo::kGridCell + CVideoMgrViewVideo::kTileBand + 33);
    EXPECT_EQ(view->grid().GetIconSpacing(), fitted);
    // Once a view: later grids keep it.
    openGrid(root);
    EXPECT_EQ(view->grid().GetIconSpacing(), fitted);
    // The tiles stand apart in rows.
    QAbstractItemView* tiles = view->grid().itemView();
    const QRect a = tiles->visualRect(tiles->model()->index(0, 0));
    const QRect b = tiles->visualRect(tiles->model()->index(1, 0));
    EXPECT_EQ(b.left() - a.left(), fitted.width());
    verdigo::test::grab(view.get(), "fitted");
}

TEST_F(VideoLibraryViewTest, AReloadRefillsTheShownListAndKeepsTheChosenVideo)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    openGrid(root);
    // A playlist made behind the view's back shows after a reload.
    CFunItemInfo* late = addPlaylist(u"Late");
    EXPECT_EQ(tileOf(late), -1);
    view->SendMessage(mediashelf::WM_RELOAD_VIEW, 0, 0);
    EXPECT_GE(tileOf(late), 0);

    showPlaylist();
    verdigo::test::pumpUntilIdle();
    selectPc(2);
    framelens::test::makeClip(ToPath(video().videoDir) / "added.mp4", {});
    mediashelf::SetTargetFileInfo(
        FromPath(playlistFolder() / "added.mp4"), FromPath(ToPath(video().videoDir) / "added.mp4"));
    view->SendMessage(mediashelf::WM_RELOAD_VIEW, 0, 0);
    EXPECT_EQ(
        rowNames(), (std::vector<std::u16string>{u"added.mp4", u"beach.mp4", u"broken.mp4", u"city.avi", u"gone.mp4"}));
    std::vector<std::u16string> chosen;
    for (int row = view->pcList().GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = view->pcList().GetNextItem(row, LVNI_SELECTED))
        chosen.push_back(view->pcList().GetItemFileName(row));
    EXPECT_EQ(chosen, std::vector<std::u16string>{u"city.avi"});
    EXPECT_FALSE(view->previewPicture()->pixmap().isNull());
}

TEST_F(VideoLibraryViewTest, DropsOnTheStripFollowTheChosenTileAndStopWhenTheGridRefills)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    openGrid(root);
    EXPECT_EQ(view->stripNode(), nullptr);
    chooseTile(playlist);
    // A node added while a tile is chosen: the strip takes that tile's node.
    CFunItemInfo* fresh = descriptor->NewFunItemInfo(root, 1, u"Playlist", nullptr, nullptr, false);
    root->m_Children.AddTail(fresh);
    fresh->m_strLast = u"Trip";
    ASSERT_NE(view->SendMessage(modmsg::WM_UPDATE_OP, 2, reinterpret_cast<LPARAM>(fresh)), 0);
    EXPECT_EQ(view->stripNode(), playlist);
    EXPECT_TRUE(view->editStrip().IsDropEnabled());

    const fs::path outside = fs::path(std::getenv("VERDIGO_ROOT")) / "strip";
    fs::create_directories(outside);
    framelens::test::makeClip(outside / "extra.mp4", {});
    EXPECT_EQ(view->OnStripFilesDropped(FromPath(outside / "extra.mp4"), 0, 1), 1);
    std::u16string folder = FromPath(playlistFolder());
    std::u16string name = u"extra.mp4";
    ASSERT_TRUE(mediashelf::GetTargetFileInfo(folder, name, nullptr));
    // Taken as the import takes videos: found by a search too.
    std::vector<std::u16string> found;
    ASSERT_TRUE(mediashelf::SearchPhotoRecords(video().layout, *root, u"extra", u"", found));
    EXPECT_EQ(found.size(), 1u);

    // The grid refills: the strip is empty and takes nothing.
    openGrid(root);
    EXPECT_EQ(view->stripNode(), nullptr);
    EXPECT_FALSE(view->editStrip().IsDropEnabled());
    EXPECT_EQ(view->editStrip().GetItemCount(), 0);
    EXPECT_EQ(view->OnStripFilesDropped(FromPath(outside / "extra.mp4"), 0, 1), 0);
}

// The hidden PC list follows the chosen tile, so its thumbnails are under
// way before the tile opens; an empty tile leaves no preview behind.
TEST_F(VideoLibraryViewTest, ChoosingATileFillsTheHiddenListWithItsVideos)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    CFunItemInfo* empty = addPlaylist(u"Empty");
    openGrid(root);
    chooseTile(playlist);
    EXPECT_EQ(view->listNode(), playlist);
    EXPECT_EQ(rowNames(), (std::vector<std::u16string>{u"beach.mp4", u"broken.mp4", u"city.avi", u"gone.mp4"}));
    EXPECT_FALSE(view->pcList().IsWindowVisible());
    EXPECT_TRUE(view->grid().IsWindowVisible());
    thumbnailsArrive();
    EXPECT_FALSE(plainTile(0)) << "the thumbnails were made for the hidden list";
    // A video chosen in the hidden list gives the preview a picture...
    selectPc(0);
    ASSERT_FALSE(view->previewPicture()->pixmap().isNull());
    verdigo::test::grab(view.get(), "library-tile-chosen");

    // ...which an empty tile takes away.
    chooseTile(empty);
    EXPECT_EQ(view->listNode(), empty);
    EXPECT_EQ(view->pcList().GetItemCount(), 0);
    EXPECT_TRUE(view->previewPicture()->pixmap().isNull());
    EXPECT_TRUE(view->previewControl()->Core()->File().empty());

    // No tile chosen: the list keeps what it had, and the grid refilled
    // drops the preview too.
    chooseTile(playlist);
    selectPc(0);
    ASSERT_FALSE(view->previewPicture()->pixmap().isNull());
    verdigo::test::SelectRows(view->grid(), {});
    verdigo::test::pumpUntilIdle();
    EXPECT_EQ(view->listNode(), playlist);
    EXPECT_TRUE(view->previewPicture()->pixmap().isNull());
    chooseTile(playlist);
    selectPc(0);
    openGrid(root);
    EXPECT_TRUE(view->previewPicture()->pixmap().isNull());
}

// A view that becomes ready shows the grid of the node current then, or an
// empty grid without one.
TEST_F(VideoLibraryViewTest, TheViewOpensOnTheCurrentNodesGrid)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    const struct
    {
        const char* what;
        CFunItemInfo* current;
        std::vector<std::u16string> tiles;
    } cases[] = {
        {"the library root", root, {u"[My Videos]", u"[Downloads from Handset]", u"Holiday"}},
        {"no current node", nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view.reset();
        descriptor->SetCurItemInfo(c.current);
        view = verdigo::test::ShowMediaView<CVideoMgrViewVideo>(820, 520, TestVideoState());
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->coversPending(); }));
        EXPECT_EQ(view->viewMode(), CVideoMgrViewBase::kModeLibrary);
        EXPECT_EQ(view->gridNode(), c.current);
        std::vector<std::u16string> tiles;
        for (int row = 0; row < view->grid().GetItemCount(); ++row)
            tiles.push_back(view->grid().GetItemText(row, 0));
        EXPECT_EQ(tiles, c.tiles);
        EXPECT_TRUE(view->grid().IsWindowVisible());
    }
}

// The open command opens the chosen tile in the grid (the sidebar is asked
// to select it); it is offered only for one file chosen in the strip, and
// outside the grid it does nothing.
TEST_F(VideoLibraryViewTest, TheOpenCommandOpensTheChosenTileOnlyInTheGrid)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    descriptor->SetCurItemInfo(root);
    openGrid(root);
    EXPECT_TRUE(view->grid().widget()->hasFocus()) << "the grid shown takes the keys";
    chooseTile(playlist);
    host.asked.clear();
    view->SendMessage(WM_COMMAND, CVideoMgrViewVideo::kCmdOpenTile, 0);
    EXPECT_EQ(host.asked, (std::vector<HostCatcher::Asked>{{modmsg::WM_SELECT_TREE_ITEM, playlist}}));

    const std::u16string folder = mediashelf::GetNodeDataPath(video().layout, playlist);
    ASSERT_EQ(view->editStrip().UpdateContent(folder.c_str(), video().videoFilter.c_str(), nullptr, nullptr, 0), 0);
    const struct
    {
        const char* what;
        std::vector<int> stripRows;
        bool enabled;
    } cases[] = {
        {"nothing chosen in the strip", {}, false},
        {"one file chosen", {1}, true},
        {"two files chosen", {0, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        verdigo::test::SelectRows(view->editStrip(), c.stripRows);
        EXPECT_EQ(enabled(CVideoMgrViewVideo::kCmdOpenTile), c.enabled);
    }

    showPlaylist();
    host.asked.clear();
    view->SendMessage(WM_COMMAND, CVideoMgrViewVideo::kCmdOpenTile, 0);
    EXPECT_TRUE(host.asked.empty());
    EXPECT_EQ(view->viewMode(), CVideoMgrViewBase::kModeVideos);
}

// The tiles are spread once to the grid's width, and so are the strip's once
// it has rows, both only while the grid shows.
TEST_F(VideoLibraryViewTest, TheStripsTilesAreSpreadOnceWhenItHasRows)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    const QSize unfitted = view->editStrip().GetIconSpacing();
    const auto fillStrip = [&] {
        const std::u16string folder = mediashelf::GetNodeDataPath(video().layout, playlist);
        ASSERT_EQ(view->editStrip().UpdateContent(folder.c_str(), video().videoFilter.c_str(), nullptr, nullptr, 0), 0);
        ASSERT_EQ(view->editStrip().GetItemCount(), 4);
    };

    // Outside the grid nothing is spread.
    showPlaylist();
    fillStrip();
    view->SendMessage(WM_CXLIST_SELCHANGED, reelhouse::ids::kGrid, 0);
    EXPECT_FALSE(view->stripSpacingFitted());

    // An empty strip is not spread.
    view->editStrip().RemoveAllContent();
    openGrid(root);
    ASSERT_EQ(view->editStrip().GetItemCount(), 0);
    chooseTile(playlist);
    EXPECT_FALSE(view->stripSpacingFitted());
    EXPECT_EQ(view->editStrip().GetIconSpacing(), unfitted);

    fillStrip();
    RECT row{};
    ASSERT_TRUE(view->editStrip().GetItemRect(0, &row));
    ASSERT_GT(row.right - row.left, 0);
    view->SendMessage(WM_CXLIST_SELCHANGED, reelhouse::ids::kGrid, 0);
    EXPECT_TRUE(view->stripSpacingFitted());
    const QSize fitted(row.right - row.left + 12, row.bottom - row.top);
    EXPECT_EQ(view->editStrip().GetIconSpacing(), fitted);

    // Once a view: a later choice leaves the spacing as it is.
    view->editStrip().SetIconSpacing(unfitted.width(), unfitted.height());
    view->SendMessage(WM_CXLIST_SELCHANGED, reelhouse::ids::kGrid, 0);
    EXPECT_EQ(view->editStrip().GetIconSpacing(), unfitted);
}

// Every activation puts a list with rows in order again (the view keeps no
// row count), in the order a fill gives: names before extensions, so
// "clip.mp4" stays before "clip-2.mp4". A search's videos keep their order.
TEST_F(VideoLibraryViewTest, ActivationPutsTheListInOrderAgain)
{
    showPlaylist();
    const fs::path folder = playlistFolder();
    for (const char* name : {"clip.mp4", "clip-2.mp4"})
        std::ofstream(folder / name) << "not a video";
    view->RefreshFileList(nullptr);
    const std::vector<std::u16string> filled = rowNames();
    ASSERT_EQ(filled,
        (std::vector<std::u16string>{
            u"beach.mp4", u"broken.mp4", u"city.avi", u"clip.mp4", u"clip-2.mp4", u"gone.mp4"}));
    const auto showRows = [&](const std::vector<const char*>& names) {
        std::vector<std::u16string> paths;
        for (const char* name : names)
            paths.push_back(FromPath(folder / name));
        view->pcList().RemoveAllContent();
        view->pcList().UpdateContent(paths, 1, nullptr, nullptr);
    };
    showRows({"gone.mp4", "clip-2.mp4", "city.avi", "clip.mp4", "broken.mp4", "beach.mp4"});
    const std::vector<std::u16string> shuffled = rowNames();
    const struct
    {
        const char* what;
        BOOL activate;
        std::vector<std::u16string> rows;
    } cases[] = {
        {"deactivated", FALSE, shuffled},
        {"activated", TRUE, filled},
        {"activated again", TRUE, filled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view->OnActivateView(c.activate, c.activate ? view.get() : nullptr, c.activate ? nullptr : view.get());
        EXPECT_EQ(rowNames(), c.rows);
    }
    // The same order as the fill gives, after the list is filled again.
    view->RefreshFileList(nullptr);
    EXPECT_EQ(rowNames(), filled);

    // A search's videos keep the order the search gave them.
    view->Search(u"a");
    ASSERT_TRUE(view->searchMode());
    showRows({"city.avi", "beach.mp4"});
    view->OnActivateView(TRUE, view.get(), nullptr);
    EXPECT_EQ(rowNames(), (std::vector<std::u16string>{u"city.avi", u"beach.mp4"}));
    view->Search(u"");

    // An empty list has nothing to put in order.
    view->pcList().RemoveAllContent();
    view->OnActivateView(TRUE, view.get(), nullptr);
    EXPECT_EQ(view->pcList().GetItemCount(), 0);
}

// An import into the playlist shown makes the tiles of the names it had
// again: an imported video may stand under one of them now.
TEST_F(VideoLibraryViewTest, AnImportIntoTheListShownMakesItsTilesAgain)
{
    showPlaylist();
    descriptor->SetCurItemInfo(playlist);
    const fs::path beachCache = ThumbnailCacheFile(playlistFolder(), 138, 138, u"beach.mp4");
    ASSERT_TRUE(fs::exists(beachCache));
    // A tile of some other video in the cache.
    QImage stale(138, 138, QImage::Format_RGB32);
    stale.fill(Qt::red);
    ASSERT_TRUE(stale.save(QString::fromStdString(beachCache.string()), "JPG"));
    const fs::path outside = ToPath(video().videoDir).parent_path() / "camera";
    fs::create_directories(outside);
    framelens::test::makeClip(outside / "one.mp4", {});
    int listed = -1;
    auto watch = importFolderWhenAsked(outside, listed);
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdImport, 0);
    ASSERT_EQ(listed, 1);
    ASSERT_EQ(view->viewMode(), CVideoMgrViewBase::kModeVideos);
    thumbnailsArrive();
    const QImage remade(QString::fromStdString(beachCache.string()));
    ASSERT_FALSE(remade.isNull());
    EXPECT_NE(remade.pixelColor(remade.width() / 2, remade.height() / 2), QColor(Qt::red));
}

// While the automatic synchronisation holds the library the view's
// handlers do nothing: no node goes, no list fills, no import or search
// starts, no command is offered. Once it lets go they work again.
TEST_F(VideoLibraryViewTest, WhileTheSynchronisationHoldsTheLibraryTheViewChangesNothing)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    openGrid(root);
    // Imports go into the playlist.
    descriptor->SetCurItemInfo(playlist);
    const fs::path outside = ToPath(video().videoDir).parent_path() / "camera";
    fs::create_directories(outside);
    framelens::test::makeClip(outside / "one.mp4", {});
    int listed = -1;
    auto watch = importFolderWhenAsked(outside, listed);
    {
        const test::AutoSyncHeldElsewhere other;
        ASSERT_TRUE(other.held());
        FakeMessageBox boxes;
        EXPECT_EQ(view->SendMessage(modmsg::WM_UPDATE_OP, 3, reinterpret_cast<LPARAM>(playlist)), 0);
        EXPECT_GE(tileOf(playlist), 0);
        EXPECT_TRUE(fs::exists(playlistFolder()));
        chooseTile(playlist);
        EXPECT_EQ(view->listNode(), nullptr);
        EXPECT_EQ(view->pcList().GetItemCount(), 0);
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdImport, 0);
        verdigo::test::pumpUntilIdle();
        EXPECT_EQ(listed, -1);
        view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(u"beach"));
        EXPECT_FALSE(view->searchMode());
        EXPECT_EQ(view->viewMode(), CVideoMgrViewBase::kModeLibrary);
        CCmdUI probe(reelhouse::ids::kCmdImport);
        view->SendMessage(modmsg::WM_QUERY_CMD_UI, probe.m_nID, reinterpret_cast<LPARAM>(&probe));
        EXPECT_FALSE(probe.enabled.has_value());
    }
    EXPECT_TRUE(enabled(reelhouse::ids::kCmdImport));
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdImport, 0);
    EXPECT_EQ(listed, 1);
    openGrid(root);
    chooseTile(playlist);
    EXPECT_EQ(view->listNode(), playlist);
    view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(u"beach"));
    EXPECT_TRUE(view->searchMode());
}

TEST_F(VideoLibraryViewTest, ImportIntoASidebarNodeTakesThatNodeOnlyWhereImportIsAllowed)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    const fs::path outside = ToPath(video().videoDir).parent_path() / "camera";
    fs::create_directories(outside);
    framelens::test::makeClip(outside / "one.mp4", {});
    CFunItemInfo* folderNode
        = descriptor->NewFunItemInfo(root, mediashelf::kNodeFolder, u"Trips", nullptr, nullptr, false);
    root->m_Children.AddTail(folderNode);
    const struct
    {
        const char* what;
        CFunItemInfo* popup;
        bool imports;
    } cases[] = {
        {"a playlist", playlist, true},
        {"a folder", folderNode, false},
        {"the downloads folder", video().downloadsNode, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.popup, nullptr);
        openGrid(root);
        descriptor->SetCurItemInfo(root);
        descriptor->SetPopupItemInfo(c.popup);
        host.asked.clear();
        // Where import is not allowed no wizard shows at all.
        int listed = -1;
        std::unique_ptr<verdigo::test::ModalWatch> watch;
        if (c.imports)
            watch = importFolderWhenAsked(outside, listed);
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdImportToNode, 0);
        EXPECT_EQ(listed, c.imports ? 1 : -1);
        EXPECT_EQ(descriptor->GetPopupItemInfo(), nullptr);
        std::u16string folder = mediashelf::GetNodeDataPath(video().layout, c.popup);
        std::u16string entry = u"one.mp4";
        EXPECT_EQ(mediashelf::GetTargetFileInfo(folder, entry, nullptr), c.imports);
        if (c.imports) {
            // The sidebar is asked to show the node imported into; the one
            // current before comes back.
            EXPECT_EQ(host.asked, (std::vector<HostCatcher::Asked>{{modmsg::WM_SELECT_TREE_ITEM, c.popup}}));
            EXPECT_EQ(descriptor->GetCurItemInfo(), root);
        } else {
            EXPECT_TRUE(host.asked.empty());
        }
    }
}

// The host's sidebar opens a node only when its selection changes: an
// import into the playlist on show comes into the list all the same.
TEST_F(VideoLibraryViewTest, AnImportIntoThePlaylistOnShowListsTheNewVideos)
{
    const fs::path outside = ToPath(video().videoDir).parent_path() / "camera";
    fs::create_directories(outside);
    framelens::test::makeClip(outside / "one.mp4", {});
    showPlaylist();
    descriptor->SetCurItemInfo(playlist);
    int listed = -1;
    auto watch = importFolderWhenAsked(outside, listed);
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdImport, 0);
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(host.asked, (std::vector<HostCatcher::Asked>{{modmsg::WM_SELECT_TREE_ITEM, playlist}}));
    EXPECT_EQ(view->listNode(), playlist);
    const auto names = rowNames();
    EXPECT_EQ(view->pcList().GetItemCount(), 5);
    EXPECT_NE(std::find(names.begin(), names.end(), u"one.mp4"), names.end());
}

// The host sets the node while its sidebar menu asks the commands' states
// and forgets it when the menu closes; the chosen command, posted, comes
// after that and still acts on that node, once.
TEST_F(VideoLibraryViewTest, ASidebarMenusCommandActsOnItsNodeAfterTheMenuClosed)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    const fs::path outside = ToPath(video().videoDir).parent_path() / "camera";
    fs::create_directories(outside);
    framelens::test::makeClip(outside / "one.mp4", {});
    openGrid(root);
    descriptor->SetCurItemInfo(root);
    host.onAsk = [&](UINT message, CFunItemInfo* node) {
        if (message != modmsg::WM_RENAME_TREE_ITEM)
            return;
        node->m_strName = u"Summer";
        node->m_strLast = u"Summer";
        EXPECT_EQ(view->SendMessage(modmsg::WM_UPDATE_OP, 4, reinterpret_cast<LPARAM>(node)), 1);
    };
    const struct
    {
        const char* what;
        UINT command;
        UINT asked;
        bool wizard;
    } cases[] = {
        {"rename", reelhouse::ids::kCmdSideRename, modmsg::WM_RENAME_TREE_ITEM, false},
        {"import", reelhouse::ids::kCmdImportToNode, modmsg::WM_SELECT_TREE_ITEM, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int listed = -1;
        std::unique_ptr<verdigo::test::ModalWatch> watch;
        if (c.wizard)
            watch = importFolderWhenAsked(outside, listed);
        host.asked.clear();
        descriptor->SetPopupItemInfo(playlist);
        EXPECT_TRUE(enabled(c.command));
        descriptor->SetPopupItemInfo(nullptr);
        view->SendMessage(WM_COMMAND, c.command, 0);
        EXPECT_EQ(host.asked, (std::vector<HostCatcher::Asked>{{c.asked, playlist}}));
        host.asked.clear();
        view->SendMessage(WM_COMMAND, c.command, 0);
        EXPECT_TRUE(host.asked.empty()) << "the node serves one command";
    }
    EXPECT_EQ(std::u16string(playlist->m_strName), u"Summer");
    std::u16string folder = mediashelf::GetNodeDataPath(video().layout, playlist);
    std::u16string entry = u"one.mp4";
    EXPECT_TRUE(mediashelf::GetTargetFileInfo(folder, entry, nullptr));
}

TEST_F(VideoLibraryViewTest, RenameFromTheSidebarHandsTheLabelToTheHostForUserNodesOnly)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    openGrid(root);
    descriptor->SetCurItemInfo(root);
    // The host edits the label and answers with the new name.
    CFunItemInfo* currentWhileAsked = nullptr;
    host.onAsk = [&](UINT message, CFunItemInfo* node) {
        if (message != modmsg::WM_RENAME_TREE_ITEM)
            return;
        currentWhileAsked = descriptor->GetCurItemInfo();
        node->m_strLast = u"Summer";
        EXPECT_EQ(view->SendMessage(modmsg::WM_UPDATE_OP, 4, reinterpret_cast<LPARAM>(node)), 1);
    };
    descriptor->SetPopupItemInfo(playlist);
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdSideRename, 0);
    EXPECT_EQ(host.asked, (std::vector<HostCatcher::Asked>{{modmsg::WM_RENAME_TREE_ITEM, playlist}}));
    EXPECT_EQ(currentWhileAsked, playlist) << "the node renamed is current while the host edits it";
    EXPECT_EQ(descriptor->GetCurItemInfo(), root);
    EXPECT_EQ(descriptor->GetPopupItemInfo(), nullptr);
    EXPECT_EQ(std::u16string(playlist->m_strName), u"Summer");
    EXPECT_EQ(view->grid().GetItemText(tileOf(playlist), 0), u"Summer");

    // A system node is never handed over.
    host.asked.clear();
    CFunItemInfo* myVideos = mediashelf::ChildNodeByDir(*root, kMyVideosDir);
    ASSERT_NE(myVideos, nullptr);
    const std::u16string before = static_cast<const char16_t*>(myVideos->m_strName);
    descriptor->SetPopupItemInfo(myVideos);
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdSideRename, 0);
    EXPECT_TRUE(host.asked.empty());
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(myVideos->m_strName)), before);
}

} // namespace
} // namespace reelhouse::test

namespace reelhouse::test {
namespace {

// With the skin, a chosen plain tile is the skin's picture for its kind and
// every cover wears the skin's frame: rounded white corners over the cover.
TEST_F(VideoLibraryViewTest, TheGridDrawsItsTilesOnTheSkinsPictures)
{
    HINSTANCE skinBefore = g_hSkinInstance;
    g_hSkinInstance = LoadLibraryW(u"Lacquer");
    ASSERT_NE(g_hSkinInstance, nullptr);
    view.reset();
    view = verdigo::test::ShowMediaView<CVideoMgrViewVideo>(820, 520, TestVideoState());
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    CFunItemInfo* empty = addPlaylist(u"Empty");
    CFunItemInfo* trips = descriptor->NewFunItemInfo(root, 2, u"Trips", nullptr, nullptr, false);
    root->m_Children.AddTail(trips);
    fs::create_directories(ToPath(mediashelf::GetNodeDataPath(video().layout, trips)));
    // A cover of one colour, so the frame's corners stand out on it.
    openGrid(root);
    QImage marked(120, 120, QImage::Format_RGB32);
    marked.fill(Qt::magenta);
    ASSERT_TRUE(marked.save(QString::fromStdString(coverCache(playlist).string()), "JPEG"));
    openGrid(root);

    const auto skin = [](UINT id) {
        return compat::ui::loadModuleBitmap(g_hSkinInstance, id).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto icon = [&](CFunItemInfo* node, bool chosen) {
        return view->grid().rowIcon(tileOf(node), true, chosen).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const struct
    {
        const char* what;
        CFunItemInfo* node;
        UINT chosen;
    } plain[] = {
        {"a playlist without videos", empty, CVideoMgrViewVideo::kChosenPlaylistTile},
        {"a folder", trips, CVideoMgrViewVideo::kChosenFolderTile},
    };
    for (const auto& c : plain) {
        SCOPED_TRACE(c.what);
        const QImage ground = skin(c.chosen);
        ASSERT_EQ(ground.size(), QSize(132, 140));
        const QImage chosen = icon(c.node, true);
        // The skin's ground shows around the tile's picture.
        const QPoint aside(8, 20);
        EXPECT_NE(ground.pixelColor(aside), QColor(Qt::white));
        EXPECT_EQ(chosen.pixelColor(aside), ground.pixelColor(aside));
        EXPECT_NE(chosen, ground) << "the playlist's or folder's picture is drawn on it";
        EXPECT_EQ(icon(c.node, false).pixelColor(aside), QColor(Qt::white)) << "only the chosen tile is highlighted";
    }

    const QImage cover = icon(playlist, false);
    ASSERT_EQ(cover.size(), QSize(132, 140));
    const QColor middle = cover.pixelColor(66, 74);
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 60);
    EXPECT_EQ(cover.pixelColor(0, CVideoMgrViewVideo::kTileBand), QColor(Qt::white)) << "the frame's rounded corner";
    EXPECT_NE(cover.pixelColor(0, 74), middle) << "the frame's edge";

    chooseTile(empty);
    verdigo::test::pumpUntilIdle();
    verdigo::test::grab(view.get(), "grid-skinned");
    view.reset();
    g_hSkinInstance = skinBefore;
}

// In the grid only the grid's own double click opens the chosen tile; one
// that comes from a hidden list, or from nowhere, opens nothing.
TEST_F(VideoLibraryViewTest, ADoubleClickOpensATileOnlyFromTheGrid)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    openGrid(root);
    const auto handle
        = [](CWnd& list) { return static_cast<LPARAM>(reinterpret_cast<std::uintptr_t>(list.GetSafeHwnd())); };
    const struct
    {
        const char* what;
        LPARAM from;
        bool opens;
    } cases[] = {
        {"the PC list", handle(view->pcList()), false},
        {"the strip", handle(view->editStrip()), false},
        {"no window", 0, false},
        {"the grid", handle(view->grid()), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chooseTile(playlist);
        host.asked.clear();
        view->SendMessage(WM_CXLIST_DBLCLK, 0, c.from);
        std::vector<HostCatcher::Asked> opened;
        if (c.opens)
            opened.push_back({modmsg::WM_SELECT_TREE_ITEM, playlist});
        EXPECT_EQ(host.asked, opened);
    }
    // An empty grid opens nothing, whatever the selection says.
    view->grid().DeleteAllItems();
    host.asked.clear();
    view->SendMessage(WM_CXLIST_DBLCLK, 0, handle(view->grid()));
    EXPECT_TRUE(host.asked.empty());
}

// A layout for a width short of the view's arranges nothing at all, in any
// layer; the view's own width arranges it.
TEST_F(VideoLibraryViewTest, ALayoutNarrowerThanTheViewLeavesTheControlsAlone)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    openGrid(root);
    RECT client{};
    view->GetClientRect(&client);
    const struct
    {
        const char* what;
        int cx, cy;
        bool arranged; // the grid moved
        bool lowerArranged; // the layers below, which also want the view's height
    } cases[] = {
        {"narrower and shorter", client.right - 100, client.bottom - 60, false, false},
        {"narrower only", client.right - 1, client.bottom, false, false},
        {"the view's width, shorter", client.right, client.bottom - 60, true, false},
        {"the view's size", client.right, client.bottom, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view->LayoutControls(client.right, client.bottom);
        const QRect before = view->grid().widget()->geometry();
        // The handset list shows were anything arranged: the grid mode hides it.
        view->handsetList().ShowWindow(SW_SHOW);
        view->LayoutControls(c.cx, c.cy);
        const QRect after = view->grid().widget()->geometry();
        EXPECT_EQ(after != before, c.arranged);
        EXPECT_EQ(!view->handsetList().IsWindowVisible(), c.lowerArranged);
        if (c.arranged) {
            EXPECT_EQ(after.height(), c.cy - 3);
        }
    }
}

// Searching from the grid lists the results as My Videos' list: the list's
// node and the strip's node are My Videos; the search ended, both go.
TEST_F(VideoLibraryViewTest, SearchingFromTheGridMovesTheListAndTheStripToMyVideos)
{
    ASSERT_TRUE(mediashelf::SetPhotoRecord(*playlist, u"beach.mp4", u"", u"", 0));
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    CFunItemInfo* mine = mediashelf::ChildNodeByDir(*root, kMyVideosDir);
    ASSERT_NE(mine, nullptr);
    openGrid(root);
    const std::u16string text = u"beach";
    view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(text.c_str()));
    EXPECT_EQ(view->viewMode(), CVideoMgrViewBase::kModeVideos);
    EXPECT_EQ(view->listNode(), mine);
    EXPECT_EQ(view->stripNode(), mine);
    const std::u16string none;
    view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(none.c_str()));
    EXPECT_EQ(view->viewMode(), CVideoMgrViewBase::kModeLibrary);
    EXPECT_EQ(view->listNode(), nullptr);
    EXPECT_EQ(view->stripNode(), nullptr);

    // Only a search from the grid moves to the list: the phone's page stays.
    app.m_pMainWnd = nullptr;
    verdigo::test::ConnectPhone(*view, *descriptor, 1);
    view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(descriptor->GetHSItemInfo()));
    ASSERT_EQ(view->viewMode(), CVideoMgrViewBase::kModeHandset);
    view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(text.c_str()));
    EXPECT_EQ(view->viewMode(), CVideoMgrViewBase::kModeHandset);
    EXPECT_TRUE(view->handsetList().IsWindowVisible());
    EXPECT_EQ(view->stripNode(), nullptr);
}

// The current video taken again keeps its picture; a picture that went is
// shown again; a current row that is no video loses its picture.
TEST_F(VideoLibraryViewTest, TakingTheCurrentRowAgainKeepsOrRenewsItsPicture)
{
    host.active = descriptor.get();
    // The list tells of its selection again without any change to it.
    const auto takeAgain = [&] { view->SendMessage(WM_CXLIST_SELCHANGED, reelhouse::ids::kPcList, 0); };
    showPlaylist();
    selectPc(0);
    ASSERT_EQ(view->currentItem(), 0);
    ASSERT_FALSE(view->previewPicture()->pixmap().isNull());
    const qint64 shown = view->previewPicture()->pixmap().cacheKey();
    posted();
    takeAgain();
    EXPECT_EQ(view->previewPicture()->pixmap().cacheKey(), shown) << "the picture was not made again";
    EXPECT_EQ(posted(), u"beach.mp4");

    view->previewPicture()->setPixmap({});
    takeAgain();
    EXPECT_FALSE(view->previewPicture()->pixmap().isNull()) << "the picture that went is back";
    EXPECT_EQ(posted(), u"beach.mp4");

    // A record of a file that is no video, with a picture cached for it, as
    // a search finds it.
    std::ofstream(playlistFolder() / "notes.txt") << "no video";
    ASSERT_TRUE(mediashelf::SetPhotoRecord(*playlist, u"notes.txt", u"", u"", 0));
    const fs::path cache = ThumbnailCacheFile(playlistFolder(), 138, 138, u"notes.txt");
    fs::create_directories(cache.parent_path());
    QImage picture(80, 60, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(QString::fromStdString(cache.string()), "JPG"));
    const std::u16string text = u"notes";
    view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(text.c_str()));
    ASSERT_EQ(rowNames(), std::vector<std::u16string>{u"notes.txt"});
    verdigo::test::SelectRows(view->pcList(), {0});
    verdigo::test::pumpUntilIdle();
    ASSERT_EQ(view->currentItem(), 0);
    ASSERT_FALSE(view->previewPicture()->pixmap().isNull());
    posted();
    takeAgain();
    EXPECT_TRUE(view->previewPicture()->pixmap().isNull());
    EXPECT_EQ(posted(), u"notes.txt");
}

} // namespace
} // namespace reelhouse::test
