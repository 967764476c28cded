// The agent's prepared-statement wrapper, used by every store, and the
// SQLite side of the calendar, message and bookmark families: their tables
// (made on first use). Every value from the wire is bound, never spliced
// into SQL. Called with the image's lock held.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace agent {

// Creates the tables when they are missing; false when that fails.
bool ensurePimSchema(sqlite3* db);

class Sql
{
public:
    Sql(sqlite3* db, const char* statement);
    ~Sql();
    Sql(const Sql&) = delete;
    Sql& operator=(const Sql&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    Sql& bind(int index, std::int64_t value);
    Sql& bind(int index, std::string_view text);
    // A zero-length blob is still bound as a blob, not NULL.
    Sql& bindBlob(int index, std::span<const std::uint8_t> data);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // Runs a statement that returns no rows; true on SQLITE_DONE.
    bool run() { return step() == SQLITE_DONE; }
    std::int64_t integer(int column);
    std::string text(int column);
    std::vector<std::uint8_t> blob(int column);
    bool isNull(int column);

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// The agent's one transaction guard: rolls back unless committed. Inside
// another transaction it is a savepoint, so each call still lands whole or
// not at all while the outer one pays one sync.
class SqlTransaction
{
public:
    explicit SqlTransaction(sqlite3* db);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;
    bool open() const { return m_open; }
    bool commit();

private:
    void rollback();

    sqlite3* m_db;
    bool m_nested;
    bool m_open = false;
};

// A request's whole payload, from memory or from the file a large request
// was stored in; empty when the file is larger than limit or unreadable.
std::optional<std::vector<std::uint8_t>> wholePayload(
    std::span<const std::uint8_t> memory, const std::filesystem::path& file, std::uint64_t limit);

} // namespace agent
