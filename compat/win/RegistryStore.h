// The SQLite side of the registry store: one connection per process to the
// database of the current suite root, transactions with retry, and the key and
// value rows. Internal to VerdigoWin; the caller holds storeMutex() around
// every use.
#pragma once

#include "compat/win/Registry.h"
#include "compat/win/WinTypes.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace compat::registry {

// Thrown inside a transaction body: another process holds the database.
struct Busy
{ };
// Thrown inside a transaction body: any other SQLite failure.
struct DbFault
{
    int code;
};

using Bytes = std::vector<std::uint8_t>;

// A key or value name as stored: the UTF-16LE bytes as given, and the
// upper-cased UTF-16BE bytes that compare and order names case-insensitively.
struct Name
{
    Bytes exact;
    Bytes fold;
};
Name makeName(std::u16string_view text);
std::u16string nameText(const Bytes& exact);

struct ValueRow
{
    std::u16string name;
    DWORD type = 0;
    Bytes data;
};

// One prepared statement, reset when it goes out of scope.
class Statement
{
public:
    explicit Statement(sqlite3_stmt* stmt)
        : m_stmt(stmt)
    { }
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, const Bytes& bytes);
    Statement& bind(int index, const std::uint8_t* data, std::size_t size);
    // True while a row is there; throws Busy or DbFault.
    bool step();
    std::int64_t integer(int column) const;
    Bytes bytes(int column) const;

private:
    sqlite3_stmt* m_stmt;
};

class Store
{
public:
    static Store& instance();
    std::mutex& mutex() { return m_mutex; }

    // Opens (or reopens, when VERDIGO_ROOT moved) the database; an error code
    // of the API when it cannot. Generation changes with every reopen.
    LONG open();
    std::uint64_t generation() const { return m_generation; }
    // True while no store file exists where the settings are kept: every
    // key below the root is then missing, and a read can say so without
    // making the file (its creation syncs to disk several times).
    bool absent() const;

    Statement statement(const char* sql);
    void exec(const char* sql);

    // Runs body in one transaction, again when another process held the
    // database; a body that returns an error rolls back.
    template<class Body>
    LONG transact(bool write, Body&& body);

    // Row helpers; all throw Busy or DbFault.
    bool keyExists(std::int64_t id);
    std::optional<std::int64_t> childKey(std::int64_t parent, const Bytes& fold);
    std::int64_t addKey(std::int64_t parent, const Name& name);
    std::vector<std::int64_t> subtree(std::int64_t id);
    void deleteKeys(const std::vector<std::int64_t>& ids, bool keepFirst);

private:
    Store() = default;
    void close();
    int openAt(const std::filesystem::path& file);
    LONG finish(bool ok);
    // Rolls back, reports the failure once per kind, and closes a store
    // found damaged so the next open moves it aside; the error for the caller.
    LONG failed(int sqliteCode, bool write);
    void moveAside(const std::filesystem::path& file, const char* why);
    // To standard error, once for as long as the same problem repeats.
    void report(const std::string& problem);

    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
    std::filesystem::path m_path;
    std::uint64_t m_generation = 0;
    std::map<const char*, sqlite3_stmt*> m_statements;
    std::string m_lastProblem;
};

LONG errorFor(int sqliteCode, bool write);
void pauseBeforeRetry(int attempt);

template<class Body>
LONG Store::transact(bool write, Body&& body)
{
    constexpr int kAttempts = 20;
    for (int attempt = 0;; ++attempt) {
        if (LONG rc = open())
            return rc;
        bool busy = false;
        try {
            exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
            LONG result = body();
            if (result != ERROR_SUCCESS) {
                exec("ROLLBACK");
                return result;
            }
            exec("COMMIT");
            return ERROR_SUCCESS;
        } catch (const Busy&) {
            busy = true;
        } catch (const DbFault& fault) {
            return failed(fault.code, write);
        } catch (const std::bad_alloc&) {
            finish(false);
            return ERROR_OUTOFMEMORY;
        }
        finish(false);
        if (busy && attempt + 1 >= kAttempts)
            return ERROR_BUSY;
        pauseBeforeRetry(attempt);
    }
}

} // namespace compat::registry
