// The local store on disk: "Contacts.pbf" and its previous copies
// "Backup.pbf" (the last), "Backup-1.pbf" and "Backup-2.pbf" in the store
// folder. A store that cannot be read is moved
// aside (never overwritten by the next save); saves go through a temporary
// file that is synced and renamed. Any thread, one caller per folder.
#pragma once

#include "rolodeck_export.h"

#include "modules/Rolodeck/store/ContactStore.h"

#include <filesystem>
#include <string>

namespace rolodeck {

class ROLODECK_EXPORT ContactStoreFile
{
public:
    enum class LoadKind {
        Missing, // no store yet: an empty book
        Loaded,
        MovedAside, // unreadable; moved to movedTo, what was read before the damage kept
        Blocked, // unreadable and could not be moved: saves are refused
    };
    struct LoadOutcome
    {
        LoadKind kind = LoadKind::Missing;
        std::filesystem::path movedTo;
        std::string why;
    };

    explicit ContactStoreFile(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return m_folder; }
    std::filesystem::path storePath() const { return m_folder / "Contacts.pbf"; }
    std::filesystem::path backupPath() const { return m_folder / "Backup.pbf"; }
    // The older backups: 1 the one before Backup.pbf, then 2.
    std::filesystem::path olderBackupPath(int age) const;

    LoadOutcome Load(ContactList& contacts, AccountList& accounts, GroupList& groups);
    // Keeps the current store as the backup (best effort; the backups before
    // it move one place older, unless the store is the same as the backup),
    // then replaces the store. False with why when the folder or the store write failed,
    // the store is blocked by an earlier failed load, or there are more
    // contacts than a store may hold (the store is left as it was).
    bool Save(const AccountList& accounts, const GroupList& groups, const ContactList& contacts, std::string* why);

    bool blocked() const { return m_blocked; }

    // Reads a contacts file to import into the lists given (fresh ones: a
    // failed read leaves what it read so far in them). True only when the
    // whole file was read; withAccounts tells whether its version carries
    // accounts and groups. Never throws, out of memory included.
    static bool ReadImport(const std::filesystem::path& path, ContactList& contacts, AccountList& accounts,
        GroupList& groups, bool* withAccounts, std::string* why);

    // The whole file; false with why when it cannot be read.
    static bool ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::string* why);
    // Writes through a synced temporary file and a rename.
    static bool WriteWholeFile(
        const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::string* why);

private:
    std::filesystem::path m_folder;
    bool m_blocked = false;
};

} // namespace rolodeck
