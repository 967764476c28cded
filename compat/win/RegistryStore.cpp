/*
 * Keeps the registry in an SQLite file and turns SQLite's results into Win32 error codes. One
 * Store per process holds one connection and a cache of prepared statements; Statement borrows
 * from that cache and throws Busy or DbFault when a step fails. Store::open has to succeed before
 * the key methods are used: it checks the folder, locks out other processes during setup, moves an
 * unusable file aside and raises the generation that handles are compared with. The connection,
 * path and cache are shared state, which the registry calls use under the store mutex.
 */
#include "compat/win/RegistryStore.h"

#include "compat/win/Paths.h"
#include "compat/win/ProblemLog.h"
#include "compat/win/Registry.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cwctype>
#include <fcntl.h>
#include <locale.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace compat::registry {

namespace {

// A top-level key has parent 0, which is no row. UNIQUE on fold is what makes names
// case-insensitive. AUTOINCREMENT never reuses an id, so a handle to a deleted key cannot come to
// mean a newer one. No foreign keys are declared, so deleteKeys has to remove values itself.
constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS reg_keys("
                                " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                " parent INTEGER NOT NULL,"
                                " name BLOB NOT NULL,"
                                " fold BLOB NOT NULL,"
                                " UNIQUE(parent, fold));"
                                "CREATE TABLE IF NOT EXISTS reg_values("
                                " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                " key INTEGER NOT NULL,"
                                " name BLOB NOT NULL,"
                                " fold BLOB NOT NULL,"
                                " type INTEGER NOT NULL,"
                                " data BLOB NOT NULL,"
                                " UNIQUE(key, fold));";

// Windows compares registry names by upper-casing each UTF-16 unit; the
// C.UTF-8 locale carries the full Unicode case table without touching the
// process's own locale.
char16_t upperUnit(char16_t unit)
{
    if (unit < 0x80)
        return (unit >= u'a' && unit <= u'z') ? char16_t(unit - 0x20) : unit;
    // Half of a surrogate pair has no case of its own and is kept as it is.
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return unit;
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    if (!utf8)
        return unit;
    wint_t upper = towupper_l(wint_t(unit), utf8);
    // A unit whose upper case does not fit in 16 bits stays unchanged, so a folded name has as
    // many units as the exact one.
    return upper <= 0xFFFF ? char16_t(upper) : unit;
}

bool isBusy(int code)
{
    // Extended result codes are switched on, and the low byte is the primary code:
    // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, SQLITE_BUSY.
    int primary = code & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

} // namespace

Name makeName(std::u16string_view text)
{
    Name name;
    name.exact.reserve(text.size() * 2);
    name.fold.reserve(text.size() * 2);
    for (char16_t unit : text) {
        // The exact form is little-endian and nameText reads it back that way: "a" is stored as 61
        // 00 here and as 00 41 in fold.
        name.exact.push_back(std::uint8_t(unit & 0xFF));
        name.exact.push_back(std::uint8_t(unit >> 8));
        char16_t upper = upperUnit(unit);
        // Big-endian, so that byte order sorts as unit order.
        name.fold.push_back(std::uint8_t(upper >> 8));
        name.fold.push_back(std::uint8_t(upper & 0xFF));
    }
    return name;
}

std::u16string nameText(const Bytes& exact)
{
    std::u16string text;
    text.reserve(exact.size() / 2);
    // The bound leaves out an odd last byte instead of reading past the end.
    for (std::size_t i = 0; i + 1 < exact.size(); i += 2)
        text.push_back(char16_t(exact[i] | (exact[i + 1] << 8)));
    return text;
}

LONG errorFor(int sqliteCode, bool write)
{
    switch (sqliteCode & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ERROR_REGISTRY_CORRUPT;
    case SQLITE_NOMEM:
        return ERROR_OUTOFMEMORY;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        // The same SQLite code maps to different errors for reads and writes. open always asks as
        // a write.
        return write ? ERROR_ACCESS_DENIED : ERROR_CANTREAD;
    default:
        return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

void pauseBeforeRetry(int attempt)
{
    // The pause runs from 5 to 50 ms and starts over every ten attempts: attempt 1 waits 10 ms, 9
    // waits 50 and 10 waits 5.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 5 * (attempt % 10)));
}

Statement::~Statement()
{
    // The prepared statement belongs to the Store's cache, so it is reset and not finalized. Left
    // unreset, a SELECT that stopped at its first row would keep its read open, and old bindings
    // would carry over to the next use.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

Statement& Statement::bind(int index, std::int64_t value)
{
    int rc = sqlite3_bind_int64(m_stmt, index, value);
    if (rc != SQLITE_OK)
        throw DbFault{rc};
    return *this;
}

Statement& Statement::bind(int index, const Bytes& bytes)
{
    return bind(index, bytes.data(), bytes.size());
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer need not outlive the call.
// Parameters count from 1, while result columns count from 0.
Statement& Statement::bind(int index, const std::uint8_t* data, std::size_t size)
{
    // A null pointer would bind SQL NULL; an empty block must stay a blob.
    int rc = size == 0 ? sqlite3_bind_zeroblob(m_stmt, index, 0)
                       : sqlite3_bind_blob64(m_stmt, index, data, size, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        throw DbFault{rc};
    return *this;
}

bool Statement::step()
{
    // True means that a row can be read, false that the statement has finished. Lock conflicts are
    // thrown as a type of their own, so a caller can tell them from real failures.
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    if (isBusy(rc))
        throw Busy{};
    throw DbFault{rc};
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

Bytes Statement::bytes(int column) const
{
    // SQLite's pointer is valid only until the next step or reset, so the bytes are copied out.
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, column));
    int size = sqlite3_column_bytes(m_stmt, column);
    if (!data || size <= 0)
        return {};
    return Bytes(data, data + size);
}

Store& Store::instance()
{
    static Store* store = new Store; // never destroyed: handles may outlive static destruction
    return *store;
}

void Store::close()
{
    // The statements belong to this connection and go before it. Clearing the path as well makes
    // the next open start afresh.
    for (auto& [sql, stmt] : m_statements)
        sqlite3_finalize(stmt);
    m_statements.clear();
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_path.clear();
}

Statement Store::statement(const char* sql)
{
    // Equal SQL text shares one prepared statement, so two Statement objects for the same text
    // must not be alive together: the second would disturb the first one's row and bindings.
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            if (isBusy(rc))
                throw Busy{};
            throw DbFault{rc};
        }
        it = m_statements.emplace(sql, stmt).first;
    }
    return Statement(it->second);
}

void Store::exec(const char* sql)
{
    int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        return;
    if (isBusy(rc))
        throw Busy{};
    throw DbFault{rc};
}

LONG Store::finish(bool ok)
{
    // Autocommit is on when no transaction is open, for instance after SQLite has rolled back by
    // itself; there is nothing to end then.
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    return ERROR_SUCCESS;
}

// Opens file and makes sure it is a usable store: WAL, so readers never wait
// for a writer, and a busy timeout, so the suite's processes queue up for
// the write lock instead of failing.
int Store::openAt(const fs::path& file)
{
    // The file is created here so that it has mode 0600 from the start, and fstat then looks at
    // the very file that was opened. O_NOFOLLOW refuses a symbolic link.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return SQLITE_CANTOPEN;
    struct stat st
    { };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        ::close(fd);
        return SQLITE_PERM;
    }
    if ((st.st_mode & 0777) != 0600)
        fchmod(fd, 0600);
    ::close(fd);

    // The descriptor above is closed before SQLite opens the file, because closing any descriptor
    // of a file drops the process's POSIX locks on it, SQLite's included. Without the create flag,
    // SQLite accepts only an existing file.
    int rc = sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    // A failed open can still leave a connection in m_db; open releases it through close().
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_busy_timeout(m_db, 10000);
    sqlite3_extended_result_codes(m_db, 1);
    for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL"}) {
        rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    // Takes the write lock at once, so two processes cannot both be halfway through making the
    // tables.
    rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(m_db, kSchema, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    // Ids start at 1, so this counts nothing; it only proves that reg_keys can be queried.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(m_db, "SELECT count(*) FROM reg_keys WHERE id < 0", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        // A store that opens but has a damaged page would lose every write
        // and answer every read with the default: found here, it is moved aside.
        bool whole = false;
        // The check stops at the first problem and yields the single row "ok" when it finds none.
        // If no row comes back, whole stays false and the store counts as corrupt.
        rc = sqlite3_exec(
            m_db, "PRAGMA quick_check(1)",
            [](void* result, int, char** values, char**) {
                *static_cast<bool*>(result) = values[0] && std::string_view(values[0]) == "ok";
                return 0;
            },
            &whole, nullptr);
        if (rc == SQLITE_OK && !whole)
            rc = SQLITE_CORRUPT;
    }
    // Ends the transaction when making the tables failed after BEGIN.
    if (rc != SQLITE_OK)
        finish(false);
    return rc;
}

void Store::moveAside(const fs::path& file, const char* why)
{
    fs::path aside = file;
    aside += ".damaged-" + std::to_string(std::time(nullptr));
    std::error_code ec;
    fs::rename(file, aside, ec);
    // SQLite finds these two by the database's name. Left behind, they would be taken for the new
    // store's; moved along, they still match the old one. Either may not exist, so errors are
    // ignored.
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::path extra = file;
        extra += suffix;
        fs::path extraAside = aside;
        extraAside += suffix;
        fs::rename(extra, extraAside, ec);
    }
    logProblem("the registry store " + file.string() + " " + why + " and has been moved to " + aside.string()
        + "; a new one is made");
}

void Store::report(const std::string& problem)
{
    // Every later call would fail the same way; once is enough for the log.
    if (problem == m_lastProblem)
        return;
    // Only a repeat of the last message is held back: A, A, B, A logs A, B, A.
    m_lastProblem = problem;
    logProblem(problem);
}

LONG Store::failed(int sqliteCode, bool write)
{
    finish(false);
    const LONG error = errorFor(sqliteCode, write);
    // The message needs m_path, which close() below clears, so it is built first.
    report("the registry store " + m_path.string() + " failed to " + (write ? "write" : "read") + ": "
        + sqlite3_errstr(sqliteCode));
    if (error == ERROR_REGISTRY_CORRUPT)
        close(); // the next open checks it and moves it aside
    return error;
}

bool Store::absent() const
{
    const fs::path file = configFolder() / "registry.db";
    if (m_db && file == m_path)
        return false;
    struct stat st
    { };
    // lstat sees a dangling link as present, so open still gets to move it aside. Failures other
    // than ENOENT also count as present and are left for open to report.
    return ::lstat(file.c_str(), &st) != 0 && errno == ENOENT;
}

LONG Store::open()
{
    fs::path folder = configFolder();
    fs::path file = folder / "registry.db";
    // configFolder() is asked on each call; when it names another folder, the old store is closed
    // and the new one opened.
    if (m_db && file == m_path)
        return ERROR_SUCCESS;
    close();
    if (!ensurePrivateFolder(folder)) {
        report("the settings folder " + folder.string()
            + " is not a private folder of this user (mode 0700, owned by the user); settings cannot be kept");
        return ERROR_ACCESS_DENIED;
    }

    // Setting up the store (and moving a damaged one aside) is done by one
    // process at a time, so none of them renames another's fresh store.
    fs::path lockFile = folder / "registry.lock";
    // The lock has a file of its own because the database may be renamed during setup, and a lock
    // held on it would move away with it.
    int lockFd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd < 0)
        return ERROR_ACCESS_DENIED;
    while (flock(lockFd, LOCK_EX) != 0 && errno == EINTR) { }

    // A link, a folder or anything else in the store's place can never be
    // used: set aside like a damaged store, or every later run fails too.
    struct stat st
    { };
    if (::lstat(file.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_uid != getuid()))
        moveAside(file,
            S_ISLNK(st.st_mode)       ? "was a symbolic link"
                : S_ISDIR(st.st_mode) ? "was a folder"
                                      : "was not a file of this user");

    int rc = SQLITE_BUSY;
    // rc starts as busy so that the first attempt runs. Nineteen pauses at most add up to 545 ms,
    // on top of SQLite's own waiting of up to 10 seconds for a lock.
    for (int attempt = 0; attempt < 20 && isBusy(rc); ++attempt) {
        if (attempt > 0) {
            // openAt overwrites m_db, so the connection of the failed attempt has to be released
            // first.
            close();
            pauseBeforeRetry(attempt);
        }
        rc = openAt(file);
    }
    int primary = rc & 0xFF;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
        close();
        moveAside(file, "was damaged");
        // A damaged store is replaced once; a second failure is reported below.
        rc = openAt(file);
    }
    flock(lockFd, LOCK_UN);
    ::close(lockFd);

    if (rc != SQLITE_OK) {
        LONG error = errorFor(rc, true);
        report("the registry store " + file.string() + " cannot be opened: " + sqlite3_errstr(rc));
        close();
        return error;
    }
    // Set only after success, so a failed open never matches the early return above. Raising the
    // generation invalidates handles made under the store before.
    m_path = file;
    ++m_generation;
    return ERROR_SUCCESS;
}

bool Store::keyExists(std::int64_t id)
{
    // The root has no row to look for.
    if (id == 0)
        return true;
    auto st = statement("SELECT 1 FROM reg_keys WHERE id = ?1");
    st.bind(1, id);
    return st.step();
}

std::optional<std::int64_t> Store::childKey(std::int64_t parent, const Bytes& fold)
{
    auto st = statement("SELECT id FROM reg_keys WHERE parent = ?1 AND fold = ?2");
    st.bind(1, parent).bind(2, fold);
    if (!st.step())
        return std::nullopt;
    return st.integer(0);
}

std::int64_t Store::addKey(std::int64_t parent, const Name& name)
{
    auto st = statement("INSERT INTO reg_keys(parent, name, fold) VALUES(?1, ?2, ?3)");
    st.bind(1, parent).bind(2, name.exact).bind(3, name.fold);
    st.step();
    // The connection's last insert is the one above, as long as the caller holds the store mutex.
    // A name already present under this parent breaks UNIQUE and throws, which is why walk looks
    // with childKey first.
    return sqlite3_last_insert_rowid(m_db);
}

std::vector<std::int64_t> Store::subtree(std::int64_t id)
{
    // The start id comes out first, and deleteKeys relies on that. For key 1 with child 2, which
    // has child 4, the list is 1, 2, 4. The recursion ends because a key's parent is set once,
    // when the key is added.
    auto st = statement("WITH RECURSIVE below(id) AS (SELECT ?1 UNION ALL "
                        "SELECT k.id FROM reg_keys k JOIN below b ON k.parent = b.id) SELECT id FROM below");
    st.bind(1, id);
    std::vector<std::int64_t> ids;
    while (st.step())
        ids.push_back(st.integer(0));
    return ids;
}

void Store::deleteKeys(const std::vector<std::int64_t>& ids, bool keepFirst)
{
    for (std::size_t i = 0; i < ids.size(); ++i) {
        {
            auto values = statement("DELETE FROM reg_values WHERE key = ?1");
            values.bind(1, ids[i]);
            values.step();
        }
        // Keeps the first key's row but not its values: for ids 3, 4 and 5 the values of all three
        // go, rows 4 and 5 are deleted and row 3 stays, so handles to it remain usable.
        if (i == 0 && keepFirst)
            continue;
        auto key = statement("DELETE FROM reg_keys WHERE id = ?1");
        key.bind(1, ids[i]);
        key.step();
    }
}

} // namespace compat::registry
