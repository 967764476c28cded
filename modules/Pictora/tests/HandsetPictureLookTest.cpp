// How the handset page of the album view shows the phone's pictures with
// the skin: framed 138 x 138 cells, faded under a mark until the picture is
// on the PC, the row's columns, the thumbnail cache kept to what the phone
// lists, the icon spacing, the skinned buttons over the header band, and
// the page's keys and messages. Grabs under artifacts.
#include "compat/commonry/AppDB.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/commonry/ResourceLoader.h"
#include "compat/trellis/SkinScrollBar.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/CWinApp.h"
#include "compat/win/Modules.h"
#include "compat/win/TextCodec.h"
#include "datamodel/ImageFormats.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/store/ThumbnailCache.h"
#include "modules/MediaShelf/tests/support/MediaViewSteps.h"
#include "modules/MediaShelf/view/HandsetCell.h"
#include "modules/MediaShelf/view/MediaViewMessages.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/store/SafeNames.h"
#include "modules/Pictora/tests/AlbumTestState.h"
#include "modules/Pictora/tests/AlbumTestStore.h"
#include "modules/Pictora/tests/PictoraTestCaps.h"
#include "modules/Pictora/tests/support/FakeRelay.h"
#include "modules/Pictora/view/CAlbumViewBase.h"
#include "pictora_ids.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace pictora;
using pictora::test::album;
using pictora::test::FakeRelay;
using pictora::test::TestAlbumState;
using verdigo::test::FakeMessageBox;

namespace {

std::vector<std::uint8_t> pngOf(QColor colour, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

bool near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// What a colour looks like drawn at alpha 100 over white.
QColor faded(QColor c)
{
    const auto mix = [](int v) { return (v * 100 + 255 * 155) / 255; };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

class HandsetPictureLookTest : public ::testing::Test
{
protected:
    static constexpr std::array<const char*, 4> kPlaceNames
        = {"AppSkinFuncBtn_X", "AppSkinFuncBtn_Y", "AppSkinFuncBtn_W", "AppSkinFuncBtn_H"};

    void SetUp() override
    {
        m_skinBefore = g_hSkinInstance;
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr);
        for (std::size_t i = 0; i < kPlaceNames.size(); ++i)
            ASSERT_TRUE(ReadSkinConst(g_hSkinInstance, kPlaceNames[i], place[i])) << kPlaceNames[i];
        g_bRestartPhone = 0;
        SetCacheModify(false);
        InitialPublicImageFormatArray();
        test::PublishKinds({{1, 0x4 | 0x8 | 0x1000 | 0x4000}});
        InitAlbumState(album());
        std::error_code ec;
        fs::remove_all(ToPath(album().photoDir), ec);
        fs::remove_all(ToPath(album().handsetCacheDir), ec);
        descriptor = test::OpenTestAlbum();
        ASSERT_NE(descriptor, nullptr);
        relay.AddFolder(u"/sdcard/DCIM/Camera", u"Camera", 0x10);
        relay.AddFolder(u"/sdcard/Pictures", u"Pictures", 0x11);
        // The relay's folders move as they are added: taken once all are.
        camera = &relay.folders[0];
    }

    void TearDown() override
    {
        view.reset();
        relay.Stop();
        descriptor.reset();
        GetAppDB()->Cleanup();
        g_hSkinInstance = m_skinBefore;
    }

    void showView() { view = verdigo::test::ShowMediaView<CAlbumViewBase>(720, 480, TestAlbumState()); }

    void openCamera(int rows)
    {
        verdigo::test::ConnectPhone(*view, *descriptor, 2);
        verdigo::test::OpenPhoneFolder(*view, verdigo::test::HandsetFolderNode(*descriptor, 0), rows);
    }

    int rowOf(const std::u16string& name)
    {
        for (int row = 0; row < list().GetItemCount(); ++row)
            if (list().GetItemText(row, 0) == name)
                return row;
        ADD_FAILURE() << "no row " << compat::utf16ToUtf8(name);
        return 0;
    }

    CxFileListCtrl& list() { return view->handsetList(); }
    CPictureFolder& cameraFolder() { return *view->pictures().kinds()[0]->m_Folders[0]; }
    QImage cellOf(int row) { return list().rowIcon(row, true, false).toImage(); }
    fs::path cameraPhotos() const { return ToPath(album().photoDir) / "sdcard_DCIM_Camera"; }
    fs::path cameraCache() const
    {
        return ToPath(album().handsetCacheDir) / "sdcard_DCIM_Camera" / "ALBUM.DB" / "138x138";
    }

    void download(const std::u16string& name)
    {
        list().SetItemState(-1, 0, LVIS_SELECTED);
        list().SetItemState(rowOf(name), LVIS_SELECTED, LVIS_SELECTED);
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, pictora::ids::kCmdDownloadSelected, 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
    }

    HINSTANCE m_skinBefore = nullptr;
    std::array<std::int32_t, 4> place{};
    FakeRelay relay;
    test::PhoneFolder* camera = nullptr;
    std::unique_ptr<CAlbumFunDLLInfo> descriptor;
    std::unique_ptr<CAlbumViewBase> view;
};

} // namespace

// A picture gets its cell once its image is known: drawn whole while its
// file is on the PC, faded under the mark once the file is gone; the cell
// comes back from the cache on the next visit without asking the phone.
TEST_F(HandsetPictureLookTest, ThreePicturesShowInFramedCellsFadedUntilOnThePc)
{
    relay.AddPicture(*camera, u"red.png", pngOf(Qt::red, {200, 120}));
    relay.AddPicture(*camera, u"green.png", pngOf(Qt::green, {90, 160}));
    relay.AddPicture(*camera, u"blue.png", pngOf(Qt::blue, {40, 40}));
    showView();
    openCamera(3);
    EXPECT_EQ(list().GetStyle() & LVS_TYPEMASK, static_cast<DWORD>(LVS_ICON));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list().GetItemImage(row), 0) << "no picture yet: the list's tile";
        EXPECT_EQ(list().GetItemText(row, 5), u"");
    }
    download(u"red.png");
    download(u"green.png");
    const int red = rowOf(u"red.png");
    ASSERT_GT(list().GetItemImage(red), 0);
    verdigo::test::grab(view.get(), "handset-pictures-3");

    // The file of green leaves the PC: on the next visit its cell is the
    // cached one, faded.
    fs::remove(cameraPhotos() / "green.png");
    view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(descriptor->GetHSItemInfo()));
    const std::size_t asked = relay.Requests().size();
    verdigo::test::OpenPhoneFolder(*view, verdigo::test::HandsetFolderNode(*descriptor, 0), 3);
    for (std::size_t i = asked; i < relay.Requests().size(); ++i)
        EXPECT_NE(relay.Requests()[i].operation, mediashelf::kOpGet) << "the cells come from the cache";
    QApplication::processEvents();
    verdigo::test::grab(view.get(), "handset-pictures-3-faded");

    const struct
    {
        std::u16string name;
        QColor colour;
        bool cell;
        bool onPc;
        std::u16string dimension; // the column
        std::u16string stored; // the table's
    } cases[] = {
        // The cache keeps the pictures fitted into the cell's size.
        {u"red.png", Qt::red, true, true, u"138x82", u"0138x0082"},
        {u"green.png", Qt::green, true, false, u"77x138", u"0077x0138"},
        {u"blue.png", Qt::blue, false, false, u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(compat::utf16ToUtf8(c.name));
        const int row = rowOf(c.name);
        const PictureRow& picture = cameraFolder().m_Rows[list().GetItemData(row)];
        EXPECT_EQ(picture.thumb, nullptr) << "the picture lives in its cell";
        EXPECT_TRUE(picture.raw.empty());
        EXPECT_EQ(list().GetItemText(row, 5), c.dimension);
        EXPECT_EQ(picture.dimension, c.stored);
        int image = -1;
        EXPECT_FALSE(view->GetPictureState(view->currentKind(), list().GetItemData(row), image));
        if (!c.cell) {
            EXPECT_EQ(list().GetItemImage(row), 0);
            continue;
        }
        const QImage cell = cellOf(row);
        ASSERT_EQ(cell.size(), QSize(138, 138));
        // Above the mark in the middle, inside either picture.
        const QColor seen = cell.pixelColor(69, 30);
        EXPECT_TRUE(near(seen, c.onPc ? c.colour : faded(c.colour))) << seen.name().toStdString();
        EXPECT_EQ(cell.pixelColor(0, 0), QColor(Qt::white)) << "the cell's ground";
        if (!c.onPc) {
            EXPECT_FALSE(near(cell.pixelColor(69, 69), faded(c.colour), 30)) << "the mark covers the middle";
        }
    }
    EXPECT_TRUE(fs::exists(cameraCache() / "red.png"));
    EXPECT_TRUE(fs::exists(cameraCache() / "green.png"));
}

// The row's texts: the size in KB, the type of a received picture, the
// modified time and the taken time (the modified one when the phone has
// none).
TEST_F(HandsetPictureLookTest, TheColumnsTellSizeTypeAndTimes)
{
    const std::time_t when = 1700000000;
    const auto photoBytes = pngOf(Qt::gray, {64, 48});
    relay.AddPicture(*camera, u"photo.png", photoBytes).date = static_cast<std::uint32_t>(when);
    relay.AddPicture(*camera, u"undated.png", std::vector<std::uint8_t>(3 * 1024 + 512, 1));
    showView();
    openCamera(2);
    std::tm local{};
    localtime_r(&when, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    const std::u16string dated = compat::utf8ToUtf16(text);
    download(u"photo.png");
    const struct
    {
        std::u16string name;
        std::u16string size, type, modified, taken;
    } cases[] = {
        {u"photo.png", mediashelf::KilobyteText(static_cast<std::uint32_t>(photoBytes.size())), u"PNG", dated, dated},
        {u"undated.png", u"  3.5 KB", u"", u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(compat::utf16ToUtf8(c.name));
        const int row = rowOf(c.name);
        EXPECT_EQ(list().GetItemText(row, 1), c.size);
        EXPECT_EQ(list().GetItemText(row, 2), c.type);
        EXPECT_EQ(list().GetItemText(row, 3), c.modified);
        EXPECT_EQ(list().GetItemText(row, 4), c.taken);
    }
}

// A whole listing drops the cached cells of pictures the phone no longer
// has; other sizes' caches and the listed pictures' stay.
TEST_F(HandsetPictureLookTest, TheCellCacheKeepsOnlyWhatThePhoneLists)
{
    relay.AddPicture(*camera, u"kept.png", pngOf(Qt::red, {20, 20}));
    const fs::path kept = cameraCache() / "kept.png";
    const fs::path gone = cameraCache() / "deleted on the phone.png";
    const fs::path otherSize = cameraCache().parent_path() / "100x100" / "deleted on the phone.png";
    for (const fs::path& file : {kept, gone, otherSize}) {
        fs::create_directories(file.parent_path());
        QImage cell(138, 138, QImage::Format_RGB32);
        cell.fill(Qt::red);
        cell.save(QString::fromStdString(file.string()), "JPG");
    }
    showView();
    openCamera(1);
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(otherSize));
    EXPECT_GT(list().GetItemImage(0), 0) << "the kept cell shows";
}

// Five hundred pictures: each row has its name and only the cached ones a
// cell; no picture stays in memory.
TEST_F(HandsetPictureLookTest, FiveHundredPicturesFillTheListAndKeepNoneInMemory)
{
    fs::create_directories(cameraCache());
    const QColor colours[] = {Qt::red, Qt::darkGreen, Qt::blue, Qt::darkYellow, Qt::magenta};
    for (int i = 0; i < 500; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
        relay.AddPicture(*camera, compat::utf8ToUtf16(name), std::vector<std::uint8_t>(100, 7));
        if (i % 3 != 2) {
            QImage cached(120, 90, QImage::Format_RGB32);
            cached.fill(colours[i % 5]);
            cached.save(QString::fromStdString((cameraCache() / name).string()), "JPG");
        }
    }
    showView();
    openCamera(500);
    EXPECT_TRUE(view->spacingFitted());
    for (int row = 0; row < 500; ++row) {
        const bool cell = list().GetItemImage(row) > 0;
        const int index = static_cast<int>(list().GetItemData(row));
        EXPECT_EQ(cell, index % 3 != 2) << index;
    }
    EXPECT_EQ(list().GetItemText(0, 0), u"IMG_0000.jpg");
    EXPECT_EQ(list().GetItemText(499, 0), u"IMG_0499.jpg");
    for (const PictureRow& row : cameraFolder().m_Rows) {
        EXPECT_EQ(row.thumb, nullptr);
        EXPECT_TRUE(row.raw.empty());
    }
    verdigo::test::grab(view.get(), "handset-pictures-500");
    list().itemView()->scrollToBottom();
    QApplication::processEvents();
    verdigo::test::grab(view.get(), "handset-pictures-500-end");
    // What shows at the right edge is the tiles' own bar, at their end.
    QScrollBar* bar = list().itemView()->verticalScrollBar();
    EXPECT_EQ(view->childAt(bar->mapTo(view.get(), QPoint(bar->width() / 2, bar->height() / 2))), bar);
    EXPECT_EQ(bar->value(), bar->maximum());
}

// The icon spacing starts at the cell and is fitted to the first row's cell
// and label once per content; showing the folder again gives the same.
TEST_F(HandsetPictureLookTest, TheIconSpacingFitsTheFirstRowOncePerContent)
{
    relay.AddPicture(*camera, u"a.png", pngOf(Qt::red, {20, 20}));
    showView();
    EXPECT_EQ(list().GetIconSpacing(), QSize(CAlbumViewBase::kIconSpacingX, CAlbumViewBase::kIconSpacingY));
    openCamera(1);
    ASSERT_TRUE(view->spacingFitted());
    const QSize fitted = list().GetIconSpacing();
    const int label = list().itemView()->fontMetrics().height();
    EXPECT_EQ(fitted, QSize(CAlbumViewBase::kCellSize + 48, CAlbumViewBase::kCellSize + label + 28));
    view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(descriptor->GetHSItemInfo()));
    verdigo::test::OpenPhoneFolder(*view, verdigo::test::HandsetFolderNode(*descriptor, 0), 1);
    EXPECT_TRUE(view->spacingFitted());
    EXPECT_EQ(list().GetIconSpacing(), fitted) << "a visit again does not widen it";
}

// The handset page: the skin's buttons at the skin's place over the header
// band, white below the band; the library page is white.
TEST_F(HandsetPictureLookTest, TheButtonsAndTheHeaderBandComeFromTheSkin)
{
    showView();
    verdigo::test::ConnectPhone(*view, *descriptor, 2);
    view->SendMessage(modmsg::WM_UPDATE_OP, 8, CAlbumViewBase::kModeHandset);
    QApplication::processEvents();
    EXPECT_EQ(view->funcButtonPlace(), place);
    const auto [x, y, w, h] = place;
    const int width = view->width();
    const struct
    {
        CxSkinButton* button;
        QRect where;
    } buttons[] = {
        {&view->deleteButton(), QRect(x, y, w, h)},
        {&view->downloadButton(), QRect(width - w - x, y, w, h)},
    };
    for (const auto& b : buttons) {
        EXPECT_TRUE(b.button->IsWindowVisible());
        ASSERT_NE(b.button->widget(), nullptr);
        EXPECT_EQ(b.button->widget()->geometry(), b.where);
        EXPECT_TRUE(b.button->GetWindowText().empty()) << "the skin's picture names it";
        // The tip names the button, in the comment's bold title.
        EXPECT_EQ(b.button->widget()->toolTip(),
            b.button == &view->deleteButton() ? QStringLiteral("<b>Delete</b>")
                                              : QStringLiteral("<b>Download to PC</b>"));
    }
    // The tiles scroll with the skin's bars, as the report would.
    for (QScrollBar* bar : {list().itemView()->verticalScrollBar(), list().itemView()->horizontalScrollBar()}) {
        auto* skinned = dynamic_cast<SkinScrollBar*>(bar);
        ASSERT_NE(skinned, nullptr);
        EXPECT_TRUE(skinned->skinned());
    }

    HBITMAP bandBitmap = LoadBitmap(g_hSkinInstance, u"PANEL_TOOLBAR_BMP");
    ASSERT_NE(bandBitmap, nullptr);
    const QImage band = BitmapImage(bandBitmap);
    DeleteObject(bandBitmap);
    const QImage handset = view->grab().toImage();
    verdigo::test::grab(view.get(), "handset-page-band");
    EXPECT_TRUE(near(handset.pixelColor(width / 2, 2), band.pixelColor(band.width() / 2, 2), 40));
    view->SendMessage(modmsg::WM_UPDATE_OP, 8, CAlbumViewBase::kModeLibrary);
    const QImage library = view->grab().toImage();
    EXPECT_EQ(library.pixelColor(width / 2, 2), QColor(Qt::white));
    EXPECT_FALSE(view->deleteButton().IsWindowVisible());
}

// F1 asks the main window for help from any page; on the handset page "A"
// selects every picture and Delete deletes what the phone lets go; a key
// with repeat count and flags -1 does nothing.
TEST_F(HandsetPictureLookTest, TheKeysHelpSelectAndDelete)
{
    relay.AddPicture(*camera, u"a.png", pngOf(Qt::red, {20, 20}));
    relay.AddPicture(*camera, u"b.png", pngOf(Qt::green, {20, 20})).permission = 0x3;
    showView();
    openCamera(2);
    verdigo::test::HostStatusCatcher host;
    std::vector<WPARAM> commands;
    host.onMessage = [&](UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_COMMAND)
            commands.push_back(wParam);
        return message == WM_COMMAND;
    };
    CWinApp app;
    app.m_pMainWnd = &host;
    view->SendMessage(WM_KEYDOWN, 0x70, 0);
    EXPECT_TRUE(verdigo::test::pumpUntil([&] { return !commands.empty(); }));
    EXPECT_EQ(commands, std::vector<WPARAM>{CAlbumViewBase::kCmdHelpTopics});

    view->SendMessage(WM_KEYDOWN, 'A', static_cast<LPARAM>(0xFFFFFFFFu));
    EXPECT_EQ(list().GetSelectedCount(), 0u) << "not a key";
    view->SendMessage(WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(list().GetSelectedCount(), 2u);
    const struct
    {
        const char* name;
        std::vector<std::u16string> chosen;
        bool asked;
    } cases[] = {
        {"one may not be deleted", {u"a.png", u"b.png"}, false},
        {"every one may be deleted", {u"a.png"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list().SetItemState(-1, 0, LVIS_SELECTED);
        for (const auto& name : c.chosen)
            list().SetItemState(rowOf(name), LVIS_SELECTED, LVIS_SELECTED);
        FakeMessageBox boxes(c.asked ? std::deque<int>{IDNO} : std::deque<int>{});
        view->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
        EXPECT_EQ(boxes.shown.size(), c.asked ? 1u : 0u);
    }
    app.m_pMainWnd = nullptr;
}

// The sidebar's folder message shows that folder; the download message
// fetches the first chosen picture alone, -1 with none chosen.
TEST_F(HandsetPictureLookTest, TheFolderAndDownloadMessages)
{
    relay.AddPicture(*camera, u"a.png", pngOf(Qt::red, {20, 20}));
    relay.AddPicture(*camera, u"b.png", pngOf(Qt::green, {20, 20}));
    showView();
    verdigo::test::ConnectPhone(*view, *descriptor, 2);
    view->SendMessage(modmsg::WM_UPDATE_OP, 8, CAlbumViewBase::kModeHandset);
    view->SendMessage(mediashelf::WM_SELECT_HANDSET_FOLDER,
        reinterpret_cast<WPARAM>(verdigo::test::HandsetFolderNode(*descriptor, 0)), 0);
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return list().GetItemCount() == 2; }));
    EXPECT_FALSE(view->showsFolders());
    view->SendMessage(mediashelf::WM_SELECT_HANDSET_FOLDER, 0, 0);
    EXPECT_EQ(list().GetItemCount(), 2) << "no folder named: nothing changes";

    EXPECT_EQ(view->SendMessage(mediashelf::WM_DOWNLOAD_SELECTED, 0, 0), -1);
    list().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    list().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    const std::size_t asked = relay.Requests().size();
    FakeMessageBox boxes({IDOK});
    EXPECT_EQ(view->SendMessage(mediashelf::WM_DOWNLOAD_SELECTED, 0, 0), 0);
    int gets = 0;
    for (std::size_t i = asked; i < relay.Requests().size(); ++i)
        gets += relay.Requests()[i].operation == mediashelf::kOpGet;
    EXPECT_EQ(gets, 1);
    EXPECT_TRUE(fs::exists(cameraPhotos() / "a.png"));
    EXPECT_FALSE(fs::exists(cameraPhotos() / "b.png"));
}

// The view starts its timer with its first update; the timer ends itself at
// its first tick.
TEST_F(HandsetPictureLookTest, TheStartTimerEndsItselfAtItsFirstTick)
{
    view = std::make_unique<CAlbumViewBase>(TestAlbumState());
    view->resize(720, 480);
    view->show();
    view->OnInitialUpdate();
    EXPECT_TRUE(view->startTimerRunning());
    EXPECT_TRUE(verdigo::test::pumpUntil([&] { return !view->startTimerRunning(); }));
}
