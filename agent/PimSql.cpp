/*
 * Creates and upgrades the tables, guards groups of writes, and joins a request's payload into one
 * buffer. SqlTransaction picks its mode when constructed: a real transaction when none is running,
 * else a savepoint within the running one. Commit and rollback must then use the matching
 * statements, so the mode is kept for the guard's life.
 */
#include "agent/PimSql.h"

#include <cstdio>
#include <fstream>

namespace agent {

namespace {

// IF NOT EXISTS makes this harmless to run again but leaves an existing table's columns alone,
// hence addBookmarkColumns. AUTOINCREMENT keeps the id of a deleted row from being given out
// again.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS calendars (id INTEGER PRIMARY KEY AUTOINCREMENT, account_id INTEGER NOT NULL,
    flags INTEGER NOT NULL, access INTEGER NOT NULL, name TEXT NOT NULL, location TEXT NOT NULL,
    time_zone TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS events (id INTEGER PRIMARY KEY AUTOINCREMENT, calendar_id INTEGER NOT NULL,
    all_day INTEGER NOT NULL, access INTEGER NOT NULL, start_time INTEGER NOT NULL, end_time INTEGER NOT NULL,
    repeat_kind INTEGER NOT NULL, repeat_end INTEGER NOT NULL, rule TEXT NOT NULL,
    reminder_method INTEGER, reminder_minutes INTEGER,
    subject TEXT NOT NULL, description TEXT NOT NULL, location TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS messages (id INTEGER PRIMARY KEY AUTOINCREMENT, box INTEGER NOT NULL,
    flags INTEGER NOT NULL, time INTEGER NOT NULL, conversation INTEGER NOT NULL, parties TEXT NOT NULL,
    body TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS transmitted (id INTEGER PRIMARY KEY AUTOINCREMENT, time INTEGER NOT NULL,
    recipient TEXT NOT NULL, body TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS bookmarks (id INTEGER PRIMARY KEY AUTOINCREMENT, url TEXT NOT NULL, title TEXT NOT NULL,
    number INTEGER NOT NULL DEFAULT 0, data BLOB NOT NULL DEFAULT x'');
)sql";

// Images made before bookmarks kept their number and data.
bool addBookmarkColumns(sqlite3* db)
{
    bool number = false;
    {
        // The inner block ends this query before ALTER TABLE changes the table it describes.
        Sql q(db, "SELECT name FROM pragma_table_info('bookmarks')");
        while (q.step() == SQLITE_ROW)
            number = number || q.text(0) == "number";
    }
    if (number)
        return true;
    // SQLite adds a NOT NULL column only with a non-null default; older rows then read as number 0
    // and empty data.
    return sqlite3_exec(db,
               "ALTER TABLE bookmarks ADD COLUMN number INTEGER NOT NULL DEFAULT 0;"
               "ALTER TABLE bookmarks ADD COLUMN data BLOB NOT NULL DEFAULT x'';",
               nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

} // namespace

bool ensurePimSchema(sqlite3* db)
{
    char* message = nullptr;
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, &message) == SQLITE_OK && addBookmarkColumns(db))
        return true;
    // The message is still null when the column upgrade failed, hence the "?"; sqlite3_free
    // accepts null.
    std::fprintf(stderr, "verdigo-agent: sql: %s\n", message ? message : "?");
    sqlite3_free(message);
    return false;
}

SqlTransaction::SqlTransaction(sqlite3* db)
    : m_db(db)
    , m_nested(sqlite3_get_autocommit(db) == 0)
{
    // IMMEDIATE takes the write lock now, so a busy database fails here and not midway. Nested
    // guards can share one savepoint name because SQLite matches the newest, provided they end in
    // reverse order.
    m_open
        = sqlite3_exec(db, m_nested ? "SAVEPOINT one_call" : "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

SqlTransaction::~SqlTransaction()
{
    if (m_open)
        rollback();
}

bool SqlTransaction::commit()
{
    if (!m_open)
        return false;
    // Cleared first so the destructor does not roll back a second time.
    m_open = false;
    if (sqlite3_exec(m_db, m_nested ? "RELEASE one_call" : "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    // A COMMIT refused as busy leaves the transaction open, so it must be ended here.
    rollback();
    return false;
}

void SqlTransaction::rollback()
{
    if (m_nested) {
        // ROLLBACK TO undoes the changes but keeps the savepoint; RELEASE then removes it.
        // Releasing first would keep the changes.
        sqlite3_exec(m_db, "ROLLBACK TO one_call", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "RELEASE one_call", nullptr, nullptr, nullptr);
    } else {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

std::optional<std::vector<std::uint8_t>> wholePayload(
    std::span<const std::uint8_t> memory, const std::filesystem::path& file, std::uint64_t limit)
{
    std::vector<std::uint8_t> bytes(memory.begin(), memory.end());
    if (file.empty())
        return bytes;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // Checked before the buffer grows: 10 bytes in memory and 90 in the file pass a limit of 100
    // but not 99. Without a file the limit is not consulted.
    if (ec || size + bytes.size() > limit)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    const std::size_t at = bytes.size();
    bytes.resize(at + static_cast<std::size_t>(size));
    // The file's bytes go after those from memory. A file that cannot be opened, or has become
    // shorter since it was measured, fails here instead of leaving zeros at the end.
    if (!in.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(size)))
        return std::nullopt;
    return bytes;
}

} // namespace agent
