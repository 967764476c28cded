// The suite's one prepared-statement guard over SQLite: prepared from the
// text, finalized when it goes. Values are bound, never spliced into SQL.
// One thread at a time, as its connection.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace compat {

class SqlStatement
{
public:
    // failuresTo, when given, names the program in a line on stderr that
    // tells why the statement could not be prepared.
    SqlStatement(sqlite3* db, const char* sql, const char* failuresTo = nullptr)
    {
        if (db && sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) == SQLITE_OK)
            return;
        m_stmt = nullptr;
        if (failuresTo)
            std::fprintf(stderr, "%s: sql: %s\n", failuresTo, db ? sqlite3_errmsg(db) : "no database");
    }
    ~SqlStatement() { sqlite3_finalize(m_stmt); }
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    sqlite3_stmt* get() const { return m_stmt; }

    SqlStatement& bind(int index, std::int64_t value)
    {
        sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    SqlStatement& bind(int index, std::string_view text)
    {
        // An empty view may have no data pointer, which SQLite would store as NULL.
        sqlite3_bind_text(
            m_stmt, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    SqlStatement& bind(int index, const std::u16string& text)
    {
        sqlite3_bind_text16(
            m_stmt, index, text.data(), static_cast<int>(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
        return *this;
    }
    // A zero-length blob is still bound as a blob, not NULL.
    SqlStatement& bindBlob(int index, std::span<const std::uint8_t> data)
    {
        static const std::uint8_t empty = 0;
        sqlite3_bind_blob(
            m_stmt, index, data.empty() ? &empty : data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
        return *this;
    }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    // Runs a statement that returns no rows; true on SQLITE_DONE.
    bool run() { return step() == SQLITE_DONE; }

    std::int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string text(int column) const
    {
        const auto* p = sqlite3_column_text(m_stmt, column);
        return p ? std::string(
                   reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
                 : std::string();
    }
    std::u16string text16(int column) const
    {
        const auto* units = static_cast<const char16_t*>(sqlite3_column_text16(m_stmt, column));
        const int bytes = sqlite3_column_bytes16(m_stmt, column);
        return units ? std::u16string(units, static_cast<std::size_t>(bytes) / sizeof(char16_t)) : std::u16string();
    }
    std::vector<std::uint8_t> blob(int column) const
    {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, column));
        const int n = sqlite3_column_bytes(m_stmt, column);
        return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
    }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace compat
