/*
 * Exercises the registry calls within one process: names, value types, listing, deletion,
 * refusals, and the store file behind them. The tests write through the small helpers create, open
 * and set, which return the call's code unchanged so that a test can expect either success or a
 * particular error. Key owns each handle they fill and closes it at scope end. Reads go straight
 * to the compat functions wherever sizes and short buffers matter. Tests that need a store in a
 * known state either switch the suite root, and must switch it back, or prepare the file before
 * the first registry call.
 */
#include "compat/win/Registry.h"

#include "compat/win/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<BYTE>;

constexpr char16_t kBase[] = u"Software\\Veltrax\\Verdigo";

// Turns text into the bytes a REG_SZ holds, low byte first: u"A" becomes 0x41, 0. No terminator is
// added, so callers append u'\0' themselves.
Bytes le(std::u16string_view text)
{
    Bytes out;
    for (char16_t unit : text) {
        out.push_back(BYTE(unit & 0xFF));
        out.push_back(BYTE(unit >> 8));
    }
    return out;
}

// A key handle closed at the end of the scope.
class Key
{
public:
    Key() = default;
    ~Key()
    {
        // The handle stays null when an open or create failed, and then there is nothing to close.
        if (m_key)
            compat::RegCloseKey(m_key);
    }
    // A copy would close the same handle a second time.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Does not close a handle already held, so pass only a Key that is still empty.
    HKEY* out() { return &m_key; }
    operator HKEY() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

LONG create(HKEY parent, const char16_t* path, Key& key, REGSAM access = KEY_ALL_ACCESS, DWORD* disposition = nullptr)
{
    return compat::RegCreateKeyEx(
        parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key.out(), disposition);
}

LONG open(HKEY parent, const char16_t* path, Key& key, REGSAM access = KEY_ALL_ACCESS)
{
    return compat::RegOpenKeyEx(parent, path, 0, access, key.out());
}

LONG set(HKEY key, const char16_t* name, DWORD type, const Bytes& data)
{
    return compat::RegSetValueEx(key, name, 0, type, data.data(), DWORD(data.size()));
}

// Collects names by asking for index 0, 1, 2 and so on until the call fails. Running out of items
// is the expected end; another error also ends the loop but fails the test.
std::vector<std::u16string> subkeys(HKEY key)
{
    std::vector<std::u16string> names;
    char16_t name[256];
    for (DWORD i = 0;; ++i) {
        // Reset on each turn, because the call replaces the room with the length of the name. 256
        // holds the longest key name, 255 units, and its 0.
        DWORD length = 256;
        LONG rc = compat::RegEnumKeyEx(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) {
            EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
            break;
        }
        names.emplace_back(name, length);
    }
    return names;
}

// The same walk as subkeys, over the values of the key.
std::vector<std::u16string> valueNames(HKEY key)
{
    std::vector<std::u16string> names;
    char16_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        LONG rc = compat::RegEnumValue(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) {
            EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
            break;
        }
        names.emplace_back(name, length);
    }
    return names;
}

} // namespace

TEST(Registry, KeysAreCaseInsensitiveAndKeepTheirCase)
{
    Key made;
    DWORD disposition = 0;
    ASSERT_EQ(create(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\GUI\\Ärger", made, KEY_ALL_ACCESS, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(set(made, u"Language", REG_SZ, le(std::u16string(u"English") + u'\0')), ERROR_SUCCESS);

    Key again;
    // Ä against ä shows that folding goes beyond ASCII.
    ASSERT_EQ(create(HKEY_CURRENT_USER, u"SOFTWARE\\veltrax\\VERDIGO\\gui\\äRGER", again, KEY_ALL_ACCESS, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    DWORD type = 0, size = 0;
    // With no data buffer the call succeeds and reports only the type and size.
    ASSERT_EQ(compat::RegQueryValueEx(again, u"LANGUAGE", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // Seven letters and the 0, two bytes each.
    EXPECT_EQ(size, 16u);

    Key gui;
    // A single trailing backslash is accepted.
    ASSERT_EQ(open(HKEY_CURRENT_USER, u"software\\veltrax\\verdigo\\Gui\\", gui), ERROR_SUCCESS);
    // The listing shows the case used at creation, not that of the later open.
    EXPECT_EQ(subkeys(gui), std::vector<std::u16string>{u"Ärger"});
    EXPECT_EQ(valueNames(again), std::vector<std::u16string>{u"Language"});
}

TEST(Registry, ValuesKeepTheirTypeAndBytes)
{
    struct Case
    {
        const char16_t* name;
        DWORD type;
        Bytes data;
    };
    // Covers the edges of each kind: a string of only its terminator, a blob with zeros inside, a
    // blob of no bytes, and the unnamed default value, given as nullptr.
    const Case cases[] = {
        {u"Count", REG_DWORD, {7, 0, 0, 0}},
        {u"Text", REG_SZ, le(std::u16string(u"Verdigo") + u'\0')},
        {u"Empty", REG_SZ, {0, 0}},
        {u"Blob", REG_BINARY, {0, 1, 0xFF, 0, 0x80}},
        {u"NoBytes", REG_BINARY, {}},
        {u"Multi", REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0}},
        {nullptr, REG_SZ, le(std::u16string(u"default") + u'\0')},
    };
    Key key;
    ASSERT_EQ(create(HKEY_CURRENT_USER, kBase, key), ERROR_SUCCESS);
    // Everything is written before anything is read, so a value that overwrote another would be
    // noticed.
    for (const Case& c : cases)
        ASSERT_EQ(set(key, c.name, c.type, c.data), ERROR_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)) : "(default)");
        DWORD type = 0, size = 0;
        ASSERT_EQ(compat::RegQueryValueEx(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(size, c.data.size());
        // Four spare bytes make the room larger than the value, so the size that comes back must
        // be the value's own and not the buffer's.
        Bytes data(size + 4, 0xEE);
        DWORD room = DWORD(data.size());
        ASSERT_EQ(compat::RegQueryValueEx(key, c.name, nullptr, &type, data.data(), &room), ERROR_SUCCESS);
        EXPECT_EQ(room, c.data.size());
        EXPECT_EQ(Bytes(data.begin(), data.begin() + room), c.data);
        if (!c.data.empty()) {
            // One byte too few: the call must report the full size needed and leave the buffer
            // untouched, which the 0xEE filling shows.
            Bytes small(c.data.size() - 1, 0xEE);
            room = DWORD(small.size());
            EXPECT_EQ(compat::RegQueryValueEx(key, c.name, nullptr, &type, small.data(), &room), ERROR_MORE_DATA);
            EXPECT_EQ(room, c.data.size());
            EXPECT_EQ(small, Bytes(c.data.size() - 1, 0xEE));
        }
    }
    DWORD size = 0;
    EXPECT_EQ(compat::RegQueryValueEx(key, u"Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // An empty name means the default value just as nullptr does; "default" and its 0 make 16
    // bytes.
    EXPECT_EQ(compat::RegQueryValueEx(key, u"", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 16u);
}

TEST(Registry, EnumerationOrderIsStable)
{
    Key key;
    ASSERT_EQ(create(HKEY_CURRENT_USER, kBase, key), ERROR_SUCCESS);
    for (const char16_t* name : {u"b", u"C", u"a", u"B2"}) {
        Key sub;
        ASSERT_EQ(create(key, name, sub), ERROR_SUCCESS);
    }
    // Subkeys come sorted without regard to case, whatever the order of creation, whereas values
    // below come in the order they were first set.
    EXPECT_EQ(subkeys(key), (std::vector<std::u16string>{u"a", u"b", u"B2", u"C"}));

    for (const char16_t* name : {u"zeta", u"Alpha", u"mid"})
        ASSERT_EQ(set(key, name, REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    // Rewriting a value, even with another type and case, keeps its place.
    ASSERT_EQ(set(key, u"ALPHA", REG_BINARY, {9}), ERROR_SUCCESS);
    EXPECT_EQ(valueNames(key), (std::vector<std::u16string>{u"zeta", u"Alpha", u"mid"}));
    DWORD type = 0;
    BYTE data[4] = {};
    DWORD size = sizeof data;
    // The name buffer is required even when only the type and data are wanted.
    ASSERT_EQ(compat::RegEnumValue(key, 1, nullptr, nullptr, nullptr, &type, data, &size), ERROR_INVALID_PARAMETER);
    char16_t name[8];
    DWORD nameLength = 5; // "Alpha" needs room for its 0 too
    EXPECT_EQ(compat::RegEnumValue(key, 1, name, &nameLength, nullptr, &type, data, &size), ERROR_MORE_DATA);
    // The room is set again for the retry: eight units hold the five letters and the 0. On success
    // the length excludes that 0.
    nameLength = 8;
    ASSERT_EQ(compat::RegEnumValue(key, 1, name, &nameLength, nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, nameLength), u"Alpha");
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(data[0], 9);

    DWORD keys = 0, longestKey = 0, values = 0, longestValueName = 0, longestValue = 0;
    ASSERT_EQ(compat::RegQueryInfoKey(key, nullptr, nullptr, nullptr, &keys, &longestKey, nullptr, &values,
                  &longestValueName, &longestValue, nullptr, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(keys, 4u);
    // Lengths are in units without the 0: "B2" is the longest key name and "Alpha" the longest
    // value name. The longest data is the 4 bytes of a DWORD, as Alpha itself shrank to one byte.
    EXPECT_EQ(longestKey, 2u);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(longestValueName, 5u);
    EXPECT_EQ(longestValue, 4u);
}

TEST(Registry, DeletingKeysAndValues)
{
    Key base;
    ASSERT_EQ(create(HKEY_CURRENT_USER, kBase, base), ERROR_SUCCESS);
    Key deep;
    // One call makes the missing parents too, so Tree and Branch exist from here on.
    ASSERT_EQ(create(base, u"Tree\\Branch\\Leaf", deep), ERROR_SUCCESS);
    ASSERT_EQ(set(deep, u"v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    Key other;
    // Shares its first letters with Tree, so deleting by text prefix alone would wrongly take it
    // as well.
    ASSERT_EQ(create(base, u"Treehouse", other), ERROR_SUCCESS);

    // A key that still has subkeys is refused; RegDeleteTree is the call that removes them too.
    EXPECT_EQ(compat::RegDeleteKey(base, u"Tree"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(compat::RegDeleteKey(base, u"Tree\\Branch\\LEAF"), ERROR_SUCCESS);
    // The handle was open when its key was deleted; writing through it must fail and not bring the
    // key back.
    EXPECT_EQ(set(deep, u"v", REG_DWORD, {2, 0, 0, 0}), ERROR_KEY_DELETED);

    Key leaf;
    ASSERT_EQ(create(base, u"Tree\\Branch\\Leaf", leaf), ERROR_SUCCESS);
    // The new key is not the old one: the old handle stays dead, and the value is gone.
    EXPECT_EQ(compat::RegQueryValueEx(deep, u"v", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(compat::RegQueryValueEx(leaf, u"v", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(compat::RegDeleteTree(base, u"tree"), ERROR_SUCCESS);
    Key gone;
    EXPECT_EQ(open(base, u"Tree\\Branch", gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(subkeys(base), std::vector<std::u16string>{u"Treehouse"});
    EXPECT_EQ(compat::RegDeleteTree(base, u"Tree"), ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(set(base, u"keep", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    EXPECT_EQ(compat::RegDeleteValue(base, u"KEEP"), ERROR_SUCCESS);
    EXPECT_EQ(compat::RegDeleteValue(base, u"keep"), ERROR_FILE_NOT_FOUND);

    // Emptying a key leaves the key itself.
    ASSERT_EQ(set(base, u"x", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    // With no subkey named, the contents of the key go but the key stays, so the same handle can
    // write again below.
    EXPECT_EQ(compat::RegDeleteTree(base, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(subkeys(base).empty());
    EXPECT_TRUE(valueNames(base).empty());
    EXPECT_EQ(set(base, u"x", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
}

TEST(Registry, RefusesBadPathsHandlesAndRights)
{
    struct Case
    {
        std::u16string path;
        LONG expected;
    };
    // A leading backslash and an empty part are bad paths. For the length of one part the limit
    // lies between the last two cases: 255 units pass, 256 do not.
    const Case cases[] = {
        {u"\\Software", ERROR_BAD_PATHNAME},
        {u"Software\\\\Veltrax", ERROR_BAD_PATHNAME},
        {u"Software\\" + std::u16string(256, u'k'), ERROR_INVALID_PARAMETER},
        {u"Software\\" + std::u16string(255, u'k'), ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.size());
        Key key;
        EXPECT_EQ(create(HKEY_CURRENT_USER, c.path.c_str(), key), c.expected);
        // A refused create must leave the handle null, or Key would try to close something it
        // never got.
        EXPECT_EQ(HKEY(key) != nullptr, c.expected == ERROR_SUCCESS);
    }

    Key made;
    ASSERT_EQ(create(HKEY_CURRENT_USER, kBase, made), ERROR_SUCCESS);
    Key reader;
    // Rights belong to the handle: made can write to this same key, reader cannot.
    ASSERT_EQ(open(HKEY_CURRENT_USER, kBase, reader, KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(set(reader, u"v", REG_DWORD, {1, 0, 0, 0}), ERROR_ACCESS_DENIED);
    Key sub;
    EXPECT_EQ(create(reader, u"Sub", sub), ERROR_ACCESS_DENIED);
    // The value does not exist, since the write above was refused; the answer is still about
    // rights, so they are checked before the lookup.
    EXPECT_EQ(compat::RegDeleteValue(reader, u"v"), ERROR_ACCESS_DENIED);
    // Four bytes are announced but no data is given.
    EXPECT_EQ(compat::RegSetValueEx(made, u"v", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);

    // A plain handle and not a Key, whose destructor would close it once more after the test has
    // done so.
    HKEY closed = nullptr;
    ASSERT_EQ(compat::RegOpenKeyEx(HKEY_CURRENT_USER, kBase, 0, KEY_READ, &closed), ERROR_SUCCESS);
    ASSERT_EQ(compat::RegCloseKey(closed), ERROR_SUCCESS);
    EXPECT_EQ(compat::RegCloseKey(closed), ERROR_INVALID_HANDLE);
    EXPECT_EQ(compat::RegQueryValueEx(closed, u"v", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(compat::RegQueryValueEx(nullptr, u"v", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
}

TEST(Registry, ReadsFromAStoreNotYetMadeFindNothingAndMakeNoFile)
{
    const fs::path root = fs::path(std::getenv("VERDIGO_ROOT"));
    const fs::path fresh = root / "not-yet-made";
    fs::create_directories(fresh);
    // A fresh root, so that no store written by another test is found there.
    compat::setSuiteRoot(fresh.c_str());
    const fs::path store = compat::registryStorePath();

    Key missing;
    EXPECT_EQ(open(HKEY_CURRENT_USER, kBase, missing, KEY_READ), ERROR_FILE_NOT_FOUND);
    // Even the top part of the path is absent, not just the last one.
    EXPECT_EQ(open(HKEY_CURRENT_USER, u"Software", missing, KEY_READ), ERROR_FILE_NOT_FOUND);
    // symlink_status does not follow links, so a dangling link at this path would count as
    // existing too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(store))) << "a read leaves no store behind";

    // The first write makes the store; the same read then finds the key.
    Key made;
    ASSERT_EQ(create(HKEY_CURRENT_USER, kBase, made), ERROR_SUCCESS);
    ASSERT_EQ(set(made, u"v", REG_DWORD, {7, 0, 0, 0}), ERROR_SUCCESS);
    EXPECT_TRUE(fs::is_regular_file(store));
    Key found;
    ASSERT_EQ(open(HKEY_CURRENT_USER, kBase, found, KEY_READ), ERROR_SUCCESS);
    DWORD value = 0;
    DWORD size = sizeof value;
    EXPECT_EQ(
        compat::RegQueryValueEx(found, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    // Later tests expect the shared root.
    compat::setSuiteRoot(root.c_str());
}

TEST(Registry, StoreIsPrivateToTheUser)
{
    Key key;
    ASSERT_EQ(create(HKEY_CURRENT_USER, kBase, key), ERROR_SUCCESS);
    // The write makes sure the store exists before its mode is looked at.
    ASSERT_EQ(set(key, u"v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    struct stat st
    { };
    ASSERT_EQ(stat(compat::registryStorePath().c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: read and write for the owner,
    // nothing for others. The folder below also needs the owner's search bit, hence 0700.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(compat::registryStorePath().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Registry, DamagedStoreIsMovedAsideNotOverwritten)
{
    const fs::path store = compat::registryStorePath();
    fs::create_directories(store.parent_path());
    // Lacks the header SQLite expects at the start of a file, so this is no database at all, and
    // it is put there before the first registry call.
    const std::string garbage(4096, 'G');
    std::ofstream(store, std::ios::binary) << garbage;

    Key key;
    // The caller sees plain success: the bad file is set aside within the call and a new store
    // takes its place.
    ASSERT_EQ(create(HKEY_CURRENT_USER, kBase, key), ERROR_SUCCESS);
    ASSERT_EQ(set(key, u"v", REG_DWORD, {5, 0, 0, 0}), ERROR_SUCCESS);

    int asideFiles = 0;
    for (const auto& entry : fs::directory_iterator(store.parent_path())) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("registry.db.damaged-") && !name.ends_with("-wal") && !name.ends_with("-shm")) {
            ++asideFiles;
            std::ifstream in(entry.path(), std::ios::binary);
            // The extra parentheses keep this from being read as a function declaration.
            std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(kept, garbage);
        }
    }
    // Exactly one file: the garbage is moved once, and the second write does not set the new store
    // aside.
    EXPECT_EQ(asideFiles, 1);
}
