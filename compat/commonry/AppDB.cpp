/*
 * Keeps music, photos and applications in three SQLite files in one folder. Init only prepares the
 * folder; each file is opened and given its tables by the first call that needs it, and stays open
 * until Cleanup or destruction. The public methods pick a connection and pass it to shared helpers
 * that build the SQL from fixed text and bind the caller's values. Item and cover writes first ask
 * refuseWrite, which can turn them down. Results come back in seq order, and failure is reported
 * by the return value.
 */
#include "compat/commonry/AppDB.h"

#include "compat/win/SqlStatement.h"

#include <sqlite3.h>

#include <cstring>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using Statement = compat::SqlStatement;

// LIKE treats % and _ as wildcards: the user's text matches only itself.
std::u16string likePattern(const std::u16string& text)
{
    std::u16string pattern = u"%";
    for (char16_t c : text) {
        // The backslash is escaped as well because searchItems names it as the escape character.
        // The text 5%_a becomes %5\%\_a%, and an empty text becomes %%, which matches every row.
        if (c == u'%' || c == u'_' || c == u'\\')
            pattern += u'\\';
        pattern += c;
    }
    pattern += u'%';
    return pattern;
}

// Columns are read by position, so the order must stay that of kItemColumns. A row without a cover
// has a NULL length, which reads as 0.
void readRow(const Statement& statement, AppDB::MusicItem& item)
{
    item.key = statement.text16(0);
    item.group = statement.text16(1);
    item.data = statement.text16(2);
    item.coverLength = static_cast<DWORD>(sqlite3_column_int64(statement.get(), 3));
}

void readRow(const Statement& statement, AppDB::AppItem& item)
{
    item.key = statement.text16(0);
    item.group = statement.text16(1);
    item.value = statement.text16(2);
    item.iconLength = static_cast<DWORD>(sqlite3_column_int64(statement.get(), 3));
}

// Follows the column order of kPhotoColumns; the two must be changed together.
void readRow(const Statement& statement, AppDB::PhotoItem& item)
{
    item.key = statement.text16(0);
    item.album = statement.text16(1);
    item.meta = statement.text16(2);
    item.name = statement.text16(3);
    item.time = sqlite3_column_int64(statement.get(), 4);
    item.word = static_cast<DWORD>(sqlite3_column_int64(statement.get(), 5));
}

// Steps through the rows and hands each to visit, which may move its contents away. True means the
// end was reached; after an error it is false, though the rows before it have already been
// visited.
template<class Item>
bool readEachItem(Statement& statement, const std::function<void(Item&)>& visit)
{
    for (;;) {
        const int rc = statement.step();
        if (rc == SQLITE_DONE)
            return true;
        if (rc != SQLITE_ROW)
            return false;
        Item item;
        readRow(statement, item);
        visit(item);
    }
}

// Adds to out without clearing it, so after a failure out may hold part of the rows.
template<class Item>
bool readItems(Statement& statement, std::vector<Item>& out)
{
    return readEachItem<Item>(statement, [&out](Item& item) { out.push_back(std::move(item)); });
}

// The record of key from a store's columns; false when there is none.
template<class Item>
bool readOneItem(sqlite3* db, const char* columns, const std::u16string& key, Item* out)
{
    Statement statement(db, (std::string(columns) + " WHERE key = ?1").c_str());
    if (!statement.ok())
        return false;
    statement.bind(1, key);
    std::vector<Item> items;
    // The key column is unique, so there is at most one row. A failed read and a missing key look
    // the same to the caller.
    if (!readItems(statement, items) || items.empty())
        return false;
    // A null out turns the call into a plain test of whether the key exists.
    if (out)
        *out = std::move(items.front());
    return true;
}

// The records whose search text holds text, within group (a column) when
// group is not empty, in store order.
template<class Item>
bool searchItems(sqlite3* db, const char* columns, const char* groupColumn, const std::u16string& text,
    const std::u16string& group, std::vector<Item>& out)
{
    // The group condition is added only when there is a group, and ?2 is bound only then, as the
    // shorter statement has no such parameter. The column names are fixed text from the callers;
    // what the user typed is always bound.
    const std::string sql = std::string(columns) + " WHERE search LIKE ?1 ESCAPE '\\'"
        + (group.empty() ? std::string() : std::string(" AND ") + groupColumn + " = ?2") + " ORDER BY seq";
    Statement statement(db, sql.c_str());
    if (!statement.ok())
        return false;
    statement.bind(1, likePattern(text));
    if (!group.empty())
        statement.bind(2, group);
    return readItems(statement, out);
}

// Only the cover's length is selected, so listing a library doesn't copy its pictures. Callers
// fetch the bytes separately by key.
constexpr const char* kItemColumns = "SELECT key, grp, data, length(cover) FROM music";
constexpr const char* kAppColumns = "SELECT key, grp, data, length(cover) FROM app";

// The keyed rows of music and app: one shape, one table each.
std::string itemSchema(const char* table)
{
    // The schema runs at each opening, so everything in it must be harmless on an existing store.
    // SQLite fills in seq itself, and the index on grp and seq lets a group be read in order
    // without sorting.
    const std::string t(table);
    return "PRAGMA journal_mode=WAL;"
           "PRAGMA synchronous=NORMAL;"
           "CREATE TABLE IF NOT EXISTS "
        + t
        + "("
          " seq INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, grp TEXT NOT NULL,"
          " search TEXT NOT NULL, data TEXT NOT NULL, cover BLOB);"
          "CREATE INDEX IF NOT EXISTS "
        + t + "_grp ON " + t + "(grp, seq);";
}

bool setItem(sqlite3* db, const char* table, const std::u16string& key, const std::u16string& group,
    const std::u16string& search, const std::u16string& data)
{
    // An update on conflict rather than a replace: replacing would delete the old row and lose its
    // cover and its seq. The cover is not touched here, so changing an item's text keeps its
    // picture.
    Statement statement(db,
        (std::string("INSERT INTO ") + table
            + "(key, grp, search, data) VALUES(?1, ?2, ?3, ?4)"
              " ON CONFLICT(key) DO UPDATE SET grp = excluded.grp, search = excluded.search,"
              " data = excluded.data")
            .c_str());
    if (!statement.ok())
        return false;
    statement.bind(1, key);
    statement.bind(2, group);
    statement.bind(3, search);
    statement.bind(4, data);
    return statement.step() == SQLITE_DONE;
}

template<class Item>
bool allItems(sqlite3* db, const char* columns, std::vector<Item>& out, const std::u16string& group)
{
    // An empty group means the whole table, not the rows whose group is empty.
    const std::string sql = std::string(columns) + (group.empty() ? "" : " WHERE grp = ?1") + " ORDER BY seq";
    Statement statement(db, sql.c_str());
    if (!statement.ok())
        return false;
    if (!group.empty())
        statement.bind(1, group);
    return readItems(statement, out);
}

bool setBlob(sqlite3* db, const char* table, const std::u16string& key, const BYTE* bytes, DWORD length)
{
    // An update never adds a row, so the item must be stored before its cover.
    Statement statement(db, (std::string("UPDATE ") + table + " SET cover = ?2 WHERE key = ?1").c_str());
    if (!statement.ok())
        return false;
    statement.bind(1, key);
    // No bytes or a zero length clears the cover to NULL. SQLITE_TRANSIENT makes SQLite take its
    // own copy, so the caller's buffer is free after the call.
    if (bytes && length)
        sqlite3_bind_blob(statement.get(), 2, bytes, static_cast<int>(length), SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(statement.get(), 2);
    // A statement that matched no row also ends with SQLITE_DONE; the count of changed rows is
    // what tells an unknown key from success.
    return statement.step() == SQLITE_DONE && sqlite3_changes(db) == 1;
}

// The length is the buffer's size going in and the cover's size coming out. A caller can ask with
// a null buffer, get false and the size, and call again with enough room.
bool getBlob(sqlite3* db, const char* table, const std::u16string& key, BYTE* buffer, DWORD& length)
{
    Statement statement(
        db, (std::string("SELECT cover FROM ") + table + " WHERE key = ?1 AND cover IS NOT NULL").c_str());
    if (!statement.ok())
        return false;
    statement.bind(1, key);
    if (statement.step() != SQLITE_ROW)
        return false;
    const auto size = static_cast<DWORD>(sqlite3_column_bytes(statement.get(), 0));
    const void* blob = sqlite3_column_blob(statement.get(), 0);
    // With a cover of 51,200 bytes and a buffer of 4,096, nothing is copied, length becomes 51,200
    // and the result is false. For a key without a cover the function has already returned and
    // length is unchanged.
    if (!buffer || size > length || !blob) {
        length = size;
        return false;
    }
    std::memcpy(buffer, blob, size);
    length = size;
    return true;
}

bool hasBlob(sqlite3* db, const char* table, const std::u16string& key)
{
    // A NULL cover has a NULL length, which is not greater than 0, so missing and empty covers
    // both count as none.
    Statement statement(db, (std::string("SELECT 1 FROM ") + table + " WHERE key = ?1 AND length(cover) > 0").c_str());
    if (!statement.ok())
        return false;
    statement.bind(1, key);
    return statement.step() == SQLITE_ROW;
}
constexpr const char* kPhotoColumns = "SELECT key, album, meta, name, time, word FROM photo";

} // namespace

AppDB::~AppDB()
{
    closeStores();
}

// Closes whatever was open, then makes the folder and remembers it. True says only that the folder
// is there: a damaged store shows later, when it is first used.
bool AppDB::Init(const char16_t* path)
{
    // Comes before the path is checked, so a refused path leaves the object closed and not on its
    // former folder.
    Cleanup();
    if (!path || !*path)
        return false;
    std::u16string text(path);
    // Paths of the suite may still use the Windows separator.
    for (char16_t& c : text) {
        if (c == u'\\')
            c = u'/';
    }
    fs::path folder(text);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder, error))
        return false;
    // Only the owner may enter the folder. A failure to set this is not reported, as error isn't
    // looked at again.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    m_path = folder;
    m_open = true;
    return true;
}

void AppDB::Cleanup()
{
    closeStores();
    // With m_open false no store is opened again until Init succeeds. Clearing the failure marks
    // gives each file a new chance then; the settings that refuse writes stay as they are.
    m_open = false;
    m_musicFailed = false;
    m_photosFailed = false;
    m_appsFailed = false;
}

// No statement may still be in use here, as sqlite3_close refuses a connection that has one. A
// visitor of ForEachMusicItem must therefore not call Init or Cleanup.
void AppDB::closeStores()
{
    for (sqlite3** db : {&m_music, &m_photos, &m_apps}) {
        if (*db)
            sqlite3_close(*db);
        *db = nullptr;
    }
}

// Opens or creates one file and runs its schema, returning null on failure. The caller keeps the
// connection in its member, and closeStores closes it.
sqlite3* AppDB::openStore(const char* name, const char* schema, bool& failed)
{
    if (!m_open || failed)
        return nullptr;
    const fs::path file = m_path / name;
    sqlite3* db = nullptr;
    // Opening alone hardly looks at the file; running the schema is what shows that it is not a
    // database.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK
        || sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        // Not a store of ours (or damaged): left as it is, never overwritten.
        sqlite3_close(db);
        // Remembered until Cleanup, so later calls return at once and don't try the bad file each
        // time.
        failed = true;
        return nullptr;
    }
    return db;
}

// seq keeps the order of first storing; a replaced record keeps its seq.
sqlite3* AppDB::music()
{
    if (!m_music)
        m_music = openStore("music.db", itemSchema("music").c_str(), m_musicFailed);
    return m_music;
}

sqlite3* AppDB::apps()
{
    if (!m_apps)
        m_apps = openStore("app.db", itemSchema("app").c_str(), m_appsFailed);
    return m_apps;
}

// Photos have columns of their own, so they don't use itemSchema. album takes the part that grp
// has in the other two tables.
sqlite3* AppDB::photos()
{
    if (!m_photos)
        m_photos = openStore("photo.db",
            "PRAGMA journal_mode=WAL;"
            "PRAGMA synchronous=NORMAL;"
            "CREATE TABLE IF NOT EXISTS photo("
            " seq INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, album TEXT NOT NULL, meta TEXT NOT NULL,"
            " name TEXT NOT NULL, time INTEGER NOT NULL, word INTEGER NOT NULL, search TEXT NOT NULL);"
            "CREATE INDEX IF NOT EXISTS photo_album ON photo(album, seq);",
            m_photosFailed);
    return m_photos;
}

bool AppDB::SetMusicItem(
    const std::u16string& key, const std::u16string& group, const std::u16string& search, const std::u16string& data)
{
    // The refusal is asked first and counts the write, even if the store then turns out not to
    // open.
    return !refuseWrite() && setItem(music(), "music", key, group, search, data);
}

bool AppDB::GetMusicItem(const std::u16string& key, MusicItem* out)
{
    return readOneItem(music(), kItemColumns, key, out);
}

// The two numbers are ignored: all rows of the group are added to out.
bool AppDB::GetAllMusicItems(std::vector<MusicItem>& out, const std::u16string& group, int, int)
{
    return ForEachMusicItem(group, [&out](MusicItem& item) { out.push_back(std::move(item)); });
}

// Hands over one row at a time, so a large library can be walked without holding all of it in a
// list. A false result may come after some rows were visited.
bool AppDB::ForEachMusicItem(const std::u16string& group, const std::function<void(MusicItem&)>& visit)
{
    const std::string sql = std::string(kItemColumns) + (group.empty() ? "" : " WHERE grp = ?1") + " ORDER BY seq";
    bool read = false;
    {
        // The inner block ends the statement before the memory is released, because pages a
        // running statement still uses can't be given back.
        Statement statement(music(), sql.c_str());
        if (!statement.ok())
            return false;
        if (!group.empty())
            statement.bind(1, group);
        read = readEachItem<MusicItem>(statement, visit);
    }
    // A walk fills the page cache with the table's pages, and the library is
    // walked once at start: they go back rather than stay held all session.
    sqlite3_db_release_memory(music());
    return read;
}

bool AppDB::SearchMusicItems(const std::u16string& text, const std::u16string& group, std::vector<MusicItem>& out)
{
    return searchItems(music(), kItemColumns, "grp", text, group, out);
}

// Here an empty group counts only rows whose group is empty, unlike in the listing methods. A
// store that can't be read also gives 0.
int AppDB::CountMusicItems(const std::u16string& group)
{
    Statement statement(music(), "SELECT count(*) FROM music WHERE grp = ?1");
    if (!statement.ok())
        return 0;
    statement.bind(1, group);
    return statement.step() == SQLITE_ROW ? sqlite3_column_int(statement.get(), 0) : 0;
}

std::u16string AppDB::FindMusicKey(const std::u16string& group, const std::u16string& data)
{
    // If several rows share group and data, the one stored first wins. No match gives an empty
    // key.
    Statement statement(music(), "SELECT key FROM music WHERE grp = ?1 AND data = ?2 ORDER BY seq LIMIT 1");
    if (!statement.ok())
        return {};
    statement.bind(1, group);
    statement.bind(2, data);
    return statement.step() == SQLITE_ROW ? statement.text16(0) : std::u16string();
}

bool AppDB::DeleteItem(const std::u16string& key, int kind)
{
    // Asked before the kind is looked at, so an unknown kind also uses up one of the writes left.
    if (refuseWrite())
        return false;
    sqlite3* db = nullptr;
    const char* sql = nullptr;
    switch (kind) {
    case kMusicKind:
        db = music();
        sql = "DELETE FROM music WHERE key = ?1";
        break;
    case kPhotoKind:
        db = photos();
        sql = "DELETE FROM photo WHERE key = ?1";
        break;
    case kAppKind:
        db = apps();
        sql = "DELETE FROM app WHERE key = ?1";
        break;
    default:
        return false;
    }
    Statement statement(db, sql);
    if (!statement.ok())
        return false;
    statement.bind(1, key);
    // Deleting a key that isn't there succeeds too, since the statement completes without removing
    // a row.
    return statement.step() == SQLITE_DONE;
}

bool AppDB::SetMusicCover(const std::u16string& key, const BYTE* bytes, DWORD length)
{
    return !refuseWrite() && setBlob(music(), "music", key, bytes, length);
}

// A savepoint opens a transaction if none is running, so the changes up to EndMusicChanges are
// kept or dropped together. Each successful call needs its EndMusicChanges.
bool AppDB::BeginMusicChanges()
{
    sqlite3* db = music();
    return db && sqlite3_exec(db, "SAVEPOINT music_changes", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// True means the caller's wish was carried out. Asked to keep, it returns false if the write is
// refused or the release fails, and the changes are then rolled back.
bool AppDB::EndMusicChanges(bool keep)
{
    sqlite3* db = music();
    if (!db)
        return false;
    // Keeping counts as a write of its own. When keep is false the && stops before refuseWrite, so
    // dropping the changes uses up none.
    if (keep && !refuseWrite() && sqlite3_exec(db, "RELEASE music_changes", nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    // ROLLBACK TO undoes the changes but leaves the savepoint in place; the RELEASE after it is
    // what ends it.
    sqlite3_exec(db, "ROLLBACK TO music_changes; RELEASE music_changes", nullptr, nullptr, nullptr);
    return !keep;
}

// A negative m_writesLeft means no limit. With 2, two writes pass and the third is refused, as is
// each one after it. The call changes the count, so it must be made once for each write.
bool AppDB::refuseWrite()
{
    if (m_refuseWrites || m_writesLeft == 0)
        return true;
    if (m_writesLeft > 0)
        --m_writesLeft;
    return false;
}

bool AppDB::GetMusicCover(const std::u16string& key, BYTE* buffer, DWORD& length)
{
    return getBlob(music(), "music", key, buffer, length);
}

bool AppDB::HasMusicCover(const std::u16string& key)
{
    return hasBlob(music(), "music", key);
}

bool AppDB::SetAppItem(const AppItem& item, const std::u16string& search)
{
    // The item's iconLength is not stored: it is worked out from the cover when read, and the icon
    // is set through SetAppIcon.
    return SetAppItem(item.key, item.group, search, item.value);
}

bool AppDB::SetAppItem(
    const std::u16string& key, const std::u16string& group, const std::u16string& search, const std::u16string& value)
{
    return !refuseWrite() && setItem(apps(), "app", key, group, search, value);
}

bool AppDB::GetAppItem(const std::u16string& key, AppItem* out)
{
    return readOneItem(apps(), kAppColumns, key, out);
}

// The two numbers are ignored here as well. Unlike the walk over the music, this one leaves the
// pages it read in SQLite's cache.
bool AppDB::GetAllAppItems(std::vector<AppItem>& out, const std::u16string& group, int, int)
{
    return allItems(apps(), kAppColumns, out, group);
}

bool AppDB::SearchAppItems(const std::u16string& text, const std::u16string& group, std::vector<AppItem>& out)
{
    return searchItems(apps(), kAppColumns, "grp", text, group, out);
}

// The application must have been stored by SetAppItem first; for an unknown key this returns
// false. Null bytes or a zero length remove the icon.
bool AppDB::SetAppIcon(const std::u16string& key, const BYTE* bytes, DWORD length)
{
    return !refuseWrite() && setBlob(apps(), "app", key, bytes, length);
}

bool AppDB::GetAppIcon(const std::u16string& key, BYTE* buffer, DWORD& length)
{
    return getBlob(apps(), "app", key, buffer, length);
}

bool AppDB::HasAppIcon(const std::u16string& key)
{
    return hasBlob(apps(), "app", key);
}

bool AppDB::SetPhotoItem(const PhotoItem& item, const std::u16string& search)
{
    if (refuseWrite())
        return false;
    // Storing a key again updates the row in place, so the photo keeps its seq and with it its
    // position in search results.
    Statement statement(photos(),
        "INSERT INTO photo(key, album, meta, name, time, word, search) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"
        " ON CONFLICT(key) DO UPDATE SET album = excluded.album, meta = excluded.meta, name = excluded.name,"
        " time = excluded.time, word = excluded.word, search = excluded.search");
    if (!statement.ok())
        return false;
    statement.bind(1, item.key);
    statement.bind(2, item.album);
    statement.bind(3, item.meta);
    statement.bind(4, item.name);
    sqlite3_bind_int64(statement.get(), 5, item.time);
    // Bound as 64 bits so that a word above 2,147,483,647 stays positive in the file; readRow
    // narrows it again.
    sqlite3_bind_int64(statement.get(), 6, item.word);
    statement.bind(7, search);
    return statement.step() == SQLITE_DONE;
}

bool AppDB::GetPhotoItem(const std::u16string& key, PhotoItem* out)
{
    return readOneItem(photos(), kPhotoColumns, key, out);
}

bool AppDB::SearchPhotoItems(const std::u16string& text, const std::u16string& album, std::vector<PhotoItem>& out)
{
    return searchItems(photos(), kPhotoColumns, "album", text, album, out);
}

// One store for the whole process, made at the first call and closed at exit. It does nothing
// useful until Init has been given a folder, and other AppDB objects can exist beside it.
AppDB* GetAppDB()
{
    static AppDB store;
    return &store;
}
