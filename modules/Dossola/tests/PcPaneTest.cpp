// The PC pane: its size and time texts, which entries a folder lists, the
// header's sort order, and the pane as a window offscreen: a folder picked
// in the tree fills the list, a header click sorts it; grabs of both. The
// bar between tree and list, dragged in this pane and the handset pane.
#include "compat/trellis/SkinScrollBar.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "dossola_ids.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/pc/CDossolaView.h"
#include "modules/Dossola/tests/ZipTestArchives.h"
#include "modules/Dossola/view/CHandSetView.h"
#include "modules/Dossola/view/PaneSkin.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeWidget>

#include <ctime>
#include <filesystem>
#include <fstream>

using namespace dossola;
using namespace dossola::test;
using verdigo::test::pumpUntil;
namespace fs = std::filesystem;

namespace {

TEST(PcFiles, SizeAndTimeTexts)
{
    const struct
    {
        std::uint32_t bytes;
        const char16_t* text;
    } sizes[] = {
        {0, u"0Bytes"},
        {1023, u"1023Bytes"},
        {1024, u"1KB"},
        {1025, u"2KB"},
        {2048, u"3KB"},
        {1047552, u"1MB"}, // 1023 x 1024: the KB value 1024 is divided again
        {0xFFFFFFFFu, u"4GB"},
    };
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.bytes);
        EXPECT_EQ(PcSizeText(s.bytes), s.text);
    }

    std::tm march{};
    march.tm_year = 2010 - 1900;
    march.tm_mon = 2;
    march.tm_mday = 7;
    march.tm_hour = 9;
    march.tm_min = 5;
    march.tm_isdst = -1;
    EXPECT_EQ(PcModifiedText(std::mktime(&march)), u"2010/03/07 09:05:00");
    EXPECT_EQ(PcModifiedText(0), u"");
    EXPECT_EQ(PcModifiedText(-60), u"");

    EXPECT_EQ(PcTypeText(u"song.mp3"), u"MP3 File");
    EXPECT_EQ(PcTypeText(u"README"), u"File");
    EXPECT_EQ(PcTypeText(u"trailing."), u"File");
}

void writeBytes(const fs::path& path, std::size_t size)
{
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

TEST(PcFiles, AFolderListsItsVisibleFilesOnly)
{
    const fs::path folder = ScratchFolder("pcfiles");
    writeBytes(fs::path(folder) / "b.txt", 10);
    writeBytes(fs::path(folder) / "A.mp3", 3000);
    writeBytes(fs::path(folder) / ".hidden", 1);
    fs::create_directories(fs::path(folder) / "sub");
    fs::create_directory_symlink(fs::path(folder) / "sub", fs::path(folder) / "sub-link");
    std::vector<std::u16string> names;
    for (const CPCFile& file : ListPcFiles(folder.u16string()))
        names.push_back(file.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A.mp3", u"b.txt"}));
    EXPECT_TRUE(ListPcFiles((fs::path(folder) / "missing").u16string()).empty());
}

TEST(PcFiles, HeaderSortOrders)
{
    const CPCFile small{u"b.txt", 10, u"TXT File", u"2011/01/01 00:00:00"};
    const CPCFile big{u"B.mp3", 3000, u"mp3 File", u"2010/12/31 23:59:59"};
    const struct
    {
        int column, direction, expected;
    } cases[] = {
        {0, 1, 1}, // "b" after "B": case counts
        {0, -1, -1}, {1, 1, -1}, {1, -1, 1}, {2, 1, 1}, // "TXT FILE" after "MP3 FILE"
        {3, 1, 1}, // the later time sorts after
        {3, -1, -1}, {4, 1, 0}, {0, 0, 0}, // before any header click the order stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " direction " << c.direction);
        EXPECT_EQ(ComparePcFiles(small, big, c.column, c.direction), c.expected);
    }
    // Equal sizes are never equal.
    EXPECT_EQ(ComparePcFiles(small, small, 1, 1), -1);
}

TEST(PcPane, PickingAFolderListsItAndAHeaderClickSortsIt)
{
    const fs::path root = ScratchFolder("pcpane");
    fs::create_directories(root / "Music" / "Live");
    fs::create_directories(root / "Photos");
    writeBytes(root / "Music" / "zebra.mp3", 5000);
    writeBytes(root / "Music" / "Apple.ogg", 1024);
    writeBytes(root / "Music" / "mango.flac", 2048 * 1024);
    writeBytes(root / "Music" / ".cover.jpg", 10);

    CDossolaView view;
    view.SetTreeRoot(root.u16string());
    view.resize(760, 360);
    view.OnInitialUpdate();
    view.show();
    ASSERT_TRUE(pumpUntil([&] { return !view.m_wndFolderTree.IsLoading(); }));
    QTreeWidget* tree = view.m_wndFolderTree.control();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    top->setExpanded(true);
    ASSERT_TRUE(pumpUntil([&] { return !view.m_wndFolderTree.IsLoading(); }));
    ASSERT_EQ(top->childCount(), 2);
    QTreeWidgetItem* music = top->child(0);
    EXPECT_EQ(music->text(0), QStringLiteral("Music"));
    tree->setCurrentItem(music);
    EXPECT_EQ(view.m_strCurFolder, (root / "Music").u16string() + u"/");
    ASSERT_EQ(view.m_wndFileList.GetItemCount(), 3);
    EXPECT_EQ(view.m_wndFileList.GetItemText(0, 1).empty(), false);
    verdigo::test::pumpUntilIdle();
    // Without a skin the buttons stay plain ones with their captions.
    EXPECT_FALSE(view.ButtonsSkinned());
    EXPECT_EQ(view.m_btnUpload.widget()->size(), QSize(112, 30));
    verdigo::test::grab(&view, "music");

    // Sort by size, ascending: the header click reaches the view.
    view.m_wndFileList.SendMessage(WM_LIST_COLUMN_CLICK, 1, 0);
    verdigo::test::pumpUntilIdle();
    std::vector<std::u16string> order;
    for (int i = 0; i < view.m_wndFileList.GetItemCount(); ++i)
        order.push_back(view.m_wndFileList.GetItemText(i, 0));
    EXPECT_EQ(order, (std::vector<std::u16string>{u"Apple.ogg", u"zebra.mp3", u"mango.flac"}));
    EXPECT_EQ(view.m_wndFileList.GetItemText(2, 1), u"2MB");
    verdigo::test::grab(&view, "by-size");

    // The top item stands for the root folder itself: its files are listed.
    tree->setCurrentItem(top);
    EXPECT_EQ(view.m_wndFileList.GetItemCount(), 0);
}

// Each row shows its type's picture beside its name, as the handset list
// does: one picture per type, kept through a sort and changed by a rename
// to another type.
TEST(PcPane, EveryFileRowShowsThePictureOfItsType)
{
    const fs::path root = ScratchFolder("pcpane-pictures");
    fs::create_directories(root / "Files");
    writeBytes(root / "Files" / "notes.txt", 10);
    writeBytes(root / "Files" / "todo.txt", 20);
    writeBytes(root / "Files" / "song.mp3", 30);

    CDossolaView view;
    view.SetTreeRoot(root.u16string());
    view.resize(760, 360);
    view.OnInitialUpdate();
    view.show();
    ASSERT_TRUE(pumpUntil([&] { return !view.m_wndFolderTree.IsLoading(); }));
    QTreeWidget* tree = view.m_wndFolderTree.control();
    QTreeWidgetItem* top = tree->topLevelItem(0);
    top->setExpanded(true);
    ASSERT_TRUE(pumpUntil([&] { return !view.m_wndFolderTree.IsLoading(); }));
    ASSERT_EQ(top->childCount(), 1);
    tree->setCurrentItem(top->child(0));
    ASSERT_EQ(view.m_wndFileList.GetItemCount(), 3);

    CImageList* pictures = view.m_wndFileList.GetImageList(LVSIL_SMALL);
    ASSERT_NE(pictures, nullptr);
    const auto imageOf = [&](const std::u16string& name) {
        for (int i = 0; i < view.m_wndFileList.GetItemCount(); ++i)
            if (view.m_wndFileList.GetItemText(i, 0) == name)
                return view.m_wndFileList.GetItemImage(i);
        return -2;
    };
    const auto check = [&] {
        for (const char16_t* name : {u"notes.txt", u"todo.txt", u"song.mp3"}) {
            SCOPED_TRACE(QString::fromStdU16String(name).toStdString());
            const int image = imageOf(name);
            ASSERT_GE(image, 0);
            ASSERT_LT(image, pictures->GetImageCount());
        }
        EXPECT_EQ(imageOf(u"notes.txt"), imageOf(u"todo.txt"));
    };
    check();
    EXPECT_EQ(pictures->GetImageCount(), 2);
    verdigo::test::pumpUntilIdle();
    verdigo::test::grab(&view, "file-pictures");

    view.m_wndFileList.SendMessage(WM_LIST_COLUMN_CLICK, 1, 0);
    verdigo::test::pumpUntilIdle();
    check();

    // Renamed to another type: the row takes that type's picture.
    int row = 0;
    while (view.m_wndFileList.GetItemText(row, 0) != u"todo.txt")
        ++row;
    view.m_bListEditing = 1;
    view.m_strOldName = u"todo.txt";
    ASSERT_TRUE(view.CommitFileRename(row, u"todo.mp3"));
    EXPECT_EQ(view.m_wndFileList.GetItemImage(row), imageOf(u"song.mp3"));
}

TEST(PcPane, WithTheSkinTheBandButtonsAndScrollBarsAreSkinned)
{
    g_hSkinInstance = LoadLibraryW(u"Lacquer");
    ASSERT_NE(g_hSkinInstance, nullptr);
    {
        const fs::path root = ScratchFolder("pcpane-skin");
        for (int i = 0; i < 40; ++i)
            writeBytes(root / ("track" + std::to_string(100 + i) + ".mp3"), std::size_t(i) * 700);
        CDossolaView view;
        view.SetTreeRoot(root.u16string());
        view.resize(760, 360);
        view.OnInitialUpdate();
        view.show();
        ASSERT_TRUE(pumpUntil([&] { return !view.m_wndFolderTree.IsLoading(); }));
        verdigo::test::pumpUntilIdle();
        const QImage shown = view.grab().toImage();
        HBITMAP picture = LoadBitmap(g_hSkinInstance, u"FM_BKCOLOR");
        const QImage band = BitmapImage(picture);
        DeleteObject(picture);
        ASSERT_FALSE(band.isNull());
        // The band's left edge is the picture's, not the flat colour without a skin.
        EXPECT_EQ(shown.pixelColor(2, 2).rgb(), band.scaled(760, 55).pixelColor(2, 2).rgb());
        EXPECT_NE(shown.pixelColor(2, 2), QColor(0xE8, 0xF7, 0xF5));

        // The two buttons take the skin's function-button place and pictures;
        // their full names are their tips.
        ASSERT_TRUE(view.ButtonsSkinned());
        const struct
        {
            CxSkinButton* button;
            int x;
            const char16_t* tip;
        } buttons[] = {{&view.m_btnUpload, 760 - (46 + 12), u"Upload to Handset"},
            {&view.m_btnDownload, 760 - (46 + 12) - 46 - 10, u"Download to PC"}};
        for (const auto& b : buttons) {
            SCOPED_TRACE(std::string(b.tip, b.tip + std::char_traits<char16_t>::length(b.tip)));
            EXPECT_EQ(b.button->widget()->geometry(), QRect(b.x, 6, 46, 44));
            EXPECT_EQ(b.button->GetBmpWidth(), 46);
            EXPECT_EQ(b.button->widget()->toolTip().toStdU16String(), b.tip);
            // The button shows its picture over the band, not a plain button.
            const QImage face = b.button->widget()->grab().toImage();
            int inked = 0;
            for (int y = 0; y < face.height(); ++y)
                for (int x = 0; x < face.width(); ++x)
                    inked += face.pixelColor(x, y).lightness() < 110;
            EXPECT_GT(inked, 30) << "the glyph and caption are drawn";
            EXPECT_EQ(face.pixelColor(1, 1).rgb(), band.pixelColor(1, 7).rgb()) << "the band shows through";
        }
        view.m_btnUpload.EnableWindow(FALSE);
        EXPECT_EQ(view.m_btnUpload.drawState(), CxSkinButton::Disabled);

        // The list and the tree scroll with the skin's bars; the tree's
        // wrapper stands where the tree belongs.
        for (QTreeWidget* scrolled : {view.m_wndFileList.control(), view.m_wndFolderTree.control()}) {
            auto* bar = dynamic_cast<SkinScrollBar*>(scrolled->verticalScrollBar());
            ASSERT_NE(bar, nullptr);
            EXPECT_TRUE(bar->skinned());
        }
        EXPECT_EQ(RectIn(&view, view.m_wndFolderTree.control()), QRect(0, 79, 760 / 3 + 20, 360 - 79));
        view.m_btnUpload.EnableWindow(TRUE);
        view.m_wndFolderTree.control()->setCurrentItem(view.m_wndFolderTree.control()->topLevelItem(0));
        ASSERT_EQ(view.m_wndFileList.GetItemCount(), 40);
        verdigo::test::pumpUntilIdle();
        EXPECT_TRUE(view.m_wndFileList.control()->verticalScrollBar()->isVisible());
        verdigo::test::grab(&view, "skinned");
    }
    FreeLibrary(g_hSkinInstance);
    g_hSkinInstance = nullptr;
}

// The outermost widget that holds a control in the view (a control with
// skinned scroll bars sits in a wrapper).
QRect holderRect(QWidget* view, CWnd& control)
{
    QWidget* w = control.widget();
    while (w && w->parentWidget() && w->parentWidget() != view)
        w = w->parentWidget();
    return w ? w->geometry() : QRect();
}

// Drags the bar by dx pixels with the mouse.
void dragBar(QWidget* bar, int dx)
{
    const QPoint from(0, bar->height() / 2), to(dx, bar->height() / 2);
    QMouseEvent press(
        QEvent::MouseButtonPress, from, bar->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    QMouseEvent move(QEvent::MouseMove, to, bar->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QMouseEvent release(
        QEvent::MouseButtonRelease, to, bar->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
}

// In both panes the bar between tree and list is dragged with the mouse:
// tree and list follow, neither gets narrower than a quarter of the pane,
// the place holds over repaints and the next size change lays it out anew.
TEST(PcPane, TheBarBetweenTreeAndListDragsInBothPanes)
{
    g_hSkinInstance = LoadLibraryW(u"Lacquer");
    ASSERT_NE(g_hSkinInstance, nullptr);
    {
        const fs::path root = ScratchFolder("pcpane-bar");
        fs::create_directories(root / "Music");
        CDossolaDoc doc;
        CDossolaView pc;
        pc.SetTreeRoot(root.u16string());
        CHandSetView handset;
        doc.AddView(&pc);
        doc.AddView(&handset);
        for (CFormView* view : {static_cast<CFormView*>(&pc), static_cast<CFormView*>(&handset)}) {
            view->resize(760, 360);
            view->OnInitialUpdate();
            view->show();
        }
        ASSERT_TRUE(pumpUntil([&] { return !pc.m_wndFolderTree.IsLoading(); }));
        verdigo::test::pumpUntilIdle();
        struct Pane
        {
            const char* name;
            QWidget* view;
            int bar;
            CWnd* tree;
            CWnd* list;
            COLORREF colour;
        };
        const Pane panes[] = {
            {"pc", &pc, dossola::ids::kSplitter, &pc.m_wndFolderTree, &pc.m_wndFileList, pc.treeSplitter().GetColor()},
            {"handset", &handset, dossola::ids::kHandsetSplitter, &handset.m_wndTree, &handset.m_wndList,
                handset.m_wndPaneSplitter.GetColor()},
        };
        for (const Pane& p : panes) {
            SCOPED_TRACE(p.name);
            EXPECT_EQ(p.colour, COLORREF(0xA8A8A8));
            QWidget* bar = verdigo::test::control(p.view, p.bar);
            ASSERT_NE(bar, nullptr);
            const int w = 760, laidOut = w / 3 + 20;
            EXPECT_EQ(bar->x(), laidOut);
            EXPECT_EQ(bar->width(), 1);
            // The bar shows in its colour.
            EXPECT_EQ(bar->grab().toImage().pixelColor(0, bar->height() / 2), QColor(0xA8, 0xA8, 0xA8));
            const struct
            {
                int dx;
                int barX;
            } drags[] = {{80, laidOut + 80}, {-1000, w / 4}, {1000, w - 1 - w / 4}, {-300, w - 1 - w / 4 - 300}};
            for (const auto& d : drags) {
                SCOPED_TRACE(d.dx);
                dragBar(bar, d.dx);
                EXPECT_EQ(bar->x(), d.barX);
                EXPECT_EQ(holderRect(p.view, *p.tree).right() + 1, d.barX) << "the tree reaches the bar";
                EXPECT_EQ(holderRect(p.view, *p.list).left(), d.barX + 1) << "the list starts after it";
                EXPECT_EQ(holderRect(p.view, *p.list).right() + 1, w) << "and keeps its right edge";
            }
            // Repaints and idle turns keep the dragged place.
            p.view->update();
            verdigo::test::pumpUntilIdle();
            EXPECT_EQ(bar->x(), w - 1 - w / 4 - 300);
            verdigo::test::grab(p.view, std::string(p.name) + "-dragged");
        }
        // The next layout, a new size, puts each bar back at its third.
        for (const Pane& p : panes) {
            SCOPED_TRACE(p.name);
            p.view->resize(900, 360);
            verdigo::test::pumpUntilIdle();
            QWidget* bar = verdigo::test::control(p.view, p.bar);
            EXPECT_EQ(bar->x(), 900 / 3 + 20);
            EXPECT_EQ(holderRect(p.view, *p.tree).right() + 1, 900 / 3 + 20);
            EXPECT_EQ(holderRect(p.view, *p.list).left(), 900 / 3 + 21);
            // The quarter follows the new width.
            dragBar(bar, -1000);
            EXPECT_EQ(bar->x(), 900 / 4);
        }
        doc.RemoveView(&pc);
        doc.RemoveView(&handset);
    }
    FreeLibrary(g_hSkinInstance);
    g_hSkinInstance = nullptr;
}

} // namespace
