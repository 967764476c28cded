#include "modules/Rolodeck/store/ContactStoreFile.h"

#include "compat/win/AtomicFile.h"
#include "compat/win/Bytes.h"
#include "compat/win/Paths.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace rolodeck {

ContactStoreFile::ContactStoreFile(fs::path folder)
    : m_folder(std::move(folder))
{ }

namespace {

// Opens a regular file for reading and tells its size.
bool openToRead(const fs::path& path, std::ifstream& in, std::uint64_t& size, std::string* why)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        if (why)
            *why = path.string() + " is not a regular file";
        return false;
    }
    in.open(path, std::ios::binary);
    if (!in) {
        if (why)
            *why = "cannot open " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    in.seekg(0, std::ios::beg);
    if (end < 0 || !in) {
        if (why)
            *why = "cannot size " + path.string();
        return false;
    }
    size = static_cast<std::uint64_t>(end);
    return true;
}

} // namespace

bool ContactStoreFile::ReadWholeFile(const fs::path& path, std::vector<std::uint8_t>& bytes, std::string* why)
{
    std::ifstream in;
    std::uint64_t size = 0;
    if (!openToRead(path, in, size, why))
        return false;
    bytes.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        if (why)
            *why = "cannot read " + path.string();
        return false;
    }
    return true;
}

bool ContactStoreFile::WriteWholeFile(const fs::path& path, std::span<const std::uint8_t> bytes, std::string* why)
{
    return compat::replaceFileContents(path, bytes, why);
}

namespace {

// True when both files hold the same bytes; false when either cannot be read.
bool sameStoreBytes(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    if (fs::equivalent(a, b, ec))
        return true;
    const auto size = fs::file_size(a, ec);
    if (ec || fs::file_size(b, ec) != size || ec)
        return false;
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    if (!first || !second)
        return false;
    constexpr std::size_t kChunk = 16 * 1024;
    char x[kChunk];
    char y[kChunk];
    for (;;) {
        first.read(x, kChunk);
        second.read(y, kChunk);
        const auto n = first.gcount();
        if (n != second.gcount() || std::memcmp(x, y, std::size_t(n)) != 0)
            return false;
        if (n < std::streamsize(kChunk))
            return first.eof() && second.eof();
    }
}

// Makes backup hold the store's current bytes. The store is only ever
// replaced by a rename, never written in place, so the backup can be a
// second name of the store's file: nothing copied, nothing to sync (the
// store's own save syncs the folder). A store reached through a symbolic
// link, or a folder that refuses links, gets a copy.
void keepAsBackup(const fs::path& store, const fs::path& backup)
{
    std::error_code ec;
    if (fs::equivalent(store, backup, ec))
        return;
    fs::path link = backup;
    link += ".link";
    fs::remove(link, ec);
    bool linked = false;
    if (!fs::is_symlink(store, ec) && !ec) {
        fs::create_hard_link(store, link, ec);
        linked = !ec;
    }
    if (linked) {
        fs::rename(link, backup, ec);
        if (!ec)
            return;
        fs::remove(link, ec);
    }
    std::vector<std::uint8_t> previous;
    if (ContactStoreFile::ReadWholeFile(store, previous, nullptr))
        ContactStoreFile::WriteWholeFile(backup, previous, nullptr);
}

// Reads a store file through ReadStore; an allocation failure counts as
// damage, so it is reported and the file moved aside rather than ending the
// program at every start.
ContactStore::Result readStoreFile(const fs::path& path, ContactList& contacts, AccountList& accounts,
    GroupList& groups, std::uint32_t* version, std::string* why)
{
    try {
        std::ifstream in;
        std::uint64_t size = 0;
        if (!openToRead(path, in, size, why))
            return ContactStore::Result::Damaged;
        if (version && size >= 4) {
            unsigned char head[4] = {};
            in.read(reinterpret_cast<char*>(head), 4);
            *version = compat::getLe32(head);
            in.seekg(0, std::ios::beg);
        }
        // Read through a window: the file is never held whole beside the records made from it.
        return ContactStore::ReadStore(in, size, contacts, accounts, groups, why);
    } catch (const std::bad_alloc&) {
        if (why)
            *why = "not enough memory to read " + path.string();
        return ContactStore::Result::Damaged;
    } catch (const std::length_error&) {
        if (why)
            *why = "not enough memory to read " + path.string();
        return ContactStore::Result::Damaged;
    }
}

} // namespace

bool ContactStoreFile::ReadImport(const fs::path& path, ContactList& contacts, AccountList& accounts, GroupList& groups,
    bool* withAccounts, std::string* why)
{
    std::uint32_t version = 0;
    const bool read = readStoreFile(path, contacts, accounts, groups, &version, why) == ContactStore::Result::Ok;
    if (withAccounts)
        *withAccounts = read && version == ContactStore::kVersion010B;
    return read;
}

fs::path ContactStoreFile::olderBackupPath(int age) const
{
    return m_folder / ("Backup-" + std::to_string(age) + ".pbf");
}

ContactStoreFile::LoadOutcome ContactStoreFile::Load(ContactList& contacts, AccountList& accounts, GroupList& groups)
{
    LoadOutcome outcome;
    std::error_code ec;
    compat::ensurePrivateFolder(m_folder);
    const auto path = storePath();
    if (!fs::exists(path, ec))
        return outcome;
    const ContactStore::Result result = readStoreFile(path, contacts, accounts, groups, nullptr, &outcome.why);
    if (result == ContactStore::Result::Ok) {
        outcome.kind = LoadKind::Loaded;
        return outcome;
    }
    outcome.movedTo = compat::moveFileAside(path, "damaged");
    if (outcome.movedTo.empty()) {
        // Never overwrite what could not be read and could not be kept.
        m_blocked = true;
        outcome.kind = LoadKind::Blocked;
    } else {
        outcome.kind = LoadKind::MovedAside;
    }
    return outcome;
}

bool ContactStoreFile::Save(
    const AccountList& accounts, const GroupList& groups, const ContactList& contacts, std::string* why)
{
    if (m_blocked) {
        if (why)
            *why = "the unreadable store " + storePath().string() + " is kept and not overwritten";
        return false;
    }
    // The next load would refuse it and move the store aside.
    if (contacts.size() > ContactStore::kMaxContacts) {
        if (why)
            *why = std::to_string(contacts.size()) + " contacts are more than a store may hold ("
                + std::to_string(ContactStore::kMaxContacts) + ")";
        return false;
    }
    std::error_code ec;
    if (!compat::ensurePrivateFolder(m_folder)) {
        if (why)
            *why = m_folder.string() + " cannot be made a folder of this user's alone (mode 0700)";
        return false;
    }
    const auto path = storePath();
    if (fs::is_regular_file(path, ec)) {
        // A backup that cannot be made does not stop the save: the store
        // itself is replaced whole or not at all. A save that changed
        // nothing keeps the older backups where they are.
        if (!sameStoreBytes(path, backupPath())) {
            fs::rename(olderBackupPath(1), olderBackupPath(2), ec);
            fs::rename(backupPath(), olderBackupPath(1), ec);
        }
        keepAsBackup(path, backupPath());
    }
    // Streamed into the temporary file: no copy of the whole store in memory.
    compat::AtomicFile file;
    const bool written = file.open(path)
        && ContactStore::WriteStore(
            accounts, groups, contacts, [&file](std::span<const std::uint8_t> run) { return file.write(run); })
        && file.commit();
    if (!written && why)
        *why = "cannot write " + path.string() + ": " + std::strerror(errno);
    return written;
}

} // namespace rolodeck
