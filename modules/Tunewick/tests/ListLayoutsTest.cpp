// The song lists' headers: each list keeps its own column order, widths and
// hidden columns in its profile file from one run of the view to the next;
// the header's menu fits columns to their contents and shows or hides them;
// the lists scroll with the skin's bars.
#include "compat/commonry/CommonryState.h"
#include "compat/trellis/SkinScrollBar.h"
#include "modules/Tunewick/tests/ViewFixture.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>

#include <fstream>

namespace fs = std::filesystem;

namespace tunewick::test {
namespace {

// The helpers go through the view that open() creates, so a test has to call open() before list(),
// header() or headerMenu(), and again after view.reset().
class ListLayoutsTest : public ViewFixture
{
protected:
    // An id other than the first three ends in the default branch and gets the phone playlist's
    // list without an error.
    MusicSongList& list(UINT id)
    {
        switch (id) {
        case CTunewickView::kListLibrary:
            return view->m_listLibrary;
        case CTunewickView::kListTracks:
            return view->m_listTracks;
        case CTunewickView::kListHandset:
            return view->m_listHandset;
        default:
            return view->m_listHandsetFolder;
        }
    }

    QHeaderView* header(UINT id) { return list(id).control()->header(); }

    static fs::path profile(const char* name) { return fs::path(std::u16string(g_szAppDataPath)) / "music" / name; }

    // A right click on a column's caption; driver gets the menu it opens.
    void headerMenu(UINT id, int column, const std::function<void(QMenu*)>& driver)
    {
        // The column is a logical index, which sectionViewportPosition() turns into an x position;
        // 4 pixels further lies inside the caption. The watch must exist before the signal is
        // emitted, because the menu opens and is driven while the slot runs.
        QHeaderView* h = header(id);
        const QPoint at(h->sectionViewportPosition(column) + 4, h->height() / 2);
        auto watch = verdigo::test::whenModalShows([&](QWidget* popup) {
            auto* menu = qobject_cast<QMenu*>(popup);
            ASSERT_NE(menu, nullptr);
            driver(menu);
            // Triggering an action from code does not dismiss a QMenu, so it is closed here. This
            // also runs when an ASSERT in the driver fails, as that returns from the driver alone.
            menu->close();
        });
        emit h->customContextMenuRequested(at);
    }

    // Compares the whole text, and gives null when no entry matches.
    static QAction* entry(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }
};

enum class Change { Hide, Resize, Move };

TEST_F(ListLayoutsTest, EachListKeepsItsOwnHeaderLayoutForTheNextRun)
{
    open();
    const struct
    {
        UINT id;
        const char* file;
        // A logical index, which stays with the column when it is moved; its place on screen is
        // the visual index.
        int column;
        Change change;
    } changes[] = {
        {CTunewickView::kListLibrary, "pclist_all.ini", 2, Change::Hide}, // Artist, through the header's menu
        {CTunewickView::kListTracks, "pclist_ot.ini", 9, Change::Resize}, // Genre
        {CTunewickView::kListHandset, "hslist_all.ini", 3, Change::Move}, // Album, to the front of the texts
        {CTunewickView::kListHandsetFolder, "hslist_ot.ini", 4, Change::Resize}, // Length
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.file);
        QHeaderView* h = header(c.id);
        if (c.change == Change::Hide) {
            // The menu is opened over column 1 although column 2 is to be hidden, since its
            // entries are not tied to the caption clicked.
            headerMenu(c.id, 1, [&](QMenu* menu) {
                QAction* artist = entry(menu, QStringLiteral("Artist"));
                ASSERT_NE(artist, nullptr);
                EXPECT_TRUE(artist->isChecked());
                artist->trigger();
            });
        } else if (c.change == Change::Resize) {
            h->resizeSection(c.column, 277);
        } else {
            // moveSection() takes visual positions for both arguments, so the logical column is
            // converted first.
            h->moveSection(h->visualIndex(c.column), 1);
        }
        QApplication::processEvents();
        // Checked while the view is still alive, so a layout written only on closing would fail
        // here.
        EXPECT_TRUE(fs::exists(profile(c.file)));
    }
    view.reset();

    open();
    for (const auto& c : changes) {
        SCOPED_TRACE(c.file);
        QHeaderView* h = header(c.id);
        // Both sides are compared as booleans, so the kinds of change that were not made are
        // checked too. For pclist_ot.ini, column 9 must be 277 wide, still shown and not at
        // position 1.
        EXPECT_EQ(h->isSectionHidden(c.column), c.change == Change::Hide);
        EXPECT_EQ(h->sectionSize(c.column) == 277, c.change == Change::Resize);
        EXPECT_EQ(h->visualIndex(c.column) == 1, c.change == Change::Move);
    }
    // One list's change stays its own.
    EXPECT_FALSE(header(CTunewickView::kListTracks)->isSectionHidden(2));
    // The checks around this line look at what another list changed: column 2 was hidden in the
    // library, widths were set in two other lists, and a move to position 1 was made in the
    // phone's song list.
    EXPECT_EQ(header(CTunewickView::kListLibrary)->sectionSize(1), 162);
    EXPECT_EQ(header(CTunewickView::kListHandsetFolder)->visualIndex(1), 1);
}

TEST_F(ListLayoutsTest, AProfileThatDoesNotFitKeepsTheFirstColumns)
{
    // No view has been opened yet in this test, and a file stream does not create folders.
    fs::create_directories(profile("pclist_all.ini").parent_path());
    // The first text claims 18 columns but lists three positions and a single width; the second
    // agrees with itself but has five columns, too few for a list with a column 15; the third has
    // no header section at all.
    const char* damaged[] = {
        "[Header]\nColumns=18\nOrder=0,1,2\nWidths=20\nHidden=0\n",
        "[Header]\nColumns=5\nOrder=0,1,2,3,4\nWidths=20,20,20,20,20\nHidden=0,0,0,0,0\n",
        "\xff\xfe garbage",
    };
    for (const char* bytes : damaged) {
        // The stream truncates the file, so nothing from the previous pass remains, and the
        // temporary closes it at the end of the statement, before open() reads it.
        std::ofstream(profile("pclist_all.ini"), std::ios::binary) << bytes;
        open();
        QHeaderView* h = header(CTunewickView::kListLibrary);
        EXPECT_FALSE(h->isSectionHidden(15)) << "length is shown";
        EXPECT_TRUE(h->isSectionHidden(4)) << "album artist is not at first";
        // Column 15 stands third at first, so falling back to plain numeric order would fail here.
        EXPECT_EQ(h->visualIndex(15), 2);
        view.reset();
    }
}

TEST_F(ListLayoutsTest, TheHeaderMenuFitsColumnsToTheirTexts)
{
    const std::u16string longTitle = u"A title far longer than the column it starts in, by some way";
    CMusicTrack t = song(u"/music/long.mp3", u"An album with a name of some length", u"Artist");
    t.pTitle = longTitle;
    ASSERT_NE(MusicLibrary().AddTrack(t, nullptr), nullptr);
    // The tracks go in before open(), as nothing in this test reloads the list afterwards.
    for (int i = 0; i < 40; ++i)
        ASSERT_NE(MusicLibrary().AddTrack(
                      song(u"/music/s" + QString::number(i).toStdU16String() + u".mp3", u"Album", u"Artist"), nullptr),
            nullptr);
    open();
    QHeaderView* h = header(CTunewickView::kListLibrary);
    const int titleWidth = list(CTunewickView::kListLibrary)
                               .control()
                               ->fontMetrics()
                               .horizontalAdvance(QString::fromStdU16String(longTitle));
    // Without this the later check could pass with no fitting done. The measure is the bare text
    // in the list's font, without cell margins, hence "at least" below.
    ASSERT_LT(h->sectionSize(1), titleWidth);

    std::vector<QString> texts;
    headerMenu(CTunewickView::kListLibrary, 1, [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                texts.push_back(action->text());
        }
        verdigo::test::grab(menu, "header-menu");
        entry(menu, QStringLiteral("Auto Size Column"))->trigger();
    });
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], QStringLiteral("Auto Size Column"));
    EXPECT_EQ(texts[1], QStringLiteral("Auto Size All Columns"));
    EXPECT_EQ(texts[2], QStringLiteral("Title")) << "then the columns in their order";
    EXPECT_GE(h->sectionSize(1), titleWidth);
    // Read after the first command, so the growth checked below comes from the second one, which
    // is opened over another column.
    const int albumBefore = h->sectionSize(3);
    headerMenu(CTunewickView::kListLibrary, 2,
        [&](QMenu* menu) { entry(menu, QStringLiteral("Auto Size All Columns"))->trigger(); });
    EXPECT_GT(h->sectionSize(3), albumBefore) << "the album's name fits too";
    EXPECT_GE(h->sectionSize(1), titleWidth);

    // The bars are the skin's, and with 41 rows the vertical one shows.
    MusicSongList& library = list(CTunewickView::kListLibrary);
    EXPECT_NE(dynamic_cast<SkinScrollBar*>(library.control()->verticalScrollBar()), nullptr);
    EXPECT_TRUE(library.IsSkinScrollBarVisible(TRUE));
    verdigo::test::grab(view.get(), "fitted");
}

} // namespace
} // namespace tunewick::test
