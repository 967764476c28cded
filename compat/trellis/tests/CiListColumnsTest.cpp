/*
 * Checks the columns of CiList: their records and shown order, texts taken from a callback, typed
 * search, the saved header profile, the header menu and what a drag asks its owner. The fixture
 * builds a parent window and a list with the six kMusic columns; tests that need a fresh list call
 * make again on the same parent. Rows made by InsertItemEx carry a pointer to a Track as item
 * data, which trackText reads back, so the tracks must stay alive while the list asks for texts.
 * The profile tests write below the folder named by VERDIGO_ROOT.
 */
#include "compat/trellis/CiList.h"
#include "compat/trellis/ListDragDrop.h"
#include "compat/trellis/tests/ViewsTestSupport.h"

#include "sdk/tests/support/gui/GuiTest.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using trellis_test::LogCatcher;
using trellis_test::Recorder;

namespace {

// The music lists' column set: type, flags, width, format.
struct Column
{
    const char16_t* text;
    int width;
    // In the table below, 18 is 0x12, whose 0x10 bit makes an image column; 2 reads back as
    // LVCFMT_LEFT and 1 as LVCFMT_RIGHT.
    int format;
    int type;
    // Kept apart from the type here; make packs both into one word of the column record.
    int flags;
};
const Column kMusic[] = {{u"", 20, 18, 1000, 0xF}, {u"Title", 162, 2, 1001, 6}, {u"Artist", 100, 2, 1002, 0},
    {u"Album", 100, 2, 1003, 0}, {u"Size", 90, 1, 1021, 0}, {u"Length of Time", 100, 2, 1019, 0}};
// Column indices in the order they are to be seen. Index 4, Size, is left out, so InitColumn hides
// it.
const int kShown[] = {0, 1, 5, 2, 3};

struct Track
{
    const char16_t* title;
    const char16_t* artist;
};

// Picks the text by the column's type rather than its index, so it keeps working when columns
// move. The parameter must be the list itself, since the type is asked of it. A type not handled
// here leaves text untouched, and the tests expect such a cell to read as empty.
void trackText(void* parameter, int column, DWORD_PTR data, std::u16string& text)
{
    const auto* list = static_cast<const CiList*>(parameter);
    const auto* track = reinterpret_cast<const Track*>(data);
    switch (list->GetColType(column)) {
    case 1001:
        text = track->title;
        break;
    case 1002:
        text = track->artist;
        break;
    default:
        break;
    }
}

// Keys typed in one go add up to one search however slow the build runs.
struct LongKeyInterval
{
    // Initialised before the constructor's body runs, so it holds the old interval, which the
    // destructor puts back.
    int kept = QApplication::keyboardInputInterval();
    LongKeyInterval() { QApplication::setKeyboardInputInterval(10 * 60 * 1000); }
    ~LongKeyInterval() { QApplication::setKeyboardInputInterval(kept); }
};

// Each key with its text, accented letters too (QTest's typing knows ASCII alone).
void typeKeys(QWidget* widget, const QString& keys)
{
    // The key code comes from the upper-case letter while the text keeps its case: "g" is sent as
    // Key_G with the text "g".
    for (const QChar key : keys)
        QTest::sendKeyEvent(
            QTest::Click, widget, static_cast<Qt::Key>(key.toUpper().unicode()), QString(key), Qt::NoModifier);
}

// The message window of an owner that does the drag itself.
class DragOwner : public Recorder
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The record behind lParam is copied, so a test can read it after the call has returned.
        if (message == WM_LIST_OWNER_READY || message == WM_LIST_BEGINDRAG)
            infos.emplace_back(message, *reinterpret_cast<const LISTMSGINFO*>(lParam));
        // The question about readiness is answered here and does not reach Recorder, while a
        // begin-drag message is stored above and then handed on as well.
        if (message == WM_LIST_OWNER_READY)
            return ready ? 1 : 0;
        return Recorder::WindowProc(message, wParam, lParam);
    }
    // The answer to WM_LIST_OWNER_READY; while it is false the list must not go on to
    // WM_LIST_BEGINDRAG.
    bool ready = false;
    std::vector<std::pair<UINT, LISTMSGINFO>> infos;
};

class CiListColumnsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Needs VERDIGO_ROOT in the environment. This line names the file without creating it or
        // its folder.
        m_profile = fs::path(std::getenv("VERDIGO_ROOT")) / "music" / "pclist_all.ini";
        m_parent.resize(500, 200);
        make(m_list);
    }

    // Creates the list under m_parent and adds the columns of kMusic. A failing ASSERT leaves make
    // alone, not the test that called it.
    void make(CiList& list)
    {
        ASSERT_TRUE(list.Create(trellis_test::kChildVisible, RECT{0, 0, 500, 200}, &m_parent, 8221));
        // Flags take the high word and the type the low one: for Title, 6 << 16 | 1001 gives
        // 0x603E9.
        for (const Column& c : kMusic)
            list.AddColumn(ICOL_ITEM{c.text, c.width, c.format, static_cast<DWORD>(c.flags << 16 | c.type), -1, 0});
    }

    // Walks the header by visual position, turns each place into its column index and drops hidden
    // sections, so the result reads from left to right as the user sees it: {0, 2, 1, 5, 3} means
    // that Artist stands before Title.
    static std::vector<int> shownOrder(const CiList& list)
    {
        std::vector<int> out;
        QHeaderView* header = list.control()->header();
        for (int visual = 0; visual < header->count(); ++visual)
            if (!header->isSectionHidden(header->logicalIndex(visual)))
                out.push_back(header->logicalIndex(visual));
        return out;
    }

    fs::path m_profile;
    DragOwner m_parent;
    CiList m_list;
};

TEST_F(CiListColumnsTest, ColumnsAddedByRecordKeepTheirTypeFlagsAndAlignment)
{
    ASSERT_EQ(m_list.control()->columnCount(), 6);
    for (int i = 0; i < 6; ++i) {
        const Column& c = kMusic[i];
        SCOPED_TRACE(testing::Message() << "column " << i);
        EXPECT_EQ(m_list.GetColType(i), c.type);
        EXPECT_EQ(m_list.GetColFlags(i), c.flags);
        EXPECT_EQ(m_list.control()->headerItem()->text(i), QString::fromStdU16String(c.text));
        EXPECT_EQ(m_list.control()->columnWidth(i), c.width);
    }
    EXPECT_EQ(m_list.GetColumnFormat(0), LVCFMT_IMAGE) << "format 0x10: the image column";
    EXPECT_EQ(m_list.GetColumnFormat(1), LVCFMT_LEFT);
    EXPECT_EQ(m_list.GetColumnFormat(4), LVCFMT_RIGHT);
    // Index 6 is one past the last column and reads -1, just like a column that has no type.
    EXPECT_EQ(m_list.GetColType(6), -1);

    // A column put in front shifts the others' words along.
    m_list.InsertColumn(0, u"Mark", LVCFMT_LEFT, 30);
    // InsertColumn takes no type, so Mark reads -1, while Title, until now column 1, keeps its
    // 1001 at index 2.
    EXPECT_EQ(m_list.GetColType(0), -1);
    EXPECT_EQ(m_list.GetColType(2), 1001);

    // The sort column is told by its type.
    m_list.m_nSortColumn = 2;
    m_list.m_nSortOrder = -1;
    int column = 0;
    EXPECT_EQ(m_list.GetSortStatus(&column), -1);
    EXPECT_EQ(column, 1001);
    m_list.m_nSortColumn = 0;
    m_list.GetSortStatus(&column);
    EXPECT_EQ(column, 0) << "a column without a type is told by its index";
}

TEST_F(CiListColumnsTest, InitColumnShowsTheNamedColumnsInOrderAndHidesTheRest)
{
    EXPECT_TRUE(m_list.InitColumn(kShown, 5));
    EXPECT_EQ(shownOrder(m_list), (std::vector<int>{0, 1, 5, 2, 3}));
    EXPECT_TRUE(m_list.control()->header()->isSectionHidden(4));
}

TEST_F(CiListColumnsTest, RowsOfInsertItemExTakeTheirTextsFromTheCallback)
{
    const Track tracks[] = {{u"Blue Train", u"John Coltrane"}, {u"So What", u"Miles Davis"}};
    m_list.SetCellTextCallback(&trackText, &m_list);
    // Looping by reference gives the address of the array element itself, so &t - tracks is the
    // expected row, 0 and then 1.
    for (const Track& t : tracks)
        EXPECT_EQ(m_list.InsertItemEx(m_list.GetItemCount(), reinterpret_cast<DWORD_PTR>(&t)), &t - tracks);
    // No item data is set on this row. Since trackText follows that pointer for types 1001 and
    // 1002, the row's texts must not be asked of the callback.
    const int own = m_list.InsertItem(m_list.GetItemCount(), u"", -1);
    m_list.SetItemText(own, 1, u"Own text");
    EXPECT_EQ(m_list.GetItemText(0, 1), u"Blue Train");
    EXPECT_EQ(m_list.GetItemText(1, 2), u"Miles Davis");
    EXPECT_EQ(m_list.GetItemText(1, 3), u"") << "a type the owner has no text for";
    EXPECT_EQ(m_list.GetItemText(own, 1), u"Own text") << "rows with their own text keep it";
    const CListCtrl& anyList = m_list;
    EXPECT_EQ(anyList.GetItemText(0, 1), u"Blue Train") << "the callback answers through any reference";
    EXPECT_EQ(anyList.ShownText(1, 2), u"Miles Davis");
    EXPECT_EQ(m_list.control()->topLevelItem(0)->text(1), QString()) << "the row keeps no copy";
    EXPECT_EQ(m_list.GetItemData(1), reinterpret_cast<DWORD_PTR>(&tracks[1]));
    m_list.InitColumn(kShown, 5);
    m_parent.show();
    verdigo::test::grab(&m_parent, "callback-texts");
}

// The picture under the cursor names the dragged row by the text it shows,
// the callback's for rows of InsertItemEx.
TEST_F(CiListColumnsTest, TheDragPictureNamesARowByItsShownText)
{
    const Track track{u"Blue Train", u"John Coltrane"};
    // Builds the same one-row list each time with a different callback, so a change in width comes
    // from the text. The callback's parameter is null here, which is why the callbacks passed in
    // go by column index and not by type.
    const auto pictureWidth = [&](CellTextCallback callback, const std::string& name) {
        CiList list;
        make(list);
        list.SetCellTextCallback(callback, nullptr);
        list.InsertItemEx(0, reinterpret_cast<DWORD_PTR>(&track));
        list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        QLabel picture;
        picture.setPixmap(compat::trellis::listDragPixmap(list));
        verdigo::test::grab(&picture, name);
        return picture.pixmap().width();
    };
    const int named = pictureWidth(
        [](void*, int column, DWORD_PTR data, std::u16string& text) {
            if (column == 0)
                text = reinterpret_cast<const Track*>(data)->title;
        },
        "named");
    const int unnamed = pictureWidth([](void*, int, DWORD_PTR, std::u16string&) {}, "unnamed");
    // The rest of the picture is equally wide in both, so the difference has to be exactly the
    // title's advance in the application font.
    EXPECT_EQ(named - unnamed, QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Blue Train")));
}

// Typing in the list finds rows by the texts they show: texts from the
// callback as well as rows' own, in the current cell's column.
TEST_F(CiListColumnsTest, TypingFindsRowsByTheTextsTheyShow)
{
    LongKeyInterval longInterval;
    const Track tracks[] = {{u"Blue Train", u"John Coltrane"}, {u"So What", u"Miles Davis"},
        {u"Giant Steps", u"John Coltrane"}, {u"Naima", u"John Coltrane"}};
    // The search starts below the current row and stays in the current column. With row 0 current
    // in the Artist column, "m" finds row 1 and a second "m" goes on to row 4; "j" from row 2,
    // itself by John Coltrane, gives 3 and not 2. Without a match the row that was current stays
    // selected, hence 0 and 1 in the last two cases.
    struct Case
    {
        const char* what;
        int currentRow; // -1: none
        int currentColumn;
        const char* keys;
        int selected; // -1: none
    };
    // Rows: Blue Train, So What, Giant Steps, Naima, then a row with its own
    // texts: Sketches of Spain by Miles Davis.
    const Case cases[] = {
        {"a callback's title", 0, 1, "g", 2},
        {"case aside", 0, 1, "NAI", 3},
        {"narrowed to the row with its own text", 0, 1, "sk", 4},
        {"the artist column when the current cell is there", 0, 2, "m", 1},
        {"one key again steps on through the column", 0, 2, "mm", 4},
        {"a new search starts below the current row and wraps", 2, 2, "j", 3},
        {"a column without texts finds nothing", 0, 0, "b", 0},
        {"no match keeps the selection", 1, 1, "x", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With the long key interval, a list used twice could add this case's keys to those of the
        // case before, so each case gets its own.
        CiList list;
        make(list);
        list.SetCellTextCallback(&trackText, &list);
        for (const Track& t : tracks)
            list.InsertItemEx(list.GetItemCount(), reinterpret_cast<DWORD_PTR>(&t));
        const int own = list.InsertItem(list.GetItemCount(), u"", -1);
        list.SetItemText(own, 1, u"Sketches of Spain");
        list.SetItemText(own, 2, u"Miles Davis");
        m_parent.show();
        QTreeWidget* tree = list.control();
        tree->setFocus();
        // Showing and focus are settled before the current cell is set, so the typing starts from
        // the cell the case names.
        QCoreApplication::processEvents();
        if (c.currentRow >= 0)
            tree->setCurrentIndex(tree->model()->index(c.currentRow, c.currentColumn));
        typeKeys(tree, QString::fromLatin1(c.keys));
        EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), c.selected);
        EXPECT_EQ(list.GetSelCount(), c.selected >= 0 ? 1 : 0);
    }
}

// A list whose rows hold their texts finds the rows Qt's own search finds.
TEST_F(CiListColumnsTest, RowsWithTheirOwnTextsAreFoundAsQtFindsThem)
{
    LongKeyInterval longInterval;
    const char16_t* names[] = {u"beach.mp4", u"Birthday party.mp4", u"city.mp4", u"dog.mp4", u"Beach again.mp4",
        u"évening.mp4", u"garden.mp4"};
    // The keys cover one letter, the same letter repeated (bb, bbbb), narrowing (be, garden), keys
    // no name begins with (bx, dc, z) and accented letters in both cases.
    for (const char* keys : {"b", "bi", "bb", "bbbb", "be", "bx", "c", "dc", "é", "É", "e", "z", "garden"}) {
        // Start -1 still makes row 0 current but clears the selection. Row 6 is the last one, so a
        // search from there has to wrap to reach the others.
        for (int start : {-1, 0, 3, 6}) {
            SCOPED_TRACE(testing::Message() << keys << " from row " << start);
            CiList list;
            make(list);
            // A plain Qt tree gives the expected answer, so no results are written out here. Both
            // trees hold the names in column 1, because the search runs in the current cell's
            // column.
            QTreeWidget plain(&m_parent);
            plain.setRootIsDecorated(false);
            plain.setColumnCount(2);
            for (const char16_t* name : names) {
                const int row = list.InsertItem(list.GetItemCount(), u"", -1);
                list.SetItemText(row, 1, name);
                auto* item = new QTreeWidgetItem(&plain);
                item->setText(1, QString::fromStdU16String(name));
            }
            m_parent.show();
            for (QTreeWidget* tree : {list.control(), &plain}) {
                tree->setFocus();
                QCoreApplication::processEvents();
                tree->setCurrentIndex(tree->model()->index(std::max(start, 0), 1));
                if (start < 0)
                    tree->clearSelection();
                typeKeys(tree, QString::fromUtf8(keys));
            }
            EXPECT_EQ(list.control()->currentIndex().row(), plain.currentIndex().row());
            const QList<QTreeWidgetItem*> selected = plain.selectedItems();
            // An empty selection is turned into -1, which is what GetNextItem returns when no row
            // is selected.
            EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED),
                selected.empty() ? -1 : plain.indexOfTopLevelItem(selected.front()));
        }
    }
}

TEST_F(CiListColumnsTest, TheHeaderProfileKeepsOrderWidthsAndHiddenColumns)
{
    EXPECT_TRUE(m_list.SetHeaderProfile(m_profile.u16string().c_str()));
    EXPECT_FALSE(fs::exists(m_profile)) << "nothing to read yet";
    m_list.InitColumn(kShown, 5);
    QHeaderView* header = m_list.control()->header();
    // moveSection takes places, not column indices. In the order 0, 1, 5, 2, 3 Artist stands at
    // place 3; moved to place 1 it gives 0, 2, 1, 5, 3.
    header->moveSection(header->visualIndex(2), 1); // the user drags Artist before Title
    header->resizeSection(1, 240);
    // The profile may be written from a queued event, so pending events run before the file is
    // looked for.
    QCoreApplication::processEvents();
    ASSERT_TRUE(fs::exists(m_profile));

    // The next list with that profile comes up as the user left it; its
    // InitColumn is only the default.
    CiList next;
    make(next);
    EXPECT_TRUE(next.SetHeaderProfile(m_profile.u16string().c_str()));
    EXPECT_TRUE(next.InitColumn(kShown, 5));
    EXPECT_EQ(shownOrder(next), (std::vector<int>{0, 2, 1, 5, 3}));
    EXPECT_EQ(next.control()->header()->sectionSize(1), 240);
    EXPECT_TRUE(next.control()->header()->isSectionHidden(4));
}

TEST_F(CiListColumnsTest, AProfileThatDoesNotFitIsLoggedAndTheDefaultKept)
{
    const char* cases[] = {
        "\x01\x02garbage\xff",
        "[Header]\nColumns=5\nOrder=0,1,2,3,4\nWidths=1,1,1,1,1\nHidden=0,0,0,0,0\n", // fewer columns
        "[Header]\nColumns=6\nOrder=0,1,1,3,4,5\nWidths=1,1,1,1,1,1\nHidden=0,0,0,0,0,0\n", // not an order
        "[Header]\nColumns=6\nOrder=0,1,2,3,4,5\nWidths=1,1,x,1,1,1\nHidden=0,0,0,0,0,0\n",
        "[Header]\nColumns=6\nOrder=0,1,2,3,4,5\nWidths=1,1,99999,1,1,1\nHidden=0,0,0,0,0,0\n",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        fs::create_directories(m_profile.parent_path());
        std::ofstream(m_profile, std::ios::binary | std::ios::trunc) << text;
        // A new catcher for each case, so the count below covers one load.
        LogCatcher log;
        CiList list;
        make(list);
        // The call succeeds even when the file is unusable; the problem shows in the log, and
        // InitColumn then applies its own order.
        EXPECT_TRUE(list.SetHeaderProfile(m_profile.u16string().c_str()));
        EXPECT_TRUE(list.InitColumn(kShown, 5));
        // The last two profiles have a valid order that would show all six columns, so this also
        // proves that one bad width discards the order along with it.
        EXPECT_EQ(shownOrder(list), (std::vector<int>{0, 1, 5, 2, 3}));
        EXPECT_EQ(log.count(QStringLiteral("pclist_all.ini")), 1);
    }
}

TEST_F(CiListColumnsTest, ProfileNamesWithBackslashesMakeTheirFolders)
{
    // The root keeps its own separators and the tail has backslashes, so the name mixes both. The
    // file must still turn up as pclist.ini inside a folder fm.
    const std::u16string name = (fs::path(std::getenv("VERDIGO_ROOT"))).u16string() + u"\\fm\\pclist.ini";
    EXPECT_TRUE(m_list.SetHeaderProfile(name.c_str()));
    EXPECT_TRUE(m_list.SaveHeaderProfile());
    EXPECT_TRUE(fs::exists(fs::path(std::getenv("VERDIGO_ROOT")) / "fm" / "pclist.ini"));
    CiList none;
    // This list was given no profile name, so there is nowhere to save to.
    EXPECT_FALSE(none.SaveHeaderProfile());
}

TEST_F(CiListColumnsTest, TheHeaderMenuFitsAndHidesColumnsButNeverTheLastOneShown)
{
    m_list.InitColumn(kShown, 3); // icon, title, length
    m_list.SetHeaderProfile(m_profile.u16string().c_str());
    m_list.SetCellTextCallback(&trackText, &m_list);
    const Track track{u"A title much wider than one hundred and sixty-two pixels of list", u"Band"};
    m_list.InsertItemEx(0, reinterpret_cast<DWORD_PTR>(&track));
    m_list.SetHeaderMenuText(u"Fit", u"Fit all");
    QHeaderView* header = m_list.control()->header();
    QCoreApplication::processEvents();

    // Each round: the column clicked, the entry chosen; then what is shown.
    const struct
    {
        int column;
        const char* entry;
        // Columns expected after the round. The rounds build on each other: hiding Length of Time
        // leaves 0 and 1, and Artist is then added to those.
        std::vector<int> shown;
        // Whether the entry can be chosen. A greyed entry must still be found, but it is not
        // triggered, and the shown columns stay as they were.
        bool enabled;
    } rounds[] = {
        {1, "Fit", {0, 1, 5}, true},
        {1, "Length of Time", {0, 1}, true},
        // Title is the last captioned column shown: its entry stays ticked and greyed.
        {1, "Title", {0, 1}, false},
        {1, "Artist", {0, 1, 2}, true},
    };
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.entry);
        const QPoint at(header->sectionViewportPosition(r.column) + 4, header->height() / 2);
        // Catches an entry that is absent from the menu, as the check inside the loop would then
        // not run at all.
        bool found = false;
        // The watch is set up before the signal is emitted, because the menu holds up the emit
        // until it closes. The callback therefore has to pick the entry and close the popup
        // itself.
        auto watch = verdigo::test::whenModalShows([&](QWidget* popup) {
            for (QAction* action : popup->actions()) {
                if (action->text() != QString::fromUtf8(r.entry))
                    continue;
                found = true;
                EXPECT_EQ(action->isEnabled(), r.enabled);
                if (action->isEnabled())
                    action->trigger();
            }
            popup->close();
        });
        emit header->customContextMenuRequested(at);
        watch.reset();
        EXPECT_TRUE(found);
        EXPECT_EQ(shownOrder(m_list), r.shown);
    }
    // Measured in the list's own font. The comparison below is "at least", which leaves room for
    // cell margins.
    const int titleWidth = m_list.control()->fontMetrics().horizontalAdvance(QString::fromStdU16String(track.title));
    EXPECT_GE(header->sectionSize(1), titleWidth) << "fitted to its widest cell";
    EXPECT_GT(header->sectionSize(2), 0) << "a column shown again has a width";

    // What the menu changed is what the next list of this profile shows.
    CiList next;
    make(next);
    next.SetHeaderProfile(m_profile.u16string().c_str());
    // Five columns are asked for, yet the three the menu left must come up, since the profile goes
    // before this default.
    next.InitColumn(kShown, 5);
    EXPECT_EQ(shownOrder(next), (std::vector<int>{0, 1, 2}));
    EXPECT_GE(next.control()->header()->sectionSize(1), titleWidth);
}

// Calls BeginDrag in three states: with no message window nothing is sent, an owner that is not
// ready hears the question alone, and a ready one hears the question and then WM_LIST_BEGINDRAG.
TEST_F(CiListColumnsTest, WithoutItsOwnDragTheListAsksItsMessageWindow)
{
    for (int i = 0; i < 3; ++i)
        m_list.InsertItem(i, u"row", -1);
    m_list.SetCurSel(1);
    m_list.BeginDrag();
    EXPECT_TRUE(m_parent.infos.empty()) << "no message window";

    m_list.SetMsgWnd(&m_parent);
    m_list.BeginDrag();
    ASSERT_EQ(m_parent.infos.size(), 1u) << "the owner is not ready: no drag";
    EXPECT_EQ(m_parent.infos[0].first, WM_LIST_OWNER_READY);

    m_parent.ready = true;
    // Drops the question recorded for the refused drag, so the count of 2 belongs to the next
    // call.
    m_parent.infos.clear();
    m_list.BeginDrag();
    ASSERT_EQ(m_parent.infos.size(), 2u);
    EXPECT_EQ(m_parent.infos[1].first, WM_LIST_BEGINDRAG);
    EXPECT_EQ(m_parent.infos[1].second.iItem, 1);
    // hwndList is a DWORD, so a 64-bit handle is compared by its low 32 bits.
    EXPECT_EQ(
        m_parent.infos[1].second.hwndList, static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(m_list.GetSafeHwnd())));
}

} // namespace
