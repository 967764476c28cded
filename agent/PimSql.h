// The agent's prepared-statement wrapper, used by every store, and the
// SQLite side of the calendar, message and bookmark families: their tables
// (made on first use). Every value from the wire is bound, never spliced
// into SQL. Called with the image's lock held.
#pragma once

#include "compat/win/SqlStatement.h"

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

// The suite's statement guard; a statement that cannot be prepared is told
// of on stderr.
class Sql : public compat::SqlStatement
{
public:
    Sql(sqlite3* db, const char* statement)
        : SqlStatement(db, statement, "verdigo-agent")
    { }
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
