// The PC library's store: the text forms of records, sync-table entries and
// name lists as tables, round trips, values cut short or hostile, and the
// store's operations on a real application store: the purge, the sync
// tables of two phones, a table that lists a package twice.
#include "compat/commonry/AppDB.h"
#include "compat/commonry/CommonryState.h"
#include "modules/Wareshelf/store/CAppRecordStore.h"
#include "modules/Wareshelf/store/PackageFolders.h"

#include <sys/resource.h>

#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace wareshelf;
namespace fs = std::filesystem;

namespace {

// A record with a mixed-case path, a positive version code and the remaining encoded fields left
// at their defaults, so a test can change single fields and see which part of the text moves. The
// package stays unset because the encoded value has no place for it; the store keeps it as the
// item's key.
CAppRecord sampleRecord()
{
    CAppRecord record;
    record.m_strApkPath = u"C:\\Data\\App.apk";
    record.m_strVersionName = u"1.0";
    record.m_strLabel = u"App";
    record.m_bAskDetails = 1;
    record.m_nVersionCode = 7;
    return record;
}

// Pins the exact text, since stored values must stay readable. Path, version name, label, icon
// size and description each follow a four-digit length; then come the ask-details flag, a
// twelve-digit length with the version code, and the memory-card flag. In the sample, the tail
// after "App" reads 0001 0, 0000, 1, 000000000001 7, 0: icon size 0, no description, flag 1,
// version code 7, flag 0.
TEST(WareshelfCodec, RecordsEncodeExactly)
{
    EXPECT_EQ(EncodeRecord(sampleRecord()), u"0015c:\\data\\app.apk00031.00003App000100000100000000000170");

    struct Case
    {
        const char* what;
        CAppRecord record;
        std::u16string encoded;
    };
    // Gives every encoded field a value other than its default. The negative version code shows
    // that the sign counts towards the length: -12 is written as 000000000003 followed by -12, and
    // the last 1 is the memory-card flag.
    CAppRecord full = sampleRecord();
    full.m_nIconSize = 4096;
    full.m_strDescription = u"Desc";
    full.m_nVersionCode = -12;
    full.m_bOnMemoryCard = 1;
    full.m_bAskDetails = 0;
    // Numbers are written even when zero, so a new record still holds a one-character icon size
    // and version code, while its empty strings shrink to a bare 0000.
    CAppRecord empty;
    const Case cases[] = {
        {"every field", full, u"0015c:\\data\\app.apk00031.00003App000440960004Desc0000000000003-121"},
        {"a new record", empty, u"000000000000000100000000000000000100"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeRecord(c.record), c.encoded) << c.what;
        CAppRecord back;
        ASSERT_TRUE(DecodeRecord(c.encoded, back)) << c.what;
        // Encoding lower-cases the path and nothing else, so this field alone is compared with a
        // lowered copy; the label "App" must come back with its capital.
        EXPECT_EQ(back.m_strApkPath, AsciiLower(c.record.m_strApkPath)) << c.what;
        EXPECT_EQ(back.m_strVersionName, c.record.m_strVersionName) << c.what;
        EXPECT_EQ(back.m_strLabel, c.record.m_strLabel) << c.what;
        EXPECT_EQ(back.m_nIconSize, c.record.m_nIconSize) << c.what;
        EXPECT_EQ(back.m_strDescription, c.record.m_strDescription) << c.what;
        EXPECT_EQ(back.m_bAskDetails, c.record.m_bAskDetails) << c.what;
        EXPECT_EQ(back.m_nVersionCode, c.record.m_nVersionCode) << c.what;
        EXPECT_EQ(back.m_bOnMemoryCard, c.record.m_bOnMemoryCard) << c.what;
    }
}

// A four-digit length can state 9999 at most, so a longer text must be cut before its length is
// written; otherwise the length would need a fifth digit and every field after it would be read
// from the wrong place.
TEST(WareshelfCodec, FieldsAtTheirLimitRoundTripAndLongerOnesAreCut)
{
    CAppRecord record;
    record.m_strLabel = std::u16string(9999, u'L');
    record.m_strDescription = std::u16string(12000, u'D');
    // The emoji takes two UTF-16 units, giving 10000 in all. A plain cut at 9999 would keep the
    // first half of the pair, so the encoder drops back to 9998.
    record.m_strVersionName = std::u16string(9998, u'v') + u"\U0001F600"; // the pair would straddle the cut
    record.m_nVersionCode = 2147483647;
    const std::u16string value = EncodeRecord(record);
    CAppRecord back;
    ASSERT_TRUE(DecodeRecord(value, back));
    EXPECT_EQ(back.m_strLabel.size(), 9999u);
    EXPECT_EQ(back.m_strDescription, std::u16string(9999, u'D')) << "cut before encoding, so it decodes";
    EXPECT_EQ(back.m_strVersionName, std::u16string(9998, u'v')) << "no half of a surrogate pair";
    EXPECT_EQ(back.m_nVersionCode, 2147483647);
}

// A value may end at certain field boundaries and still decode, but a field that has begun must be
// complete. The accepted rows stop after the icon size, the description, the ask-details flag, or
// at the full form, where 1, 000000000002, 42, 1 gives version code 42 on the memory card.
TEST(WareshelfCodec, OlderShortValuesDecodeAndDamagedOnesDoNot)
{
    struct Case
    {
        const char16_t* value;
        bool decodes;
    };
    // The cut-short description row ends in 0001 0 000: the icon size 0 is whole, but only three
    // of the next four length digits are there. In the overflow row the length 000000000011 is
    // honest and its eleven nines are present, yet the number exceeds 32 bits, so the value is
    // refused rather than wrapped.
    const Case cases[] = {
        {u"0003a.b00031.00001A00010", true}, // ends after the icon size
        {u"0003a.b00031.00001A000100004Desc", true}, // and after the description
        {u"0003a.b00031.00001A000100004Desc1", true}, {u"0003a.b00031.00001A000100004Desc1000000000002421", true},
        {u"0003a.b00031.00001A00010000", false}, // description cut short
        {u"0009a.b", false}, // a length past the end
        {u"00-1a.b", false}, {u"abcd", false}, {u"", false},
        {u"0003a.b00031.00001A0002x1", false}, // icon size not a number
        {u"0003a.b00031.00001A000100004Desc1999999999999", false}, // version-code length past the end
        {u"0003a.b00031.00001A000100004Desc1000000000011999999999990", false}, // version code overflows
    };
    for (const Case& c : cases) {
        CAppRecord record;
        EXPECT_EQ(DecodeRecord(c.value, record), c.decodes) << std::string(c.value, c.value + 8);
    }
    // Starts from a version code other than the default, so that a decoder resetting absent fields
    // would be noticed. A caller that reuses a record therefore keeps old values for whatever a
    // short text leaves out.
    CAppRecord old;
    old.m_nVersionCode = 5;
    ASSERT_TRUE(DecodeRecord(u"0003a.b00031.00001A00010", old));
    EXPECT_EQ(old.m_strDescription, u"");
    EXPECT_EQ(old.m_nVersionCode, 5) << "fields the value does not hold stay";
}

// An entry is the package and the version name, each after a four-digit length, then exactly two
// characters of state. 0003 a.b 0001 2 -1 is package a.b, version 2, state -1. A state that does
// not fit, such as 1234, is written as -1 so that the next entry still starts where the reader
// expects it.
TEST(WareshelfCodec, SyncEntriesEncodeEachStateAndDecodeWithTheirLength)
{
    struct Case
    {
        std::int32_t state;
        const char16_t* encoded;
    };
    const Case cases[] = {
        {kStateNone, u"0003a.b00012-1"}, {kStateNotInstalled, u"0003a.b0001200"}, {kStateInstalled, u"0003a.b0001201"},
        {kStateToUninstall, u"0003a.b0001202"}, {kStateToInstall, u"0003a.b0001203"},
        {1234, u"0003a.b00012-1"}, // a state two characters cannot hold
    };
    for (const Case& c : cases) {
        CSyncTableEntry entry;
        entry.m_strPackage = u"a.b";
        entry.m_strVersionName = u"2";
        entry.m_nState = c.state;
        EXPECT_EQ(EncodeEntry(entry), c.encoded) << c.state;
        CSyncTableEntry back;
        // The used length is what lets a table be read as entries set end to end, with no
        // separator between them.
        const auto used = DecodeEntry(c.encoded, 0, back);
        ASSERT_TRUE(used);
        EXPECT_EQ(*used, std::u16string(c.encoded).size());
        EXPECT_EQ(back.m_strPackage, u"a.b");
        EXPECT_EQ(back.m_strVersionName, u"2");
    }
    CSyncTable table;
    // The text holds 0003 a.b 0001 2 -1, then 0003 c.d 0000 01, then 0000x. The last piece has an
    // empty package but no version length, so reading stops there and the two entries before it
    // are kept. Encoding the table again drops the damaged tail.
    DecodeSyncTable(u"0003a.b00012-10003c.d0000010000x", table);
    ASSERT_EQ(table.GetCount(), 2u) << "decoding ends at the first entry that does not decode";
    EXPECT_EQ(table.GetAt(1)->m_nState, 1);
    EXPECT_EQ(table.Find(u"C.D"), table.GetAt(1)) << "found without case";
    EXPECT_EQ(EncodeSyncTable(table), u"0003a.b00012-10003c.d000001");
}

// A list starts with an eight-digit count, then gives each name after a four-digit length. An
// empty name is a real member, written as 0000, and must survive the round trip.
TEST(WareshelfCodec, NameListsRoundTripAndRefuseDamage)
{
    const std::vector<std::u16string> names{u"com.a", u"", u"com.b"};
    const std::u16string value = EncodeNameList(names);
    EXPECT_EQ(value, u"000000030005com.a00000005com.b");
    std::vector<std::u16string> back;
    ASSERT_TRUE(DecodeNameList(value, back));
    EXPECT_EQ(back, names);
    // In turn: a count of three with no names after it, a count that is not a number, a name of
    // nine characters with three present, and no count at all. An empty list still needs its
    // count, so empty text is refused.
    for (const char16_t* bad : {u"00000003", u"0000000x", u"000000010009abc", u""}) {
        std::vector<std::u16string> kept{u"x"};
        EXPECT_FALSE(DecodeNameList(bad, kept));
        EXPECT_EQ(kept, std::vector<std::u16string>{u"x"}) << "a failed decode changes nothing";
    }
}

// Names come from outside and become a folder below apk, so the check must refuse whatever could
// change the path. A valid name has at least two parts separated by dots, each starting with a
// letter and holding ASCII letters, digits or underscores.
TEST(WareshelfPackageNames, OnlyAndroidPackageNamesBecomeFolders)
{
    const fs::path module = fs::path(std::getenv("VERDIGO_ROOT")) / "Appmgr";
    fs::create_directories(module / "apk");
    struct Case
    {
        const char16_t* name;
        bool valid;
    };
    const Case cases[] = {{u"com.example.app", true}, {u"a.b", true}, {u"com.Ex_1.z9", true}, {u"single", false},
        {u"", false}, {u"..", false}, {u"../../etc", false}, {u"com..x", false}, {u".com.x", false}, {u"com.x.", false},
        {u"com.1x", false}, {u"com/x.y", false}, {u"com\\x.y", false}, {u"com.x y", false},
        {u"com.\u00e9t\u00e9", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidPackageName(c.name), c.valid) << QString::fromStdU16String(c.name).toStdString();
        EXPECT_EQ(PackageFolder(module, c.name).has_value(), c.valid);
    }
    // The characters here are all allowed; the name of 302 characters fails on length alone.
    EXPECT_FALSE(IsValidPackageName(u"a." + std::u16string(300, u'b')));
    // The package's own folder does not exist yet: a path is returned for it all the same, and
    // creating it is left to the caller.
    EXPECT_EQ(*PackageFolder(module, u"com.x.y"), module / "apk" / "com.x.y");

    // A link in the package's place leads out of the module folder.
    const fs::path outside = fs::path(std::getenv("VERDIGO_ROOT")) / "outside";
    fs::create_directories(outside);
    // The name com.evil.app passes the check on its text, so only a look at what is on disk can
    // refuse this one.
    fs::create_directory_symlink(outside, module / "apk" / "com.evil.app");
    EXPECT_FALSE(PackageFolder(module, u"com.evil.app"));
}

// Gives each test an open database and the module folder's path. A store made in a test holds a
// pointer to m_db, which outlives it because the fixture is destroyed after the test body.
class WareshelfStore : public ::testing::Test
{
protected:
    // VERDIGO_ROOT must be set, as a path cannot be built from a null pointer. The tests all open
    // the same database path below it, so exact record counts hold only if the root has no records
    // left by another test. The module folder is only named here; opening the store creates its
    // apk folder.
    void SetUp() override
    {
        m_root = fs::path(std::getenv("VERDIGO_ROOT"));
        ASSERT_TRUE(m_db.Init((m_root / "appdb22").u16string().c_str()));
        m_folder = m_root / "Appmgr";
    }

    // Builds a record whose path lies in the current m_folder, so a test that changes the folder
    // must do so first. Without fileThere the record names a file that was never written, which is
    // what the purge looks for.
    CAppRecord recordWithFile(const std::u16string& package, bool fileThere)
    {
        CAppRecord record;
        record.m_strPackage = package;
        record.m_strLabel = u"Label " + package;
        record.m_strVersionName = u"1.0";
        const fs::path file = m_folder / "apk" / fs::path(package) / "App.apk";
        record.m_strApkPath = file.u16string();
        if (fileThere) {
            fs::create_directories(file.parent_path());
            std::ofstream(file) << "apk";
        }
        return record;
    }

    // Keeps the entries in the order given and lets a package appear twice, which the removal
    // tests depend on. Version names stay empty, and the table takes ownership of each entry.
    CSyncTable table(std::initializer_list<std::pair<const char16_t*, int>> entries)
    {
        CSyncTable out;
        for (const auto& [package, state] : entries) {
            auto entry = std::make_unique<CSyncTableEntry>();
            entry->m_strPackage = package;
            entry->m_nState = state;
            out.Add(std::move(entry));
        }
        return out;
    }

    fs::path m_root;
    fs::path m_folder;
    AppDB m_db;
};

TEST_F(WareshelfStore, PurgeDropsRecordsWhoseFileIsGoneFromRecordsAndCategoriesOnly)
{
    CAppRecordStore store(&m_db);
    ASSERT_TRUE(store.Open(m_folder));
    EXPECT_TRUE(fs::is_directory(m_folder / "apk"));
    ASSERT_TRUE(store.AddRecord(recordWithFile(u"com.kept", true)));
    ASSERT_TRUE(store.AddRecord(recordWithFile(u"com.gone", false)));
    // Written straight to the database, because the store encodes what it is given and could not
    // produce a value that fails to decode.
    ASSERT_TRUE(m_db.SetAppItem(u"com.broken", kGroupAll, u"", u"garbage"));
    ASSERT_TRUE(
        m_db.SetAppItem(u"Games", kGroupCategory, u"", EncodeNameList({u"com.gone", u"com.kept", u"com.gone"})));
    ASSERT_TRUE(store.WriteSyncTable(u"111", table({{u"com.gone", 1}})));

    // Opening is what runs the purge. The first opening found nothing to remove, so the store is
    // opened again now that a record without its file is there.
    ASSERT_TRUE(store.Open(m_folder));
    CAppRecord probe;
    probe.m_strPackage = u"com.gone";
    EXPECT_FALSE(store.RecordExists(probe));
    probe.m_strPackage = u"com.kept";
    EXPECT_TRUE(store.LoadRecord(probe));
    EXPECT_EQ(probe.m_strLabel, u"Label com.kept");
    EXPECT_TRUE(m_db.GetAppItem(u"com.broken", nullptr)) << "a record that does not decode stays";
    AppDB::AppItem category;
    ASSERT_TRUE(m_db.GetAppItem(u"Games", &category));
    // One record is purged, so one occurrence leaves the category: gone, kept, gone becomes kept,
    // gone. Code that reads a category must therefore cope with a name that has no record.
    EXPECT_EQ(category.value, EncodeNameList({u"com.kept", u"com.gone"})) << "its first occurrence goes";
    CSyncTable read;
    EXPECT_TRUE(store.ReadSyncTable(u"111", read)) << "the purge leaves the sync tables";
}

// Encoding lowers the path, so .../MixedCase/Appmgr/apk/com.Mixed.Case/App.apk is stored as
// .../mixedcase/appmgr/apk/com.mixed.case/app.apk. Where the file system tells case apart, a plain
// existence check on that text would fail and the purge would delete a good record; FindStoredFile
// has to match without case.
TEST_F(WareshelfStore, StoredPathsAreLowerCasedAndStillFound)
{
    m_folder = m_root / "MixedCase" / "Appmgr";
    CAppRecordStore store(&m_db);
    ASSERT_TRUE(store.Open(m_folder));
    ASSERT_TRUE(store.AddRecord(recordWithFile(u"com.Mixed.Case", true)));
    ASSERT_TRUE(store.PurgeMissingRecords());
    CAppRecord probe;
    probe.m_strPackage = u"com.Mixed.Case";
    ASSERT_TRUE(store.LoadRecord(probe)) << "a file system that tells case apart keeps the record";
    EXPECT_EQ(probe.m_strApkPath, AsciiLower(probe.m_strApkPath));
    EXPECT_TRUE(FindStoredFile(probe.m_strApkPath));
}

TEST_F(WareshelfStore, RecordsLoadWithIconsBySearchAndMoveToANewKey)
{
    CAppRecordStore store(&m_db);
    ASSERT_TRUE(store.Open(m_folder));
    CAppRecord first = recordWithFile(u"com.first", true);
    first.SetIcon(std::vector<unsigned char>(150, 7));
    ASSERT_TRUE(store.AddRecord(first));
    ASSERT_TRUE(store.AddRecord(recordWithFile(u"com.second", true)));

    AppRecordList all;
    // An empty search text loads every record, and a record with no stored icon loads with an
    // empty one instead of failing the list.
    ASSERT_TRUE(store.LoadAllRecords(all, u""));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->m_pIcon, std::vector<unsigned char>(150, 7));
    EXPECT_TRUE(all[1]->m_pIcon.empty());
    AppRecordList found;
    // The capitals show that the search ignores case.
    ASSERT_TRUE(store.LoadAllRecords(found, u"SECOND"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->m_strPackage, u"com.second");

    const std::u16string newKey = u"com.renamed";
    // The new key changes only what is stored: the old key is gone afterwards, while first still
    // names it. A caller that goes on with this record must set the new package itself, or its
    // next lookup misses.
    ASSERT_TRUE(store.UpdateRecord(first, &newKey));
    EXPECT_EQ(first.m_strPackage, u"com.first") << "the caller's record keeps its key";
    EXPECT_FALSE(store.RecordExists(first));
    CAppRecord moved;
    moved.m_strPackage = newKey;
    ASSERT_TRUE(store.LoadRecord(moved));
    EXPECT_TRUE(m_db.HasAppIcon(newKey)) << "the icon moved along";

    EXPECT_FALSE(store.UpdateRecordIcon(u"com.none", {1, 2, 3}));
    ASSERT_TRUE(m_db.SetAppItem(u"com.damaged", kGroupAll, u"", u"garbage"));
    // An icon update needs a record that exists and decodes. The value is read back below because
    // a refusal that had already replaced it would lose what was stored.
    EXPECT_FALSE(store.UpdateRecordIcon(u"com.damaged", std::vector<unsigned char>(200, 1)));
    AppDB::AppItem damaged;
    ASSERT_TRUE(m_db.GetAppItem(u"com.damaged", &damaged));
    EXPECT_EQ(damaged.value, u"garbage") << "a value that does not decode is not overwritten";

    // Comes last because writes to this database are refused from here on. The store must report
    // the failed write to its caller.
    m_db.SetRefuseWrites(true);
    EXPECT_FALSE(store.AddRecord(recordWithFile(u"com.third", true)));
}

// The icon's number in a value sizes nothing by itself: a damaged number
// loads the stored icon as it is, and an icon larger than its number fails
// the load after the records before it.
TEST_F(WareshelfStore, AnIconIsReadAtItsStoredSizeWhateverItsRecordSays)
{
    CAppRecordStore store(&m_db);
    ASSERT_TRUE(store.Open(m_folder));
    const std::vector<unsigned char> icon(120, 9);
    // Writes the value and the icon separately, past the store, so that the number in the value
    // and the real icon size can disagree. A failed ASSERT leaves only this lambda, not the test,
    // and needs it to return void.
    const auto storeWithNumber = [&](const char16_t* package, std::int32_t number) {
        CAppRecord record = recordWithFile(package, true);
        record.m_nIconSize = number;
        ASSERT_TRUE(m_db.SetAppItem(package, kGroupAll, record.m_strLabel, EncodeRecord(record)));
        ASSERT_TRUE(m_db.SetAppIcon(package, icon.data(), static_cast<DWORD>(icon.size())));
    };
    storeWithNumber(u"com.huge.number", 2000000000);
    AppRecordList loaded;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    ASSERT_TRUE(store.LoadAllRecords(loaded, u""));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is the peak in kilobytes on Linux, so even a buffer freed before the second
    // reading counts. The limit is 256 MB, far below the 2000000000 bytes the value claims and far
    // above what 120 bytes need.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes taken for a 120-byte icon";
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->m_pIcon, icon);

    // Here the number is too small, 100 for 120 stored bytes, and the load fails. The list still
    // holds the record read before it, so a caller must not take a non-empty list for success.
    storeWithNumber(u"com.small.number", 100);
    AppRecordList partly;
    EXPECT_FALSE(store.LoadAllRecords(partly, u""));
    ASSERT_EQ(partly.size(), 1u);
    EXPECT_EQ(partly[0]->m_strPackage, u"com.huge.number");
}

TEST_F(WareshelfStore, SyncTablesOfTwoPhonesAndTheLastPhone)
{
    CAppRecordStore store(&m_db);
    ASSERT_TRUE(store.Open(m_folder));
    // Starts with one entry so that any clearing shows. A missing table returns false and an empty
    // stored value returns true, yet neither touches the caller's table; the return value alone
    // tells them apart.
    CSyncTable untouched = table({{u"x.y", 1}});
    EXPECT_FALSE(store.ReadSyncTable(u"none", untouched));
    EXPECT_EQ(untouched.GetCount(), 1u);
    ASSERT_TRUE(m_db.SetAppItem(CAppRecordStore::SyncTableKey(u"empty"), kGroupSyncTable, u"", u""));
    EXPECT_TRUE(store.ReadSyncTable(u"empty", untouched));
    EXPECT_EQ(untouched.GetCount(), 1u) << "an empty table leaves the caller's";

    ASSERT_TRUE(store.WriteSyncTable(u"111", table({{u"com.a", 1}, {u"com.b", 0}, {u"COM.A", 3}, {u"com.a", 2}})));
    ASSERT_TRUE(store.WriteSyncTable(u"222", table({{u"com.b", 1}, {u"com.a", -1}})));
    ASSERT_TRUE(store.WriteSyncTable(u"333", table({{u"com.c", 1}})));
    AppDB::AppItem third;
    ASSERT_TRUE(m_db.GetAppItem(CAppRecordStore::SyncTableKey(u"333"), &third));

    // Removal goes through the tables of all phones, takes the first exact match in each and
    // respects case, unlike Find. Table 111 goes from com.a, com.b, COM.A, com.a to com.b, COM.A,
    // com.a; table 222 keeps com.b; table 333 has no match and its text stays the same.
    store.RemoveFromSyncTables(u"com.a");
    CSyncTable first;
    ASSERT_TRUE(store.ReadSyncTable(u"111", first));
    ASSERT_EQ(first.GetCount(), 3u) << "only the first occurrence goes";
    EXPECT_EQ(first.GetAt(0)->m_strPackage, u"com.b");
    EXPECT_EQ(first.GetAt(1)->m_strPackage, u"COM.A");
    CSyncTable second;
    ASSERT_TRUE(store.ReadSyncTable(u"222", second));
    ASSERT_EQ(second.GetCount(), 1u);
    AppDB::AppItem thirdAfter;
    ASSERT_TRUE(m_db.GetAppItem(CAppRecordStore::SyncTableKey(u"333"), &thirdAfter));
    EXPECT_EQ(thirdAfter.value, third.value);

    // The state is replaced as a whole, so a copy is changed and stored back. An empty device id
    // means no phone is connected, which makes the store fall back to the last synced phone: first
    // nothing, then 222 once it has been set.
    ME_CAPABILITY cap = g_cap;
    cap.szDeviceId[0] = 0;
    commonry::state().cap.store(cap);
    EXPECT_EQ(store.GetCurrentPhoneId(), u"") << "no phone and no last phone";
    ASSERT_TRUE(store.SetLastSyncPhoneId(u"222"));
    EXPECT_EQ(store.GetCurrentPhoneId(), u"222");
}

} // namespace
