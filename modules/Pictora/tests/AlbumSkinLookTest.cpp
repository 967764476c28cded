// The PC side of the album view in the skin: the photo page's row of skinned
// buttons at the skin's places over the header band, the library grid's
// plain tiles on the skin's chosen grounds with the skin's frame over every
// cover, and the editor's zoom slider. Grabs under artifacts.
#include "compat/commonry/ResourceLoader.h"
#include "compat/trellis/SkinScrollBar.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/CWnd.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/MediaShelf/crop/CropView.h"
#include "modules/Pictora/tests/AlbumViewFixture.h"
#include "modules/Pictora/tests/PictoraTestCaps.h"
#include "modules/Pictora/view/CAlbumViewAlbum.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>

using namespace pictora;

namespace {

class AlbumSkinLookTest : public test::AlbumViewFixture
{
protected:
    void SetUp() override
    {
        m_skinBefore = g_hSkinInstance;
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr);
        static constexpr std::array<const char*, 5> kNames
            = {"AppSkinFuncBtn_X", "AppSkinFuncBtn_Y", "AppSkinFuncBtn_W", "AppSkinFuncBtn_H", "AppSkinFuncBtn_SEP"};
        for (std::size_t i = 0; i < kNames.size(); ++i)
            ASSERT_TRUE(ReadSkinConst(g_hSkinInstance, kNames[i], skin[i])) << kNames[i];
        test::AlbumViewFixture::SetUp();
    }

    void TearDown() override
    {
        test::AlbumViewFixture::TearDown();
        g_hSkinInstance = m_skinBefore;
    }

    void select(CFunItemInfo* node)
    {
        view->SendMessage(modmsg::WM_UPDATE_OP, CAlbumViewAlbum::kOpSelect, reinterpret_cast<LPARAM>(node));
        verdigo::test::pumpUntilIdle();
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->coversPending() && !view->thumbnailsPending(); }));
        verdigo::test::pumpUntilIdle();
    }

    QImage skinPicture(UINT id)
    {
        HBITMAP bitmap = LoadBitmap(g_hSkinInstance, id);
        if (!bitmap)
            return {};
        QImage image = BitmapImage(bitmap);
        DeleteObject(bitmap);
        return image;
    }

    // The list scrolls with the skin's bars.
    static void expectSkinnedBars(CxListCtrl& list)
    {
        for (QScrollBar* bar : {list.itemView()->verticalScrollBar(), list.itemView()->horizontalScrollBar()}) {
            auto* skinned = dynamic_cast<SkinScrollBar*>(bar);
            ASSERT_NE(skinned, nullptr);
            EXPECT_TRUE(skinned->skinned());
        }
    }

    HINSTANCE m_skinBefore = nullptr;
    std::array<std::int32_t, 5> skin{};
};

} // namespace

// Rotate left, rotate right, delete and edit stand in a row from the skin's
// place, one button's width and the skin's gap apart; upload at the right
// edge. Each is named by its tool tip alone and drawn by the skin.
TEST_F(AlbumSkinLookTest, ThePhotoPagesButtonsStandInTheSkinsRow)
{
    CFunItemInfo* beach = addNode(root, mediashelf::kNodeAlbum, u"Beach");
    test::PaintPicture(dataOf(beach) / "b.jpg", Qt::red);
    view = test::ShowTestView();
    select(beach);
    ASSERT_EQ(view->viewMode(), CAlbumViewBase::kModePhotos);
    const auto [x, y, w, h, gap] = skin;
    const int pitch = w + gap;
    const struct
    {
        UINT id;
        QRect where;
        const char* tip;
    } buttons[] = {
        {pictora::ids::kRotateLeftButton, QRect(x, y, w, h), "Rotate Left"},
        {pictora::ids::kRotateRightButton, QRect(x + pitch, y, w, h), "Rotate Right"},
        {pictora::ids::kDeleteButton, QRect(x + 2 * pitch, y, w, h), "Delete"},
        {pictora::ids::kEditButton, QRect(x + 3 * pitch, y, w, h), "Edit"},
        {pictora::ids::kUploadButton, QRect(view->width() - w - x, y, w, h), "Upload to Handset"},
    };
    EXPECT_TRUE(view->photoList().IsWindowVisible());
    expectSkinnedBars(view->photoList());
    expectSkinnedBars(view->strip().list());
    const QImage page = view->grab().toImage();
    verdigo::test::grab(view.get(), "photo-page-buttons");
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.tip);
        QWidget* button = compat::ui::findControl(view->widget(), static_cast<int>(b.id));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->geometry(), b.where);
        // Named by its tip (delete's in its comment's title).
        EXPECT_TRUE(button->toolTip().contains(QString::fromUtf8(b.tip))) << button->toolTip().toStdString();
        // The skin's glyph and caption are drawn in ink on the light band.
        int ink = 0;
        for (int py = b.where.top(); py <= b.where.bottom(); ++py)
            for (int px = b.where.left(); px <= b.where.right(); ++px)
                ink += page.pixelColor(px, py).lightness() < 128 ? 1 : 0;
        EXPECT_GT(ink, 20) << "a skin picture, not an empty button";
    }
}

// The grid's album and folder tiles take the skin's chosen grounds when
// chosen, and every cover wears the skin's frame: its corners are the
// frame's, its middle the cover's.
TEST_F(AlbumSkinLookTest, TheLibraryTilesWearTheSkinsGroundsAndFrame)
{
    CFunItemInfo* beach = addNode(root, mediashelf::kNodeAlbum, u"Beach");
    addNode(root, mediashelf::kNodeFolder, u"Trips");
    test::PaintPicture(dataOf(beach) / "a.png", Qt::blue);
    view = test::ShowTestView();
    select(root);
    CxListCtrl& grid = view->albumGrid();
    EXPECT_TRUE(grid.IsWindowVisible());
    EXPECT_TRUE(view->strip().list().IsWindowVisible());
    expectSkinnedBars(grid);
    int beachRow = -1, tripsRow = -1, plainRow = -1;
    for (int row = 0; row < grid.GetItemCount(); ++row) {
        if (grid.GetItemText(row, 0) == u"Beach")
            beachRow = row;
        else if (grid.GetItemText(row, 0) == u"Trips")
            tripsRow = row;
        else if (grid.GetItemText(row, 0) == u"[My Favorite]")
            plainRow = row;
    }
    ASSERT_GE(beachRow, 0);
    ASSERT_GE(tripsRow, 0);
    ASSERT_GE(plainRow, 0);
    constexpr int band = CAlbumViewAlbum::kTileBand;
    const QImage albumGround = skinPicture(CAlbumViewAlbum::kChosenAlbumTile);
    const QImage folderGround = skinPicture(CAlbumViewAlbum::kChosenFolderTile);
    ASSERT_FALSE(albumGround.isNull());
    ASSERT_FALSE(folderGround.isNull());
    // The chosen ground shows where the plain tile's picture does not.
    const struct
    {
        const char* name;
        int row;
        QImage ground;
    } chosen[] = {{"album", plainRow, albumGround}, {"folder", tripsRow, folderGround}};
    for (const auto& c : chosen) {
        SCOPED_TRACE(c.name);
        const QImage normal = grid.rowIcon(c.row, true, false).toImage();
        const QImage picked = grid.rowIcon(c.row, true, true).toImage();
        ASSERT_EQ(picked.size(), QSize(CAlbumViewAlbum::kTileWidth, CAlbumViewAlbum::kTileHeight + band));
        const QPoint free(6, band + 6);
        EXPECT_EQ(normal.pixelColor(free), QColor(Qt::white));
        EXPECT_EQ(picked.pixelColor(free), c.ground.pixelColor(free));
        EXPECT_NE(picked.pixelColor(free), QColor(Qt::white));
    }
    const QImage cover = grid.rowIcon(beachRow, true, false).toImage();
    EXPECT_TRUE(test::CloseColours(cover.pixelColor(cover.width() / 2, cover.height() / 2), Qt::blue));
    EXPECT_FALSE(test::CloseColours(cover.pixelColor(0, band), Qt::blue)) << "the frame's corner";
    grid.SetItemState(tripsRow, LVIS_SELECTED, LVIS_SELECTED);
    verdigo::test::pumpUntilIdle();
    verdigo::test::grab(view.get(), "library-tiles");
}

// In crop mode the zoom slider lies under the size selector, drawn from the
// skin: a click on its channel zooms the picture that far, a drag follows
// the mouse, and the thumb sits where the value says.
TEST_F(AlbumSkinLookTest, TheZoomSliderIsTheSkinsAndZoomsWhereClicked)
{
    test::PublishKinds({{1, 0x4 | 0x8 | 0x1000 | 0x4000, 240, 320}});
    CFunItemInfo* beach = addNode(root, mediashelf::kNodeAlbum, u"Beach");
    test::PaintPicture(dataOf(beach) / "big.jpg", Qt::darkGreen, {2400, 1600});
    view = test::ShowTestView();
    select(beach);
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->thumbnailsPending(); }));
    view->photoList().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    QApplication::processEvents();
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdEditMenu, 0);
    ASSERT_EQ(view->viewMode(), CAlbumViewBase::kModeEdit);
    view->ToggleCrop();
    ASSERT_TRUE(view->cropView()->cropMode());
    mediashelf::CBitSlider* slider = view->zoomSlider();
    ASSERT_TRUE(slider->isVisible());
    ASSERT_TRUE(slider->isEnabled());
    EXPECT_TRUE(slider->IsSkinned());
    const QRect sizes = view->sizeSelector()->geometry();
    EXPECT_EQ(slider->geometry(), QRect(sizes.left() - 5, sizes.bottom() + 3, sizes.width() + 10, 16));
    EXPECT_EQ(slider->value(), slider->minimum());
    EXPECT_EQ(slider->ThumbRect().left(), 0);

    const double before = view->cropView()->zoom();
    const int travel = slider->width() - slider->ThumbRect().width();
    const QPoint threeQuarters(slider->ThumbRect().width() / 2 + travel * 3 / 4, slider->height() / 2);
    QTest::mouseClick(slider, Qt::LeftButton, {}, threeQuarters);
    const int expected = slider->minimum() + (slider->maximum() - slider->minimum()) * 3 / 4;
    EXPECT_NEAR(slider->value(), expected, 1);
    EXPECT_NE(view->cropView()->zoom(), before);
    EXPECT_NEAR(slider->ThumbRect().center().x(), threeQuarters.x(), 2);
    EXPECT_FALSE(slider->isSliderDown());
    verdigo::test::grab(view.get(), "zoom-slider");

    // A drag back to the start follows the mouse.
    QTest::mousePress(slider, Qt::LeftButton, {}, threeQuarters);
    QMouseEvent move(QEvent::MouseMove, QPointF(0, slider->height() / 2.0), slider->mapToGlobal(QPointF(0, 8)),
        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    EXPECT_TRUE(slider->isSliderDown());
    EXPECT_EQ(slider->value(), slider->minimum());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(0, slider->height() / 2));
    EXPECT_FALSE(slider->isSliderDown());
}
