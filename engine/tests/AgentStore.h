// Test support: the agent's own store (phone.db of its image) read with
// SQLite directly, to hold what the engine read or wrote against it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace enginetest {

// Runs sql on the store opened read-only (waiting up to 5 s for a writer)
// and hands each result row to onRow; nothing when it cannot be read.
template<class OnRow>
void forEachRow(const std::filesystem::path& db, const std::string& sql, OnRow onRow)
{
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        return;
    }
    sqlite3_busy_timeout(handle, 5000);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(handle, sql.c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        onRow(st);
    sqlite3_finalize(st);
    sqlite3_close(handle);
}

// Rows of the agent's tables, each column as text.
using Rows = std::vector<std::vector<std::string>>;

// The rows of a query; a NULL column reads as nullText.
inline Rows query(const std::filesystem::path& db, const std::string& sql, const char* nullText = "NULL")
{
    Rows rows;
    forEachRow(db, sql, [&](sqlite3_stmt* st) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const auto* text = sqlite3_column_text(st, i);
            row.emplace_back(text ? reinterpret_cast<const char*>(text) : nullText);
        }
        rows.push_back(std::move(row));
    });
    return rows;
}

// The first column of the first row; empty when there is none or it is NULL.
inline std::string scalar(const std::filesystem::path& db, const std::string& sql)
{
    const Rows rows = query(db, sql, "");
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

// One data row of a contact.
struct Row
{
    std::uint32_t id;
    std::uint16_t type;
    std::uint16_t flags;
    std::string data;
};

// Every contact by its id, with its data rows in their order.
inline std::map<std::uint32_t, std::vector<Row>> agentContacts(const std::filesystem::path& db)
{
    std::map<std::uint32_t, std::vector<Row>> out;
    forEachRow(db,
        "SELECT c.id, d.id, d.type, d.flags, d.data FROM contacts c LEFT JOIN contact_data d ON d.contact_id = c.id "
        "ORDER BY c.id, d.seq, d.id",
        [&](sqlite3_stmt* st) {
            auto& rows = out[static_cast<std::uint32_t>(sqlite3_column_int64(st, 0))];
            if (sqlite3_column_type(st, 1) == SQLITE_NULL)
                return;
            const auto* blob = static_cast<const char*>(sqlite3_column_blob(st, 4));
            rows.push_back({static_cast<std::uint32_t>(sqlite3_column_int64(st, 1)),
                static_cast<std::uint16_t>(sqlite3_column_int(st, 2)),
                static_cast<std::uint16_t>(sqlite3_column_int(st, 3)),
                std::string(blob ? blob : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 4)))});
        });
    return out;
}

} // namespace enginetest
