/*
 * Keeps one phone's data in a folder: device facts, accounts, groups and contacts in an SQLite
 * database, files below a storage folder. open() prepares the folders, checks the database and
 * creates the tables before a caller gets an image. A contact is a row in contacts plus its fields
 * in contact_data, where seq ties together the rows the PC sees as one; addContact and
 * modifyContact write those numbers and contact() reads them back. New files get a temporary name
 * and are then moved into place, and resolveInside maps a phone path to one below the storage
 * folder.
 */
#include "agent/PhoneImage.h"

#include "agent/ImageFolder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace agent {

namespace {

// Run at every open, so each statement must do no harm to tables that exist. The foreign_keys
// setting belongs to the connection, not to the file; without it, deleting a contact would leave
// its contact_data rows behind. AUTOINCREMENT never gives out an id twice, so the handle of a
// deleted contact does not come back as another one's.
constexpr const char* kSchema = R"sql(
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS device (key TEXT PRIMARY KEY, value);
CREATE TABLE IF NOT EXISTS accounts (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, type TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS groups (id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_id INTEGER NOT NULL, flags INTEGER NOT NULL, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS contacts (id INTEGER PRIMARY KEY AUTOINCREMENT);
CREATE TABLE IF NOT EXISTS contact_data (id INTEGER PRIMARY KEY AUTOINCREMENT,
    contact_id INTEGER NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
    seq INTEGER NOT NULL, type INTEGER NOT NULL, flags INTEGER NOT NULL, data BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS contact_data_by_contact ON contact_data(contact_id, seq);
)sql";

// The kinds of field the PC writes back when it changes a contact. A row
// of any other kind is the phone's own: a change from the PC keeps it.
bool pcWritesKind(std::uint16_t type)
{
    // Both ends of a range belong to it: 0x0703 is the PC's, 0x0704 and 0x0705 fall in a gap and
    // stay the phone's. Adding a kind here makes modifyContact delete its stored rows whenever the
    // request does not carry them.
    static constexpr std::uint16_t kRanges[][2] = {{0x0700, 0x0703}, {0x0706, 0x0708}, {0x0710, 0x0710},
        {0x0720, 0x0720}, {0x0722, 0x0724}, {0x0800, 0x0800}, {0x0804, 0x0807}, {0x0901, 0x0901}, {0x0903, 0x0908},
        {0x0911, 0x0911}, {0x0913, 0x0918}, {0x0921, 0x0921}, {0x0923, 0x0928}, {0x0933, 0x0933}, {0x0935, 0x093A},
        {0x0A00, 0x0A00}, {0x0B02, 0x0B04}, {0x0B06, 0x0B06}, {0x0B0A, 0x0B0B}, {0x0B0D, 0x0B0F}, {0x0B15, 0x0B15},
        {0x0B19, 0x0B23}, {0x0C00, 0x0C08}, {0x0C0F, 0x0C0F}, {0x0D04, 0x0D06}, {0x2001, 0x2002}, {0x2015, 0x2015},
        {0xFE10, 0xFE18}, {0xFE20, 0xFE27}, {0xFE41, 0xFE41}, {0xFE50, 0xFE50}, {0xFE60, 0xFE60}};
    return std::any_of(std::begin(kRanges), std::end(kRanges),
        [type](const auto& range) { return type >= range[0] && type <= range[1]; });
}

// The place (seq) of each field to store: the elements a request sends
// with one data id are one data row (the parts of an address, a name or
// an organisation) and share a place; a photo and an element without an id
// have a place of their own.
std::vector<int> rowPlaces(const std::vector<ContactElement>& fields)
{
    // The result runs parallel to fields. Data ids 5, 5, 0, 7 give the places 0, 0, 1, 2.
    std::vector<int> places;
    std::map<std::uint32_t, int> placeOfId;
    int next = 0;
    for (const auto& field : fields) {
        if (field.dataId == 0 || field.type == kTypePhoto) {
            places.push_back(next++);
            continue;
        }
        // try_emplace leaves an id that is already there alone and returns its old place, so
        // fields of one id share a place even when others stand between them. next moves on only
        // for a new id.
        const auto [at, added] = placeOfId.try_emplace(field.dataId, next);
        places.push_back(at->second);
        if (added)
            ++next;
    }
    return places;
}

// Ties a key in the device table to the text member it fills. deviceInfo and setDeviceInfo both go
// through the one table, so the two directions cannot drift apart.
struct DeviceKey
{
    const char* key;
    std::string DeviceInfo::*text;
};

// These names are stored in existing databases: after a rename the old row matches nothing and its
// value is passed over on reading.
constexpr DeviceKey kTextKeys[] = {
    {"brand", &DeviceInfo::brand},
    {"manufacturer", &DeviceInfo::manufacturer},
    {"model", &DeviceInfo::model},
    {"system_version", &DeviceInfo::systemVersion},
    {"device_id", &DeviceInfo::deviceId},
    {"hardware", &DeviceInfo::hardware},
    {"build_number", &DeviceInfo::buildNumber},
    {"radio_version", &DeviceInfo::radioVersion},
    {"kernel_version", &DeviceInfo::kernelVersion},
    {"agent_version", &DeviceInfo::agentVersion},
};

} // namespace

// open() can give up before there is a database, so m_db must start out null, which sqlite3_close
// accepts. With a statement still unfinalized the close is refused and the connection stays open,
// so no statement may outlive the image.
PhoneImage::~PhoneImage()
{
    sqlite3_close(m_db);
}

// Returns an empty text for a sound database, otherwise up to five findings joined as "first;
// second", or SQLite's own message when the check could not run.
std::string PhoneImage::integrityCheck()
{
    // The full check: the quick one passes an index whose entries no longer
    // match its table, and lookups through it find contacts with no fields.
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA integrity_check(5)", -1, &statement, nullptr) != SQLITE_OK)
        return sqlite3_errmsg(m_db);
    std::string result;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        const std::string line = text ? text : "";
        if (line == "ok")
            continue;
        result += (result.empty() ? "" : "; ") + line;
    }
    // A check that broke off without a finding must not look like a sound database. The message is
    // fetched before the finalize, since later calls on the connection may replace it.
    if (rc != SQLITE_DONE && result.empty())
        result = sqlite3_errmsg(m_db);
    sqlite3_finalize(statement);
    return result;
}

// Returns null with the reason in error. Each early return destroys the half-built image, which
// also closes a database already opened.
std::unique_ptr<PhoneImage> PhoneImage::open(const fs::path& folder, std::string& error)
{
    std::unique_ptr<PhoneImage> image(new PhoneImage);
    std::error_code ec;
    image->m_storage = folder / "storage";
    image->m_temp = folder / "tmp";
    // Served only from folders of the user's own: through a planted link
    // or a shared folder another user would read and write the phone.
    if (!prepareImageFolder(folder, error))
        return nullptr;
    // Whatever an earlier run left in the temporary folder is thrown away, so nothing there
    // outlasts a restart. A folder that does not exist yet is no error for remove_all.
    fs::remove_all(image->m_temp, ec);
    if (ec || !preparePrivateFolder(image->m_temp, error)) {
        // Keeps the reason preparePrivateFolder gave, if any; ec speaks only when it left none.
        if (error.empty())
            error = "cannot prepare " + image->m_temp.string() + ": " + ec.message();
        return nullptr;
    }
    const fs::path db = folder / "phone.db";
    // SQLite refuses the file if its path leads through a symbolic link. Even a failed open
    // normally hands back a connection, which carries the message and still has to be closed; it
    // is null only when memory ran out.
    if (sqlite3_open_v2(
            db.c_str(), &image->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr)
        != SQLITE_OK) {
        error = "cannot open " + db.string() + ": " + (image->m_db ? sqlite3_errmsg(image->m_db) : "no memory");
        return nullptr;
    }
    // While another connection holds a lock, a statement retries for up to five seconds before it
    // fails as busy.
    sqlite3_busy_timeout(image->m_db, 5000);
    // A partly damaged image would answer some requests and fail others in
    // ways the PC cannot tell from an empty phone: refuse it whole.
    if (const std::string damage = image->integrityCheck(); !damage.empty()) {
        error = db.string() + " is damaged (" + damage
            + "); restore it from a copy or move it away to start an empty phone";
        return nullptr;
    }
    // Comes after the check, so nothing is written to a damaged file. A new, empty database passes
    // the check and gets its tables here.
    if (!image->exec(kSchema)) {
        error = "cannot set up " + db.string() + ": " + sqlite3_errmsg(image->m_db);
        return nullptr;
    }
    return image;
}

// Only makes up a name; no file is created. The counter is shared by every image of the process
// and is atomic, so threads never get the same name, and the process id keeps two processes apart.
fs::path PhoneImage::newTempPath() const
{
    static std::atomic<std::uint64_t> count{0};
    return m_temp / ("put-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
}

// Moves a finished file to its target, replacing what is there. The written file is gone
// afterwards even on failure, so a caller cannot retry with it.
bool PhoneImage::placeFile(const fs::path& written, const fs::path& target)
{
    std::error_code ec;
    fs::rename(written, target, ec);
    // A rename cannot cross file systems. The copy goes to a neighbour of the target first, such
    // as ".part-put-123-1", and is renamed from there, so the target never shows a half-copied
    // file.
    if (ec == std::errc::cross_device_link) {
        const fs::path beside = target.parent_path() / (".part-" + written.filename().string());
        fs::copy_file(written, beside, fs::copy_options::overwrite_existing, ec);
        if (!ec)
            fs::rename(beside, target, ec);
        std::error_code ignored;
        if (ec)
            fs::remove(beside, ignored);
    }
    std::error_code ignored;
    fs::remove(written, ignored);
    return !ec;
}

PhoneImage::Batch::Batch(PhoneImage& image)
{
    // A batch is the outer transaction or nothing: inside another it does not open.
    if (sqlite3_get_autocommit(image.m_db) != 0)
        m_transaction.emplace(image.m_db);
}

PhoneImage::Batch::~Batch() = default;

// False as well for a batch that did not open inside another transaction; its writes then stand or
// fall with the outer one.
bool PhoneImage::Batch::commit()
{
    return m_transaction && m_transaction->commit();
}

// Runs several statements from one text and stops at the first that fails; those before it keep
// their effect. The message is allocated by SQLite and must go back through sqlite3_free.
bool PhoneImage::exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "verdigo-agent: sql: %s\n", message ? message : "?");
    sqlite3_free(message);
    return false;
}

// Keys missing from the table leave the defaults of DeviceInfo, and unknown keys are ignored. A
// read that breaks off gives nullopt, not a half-filled record.
std::optional<DeviceInfo> PhoneImage::deviceInfo()
{
    Sql st(m_db, "SELECT key, value FROM device");
    if (!st.ok())
        return std::nullopt;
    DeviceInfo info;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        const std::string key = st.text(0);
        bool found = false;
        for (const auto& k : kTextKeys)
            if (key == k.key) {
                info.*k.text = st.text(1);
                found = true;
            }
        if (found)
            continue;
        // Numbers are stored as signed 64-bit values and cast back to the width of their member,
        // undoing what setDeviceInfo did. An unsigned value above the signed range is stored as
        // negative and comes back unchanged.
        const std::int64_t v = st.integer(1);
        if (key == "version_number")
            info.versionNumber = static_cast<std::uint16_t>(v);
        else if (key == "number2")
            info.number2 = static_cast<std::uint16_t>(v);
        else if (key == "version_code")
            info.versionCode = static_cast<std::uint32_t>(v);
        else if (key == "battery_level")
            info.batteryLevel = static_cast<int>(v);
        else if (key == "charging")
            info.charging = v != 0;
        else if (key == "signal_dbm")
            info.signalDbm = static_cast<int>(v);
        else if (key == "internal_total")
            info.internalTotal = static_cast<std::uint64_t>(v);
        else if (key == "external_state")
            info.externalState = static_cast<std::uint8_t>(v);
        else if (key == "external_total")
            info.externalTotal = static_cast<std::uint64_t>(v);
        else if (key == "external_free")
            info.externalFree = static_cast<std::uint64_t>(v);
        else if (key == "app_code")
            info.appCode = static_cast<std::uint64_t>(v);
        else if (key == "app_data")
            info.appData = static_cast<std::uint64_t>(v);
        else if (key == "app_cache")
            info.appCache = static_cast<std::uint64_t>(v);
        else if (key == "app_external")
            info.appExternal = static_cast<std::uint64_t>(v);
    }
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return info;
}

// All keys are written in one transaction, so either the whole record changes or none of it. After
// the first failed key, ok stays false and the rest are not tried.
bool PhoneImage::setDeviceInfo(const DeviceInfo& info)
{
    SqlTransaction tx(m_db);
    if (!tx.open())
        return false;
    // Generic because the value is text for some keys and a number for others; the value column
    // has no declared type and keeps either. REPLACE works on the primary key, so a key has one
    // row at most.
    auto put = [&](const char* key, auto value) {
        Sql one(m_db, "INSERT OR REPLACE INTO device (key, value) VALUES (?1, ?2)");
        one.bind(1, std::string_view(key));
        one.bind(2, value);
        return one.step() == SQLITE_DONE;
    };
    bool ok = true;
    for (const auto& k : kTextKeys)
        ok = ok && put(k.key, std::string_view(info.*k.text));
    // The braces compile only where the member fits a signed 64-bit number without loss; the
    // unsigned 64-bit members need the explicit cast.
    ok = ok && put("version_number", std::int64_t{info.versionNumber}) && put("number2", std::int64_t{info.number2})
        && put("version_code", std::int64_t{info.versionCode}) && put("battery_level", std::int64_t{info.batteryLevel})
        && put("charging", std::int64_t{info.charging}) && put("signal_dbm", std::int64_t{info.signalDbm})
        && put("internal_total", static_cast<std::int64_t>(info.internalTotal))
        && put("external_state", std::int64_t{info.externalState})
        && put("external_total", static_cast<std::int64_t>(info.externalTotal))
        && put("external_free", static_cast<std::int64_t>(info.externalFree))
        && put("app_code", static_cast<std::int64_t>(info.appCode))
        && put("app_data", static_cast<std::int64_t>(info.appData))
        && put("app_cache", static_cast<std::int64_t>(info.appCache))
        && put("app_external", static_cast<std::int64_t>(info.appExternal));
    return ok && tx.commit();
}

std::vector<Account> PhoneImage::accounts()
{
    std::vector<Account> out;
    Sql st(m_db, "SELECT id, name, type FROM accounts ORDER BY id");
    while (st.step() == SQLITE_ROW)
        out.push_back({static_cast<std::uint32_t>(st.integer(0)), st.text(1), st.text(2)});
    return out;
}

// An accountId of 0 asks for the groups of all accounts, which works because ids given out by the
// database start at 1.
std::vector<Group> PhoneImage::groups(std::uint32_t accountId)
{
    std::vector<Group> out;
    Sql st(m_db, "SELECT id, account_id, flags, name FROM groups WHERE ?1 = 0 OR account_id = ?1 ORDER BY id");
    st.bind(1, std::int64_t{accountId});
    while (st.step() == SQLITE_ROW)
        out.push_back({static_cast<std::uint32_t>(st.integer(0)), static_cast<std::uint32_t>(st.integer(1)),
            static_cast<std::uint16_t>(st.integer(2)), st.text(3)});
    return out;
}

std::optional<std::uint32_t> PhoneImage::addAccount(std::string_view name, std::string_view type)
{
    Sql st(m_db, "INSERT INTO accounts (name, type) VALUES (?1, ?2)");
    st.bind(1, name);
    st.bind(2, type);
    if (st.step() != SQLITE_DONE)
        return std::nullopt;
    // The last row id belongs to the connection, so it must be read before any other insert on it.
    return static_cast<std::uint32_t>(sqlite3_last_insert_rowid(m_db));
}

// The groups table has no foreign key to accounts: the insert does not check accountId, so the
// caller must pass one that exists.
std::optional<std::uint32_t> PhoneImage::addGroup(std::uint32_t accountId, std::uint16_t flags, std::string_view name)
{
    Sql st(m_db, "INSERT INTO groups (account_id, flags, name) VALUES (?1, ?2, ?3)");
    st.bind(1, std::int64_t{accountId});
    st.bind(2, std::int64_t{flags});
    st.bind(3, name);
    if (st.step() != SQLITE_DONE)
        return std::nullopt;
    return static_cast<std::uint32_t>(sqlite3_last_insert_rowid(m_db));
}

std::optional<std::vector<std::uint32_t>> PhoneImage::contactHandles()
{
    std::vector<std::uint32_t> out;
    Sql st(m_db, "SELECT id FROM contacts ORDER BY id");
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
        out.push_back(static_cast<std::uint32_t>(st.integer(0)));
    // Keeps a failed read apart from a phone without contacts, which returns an empty list.
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return out;
}

// A contact without any fields is still found and comes back with an empty list, since its
// existence is read from contacts alone.
std::optional<Contact> PhoneImage::contact(std::uint32_t handle)
{
    Sql exists(m_db, "SELECT 1 FROM contacts WHERE id = ?1");
    exists.bind(1, std::int64_t{handle});
    if (exists.step() != SQLITE_ROW)
        return std::nullopt;
    Contact contact;
    contact.handle = handle;
    // The order puts the rows of one place side by side with the lowest id first, which the loop
    // below relies on.
    Sql st(m_db, "SELECT id, type, flags, data, seq FROM contact_data WHERE contact_id = ?1 ORDER BY seq, id");
    st.bind(1, std::int64_t{handle});
    // The rows of one place are one data row to the PC: they all carry the
    // id of its first.
    std::optional<std::pair<std::int64_t, std::uint32_t>> row;
    // Rows with ids 10 and 11 in place 0 and 12 in place 1 come out with the ids 10, 10 and 12. A
    // photo keeps its own id and does not touch the remembered row, matching rowPlaces, which
    // gives it a place of its own.
    while (st.step() == SQLITE_ROW) {
        auto id = static_cast<std::uint32_t>(st.integer(0));
        const auto type = static_cast<std::uint16_t>(st.integer(1));
        const std::int64_t place = st.integer(4);
        if (type != kTypePhoto) {
            if (row && row->first == place)
                id = row->second;
            else
                row.emplace(place, id);
        }
        contact.fields.push_back({id, type, static_cast<std::uint16_t>(st.integer(2)), st.blob(3)});
    }
    return contact;
}

// Leaves the id to the database, so the stored row gets a fresh one whatever field.dataId says.
// Opens no transaction; the callers here run it inside theirs.
bool PhoneImage::insertField(std::uint32_t handle, int seq, const ContactElement& field)
{
    Sql st(m_db, "INSERT INTO contact_data (contact_id, seq, type, flags, data) VALUES (?1, ?2, ?3, ?4, ?5)");
    st.bind(1, std::int64_t{handle});
    st.bind(2, std::int64_t{seq});
    st.bind(3, std::int64_t{field.type});
    st.bind(4, std::int64_t{field.flags});
    st.bindBlob(5, field.data);
    return st.step() == SQLITE_DONE;
}

std::optional<std::uint32_t> PhoneImage::addContact(const std::vector<ContactElement>& fields)
{
    SqlTransaction tx(m_db);
    if (!tx.open())
        return std::nullopt;
    Sql st(m_db, "INSERT INTO contacts DEFAULT VALUES");
    if (st.step() != SQLITE_DONE)
        return std::nullopt;
    // Must be read before the fields go in, as each of their inserts changes the last row id.
    const auto handle = static_cast<std::uint32_t>(sqlite3_last_insert_rowid(m_db));
    const auto places = rowPlaces(fields);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // An empty photo on a new contact means no photo.
        if (fields[i].type == kTypePhoto && fields[i].data.empty())
            continue;
        if (!insertField(handle, places[i], fields[i]))
            return std::nullopt;
    }
    if (!tx.commit())
        return std::nullopt;
    return handle;
}

// Replaces the rows the PC owns and moves the phone's own behind them. Say rows 10 and 11 share
// place 0, row 12 is of a kind the PC never writes, and the request has two fields with data id
// 10. Rows 10 and 11 are deleted, the first field takes id 10 again, the second gets a new id in
// the same place 0, and row 12 moves to place 1.
WriteResult PhoneImage::modifyContact(std::uint32_t handle, const std::vector<ContactElement>& fields)
{
    SqlTransaction tx(m_db);
    if (!tx.open())
        return WriteResult::Failed;
    Sql exists(m_db, "SELECT 1 FROM contacts WHERE id = ?1");
    exists.bind(1, std::int64_t{handle});
    if (exists.step() != SQLITE_ROW)
        return WriteResult::NotFound;

    // The request carries every field of the kinds the PC writes, except
    // that the photo is sent only when it changed: an absent photo stays as
    // it is, and so does every row of a kind the PC never writes.
    bool photoSent = false;
    // An empty photo counts as sent, which is how a removal is told from a photo that did not
    // change.
    for (const auto& field : fields)
        photoSent = photoSent || field.type == kTypePhoto;
    // Serves twice: first as the rows to delete, then as the ids that may be used again.
    std::set<std::uint32_t> ownIds;
    std::vector<std::uint32_t> keptRows; // in their order
    {
        Sql rows(m_db, "SELECT id, type FROM contact_data WHERE contact_id = ?1 ORDER BY seq, id");
        rows.bind(1, std::int64_t{handle});
        int rc;
        // The rows are sorted into the two lists completely before the first delete, so the table
        // does not change under the running query.
        while ((rc = rows.step()) == SQLITE_ROW) {
            const auto id = static_cast<std::uint32_t>(rows.integer(0));
            const auto type = static_cast<std::uint16_t>(rows.integer(1));
            if (!pcWritesKind(type) || (type == kTypePhoto && !photoSent))
                keptRows.push_back(id);
            else
                ownIds.insert(id);
        }
        if (rc != SQLITE_DONE)
            return WriteResult::Failed;
    }
    // The old rows must go first: their ids are primary keys and could not be inserted again while
    // they exist.
    for (const std::uint32_t id : ownIds) {
        Sql clear(m_db, "DELETE FROM contact_data WHERE id = ?1");
        clear.bind(1, std::int64_t{id});
        if (clear.step() != SQLITE_DONE)
            return WriteResult::Failed;
    }

    const auto places = rowPlaces(fields);
    // One past the highest place used so far, where the kept rows will start. A removed photo
    // still counts and leaves a gap, which does no harm as only the order of places matters.
    int after = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& field = fields[i];
        after = std::max(after, places[i] + 1);
        if (field.type == kTypePhoto && field.data.empty())
            continue; // the photo was removed
        // Keep the data id the PC knows when it was this contact's own and
        // is free again (the first field of a data row takes it).
        bool kept = false;
        // erase returns 1 only for the first field with an id, so a second one falls through to
        // insertField. An id of 0 or one of another contact is never in the set and cannot be
        // taken over. New ids are higher than all earlier ones, so the reused id stays the lowest
        // of its place, the one contact() reports.
        if (ownIds.erase(field.dataId) == 1) {
            Sql reuse(m_db,
                "INSERT INTO contact_data (id, contact_id, seq, type, flags, data) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
            reuse.bind(1, std::int64_t{field.dataId});
            reuse.bind(2, std::int64_t{handle});
            reuse.bind(3, std::int64_t{places[i]});
            reuse.bind(4, std::int64_t{field.type});
            reuse.bind(5, std::int64_t{field.flags});
            reuse.bindBlob(6, field.data);
            kept = reuse.step() == SQLITE_DONE;
        }
        if (!kept && !insertField(handle, places[i], field))
            return WriteResult::Failed;
    }
    // The rows that stayed follow the written ones, each in a place of its own.
    for (const std::uint32_t id : keptRows) {
        Sql move(m_db, "UPDATE contact_data SET seq = ?1 WHERE id = ?2");
        // With fields in places 0, 0 and 1, the kept rows get 2, 3 and so on.
        move.bind(1, std::int64_t{after++});
        move.bind(2, std::int64_t{id});
        if (move.step() != SQLITE_DONE)
            return WriteResult::Failed;
    }
    return tx.commit() ? WriteResult::Ok : WriteResult::Failed;
}

WriteResult PhoneImage::deleteContact(std::uint32_t handle)
{
    SqlTransaction tx(m_db);
    if (!tx.open())
        return WriteResult::Failed;
    // The field rows go with the contact through ON DELETE CASCADE.
    Sql st(m_db, "DELETE FROM contacts WHERE id = ?1");
    st.bind(1, std::int64_t{handle});
    if (st.step() != SQLITE_DONE)
        return WriteResult::Failed;
    // Counts only the rows deleted from contacts, not the cascaded ones, so zero means there was
    // no such contact.
    if (sqlite3_changes(m_db) == 0)
        return WriteResult::NotFound;
    return tx.commit() ? WriteResult::Ok : WriteResult::Failed;
}

// Both limits keep the unsigned arithmetic from wrapping: with a total of 100, apps of 150 and
// files of 10, apps counts as 100, used is 110 and the result is 0.
std::uint64_t PhoneImage::internalFree(const DeviceInfo& info) const
{
    const std::uint64_t apps = info.appCode + info.appData + info.appCache;
    const std::uint64_t used = storageUsed() + std::min(apps, info.internalTotal);
    return info.internalTotal - std::min(info.internalTotal, used);
}

// Walks the storage folder on the first call and answers from m_used afterwards. The lock is held
// during the walk, so threads that ask meanwhile wait for its result and do not start their own.
std::uint64_t PhoneImage::storageUsed() const
{
    std::lock_guard<std::mutex> guard(m_usedLock);
    if (m_used)
        return *m_used;
    std::uint64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(m_storage, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code, so a file that vanishes during the walk is skipped without ending
        // it.
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            const auto size = it->file_size(sizeError);
            if (!sizeError)
                total += size;
        }
    }
    m_used = total;
    return total;
}

// Does nothing before the first count, since that walk will see the files as they are. Removing
// more than is counted stops at zero: 100 used, 120 removed and 30 added give 30.
void PhoneImage::storageChanged(std::uint64_t removed, std::uint64_t added)
{
    std::lock_guard<std::mutex> guard(m_usedLock);
    if (m_used)
        m_used = *m_used - std::min(*m_used, removed) + added;
}

// Makes the next storageUsed walk the folder again, for changes whose sizes are not at hand.
void PhoneImage::forgetStorageUsed()
{
    std::lock_guard<std::mutex> guard(m_usedLock);
    m_used.reset();
}

namespace {

// openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS: the kernel walks the
// path from folder and refuses any step out of it and any link. On a kernel
// without openat2, the same walk by hand, one component at a time.
int openBeneath(int folder, const std::string& relative)
{
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
    // Only a missing or forbidden openat2 leads to the walk by hand; any other failure is the
    // answer, and its errno goes to the caller.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
        return static_cast<int>(fd);
    // A duplicate, because the loop closes each folder it leaves and the caller's descriptor must
    // stay open. The walk has no check for ".." of its own and relies on resolveInside having
    // refused it.
    int at = ::dup(folder);
    std::string_view rest = relative;
    while (at >= 0 && !rest.empty()) {
        const auto slash = rest.find('/');
        const std::string part(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // O_PATH with O_NOFOLLOW opens a link itself and does not fail on it, so the file type has
        // to be checked below.
        const int next = ::openat(at, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        // close may change errno, and resolveInside needs it to tell a missing name from a refused
        // one.
        const int saved = errno;
        ::close(at);
        struct stat st
        { };
        if (next >= 0 && ::fstat(next, &st) == 0 && S_ISLNK(st.st_mode)) {
            ::close(next);
            errno = ELOOP;
            return -1;
        }
        errno = saved;
        at = next;
    }
    return at;
}

// The storage folder as first resolved by this thread: its descriptor, its
// path then, and what it was, so that a folder swapped since is noticed.
struct Anchor
{
    // The root as the caller gave it, compared on each call; base is the same folder with all
    // links resolved.
    fs::path root;
    fs::path base;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;

    ~Anchor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// Returns nullopt for a path that is malformed or leaves the folder. One leading slash is dropped,
// so "/a/b" and "a/b" are the same; "", "/", "a/" and "a//b" all hold an empty part and are
// refused, so the storage folder itself cannot be named. The result need not exist yet.
std::optional<fs::path> resolveInside(const fs::path& root, std::string_view phonePath)
{
    std::string_view rest = phonePath;
    if (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    std::vector<std::string> parts;
    while (true) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..")
            return std::nullopt;
        // Compared as unsigned, since the bytes of non-ASCII names would be negative in a signed
        // char and be taken for control characters.
        for (const char c : part)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\')
                return std::nullopt;
        parts.emplace_back(part);
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    // One descriptor of the storage folder per thread, opened once: paths
    // are walked from it, so a folder above it renamed or replaced after the
    // start never changes where they land.
    thread_local Anchor anchor;
    if (anchor.fd < 0 || anchor.root != root) {
        std::error_code ec;
        fs::path base = fs::canonical(root, ec);
        if (ec)
            return std::nullopt;
        const int fd = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat st
        { };
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            if (fd >= 0)
                ::close(fd);
            return std::nullopt;
        }
        // The old descriptor is given up only after the new one is open, so a failure leaves the
        // anchor as it was.
        if (anchor.fd >= 0)
            ::close(anchor.fd);
        anchor.fd = fd;
        anchor.root = root;
        anchor.base = std::move(base);
        anchor.device = st.st_dev;
        anchor.inode = st.st_ino;
    }
    // The folder at the path must still be the one the descriptor holds.
    struct stat now
    { };
    // A replaced folder is refused and not anchored afresh.
    if (::stat(anchor.base.c_str(), &now) != 0 || now.st_dev != anchor.device || now.st_ino != anchor.inode)
        return std::nullopt;
    // The longest part of the path that exists must be reached without a
    // link or a step out; the rest is made later under it.
    fs::path resolved = anchor.base;
    // Tries the whole path first and then drops parts from the end. If only a exists, a/b/c and
    // a/b are missing and a ends the search; if nothing exists, the loop runs out and the path
    // lies directly under the storage folder.
    for (std::size_t known = parts.size(); known > 0; --known) {
        std::string relative;
        for (std::size_t i = 0; i < known; ++i)
            relative += (i ? "/" : "") + parts[i];
        const int fd = openBeneath(anchor.fd, relative);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        // Only a missing name allows a shorter try. A link, or a file where a folder should be,
        // gives another error and refuses the path.
        if (errno != ENOENT)
            return std::nullopt;
    }
    for (const auto& part : parts)
        resolved /= part;
    return resolved;
}

} // namespace agent
