// A settings store that SQLite opens but cannot use: a damaged page, or
// something other than a file of the user's in its place. Each is moved
// aside and reported, and the store works again at once.
#include "compat/win/Paths.h"
#include "compat/win/Registry.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr char16_t kBase[] = u"Software\\Veltrax\\Verdigo";

// Creates the key if needed and stores one DWORD, returning the first error met. In these tests it
// is the first call to touch the store, so any repair and its message happen inside it.
LONG writeValue(DWORD value)
{
    HKEY key = nullptr;
    LONG rc = compat::RegCreateKeyEx(
        HKEY_CURRENT_USER, kBase, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = compat::RegSetValueEx(key, u"Probe", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    compat::RegCloseKey(key);
    return rc;
}

// Gives nullopt both when the key cannot be opened and when the value cannot be read, so a caller
// comparing with a number fails in either case.
std::optional<DWORD> readValue()
{
    HKEY key = nullptr;
    if (compat::RegOpenKeyEx(HKEY_CURRENT_USER, kBase, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LONG rc = compat::RegQueryValueEx(key, u"Probe", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    compat::RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::optional<DWORD>(value) : std::nullopt;
}

int asideCount(const fs::path& store)
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator(store.parent_path())) {
        const std::string name = entry.path().filename().string();
        // The bool adds 0 or 1. SQLite's -wal and -shm companions are left out, so a store moved
        // aside together with them still counts once.
        count += name.starts_with("registry.db.damaged-") && !name.ends_with("-wal") && !name.ends_with("-shm");
    }
    return count;
}

// A store whose values table has a page of garbage: SQLite opens it.
void makeStoreWithDamagedValues(const fs::path& store)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
    // The page size must be set before the first table is made. With 1024-byte pages the 400 rows,
    // each holding 56 bytes of blobs, spread over many pages, and the values table has a root page
    // apart from page 1, where the schema lives.
    ASSERT_EQ(sqlite3_exec(db,
                  "PRAGMA page_size=1024;"
                  "CREATE TABLE reg_keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
                  " name BLOB NOT NULL, fold BLOB NOT NULL, UNIQUE(parent, fold));"
                  "CREATE TABLE reg_values(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
                  " name BLOB NOT NULL, fold BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
                  " UNIQUE(key, fold));"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
                  " INSERT INTO reg_values(key, name, fold, type, data)"
                  " SELECT 1, randomblob(8), randomblob(8), 4, randomblob(40) FROM n;",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // The schema table records the page on which each table's tree begins.
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 'reg_values'", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    const int rootPage = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    // Closed before the file is changed by hand, so that no connection holds the pages or writes
    // them back.
    sqlite3_close(db);
    // Opening for both reading and writing keeps the contents; writing alone would truncate the
    // file.
    std::fstream file(store, std::ios::in | std::ios::out | std::ios::binary);
    // SQLite numbers pages from 1, so page 5, for example, starts at byte 4 * 1024 = 4096. Page 1
    // stays whole, which is why the file still opens and the damage shows only when the values are
    // used.
    file.seekp(static_cast<std::streamoff>(rootPage - 1) * 1024);
    const std::string garbage(1024, '\x7E');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

} // namespace

TEST(RegistryDamage, AnUnusableStoreIsMovedAsideAndReported)
{
    struct Case
    {
        // The name labels failures, make puts the unusable thing at the store's path, and said is
        // a piece of text the report must contain.
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* said;
    };
    const Case cases[] = {
        {"damaged page of the values table", makeStoreWithDamagedValues, "was damaged"},
        {"symbolic link",
            [](const fs::path& store) {
                // The temporary stream is closed at the end of this statement, so the text is on
                // disk before the link is made.
                std::ofstream(store.parent_path() / "elsewhere") << "not the store";
                fs::create_symlink(store.parent_path() / "elsewhere", store);
            },
            "symbolic link"},
        {"folder", [](const fs::path& store) { fs::create_directory(store); }, "was a folder"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case in a root of its own, so the store is opened afresh.
        const fs::path root = fs::path(std::getenv("VERDIGO_ROOT"));
        // Folders are numbered in table order, so the symbolic link is case-1; the check after the
        // loop relies on that.
        const fs::path caseRoot = root / ("case-" + std::to_string(round++));
        fs::create_directories(caseRoot);
        compat::setSuiteRoot(caseRoot.c_str());
        // Asked for only after the root is set, because the path depends on it.
        const fs::path store = compat::registryStorePath();
        fs::create_directories(store.parent_path());
        c.make(store);

        // The capture surrounds the first write alone, since that is when the store is opened and
        // the report printed.
        testing::internal::CaptureStderr();
        const LONG written = writeValue(0x1234);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(written, ERROR_SUCCESS);
        EXPECT_EQ(readValue(), std::optional<DWORD>(0x1234)) << "the new store keeps what is written";
        EXPECT_EQ(asideCount(store), 1);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find(store.string()), std::string::npos) << said;
        struct stat st
        { };
        // lstat looks at the path itself; stat would follow a link left in place and report its
        // target as a regular file.
        ASSERT_EQ(::lstat(store.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // Puts the shared root back for the next case and for later tests.
        compat::setSuiteRoot(root.c_str());
    }
    std::ifstream kept(
        fs::path(std::getenv("VERDIGO_ROOT")) / "case-1" / "config" / "Veltrax" / "Verdigo" / "elsewhere");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "not the store") << "the link's target is left alone";
}

TEST(RegistryDamage, AStoreThatCannotBeOpenedFailsTheWriteAndSaysSo)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to give the folder to another user";
    const fs::path store = compat::registryStorePath();
    fs::create_directories(store.parent_path());
    // Root can normally still write to a folder owned by someone else, so file permissions alone
    // would not make the write below fail; the refusal has to come from looking at the owner.
    ASSERT_EQ(::chown(store.parent_path().c_str(), 65534, 65534), 0);
    testing::internal::CaptureStderr();
    const LONG written = writeValue(7);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(written, ERROR_SUCCESS) << "the caller learns the write failed";
    EXPECT_NE(said.find(store.parent_path().string()), std::string::npos) << said;
    // Ownership is given back so that the folder is usable again after the test.
    ASSERT_EQ(::chown(store.parent_path().c_str(), 0, 0), 0);
}
