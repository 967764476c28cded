// The one object through which the wizard writes, checks and loads a backup
// file, and the spool file into which the backup gathers one module's
// records while the phone delivers them.
//
// A backup is written to a new file beside the target, synced once and
// renamed over the target only when every write succeeded: a failure or an
// abandoned run leaves an older backup of that name as it was. Backups are
// only ever opened read-only; checking one never creates it. One thread (the
// wizard's) per object.
#pragma once

#include "backup/format/BackupFormat.h"
#include "compat/win/MappedStore.h"
#include "compat/win/Mounts.h"
#include "compat/win/UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace safekeep {

inline constexpr char16_t kLoadFailedText[] = u"Unable to load up the backup file.";
inline constexpr char16_t kWriteFailedText[] = u"Failed to write to the file.";

// The path with ".mbk" appended unless it already ends so (any case).
std::filesystem::path withBackupExtension(const std::filesystem::path& path);

enum class TargetState { Usable, Missing, ReadOnly, Optical };

// Whether a backup can be written into folder (or, when it is missing, the
// folder that holds it): not on an optical disc, not on a read-only mount.
TargetState backupTargetState(const std::filesystem::path& folder, const std::vector<compat::MountEntry>& mounts);
TargetState backupTargetState(const std::filesystem::path& folder);

// Creates the folder of path when only that one level is missing. False when
// the folder is not there afterwards.
bool makeOneLevelFolder(const std::filesystem::path& path);

// The restore's picture writer: the bytes into a new "PBK<hex>.tmp" file in
// folder (the suite's temp folder when empty); its path, or empty (the field
// then keeps the stored name) when it cannot be written.
std::u16string writePictureFile(ByteSpan picture, const std::filesystem::path& folder = {});

class CSpoolFile
{
public:
    // folder: where spool files go (the suite's temp folder when empty).
    explicit CSpoolFile(std::filesystem::path folder = {});
    // Deletes the file.
    ~CSpoolFile();
    CSpoolFile(const CSpoolFile&) = delete;
    CSpoolFile& operator=(const CSpoolFile&) = delete;

    // A new unique file "MBK<hex>.tmp"; false when it cannot be made.
    bool Create();
    // Appends one record; false when the write failed (the file is then
    // failed for good). Not synced: the backup file is, once.
    bool Append(ByteSpan record);
    void Close();
    bool failed() const { return m_failed; }
    std::uint64_t size() const { return m_size; }
    std::uint32_t records() const { return m_records; }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_path;
    compat::UniqueFd m_fd;
    std::uint64_t m_size = 0;
    std::uint32_t m_records = 0;
    bool m_failed = false;
};

class CBackupFile
{
public:
    // The information record's time is now.
    CBackupFile();
    ~CBackupFile();
    CBackupFile(const CBackupFile&) = delete;
    CBackupFile& operator=(const CBackupFile&) = delete;

    BackupInfo& Info() { return m_info; }
    const BackupInfo& Info() const { return m_info; }
    const BackupHeader& Header() const { return m_header; }

    // ---- writing -----------------------------------------------------------
    // A module's records gathered in a closed spool file: contacts (0x20),
    // messages (0x80) or calendar (0x40). A spool of no records adds nothing.
    void SetSpool(std::uint8_t sectionTag, const CSpoolFile& spool);
    // A phone file or folder; a file's bytes are those of localFile.
    void AddFileEntry(const FileEntry& entry, const std::filesystem::path& localFile = {});
    void SetBookmarks(std::vector<BookmarkRecord> records);
    void SetAbandoned(bool abandoned) { m_abandoned = abandoned; }
    bool IsAbandoned() const { return m_abandoned; }
    // Whether any section would be written.
    bool HasContent() const;
    // The size the file will have.
    std::uint64_t PlannedSize() const;
    // Writes the whole file to target through a temporary file in its
    // folder (one missing folder level is created). False, with the target
    // untouched and why set, when anything failed or the run was abandoned.
    bool Write(const std::filesystem::path& target, std::string* why = nullptr);

    // ---- reading -----------------------------------------------------------
    // Header and information record of an existing file, read-only; false
    // unless the magic is right, the real size equals the header's and the
    // information record reads.
    bool Verify(const std::filesystem::path& path);
    // Maps the file read-only and parses it whole. The parsed file contents
    // and bookmarks point into the mapping, which lives with the object.
    // Storage roots and file records outside roots (when given) are dropped.
    ParseResult Parse(const std::filesystem::path& path, const std::vector<std::u16string>& roots = {},
        const PictureWriter& pictures = nullptr);
    const ParsedBackup& Parsed() const { return m_parsed; }
    // Forgets what was parsed and releases the mapping.
    void Close();
    ParsedBackup& Parsed() { return m_parsed; }

private:
    struct SpoolSection
    {
        std::uint8_t tag = 0;
        std::filesystem::path path;
        std::uint64_t size = 0;
    };
    struct PlannedFile
    {
        FileEntry entry;
        std::filesystem::path local;
        std::uint64_t size = 0;
    };

    void unmap();
    std::uint64_t filesSectionLength() const;

    BackupHeader m_header;
    BackupInfo m_info;
    std::vector<SpoolSection> m_spools;
    std::vector<PlannedFile> m_files;
    bool m_hasFiles = false;
    std::optional<std::vector<BookmarkRecord>> m_bookmarks;
    bool m_abandoned = false;

    compat::MappedStore m_store;
    void* m_view = nullptr;
    std::size_t m_viewSize = 0;
    ParsedBackup m_parsed;
};

} // namespace safekeep
