// The sync run's rules as tables: the version comparison with its decimal
// fractions, every cell of the phone-side and the library-side decision
// tables, the sync list built from rows and marks (the agent's own package
// among them), and the states the run settles into the phone's table.
#include "modules/Wareshelf/sync/SyncRules.h"

#include <QString>

#include <gtest/gtest.h>

using namespace wareshelf;

namespace {

// Turns UTF-16 into UTF-8, so that names can be joined into the log and printed by the test
// framework. The view is copied since Qt takes a whole string here.
std::string syncText(std::u16string_view text)
{
    return QString::fromStdU16String(std::u16string(text)).toStdString();
}

TEST(WareshelfSyncRules, VersionNamesCompareAsDecimalFractions)
{
    // The PC's version is the first argument, so 1 means that the PC is newer and -1 that the
    // phone is.
    struct Case
    {
        const char16_t* pc;
        const char16_t* phone;
        int expected;
    };
    const Case cases[] = {
        {u"1.10", u"1.9", -1}, // 10 against 90
        {u"2.0.1", u"2.0", 1}, {u"2.0", u"2.0.1", -1}, {u"2.0", u"2.0.0", -1}, // fewer parts, all equal
        {u"2.0.0", u"2.0", 0}, {u"1.0", u"1.0", 0}, {u"1.5", u"1.10", 1}, // 50 against 10
        {u"1.2.", u"1.2", 0}, // an empty last piece is no part
        {u"1..2", u"1.0.2", 0}, {u"", u"", 0}, {u"beta", u"1", -1}, {u"3", u"2", 1},
        {u"1.0-beta", u"1.0", 0}, // the digits lead
        {u"99999999999999999999.1", u"1.1", 1}, // no overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareVersionNames(c.pc, c.phone), c.expected) << syncText(c.pc) << " / " << syncText(c.phone);
}

// Stands in for the sync run: each decision becomes a line of text in the order of the calls, so
// one comparison checks what was decided, for which package, in what order and that nothing else
// was.
struct Recorder : SyncActions
{
    void QueueFetch(const PhoneApp& app) override { log.push_back("fetch " + syncText(app.package)); }
    void QueueInstall(const std::u16string& package) override { log.push_back("install " + syncText(package)); }
    void QueueUninstall(const std::u16string& package) override { log.push_back("uninstall " + syncText(package)); }
    void StateSettled(const std::u16string& package, int state) override
    {
        log.push_back("state " + syncText(package) + " " + std::to_string(state));
    }
    void UpdateInstalledRecord(const PhoneApp& app) override { log.push_back("record " + syncText(app.package)); }
    std::vector<std::string> log;
};

// Serves for the phone's table and for the sync list, which have the same type. In the table the
// state is what was last known; in the list it is what is wanted.
void add(CSyncTable& table, const char16_t* package, int state, const char16_t* version = u"1.0", int card = 0)
{
    auto entry = std::make_unique<CSyncTableEntry>();
    entry->m_strPackage = package;
    entry->m_nState = state;
    entry->m_strVersionName = version;
    entry->m_bOnMemoryCard = static_cast<std::uint8_t>(card);
    table.Add(std::move(entry));
}

TEST(WareshelfSyncRules, PhoneApplicationsEveryCell)
{
    // The phone has 1.0; the PC's version makes the column.
    const char16_t* pcVersions[] = {u"1.0", u"2.0", u"0.5"}; // same, PC newer, phone newer
    // A row is the wanted state and whether the phone's table knows the package; the three
    // outcomes follow pcVersions. An empty outcome means that no action is called.
    struct Case
    {
        int wanted;
        bool inTable;
        const char* outcomes[3];
    };
    // Take wanted 1: equal versions only settle state 1, 2.0 on the PC is installed over the
    // phone's 1.0, and 0.5 on the PC makes the run fetch the phone's. An uninstall needs a table
    // entry, and even then a newer version on the phone is fetched instead.
    const Case cases[] = {
        {0, false, {"state com.a 1", "state com.a 0", "fetch com.a"}},
        {1, false, {"state com.a 1", "install com.a", "fetch com.a"}},
        {2, true, {"uninstall com.a", "uninstall com.a", "fetch com.a"}},
        {2, false, {"state com.a 1", "state com.a 0", "fetch com.a"}},
        {3, false, {"state com.a 1", "install com.a", "fetch com.a"}},
        {7, false, {"", "", ""}},
        {-1, false, {"fetch com.a", "fetch com.a", "fetch com.a"}},
    };
    for (const Case& c : cases) {
        for (int column = 0; column < 3; ++column) {
            CSyncTable table;
            // The other spelling shows that the table is searched without regard to case.
            if (c.inTable)
                add(table, u"COM.A", 1);
            CSyncTable list;
            add(list, u"com.a", c.wanted, pcVersions[column]);
            Recorder recorder;
            SyncDecider decider(table, list, true, recorder);
            decider.DecidePhoneApps({{u"A", u"com.a", u"1.0", 3, false}});
            // An empty text becomes an empty log and not a log with one empty line.
            const std::vector<std::string> expected
                = *c.outcomes[column] ? std::vector<std::string>{c.outcomes[column]} : std::vector<std::string>{};
            EXPECT_EQ(recorder.log, expected) << "wanted " << c.wanted << " column " << column;
        }
    }
    // A phone application the library lacks is fetched.
    CSyncTable table;
    CSyncTable list;
    Recorder recorder;
    SyncDecider(table, list, false, recorder).DecidePhoneApps({{u"B", u"com.b", u"1", 0, false}});
    EXPECT_EQ(recorder.log, std::vector<std::string>{"fetch com.b"});
}

// The list has the package in phone memory and the phone reports it on the card. The record is
// updated only when the table has an entry, and then before the state is settled; versions are
// equal, so nothing is transferred.
TEST(WareshelfSyncRules, AnInstalledApplicationThatMovedStorageUpdatesItsRecord)
{
    for (const bool inTable : {true, false}) {
        CSyncTable table;
        if (inTable)
            add(table, u"com.a", 1);
        CSyncTable list;
        add(list, u"com.a", 1, u"1.0", 0);
        Recorder recorder;
        SyncDecider(table, list, true, recorder).DecidePhoneApps({{u"A", u"com.a", u"1.0", 3, true}});
        const std::vector<std::string> expected = inTable ? std::vector<std::string>{"record com.a", "state com.a 1"}
                                                          : std::vector<std::string>{"state com.a 1"};
        EXPECT_EQ(recorder.log, expected) << inTable;
    }
}

// The list holds a package that the phone did not report. With an earlier table, wanted state 1
// means that it has since gone from the phone and settles to 0; without one it is installed. An
// explicit install mark, 3, wins in both cases.
TEST(WareshelfSyncRules, LibraryApplicationsEveryCell)
{
    struct Case
    {
        int wanted;
        const char* withTable;
        const char* withoutTable;
    };
    const Case cases[] = {{0, "state com.a 0", "state com.a 0"}, {1, "state com.a 0", "install com.a"},
        {2, "state com.a 0", "state com.a 0"}, {3, "install com.a", "install com.a"}, {9, "", ""}};
    for (const Case& c : cases) {
        for (const bool hadTable : {true, false}) {
            // The table stays empty in both columns; the flag given to the decider alone makes the
            // difference.
            CSyncTable table;
            CSyncTable list;
            add(list, u"com.a", c.wanted);
            Recorder recorder;
            SyncDecider(table, list, hadTable, recorder).DecideLibraryApps();
            const char* outcome = hadTable ? c.withTable : c.withoutTable;
            EXPECT_EQ(recorder.log, *outcome ? std::vector<std::string>{outcome} : std::vector<std::string>{})
                << c.wanted << " " << hadTable;
        }
    }
}

// Settling writes the state into the table and takes the package off the list, both without regard
// to case. The entry with state -1 tests the exception: it is left as it is and a new one is
// appended.
TEST(WareshelfSyncRules, SettledStatesGoIntoTheTableAndLeaveTheList)
{
    CSyncTable table;
    add(table, u"com.known", 1, u"1.0", 1);
    add(table, u"com.none", -1, u"0.1", 1);
    CSyncTable list;
    add(list, u"com.known", 0);
    add(list, u"COM.NONE", 0);
    add(list, u"com.new", 0);
    Recorder recorder;
    SyncDecider decider(table, list, true, recorder);
    decider.SetPhoneState(u"COM.KNOWN", u"", 0);
    EXPECT_EQ(table.GetAt(0)->m_nState, 0);
    EXPECT_EQ(table.GetAt(0)->m_strVersionName, u"1.0") << "an empty version keeps the stored one";
    decider.SetPhoneState(u"com.none", u"2.0", 1);
    ASSERT_EQ(table.GetCount(), 3u) << "an entry without a state is not reused";
    // The new entry takes the storage flag over from the entry that was passed over; the list's
    // own flag is 0.
    EXPECT_EQ(table.GetAt(2)->m_bOnMemoryCard, 1);
    // Unknown to the table, so it is appended: two entries at the start, one for com.none, one for
    // this.
    decider.SetPhoneState(u"com.new", u"3.0", 1);
    EXPECT_EQ(table.GetCount(), 4u);
    EXPECT_EQ(list.GetCount(), 0u);
    // Each text has its length in four digits before it and the state follows in two places:
    // com.known is 0009, its version 1.0 is 0003, and state 0 is 00, while -1 fills both places.
    // The storage flag is not written.
    EXPECT_EQ(EncodeSyncTable(table),
        u"0009com.known00031.000"
        u"0008com.none00030.1-1"
        u"0008com.none00032.001"
        u"0007com.new00033.001");
}

// One list entry is made for each library record, in the records' order. A row's mark decides
// first, then the row's installed state; a record without a row falls back to the phone's table,
// and to 0 if that has no entry.
TEST(WareshelfSyncRules, TheSyncListTakesMarksOfRowsAndStatesOfTheRest)
{
    auto record = [](const char16_t* package, const char16_t* version) {
        CAppRecord r;
        r.m_strPackage = package;
        r.m_strVersionName = version;
        return r;
    };
    const CAppRecord a = record(u"com.a", u"1.0");
    const CAppRecord b = record(u"com.b", u"2.0");
    const CAppRecord c = record(u"com.c", u"3.0");
    const CAppRecord agent = record(u"com.veltrax.VdAgent", u"9.0");
    CSyncTable table;
    add(table, u"COM.B", 1);
    add(table, u"com.c", 1);
    // A row holds package, version, installed state, mark and storage flag. com.a has 1.1 here and
    // 1.0 in its record, which shows that the row's version is taken.
    std::vector<SyncRow> rows{
        {u"com.a", u"1.1", 0, 3, 1}, {u"com.c", u"3.0", 1, -1, 0}, {u"com.veltrax.VdAgent", u"9.0", 1, 2, 0}};
    CSyncTable list;
    BuildSyncList({&a, &b, &c, &agent}, table, rows, list);
    ASSERT_EQ(list.GetCount(), 4u);
    EXPECT_EQ(list.GetAt(0)->m_nState, 3) << "the row's mark";
    EXPECT_EQ(list.GetAt(0)->m_strVersionName, u"1.1");
    EXPECT_EQ(list.GetAt(0)->m_bOnMemoryCard, 1);
    EXPECT_EQ(list.GetAt(1)->m_nState, 1) << "no row: the table's state";
    EXPECT_EQ(list.GetAt(2)->m_nState, 1) << "no mark: the installed state";
    EXPECT_EQ(list.GetAt(3)->m_nState, 1) << "the agent is never uninstalled";
    // The rows are changed in place: the refused uninstall mark is cleared, so the caller sees
    // that it is gone.
    EXPECT_EQ(rows[2].mark, -1);

    CSyncTable none;
    std::vector<SyncRow> noRows;
    CSyncTable fresh;
    BuildSyncList({&a}, none, noRows, fresh);
    EXPECT_EQ(fresh.GetAt(0)->m_nState, 0) << "no row and no table entry";
}

} // namespace
