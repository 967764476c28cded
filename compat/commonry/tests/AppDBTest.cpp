// The music and photo records of the application record store: order,
// replacement, groups, search, covers, and a file that is not ours.
#include "compat/commonry/AppDB.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// Gives each test an open store in the same folder below VERDIGO_ROOT. That variable must be set,
// and the folder must hold no earlier records, because the tests compare whole key lists and
// counts.
class AppDBTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "appdb22";
        ASSERT_TRUE(m_db.Init(m_folder.u16string().c_str()));
    }

    // Keeps the order of the items, so comparing the result checks the order as well as the
    // content.
    static std::vector<std::u16string> keysOf(const std::vector<AppDB::MusicItem>& items)
    {
        std::vector<std::u16string> keys;
        for (const auto& item : items)
            keys.push_back(item.key);
        return keys;
    }

    std::filesystem::path m_folder;
    AppDB m_db;
};

// "b" is stored before "a", so the expected order b, a shows that a replacement keeps the original
// position; sorting by key or adding the record anew would give a, b. The replacement also moves
// "b" from g1 to g2, which the two counts confirm.
TEST_F(AppDBTest, ReplacedRecordKeepsItsPlaceAndCover)
{
    ASSERT_TRUE(m_db.SetMusicItem(u"b", u"g1", u"", u"one"));
    ASSERT_TRUE(m_db.SetMusicItem(u"a", u"g2", u"", u"two"));
    const BYTE cover[] = {1, 2, 3};
    ASSERT_TRUE(m_db.SetMusicCover(u"b", cover, 3));
    ASSERT_TRUE(m_db.SetMusicItem(u"b", u"g2", u"", u"three"));

    std::vector<AppDB::MusicItem> all;
    ASSERT_TRUE(m_db.GetAllMusicItems(all, u""));
    EXPECT_EQ(keysOf(all), (std::vector<std::u16string>{u"b", u"a"}));
    EXPECT_EQ(all[0].data, u"three");
    EXPECT_EQ(all[0].coverLength, 3u);
    EXPECT_EQ(m_db.CountMusicItems(u"g2"), 2);
    EXPECT_EQ(m_db.CountMusicItems(u"g1"), 0);

    BYTE buffer[2] = {};
    // The length goes in as the buffer's capacity and comes back as the cover's size, here 2 in
    // and 3 out, even though the call fails.
    DWORD length = sizeof buffer;
    EXPECT_FALSE(m_db.GetMusicCover(u"b", buffer, length)) << "a cover larger than the buffer";
    EXPECT_EQ(length, 3u);
    BYTE big[8] = {};
    // Set again because the failed call has overwritten it.
    length = sizeof big;
    ASSERT_TRUE(m_db.GetMusicCover(u"b", big, length));
    EXPECT_EQ(big[2], 3);
    EXPECT_TRUE(m_db.HasMusicCover(u"b"));
    EXPECT_FALSE(m_db.HasMusicCover(u"a"));
    EXPECT_FALSE(m_db.SetMusicCover(u"none", cover, 3)) << "a cover needs its record";
}

// A walk hands the records over one at a time, in the order and with the
// texts a whole read gives, and the store can be read while it walks (a
// track's cover is read as its record comes).
TEST_F(AppDBTest, AWalkGivesWhatAWholeReadGivesWhileTheStoreIsRead)
{
    // The letter and the number of x's make each key unique: 0 gives "kax" and 26 gives "kaxx".
    // Every third record is an album, 100 of the 300, and every seventh has a cover, 43 in all.
    // The data is i + 1 characters long, so a mixed-up record would show.
    for (int i = 0; i < 300; ++i) {
        const std::u16string key = u"k" + std::u16string(1, char16_t(u'a' + i % 26)) + std::u16string(i / 26 + 1, u'x');
        ASSERT_TRUE(m_db.SetMusicItem(key, i % 3 ? u"tracks" : u"albums", u"", std::u16string(i + 1, u'd')));
        if (i % 7 == 0) {
            const BYTE cover[] = {BYTE(i), 2, 3};
            ASSERT_TRUE(m_db.SetMusicCover(key, cover, 3));
        }
    }
    // The empty group stands for all records. "none" matches nothing, and both ways of reading
    // must still succeed with an empty result.
    for (const std::u16string group : {u"", u"tracks", u"albums", u"none"}) {
        SCOPED_TRACE(std::string(group.begin(), group.end()));
        std::vector<AppDB::MusicItem> whole;
        ASSERT_TRUE(m_db.GetAllMusicItems(whole, group));
        std::vector<AppDB::MusicItem> walked;
        int coversRead = 0;
        // The cover is read inside the callback, while the walk is still under way; that nested
        // read is what this test is about.
        ASSERT_TRUE(m_db.ForEachMusicItem(group, [&](AppDB::MusicItem& item) {
            if (item.coverLength > 0) {
                BYTE cover[3] = {};
                DWORD length = sizeof cover;
                EXPECT_TRUE(m_db.GetMusicCover(item.key, cover, length));
                coversRead += length == 3 ? 1 : 0;
            }
            // The callback may take the item's contents, so the move comes after the last use of
            // its key.
            walked.push_back(std::move(item));
        }));
        ASSERT_EQ(walked.size(), whole.size());
        int covers = 0;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(walked[i].key, whole[i].key);
            EXPECT_EQ(walked[i].group, whole[i].group);
            EXPECT_EQ(walked[i].data, whole[i].data);
            EXPECT_EQ(walked[i].coverLength, whole[i].coverLength);
            covers += whole[i].coverLength > 0 ? 1 : 0;
        }
        // Each record that announced a cover must have delivered all three bytes during the walk.
        EXPECT_EQ(coversRead, covers);
    }
}

// The library is walked once at start: the pages the walk brings into the
// cache are given back when it ends, not held all session.
TEST_F(AppDBTest, AWalkGivesBackThePagesItRead)
{
    // Each record carries 200 characters of data, at least 400,000 bytes in all, so a walk through
    // the table has to exceed the 256 KiB asked for below.
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(
            m_db.SetMusicItem(u"key" + std::u16string(1, char16_t(u'a' + i % 26)) + std::u16string(i / 26 + 1, u'x'),
                u"tracks", u"", std::u16string(200, char16_t(u'a' + i % 26))));
    AppDB fresh; // a connection with nothing cached yet
    ASSERT_TRUE(fresh.Init(m_folder.u16string().c_str()));
    // Counting first also gets the opening work of the connection done, so the baseline taken next
    // already includes it.
    ASSERT_EQ(fresh.CountMusicItems(u"tracks"), 2000);
    // SQLite's figure covers the whole process, m_db's connection included, so only differences
    // from this baseline mean anything.
    const sqlite3_int64 before = sqlite3_memory_used();
    sqlite3_int64 during = before;
    int walked = 0;
    ASSERT_TRUE(fresh.ForEachMusicItem(u"", [&](AppDB::MusicItem&) {
        ++walked;
        // Keeps the peak, since the memory in use can fall again before the walk ends.
        during = std::max(during, sqlite3_memory_used());
    }));
    EXPECT_EQ(walked, 2000);
    EXPECT_GT(during - before, 256 * 1024) << "the walk itself reads the table through the cache";
    // At most a small remainder may stay: less than 32 KiB above the baseline, after a peak more
    // than 256 KiB above it.
    EXPECT_LT(sqlite3_memory_used() - before, 32 * 1024);
}

// The lookup differs from the stored key only in case and must fail. Passing a null item asks
// merely whether the record exists.
TEST_F(AppDBTest, KeysAreExactAndDeleteNeedsTheMusicKind)
{
    ASSERT_TRUE(m_db.SetMusicItem(u"Key", u"g", u"", u""));
    EXPECT_FALSE(m_db.GetMusicItem(u"key", nullptr));
    // The refusal is due to the kind, not to a missing record: "Key" exists, and the next line
    // checks that it is still there.
    EXPECT_FALSE(m_db.DeleteItem(u"Key", 3));
    EXPECT_TRUE(m_db.GetMusicItem(u"Key", nullptr));
    EXPECT_TRUE(m_db.DeleteItem(u"Key", AppDB::kMusicKind));
    EXPECT_FALSE(m_db.GetMusicItem(u"Key", nullptr));
}

// "other" is stored first but belongs to g2, so a search in g1 must pass it over and return
// "first", the earlier of two equal records.
TEST_F(AppDBTest, FindByDataTakesTheFirstStoredOfItsGroup)
{
    ASSERT_TRUE(m_db.SetMusicItem(u"other", u"g2", u"", u"A|[SEP]|B"));
    ASSERT_TRUE(m_db.SetMusicItem(u"first", u"g1", u"", u"A|[SEP]|B"));
    ASSERT_TRUE(m_db.SetMusicItem(u"second", u"g1", u"", u"A|[SEP]|B"));
    ASSERT_TRUE(m_db.SetMusicItem(u"quote", u"g1", u"", u"x' OR '1'='1"));
    const struct
    {
        const char16_t* group;
        const char16_t* data;
        const char16_t* key;
    } cases[] = {
        {u"g1", u"A|[SEP]|B", u"first"},
        {u"g2", u"A|[SEP]|B", u"other"},
        {u"g1", u"a|[SEP]|b", u""}, // the text exactly
        {u"g1", u"A|[SEP]|", u""}, // whole, not a prefix
        {u"g1", u"x' OR '1'='1", u"quote"},
        {u"g1", u"' OR '1'='1", u""},
        {u"g3", u"A|[SEP]|B", u""},
    };
    // The pointer difference prints the index of the failing row.
    for (const auto& c : cases)
        EXPECT_EQ(m_db.FindMusicKey(c.group, c.data), c.key) << "case " << (&c - cases);
    // With the first match gone, the search falls through to the next record with the same data.
    ASSERT_TRUE(m_db.DeleteItem(u"first", AppDB::kMusicKind));
    EXPECT_EQ(m_db.FindMusicKey(u"g1", u"A|[SEP]|B"), u"second");
}

// Each special character has one row that contains it. Were "%" or "_" taken as a wildcard, it
// would match all six rows instead of one. Letters match in either case, and an empty text finds
// every row in the order stored.
TEST_F(AppDBTest, SearchMatchesTextOnlyAsText)
{
    // Hostile texts are values, never SQL or patterns.
    const struct
    {
        const char16_t* key;
        const char16_t* search;
    } rows[] = {
        {u"1", u"Song A.mp3 Hello World"},
        {u"2", u"100% pure"},
        {u"3", u"under_score"},
        {u"4", u"x'); DROP TABLE music;--"},
        {u"5", u"back\\slash"},
        {u"6", u"plain"},
    };
    for (const auto& row : rows)
        ASSERT_TRUE(m_db.SetMusicItem(row.key, u"g", row.search, u""));
    const struct
    {
        const char16_t* text;
        std::vector<std::u16string> keys;
    } cases[] = {
        {u"hello", {u"1"}},
        {u"WORLD", {u"1"}},
        {u"%", {u"2"}},
        {u"_", {u"3"}},
        {u"DROP TABLE", {u"4"}},
        {u"\\", {u"5"}},
        {u"zzz", {}},
        {u"", {u"1", u"2", u"3", u"4", u"5", u"6"}},
    };
    for (const auto& c : cases) {
        std::vector<AppDB::MusicItem> found;
        ASSERT_TRUE(m_db.SearchMusicItems(c.text, u"", found));
        EXPECT_EQ(keysOf(found), c.keys) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
    // The text matches row 6, but the group does not; the search succeeds with no results.
    std::vector<AppDB::MusicItem> none;
    ASSERT_TRUE(m_db.SearchMusicItems(u"plain", u"other", none));
    EXPECT_TRUE(none.empty());
    // All six records are still there, so the DROP TABLE text was stored and searched without
    // being run.
    EXPECT_EQ(m_db.CountMusicItems(u"g"), 6);
}

// Init() is expected to succeed even with a foreign file in place; the refusal shows at the first
// write and the first read.
TEST_F(AppDBTest, AFileThatIsNotAStoreIsRefusedAndLeftAsItIs)
{
    // Closes the store before its file is overwritten.
    m_db.Cleanup();
    const auto file = m_folder / "music.db";
    const std::string junk(4096, 'J');
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before Init() opens it.
    std::ofstream(file, std::ios::binary) << junk;
    ASSERT_TRUE(m_db.Init(m_folder.u16string().c_str()));
    EXPECT_FALSE(m_db.SetMusicItem(u"a", u"g", u"", u""));
    std::vector<AppDB::MusicItem> all;
    EXPECT_FALSE(m_db.GetAllMusicItems(all, u""));
    std::ifstream in(file, std::ios::binary);
    // Compares the whole file, so a header written or a page changed by the store would be
    // noticed.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);
}

// Cleanup() ends the session and Init() opens the same folder again, so the record can only come
// from disk.
TEST_F(AppDBTest, RecordsOutliveTheSession)
{
    ASSERT_TRUE(m_db.SetMusicItem(u"k", u"g", u"s", u"d"));
    m_db.Cleanup();
    ASSERT_TRUE(m_db.Init(m_folder.u16string().c_str()));
    AppDB::MusicItem item;
    ASSERT_TRUE(m_db.GetMusicItem(u"k", &item));
    EXPECT_EQ(item.group, u"g");
    EXPECT_EQ(item.data, u"d");
}

// Leaves meta at its default; a test that needs it sets it afterwards.
AppDB::PhotoItem photoItem(const char16_t* key, const char16_t* album, const char16_t* name, std::int64_t time = 0)
{
    AppDB::PhotoItem item;
    item.key = key;
    item.album = album;
    item.name = name;
    item.time = time;
    return item;
}

std::vector<std::u16string> photoKeys(const std::vector<AppDB::PhotoItem>& items)
{
    std::vector<std::u16string> keys;
    for (const auto& item : items)
        keys.push_back(item.key);
    return keys;
}

// The search text is kept apart from the item, so a photo is found by words such as "beach" that
// its name lacks. An empty album searches all albums in the order stored, an empty text takes the
// whole album, and an unknown album gives an empty result, not a failure.
TEST_F(AppDBTest, PhotoRecordsAreFoundByTheirTextWithinAnAlbumOrAll)
{
    const struct
    {
        AppDB::PhotoItem item;
        const char16_t* search;
    } rows[] = {
        {photoItem(u"a@qorv@img_1.jpg", u"A", u"IMG_1.JPG"), u"img_1 beach"},
        {photoItem(u"b@qorv@img_2.jpg", u"B", u"img_2.jpg"), u"img_2 beach party"},
        {photoItem(u"a@qorv@50%.png", u"A", u"50%.png"), u"50%"},
        {photoItem(u"b@qorv@it's.png", u"B", u"it's.png"), u"it's'); drop table photo;--"},
    };
    for (const auto& row : rows)
        ASSERT_TRUE(m_db.SetPhotoItem(row.item, row.search));
    const struct
    {
        const char16_t* text;
        const char16_t* album;
        std::vector<std::u16string> keys;
    } cases[] = {
        {u"beach", u"", {u"a@qorv@img_1.jpg", u"b@qorv@img_2.jpg"}},
        {u"BEACH", u"B", {u"b@qorv@img_2.jpg"}},
        {u"%", u"", {u"a@qorv@50%.png"}},
        {u"drop table", u"", {u"b@qorv@it's.png"}},
        {u"img_", u"A", {u"a@qorv@img_1.jpg"}},
        {u"", u"A", {u"a@qorv@img_1.jpg", u"a@qorv@50%.png"}},
        {u"beach", u"C", {}},
    };
    for (const auto& c : cases) {
        std::vector<AppDB::PhotoItem> found;
        ASSERT_TRUE(m_db.SearchPhotoItems(c.text, c.album, found));
        EXPECT_EQ(photoKeys(found), c.keys) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
    std::vector<AppDB::PhotoItem> found;
    // The search text is lower case while the name is not, so the result must come from the stored
    // item and not from the text searched.
    ASSERT_TRUE(m_db.SearchPhotoItems(u"img_1", u"", found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, u"IMG_1.JPG") << "the name keeps its case";
}

// Every field of "k1" but the key changes, and it still comes before "k2". The time of 1LL << 40,
// or 1,099,511,627,776, does not fit in 32 bits, so a narrower column or conversion would fail the
// comparison.
TEST_F(AppDBTest, APhotoRecordIsReplacedInPlaceAndDeletedOnlyByThePhotoKind)
{
    ASSERT_TRUE(m_db.SetPhotoItem(photoItem(u"k1", u"A", u"one.jpg", 10), u"one"));
    ASSERT_TRUE(m_db.SetPhotoItem(photoItem(u"k2", u"A", u"two.jpg", 20), u"two"));
    AppDB::PhotoItem moved = photoItem(u"k1", u"B", u"One.jpg", 1LL << 40);
    moved.meta = u"m1@qorv@m2";
    ASSERT_TRUE(m_db.SetPhotoItem(moved, u"one again"));
    ASSERT_TRUE(m_db.SetMusicItem(u"k2", u"g", u"", u"")) << "a music record may share a photo's key";

    std::vector<AppDB::PhotoItem> all;
    ASSERT_TRUE(m_db.SearchPhotoItems(u"", u"", all));
    EXPECT_EQ(photoKeys(all), (std::vector<std::u16string>{u"k1", u"k2"}));
    EXPECT_EQ(all[0].album, u"B");
    EXPECT_EQ(all[0].name, u"One.jpg");
    EXPECT_EQ(all[0].meta, u"m1@qorv@m2");
    EXPECT_EQ(all[0].time, 1LL << 40);

    // "k2" now exists as a photo and as a music record; deleting one must leave the other.
    EXPECT_TRUE(m_db.DeleteItem(u"k2", AppDB::kPhotoKind));
    EXPECT_FALSE(m_db.GetPhotoItem(u"k2", nullptr));
    EXPECT_TRUE(m_db.GetMusicItem(u"k2", nullptr)) << "the music record of that key stays";
    // There is no music record "k1", yet the call succeeds: deleting what is absent is not an
    // error for a known kind.
    EXPECT_TRUE(m_db.DeleteItem(u"k1", AppDB::kMusicKind));
    EXPECT_TRUE(m_db.GetPhotoItem(u"k1", nullptr)) << "the photo record stays";

    // While writes are refused, both storing and deleting must report failure. The read after the
    // switch is turned back shows that the refused delete removed nothing.
    m_db.SetRefuseWrites(true);
    EXPECT_FALSE(m_db.SetPhotoItem(photoItem(u"k3", u"A", u"x.jpg"), u"x"));
    EXPECT_FALSE(m_db.DeleteItem(u"k1", AppDB::kPhotoKind));
    m_db.SetRefuseWrites(false);
    EXPECT_TRUE(m_db.GetPhotoItem(u"k1", nullptr));
}

// The music writes of one change land together or not at all: an end that
// does not keep them, a refused commit or an inner change taken back; and
// what is kept outlives the session.
TEST_F(AppDBTest, MusicChangesLandTogetherOrNotAtAll)
{
    ASSERT_TRUE(m_db.SetMusicItem(u"kept", u"g", u"", u"before"));
    const auto keys = [this] {
        std::vector<AppDB::MusicItem> all;
        m_db.GetAllMusicItems(all, u"");
        return keysOf(all);
    };
    // One change made of an insertion, a replacement and a deletion, so that taking it back has to
    // undo all three sorts of write. The result is that of EndMusicChanges() alone.
    const auto change = [this](bool keep) {
        EXPECT_TRUE(m_db.BeginMusicChanges());
        EXPECT_TRUE(m_db.SetMusicItem(u"new", u"g", u"", u"x"));
        EXPECT_TRUE(m_db.SetMusicItem(u"kept", u"g", u"", u"after"));
        EXPECT_TRUE(m_db.DeleteItem(u"gone", AppDB::kMusicKind));
        return m_db.EndMusicChanges(keep);
    };

    ASSERT_TRUE(m_db.SetMusicItem(u"gone", u"g", u"", u""));
    // Taking a change back on request counts as success, so true is expected although nothing was
    // kept.
    EXPECT_TRUE(change(false));
    EXPECT_EQ(keys(), (std::vector<std::u16string>{u"kept", u"gone"}));
    // The commit is a write: refused, it takes back the writes before it.
    m_db.RefuseWritesAfter(3);
    // The three writes inside the change use up the allowance, so the commit is the one refused
    // and the call returns false.
    EXPECT_FALSE(change(true));
    m_db.SetRefuseWrites(false);
    EXPECT_EQ(keys(), (std::vector<std::u16string>{u"kept", u"gone"}));
    AppDB::MusicItem item;
    ASSERT_TRUE(m_db.GetMusicItem(u"kept", &item));
    // The key list alone would not show a replacement that survived; the old data does.
    EXPECT_EQ(item.data, u"before");

    // An inner change taken back leaves the outer one's writes.
    ASSERT_TRUE(m_db.BeginMusicChanges());
    ASSERT_TRUE(m_db.SetMusicItem(u"outer", u"g", u"", u""));
    // Undoes the inner three writes and leaves "outer" pending in the outer change, which the next
    // line commits.
    EXPECT_TRUE(change(false));
    EXPECT_TRUE(m_db.EndMusicChanges(true));
    EXPECT_TRUE(change(true));
    m_db.Cleanup();
    ASSERT_TRUE(m_db.Init(m_folder.u16string().c_str()));
    // "kept" holds its first place though it was replaced, "gone" is deleted, and "new" follows
    // "outer" because it was stored for good only by the last change.
    EXPECT_EQ(keys(), (std::vector<std::u16string>{u"kept", u"outer", u"new"}));
    ASSERT_TRUE(m_db.GetMusicItem(u"kept", &item));
    EXPECT_EQ(item.data, u"after");
}

// Photos and music live in separate files, photo.db and music.db, so junk in the first must fail
// photo calls while a music write still succeeds. The junk itself has to stay byte for byte.
TEST_F(AppDBTest, ADamagedPhotoStoreLeavesTheMusicRecordsWorking)
{
    m_db.Cleanup();
    const auto file = m_folder / "photo.db";
    const std::string junk(4096, 'P');
    std::ofstream(file, std::ios::binary) << junk;
    ASSERT_TRUE(m_db.Init(m_folder.u16string().c_str()));
    EXPECT_FALSE(m_db.SetPhotoItem(photoItem(u"k", u"A", u"x.jpg"), u"x"));
    std::vector<AppDB::PhotoItem> found;
    EXPECT_FALSE(m_db.SearchPhotoItems(u"", u"", found));
    EXPECT_TRUE(m_db.SetMusicItem(u"m", u"g", u"", u""));
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);
}

} // namespace

// Covers both forms of SetAppItem(): separate texts, and an item with its search text. The second
// record is in another group, so listing the first group must return one item.
TEST_F(AppDBTest, ApplicationRecordsKeepTheirIconsGroupsAndKind)
{
    ASSERT_TRUE(m_db.SetAppItem(u"com.b", u"|[#_app_all_#]|", u"Bee", u"v1"));
    ASSERT_TRUE(m_db.SetAppItem({u"com.a", u"|[#_app_cat_#]|", u"v2"}, u""));
    const BYTE icon[] = {9, 8, 7, 6};
    ASSERT_TRUE(m_db.SetAppIcon(u"com.b", icon, 4));
    EXPECT_FALSE(m_db.SetAppIcon(u"none", icon, 4)) << "an icon needs its record";
    // Stored again after the icon was set, so the checks below show that the new value arrives and
    // the four icon bytes stay.
    ASSERT_TRUE(m_db.SetAppItem(u"com.b", u"|[#_app_all_#]|", u"Bee", u"v3"));

    std::vector<AppDB::AppItem> all;
    ASSERT_TRUE(m_db.GetAllAppItems(all, u"|[#_app_all_#]|", 0, 0));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].value, u"v3");
    EXPECT_EQ(all[0].iconLength, 4u) << "a replaced record keeps its icon";
    EXPECT_TRUE(m_db.HasAppIcon(u"com.b"));
    EXPECT_FALSE(m_db.HasAppIcon(u"com.a"));
    BYTE buffer[4] = {};
    DWORD length = sizeof buffer;
    ASSERT_TRUE(m_db.GetAppIcon(u"com.b", buffer, length));
    EXPECT_EQ(buffer[3], 6);

    std::vector<AppDB::AppItem> found;
    ASSERT_TRUE(m_db.SearchAppItems(u"bee", u"|[#_app_all_#]|", found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].key, u"com.b");

    // Fails only if the call reports success and the record is gone as well; either return value
    // is accepted as long as the application record remains, which the next line checks by itself.
    EXPECT_FALSE(m_db.DeleteItem(u"com.b", AppDB::kMusicKind) && !m_db.GetAppItem(u"com.b", nullptr))
        << "the music kind leaves applications alone";
    EXPECT_TRUE(m_db.GetAppItem(u"com.b", nullptr));
    ASSERT_TRUE(m_db.DeleteItem(u"com.b", AppDB::kAppKind));
    EXPECT_FALSE(m_db.GetAppItem(u"com.b", nullptr));
    // The other application must be untouched by the deletion and still be in its own group.
    AppDB::AppItem item;
    ASSERT_TRUE(m_db.GetAppItem(u"com.a", &item));
    EXPECT_EQ(item.group, u"|[#_app_cat_#]|");
}
