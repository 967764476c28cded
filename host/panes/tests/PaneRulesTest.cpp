// The panes' decisions without windows: the connection dialog's OK rule,
// the splitter's arithmetic, label checks, drop effects, the docking bar's
// size and the search debounce.
#include "host/panes/BarTreeRules.h"
#include "host/panes/ConnectionRules.h"
#include "host/panes/SearchDebounce.h"
#include "host/panes/SidebarEntry.h"
#include "host/panes/SkinCoolBarLimits.h"
#include "host/panes/SplitterLayout.h"

#include "PaneFixture.h"
#include "compat/ui/CView.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace keystone;

TEST(ConnectionRules, OkStateForEachCombinationOfFields)
{
    const std::uint32_t address = 0xC0A80102; // 192.168.1.2
    const struct
    {
        const char* name;
        bool wifiOnly;
        bool pinEmpty;
        // The rows give, in this order, whether the address is blank, how many fields are filled,
        // and the value with the first field in the top byte: the three fields 192.168.1 make
        // 0xC0A80100.
        AddressField field;
        bool ok;
    } cases[] = {
        {"WiFi only, no PIN, blank address", true, true, {true, 0, 0}, false},
        {"WiFi only, no PIN, full address", true, true, {false, 4, address}, false},
        {"WiFi only, PIN, blank address", true, false, {true, 0, 0}, true},
        {"WiFi only, PIN, full address", true, false, {false, 4, address}, true},
        {"WiFi only, PIN, three fields", true, false, {false, 3, 0xC0A80100}, false},
        {"USB too, no PIN, blank address", false, true, {true, 0, 0}, true},
        {"USB too, no PIN, full address", false, true, {false, 4, address}, true},
        {"USB too, no PIN, one field", false, true, {false, 1, 0xC0000000}, false},
        {"USB too, PIN, 0.0.0.0", false, false, {false, 4, 0}, false},
        {"USB too, PIN, 255.255.255.255", false, false, {false, 4, 0xFFFFFFFF}, false},
        {"USB too, PIN, 255.255.255.254", false, false, {false, 4, 0xFFFFFFFE}, true},
    };
    for (const auto& c : cases) {
        // A failed EXPECT does not stop the loop, so the trace is what tells which row it belongs
        // to.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsConnectionOkAllowed(c.wifiOnly, c.pinEmpty, c.field), c.ok);
    }
}

TEST(SplitterLayout, DragKeepsThePairsLimitsAndSnapsWithoutThem)
{
    // The bar's thickness, then the minimum of the upper and of the lower pane. With both minimums
    // 0 the position is not clamped; it snaps shut near either end instead.
    const SplitterLimits pair{3, 200, 160};
    const SplitterLimits none{3, 0, 0};
    // The height is 500 in all rows. The new position is the recorded one plus the travel, then
    // limited: 300 - 250 = 50 is raised to the upper minimum of 200. A result of 0 means the upper
    // pane is closed, and 500, the full height, that the lower one is.
    const struct
    {
        const char* name;
        SplitterLimits limits;
        int recorded;
        int travel;
        int result;
    } cases[] = {
        {"pair, up to 50", pair, 300, -250, 200},
        {"pair, down to 450", pair, 300, 150, 337}, // 500 - 160 - 3
        {"pair, within limits", pair, 300, -20, 280},
        {"no limits, 27 from the top closes the upper pane", none, 300, -273, 0},
        {"no limits, 28 from the top stays", none, 300, -272, 28},
        {"no limits, 27 left for the lower pane closes it", none, 300, 170, 500}, // 500 < 3 + 470 + 28
        {"no limits, 28 left for the lower pane stays", none, 300, 169, 469},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitterDragPosition(c.recorded, c.travel, 500, c.limits), c.result);
    }
}

TEST(SplitterLayout, ResizeScalesAndKeepsBothPanesAboveTheirMinimum)
{
    const SplitterLimits pair{3, 200, 160};
    EXPECT_EQ(SplitterScaledPosition(300, 500, 1000, false, pair), 600);
    // 300 * 400 / 500 is 240, so the position moves back to 400 - 160 - 3 = 237.
    EXPECT_EQ(SplitterScaledPosition(300, 500, 400, false, pair), 237); // 240 would leave the lower pane 157
    // 250 * 300 / 500 is 150, and the lower pane's minimum would allow at most 300 - 160 - 3 =
    // 137. Both minimums cannot hold in so small a height.
    EXPECT_EQ(SplitterScaledPosition(250, 500, 300, false, pair), 200); // the upper pane's minimum wins
    // With the flag set the growth goes to the upper pane alone: 300 + (600 - 500) = 400.
    EXPECT_EQ(SplitterScaledPosition(300, 500, 600, true, pair), 400); // the lower pane keeps its size
    EXPECT_EQ(SplitterScaledPosition(0, 500, 600, false, pair), 0); // a closed upper pane stays closed
}

TEST(SplitterLayout, AnimationStepsAndOpenFlags)
{
    // The last step is the target itself, and those before it are shares of the distance of 200:
    // 160 of it gives 260 with two steps, 20 and 180 give 120 and 280 with three. Eleven steps or
    // a negative start yield an empty list.
    EXPECT_EQ(SplitterAnimationSteps(100, 300, 1), (std::vector<int>{300}));
    EXPECT_EQ(SplitterAnimationSteps(100, 300, 2), (std::vector<int>{260, 300}));
    EXPECT_EQ(SplitterAnimationSteps(100, 300, 3), (std::vector<int>{120, 280, 300}));
    EXPECT_TRUE(SplitterAnimationSteps(100, 300, 11).empty());
    EXPECT_TRUE(SplitterAnimationSteps(-1, 300, 1).empty());

    // One pair of flags goes through all the calls and each updates it, so their order matters.
    // Reaching the full height of 500 closes the lower pane, 900 lies beyond it and gives the
    // fallback with the lower pane open again, and 0 closes the upper pane.
    SplitterOpen open{true, false};
    EXPECT_EQ(SplitterApplyStep(350, 500, open), 350);
    EXPECT_TRUE(open.first && open.second);
    EXPECT_EQ(SplitterApplyStep(500, 500, open), 500);
    EXPECT_TRUE(open.first);
    EXPECT_FALSE(open.second);
    EXPECT_EQ(SplitterApplyStep(900, 500, open), kSplitterFallback);
    EXPECT_TRUE(open.second);
    EXPECT_EQ(SplitterApplyStep(0, 500, open), 0);
    EXPECT_FALSE(open.first);

    // With both panes open the parts fill the height: 300 + 3 + 197 = 500. With the lower one
    // closed the upper pane takes all of it and the bar disappears too.
    const auto both = SplitterPanes(300, 500, 3, {true, true});
    EXPECT_EQ(both.first, 300);
    EXPECT_EQ(both.bar, 3);
    EXPECT_EQ(both.secondStart, 303);
    EXPECT_EQ(both.second, 197);
    const auto upper = SplitterPanes(300, 500, 3, {true, false});
    EXPECT_EQ(upper.first, 500);
    EXPECT_EQ(upper.bar, 0);
    EXPECT_EQ(upper.second, 0);

    // Opening goes back to the remembered position unless the lower pane
    // would be more than half the height minus 25.
    EXPECT_EQ(SplitterOpenTarget(300, 500, 500), 300);
    // The lower pane may take 500 / 2 - 25 = 225, which puts the bar at 275. Position 100 would
    // give it far more, so 275 is used, and -1 ends there as well.
    EXPECT_EQ(SplitterOpenTarget(100, 500, 500), 275);
    EXPECT_EQ(SplitterOpenTarget(-1, 500, 500), 275);
    // An upper pane that needs more to show all its items gets it, as far
    // as the lower pane keeps its minimum; less is never taken from it.
    const SplitterLimits sidebar{3, 200, 160};
    // The wanted height can only raise the position: 200 leaves the 275, 300 replaces it, and 400
    // stops at 500 - 160 - 3 = 337. A remembered 320 already covers a need of 300 and stays.
    const struct
    {
        int remembered, wants, expected;
    } opens[] = {
        {-1, 0, 275},
        {-1, 200, 275},
        {-1, 300, 300},
        {-1, 337, 337},
        {-1, 400, 337},
        {320, 300, 320},
    };
    for (const auto& o : opens) {
        SCOPED_TRACE(::testing::Message() << "remembered " << o.remembered << ", wants " << o.wants);
        EXPECT_EQ(SplitterOpenTarget(o.remembered, 500, 500, o.wants, sidebar), o.expected);
    }
}

TEST(BarTreeRules, LabelChecks)
{
    // Neither lambda captures anything, so both convert to the same function pointer type. The
    // conditional expression in the loop depends on that and would not compile if one had a
    // capture.
    const auto noSibling = [](const std::u16string&) { return false; };
    const auto siblingHasB = [](const std::u16string& text) { return text == u"B"; };
    const struct
    {
        const char* name;
        std::u16string typed;
        DWORD attributes;
        bool sibling;
        LabelVerdict verdict;
        // The label after trimming, which comes back with a refusal too. Trimming precedes the
        // comparison with the current label, so " Old " counts as unchanged.
        std::u16string text;
    } cases[] = {
        {"blanks around", u"  New name\t", kLabelEditable, false, LabelVerdict::Accept, u"New name"},
        {"blanks only", u"   ", kLabelEditable, false, LabelVerdict::Refuse, u""},
        {"unchanged", u" Old ", kLabelEditable, false, LabelVerdict::Refuse, u"Old"},
        {"forbidden character", u"a/b", kLabelEditable, false, LabelVerdict::InvalidChars, u"a/b"},
        {"duplicate, unique wanted", u"B", kLabelEditable | kLabelUnique, true, LabelVerdict::Refuse, u"B"},
        {"duplicate allowed", u"B", kLabelEditable, true, LabelVerdict::Accept, u"B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto check = CheckLabel(u"Old", c.typed, u"/\\:", c.attributes, c.sibling ? siblingHasB : noSibling);
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(check.text, c.text);
    }
    // Bit 0x02 makes the label editable and 0x40 takes the uniqueness away: 0x02 alone gives both
    // attributes, 0x42 leaves editable, and 0x40 leaves none.
    EXPECT_EQ(ItemTreeAttributes(0x02), kLabelEditable | kLabelUnique);
    EXPECT_EQ(ItemTreeAttributes(0x42), kLabelEditable);
    EXPECT_EQ(ItemTreeAttributes(0x40), 0u);
}

// Once the node accepts the files, their origin picks the effect: a folder outside the module's
// root gives a copy, another folder below the root a move, and the node's own folder nothing.
TEST(BarTreeRules, FileDropEffects)
{
    const std::u16string root = u"/data/music";
    const struct
    {
        const char* name;
        // The file's extension is lowered before the comparison, but the filter is taken as it
        // stands. Song.MP3 therefore matches *.mp3, while song.MP3 does not match *.MP3.
        std::u16string filter;
        std::u16string file;
        bool handset;
        // 0x10 lets the node take files; the row with 0x08 shows that another bit does not.
        DWORD flags;
        std::u16string node;
        std::u16string folder;
        DWORD effect;
    } cases[] = {
        {"upper-case extension, lower-case filter", u"*.mp3;*.wma", u"/x/Song.MP3", false, 0x10, u"/data/music/a",
            u"/x", DROPEFFECT_COPY},
        {"filter lists it only in upper case", u"*.MP3", u"/x/song.MP3", false, 0x10, u"/data/music/a", u"/x",
            DROPEFFECT_NONE},
        {"any file", u"*.*", u"/x/notes.txt", false, 0x10, u"/data/music/a", u"/x", DROPEFFECT_COPY},
        {"handset side", u"*.*", u"/x/a.mp3", true, 0x10, u"", u"/x", DROPEFFECT_NONE},
        {"node takes no files", u"*.*", u"/x/a.mp3", false, 0x08, u"", u"/x", DROPEFFECT_NONE},
        {"from the node's own folder", u"*.mp3", u"/data/music/a/s.mp3", false, 0x10, u"/data/music/a",
            u"/data/music/a", DROPEFFECT_NONE},
        {"from another node of the module", u"*.mp3", u"/data/music/b/s.mp3", false, 0x10, u"/data/music/a",
            u"/data/music/b", DROPEFFECT_MOVE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so no field carries over from the row before.
        FileDrop drop;
        drop.filter = c.filter;
        drop.files = {c.file};
        drop.handsetSide = c.handset;
        drop.nodeFlags = c.flags;
        drop.hasDescriptor = true;
        drop.rootPath = root;
        drop.nodePath = c.node;
        drop.dragFolder = c.folder;
        EXPECT_EQ(FileDropEffect(drop), c.effect);
    }
}

TEST(BarTreeRules, ItemDropsStayWithinTheirModule)
{
    panetest::FakeModule music(u"Music");
    panetest::FakeModule video(u"Video");
    // A may be dragged, B and V take items, and C has neither flag. V differs from B in its module
    // alone, which isolates that condition.
    CFunItemInfo* a = panetest::addItem(music, music.GetPCItemInfo(), u"A", kNodeDraggable);
    CFunItemInfo* b = panetest::addItem(music, music.GetPCItemInfo(), u"B", kNodeAcceptsNodes);
    CFunItemInfo* c = panetest::addItem(music, music.GetPCItemInfo(), u"C", 0);
    CFunItemInfo* v = panetest::addItem(video, video.GetPCItemInfo(), u"V", kNodeAcceptsNodes);
    // The entries carry no tree handle: the rule decides from the items, so no tree has to exist.
    SIDEBAR_ENTRY ea{a, nullptr, 0};
    SIDEBAR_ENTRY eb{b, nullptr, 0};
    SIDEBAR_ENTRY ec{c, nullptr, 0};
    SIDEBAR_ENTRY ev{v, nullptr, 0};
    EXPECT_EQ(NodeDropEffect(&ea, &eb), DROPEFFECT_MOVE);
    EXPECT_EQ(NodeDropEffect(&ea, &ec), DROPEFFECT_NONE); // takes no items
    EXPECT_EQ(NodeDropEffect(&ea, &ev), DROPEFFECT_NONE); // another module
    EXPECT_EQ(NodeDropEffect(&eb, &eb), DROPEFFECT_NONE); // onto itself
    EXPECT_EQ(NodeDropEffect(nullptr, &eb), DROPEFFECT_NONE);
}

// The file below the application data comes second in the list and still decides the folder.
// Without such a file the first one does. The folder is returned in lower case, hence LowerText on
// the expected side.
TEST(BarTreeRules, DraggedFilesFolderPrefersTheApplicationData)
{
    const auto root = compat::dataFolder();
    std::filesystem::create_directories(root / "Music");
    std::filesystem::create_directories(std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "Elsewhere");
    const auto outside = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "Elsewhere" / "a.mp3";
    const auto inside = root / "Music" / "b.mp3";
    // The files must exist on disk, because the rule looks for regular files. The temporary stream
    // closes at the end of the statement, so the content is written before the rule runs.
    std::ofstream(outside) << "x";
    std::ofstream(inside) << "x";
    const auto u16 = [](const std::filesystem::path& p) { return compat::utf8ToUtf16(p.string()); };
    const auto appData = u16(root);

    const auto both = DragFilesFolder({u16(outside), u16(inside)}, appData);
    EXPECT_TRUE(both.accept);
    EXPECT_EQ(both.folder, LowerText(u16(root / "Music")));
    const auto first = DragFilesFolder({u16(outside)}, appData);
    EXPECT_EQ(first.folder, LowerText(u16(outside.parent_path())));
    const auto none = DragFilesFolder({u16(root / "missing.mp3"), u16(root)}, appData); // no regular file
    EXPECT_FALSE(none.accept);
    EXPECT_TRUE(none.folder.empty());
}

// The arguments are the whole size, the part left for the frame, the bar's minimum and the size
// wanted: 900 - 550 leaves 350, which caps a wish of 400.
TEST(SkinCoolBar, DockedWidthLimits)
{
    // The sidebar's bar: 550 left for the frame, at least 150 wide.
    EXPECT_EQ(ClampDockedSize(900, 550, 150, 400), 350);
    EXPECT_EQ(ClampDockedSize(900, 550, 150, 100), 150);
    EXPECT_EQ(ClampDockedSize(900, 550, 150, 300), 300);
    // 650 - 550 leaves 100, less than the minimum, and the minimum wins.
    EXPECT_EQ(ClampDockedSize(650, 550, 150, 300), 150); // narrower than 700: the bar keeps 150

    // The colour is shared by the whole process, so this default shows just as long as nothing in
    // the run has taken a colour from a picture yet. The check has to stand before the first take.
    EXPECT_EQ(CoolBarTopLineColour(), QColor(0xB8, 0xB8, 0xB8));
    QImage first(4, 4, QImage::Format_RGB32);
    first.fill(QColor(0x11, 0x22, 0x33));
    QImage second(4, 4, QImage::Format_RGB32);
    second.fill(Qt::red);
    TakeCoolBarTopLineColour(first);
    TakeCoolBarTopLineColour(second); // once per process
    EXPECT_EQ(CoolBarTopLineColour(), QColor(0x11, 0x22, 0x33));
}

TEST(SearchDebounce, SendsOnceAfterTheQuietSecondAndNotTheSameTextAgain)
{
    // This is 256 ticks before the wrap, so the first 500 bring the clock to 244. Elapsed time has
    // to be an unsigned difference to come out right across that.
    std::uint32_t now = 0xFFFFFF00; // across the tick count's wrap
    // The clock is read through a reference, so the test moves time by adding to now and never
    // sleeps.
    SearchDebounce debounce([&now] { return now; });
    EXPECT_FALSE(debounce.Poll(u"ab"));
    debounce.OnChange();
    now += 500;
    EXPECT_FALSE(debounce.Poll(u"a-b")); // still typing
    now += 500;
    EXPECT_FALSE(debounce.Poll(u"a-b")); // exactly a second is not more
    now += 1;
    // 1001 ticks have passed since the change. The text is sent cleaned, trimmed and with the
    // hyphen turned into a space, and sending ends the pending state.
    EXPECT_EQ(debounce.Poll(u" a-b "), std::optional<std::u16string>(u"a b"));
    EXPECT_FALSE(debounce.Pending());
    now += 2000;
    EXPECT_FALSE(debounce.Poll(u"a-b")); // nothing pending

    debounce.OnChange(); // the same text typed again
    now += 1500;
    // The comparison uses cleaned text: "a_b" becomes "a b", which is what was sent last.
    EXPECT_FALSE(debounce.Poll(u"a_b"));

    debounce.OnChange(); // cleared
    now += 1500;
    // An empty text differs from "a b" and is a search of its own. The result is an optional that
    // holds an empty string, not an empty optional.
    EXPECT_EQ(debounce.Poll(u""), std::optional<std::u16string>(u""));
}

TEST(SearchDebounce, CaptionsCountAsSentUnlessCleaningChangesThem)
{
    // Blanks are trimmed before the signs are replaced. The nine signs after z become one space
    // each, and these stay at the end.
    EXPECT_EQ(SearchDebounce::CleanSearchText(u"\t x,y-z_*?:;|&!~ \n"), u"x y z" + std::u16string(9, u' '));
    std::uint32_t now = 1000;
    SearchDebounce debounce([&now] { return now; });
    debounce.SetLastSent(u"plain");
    debounce.OnChange();
    now += 1100;
    EXPECT_FALSE(debounce.Poll(u"plain"));
    // SetLastSent keeps the caption as given, while Poll compares the cleaned text. "spaced"
    // differs from " spaced" and goes out, whereas "plain" is the same either way and was held
    // back.
    debounce.SetLastSent(u" spaced");
    debounce.OnChange();
    now += 1100;
    EXPECT_EQ(debounce.Poll(u" spaced"), std::optional<std::u16string>(u"spaced"));
}
