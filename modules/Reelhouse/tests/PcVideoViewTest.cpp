// The PC layer of the video view: a playlist's videos with thumbnails (a
// video whose file is gone shows faded, a broken one plainly), the selected
// video in the preview picture and handed to the preview control, going on
// to the next row at the end of a video, and uploads of the selected videos
// into the phone folder shown last, compared on the phone. Grabs under
// artifacts.
#include "compat/commonry/HostServices.h"
#include "compat/commonry/ResourceLoader.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/CWinApp.h"
#include "compat/win/Modules.h"
#include "compat/win/TextCodec.h"
#include "modules/MediaShelf/CFileCopyDlg.h"
#include "modules/MediaShelf/CTransferProgressDlg.h"
#include "modules/MediaShelf/dialogs/NameDialogs.h"
#include "modules/MediaShelf/view/PhotoTile.h"
#include "modules/Reelhouse/preview/PreviewRules.h"
#include "modules/Reelhouse/preview/SkinPictureStatic.h"
#include "modules/Reelhouse/tests/VideoTestState.h"
#include "modules/Reelhouse/tests/support/AutoSyncHeld.h"
#include "modules/Reelhouse/tests/support/PcVideoViewFixture.h"
#include "modules/Reelhouse/tests/support/PreviewFakes.h"
#include "reelhouse_ids.h"
#include "sdk/ModuleMessages.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace fs = std::filesystem;
using namespace reelhouse;
using mediashelf::FromPath;
using mediashelf::ToPath;
using reelhouse::test::FakeRelay;
using verdigo::test::FakeMessageBox;

using namespace reelhouse::test;

// The names come in order, and that fixes the row numbers used by the tests below: 0 beach.mp4, 1
// broken.mp4, 2 city.avi, 3 gone.mp4. A change to the fixture's videos or to the list's order
// shifts the numbers they pass to selectPc and selectRows.
TEST_F(PcVideoViewTest, APlaylistShowsItsVideosAndTheSelectedOneInThePreview)
{
    showPlaylist();
    EXPECT_EQ(view->pcList().GetItemText(0, 0), u"beach.mp4");
    EXPECT_EQ(view->pcList().GetItemText(1, 0), u"broken.mp4");
    EXPECT_EQ(view->pcList().GetItemText(3, 0), u"gone.mp4");
    // Every row has a tile; the thumbnails were cached once.
    for (int row = 0; row < 4; ++row)
        EXPECT_FALSE(view->pcList().control()->topLevelItem(row)->icon(0).isNull()) << row;
    // A row stands for an entry in the playlist's own folder, but its source is the video the
    // entry names, in the user's video folder. Playing, copying and uploading go by this path.
    EXPECT_EQ(view->RowSource(0), FromPath(ToPath(video().videoDir) / "beach.mp4"));

    // The good video is chosen before the broken one, so that a picture is there to be cleared.
    // With the broken one first, an empty preview would prove nothing.
    selectPc(0);
    ASSERT_NE(view->previewPicture(), nullptr);
    EXPECT_FALSE(view->previewPicture()->pixmap().isNull());
    ASSERT_NE(view->previewControl()->Core(), nullptr);
    verdigo::test::grab(view.get(), "playlist");

    // A broken video shows no picture; the preview is cleared, not stale.
    selectPc(1);
    EXPECT_TRUE(view->previewPicture()->pixmap().isNull());
}

// With the skin, Upload is the skin's picture at the function buttons'
// place on the right of the header band, named by its tip.
TEST_F(PcVideoViewTest, TheUploadButtonIsTheSkinsPictureAtTheFunctionButtonsPlace)
{
    // The skin handle is a global that views read, so its value is kept here and put back at the
    // end, after the view made with the skin is gone.
    HINSTANCE skinBefore = g_hSkinInstance;
    g_hSkinInstance = LoadLibraryW(u"Lacquer");
    ASSERT_NE(g_hSkinInstance, nullptr);
    // Filled in the order of the names below, X, Y, W, H, which is also the order the structured
    // binding takes them apart in further down.
    std::array<std::int32_t, 4> place{};
    const char* names[] = {"AppSkinFuncBtn_X", "AppSkinFuncBtn_Y", "AppSkinFuncBtn_W", "AppSkinFuncBtn_H"};
    for (std::size_t i = 0; i < place.size(); ++i)
        ASSERT_TRUE(ReadSkinConst(g_hSkinInstance, names[i], place[i])) << names[i];
    // The fixture's view was made without the skin, so a new one is needed. The reset comes first
    // because a plain assignment would build the second view while the first is still alive.
    view.reset();
    view = verdigo::test::ShowMediaView<CVideoMgrViewVideo>(820, 520, TestVideoState());
    showPlaylist();

    const auto [x, y, w, h] = place;
    CxSkinButton& upload = view->uploadButton();
    ASSERT_NE(upload.widget(), nullptr);
    // The picture carries the button's meaning, so the window text must stay empty or it would be
    // drawn over the skin. The tip is what names the button.
    EXPECT_TRUE(upload.GetWindowText().empty());
    EXPECT_EQ(upload.widget()->toolTip().toStdU16String(), u"Upload to Handset");
    EXPECT_EQ(upload.GetBmpWidth(), 46);
    // The skin's X counts from the right edge of the 820 wide view to the button's right edge, not
    // from the left. With X 10 and W 46, for instance, the left edge would be 820 - 46 - 10 = 764.
    EXPECT_EQ(upload.widget()->geometry(), QRect(820 - w - x, y, w, h));
    EXPECT_TRUE(upload.IsWindowVisible());
    verdigo::test::grab(view.get(), "playlist-skinned");
    view.reset();
    g_hSkinInstance = skinBefore;
}

// A grab may take its whole bound: the list's thumbnails and the preview's
// picture are made on a worker, and the list shows plain tiles meanwhile.
TEST_F(PcVideoViewTest, ListThumbnailsAreMadeOffTheWindowsThreadAndComeAfter)
{
    {
        // Held until the end of this block, so the worker cannot finish a grab while the checks
        // inside run. The block's closing brace lets it go.
        reelhouse::test::HeldMediaLock grabInProgress;
        // Operation 1 shows the node given in lParam. It is sent directly here, and the wait for
        // the thumbnails is a step of its own after the block, because waiting while the lock is
        // held could not succeed.
        view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(playlist));
        ASSERT_EQ(view->pcList().GetItemCount(), 4);
        selectPc(0);
        // Several ticks of the window's own timer: its thread is free.
        int ticks = 0;
        // A timer with interval 0 fires each time the event loop comes round. Three ticks
        // therefore mean the window's thread got back to its loop and is not stuck behind the held
        // lock. The counter is declared before the timer, so it outlives the callback that refers
        // to it.
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(0);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return ticks >= 3; }));
        EXPECT_TRUE(view->pcThumbnailsPending());
        // The expected value is true for rows 0 to 2 and false for row 3: a video that is gone
        // needs no frame, so its faded tile does not wait for the worker.
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(plainTile(row), row != 3) << row << ": the faded tile of a gone video shows at once";
        EXPECT_TRUE(view->previewPicture()->pixmap().isNull());
        // No cache file yet either, which shows that the grab itself is still to come and not just
        // its display.
        EXPECT_FALSE(fs::exists(ThumbnailCacheFile(playlistFolder(), 138, 138, u"beach.mp4")));
    }
    // This has to stand after the block above, once the lock is free, since the worker needs it to
    // make the pictures waited for here.
    thumbnailsArrive();
    // Row 3 is left out because its tile was final from the start. Row 1 keeps a plain tile, yet a
    // cache file is expected for it as well as for rows 0 and 2.
    const struct
    {
        int row;
        bool picture;
    } rows[] = {{0, true}, {1, false}, {2, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(compat::utf16ToUtf8(view->pcList().GetItemFileName(r.row)));
        EXPECT_EQ(!plainTile(r.row), r.picture);
        // The broken video gets a file too, so that a later showing can tell "tried, no picture"
        // from "not tried yet".
        EXPECT_EQ(
            fs::exists(ThumbnailCacheFile(playlistFolder(), 138, 138, view->pcList().GetItemFileName(r.row))), true)
            << "a picture, or the marker of a video that gives none";
    }
    // The chosen row's picture came too.
    EXPECT_FALSE(view->previewPicture()->pixmap().isNull());
    verdigo::test::grab(view.get(), "playlist-thumbnails-after");
}

// While the preview control plays or pauses, the preview picture shows the
// skin's "playing" picture; once it stops, the selected video's thumbnail
// again. The control under it wears the skin's buttons and speaker.
TEST_F(PcVideoViewTest, ThePreviewPictureShowsPlayingWhileTheVideoPlays)
{
    // A local, while the view is a member of the fixture and would live longer. That is why the
    // test ends with view.reset(): the view must be gone before the skin is.
    test::SkinLibrary skin;
    ASSERT_NE(g_hSkinInstance, nullptr);
    view.reset();
    view = verdigo::test::ShowMediaView<CVideoMgrViewVideo>(820, 520, TestVideoState());
    showPlaylist();
    selectPc(0);
    CiControlCenter* control = view->previewControl();
    QLabel* picture = view->previewPicture();
    // Kept before any play starts, to tell later that the same thumbnail came back and not just
    // some picture.
    const QImage thumbnail = picture->pixmap().toImage();
    ASSERT_FALSE(thumbnail.isNull());
    // Both sides of the comparison are brought to RGB32, because two images of different formats
    // compare as unequal even when they look the same.
    const QImage playing = compat::ui::loadImage(3713).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(playing.isNull());
    EXPECT_TRUE(control->HasBackground());
    EXPECT_TRUE(control->HasSpeaker());
    auto shown = [&] { return picture->pixmap().toImage().convertToFormat(QImage::Format_RGB32); };

    // The fake player stands in for a real one, so the steps depend neither on codecs nor on time
    // passing. The control takes it over with the move.
    auto owned = std::make_unique<test::FakeBackend>();
    owned->duration = 30 * 10'000'000LL;
    control->SetBackend(std::move(owned));
    // The steps run in order on one control, each starting where the one before ended. The first
    // click plays and the button turns to its pause skin, the second click on the same button
    // pauses and brings the play skin back, and the stop ends the preview.
    const struct
    {
        const char* name;
        std::function<void()> act;
        bool showsPlaying;
        UINT skin;
    } steps[] = {
        {"play", [&] { control->Button(kPlayButtonId)->control()->click(); }, true, kPauseSkin},
        // A pause tells the view nothing: the picture stays.
        {"pause", [&] { control->Button(kPlayButtonId)->control()->click(); }, true, kPlaySkin},
        {"stop", [&] { view->StopPreview(); }, false, kPlaySkin},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(shown() == playing, step.showsPlaying);
        EXPECT_EQ(control->PlayButtonSkin(), step.skin);
        // True for the first step alone: after the pause the picture still shows but the button
        // wears the play skin, and after the stop showsPlaying is false.
        if (step.showsPlaying && step.skin == kPauseSkin)
            verdigo::test::grab(view.get(), "playing");
    }
    EXPECT_EQ(shown(), thumbnail.convertToFormat(QImage::Format_RGB32)) << "the selected video's thumbnail again";
    view.reset();
}

// While a clip plays, nothing of its still picture shows around the video:
// outside the video's place the preview picture is its skinned ground alone,
// also with a player that starts only after it has loaded the file, when the
// view first hears of the play before the player runs.
TEST_F(PcVideoViewTest, WhileAClipPlaysNoStillPictureShowsAroundTheVideo)
{
    test::SkinLibrary skin;
    view.reset();
    view = verdigo::test::ShowMediaView<CVideoMgrViewVideo>(820, 520, TestVideoState());
    showPlaylist();
    selectPc(0);
    CiControlCenter* control = view->previewControl();
    QLabel* picture = view->previewPicture();
    ASSERT_FALSE(picture->pixmap().isNull());
    // The ground as the picture draws it under a picture that covers
    // nothing, in the same place: the ground's keyed-out pixels show what is
    // behind.
    auto* bare = new CSkinPictureStatic(view.get());
    // The same ground picture is expected behind the real preview picture. If the view's ground is
    // changed, this number has to change with it, or each pixel of the new ground counts as a
    // leftover of the still picture.
    bare->SetBackgroundBitmap(3742);
    // One transparent pixel counts as a picture being set but paints nothing, so the control takes
    // the way it takes with a picture and still leaves the ground alone to be seen.
    QPixmap nothing(1, 1);
    nothing.fill(Qt::transparent);
    bare->setPixmap(nothing);
    bare->setGeometry(picture->geometry());
    const QImage ground = bare->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // It is a child of the view and would otherwise stay there until the view goes, lying at the
    // same place as the real picture.
    delete bare;
    // The place is worked out in the picture's own coordinates, starting at 0,0, since the grabs
    // below are of the picture alone. A RECT's right and bottom lie just outside it, so the
    // differences are the size: left 10 and right 110 give a width of 100, covering 10 to 109.
    const RECT place = CentredVideoRect({0, 0, picture->width(), picture->height()});
    const QRect video(place.left, place.top, place.right - place.left, place.bottom - place.top);
    // Pixels outside the video's place that are not the ground.
    auto stillPixels = [&](const QImage& shown) {
        // Pixels inside the video's place are passed over, as the video covers them during a play.
        // The pixel by pixel comparison relies on both images having the same size, which holds
        // because the bare control was given the picture's geometry.
        int count = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (!video.contains(x, y) && shown.pixel(x, y) != ground.pixel(x, y))
                    ++count;
        return count;
    };
    // Serves twice: it must differ from the ground outside the video's place, or the zero expected
    // during the play would hold without the view doing anything, and it is the image expected
    // back after each stop.
    const QImage before = picture->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_GT(stillPixels(before), 0) << "the thumbnail before the play reaches beyond the video's place";

    const struct
    {
        const char* name;
        bool startsWhenLoaded;
    } players[] = {{"a player that runs at once", false}, {"a player that starts once it has loaded", true}};
    // Both players run on the same view and control. The stop at the end of each round brings the
    // thumbnail back, so the second round starts from the same picture as the first.
    for (const auto& p : players) {
        SCOPED_TRACE(p.name);
        auto owned = std::make_unique<test::FakeBackend>();
        owned->startsWhenLoaded = p.startsWhenLoaded;
        // Kept because the control owns the player after the move and the test still has to change
        // its status. The pointer is good until the next round sets another backend.
        test::FakeBackend* player = owned.get();
        control->SetBackend(std::move(owned));
        control->Button(kPlayButtonId)->control()->click();
        // The control's state says playing right after the click in both cases, also when the
        // player has not begun. IsPlaying below tells whether the player really runs, and the two
        // differ for the late starter.
        ASSERT_EQ(control->State(), PLAY_ST_PLAYING);
        if (p.startsWhenLoaded) {
            EXPECT_FALSE(control->IsPlaying());
            // The late start is played by hand: first the fake's status changes, then the message
            // tells the control of it. The other way round, a control that asks the player on
            // getting the message would still find the old status.
            player->status = kBackendPlaying;
            control->SendMessage(0x702, kBackendPlaying, 0);
        }
        ASSERT_TRUE(control->IsPlaying());
        // Taken after the late start too, since that is when a view that reacted just to the first
        // news of the play could have put the still picture back.
        const QImage shown = picture->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(stillPixels(shown), 0);
        verdigo::test::grab(picture, p.startsWhenLoaded ? "playing-started-late" : "playing-at-once");
        view->StopPreview();
        EXPECT_EQ(picture->grab().toImage().convertToFormat(QImage::Format_RGB32), before)
            << "the thumbnail again once stopped";
    }
    view.reset();
}

// The preview's play, next and previous buttons follow the selection and
// the preview on the frame's idle pass and the Upload button's check: next
// and previous only while a video plays and where there is a row to go to,
// nothing for more than one row.
TEST_F(PcVideoViewTest, ThePreviewsButtonsFollowTheSelectionAndThePlay)
{
    showPlaylist();
    // The last row's video back, so that it can play too.
    std::ofstream(ToPath(video().videoDir) / "gone.mp4") << "back again";
    // The fake player does not mind that the file written above holds plain text, so the last row
    // can be "played" without a real clip.
    CiControlCenter* control = view->previewControl();
    control->SetBackend(std::make_unique<test::FakeBackend>());
    // Next needs a row below and previous a row above: with four rows, playing row 0 gives next
    // alone, row 1 both, row 3 previous alone. Play stays enabled with nothing selected and goes
    // off with two rows. The idle column mixes the two ways the buttons are brought up to date, so
    // that both are seen with and without a play.
    const struct
    {
        const char* name;
        std::vector<int> rows;
        bool playing;
        bool idle; // else the Upload button's check
        bool play, next, previous;
    } cases[] = {
        {"nothing selected", {}, false, true, true, false, false},
        {"the first row", {0}, false, false, true, false, false},
        {"a middle row", {1}, false, true, true, false, false},
        {"the first row playing", {0}, true, true, true, true, false},
        {"a middle row playing", {1}, true, false, true, true, true},
        {"the last row playing", {3}, true, true, true, false, true},
        {"two rows", {0, 1}, false, false, false, false, false},
        {"one row again", {2}, false, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left a play running, and the cases with playing set to false
        // need a stopped control before their rows are chosen.
        view->StopPreview();
        if (c.rows.size() == 1)
            selectPc(c.rows.front());
        else
            selectRows(c.rows);
        if (c.playing) {
            control->OnButtonPlay();
            ASSERT_TRUE(control->IsPlaying());
        }
        // Either way the buttons are set as a side effect. The answer of enabled() is dropped on
        // purpose: asking for the Upload button's state is what makes the view look at the
        // preview's buttons as well.
        if (c.idle)
            view->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
        else
            enabled(reelhouse::ids::kUploadButton);
        EXPECT_EQ(control->Button(kPlayButtonId)->IsWindowEnabled(), c.play);
        EXPECT_EQ(control->Button(kNextButtonId)->IsWindowEnabled(), c.next);
        EXPECT_EQ(control->Button(kPreviousButtonId)->IsWindowEnabled(), c.previous);
    }
    view->StopPreview();
}

// The preview asks for another video with WM_PREVIEW_NEXT: wParam 0 means the next one, 1 the
// previous one, and lParam points to the item that was playing. The view answers by moving the
// list's selection.
TEST_F(PcVideoViewTest, TheEndOfAVideoMovesToTheNextRowAndPreviousStopsAtTheFirst)
{
    showPlaylist();
    selectPc(0);
    // The cases build on each other, starting from row 0: next goes to row 1, previous back to row
    // 0, and a second previous has nowhere to go and stays at row 0.
    const struct
    {
        const char* name;
        int previous;
        int expectedRow;
    } cases[] = {
        {"next", 0, 1},
        {"previous", 1, 0},
        {"previous on the first row", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The item names the video of the row selected now, as the preview would after playing it.
        // It may be a local because SendMessage returns only after the view has handled the
        // message.
        PreviewItem item{u"Holiday", u"", view->RowSource(view->pcList().GetNextItem(-1, LVNI_SELECTED))};
        view->SendMessage(WM_PREVIEW_NEXT, static_cast<WPARAM>(c.previous), reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(view->pcList().GetNextItem(-1, LVNI_SELECTED), c.expectedRow);
    }
    view->StopPreview();
}

// The phone folder is shown first and the playlist after it. The upload has no target of its own,
// so it relies on the view remembering that folder when the page changes to the PC's videos.
TEST_F(PcVideoViewTest, SelectedVideosGoToThePhoneFolderShownLast)
{
    verdigo::test::ConnectPhone(*view, *descriptor, 1);
    view->SendMessage(
        modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(descriptor->GetHSItemInfo()->m_Children.GetItem(0)));
    ASSERT_EQ(view->viewMode(), CVideoMgrViewBase::kModeHandset);
    showPlaylist();
    // Rows 0 and 2 are beach.mp4 and city.avi, the two that can be read as videos. The gap between
    // them also shows that the selection is walked row by row and not taken as a range.
    for (int row : {0, 2})
        view->pcList().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    // Gives the answer to the one box expected and records its text. It has to be in place before
    // the command, which shows the box while it is being handled.
    FakeMessageBox boxes({IDOK});
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdUpload, 0);
    // The relay is stopped before its folders are read, so the checks look at what it received and
    // not at something still changing.
    relay.Stop();
    ASSERT_EQ(relay.folders[0].videos.size(), 2u);
    // The uploads arrive in row order, and the bytes are compared with the source videos, not with
    // the small entries in the playlist's folder.
    EXPECT_EQ(relay.folders[0].videos[0].name, u"beach.mp4");
    EXPECT_EQ(relay.folders[0].videos[0].bytes, pcFileBytes(ToPath(video().videoDir) / "beach.mp4"));
    EXPECT_EQ(relay.folders[0].videos[1].name, u"city.avi");
    EXPECT_EQ(relay.folders[0].videos[1].bytes, pcFileBytes(ToPath(video().videoDir) / "city.avi"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Upload to handset successfully!");
    // -1 is the value for no upload under way. A count left standing here would mean that the run
    // was not closed.
    EXPECT_EQ(view->PendingUploads(), -1);
}

// Showing a PC node with children switches the view to the grid, and opening one of them switches
// it to the video list. Just one of the two lists may be visible at a time.
TEST_F(PcVideoViewTest, TheLibraryGridShowsTheNodesChildrenAndOpensOne)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(root));
    ASSERT_EQ(view->viewMode(), CVideoMgrViewBase::kModeLibrary);
    ASSERT_EQ(view->grid().GetItemCount(), 3);
    // My Videos is shown in brackets while the user's own playlist is shown by its bare name, so
    // the grid's text cannot be used as the node's name.
    EXPECT_EQ(view->grid().GetItemText(0, 0), u"[My Videos]");
    EXPECT_EQ(view->grid().GetItemText(2, 0), u"Holiday");
    EXPECT_TRUE(view->grid().IsWindowVisible());
    EXPECT_FALSE(view->pcList().IsWindowVisible());
    verdigo::test::grab(view.get(), "library");

    // The double click message carries the list's window but no item, so the view can learn what
    // to open from the selection alone. Item 2 is the Holiday playlist.
    view->grid().SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    // As the grid tells it: the list's own window comes with the click.
    view->SendMessage(
        WM_CXLIST_DBLCLK, 0, static_cast<LPARAM>(reinterpret_cast<std::uintptr_t>(view->grid().GetSafeHwnd())));
    EXPECT_EQ(view->viewMode(), CVideoMgrViewBase::kModeVideos);
    EXPECT_EQ(view->listNode(), playlist);
    EXPECT_EQ(view->pcList().GetItemCount(), 4);
    EXPECT_FALSE(view->grid().IsWindowVisible());
}

// An entry of a playlist is a file in the playlist's folder that names a video kept elsewhere.
// Deleting removes the entry and its cached thumbnail and must leave the video itself.
TEST_F(PcVideoViewTest, DeleteAsksThenTakesOnlyTheEntriesAndTheirThumbnails)
{
    showPlaylist();
    const fs::path beachCache = ThumbnailCacheFile(playlistFolder(), 138, 138, u"beach.mp4");
    // The cached thumbnail has to exist beforehand, or its absence at the end would say nothing
    // about the delete.
    ASSERT_TRUE(fs::exists(beachCache));
    selectRows({0, 1});
    {
        // The block ends this set of answers before the next one is made, so the "No" cannot be
        // taken for the second question.
        FakeMessageBox boxes({IDNO});
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdMenuDelete, 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Are you sure you want to delete the selected file(s)?");
    }
    EXPECT_EQ(view->pcList().GetItemCount(), 4);

    FakeMessageBox boxes({IDYES});
    // The first question came from the context menu's command and this one comes from the
    // toolbar's. Both must lead to the same delete.
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDeleteVideo, 0);
    EXPECT_EQ(rowNames(), (std::vector<std::u16string>{u"city.avi", u"gone.mp4"}));
    EXPECT_FALSE(fs::exists(playlistFolder() / "beach.mp4"));
    EXPECT_FALSE(fs::exists(playlistFolder() / "broken.mp4"));
    EXPECT_FALSE(fs::exists(beachCache));
    // The video a link entry named stays where the user keeps it.
    EXPECT_TRUE(fs::exists(ToPath(video().videoDir) / "beach.mp4"));
}

// The way a person renames a video of a playlist: F2 on its row, a new
// name, Enter. The entry takes the name and the search finds it under it;
// the video it names stays where the user keeps it, and a name another
// entry has is refused.
TEST_F(PcVideoViewTest, AVideosNameIsEditedInItsRow)
{
    // The search goes by the records in the playlist's store, not by the files in its folder.
    // Without a record the search at the end could not show that the rename reached the store as
    // well.
    ASSERT_TRUE(mediashelf::SetPhotoRecord(*playlist, u"beach.mp4", u"", u"", 0));
    showPlaylist();
    // The second case starts from the result of the first: the entry is already sea.mp4, the name
    // city.avi is taken, and the rows expected are therefore the same four as before.
    const struct
    {
        const char* name;
        QString typed;
        std::vector<std::u16string> rows;
    } cases[] = {
        {"a free name", QStringLiteral("sea.mp4"), {u"broken.mp4", u"city.avi", u"gone.mp4", u"sea.mp4"}},
        {"the name of another entry", QStringLiteral("city.avi"),
            {u"broken.mp4", u"city.avi", u"gone.mp4", u"sea.mp4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Looked up by either name, because the entry is beach.mp4 in the first round and sea.mp4
        // in the second, and a new name may put the row in another place.
        int row = -1;
        for (int i = 0; i < view->pcList().GetItemCount(); ++i)
            if (view->pcList().GetItemFileName(i) == u"beach.mp4" || view->pcList().GetItemFileName(i) == u"sea.mp4")
                row = i;
        ASSERT_GE(row, 0);
        selectRows({row});
        QTreeWidget* tree = view->pcList().control();
        // Qt opens the editor on the current item, which is not the same as the selected one, so
        // both have to be set before F2 is pressed.
        tree->setCurrentItem(tree->topLevelItem(row));
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_F2);
        // The editor is a line edit that the tree makes as its child while a row is being edited.
        // Finding none means that F2 was not taken as the edit key or that the row cannot be
        // edited.
        auto* editor = tree->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr) << "F2 opened no editor";
        editor->setText(c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        verdigo::test::pumpUntilIdle();
        std::vector<std::u16string> names = rowNames();
        // Sorted, so that the check is about which names exist and not about where the renamed row
        // ends up.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.rows);
        EXPECT_TRUE(fs::exists(playlistFolder() / "sea.mp4"));
        EXPECT_FALSE(fs::exists(playlistFolder() / "beach.mp4"));
        EXPECT_TRUE(fs::exists(playlistFolder() / "city.avi"));
        // GetTargetFileInfo changes both strings in place: they go in as the playlist's folder and
        // the entry's name and come out as the folder and name of the video. They are made anew in
        // each round for that reason.
        std::u16string folder = FromPath(playlistFolder()), entry = u"sea.mp4";
        ASSERT_TRUE(mediashelf::GetTargetFileInfo(folder, entry, nullptr));
        EXPECT_EQ(ToPath(folder) / ToPath(entry), ToPath(video().videoDir) / "beach.mp4");
        EXPECT_TRUE(fs::exists(ToPath(video().videoDir) / "beach.mp4"));
    }
    // The record must have moved with the name: "sea" finds the entry and "beach" finds nothing,
    // although the video on the disk is still called beach.mp4.
    for (const auto& [text, rows] :
        std::vector<std::pair<std::u16string, std::vector<std::u16string>>>{{u"sea", {u"sea.mp4"}}, {u"beach", {}}}) {
        SCOPED_TRACE(QString::fromStdU16String(text).toStdString());
        verdigo::test::FakeNotices notices;
        view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(text.c_str()));
        EXPECT_EQ(rowNames(), rows);
    }
}

// Unlike adding to a playlist, this copies the video's content. The copy goes into a folder named
// after the My Videos node inside the video folder, and an entry naming that copy goes into the
// node's data folder.
TEST_F(PcVideoViewTest, CopyToMyVideosCopiesTheSourceAndAsksOnlyAboutNamesItHas)
{
    showPlaylist();
    selectRows({0, 2});
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdMenuCopyToMyVideos, 0);
    CFunItemInfo* mine = mediashelf::ChildNodeByDir(*descriptor->GetPCItemInfo(), kMyVideosDir);
    ASSERT_NE(mine, nullptr);
    const fs::path copies = ToPath(video().videoDir) / ToPath(static_cast<const char16_t*>(mine->m_strName));
    // Two folders are in play here: this one holds the node's entries, copies holds the videos
    // themselves. The tests further down take away one without the other.
    const fs::path mineFolder = ToPath(mediashelf::GetNodeDataPath(video().layout, mine));
    for (const char* name : {"beach.mp4", "city.avi"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(pcFileBytes(copies / name), pcFileBytes(ToPath(video().videoDir) / name));
        // Goes in as the folder of the entries and must come out as the folder of the copies.
        // Coming out as the source's folder would mean that a link was made in place of a copy.
        std::u16string folder = FromPath(mineFolder);
        std::u16string entry = FromPath(fs::path(name));
        EXPECT_TRUE(mediashelf::GetTargetFileInfo(folder, entry, nullptr));
        EXPECT_EQ(ToPath(folder), copies);
    }

    // Again: the first name asks, and "No" leaves that copy alone.
    std::ofstream(copies / "beach.mp4", std::ios::trunc) << "kept";
    int asked = 0;
    const auto skip = [&](QWidget* dialog) {
        ++asked;
        verdigo::test::click(verdigo::test::control(dialog, CReplaceConfirmDlg::kSkip));
    };
    // Set before the command, because SendMessage does not return until the dialog is closed, and
    // nothing after it could click the button. The watch is kept in a variable so that it lives
    // through the command.
    auto watch = verdigo::test::whenModalShows(skip);
    selectRows({0});
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdCopyToMyVideos, 0);
    EXPECT_EQ(asked, 1);
    const auto kept = pcFileBytes(copies / "beach.mp4");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "kept");

    // A copy whose entry is gone is still the user's file: asked about too.
    fs::remove(mineFolder / "city.avi");
    std::ofstream(copies / "city.avi", std::ios::trunc) << "the user's own";
    // Counted from zero again, so that the 1 expected below belongs to this copy alone.
    asked = 0;
    watch = verdigo::test::whenModalShows(skip);
    selectRows({2});
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdCopyToMyVideos, 0);
    EXPECT_EQ(asked, 1);
    const auto own = pcFileBytes(copies / "city.avi");
    EXPECT_EQ(std::string(own.begin(), own.end()), "the user's own");
}

// The copies run on a worker: while the second one is held, the progress
// window goes on showing it and the first copy is in place; Cancel there
// ends the run without a failure told and leaves the second target alone.
TEST_F(PcVideoViewTest, CopyToMyVideosCopiesOnAWorkerWhileTheProgressWindowShowsIt)
{
    // The worker and the window's thread meet at a set point: the worker stops before the second
    // copy and says so, the window's thread looks at the progress window, perhaps cancels, and
    // then lets the worker go on.
    showPlaylist();
    CFunItemInfo* mine = mediashelf::ChildNodeByDir(*descriptor->GetPCItemInfo(), kMyVideosDir);
    ASSERT_NE(mine, nullptr);
    const fs::path copies = ToPath(video().videoDir) / ToPath(static_cast<const char16_t*>(mine->m_strName));
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "to the end");
        // Both the copies and the entries are removed before each round. What the first round left
        // would otherwise bring up the question about existing names in place of the plain
        // progress window.
        fs::remove_all(copies);
        fs::remove_all(ToPath(mediashelf::GetNodeDataPath(video().layout, mine)));
        // Guards held and released, which are written on one thread and read on the other. All
        // four locals must outlive the copy run, since the hook below refers to them.
        std::mutex lock;
        std::condition_variable changed;
        bool held = false, released = false;
        // The hook is called with the position of the copy about to begin, counted from 0.
        // Position 0 passes straight through, so beach.mp4 is copied, and position 1, city.avi, is
        // held.
        mediashelf::CFileCopyDlg::setBeforeCopy([&](std::size_t index) {
            if (index != 1)
                return;
            std::unique_lock hold(lock);
            held = true;
            changed.notify_all();
            // The wait gives up the mutex, which lets the other thread look at held and set
            // released. The test on released covers a notice sent before the wait began, and the
            // 30 seconds keep a failed run from hanging for good.
            changed.wait_for(hold, std::chrono::seconds(30), [&] { return released; });
        });
        QString name, count;
        bool firstInPlace = false;
        auto watch = verdigo::test::whenModalShows([&](QWidget* dialog) {
            const auto text = [&](int id) {
                auto* label = qobject_cast<QLabel*>(verdigo::test::control(dialog, id));
                return label ? label->text() : QString();
            };
            // Both conditions are needed: held says that the worker has reached the second copy,
            // the label says that the window was told of it. The mutex is taken just for the
            // moment of each look, so the worker is not blocked by the pumping.
            verdigo::test::pumpUntil([&] {
                std::lock_guard hold(lock);
                return held && text(mediashelf::ids::kName) == QStringLiteral("city.avi");
            });
            name = text(mediashelf::ids::kName);
            count = text(mediashelf::ids::kCount);
            // Read while the second copy is still held, so a match shows that the first was
            // finished before the second began and not at the end of the run.
            firstInPlace = pcFileBytes(copies / "beach.mp4") == pcFileBytes(ToPath(video().videoDir) / "beach.mp4");
            // Cancel is clicked while the worker is still held. If it were released first, the
            // second copy could be finished before the click and the cancelled round would find
            // its file.
            if (!cancel)
                verdigo::test::grab(dialog, "copy-progress");
            else
                verdigo::test::click(verdigo::test::control(dialog, IDCANCEL));
            {
                // Set under the mutex so that the worker cannot miss it between looking at the
                // flag and going to sleep. The notice itself follows after the lock is given back.
                std::lock_guard hold(lock);
                released = true;
            }
            changed.notify_all();
        });
        // No answers are given because no box may appear: neither a success note nor, after
        // Cancel, a failure.
        FakeMessageBox boxes;
        selectRows({0, 2});
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdMenuCopyToMyVideos, 0);
        // The hook is set for the whole class and holds references to this round's locals. Left in
        // place, a later copy would call into variables that no longer exist.
        mediashelf::CFileCopyDlg::setBeforeCopy({});
        EXPECT_TRUE(watch->ran());
        EXPECT_EQ(name, QStringLiteral("city.avi"));
        // The count includes the copy in progress: with one video done and the second being copied
        // it reads 2/2, not 1/2.
        EXPECT_EQ(count, QStringLiteral("2/2"));
        EXPECT_TRUE(firstInPlace) << "the first copy was whole before the second began";
        EXPECT_TRUE(boxes.shown.empty());
        // In the round run to the end city.avi must exist, in the cancelled one it must not, not
        // even in part.
        EXPECT_EQ(fs::exists(copies / "city.avi"), !cancel);
    }
}

TEST_F(PcVideoViewTest, OpeningAVideoOrItsFolderGoesToTheDesktopOrSaysWhatIsMissing)
{
    showPlaylist();
    const std::u16string mine = FromPath(ToPath(video().videoDir));
    const std::u16string gone = FromPath(ToPath(video().videoDir) / "gone.mp4");
    // An empty opened means that the desktop must not be asked, an empty told that no box may
    // show. The third case has both: the desktop is asked, has no program, and the user is told.
    // The folder of a video that is gone still opens, because the folder itself is there.
    const struct
    {
        const char* name;
        int row;
        UINT command; // 0: a double click
        std::u16string opened;
        std::u16string told;
        bool program = true; // the desktop has a program for it
    } cases[] = {
        {"double click", 0, 0, FromPath(ToPath(video().videoDir) / "beach.mp4"), u""},
        {"double click on a video that is gone", 3, 0, u"", u"The file " + gone + u" does not exist."},
        {"double click on a video no program plays", 0, 0, FromPath(ToPath(video().videoDir) / "beach.mp4"),
            u"This video file is not supported.", false},
        {"folder of a video", 0, reelhouse::ids::kCmdOpenFolder, mine, u""},
        {"folder of a video that is gone", 3, reelhouse::ids::kCmdOpenFolder, mine, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        verdigo::test::FakeOpener opener;
        opener.answer = c.program;
        // An answer is supplied just where a box is expected.
        FakeMessageBox boxes(c.told.empty() ? std::deque<int>{} : std::deque<int>{IDOK});
        selectRows({c.row});
        if (c.command)
            view->SendMessage(WM_COMMAND, c.command, 0);
        else
            view->SendMessage(WM_CXLIST_DBLCLK, reelhouse::ids::kPcList, 0);
        EXPECT_EQ(opener.opened, c.opened.empty() ? std::vector<std::u16string>{} : std::vector{c.opened});
        EXPECT_EQ(boxes.shown.empty() ? std::u16string() : boxes.shown[0].text, c.told);
    }

    // A link whose folder went too: named as text, even with a % in it.
    const fs::path far = ToPath(video().videoDir).parent_path() / "far %s away";
    // The folder exists while the link to it is made and is removed afterwards, which leaves an
    // entry whose video and folder are both missing.
    fs::create_directories(far);
    mediashelf::SetTargetFileInfo(FromPath(playlistFolder() / "far.mp4"), FromPath(far / "far.mp4"));
    fs::remove_all(far);
    view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(playlist));
    // far.mp4 comes after city.avi and before gone.mp4, so it takes row 3 and pushes gone.mp4 to
    // row 4. The name is checked next to catch a change in the order.
    selectRows({3});
    ASSERT_EQ(view->pcList().GetItemFileName(3), u"far.mp4");
    // The menu greys the command, but the command can still arrive by another way, and then it has
    // to answer with the message instead of opening something.
    EXPECT_TRUE(view->MenuItemGreyed(reelhouse::ids::kCmdOpenFolder));
    verdigo::test::FakeOpener opener;
    FakeMessageBox boxes({IDOK});
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdOpenFolder, 0);
    EXPECT_TRUE(opener.opened.empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"The file " + FromPath(far / "far.mp4") + u" does not exist.");
}

TEST_F(PcVideoViewTest, TheContextMenuOffersOnlyVideoItemsGreyedByTheSelection)
{
    showPlaylist();
    std::vector<std::pair<UINT, bool>> offered;
    // The menu is handed to this function, which notes the identifiers and whether they are grey,
    // so no pop-up waits for a click. The list is emptied each time, so it holds the last menu
    // alone.
    CMenu::setPopupCapture([&](CMenu& menu, CWnd*) {
        offered.clear();
        // Separators have the identifier 0 and are passed over.
        for (int i = 0; i < menu.GetMenuItemCount(); ++i)
            if (const UINT id = menu.GetMenuItemID(i))
                offered.emplace_back(id, (menu.GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) != 0);
    });
    // Upload is grey in each case as no phone is connected here. A video that is gone can still be
    // deleted and its folder opened, but not copied. With two videos there is no single folder to
    // open.
    const struct
    {
        const char* name;
        std::vector<int> rows;
        bool copyGrey, folderGrey, uploadGrey, deleteGrey;
    } cases[] = {
        {"nothing selected", {}, true, true, true, true},
        {"one video", {0}, false, false, true, false},
        {"a video that is gone", {3}, true, false, true, false},
        {"two videos", {0, 2}, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        selectRows({});
        for (int row : c.rows)
            view->pcList().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        view->SendMessage(WM_CXLIST_RCLICK, reelhouse::ids::kPcList, 0);
        // Comparing the whole list checks the order too, and that the menu holds no item beyond
        // these four.
        const std::vector<std::pair<UINT, bool>> expected
            = {{reelhouse::ids::kCmdMenuCopyToMyVideos, c.copyGrey}, {reelhouse::ids::kCmdOpenFolder, c.folderGrey},
                {reelhouse::ids::kCmdMenuUpload, c.uploadGrey}, {reelhouse::ids::kCmdMenuDelete, c.deleteGrey}};
        EXPECT_EQ(offered, expected);
    }
    // Taken off again because it refers to the local list above and would outlast it.
    CMenu::setPopupCapture({});
}

// Two things decide a command's state: the rows selected for the commands on videos, and the node
// a sidebar pop-up was opened on for the sidebar's commands. The first three cases have no pop-up
// node and the last three have no selection.
TEST_F(PcVideoViewTest, CommandStatesFollowTheSelectionAndTheNodes)
{
    showPlaylist();
    using C = CVideoMgrViewPhoto;
    CFunItemInfo* mine = mediashelf::ChildNodeByDir(*descriptor->GetPCItemInfo(), kMyVideosDir);
    // In the pop-up cases a new playlist or folder is possible on the root and not on a playlist,
    // while deleting is the other way round. My Videos can be neither deleted nor given a folder.
    // Upload is off without a phone.
    const struct
    {
        const char* name;
        std::vector<int> rows;
        CFunItemInfo* popup;
        std::vector<UINT> on;
        std::vector<UINT> off;
    } cases[] = {
        {"no selection", {}, nullptr, {reelhouse::ids::kCmdDeleteNode, 924},
            {reelhouse::ids::kCmdDeleteVideo, reelhouse::ids::kCmdCopyToMyVideos, C::kCmdSetThumbnail,
                reelhouse::ids::kCmdUpload}},
        {"one video", {0}, nullptr,
            {reelhouse::ids::kCmdDeleteVideo, reelhouse::ids::kCmdCopyToMyVideos, C::kCmdSetThumbnail, C::kCmdSetCover},
            {reelhouse::ids::kCmdUpload, 35042, 35032, 35033}},
        {"a video that is gone", {3}, nullptr, {reelhouse::ids::kCmdDeleteVideo},
            {reelhouse::ids::kCmdCopyToMyVideos, C::kCmdSetThumbnail, C::kCmdSetCover}},
        {"pop-up on the root", {}, descriptor->GetPCItemInfo(),
            {reelhouse::ids::kCmdSideNewPlaylist, reelhouse::ids::kCmdSideNewFolder, 35056},
            {reelhouse::ids::kCmdSideDeleteNode, 35058}},
        {"pop-up on a playlist", {}, playlist, {reelhouse::ids::kCmdSideDeleteNode, 35058},
            {reelhouse::ids::kCmdSideNewPlaylist, reelhouse::ids::kCmdSideNewFolder}},
        {"pop-up on My Videos", {}, mine, {},
            {reelhouse::ids::kCmdSideDeleteNode, 35058, reelhouse::ids::kCmdSideNewFolder}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        selectRows({});
        for (int row : c.rows)
            view->pcList().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        // Set anew for each case, null included, so that a node from the case before does not
        // decide the sidebar's commands.
        descriptor->SetPopupItemInfo(c.popup);
        for (UINT id : c.on)
            EXPECT_TRUE(enabled(id)) << id;
        for (UINT id : c.off)
            EXPECT_FALSE(enabled(id)) << id;
    }
    descriptor->SetPopupItemInfo(nullptr);
}

TEST_F(PcVideoViewTest, TheAKeySelectsEveryRow)
{
    showPlaylist();
    // Sent to the view and not to the list, so it checks the view's own handling of the key. The
    // key pressed in the list itself is tried further down.
    view->SendMessage(WM_KEYDOWN, 'A', 0);
    int selected = 0;
    for (int row = 0; row < view->pcList().GetItemCount(); ++row)
        selected += view->pcList().GetItemState(row, LVIS_SELECTED) ? 1 : 0;
    EXPECT_EQ(selected, 4);
}

TEST_F(PcVideoViewTest, DropsTakeVideoFilesOnlyAndOnlyWhereTheNodeTakesThem)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    CFunItemInfo* mine = mediashelf::ChildNodeByDir(*root, kMyVideosDir);
    // NewFunItemInfo is told the parent, but the node becomes one of its children only with the
    // AddTail that follows.
    CFunItemInfo* downloaded
        = descriptor->NewFunItemInfo(video().downloadsNode, mediashelf::kNodeAlbum, u"Camera", nullptr, nullptr, false);
    video().downloadsNode->m_Children.AddTail(downloaded);
    // Drag is allowed out of all three, since it changes nothing in the library. A playlist made
    // from a phone's folder mirrors that folder and so takes no files from outside.
    const struct
    {
        const char* name;
        CFunItemInfo* node;
        bool drag, drop;
    } rights[] = {
        {"a playlist", playlist, true, true},
        {"My Videos", mine, true, true},
        {"a downloaded folder's playlist", downloaded, true, false},
    };
    for (const auto& c : rights) {
        SCOPED_TRACE(c.name);
        view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(c.node));
        EXPECT_EQ(view->pcList().IsDragEnabled() != FALSE, c.drag);
        EXPECT_EQ(view->pcList().IsDropEnabled() != FALSE, c.drop);
    }

    // The loop above ended on the downloaded playlist, which takes no drops. Without going back,
    // the refusals below would come from the node and not from the files.
    showPlaylist();
    const fs::path outside = ToPath(video().videoDir).parent_path() / "outside";
    // A folder whose name ends like a video's, to show that the name alone does not get it in.
    fs::create_directories(outside / "a folder.mp4");
    framelens::test::makeClip(outside / "new.3gp", {});
    std::ofstream(outside / "notes.txt") << "no video";
    // Goes the way of a real drop: the list is first asked whether it takes the files, and they
    // are handed over only on a yes. False therefore means that the whole drop was refused before
    // a file was touched.
    const auto drop = [&](std::vector<fs::path> paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const auto& path : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        data.setUrls(urls);
        COleDataObject object(&data, false);
        if (!view->pcList().CanTakeDrop(&object))
            return false;
        view->pcList().TakeDrop(&object);
        return true;
    };
    // One file of another kind is enough to refuse the lot, the good video included, which is why
    // the count stays at 4.
    EXPECT_FALSE(drop({outside / "new.3gp", outside / "notes.txt"}));
    EXPECT_FALSE(drop({outside / "a folder.mp4"}));
    EXPECT_EQ(view->pcList().GetItemCount(), 4);
    // A video from elsewhere comes in as a link; one already listed does not.
    EXPECT_TRUE(drop({outside / "new.3gp", ToPath(video().videoDir) / "beach.mp4"}));
    EXPECT_EQ(
        rowNames(), (std::vector<std::u16string>{u"beach.mp4", u"broken.mp4", u"city.avi", u"gone.mp4", u"new.3gp"}));
    // Goes in as the playlist's folder and must come out as the folder the video was dropped from,
    // which shows that a link was made and not a copy.
    std::u16string folder = FromPath(playlistFolder());
    std::u16string name = u"new.3gp";
    EXPECT_TRUE(mediashelf::GetTargetFileInfo(folder, name, nullptr));
    EXPECT_EQ(ToPath(folder), outside);
}

// The phone already has one of the two names selected. "Cancel" drops the whole upload, "No"
// leaves out the name that exists and sends the rest.
TEST_F(PcVideoViewTest, AnUploadAsksAboutNamesThePhoneHasAndNoSendsTheOthers)
{
    relay.AddVideo(relay.folders[0], u"beach.mp4", {1, 2, 3});
    verdigo::test::ConnectPhone(*view, *descriptor, 1);
    view->SendMessage(
        modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(descriptor->GetHSItemInfo()->m_Children.GetItem(0)));
    showPlaylist();
    // The order matters: after "Cancel" the phone must be as before, so the second question again
    // counts 1 file. Had "No" run first, city.avi would be on the phone too and the next question
    // would count 2.
    const struct
    {
        const char* name;
        int answer;
        std::vector<std::u16string> onPhone;
        std::vector<std::u16string> texts;
    } cases[] = {
        {"cancel", IDCANCEL, {u"beach.mp4"},
            {u"1 of the file(s) already exist in your handset. Would you like to overwrite them?"}},
        {"no", IDNO, {u"beach.mp4", u"city.avi"},
            {u"1 of the file(s) already exist in your handset. Would you like to overwrite them?",
                u"Upload to handset successfully!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        selectRows({0, 2});
        // "Cancel" ends at the question, so one answer is enough. After "No" the success note
        // follows and needs an OK as well.
        FakeMessageBox boxes(c.answer == IDCANCEL ? std::deque<int>{c.answer} : std::deque<int>{c.answer, IDOK});
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdMenuUpload, 0);
        std::vector<std::u16string> texts;
        for (const auto& box : boxes.shown)
            texts.push_back(box.text);
        EXPECT_EQ(texts, c.texts);
        std::vector<std::u16string> names;
        for (const auto& v : relay.folders[0].videos)
            names.push_back(v.name);
        EXPECT_EQ(names, c.onPhone);
    }
    // The phone's own beach.mp4 was never overwritten.
    EXPECT_EQ(relay.folders[0].videos[0].bytes, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(PcVideoViewTest, APlaylistsTileShowsItsCoverAndSetAsCoverChangesIt)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    // A node of kind 1 is a playlist. It has no videos, so it has nothing to take a cover from.
    CFunItemInfo* empty = descriptor->NewFunItemInfo(root, 1, u"Empty", nullptr, nullptr, false);
    root->m_Children.AddTail(empty);
    // Opening the grid is what chooses a missing cover. The choice is kept both in the node's
    // text, checked first, and in the store, checked through ReadCoverPage.
    openGrid(root);
    // The first video that gives a frame becomes the cover page.
    EXPECT_EQ(std::u16string(playlist->m_strText), u"beach.mp4");
    EXPECT_EQ(mediashelf::ReadCoverPage(video().layout, *playlist), u"beach.mp4");
    // Numbers above 1 are pictures made for single tiles. 0 is the plain tile, as the empty
    // playlist shows below.
    EXPECT_GT(view->grid().GetItemImage(tileOf(playlist)), 1);
    // A playlist without videos keeps the plain tile.
    EXPECT_EQ(view->grid().GetItemImage(tileOf(empty)), 0);
    verdigo::test::grab(view.get(), "library-covers");

    showPlaylist();
    // Row 2 is city.avi, a video with a picture and not the one chosen by itself, so the change
    // can be seen.
    selectRows({2});
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdMenuSetCover, 0);
    EXPECT_EQ(mediashelf::ReadCoverPage(video().layout, *playlist), u"city.avi");

    // A cover whose video went is chosen again from the first video.
    fs::remove(ToPath(video().videoDir) / "city.avi");
    // The grid has to be opened again, since that is when the missing cover is noticed and
    // replaced.
    openGrid(root);
    EXPECT_EQ(std::u16string(playlist->m_strText), u"beach.mp4");
}

TEST_F(PcVideoViewTest, SearchFromTheGridListsTheRecordsFoundAndAnEmptyTextGoesBack)
{
    // The search reads the records in the store. Without these two lines it would find nothing,
    // although the files are listed in the playlist.
    ASSERT_TRUE(mediashelf::SetPhotoRecord(*playlist, u"beach.mp4", u"", u"", 0));
    ASSERT_TRUE(mediashelf::SetPhotoRecord(*playlist, u"city.avi", u"", u"", 0));
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    openGrid(root);
    // The blanks around "beach" must not count. A text that finds nothing still switches to the
    // list, which is then empty, and a notice tells the user so.
    const struct
    {
        const char* text;
        std::vector<std::u16string> rows;
    } cases[] = {
        {"  beach ", {u"beach.mp4"}},
        {"no such video", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::u16string text = QString::fromUtf8(c.text).toStdU16String();
        verdigo::test::FakeNotices notices;
        // The text goes over as a bare pointer, which is enough because SendMessage returns only
        // after the search is done.
        view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(text.c_str()));
        EXPECT_TRUE(view->searchMode());
        EXPECT_EQ(view->viewMode(), CVideoMgrViewBase::kModeVideos);
        EXPECT_EQ(rowNames(), c.rows);
        EXPECT_FALSE(view->pcList().IsDropEnabled());
        EXPECT_EQ(notices.shown.size(), c.rows.empty() ? 1u : 0u);
    }
    // An empty text ends the search and is not a search for everything: the view goes back to the
    // page it was started from, the grid with its 3 children.
    const std::u16string none;
    view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(none.c_str()));
    EXPECT_FALSE(view->searchMode());
    EXPECT_EQ(view->viewMode(), CVideoMgrViewBase::kModeLibrary);
    EXPECT_EQ(view->grid().GetItemCount(), 3);
}

// The sidebar asks the view with WM_UPDATE_OP: 2 adds the node, 4 renames it, 3 deletes it. The
// wished name waits in m_strLast, and the answer 0 means refused, so the sidebar must then leave
// its tree as it was.
TEST_F(PcVideoViewTest, SidebarAddRenameAndDeleteKeepTheStoreAndTheGridInStep)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    openGrid(root);
    CFunItemInfo* fresh = descriptor->NewFunItemInfo(root, 1, u"Playlist", nullptr, nullptr, false);
    root->m_Children.AddTail(fresh);
    // The node was made as "Playlist". On success the wished name moves into m_strName, which is
    // checked next.
    fresh->m_strLast = u"Trip";
    EXPECT_NE(view->SendMessage(modmsg::WM_UPDATE_OP, 2, reinterpret_cast<LPARAM>(fresh)), 0);
    EXPECT_EQ(std::u16string(fresh->m_strName), u"Trip");
    const fs::path freshFolder = ToPath(mediashelf::GetNodeDataPath(video().layout, fresh));
    EXPECT_TRUE(fs::is_directory(freshFolder / "VIDEO.DB"));
    ASSERT_GE(tileOf(fresh), 0);

    // The fixture's playlist already has this name under the same parent, so the rename is refused
    // with a message.
    fresh->m_strLast = u"Holiday";
    {
        FakeMessageBox told({IDOK});
        EXPECT_EQ(view->SendMessage(modmsg::WM_UPDATE_OP, 4, reinterpret_cast<LPARAM>(fresh)), 0);
    }
    fresh->m_strLast = u"Road trip";
    EXPECT_EQ(view->SendMessage(modmsg::WM_UPDATE_OP, 4, reinterpret_cast<LPARAM>(fresh)), 1);
    EXPECT_EQ(view->grid().GetItemText(tileOf(fresh), 0), u"Road trip");

    {
        FakeMessageBox asked({IDCANCEL});
        EXPECT_EQ(view->SendMessage(modmsg::WM_UPDATE_OP, 3, reinterpret_cast<LPARAM>(fresh)), 0);
    }
    // freshFolder was worked out while the node was called Trip and still exists after it became
    // Road trip, so a rename leaves the data folder's place alone. It also shows that the
    // cancelled delete took nothing.
    EXPECT_TRUE(fs::exists(freshFolder));
    FakeMessageBox asked({IDOK});
    EXPECT_NE(view->SendMessage(modmsg::WM_UPDATE_OP, 3, reinterpret_cast<LPARAM>(fresh)), 0);
    EXPECT_FALSE(fs::exists(freshFolder));
    EXPECT_EQ(tileOf(fresh), -1);
    // Deleting through the view takes away the folder and the tile but not the node object, which
    // is freed here by the test that made it.
    delete fresh;
}

TEST_F(PcVideoViewTest, TheImportWizardShowsAFrameOfEachVideoChosen)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    const fs::path outside = ToPath(video().videoDir).parent_path() / "camera";
    fs::create_directories(outside);
    framelens::test::makeClip(outside / "one.mp4", {});
    openGrid(root);
    descriptor->SetCurItemInfo(root);
    // Stays null unless the handler finds exactly one file in the wizard, so the assertion after
    // the command also catches a wizard that did not show or listed nothing.
    QImage shown;
    auto watch = verdigo::test::whenModalShows([&](QWidget* widget) {
        auto* wizard = dynamic_cast<mediashelf::ImportWizard*>(widget);
        if (!wizard)
            return;
        // The "Add" dialog offers video files under their own name.
        EXPECT_TRUE(wizard->FilesFilter().startsWith(QStringLiteral("Video Files (")));
        EXPECT_TRUE(wizard->FilesFilter().contains(QStringLiteral("*.mp4")));
        // Replaces the desktop's folder dialog by a fixed answer, so AddFolder takes the camera
        // folder at once and no second dialog waits for a person.
        wizard->setChoosers({{}, [&](const std::u16string&) { return FromPath(outside); }, {}});
        wizard->AddFolder();
        // The frames are made apart from the window's thread. Read too early, the icon would still
        // be the empty tile and the comparison below would fail.
        EXPECT_TRUE(verdigo::test::pumpUntil([&] { return !wizard->PreviewsPending(); }));
        verdigo::test::pumpUntilIdle();
        if (wizard->fileList()->count() == 1) {
            const QListWidgetItem* item = wizard->fileList()->item(0);
            shown = item->icon().pixmap(mediashelf::ImportWizard::kPreviewCell).toImage();
        }
        // Ends the wizard's modal loop and with it the SendMessage below. Nothing is imported, as
        // only the previews matter here.
        wizard->button(QWizard::CancelButton)->click();
    });
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdImport, 0);
    ASSERT_FALSE(shown.isNull());
    // An empty tile of the same size, brought to the format of the picture shown. Otherwise the
    // two could differ by format alone and the test would pass without a frame.
    const QImage blank
        = mediashelf::MakePhotoTile({}, mediashelf::ImportWizard::kPreviewCell, mediashelf::TileSource::Present)
              .convertToFormat(shown.format());
    EXPECT_NE(shown, blank) << "a frame, not an empty tile";
}

TEST_F(PcVideoViewTest, ImportIntoTheRootGoesIntoTodaysPlaylistAsLinks)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    const fs::path outside = ToPath(video().videoDir).parent_path() / "camera";
    fs::create_directories(outside);
    framelens::test::makeClip(outside / "one.mp4", {});
    framelens::test::makeClip(outside / "two.3gp", {});
    std::ofstream(outside / "notes.txt") << "no video";
    openGrid(root);
    descriptor->SetCurItemInfo(root);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // -1 tells a wizard that did not appear from one that listed nothing, which would give 0.
        int listed = -1;
        auto watch = importFolderWhenAsked(outside, listed);
        // Set in each round, because the import moves the view on to the dated playlist. Without
        // this the second import would not start from the root.
        descriptor->SetCurItemInfo(root);
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdImport, 0);
        // Three files are in the folder and two are listed: notes.txt is left out before the
        // import and not during it.
        ASSERT_EQ(listed, 2);
    }
    // Twice on one day: one dated playlist.
    const std::time_t now = std::time(nullptr);
    // The playlist is named after the local day. tm_year counts from 1900 and tm_mon from 0, so
    // 130 and 2 give 2030 and 03, and the zeros in front keep the names in order of time.
    std::tm local{};
    localtime_r(&now, &local);
    char name[32]; // room for any year the compiler can imagine
    std::snprintf(name, sizeof name, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    std::vector<CFunItemInfo*> dated;
    for (CFunItemInfo* child : mediashelf::ChildNodes(*root))
        if (std::u16string(child->m_strName) == QString::fromLatin1(name).toStdU16String())
            dated.push_back(child);
    ASSERT_EQ(dated.size(), 1u);
    std::u16string folder = mediashelf::GetNodeDataPath(video().layout, dated[0]);
    std::u16string entry = u"two.3gp";
    ASSERT_TRUE(mediashelf::GetTargetFileInfo(folder, entry, nullptr));
    EXPECT_EQ(ToPath(folder), outside);
    EXPECT_FALSE(fs::exists(ToPath(mediashelf::GetNodeDataPath(video().layout, dated[0])) / "notes.txt"));
    // The view shows the playlist it imported into; its videos are found.
    EXPECT_EQ(view->listNode(), dated[0]);
    EXPECT_EQ(rowNames(), (std::vector<std::u16string>{u"one.mp4", u"two.3gp"}));
    // The import must write records beside the entries, or the videos would be listed but not
    // found by the search.
    std::vector<std::u16string> found;
    ASSERT_TRUE(mediashelf::SearchPhotoRecords(video().layout, *root, u"two", u"", found));
    EXPECT_EQ(found.size(), 1u);
}

// The edit layer: nothing of picture editing ever shows, a scroll message
// changes nothing, the strip's file stays chosen when a playlist opens from
// the library, and files dropped on the strip go into its node.
TEST_F(PcVideoViewTest, TheEditControlsStayHiddenAndAScrollChangesNothing)
{
    // The edit layer's controls exist as children of the view on each page, so they are looked up
    // and tested for being hidden, not for being absent.
    const UINT editControls[]
        = {reelhouse::ids::kCropButton, reelhouse::ids::kDoneButton, CVideoMgrViewEdit::kCropWindow,
            reelhouse::ids::kZoomCaption, reelhouse::ids::kZoomValue, reelhouse::ids::kSizeSelector,
            reelhouse::ids::kResetButton, reelhouse::ids::kZoomSlider, reelhouse::ids::kEditStrip};
    const struct
    {
        const char* what;
        CFunItemInfo* node;
        int mode;
    } modes[] = {
        {"library", descriptor->GetPCItemInfo(), CVideoMgrViewBase::kModeLibrary},
        {"playlist", playlist, CVideoMgrViewBase::kModeVideos},
        {"phone", descriptor->GetHSItemInfo(), CVideoMgrViewBase::kModeHandset},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.what);
        view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(m.node));
        ASSERT_EQ(view->viewMode(), m.mode);
        // Gives the list a selection that the scroll message could disturb. On the other two pages
        // the value compared is whatever is selected there, perhaps -1 for none.
        if (m.mode == CVideoMgrViewBase::kModeVideos)
            selectPc(2);
        for (UINT id : editControls) {
            CWnd* control = view->GetDlgItem(static_cast<int>(id));
            ASSERT_NE(control, nullptr) << id;
            EXPECT_FALSE(control->IsWindowVisible()) << id;
        }
        const int selected = view->pcList().GetNextItem(-1, LVNI_SELECTED);
        EXPECT_EQ(view->SendMessage(WM_HSCROLL, 1, 0), 0);
        EXPECT_EQ(view->viewMode(), m.mode);
        EXPECT_EQ(view->pcList().GetNextItem(-1, LVNI_SELECTED), selected);
    }
}

TEST_F(PcVideoViewTest, APlaylistOpenedFromTheLibraryKeepsTheStripsFileChosen)
{
    showPlaylist();
    // Row 0 is selected first, so that the strip's file has to take its place. If the list just
    // kept its old selection, beach.mp4 would show up at the end.
    selectPc(0);
    view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(descriptor->GetPCItemInfo()));
    // The strip shows the playlist's entries; its third is chosen.
    const std::u16string folder = mediashelf::GetNodeDataPath(video().layout, playlist);
    ASSERT_EQ(view->editStrip().UpdateContent(folder.c_str(), video().videoFilter.c_str(), nullptr, nullptr, 0), 0);
    ASSERT_EQ(view->editStrip().GetItemCount(), 4);
    // Written in another case than the entry city.avi on purpose: the file is found without regard
    // to upper and lower case.
    view->editStrip().SetCurSelFile(u"CITY.avi", FALSE);
    view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(playlist));
    ASSERT_EQ(view->viewMode(), CVideoMgrViewBase::kModeVideos);
    std::vector<std::u16string> chosen;
    // Starts before the first row and passes the last hit back in until -1 comes. A second row
    // left selected would turn up in the list as well.
    for (int row = view->pcList().GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = view->pcList().GetNextItem(row, LVNI_SELECTED))
        chosen.push_back(view->pcList().GetItemText(row, 0));
    EXPECT_EQ(chosen, std::vector<std::u16string>{u"city.avi"});
    EXPECT_FALSE(view->previewPicture()->pixmap().isNull());
}

// The strip takes files only for the node it was given. The same drop is tried without a node,
// then with one, and then once more to see that it adds nothing twice.
TEST_F(PcVideoViewTest, FilesDroppedOnTheStripGoIntoItsNodeAndWithoutOneAreRefused)
{
    const fs::path outside = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "dropped";
    fs::create_directories(outside);
    framelens::test::makeClip(outside / "extra.mp4", {});
    std::ofstream(outside / "notes.txt") << "not a video";
    const auto dropOf = [&](std::initializer_list<const char*> names) {
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const char* name : names)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString((outside / name).string())));
        mime->setUrls(urls);
        return mime;
    };
    // The mime data is held here and the drop objects below are built on pointers to it, so these
    // two have to be declared first and live longer.
    const auto alone = dropOf({"extra.mp4"});
    const auto mixed = dropOf({"extra.mp4", "notes.txt"});
    COleDataObject videoDrop(alone.get(), false), mixedDrop(mixed.get(), false);
    view->EnableStripDrop(true);
    const fs::path playlistFolder = ToPath(mediashelf::GetNodeDataPath(video().layout, playlist));

    // No node: each file is refused and nothing is made.
    EXPECT_EQ(view->OnStripFilesDropped(FromPath(outside / "extra.mp4"), 0, 1), 0);
    // The strip's drop must come to the same end as the direct call above, and the check on the
    // playlist's folder shows that the file did not go into the playlist by some other way.
    view->editStrip().TakeDrop(&videoDrop);
    EXPECT_FALSE(fs::exists(playlistFolder / "extra.mp4"));

    showPlaylist();
    view->SetStripNode(playlist);
    // A video beside a file of another type: the strip takes what the PC
    // list takes, so the whole drop is refused.
    EXPECT_EQ(view->editStrip().TakeDrop(&mixedDrop), 0);
    EXPECT_FALSE(fs::exists(playlistFolder / "extra.mp4"));
    EXPECT_FALSE(fs::exists(playlistFolder / "notes.txt"));
    EXPECT_EQ(view->pcList().GetItemCount(), 4);

    // The video alone is in the playlist as an entry naming it; the list
    // shown refills.
    EXPECT_EQ(view->editStrip().TakeDrop(&videoDrop), 1);
    std::u16string folder = FromPath(playlistFolder);
    std::u16string name = u"extra.mp4";
    ASSERT_TRUE(mediashelf::GetTargetFileInfo(folder, name, nullptr));
    // The entry must lead back to the file where it lay, so the strip makes a link just as the
    // list does.
    EXPECT_EQ(ToPath(folder) / ToPath(name), outside / "extra.mp4");
    EXPECT_EQ(view->pcList().GetItemCount(), 5);
    // Dropped again: nothing twice.
    view->editStrip().TakeDrop(&videoDrop);
    // The entry exists by now, so the second drop leaves the count at 5.
    EXPECT_EQ(view->pcList().GetItemCount(), 5);
}

TEST_F(PcVideoViewTest, TheGridsCommandStatesFollowTheNodeItShows)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    // Kind 2 is a folder, kind 1 a playlist. A folder holds playlists but no further folders,
    // which the second case below checks.
    CFunItemInfo* folder = descriptor->NewFunItemInfo(root, 2, u"Trips", nullptr, nullptr, false);
    root->m_Children.AddTail(folder);
    // The root takes new nodes and imports but cannot be deleted. A folder can be deleted and
    // takes a playlist, but neither a folder nor an import. The downloads folder takes no playlist
    // by hand and stays.
    const struct
    {
        const char* name;
        CFunItemInfo* node;
        std::vector<UINT> on;
        std::vector<UINT> off;
    } cases[] = {
        {"the library root", root,
            {reelhouse::ids::kCmdAddPlaylist, reelhouse::ids::kCmdAddFolder, 920, 924, reelhouse::ids::kCmdImport},
            {reelhouse::ids::kCmdDeleteNode, reelhouse::ids::kCmdDeleteVideo, reelhouse::ids::kCmdCopyToMyVideos,
                35042}},
        {"a folder", folder, {reelhouse::ids::kCmdAddPlaylist, 920, reelhouse::ids::kCmdDeleteNode},
            {reelhouse::ids::kCmdAddFolder, reelhouse::ids::kCmdImport}},
        {"the downloads folder", video().downloadsNode, {924},
            {reelhouse::ids::kCmdAddPlaylist, reelhouse::ids::kCmdDeleteNode}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are needed: some states go by the descriptor's current node and some by the node
        // shown in the grid, and in the running program the two change together.
        descriptor->SetCurItemInfo(c.node);
        openGrid(c.node);
        for (UINT id : c.on)
            EXPECT_TRUE(enabled(id)) << id;
        for (UINT id : c.off)
            EXPECT_FALSE(enabled(id)) << id;
    }
}

// Real mouse input on the lists, not messages sent for them: the lists are
// bound from the form and must tell the view of clicks themselves. A click
// goes to whatever the page shows at the row's place, as a user's does.
namespace {

void clickRow(CWnd& page, CxListCtrl& list, int row, bool twice)
{
    QTreeWidget* tree = list.control();
    // visualItemRect is in the viewport's coordinates, so the row's middle is first mapped to the
    // page and then looked up there. That finds the topmost widget at the place, which a click
    // sent straight to the list would not notice.
    const QPoint inPage
        = tree->viewport()->mapTo(page.widget(), tree->visualItemRect(tree->topLevelItem(row)).center());
    QWidget* under = page.widget()->childAt(inPage);
    ASSERT_EQ(under, tree->viewport()) << "another widget stands over the list";
    const QPoint at = under->mapFrom(page.widget(), inPage);
    // A double click is sent as a click followed by a double click, as a mouse would do it, so the
    // row is already selected when the second one comes.
    QTest::mouseClick(under, Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(under, Qt::LeftButton, {}, at);
    verdigo::test::pumpUntilIdle();
}

} // namespace

// The phone's list and the PC list are tried one after the other on the same view, since a list
// that is not connected to the view would still look right on the page.
TEST_F(PcVideoViewTest, ClicksOnTheListsReachTheView)
{
    // A double click on a phone folder opens it.
    verdigo::test::ConnectPhone(*view, *descriptor, 1);
    view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(descriptor->GetHSItemInfo()));
    ASSERT_TRUE(view->showsFolders());
    ASSERT_EQ(view->handsetList().GetItemText(0, 0), u"Camera");
    clickRow(*view, view->handsetList(), 0, true);
    EXPECT_FALSE(view->showsFolders()) << "the folder did not open";

    // A click on a PC video shows it in the preview.
    showPlaylist();
    // Nothing is selected after the playlist opens, so the picture found after the click can come
    // from the click alone.
    ASSERT_TRUE(view->previewPicture()->pixmap().isNull());
    clickRow(*view, view->pcList(), 0, false);
    EXPECT_FALSE(view->previewPicture()->pixmap().isNull()) << "the selection did not reach the view";
}

// Keys pressed in the lists themselves, as a person presses them: "A"
// chooses every row and Delete asks, then deletes the chosen ones, on the
// phone's page and on a playlist alike.
TEST_F(PcVideoViewTest, KeysPressedInTheListsReachTheView)
{
    relay.AddVideo(relay.folders[0], u"beach.mp4", {1, 2, 3});
    relay.AddVideo(relay.folders[0], u"pier.mp4", {4, 5, 6});
    verdigo::test::ConnectPhone(*view, *descriptor, 1);
    view->SendMessage(
        modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(descriptor->GetHSItemInfo()->m_Children.GetItem(0)));
    // The phone's list fills after the folder is opened, so its rows are waited for before keys
    // are sent.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return view->handsetList().GetItemCount() == 2; }));
    const auto phoneNames = [&] {
        std::vector<std::u16string> names;
        for (const auto& v : relay.folders[0].videos)
            names.push_back(v.name);
        return names;
    };
    const auto selected = [](CxListCtrl& list) {
        int count = 0;
        for (int row = 0; row < list.GetItemCount(); ++row)
            count += list.GetItemState(row, LVIS_SELECTED) ? 1 : 0;
        return count;
    };

    // What differs between the two pages. The list is a function because it is asked for after the
    // page has been opened, and names reads the truth behind the list: the relay's videos for the
    // phone, the rows for the playlist.
    struct Page
    {
        const char* name;
        std::function<CxFileListCtrl&()> list;
        std::function<void()> open;
        std::function<std::vector<std::u16string>()> names;
        std::vector<std::u16string> afterDelete;
        std::deque<int> answers; // the question's, then the note's
    };
    // Deleting on the phone ends with a note, so two answers are given there, and on the playlist
    // one. The phone keeps pier.mp4 and the playlist loses beach.mp4 alone.
    const Page pages[] = {
        {"the phone's list", [&]() -> CxFileListCtrl& { return view->handsetList(); }, [] {}, phoneNames, {u"pier.mp4"},
            {IDYES, IDOK}},
        {"a playlist", [&]() -> CxFileListCtrl& { return view->pcList(); }, [&] { showPlaylist(); },
            [&] { return rowNames(); }, {u"broken.mp4", u"city.avi", u"gone.mp4"}, {IDYES}},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        page.open();
        CxFileListCtrl& list = page.list();
        QWidget* rows = list.itemView();
        ASSERT_NE(rows, nullptr);
        rows->setFocus();
        // Sent to the item view inside the control, where a person's keys arrive, so the way from
        // there to the view is part of the check.
        QTest::keyClick(rows, Qt::Key_A);
        EXPECT_EQ(selected(list), list.GetItemCount());

        // Row -1 stands for all rows. With state 0 and the mask LVIS_SELECTED it takes the
        // selection back that the A key made.
        list.SetItemState(-1, 0, LVIS_SELECTED);
        int first = -1;
        // Looked up by name, because the order of the phone's list need not be the order in which
        // the relay holds its videos.
        for (int row = 0; row < list.GetItemCount() && first < 0; ++row)
            if (list.GetItemFileName(row) == page.names().front())
                first = row;
        ASSERT_GE(first, 0);
        list.SetItemState(first, LVIS_SELECTED, LVIS_SELECTED);
        {
            // "No" comes first and must leave the list as it is. The same selection is then
            // deleted with "Yes", so a row lost at the first question would show in the names at
            // the end.
            FakeMessageBox refused({IDNO});
            QTest::keyClick(rows, Qt::Key_Delete);
            ASSERT_EQ(refused.shown.size(), 1u);
            EXPECT_EQ(refused.shown[0].text, u"Are you sure you want to delete the selected file(s)?");
        }
        FakeMessageBox boxes(page.answers);
        QTest::keyClick(rows, Qt::Key_Delete);
        verdigo::test::pumpUntilIdle();
        // Each answer must have been asked for: two boxes on the phone's page, one on the
        // playlist.
        EXPECT_EQ(boxes.shown.size(), page.answers.size());
        EXPECT_EQ(page.names(), page.afterDelete);
    }
}

// The skin wraps the phone's list in scroll bars of its own: going from the
// phone's page straight to a playlist leaves nothing of it over the PC list.
TEST_F(PcVideoViewTest, APlaylistOpenedFromThePhonesPageTakesClicks)
{
    // Scroll bars of the skin's own exist only in a view built while the skin is loaded, so the
    // view is made again below and dropped at the end, before the skin goes.
    test::SkinLibrary skin;
    ASSERT_NE(g_hSkinInstance, nullptr);
    view.reset();
    view = verdigo::test::ShowMediaView<CVideoMgrViewVideo>(820, 520, TestVideoState());
    verdigo::test::ConnectPhone(*view, *descriptor, 1);
    view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(descriptor->GetHSItemInfo()));
    ASSERT_EQ(view->viewMode(), CVideoMgrViewBase::kModeHandset);

    // Straight from the phone's page, with no library page between, as a switch by way of the grid
    // could hide a leftover.
    showPlaylist();
    ASSERT_TRUE(view->previewPicture()->pixmap().isNull());
    clickRow(*view, view->pcList(), 0, false);
    EXPECT_FALSE(view->previewPicture()->pixmap().isNull()) << "the selection did not reach the view";
    view.reset();
}

namespace {

// The host's side of sidebar adds: a new node goes to the view, which names
// it, and is linked under its parent once accepted. A name dialog that
// shows is counted and cancelled, as nobody is there to answer it.
class SidebarHost : public CWndT<QWidget>
{
public:
    explicit SidebarHost(CWnd& view)
        : m_view(view)
    {
        // A modal dialog runs an event loop of its own inside the call that shows it, so code
        // after that call could not close it. The timer goes on firing in that loop and looks
        // every 5 ms for a name dialog to cancel.
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (auto* dialog = dynamic_cast<mediashelf::CInputNameDlg*>(QApplication::activeModalWidget())) {
                ++namesAsked;
                dialog->EndDialog(IDCANCEL);
            }
        });
        m_poll.start();
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Adding a node is the one request answered here. Other messages, and an add without a
        // node, take the usual way.
        if (message != modmsg::WM_ADD_TREE_ITEM || !lParam)
            return CWndT<QWidget>::WindowProc(message, wParam, lParam);
        auto* node = reinterpret_cast<CFunItemInfo*>(lParam);
        // The view's answer decides who owns the node: accepted, it becomes a child of its parent,
        // refused, it is kept here and freed with the host. The sender gets 0 either way and has
        // to look in the tree for the outcome.
        if (m_view.SendMessage(modmsg::WM_UPDATE_OP, CVideoMgrViewVideo::kOpAdd, lParam) != 0)
            node->m_pParent->m_Children.AddTail(node);
        else
            refused.emplace_back(node);
        return 0;
    }

    // Must stay 0 where a name is known already. Any other number means that a dialog came up and
    // was cancelled.
    int namesAsked = 0;
    std::vector<std::unique_ptr<CFunItemInfo>> refused;

private:
    // A reference, so the view has to live longer than the host.
    CWnd& m_view;
    QTimer m_poll;
};

} // namespace

// The first download from a phone folder makes its playlist in the
// downloads folder, named after the phone folder without a question, and
// the video lands in it: the downloads page shows the playlist.
TEST_F(PcVideoViewTest, AFirstDownloadThroughTheHostMakesThePlaylistWithoutAskingItsName)
{
    // A real clip is needed, because the cover checked at the end is made from the downloaded
    // video.
    framelens::test::makeClip(fs::path(std::getenv("VERDIGO_ROOT")) / "walk.mp4", {});
    const auto clip = pcFileBytes(fs::path(std::getenv("VERDIGO_ROOT")) / "walk.mp4");
    relay.AddVideo(relay.AddFolder(u"/sdcard/Movies", u"Movies", 0x20), u"Harbour Walk.mp4", clip);
    SidebarHost host(*view);
    host.SendCreate();
    CWinApp app;
    // The program's main window is where the view sends its request for a new node. Without a host
    // there, the download would have no one to link its playlist into the tree.
    app.m_pMainWnd = &host;
    // Takes the host out of the app again even when a failed assertion leaves the test early. It
    // is declared after host and app, so it runs before either of them is gone.
    struct Restore
    {
        CWinApp& app;
        ~Restore() { app.m_pMainWnd = nullptr; }
    } restore{app};

    verdigo::test::ConnectPhone(*view, *descriptor, 2);
    // Folder 1 is the one added above. Folder 0 came with the fixture, which is why two folders
    // are expected from the phone.
    verdigo::test::OpenPhoneFolder(*view, verdigo::test::HandsetFolderNode(*descriptor, 1), 1);
    verdigo::test::SelectRows(view->handsetList(), {0});
    FakeMessageBox boxes({IDOK});
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDownloadSelected, 0);
    relay.Stop();

    EXPECT_EQ(host.namesAsked, 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Downloaded from handset successfully.");
    EXPECT_TRUE(host.refused.empty());
    // The playlist is tied to its phone folder by an identifier made from the path: /sdcard/Movies
    // becomes sdcard_Movies. A later download can find it by that, whatever its name is by then.
    CFunItemInfo* movies = descriptor->GetPCItemInfo()->FindItemByHSUniqueID(u"sdcard_Movies");
    ASSERT_NE(movies, nullptr) << "the playlist is not in the sidebar";
    EXPECT_EQ(std::u16string(movies->m_strName), u"Movies");
    // The wished name must be used up by the add. Left standing, it could be taken for a rename
    // still to be done.
    EXPECT_TRUE(std::u16string(movies->m_strLast).empty());
    const fs::path folder = ToPath(mediashelf::GetNodeDataPath(video().layout, movies));
    EXPECT_TRUE(fs::is_directory(folder / "VIDEO.DB"));
    std::u16string entryFolder = FromPath(folder);
    std::u16string name = u"Harbour Walk.mp4";
    EXPECT_TRUE(mediashelf::GetTargetFileInfo(entryFolder, name, nullptr));
    // The video's folder on the PC is named after the identifier and not after the playlist's
    // name, so two phone folders both called Movies do not mix.
    EXPECT_EQ(pcFileBytes(ToPath(video().videoDir) / "sdcard_Movies" / "Harbour Walk.mp4"), clip);

    EXPECT_EQ(movies->m_pParent, video().downloadsNode) << "not in the downloads folder";
    // The playlist's cover is the downloaded video's picture, which a worker
    // makes after the download.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->thumbnailsPending(); }, std::chrono::seconds(60)));
    // On a loaded machine the cover's frame grab can come back empty; the
    // page makes it again each time it opens.
    ASSERT_TRUE(verdigo::test::pumpUntil(
        [&] {
            // Opened again inside the condition, because opening the page is what tries the cover
            // once more. A plain wait would look at the same empty tile until the time is up.
            openGrid(video().downloadsNode);
            return view->grid().GetItemCount() == 1 && view->grid().GetItemImage(0) > 1;
        },
        std::chrono::seconds(60)))
        << "the tile has no cover of the video";
    EXPECT_EQ(view->grid().GetItemText(0, 0), u"Movies");
    verdigo::test::grab(view.get(), "downloads page");
}

// While the automatic synchronisation holds the library, the PC list's and
// the edit layer's commands and messages do nothing.
TEST_F(PcVideoViewTest, WhileTheSynchronisationHoldsTheLibraryThePcListsCommandsDoNothing)
{
    showPlaylist();
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    CFunItemInfo* mine = mediashelf::ChildNodeByDir(*root, kMyVideosDir);
    ASSERT_NE(mine, nullptr);
    const fs::path copies = ToPath(video().videoDir) / ToPath(static_cast<const char16_t*>(mine->m_strName));
    // Emptied first, as files left on it by something else would look like a copy that went
    // through.
    QApplication::clipboard()->clear();
    // Each case has a message to send and a check that its effect did not happen. The rows are
    // chosen so that the command would have work to do if the library were free.
    const struct
    {
        const char* what;
        std::vector<int> rows;
        std::function<LRESULT()> send;
        std::function<void(LRESULT)> unchanged;
    } cases[] = {
        {"delete", {0}, [&] { return view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdMenuDelete, 0); },
            [&](LRESULT) { EXPECT_TRUE(fs::exists(playlistFolder() / "beach.mp4")); }},
        {"the list's delete question", {0}, [&] { return view->SendMessage(WM_LIST_CONFIRM_DELETE, 0, 0); },
            [&](LRESULT answer) { EXPECT_EQ(answer, 0); }},
        {"the A key", {}, [&] { return view->SendMessage(WM_KEYDOWN, 'A', 0); },
            [&](LRESULT) { EXPECT_EQ(view->pcList().GetNextItem(-1, LVNI_SELECTED), -1); }},
        {"copy to My Videos", {0}, [&] { return view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdCopyToMyVideos, 0); },
            [&](LRESULT) { EXPECT_FALSE(fs::exists(copies / "beach.mp4")); }},
        {"a new playlist from the sidebar", {},
            [&] {
                // The pop-up node is normally used up by the command. Finding it still set shows
                // that the command was turned away before it began.
                descriptor->SetPopupItemInfo(root);
                return view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdSideNewPlaylist, 0);
            },
            [&](LRESULT) { EXPECT_EQ(descriptor->GetPopupItemInfo(), root) << "the pop-up node is kept"; }},
        {"copy to the clipboard", {0}, [&] { return view->SendMessage(WM_COMMAND, CVideoMgrViewEdit::kCmdCopy, 0); },
            [&](LRESULT) {
                const QMimeData* held = QApplication::clipboard()->mimeData();
                EXPECT_TRUE(!held || !held->hasUrls());
            }},
        {"the preview's next video", {0},
            [&] {
                // Names row 0 as the video just played. With the library free the selection would
                // move on to row 1, so staying at 0 is the sign that nothing was done.
                const PreviewItem played{u"", u"", view->RowSource(0)};
                return view->SendMessage(WM_PREVIEW_NEXT, 0, reinterpret_cast<LPARAM>(&played));
            },
            [&](LRESULT) { EXPECT_EQ(view->pcList().GetNextItem(-1, LVNI_SELECTED), 0); }},
    };
    {
        // Holds the library from elsewhere until the block ends. That it really is held is
        // asserted, since otherwise the cases would be tried against a free library.
        const test::AutoSyncHeldElsewhere other;
        ASSERT_TRUE(other.held());
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            selectRows(c.rows);
            // Without answers, because a command that is held back must not even ask.
            FakeMessageBox boxes;
            c.unchanged(c.send());
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_EQ(view->pcList().GetItemCount(), 4);
        }
    }
    // The sidebar case left the root set as the pop-up node, which would go on deciding command
    // states.
    descriptor->SetPopupItemInfo(nullptr);
    // Let go, the same key works.
    view->SendMessage(WM_KEYDOWN, 'A', 0);
    // The same message that did nothing above selects all four rows now, so it was the hold that
    // stopped it and not a key the view does not know.
    EXPECT_EQ(view->pcList().GetSelCount(), 4);
}
