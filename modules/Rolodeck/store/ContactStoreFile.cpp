#include "modules/Rolodeck/store/ContactStoreFile.h"

#include "compat/win/AtomicFile.h"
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

bool ContactStoreFile::ReadWholeFile(const fs::path& path, std::vector<std::uint8_t>& bytes, std::string* why)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        if (why)
            *why = path.string() + " is not a regular file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (why)
            *why = "cannot open " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0) {
        if (why)
            *why = "cannot size " + path.string();
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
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

// Reads a store file through ReadStore; an allocation failure counts as
// damage, so it is reported and the file moved aside rather than ending the
// program at every start.
ContactStore::Result readStoreFile(const fs::path& path, ContactList& contacts, AccountList& accounts,
    GroupList& groups, std::uint32_t* version, std::string* why)
{
    try {
        std::vector<std::uint8_t> bytes;
        if (!ContactStoreFile::ReadWholeFile(path, bytes, why))
            return ContactStore::Result::Damaged;
        if (version && bytes.size() >= 4)
            *version = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16
                | std::uint32_t(bytes[3]) << 24;
        return ContactStore::ReadStore(bytes, contacts, accounts, groups, why);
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
    std::error_code ec;
    if (!compat::ensurePrivateFolder(m_folder)) {
        if (why)
            *why = m_folder.string() + " cannot be made a folder of this user's alone (mode 0700)";
        return false;
    }
    const auto path = storePath();
    if (fs::is_regular_file(path, ec)) {
        // A backup that cannot be made does not stop the save: the store
        // itself is replaced whole or not at all.
        std::vector<std::uint8_t> previous;
        std::vector<std::uint8_t> lastBackup;
        if (ReadWholeFile(path, previous, nullptr)) {
            // A save that changed nothing keeps the older backups where they are.
            if (!ReadWholeFile(backupPath(), lastBackup, nullptr) || lastBackup != previous) {
                fs::rename(olderBackupPath(1), olderBackupPath(2), ec);
                fs::rename(backupPath(), olderBackupPath(1), ec);
            }
            WriteWholeFile(backupPath(), previous, nullptr);
        }
    }
    const auto bytes = ContactStore::WriteStore(accounts, groups, contacts);
    return WriteWholeFile(path, bytes, why);
}

} // namespace rolodeck
