// The PC folder trees: the busy bar's arithmetic, the lazy tree's loads
// (read once, reread on request, an empty folder loses its "+", progress
// without a tick), the shell tree's filters and order, and a folder of
// 10,000 sub-folders that fills while the event loop keeps turning.
#include "compat/win/Paths.h"
#include "modules/Dossola/pc/BusyBar.h"
#include "modules/Dossola/pc/CBusyBarTreeCtrl.h"
#include "modules/Dossola/tests/ZipTestArchives.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QStorageInfo>
#include <QTimer>
#include <QTreeWidget>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>

using namespace dossola;
using namespace dossola::test;
using verdigo::test::pumpUntil;
namespace fs = std::filesystem;

namespace {

// Drives the folder trees through a real Qt event loop and checks what they show during and after
// a load. The bar's width and place are checked as plain functions over tables of numbers. The
// tree tests share one shape: the host window is built first, the tree is created inside it, a
// root fill or an expand starts a load, and pumpUntil turns the loop until IsLoading is false; a
// folder's final children can be checked only after that. ScriptedTree answers the loads from a
// table and counts the hooks, while the shell tests read real folders made for the test.
constexpr DWORD kVisible = 0x10000000;

// With a known total the width is 50 * done / total cut to a whole pixel, so 3 of 4 gives 150 / 4
// = 37 and 1774 of 1775 gives 49: the full 50 waits until done reaches the total. With a total of
// 0 or less the bar grows by ever smaller steps, 8 at 1, 34 at 5, 47 at 10, and stays at 49
// however far the count runs, so an unknown total never looks finished. A negative count gives 0.
TEST(BusyBar, WidthForKnownAndUnknownTotals)
{
    constexpr std::int64_t kUnknown = 0;
    const struct
    {
        // The largest 64-bit total is in the table because 50 * done no longer fits in 64 bits
        // there. Half of it, rounded down, is just under one half, so the exact width is 24 and
        // not 25.
        std::int64_t total, done;
        int width;
    } cases[] = {
        {4, 3, 37}, // 150 / 4
        {5, 0, 0},
        {1, 1, 50},
        {1775, 1775, 50},
        {1775, 1774, 49},
        {1'000'000, 1'000'000, 50},
        {1'000'000, 999'999, 49},
        {1'000'000, 500'000, 25},
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max() / 2, 24},
        {10, 25, 50}, // a loader that overshoots stays in the frame
        {10, -3, 0},
        {kUnknown, 0, 0},
        {kUnknown, 1, 8},
        {kUnknown, 2, 16},
        {kUnknown, 5, 34},
        {kUnknown, 10, 47},
        {kUnknown, 11, 48},
        {kUnknown, 12, 48},
        {kUnknown, 13, 49},
        {kUnknown, 1775, 49},
        {kUnknown, 1'000'000, 49},
        {kUnknown, std::numeric_limits<std::int64_t>::max(), 49},
        {-1, 5, 34},
        {kUnknown, -7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "total " << c.total << ", done " << c.done);
        EXPECT_EQ(BusyBarWidth(c.total, c.done), c.width);
    }
}

// The frame starts 3 pixels right of the text and is 56 wide, the 50-pixel bar plus 3 on each
// side. Upright it aims at 16 pixels and takes (height - 16) / 2 off the top and the bottom: a row
// of 18 loses 1 at each edge and gives 1 to 17, a row of 21 loses 5 / 2 = 2 at each edge and gives
// 22 to 39, and a row of 12 loses nothing.
TEST(BusyBar, FrameAndBarSitBesideTheText)
{
    const struct
    {
        const char* what;
        BusyRect text;
        // The expected bar lies 3 pixels inside the frame and is empty, its right equal to its
        // left (66 and 66 in the first row), because the placement knows nothing of the progress.
        BusyBarPlace place;
    } cases[] = {
        {"a row of 18 pixels", {10, 0, 60, 18}, {{63, 1, 119, 17}, {66, 4, 66, 14}}},
        {"an odd height", {0, 20, 40, 41}, {{43, 22, 99, 39}, {46, 25, 46, 36}}},
        {"a row lower than the bar", {5, 0, 25, 12}, {{28, 0, 84, 12}, {31, 3, 31, 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BusyBarPlace place = BusyBarPlaceFor(c.text);
        EXPECT_EQ(place.frame, c.place.frame);
        EXPECT_EQ(place.bar, c.place.bar);
        EXPECT_EQ(place.frame.right - place.frame.left - 6, kBusyBarWidth);
    }
}

// A lazy tree whose folders come from a table, with the hooks it got.
class ScriptedTree : public CLazyTreeCtrl
{
public:
    // ReadChildren uses this table and results without taking the lock, so a test may change them
    // only while no load is running.
    std::map<std::u16string, std::vector<LazyChild>> folders;
    std::map<std::u16string, int> results; // ReadChildren's answer when not 1
    int reload = 0;
    // Guards reads alone, which a load writes and a test asks for through readsOf.
    std::mutex lock;
    std::map<std::u16string, int> reads;
    int starts = 0, stops = 0, ticks = 0, progress = 0;
    bool placeholderSeenAtStart = false;

    int readsOf(const std::u16string& key)
    {
        std::lock_guard guard(lock);
        return reads[key];
    }

protected:
    int ReadChildren(const std::u16string& key, LazyLoadState& state, std::vector<LazyChild>& out) override
    {
        {
            std::lock_guard guard(lock);
            ++reads[key];
        }
        state.SetLoadingState(0, 0);
        // The subscript makes an empty entry for a key that is not in the table, so a folder the
        // test never described reads as an empty one.
        out = folders[key];
        state.AddLoadingCount(int(out.size()));
        const auto it = results.find(key);
        return it == results.end() ? 1 : it->second;
    }
    int NeedsReload(HTREEITEM) override { return reload; }
    void OnBusyStart(HTREEITEM placeholder) override
    {
        ++starts;
        placeholderSeenAtStart = GetItemText(placeholder) == u"Loading...";
    }
    // The conditional picks the counter itself, not its value, so one increment serves both kinds
    // of step.
    void OnBusyStep(bool tick, int, int) override { ++(tick ? ticks : progress); }
    void OnBusyStop() override { ++stops; }
};

// The search goes through the whole tree, not just its top level, and gives the first exact match
// or null. A text used at two levels would therefore be ambiguous.
QTreeWidgetItem* topItem(CLazyTreeCtrl& tree, const QString& text)
{
    const auto found = tree.control()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

QStringList childTexts(QTreeWidgetItem* item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

struct TreeHost
{
    // Each test declares its host before its tree, so the tree is destroyed first and never
    // outlives the window it was created in.
    CWndT<QWidget> parent;
    TreeHost() { parent.widget()->resize(300, 400); }
};

TEST(LazyTree, OpeningReadsOnceRereadsOnRequestAndAnEmptyFolderLosesItsPlus)
{
    TreeHost host;
    ScriptedTree tree;
    ASSERT_TRUE(tree.Create(kVisible, RECT{0, 0, 300, 400}, &host.parent, 7));
    // The last flag of an entry says whether the folder may have children and so gets a "+"; Music
    // and Empty start with one, Live and Demos do not.
    tree.folders[u""] = {{u"Music", u"m", true, true}, {u"Empty", u"e", true, true}};
    tree.folders[u"m"] = {{u"Live", u"m/live", true, false}, {u"Demos", u"m/demos", true, false}};
    tree.results[u"e"] = 0;
    tree.RefreshItem(TVI_ROOT);
    ASSERT_TRUE(pumpUntil([&] { return !tree.IsLoading(); }));
    EXPECT_EQ(tree.control()->topLevelItemCount(), 2);

    QTreeWidgetItem* music = topItem(tree, QStringLiteral("Music"));
    ASSERT_NE(music, nullptr);
    // Expanding starts the load within this call, which is why IsLoading can be checked on the
    // next line without turning the loop.
    music->setExpanded(true);
    EXPECT_TRUE(tree.IsLoading());
    EXPECT_TRUE(tree.placeholderSeenAtStart);
    ASSERT_TRUE(pumpUntil([&] { return !tree.IsLoading(); }));
    EXPECT_EQ(childTexts(music), (QStringList{QStringLiteral("Live"), QStringLiteral("Demos")}));
    EXPECT_EQ(tree.Placeholder(), nullptr);
    // The root's own fill counts here as well, so an unpaired start from either load would show.
    EXPECT_EQ(tree.starts, tree.stops);

    // Loaded children are shown as they are: no placeholder, no read.
    music->setExpanded(false);
    const int startsBefore = tree.starts;
    music->setExpanded(true);
    EXPECT_FALSE(tree.IsLoading());
    EXPECT_EQ(tree.starts, startsBefore);
    EXPECT_EQ(tree.readsOf(u"m"), 1);

    // Asked to, the tree reads them again.
    tree.reload = 1;
    tree.folders[u"m"].push_back({u"New", u"m/new", true, false});
    music->setExpanded(false);
    music->setExpanded(true);
    ASSERT_TRUE(pumpUntil([&] { return !tree.IsLoading(); }));
    EXPECT_EQ(tree.readsOf(u"m"), 2);
    // Three, not five: the second read replaces the two rows already there instead of adding its
    // three to them.
    EXPECT_EQ(music->childCount(), 3);

    // A fill that finds nothing and says 0 takes the "+" away; opening it
    // again later reads again.
    QTreeWidgetItem* empty = topItem(tree, QStringLiteral("Empty"));
    EXPECT_EQ(empty->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    empty->setExpanded(true);
    ASSERT_TRUE(pumpUntil([&] { return !tree.IsLoading(); }));
    EXPECT_EQ(empty->childCount(), 0);
    EXPECT_EQ(empty->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
    // The folder has to be closed again, because setExpanded(true) on an item that is already open
    // changes nothing and the later read would never start.
    EXPECT_FALSE(empty->isExpanded());
    tree.folders[u"e"] = {{u"Later", u"e/later", true, false}};
    tree.results.erase(u"e");
    empty->setExpanded(true);
    ASSERT_TRUE(pumpUntil([&] { return !tree.IsLoading(); }));
    EXPECT_EQ(childTexts(empty), QStringList{QStringLiteral("Later")});
}

TEST(LazyTree, TicksOnlyWithAnIntervalAndProgressStepsAlways)
{
    const struct
    {
        unsigned interval;
        bool ticks;
    } cases[] = {{0, false}, {5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        TreeHost host;
        ScriptedTree tree;
        ASSERT_TRUE(tree.Create(kVisible, RECT{0, 0, 300, 400}, &host.parent, 7));
        tree.SetBusyInterval(c.interval);
        // 600 rows are enough for the insertion to be split into batches, so progress steps come
        // from more than the single report of the read.
        for (int i = 0; i < 600; ++i)
            tree.folders[u""].push_back({u"f" + std::u16string(1, char16_t(u'a' + i % 26)), u"k", true, false});
        tree.RefreshItem(TVI_ROOT);
        ASSERT_TRUE(pumpUntil([&] { return !tree.IsLoading(); }));
        EXPECT_EQ(tree.ticks > 0, c.ticks);
        EXPECT_GT(tree.progress, 1); // the read's report and each batch inserted
        EXPECT_EQ(tree.control()->topLevelItemCount(), 600);
    }
}

TEST(LazyTree, RefreshingTheRootRebuildsAndKeepsTheHorizontalPosition)
{
    TreeHost host;
    ScriptedTree tree;
    ASSERT_TRUE(tree.Create(kVisible, RECT{0, 0, 120, 200}, &host.parent, 7));
    host.parent.widget()->show();
    // The column has to take the width of its longest text, 60 letters W. A stretched last column
    // would just fill the 120-pixel view and leave nothing to scroll across.
    tree.control()->header()->setStretchLastSection(false);
    tree.control()->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree.folders[u""] = {{std::u16string(60, u'W'), u"w", true, false}, {u"b", u"b", true, false}};
    tree.RefreshItem(TVI_ROOT);
    ASSERT_TRUE(pumpUntil([&] { return !tree.IsLoading(); }));
    QScrollBar* across = tree.control()->horizontalScrollBar();
    ASSERT_GT(across->maximum(), 20);
    across->setValue(20);
    // The third folder proves that the refresh really read the root again; without it an ignored
    // refresh would also keep the scroll position.
    tree.folders[u""].push_back({u"c", u"c", true, false});
    tree.RefreshItem(TVI_ROOT);
    ASSERT_TRUE(pumpUntil([&] { return !tree.IsLoading(); }));
    EXPECT_EQ(tree.control()->topLevelItemCount(), 3);
    EXPECT_EQ(across->value(), 20);
}

void touch(const fs::path& path)
{
    std::ofstream(path) << "x";
}

TEST(ShellTree, FoldersSortedWithoutCaseHiddenAndLinksLeftOut)
{
    const fs::path root = ScratchFolder("shelltree");
    // Leftovers of an earlier run have to go first, since creating a symbolic link throws when the
    // name is taken.
    fs::remove_all(root);
    fs::create_directories(root / "beta" / "inner");
    fs::create_directories(root / "Alpha");
    fs::create_directories(root / ".hidden" / "x");
    touch(root / "zeta.txt");
    touch(root / "Apple.txt");
    fs::create_directory_symlink(root / "beta", root / "link-to-beta");
    fs::create_symlink(root / "zeta.txt", root / "link.txt");

    // With files shown the folders still come first: in one mixed order Apple.txt would stand
    // between Alpha and beta.
    const struct
    {
        bool files;
        QStringList children;
    } cases[] = {
        {false, {QStringLiteral("Alpha"), QStringLiteral("beta")}},
        {true,
            {QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("Apple.txt"), QStringLiteral("zeta.txt")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        TreeHost host;
        CBusyBarTreeCtrl tree;
        ASSERT_TRUE(tree.Create(kVisible, RECT{0, 0, 300, 400}, &host.parent, 7));
        tree.PopulateRoot(root.u16string(), c.files);
        ASSERT_TRUE(pumpUntil([&] { return !tree.IsLoading(); }));
        ASSERT_EQ(tree.control()->topLevelItemCount(), 1);
        QTreeWidgetItem* top = tree.control()->topLevelItem(0);
        top->setExpanded(true);
        ASSERT_TRUE(pumpUntil([&] { return !tree.IsLoading(); }));
        EXPECT_EQ(childTexts(top), c.children);
        // Folders only: a folder without sub-folders shows no "+".
        EXPECT_EQ(top->child(0)->childIndicatorPolicy(),
            c.files ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicator);
        // beta holds the folder inner, so it keeps its "+" in both modes, while Alpha at row 0 is
        // empty on disk.
        EXPECT_EQ(top->child(1)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    }
    fs::remove_all(root);
}

// Under the suite's root the user's folders are the root's: Home and every
// other place but the drives lie under it, so nothing the user saves there
// leaves the root.
TEST(ShellTree, TheUsersWorldStartsAtHome)
{
    const auto root = compat::suiteRoot();
    ASSERT_TRUE(root.has_value());
    // A home of the user's own outside the root, with folders in it.
    const fs::path realHome = fs::temp_directory_path() / ("ui-home-" + std::to_string(::getpid()));
    for (const char* folder : {"Desktop", "Documents", "Downloads", "Music"})
        fs::create_directories(realHome / folder);
    const QByteArray savedHome = qgetenv("HOME");
    // The folders in this home really exist, so a place wrongly taken from HOME would be listed
    // and then fail the check below.
    qputenv("HOME", QByteArray::fromStdString(realHome.string()));
    const std::vector<LazyChild> places = CShellTreeCtrl::UserPlaces();
    // HOME is put back and the folder removed before the next assertion, which could leave the
    // test early and pass the changed environment on to later tests.
    qputenv("HOME", savedHome);
    fs::remove_all(realHome);
    ASSERT_FALSE(places.empty());
    EXPECT_EQ(places.front().text, u"Home");
    EXPECT_EQ(fs::path(places.front().key), *root / "home");
    for (const LazyChild& place : places) {
        const std::string key(fs::path(place.key).string());
        SCOPED_TRACE(key);
        EXPECT_TRUE(fs::is_directory(fs::path(place.key)));
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the path begins with the root.
        const bool underRoot = key.rfind(root->string(), 0) == 0;
        // A drive is a path that is its own volume's mount point, as "/" is; such places may lie
        // outside the root.
        const bool drive = QStorageInfo(QString::fromStdString(key)).rootPath() == QString::fromStdString(key);
        EXPECT_TRUE(underRoot || drive) << "a place outside the root";
    }
}

// The event loop keeps turning while 10,000 folders are read and inserted:
// its turns see the folder part filled again and again, where a fill in one
// go would show it only empty or whole. The bar is grabbed mid-load. (How
// long the loop pauses is measured in bench_dossola_pc.)
TEST(ShellTree, TenThousandSubFoldersFillWithoutFreezingTheWindow)
{
    const fs::path root = ScratchFolder("bigtree");
    fs::remove_all(root);
    fs::create_directories(root / "big");
    for (int i = 0; i < 10000; ++i)
        fs::create_directory(root / "big" / ("folder " + std::to_string(i)));

    TreeHost host;
    host.parent.widget()->show();
    CBusyBarTreeCtrl tree;
    ASSERT_TRUE(tree.Create(kVisible, RECT{0, 0, 300, 400}, &host.parent, 7));
    tree.SetBusyInterval(50);
    tree.m_bShowBusy = 1;
    tree.PopulateRoot(root.u16string(), false);
    // This load brings in the top folder only; expanding it reads big as a row, and the 10,000
    // rows wait until big itself is opened.
    ASSERT_TRUE(pumpUntil([&] { return !tree.IsLoading(); }));
    QTreeWidgetItem* top = tree.control()->topLevelItem(0);
    top->setExpanded(true);
    ASSERT_TRUE(pumpUntil([&] { return !tree.IsLoading(); }));
    QTreeWidgetItem* big = top->child(0);
    ASSERT_NE(big, nullptr);

    // The part-filled counts the loop's turns saw.
    std::set<int> partial;
    QTimer beat;
    // A timer with interval 0 fires once per turn of the event loop, so it samples the row count
    // as often as the loop gets to run.
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        if (const int count = big->childCount(); count > 0 && count < 10000)
            partial.insert(count);
    });
    bool grabbed = false;
    beat.start();
    big->setExpanded(true);
    ASSERT_TRUE(pumpUntil(
        [&] {
            // The picture is taken once, after more than 2000 rows are in and while the load still
            // runs, so that the bar has a width to show.
            if (!grabbed && tree.IsLoading() && big->childCount() > 2000) {
                grabbed = true;
                EXPECT_GT(tree.BarRect().right, tree.BarRect().left);
                verdigo::test::grab(host.parent.widget(), "loading");
            }
            return !tree.IsLoading();
        },
        std::chrono::seconds(120)));
    beat.stop();
    EXPECT_EQ(big->childCount(), 10000);
    // A directory is listed in no promised order, so these two names at the front show that the
    // rows were sorted.
    EXPECT_EQ(big->child(0)->text(0), QStringLiteral("folder 0"));
    EXPECT_EQ(big->child(1)->text(0), QStringLiteral("folder 1"));
    // The set keeps distinct counts only, and a load that blocked the loop would leave it empty.
    // The message adds 1 for the final, complete state, which the timer does not record.
    EXPECT_GT(partial.size(), 10u) << "the folders came in " << partial.size() + 1 << " turns";
    EXPECT_TRUE(grabbed);
    verdigo::test::grab(host.parent.widget(), "filled");
    fs::remove_all(root);
}

} // namespace
