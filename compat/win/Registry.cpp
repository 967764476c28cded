/*
 * Implements the registry calls on top of the SQLite store. A call on a key takes the store mutex,
 * turns the handle into a row id with its rights, and runs its SQL inside Store::transact; results
 * are handed to the caller only after that has succeeded. Calls on an open key share inKey, while
 * opening, creating and deleting by path go through splitPath and walk. The set of live handles is
 * shared by all threads and guarded by the same mutex.
 */
#include "compat/win/Registry.h"

#include "compat/win/Paths.h"
#include "compat/win/RegistryStore.h"

#include <cstring>
#include <unordered_set>

namespace compat {

// An open key: the row it names, the rights it was opened with, and the store
// generation it belongs to (a handle never reaches into another root's store).
struct RegKey
{
    // The root has id 0 and no row of its own; other keys carry the id of their row in reg_keys.
    std::int64_t id = 0;
    REGSAM access = 0;
    // Goes stale as well when a damaged store is replaced, since each successful opening of a
    // store raises the counter.
    std::uint64_t generation = 0;
};

namespace {

using registry::Bytes;
using registry::makeName;
using registry::Store;

// Looking a pointer up here lets a call refuse an unknown handle without dereferencing it. Use it
// only with the store mutex held. The set is never destroyed, so calls made during static
// destruction still find it.
std::unordered_set<RegKey*>& liveHandles()
{
    static auto* handles = new std::unordered_set<RegKey*>;
    return *handles;
}

struct Resolved
{
    std::int64_t id = 0;
    REGSAM access = 0;
};

// Checks a handle under the store lock; the key row is checked inside the
// transaction, since another process may delete it.
LONG resolve(HKEY key, Resolved& out)
{
    if (key == HKEY_CURRENT_USER) {
        out = {0, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    if (!key || !liveHandles().count(key))
        return ERROR_INVALID_HANDLE;
    if (LONG rc = Store::instance().open())
        return rc;
    // open may just have switched to another store and raised the generation, so the comparison
    // must come after it: a handle made under generation 1 is refused once 2 is current.
    if (key->generation != Store::instance().generation())
        return ERROR_INVALID_HANDLE;
    out = {key->id, key->access};
    return ERROR_SUCCESS;
}

// Building a string_view from a null pointer is undefined behaviour, so null is read as empty
// text.
std::u16string_view view(const char16_t* text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

// Splits a backslash path into its names; a trailing backslash is allowed.
LONG splitPath(const char16_t* path, std::vector<std::u16string_view>& parts)
{
    // A path of A, B and a trailing backslash gives A and B; a lone backslash gives no names, just
    // like an empty path. The parts are views into path, so the caller's text must outlive them.
    std::u16string_view rest = view(path);
    if (!rest.empty() && rest.back() == u'\\')
        rest.remove_suffix(1);
    while (!rest.empty()) {
        std::size_t cut = rest.find(u'\\');
        std::u16string_view part = rest.substr(0, cut);
        if (part.empty())
            return ERROR_BAD_PATHNAME;
        if (part.size() > kRegMaxKeyName)
            return ERROR_INVALID_PARAMETER;
        parts.push_back(part);
        if (cut == std::u16string_view::npos)
            break;
        rest.remove_prefix(cut + 1);
        // Reached by "A" followed by two backslashes: one was taken off above, and the other
        // leaves nothing after A.
        if (rest.empty())
            return ERROR_BAD_PATHNAME;
    }
    return ERROR_SUCCESS;
}

// Walks parts from id; creates missing keys when create is set.
LONG walk(std::int64_t id, const std::vector<std::u16string_view>& parts, bool create, std::int64_t& out,
    bool* created = nullptr)
{
    Store& store = Store::instance();
    // Without this check a deleted start key would look like a key without children, and create
    // would add rows below a parent that is gone.
    if (!store.keyExists(id))
        return ERROR_KEY_DELETED;
    for (std::u16string_view part : parts) {
        auto name = makeName(part);
        if (auto child = store.childKey(id, name.fold)) {
            id = *child;
            continue;
        }
        if (!create)
            return ERROR_FILE_NOT_FOUND;
        // Each new id becomes the parent of the next name. With only A present, A\B\C adds B below
        // A and then C below B, and created is set although A was found.
        id = store.addKey(id, name);
        if (created)
            *created = true;
    }
    out = id;
    return ERROR_SUCCESS;
}

// Needs the store mutex held. The handle belongs to the caller until RegCloseKey.
LONG newHandle(std::int64_t id, REGSAM access, PHKEY result)
{
    auto* handle = new RegKey{id, access, Store::instance().generation()};
    liveHandles().insert(handle);
    *result = handle;
    return ERROR_SUCCESS;
}

LONG copyName(const std::u16string& text, char16_t* buffer, DWORD* length)
{
    if (!length)
        return ERROR_INVALID_PARAMETER;
    // The length coming in counts the terminator and the length going out does not: a name of 5
    // units needs a buffer of 6. After ERROR_MORE_DATA *length is 5, so a retry must add one.
    if (!buffer || *length <= text.size()) {
        *length = DWORD(text.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
    buffer[text.size()] = 0;
    *length = DWORD(text.size());
    return ERROR_SUCCESS;
}

// Win32 rules for handing out a value's bytes.
LONG copyData(const Bytes& bytes, BYTE* data, DWORD* size)
{
    // With both pointers null, the call only tells whether the value exists.
    if (!size)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD needed = DWORD(bytes.size());
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data && needed)
        std::memcpy(data, bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG openOrCreate(HKEY parent, const char16_t* subKey, REGSAM access, PHKEY result, bool create, DWORD* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::u16string_view> parts;
    if (LONG rc = splitPath(subKey, parts))
        return rc;
    std::lock_guard lock(Store::instance().mutex());
    // Opening the store would create its file. A lookup by name in a store that does not exist yet
    // is answered here, so merely reading leaves no database behind.
    if (!create && parent == HKEY_CURRENT_USER && !parts.empty() && Store::instance().absent())
        return ERROR_FILE_NOT_FOUND;
    Resolved from;
    if (LONG rc = resolve(parent, from))
        return rc;
    // The right is required even when the whole path turns out to exist. An empty path creates
    // nothing and needs none.
    if (create && !parts.empty() && !(from.access & KEY_CREATE_SUB_KEY))
        return ERROR_ACCESS_DENIED;
    std::int64_t id = 0;
    bool created = false;
    LONG rc = Store::instance().transact(create, [&]() -> LONG {
        // Reset at the start, so that a body run again does not report a key that an earlier,
        // rolled-back run had added.
        created = false;
        return walk(from.id, parts, create, id, &created);
    });
    if (rc)
        return rc;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    // The handle is made only after the transaction succeeded, so a failed call leaves no entry in
    // the live set. It carries the rights asked for in this call, not those of the parent handle.
    return newHandle(id, access, result);
}

// The frame of a call on an open key: the handle checked under the store
// lock, the rights the call needs (0 for none), then body(store, id) in a
// transaction once the key row is known to be there.
template<typename Body>
LONG inKey(HKEY key, REGSAM needed, bool write, Body body)
{
    std::lock_guard lock(Store::instance().mutex());
    Resolved at;
    if (LONG rc = resolve(key, at))
        return rc;
    // One common bit is enough. The callers here pass a single right or 0.
    if (needed && !(at.access & needed))
        return ERROR_ACCESS_DENIED;
    return Store::instance().transact(write, [&]() -> LONG {
        Store& store = Store::instance();
        if (!store.keyExists(at.id))
            return ERROR_KEY_DELETED;
        return body(store, at.id);
    });
}

} // namespace

LONG RegOpenKeyEx(HKEY parent, const char16_t* subKey, DWORD, REGSAM access, PHKEY result)
{
    return openOrCreate(parent, subKey, access, result, false, nullptr);
}

LONG RegCreateKeyEx(HKEY parent, const char16_t* subKey, DWORD, char16_t*, DWORD, REGSAM access, const void*,
    PHKEY result, DWORD* disposition)
{
    return openOrCreate(parent, subKey, access, result, true, disposition);
}

LONG RegCloseKey(HKEY key)
{
    if (key == HKEY_CURRENT_USER)
        return ERROR_SUCCESS;
    std::lock_guard lock(Store::instance().mutex());
    // erase tells whether the handle was live, so an unknown pointer never reaches delete. The
    // generation is not compared, which lets handles of an earlier store still be closed.
    if (!key || liveHandles().erase(key) == 0)
        return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY key)
{
    return inKey(key, 0, false, [](Store&, std::int64_t) -> LONG { return ERROR_SUCCESS; });
}

LONG RegSetValueEx(HKEY key, const char16_t* name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    // Null data with size 0 is accepted and stores an empty value.
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    if (view(name).size() > kRegMaxValueName)
        return ERROR_INVALID_PARAMETER;
    auto valueName = makeName(view(name));
    return inKey(key, KEY_SET_VALUE, true, [&](Store& store, std::int64_t id) -> LONG {
        // An overwritten value keeps its place in the enumeration order.
        auto st = store.statement("INSERT INTO reg_values(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                                  "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
        // The update leaves the name column alone: writing "Path" and then "PATH" keeps one row,
        // still spelled "Path".
        st.bind(1, id).bind(2, valueName.exact).bind(3, valueName.fold).bind(4, std::int64_t(type));
        st.bind(5, data, size);
        st.step();
        return ERROR_SUCCESS;
    });
}

LONG RegQueryValueEx(HKEY key, const char16_t* name, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    auto valueName = makeName(view(name));
    DWORD foundType = 0;
    Bytes found;
    LONG rc = inKey(key, KEY_QUERY_VALUE, false, [&](Store& store, std::int64_t id) -> LONG {
        auto st = store.statement("SELECT type, data FROM reg_values WHERE key = ?1 AND fold = ?2");
        st.bind(1, id).bind(2, valueName.fold);
        if (!st.step())
            return ERROR_FILE_NOT_FOUND;
        foundType = DWORD(st.integer(0));
        found = st.bytes(1);
        return ERROR_SUCCESS;
    });
    if (rc)
        return rc;
    // Set before copyData runs, so the caller learns the type even when the buffer is too short.
    if (type)
        *type = foundType;
    return copyData(found, data, size);
}

LONG RegEnumKeyEx(
    HKEY key, DWORD index, char16_t* name, DWORD* nameLength, DWORD*, char16_t*, DWORD* classLength, void*)
{
    std::u16string found;
    LONG rc = inKey(key, KEY_ENUMERATE_SUB_KEYS, false, [&](Store& store, std::int64_t id) -> LONG {
        auto st = store.statement("SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2");
        // The index is a position in the list as it stands at this call. After deleting entry 0 of
        // A, B and C, index 0 is B, so a loop that deletes as it enumerates should stay at 0 or go
        // from the last entry down.
        st.bind(1, id).bind(2, std::int64_t(index));
        if (!st.step())
            return ERROR_NO_MORE_ITEMS;
        found = registry::nameText(st.bytes(0));
        return ERROR_SUCCESS;
    });
    if (rc)
        return rc;
    if (classLength)
        *classLength = 0;
    return copyName(found, name, nameLength);
}

LONG RegEnumValue(
    HKEY key, DWORD index, char16_t* name, DWORD* nameLength, DWORD*, DWORD* type, BYTE* data, DWORD* dataLength)
{
    registry::ValueRow row;
    LONG rc = inKey(key, KEY_QUERY_VALUE, false, [&](Store& store, std::int64_t id) -> LONG {
        auto st = store.statement("SELECT name, type, data FROM reg_values WHERE key = ?1 ORDER BY id "
                                  "LIMIT 1 OFFSET ?2");
        st.bind(1, id).bind(2, std::int64_t(index));
        if (!st.step())
            return ERROR_NO_MORE_ITEMS;
        row.name = registry::nameText(st.bytes(0));
        row.type = DWORD(st.integer(1));
        row.data = st.bytes(2);
        return ERROR_SUCCESS;
    });
    if (rc)
        return rc;
    // A name that does not fit ends the call before type and data are written. When only the data
    // buffer is short, *nameLength already holds the name's length, so set it back to the buffer
    // size before trying again.
    if (LONG nameRc = copyName(row.name, name, nameLength))
        return nameRc;
    if (type)
        *type = row.type;
    return copyData(row.data, data, dataLength);
}

LONG RegQueryInfoKey(HKEY key, char16_t*, DWORD* classLength, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLength,
    DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength, DWORD* securityDescriptor,
    void*)
{
    DWORD keyCount = 0, keyNameMax = 0, valueCount = 0, valueNameMax = 0, valueMax = 0;
    LONG rc = inKey(key, KEY_QUERY_VALUE, false, [&](Store& store, std::int64_t id) -> LONG {
        keyCount = keyNameMax = valueCount = valueNameMax = valueMax = 0;
        {
            auto st
                = store.statement("SELECT count(*), coalesce(max(length(name)), 0) FROM reg_keys WHERE parent = ?1");
            st.bind(1, id);
            if (st.step()) {
                keyCount = DWORD(st.integer(0));
                // SQLite's length counts the bytes of a blob, and a unit takes two: "Run" is 6
                // bytes and reports 3. The maximum over no rows is NULL, which coalesce turns into
                // 0.
                keyNameMax = DWORD(st.integer(1) / 2);
            }
        }
        auto st = store.statement("SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0) "
                                  "FROM reg_values WHERE key = ?1");
        st.bind(1, id);
        if (st.step()) {
            valueCount = DWORD(st.integer(0));
            valueNameMax = DWORD(st.integer(1) / 2);
            valueMax = DWORD(st.integer(2));
        }
        return ERROR_SUCCESS;
    });
    if (rc)
        return rc;
    for (auto [out, value] : {std::pair{subKeys, keyCount}, {maxSubKeyLength, keyNameMax}, {values, valueCount},
             {maxValueNameLength, valueNameMax}, {maxValueLength, valueMax}, {classLength, DWORD(0)},
             {maxClassLength, DWORD(0)}, {securityDescriptor, DWORD(0)}}) {
        if (out)
            *out = value;
    }
    return ERROR_SUCCESS;
}

namespace {

LONG deleteBelow(HKEY key, const char16_t* subKey, bool tree)
{
    std::vector<std::u16string_view> parts;
    if (LONG rc = splitPath(subKey, parts))
        return rc;
    // Only a tree delete reads an empty path as the key itself; a plain delete has to name a
    // subkey.
    if (!tree && parts.empty())
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(Store::instance().mutex());
    Resolved at;
    if (LONG rc = resolve(key, at))
        return rc;
    // Without a subkey path it is the handle's own key that loses its values, so the handle must
    // have the right to change them.
    if (parts.empty() && !(at.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    return Store::instance().transact(true, [&]() -> LONG {
        Store& store = Store::instance();
        std::int64_t id = 0;
        if (LONG rc = walk(at.id, parts, false, id))
            return rc;
        auto ids = store.subtree(id);
        // subtree lists the key itself too, so more than one id means that it has subkeys.
        if (!tree && ids.size() > 1)
            return ERROR_ACCESS_DENIED;
        // The root itself is never deleted, only emptied.
        store.deleteKeys(ids, parts.empty() || id == 0);
        return ERROR_SUCCESS;
    });
}

} // namespace

LONG RegDeleteKey(HKEY parent, const char16_t* subKey)
{
    return deleteBelow(parent, subKey, false);
}

LONG RegDeleteTree(HKEY key, const char16_t* subKey)
{
    return deleteBelow(key, subKey, true);
}

LONG RegDeleteValue(HKEY key, const char16_t* name)
{
    auto valueName = makeName(view(name));
    return inKey(key, KEY_SET_VALUE, true, [&](Store& store, std::int64_t id) -> LONG {
        auto st = store.statement("DELETE FROM reg_values WHERE key = ?1 AND fold = ?2 RETURNING id");
        st.bind(1, id).bind(2, valueName.fold);
        // RETURNING makes the first step yield a row when something was deleted, and UNIQUE(key,
        // fold) allows one at most. The loop then runs the statement to its end before the
        // transaction is closed.
        bool deleted = st.step();
        while (st.step()) { }
        return deleted ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

std::filesystem::path registryStorePath()
{
    // Must name the same file as Store::open and Store::absent. It is worked out on each call, so
    // it follows configFolder().
    return configFolder() / "registry.db";
}

} // namespace compat
