// The video view's edit layer and the PC list commands it routes: the hidden
// editing controls set up from the skin library (tips, pictures, the size
// selector named after the phone's picture kind, the zoom slider and its
// value, the crop window at rest, the strip of video tiles), copy and paste of videos through the desktop's clipboard,
// Set as Thumbnail handing a video to the contacts view, and the preview
// letting go of a video that is deleted while it plays.
#include "compat/commonry/MessageHelpers.h"
#include "compat/mfc/ResourceSet.h"
#include "compat/trellis/ListIconSet.h"
#include "compat/trellis/SkinScrollBar.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/ResourceImages.h"
#include "compat/win/Modules.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/MediaShelf/crop/CropView.h"
#include "modules/MediaShelf/view/FileClipboard.h"
#include "modules/Reelhouse/tests/VideoTestState.h"
#include "modules/Reelhouse/tests/support/PcVideoViewFixture.h"
#include "modules/Reelhouse/tests/support/PreviewFakes.h"
#include "reelhouse_ids.h"
#include "sdk/ModuleMessages.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QClipboard>
#include <QComboBox>
#include <QSlider>
#include <QTreeWidget>

namespace fs = std::filesystem;
using namespace reelhouse;
using namespace reelhouse::test;
using mediashelf::FromPath;
using mediashelf::ToPath;

namespace {

// The phone's video kind of the shared fixture, and picture kinds as given.
void PublishKinds(const std::vector<IMG_CAP_INFO>& pictures)
{
    commonry::CapabilityTables tables;
    VIDEO_CAP_INFO camera{};
    camera.nKind = 1;
    camera.dwFunctions = 0x8 | 0x1000 | 0x4000;
    camera.nWidth = 176;
    camera.nHeight = 144;
    camera.nTextNumber = 7;
    camera.nMaxFileSize = 100u << 20;
    tables.videos.push_back(camera);
    tables.images = pictures;
    commonry::publishCapability(ME_CAPABILITY{}, tables);
}

IMG_CAP_INFO PictureKind(std::uint32_t kind, std::uint32_t width, std::uint32_t height, std::int32_t text)
{
    IMG_CAP_INFO info{};
    info.nKind = kind;
    info.nWidth = width;
    info.nHeight = height;
    info.nTextNumber = text;
    return info;
}

// A window of the host's (a contacts view, say) that takes the video handed
// to it as a contact's picture.
class PictureCatcher : public CWndT<QWidget>
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == modmsg::WM_SET_CONTACT_THUMB) {
            handed.push_back({wParam, lParam ? std::u16string(reinterpret_cast<const char16_t*>(lParam)) : u""});
            return 0;
        }
        return CWndT<QWidget>::WindowProc(message, wParam, lParam);
    }
    std::vector<std::pair<WPARAM, std::u16string>> handed;
};

// A player that plays whatever it opens and notes whether a file was still
// there when it was stopped.
class PlayingBackend : public FakeBackend
{
public:
    PlayingBackend() { duration = 50'000'000; }
    void Stop() override
    {
        std::error_code ec;
        if (!watched.empty())
            stoppedWhileThere = stoppedWhileThere || fs::exists(watched, ec);
        FakeBackend::Stop();
    }

    fs::path watched;
    bool stoppedWhileThere = false;
};

class VideoEditLayerTest : public PcVideoViewTest
{
protected:
    void SetUp() override
    {
        m_skinBefore = g_hSkinInstance;
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr);
        PcVideoViewTest::SetUp();
        QApplication::clipboard()->clear();
    }

    void TearDown() override
    {
        QApplication::clipboard()->clear();
        PcVideoViewTest::TearDown();
        g_hSkinInstance = m_skinBefore;
    }

    // The view made again after the phone's picture kinds change.
    void showViewFor(const std::vector<IMG_CAP_INFO>& pictures)
    {
        view.reset();
        PublishKinds(pictures);
        view = verdigo::test::ShowMediaView<CVideoMgrViewVideo>(820, 520, TestVideoState());
    }

    CFunItemInfo* addPlaylist(const char16_t* name)
    {
        CFunItemInfo& root = *descriptor->GetPCItemInfo();
        CFunItemInfo* node = descriptor->NewFunItemInfo(&root, mediashelf::kNodeAlbum, name, nullptr, nullptr, false);
        root.m_Children.AddTail(node);
        fs::create_directories(ToPath(mediashelf::GetNodeDataPath(video().layout, node)) / "VIDEO.DB");
        return node;
    }

    void open(CFunItemInfo* node)
    {
        view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(node));
        verdigo::test::pumpUntilIdle();
    }

    static std::u16string skinPath(UINT id)
    {
        const compat::ImageEntry* image = g_hSkinInstance->resources->findImage(id);
        return image ? compat::utf8ToUtf16(image->path) : u"";
    }

    HINSTANCE m_skinBefore = nullptr;
};

} // namespace

TEST_F(VideoEditLayerTest, TheEditButtonsTakeTheirTipsAndPicturesFromTheSkinAndStayHidden)
{
    const struct
    {
        const char* name;
        CxSkinButton& button;
        UINT id;
        const char16_t* tip;
        int width;
    } buttons[] = {
        {"crop", view->cropButton(), reelhouse::ids::kCropButton, u"Crop", 46},
        {"done", view->doneButton(), reelhouse::ids::kDoneButton, u"Done", 46},
        {"reset", view->resetButton(), reelhouse::ids::kResetButton, u"Restore to original setting", 24},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        ASSERT_NE(b.button.widget(), nullptr);
        EXPECT_EQ(b.button.widget(), compat::ui::findControl(view->widget(), static_cast<int>(b.id)));
        EXPECT_EQ(b.button.widget()->toolTip().toStdU16String(), b.tip);
        // The picture stands for the caption the template gave.
        EXPECT_TRUE(b.button.GetWindowText().empty());
        EXPECT_EQ(b.button.GetBmpWidth(), b.width);
        EXPECT_FALSE(b.button.IsWindowVisible());
    }
    // The crop button would show crop mode as its check; it is never on.
    EXPECT_FALSE(view->cropMode());
    EXPECT_EQ(view->cropButton().GetCheck(), 0);
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCropButton, 0);
    EXPECT_FALSE(view->cropMode());
    EXPECT_FALSE(view->cropButton().IsWindowVisible());
}

TEST_F(VideoEditLayerTest, TheZoomSliderAndCropWindowAreReadyButNeverShown)
{
    QSlider* zoom = view->zoomSlider().control();
    ASSERT_NE(zoom, nullptr);
    // The skin's own cursor, and its pictures for the groove, the filled part
    // and the thumb.
    EXPECT_EQ(zoom->cursor().shape(), Qt::BitmapCursor);
    EXPECT_FALSE(zoom->cursor().pixmap().isNull());
    const QString style = zoom->styleSheet();
    for (UINT id : {3652u, 3653u, 3654u}) {
        const std::u16string path = skinPath(id);
        ASSERT_FALSE(path.empty()) << id;
        EXPECT_TRUE(style.contains(QString::fromStdU16String(path))) << id;
    }
    EXPECT_EQ(zoom->value(), 0);

    mediashelf::CropView* crop = view->cropWindow();
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(compat::ui::findControl(view->widget(), CVideoMgrViewEdit::kCropWindow), crop);
    EXPECT_FALSE(crop->cropMode());
    EXPECT_TRUE(crop->picture().isNull());
    EXPECT_FALSE(crop->isVisible());
    // A scroll reaching the view leaves the zoom as it was.
    view->SendMessage(WM_HSCROLL, 1, 0);
    EXPECT_EQ(crop->zoom(), 1.0);
}

TEST_F(VideoEditLayerTest, TheStripIsAHiddenRowOfVideoTilesOnTheSkinsPictures)
{
    CxFileListCtrl& strip = view->editStrip();
    ASSERT_NE(strip.widget(), nullptr);
    EXPECT_EQ(view->stripFilter(), QString::fromStdU16String(video().videoFilter).trimmed().toStdU16String());
    EXPECT_FALSE(view->stripFilter().empty());
    EXPECT_EQ(strip.GetBkColor(), 0xF7F7F7u);
    EXPECT_EQ(strip.GetTextBkColor(), 0xF7F7F7u);
    EXPECT_FALSE(strip.IsDragEnabled());
    EXPECT_EQ(strip.GetStyle() & LVS_TYPEMASK, static_cast<DWORD>(LVS_ICON));
    EXPECT_EQ(strip.GetIconSpacing(), QSize(120, 100));
    EXPECT_EQ(strip.iconSet().largeSize(), QSize(100, 100));
    EXPECT_EQ(strip.iconSet().smallSize(), QSize(16, 16));
    // A tile's background and its chosen background are the skin's.
    const struct
    {
        UINT id;
        bool selected;
    } tiles[] = {{1336, false}, {1421, true}};
    for (const auto& t : tiles) {
        SCOPED_TRACE(t.id);
        const compat::ImageEntry* entry = g_hSkinInstance->resources->findImage(t.id);
        ASSERT_NE(entry, nullptr);
        const QImage skin = compat::ui::loadResourcePixmap(*entry).toImage();
        const QImage tile = strip.iconSet().large(0, t.selected).toImage();
        ASSERT_FALSE(tile.isNull());
        EXPECT_EQ(tile.pixelColor(tile.width() / 2, tile.height() / 2).rgb(),
            skin.pixelColor(skin.width() / 2, skin.height() / 2).rgb());
    }
    // Both the list and the tiles over it scroll with the skin's bars.
    for (QAbstractItemView* shown : {static_cast<QAbstractItemView*>(strip.control()), strip.itemView()}) {
        auto* bar = dynamic_cast<SkinScrollBar*>(shown->horizontalScrollBar());
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->skinned());
        EXPECT_NE(dynamic_cast<SkinScrollBar*>(shown->verticalScrollBar()), nullptr);
    }
    EXPECT_FALSE(strip.IsWindowVisible());
    // The layer's font: the suite's, on the strip and the zoom texts.
    ASSERT_TRUE(view->font().isValid());
    for (QWidget* text : {strip.widget(), view->zoomCaption().widget(), view->zoomValue().widget()}) {
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->font(), view->font().font());
    }
}

TEST_F(VideoEditLayerTest, TheZoomValueFollowsTheCropWindowsZoom)
{
    mediashelf::CropView* crop = view->cropWindow();
    QSlider* zoom = view->zoomSlider().control();
    ASSERT_NE(crop, nullptr);
    ASSERT_NE(zoom, nullptr);
    const auto shown = [&] { return view->zoomValue().GetWindowText(); };
    const auto percent = [&] { return QStringLiteral("%1%").arg(crop->zoomPercent()).toStdU16String(); };
    // No picture: nothing is shown, so nothing is zoomed.
    EXPECT_EQ(shown(), u"0%");
    EXPECT_FALSE(view->zoomValue().IsWindowVisible());

    QImage picture(4000, 3000, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    crop->resize(600, 400);
    crop->setPicture(picture);
    crop->setCropMode(true);
    view->SendMessage(WM_COMMAND, reelhouse::ids::kResetButton, 0);
    const std::u16string whole = shown();
    EXPECT_EQ(whole, percent());
    zoom->setValue(60);
    EXPECT_EQ(shown(), percent());
    EXPECT_NE(shown(), whole);
    // The reset shows the whole picture again and says so.
    view->SendMessage(WM_COMMAND, reelhouse::ids::kResetButton, 0);
    EXPECT_EQ(shown(), whole);
}

TEST_F(VideoEditLayerTest, TheSizeSelectorNamesTheFirstPictureKindThePhoneShows)
{
    const std::u16string name = GetRemindMessage(ACTION_VIDEO, ACTION_BY_NUMBER, 2);
    const struct
    {
        const char* name;
        std::vector<IMG_CAP_INFO> kinds;
        int items;
        unsigned kind;
    } cases[] = {
        {"no picture kind", {}, 0, 0},
        {"only kinds without a size or not shown", {PictureKind(3, 0, 160, 2), PictureKind(4, 128, 160, -1)}, 0, 0},
        {"the first kind with a size that is shown",
            {PictureKind(3, 128, 0, 2), PictureKind(5, 128, 160, 2), PictureKind(6, 240, 320, 2)}, 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showViewFor(c.kinds);
        QComboBox* sizes = view->sizeSelector().control();
        ASSERT_NE(sizes, nullptr);
        ASSERT_EQ(sizes->count(), c.items);
        ASSERT_NE(view->cropWindow(), nullptr);
        if (c.items == 0) {
            // Nothing to cut to: the crop window's target is none.
            EXPECT_EQ(sizes->currentIndex(), -1);
            EXPECT_FALSE(mediashelf::IsCropTarget(view->cropWindow()->target()));
            continue;
        }
        const char16_t* sizesText[] = {u"128x128", u"240x320", u"320x480", u"480x800", u"480x854"};
        for (int i = 0; i < c.items; ++i) {
            EXPECT_EQ(sizes->itemText(i).toStdU16String(), std::u16string(sizesText[i]) + u" : " + name) << i;
            EXPECT_EQ(sizes->itemData(i).toUInt(), c.kind) << i;
        }
        EXPECT_EQ(sizes->currentIndex(), 0);
        EXPECT_EQ(view->cropWindow()->target().width, 128);
        EXPECT_EQ(view->cropWindow()->target().height, 128);
        // Another size chosen: the crop window takes it.
        sizes->setCurrentIndex(1);
        EXPECT_EQ(view->cropWindow()->target().width, 240);
        EXPECT_EQ(view->cropWindow()->target().height, 320);
        EXPECT_FALSE(sizes->isVisible());
    }
}

TEST_F(VideoEditLayerTest, LoadingTheSkinLayoutPutsTheLayerBackAtRest)
{
    view->SetStripNode(playlist);
    view->LoadSkinLayout();
    EXPECT_EQ(view->stripNode(), nullptr);
    EXPECT_EQ(view->stripThumbnailSize(), QSize(100, 100));
    EXPECT_FALSE(view->cropMode());
    // With no node the strip takes no drop.
    EXPECT_EQ(view->OnStripFilesDropped(FromPath(ToPath(video().videoDir) / "beach.mp4"), 0, 1), 0);
}

TEST_F(VideoEditLayerTest, CopiedVideosPasteIntoAnotherPlaylistAsLinksToTheVideos)
{
    showPlaylist();
    // beach and city are there; gone's video was deleted outside.
    selectRows({0, 2, 3});
    view->SendMessage(WM_COMMAND, CVideoMgrViewEdit::kCmdCopy, 0);
    const fs::path mine = ToPath(video().videoDir);
    // The videos themselves go, not the playlist's link entries.
    EXPECT_EQ(mediashelf::FilesOnClipboard(),
        (std::vector<std::u16string>{FromPath(mine / "beach.mp4"), FromPath(mine / "city.avi")}));

    CFunItemInfo* trip = addPlaylist(u"Trip");
    open(trip);
    ASSERT_EQ(view->viewMode(), CVideoMgrViewBase::kModeVideos);
    view->SendMessage(WM_COMMAND, CVideoMgrViewEdit::kCmdPaste, 0);
    EXPECT_EQ(rowNames(), (std::vector<std::u16string>{u"beach.mp4", u"city.avi"}));
    const fs::path tripFolder = ToPath(mediashelf::GetNodeDataPath(video().layout, trip));
    for (const char16_t* name : {u"beach.mp4", u"city.avi"}) {
        std::u16string folder = FromPath(tripFolder), file = name;
        ASSERT_TRUE(mediashelf::GetTargetFileInfo(folder, file, nullptr)) << (tripFolder / ToPath(name)).string();
        EXPECT_EQ(ToPath(folder) / ToPath(file), mine / ToPath(name));
    }
    // The videos stay whole where the user keeps them, and nothing is left
    // half made beside the entries.
    EXPECT_EQ(pcFileBytes(mine / "beach.mp4").size(), fs::file_size(mine / "beach.mp4"));
    for (const auto& entry : fs::directory_iterator(tripFolder))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
    verdigo::test::grab(view.get(), "pasted-videos");

    // Pasted again: the playlist has them, nothing twice.
    view->SendMessage(WM_COMMAND, CVideoMgrViewEdit::kCmdPaste, 0);
    EXPECT_EQ(rowNames(), (std::vector<std::u16string>{u"beach.mp4", u"city.avi"}));
}

TEST_F(VideoEditLayerTest, APasteIsRefusedWholeWhereADropWouldBe)
{
    const fs::path outside = fs::path(std::getenv("VERDIGO_ROOT")) / "outside";
    fs::create_directories(outside / "a folder.mp4");
    framelens::test::makeClip(outside / "new.3gp", {});
    std::ofstream(outside / "notes.txt") << "no video";
    CFunItemInfo* downloaded
        = descriptor->NewFunItemInfo(video().downloadsNode, mediashelf::kNodeAlbum, u"Camera", nullptr, nullptr, false);
    video().downloadsNode->m_Children.AddTail(downloaded);
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    const struct
    {
        const char* name;
        std::vector<fs::path> clipboard;
        CFunItemInfo* node;
    } cases[] = {
        {"a video beside a text file", {outside / "new.3gp", outside / "notes.txt"}, playlist},
        {"a folder named like a video", {outside / "a folder.mp4"}, playlist},
        {"a video that is not there", {outside / "missing.mp4"}, playlist},
        {"a downloaded folder's playlist", {outside / "new.3gp"}, downloaded},
        {"the library, which lists no files", {outside / "new.3gp"}, root},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::u16string> paths;
        for (const auto& path : c.clipboard)
            paths.push_back(FromPath(path));
        mediashelf::CopyFilesToClipboard(paths);
        open(c.node);
        const fs::path folder = ToPath(mediashelf::GetNodeDataPath(video().layout, c.node));
        view->SendMessage(WM_COMMAND, CVideoMgrViewEdit::kCmdPaste, 0);
        EXPECT_FALSE(fs::exists(folder / "new.3gp"));
        EXPECT_FALSE(fs::exists(folder / "notes.txt"));
    }
    // Copy outside the video list leaves the clipboard as it was.
    const auto before = mediashelf::FilesOnClipboard();
    open(root);
    view->SendMessage(WM_COMMAND, CVideoMgrViewEdit::kCmdCopy, 0);
    EXPECT_EQ(mediashelf::FilesOnClipboard(), before);
}

TEST_F(VideoEditLayerTest, SetAsThumbnailHandsTheFirstChosenVideoToTheHostsWindows)
{
    PictureCatcher host;
    host.SendCreate();
    // The contacts view sits deeper than the main window's own children.
    QWidget pane(host.widget());
    PictureCatcher contacts;
    contacts.SendCreate();
    contacts.widget()->setParent(&pane);
    CWinApp app;
    app.m_pMainWnd = &host;
    showPlaylist();
    const fs::path mine = ToPath(video().videoDir);
    const struct
    {
        const char* name;
        std::vector<int> rows;
        UINT command;
        std::vector<std::u16string> handed;
    } cases[] = {
        {"one link entry from the menu", {0}, reelhouse::ids::kCmdMenuSetThumbnail, {FromPath(mine / "beach.mp4")}},
        {"several: the first", {2, 0}, CVideoMgrViewPhoto::kCmdSetThumbnail, {FromPath(mine / "beach.mp4")}},
        {"a video kept in the playlist itself", {1}, CVideoMgrViewPhoto::kCmdSetThumbnail,
            {FromPath(playlistFolder() / "broken.mp4")}},
        {"none chosen", {}, CVideoMgrViewPhoto::kCmdSetThumbnail, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        contacts.handed.clear();
        selectRows(c.rows);
        view->SendMessage(WM_COMMAND, c.command, 0);
        std::vector<std::u16string> handed;
        for (const auto& [wParam, path] : contacts.handed) {
            EXPECT_EQ(wParam, 100u);
            handed.push_back(path);
        }
        EXPECT_EQ(handed, c.handed);
    }
    app.m_pMainWnd = nullptr;
}

TEST_F(VideoEditLayerTest, DeletingTheVideoThePreviewPlaysStopsItFirst)
{
    showPlaylist();
    const struct
    {
        const char* name;
        bool pause;
    } cases[] = {
        {"playing", false},
        {"paused", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh playlist entry for beach each time.
        mediashelf::SetTargetFileInfo(
            FromPath(playlistFolder() / "beach.mp4"), FromPath(ToPath(video().videoDir) / "beach.mp4"));
        view->RefreshFileList(nullptr);
        ASSERT_EQ(view->pcList().GetItemText(0, 0), u"beach.mp4");
        auto owned = std::make_unique<PlayingBackend>();
        PlayingBackend& player = *owned;
        view->previewControl()->SetBackend(std::move(owned));
        selectPc(0);
        view->previewControl()->OnButtonPlay();
        ASSERT_TRUE(view->previewControl()->IsPlaying());
        ASSERT_EQ(player.opened, FromPath(ToPath(video().videoDir) / "beach.mp4"));
        if (c.pause) {
            view->previewControl()->OnButtonPlay();
            ASSERT_TRUE(view->previewControl()->IsPaused());
        }
        player.watched = playlistFolder() / "beach.mp4";

        verdigo::test::FakeMessageBox boxes({IDYES});
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdMenuDelete, 0);
        ASSERT_FALSE(fs::exists(playlistFolder() / "beach.mp4"));
        // The player let go while the entry was still there.
        EXPECT_TRUE(player.stoppedWhileThere);
        EXPECT_FALSE(view->previewControl()->IsPlaying() || view->previewControl()->IsPaused());
        EXPECT_TRUE(view->previewPicture()->pixmap().isNull());
        EXPECT_TRUE(view->previewControl()->Core()->File().empty());
        // The video itself stays.
        EXPECT_TRUE(fs::exists(ToPath(video().videoDir) / "beach.mp4"));
    }
}
