/*
 * Gathers the parts of a backup, works out the exact size before the first byte is written, and
 * streams everything to a temporary file that replaces the target at the end; reading maps a file
 * and hands it to parseBackup. SetSpool and AddFileEntry note only paths and sizes, so spools and
 * local files must stay in place until Write has copied them. PlannedSize and Write must cover the
 * same pieces, because the planned size goes into the header and is compared with the finished
 * file. Views in the parsed result last only until unmap.
 */
#include "backup/file/CBackupFile.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/AtomicFile.h"
#include "compat/win/Paths.h"
#include "sdk/CxLogMsg.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>

namespace fs = std::filesystem;

namespace safekeep {

namespace {

// Only A to Z are folded, so .MBK and .Mbk count too. A file named just .mbk has no extension by
// the rules of std::filesystem::path and does not count.
bool endsWithBackupExtension(const fs::path& path)
{
    std::string ext = path.extension().string();
    for (char& c : ext)
        c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    return ext == ".mbk";
}

void logLine(const char16_t* text)
{
    if (g_pDbgUI)
        g_pDbgUI->LogMsg(u"Safekeep: %s\n", text);
}

} // namespace

fs::path withBackupExtension(const fs::path& path)
{
    if (path.empty() || endsWithBackupExtension(path))
        return path;
    // Appending keeps what looks like another extension: a.b becomes a.b.mbk, where
    // replace_extension would give a.mbk.
    fs::path out = path;
    out += ".mbk";
    return out;
}

TargetState backupTargetState(const fs::path& folder, const std::vector<compat::MountEntry>& mounts)
{
    std::error_code error;
    // Resolves links in the part of the path that exists, so the mount points below are compared
    // with the real location.
    fs::path existing = fs::weakly_canonical(folder, error);
    if (error || existing.empty())
        return TargetState::Missing;
    // Climbs to the nearest folder that exists; the root has no relative part, which ends the loop
    // there.
    while (!fs::exists(existing, error) && existing.has_relative_path())
        existing = existing.parent_path();
    // The mount that holds it: the longest mount point it lies under.
    const compat::MountEntry* holder = nullptr;
    for (const compat::MountEntry& mount : mounts) {
        const fs::path point(mount.mountPoint);
        // Compares whole path parts, not characters: /mnt/usb holds /mnt/usb/backups but not
        // /mnt/usb2. The root / matches as well, which is why the longest point has to win.
        const auto [end, unused] = std::mismatch(point.begin(), point.end(), existing.begin(), existing.end());
        if (end == point.end() && (!holder || mount.mountPoint.size() > holder->mountPoint.size()))
            holder = &mount;
    }
    // Asked before the disk space, so a read-only disc is reported as Optical and not as ReadOnly.
    if (holder && compat::classifyMount(*holder) == compat::MountKind::CdRom)
        return TargetState::Optical;
    const auto space = compat::diskSpace(existing);
    if (!space)
        return TargetState::Missing;
    return space->readOnly ? TargetState::ReadOnly : TargetState::Usable;
}

TargetState backupTargetState(const fs::path& folder)
{
    return backupTargetState(folder, compat::readMounts());
}

bool makeOneLevelFolder(const fs::path& path)
{
    const fs::path folder = path.parent_path();
    if (folder.empty())
        return true;
    std::error_code error;
    if (fs::is_directory(folder, error))
        return true;
    // For /a/b/x.mbk the folder /a/b is made only when /a is already there.
    if (!fs::is_directory(folder.parent_path(), error))
        return false;
    fs::create_directory(folder, error);
    // Asks again instead of using the result of create_directory, which is also false when the
    // folder already existed, for instance because another program made it in the meantime.
    return fs::is_directory(folder, error);
}

std::u16string writePictureFile(ByteSpan picture, const fs::path& folder)
{
    compat::MadeTempFile made = compat::makeTempFile(folder.empty() ? compat::tempFolder() : folder, "PBK");
    if (!made)
        return {};
    if (!compat::writeAll(made.fd.get(), picture.data(), picture.size())) {
        made.fd.close();
        std::error_code error;
        fs::remove(made.path, error);
        return {};
    }
    return made.path.u16string();
}

// ---- CSpoolFile ----------------------------------------------------------------

CSpoolFile::CSpoolFile(fs::path folder)
    : m_folder(std::move(folder))
{ }

// The file goes with the object while CBackupFile holds only its path, so a spool must outlive the
// Write that copies it.
CSpoolFile::~CSpoolFile()
{
    m_fd.close();
    if (!m_path.empty()) {
        std::error_code error;
        fs::remove(m_path, error);
    }
}

bool CSpoolFile::Create()
{
    compat::MadeTempFile made = compat::makeTempFile(m_folder.empty() ? compat::tempFolder() : m_folder, "MBK");
    if (!made)
        return false;
    m_path = std::move(made.path);
    m_fd = std::move(made.fd);
    m_size = 0;
    m_records = 0;
    m_failed = false;
    return true;
}

bool CSpoolFile::Append(ByteSpan record)
{
    if (m_failed || !m_fd)
        return false;
    if (!compat::writeAll(m_fd.get(), record.data(), record.size())) {
        // Part of the record may already be in the file, and a record appended after it could not
        // be found by the reader. Neither the size nor the count includes the failed one.
        m_failed = true;
        return false;
    }
    m_size += record.size();
    ++m_records;
    return true;
}

void CSpoolFile::Close()
{
    m_fd.close();
}

// ---- CBackupFile: writing -------------------------------------------------------

CBackupFile::CBackupFile()
{
    m_info.time = static_cast<std::uint32_t>(std::time(nullptr));
}

CBackupFile::~CBackupFile()
{
    unmap();
}

void CBackupFile::SetSpool(std::uint8_t sectionTag, const CSpoolFile& spool)
{
    // A later spool replaces the earlier one of the same tag; an empty one just removes it.
    std::erase_if(m_spools, [&](const SpoolSection& s) { return s.tag == sectionTag; });
    if (spool.records() == 0 || spool.path().empty())
        return;
    // The size is fixed here, so records appended later would make Write fail its final size
    // check.
    m_spools.push_back({sectionTag, spool.path(), spool.size()});
}

void CBackupFile::AddFileEntry(const FileEntry& entry, const fs::path& localFile)
{
    PlannedFile planned{entry, localFile, 0};
    planned.entry.hasContent = entry.objType == 1;
    if (entry.objType == 1 && !localFile.empty()) {
        std::error_code error;
        planned.size = fs::file_size(localFile, error);
        // A size that cannot be read counts as 0: the record is still written, with empty content,
        // and Write skips the copy.
        if (error)
            planned.size = 0;
    }
    m_files.push_back(std::move(planned));
    m_hasFiles = true;
}

void CBackupFile::SetBookmarks(std::vector<BookmarkRecord> records)
{
    m_bookmarks = std::move(records);
}

bool CBackupFile::HasContent() const
{
    // Bookmarks count as soon as they are set, even as an empty list, since Write then still puts
    // out a section for them.
    return !m_spools.empty() || m_hasFiles || m_bookmarks.has_value();
}

std::uint64_t CBackupFile::filesSectionLength() const
{
    std::uint64_t length = kHead64;
    for (const PlannedFile& file : m_files)
        length += fileRecordLength(file.entry, file.size);
    return length;
}

// Mirrors Write piece by piece. A piece added to one and not to the other makes the final
// comparison in Write fail.
std::uint64_t CBackupFile::PlannedSize() const
{
    std::uint64_t size = kHeaderSize + infoRecord(m_info).size();
    for (const SpoolSection& spool : m_spools)
        size += kHead32 + spool.size;
    if (m_hasFiles)
        size += filesSectionLength();
    if (m_bookmarks)
        size += bookmarkSection(*m_bookmarks, false).size();
    return size;
}

bool CBackupFile::Write(const fs::path& target, std::string* why)
{
    auto fail = [&](const std::string& reason) {
        if (why)
            *why = reason;
        return false;
    };
    // Tested before anything touches the disk, so an abandoned run does not even make the folder.
    if (m_abandoned)
        return fail("the backup was abandoned");
    if (!makeOneLevelFolder(target))
        return fail("the folder cannot be made");
    compat::AtomicFile out;
    if (!out.open(target))
        return fail(std::string("cannot create the file: ") + std::strerror(errno));
    auto failWrite = [&] {
        // Taken first, because discarding the file may change errno.
        const int error = errno;
        out.discard();
        return fail(std::string("cannot write the file: ") + std::strerror(error));
    };
    // Those sections have 32-bit lengths.
    for (const SpoolSection& spool : m_spools)
        if (spool.size > 0xFFFFFFFFull - kHead32)
            return fail("a section is too large for the file");
    const std::uint64_t planned = PlannedSize();
    // The header carries the total size and goes out first, which is why the size has to be
    // planned.
    if (!out.write(headerBytes(planned)) || !out.write(infoRecord(m_info)))
        return failWrite();
    // Also true when no spool has the tag; the section is then simply absent from the file.
    auto writeSpool = [&](std::uint8_t tag) {
        for (const SpoolSection& spool : m_spools) {
            if (spool.tag != tag)
                continue;
            if (!out.write(sectionHead(tag, spool.size)) || !compat::copyFileInto(spool.path, out.fd()))
                return false;
        }
        return true;
    };
    // The writer's order: contacts, files, messages, calendar, bookmarks.
    if (!writeSpool(kTagContacts))
        return failWrite();
    if (m_hasFiles) {
        // sectionHead adds the head's length again, so it is taken off here.
        if (!out.write(sectionHead(kTagFiles, filesSectionLength() - kHead64)))
            return failWrite();
        for (const PlannedFile& file : m_files) {
            if (!out.write(fileRecordHead(file.entry, file.size)))
                return failWrite();
            if (file.entry.objType == 1 && file.size && !compat::copyFileInto(file.local, out.fd()))
                return failWrite();
        }
    }
    if (!writeSpool(kTagMessages) || !writeSpool(kTagCalendar))
        return failWrite();
    if (m_bookmarks && !out.write(bookmarkSection(*m_bookmarks, false)))
        return failWrite();
    // A spool or phone file that changed size since it was counted would
    // leave a file that lies about its lengths.
    std::error_code error;
    if (fs::file_size(out.temporaryPath(), error) != planned || error) {
        out.discard();
        return fail("a source file changed while it was written");
    }
    if (!out.commit())
        return fail(std::string("cannot save the file: ") + std::strerror(errno));
    m_header.fileSize = planned;
    return true;
}

// ---- CBackupFile: reading -------------------------------------------------------

bool CBackupFile::Verify(const fs::path& path)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return false;
    const std::uint64_t real = fs::file_size(path, error);
    if (error)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // Room for the largest information record, whose 16-bit length can reach 0xFFFF, so one read
    // is enough however long the note is.
    Bytes head(kHeaderSize + 0xFFFF);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));
    const auto header = parseHeader(head);
    if (!header || header->magic != kMagic || header->fileSize != real)
        return false;
    const auto info = parseInfo(ByteSpan(head).subspan(kHeaderSize));
    if (!info)
        return false;
    // Stored only after every check, so a failed Verify leaves the earlier header and information
    // as they were.
    m_header = *header;
    m_info = *info;
    return true;
}

void CBackupFile::Close()
{
    m_parsed = ParsedBackup{};
    unmap();
}

void CBackupFile::unmap()
{
    if (m_view)
        compat::MappedStore::unmap(m_view, m_viewSize);
    // Clearing the view lets Parse, Close and the destructor all come here without unmapping it
    // twice.
    m_view = nullptr;
    m_viewSize = 0;
    m_store.close();
}

ParseResult CBackupFile::Parse(
    const fs::path& path, const std::vector<std::u16string>& roots, const PictureWriter& pictures)
{
    unmap();
    m_parsed = ParsedBackup{};
    std::uint64_t size = 0;
    // An empty file has nothing to map, and a size beyond size_t could not be held in one view.
    if (!m_store.openFile(path, true, size) || size == 0 || size > SIZE_MAX) {
        m_store.close();
        return ParseResult::Refused;
    }
    m_view = m_store.map(0, std::size_t(size), false);
    if (!m_view) {
        m_store.close();
        return ParseResult::Refused;
    }
    m_viewSize = std::size_t(size);
    ParseResult result
        = parseBackup(ByteSpan(static_cast<const std::uint8_t*>(m_view), m_viewSize), m_parsed, pictures);
    if (result == ParseResult::Refused) {
        // parseBackup may have filled in a part before it refused, with views into the mapping, so
        // both are dropped together.
        m_parsed = ParsedBackup{};
        unmap();
        return result;
    }
    // Without roots every parsed file record stays. With the root /sdcard, /sdcard/a.txt stays and
    // /data/a.txt goes; contacts, events, messages and bookmarks are not filtered.
    if (!roots.empty()) {
        std::erase_if(m_parsed.files, [&](const FileEntry& entry) {
            if (isBelowRoot(entry.path, roots))
                return false;
            logLine(u"a file outside the phone's storage is not restored");
            return true;
        });
    }
    m_header = m_parsed.header;
    m_info = m_parsed.info;
    return result;
}

} // namespace safekeep
