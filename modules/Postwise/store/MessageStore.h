// The message store "MessageU.mgf" and its previous copy "BackupU.mgf": the
// byte form of the message list (MFC archive layout, version 0x05010103) and
// the files. A store that cannot be read whole, or of another version, is
// moved aside and reported, never saved over; saves go through a temporary
// file that is renamed. Any thread, one caller per folder.
#pragma once

#include "postwise_export.h"

#include "modules/Postwise/model/MessageModel.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace postwise {

class POSTWISE_EXPORT MessageStore
{
public:
    static constexpr std::uint32_t kVersion = 0x05010103;

    enum class Result { Ok, OtherVersion, Damaged };

    // Entries whose list flags are exactly "removed" are left out. Empty when
    // memory ran out.
    static std::vector<std::uint8_t> WriteStore(const MessageList& messages);
    // Replaces messages by the store's records. Damaged: the records read
    // before the damage are in messages. OtherVersion: messages untouched.
    static Result ReadStore(std::span<const std::uint8_t> bytes, MessageList& messages, std::string* why);
};

class POSTWISE_EXPORT MessageStoreFile
{
public:
    enum class LoadKind {
        Missing, // first run: no messages
        Loaded,
        MovedAside, // unreadable or of another version; kept at movedTo
        Blocked, // unreadable and could not be moved: saves are refused
    };
    struct LoadOutcome
    {
        LoadKind kind = LoadKind::Missing;
        std::filesystem::path movedTo;
        std::string why;
    };

    explicit MessageStoreFile(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return m_folder; }
    std::filesystem::path storePath() const { return m_folder / "MessageU.mgf"; }
    std::filesystem::path backupPath() const { return m_folder / "BackupU.mgf"; }

    LoadOutcome Load(MessageList& messages);
    // Copies the current store to the backup, then replaces the store. False
    // with why when the write failed or the store is blocked.
    bool Save(const MessageList& messages, std::string* why);
    bool blocked() const { return m_blocked; }

private:
    // The backup as the current store's records read and written again; a
    // link to the store when that is known to give the store's own bytes.
    void makeBackup();
    bool backupByLink() const;
    // Remembers the records of bytes, the store as read into read and
    // written again (record ends in ends, their hashes in hashes), as the
    // store this object knows.
    bool rememberReadBack(const MessageList& read, std::span<const std::uint8_t> bytes,
        const std::vector<std::size_t>& ends, const std::vector<std::uint64_t>& hashes);
    static bool fileHolds(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
    // False when the file is not of exactly size bytes.
    static bool readWhole(const std::filesystem::path& path, std::size_t size, std::vector<std::uint8_t>& bytes);
    // The file holds the store last written or read back (its header and
    // the hash of each record), every record of it known to read back to
    // itself.
    bool fileIsKnown(const std::filesystem::path& path) const;

    struct KnownRecord
    {
        std::uint64_t hash = 0;
        std::size_t end = 0;
        bool stable = false; // reads back to its own bytes
    };
    void setKnown(std::vector<KnownRecord> records, std::span<const std::uint8_t> bytes);
    void forgetKnown();

    std::filesystem::path m_folder;
    bool m_blocked = false;
    // The records of the store this object wrote, loaded or read back last, in
    // order, and its size: while the store is still those bytes and every
    // record reads back to itself, the store is its own backup and is linked
    // as the backup rather than read and written again.
    std::vector<KnownRecord> m_known;
    std::size_t m_knownSize = 0;
    bool m_knownStable = false; // every record of m_known is stable
};

} // namespace postwise
