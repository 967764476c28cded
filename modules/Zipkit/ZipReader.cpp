/*
 * Reads zip archives through minizip from a descriptor, a named file or a block of memory, and
 * unpacks entries to files or, chunk by chunk, to memory. The Zip functions at the end check a
 * handle, pass the call to its CZipReader and record the result for ZipLastResult. The reader
 * drives a single minizip cursor, so finding, describing and extracting share m_position, the
 * cached item and the one entry that may be open between calls. Open comes first; minizip then
 * gets its bytes back through the Source callbacks until Close. Named output goes below the folder
 * that was current at Open.
 */
#include "modules/Zipkit/ZipReader.h"

#include "compat/win/Bytes.h"
#include "compat/win/ContainedFiles.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace zipkit {

namespace {

constexpr std::size_t kZipChunk = 16384;
constexpr std::int64_t kFileTimeTicksPerSecond = 10'000'000;
// Seconds from 1601-01-01, where FILETIME starts, to 1970-01-01, where Unix time starts.
constexpr std::int64_t kFileTimeUnixEpochSeconds = 11'644'473'600;

// One value for all handles and threads: a call on another handle overwrites it, so read it
// straight after the call it belongs to.
std::atomic<std::uint32_t> g_nZipLastResult{0};

// Hands its argument back so that a return statement can record and return in one expression.
std::uint32_t remember(std::uint32_t result)
{
    g_nZipLastResult = result;
    return result;
}

// Splits a relative path at "/" and "\"; empty when any part could leave
// the folder it is meant for (absolute, drive, ".", "..", empty parts,
// control characters).
std::vector<std::string> zipSafeParts(const std::string& path)
{
    std::vector<std::string> parts;
    if (path.empty() || path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'))
        return {};
    std::string part;
    // Runs one step past the end with a made-up "/", so the last part goes through the same checks
    // as the others. A trailing slash therefore leaves an empty part and refuses the path: "a/b"
    // gives two parts, "a/b/" gives none.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        const char c = i < path.size() ? path[i] : '/';
        if (c == '/' || c == '\\') {
            if (part.empty() || part == "." || part == "..")
                return {};
            parts.push_back(part);
            // Compared as unsigned, so the bytes of UTF-8 letters, 0x80 and up, are not taken for
            // control characters.
            part.clear();
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return {};
        } else {
            part += c;
        }
    }
    return parts;
}

// Builds Windows attribute bits from an entry's external attributes, whose upper half is the Unix
// mode and whose low byte holds the DOS bits. Either half can mark a folder; read-only is set when
// the owner's write bit (bit 23) is missing or the DOS bit 0 is set. Example: 0x81A40000, a plain
// file with mode 0644, gives 0x80; 0x41ED0000, a folder with mode 0755, gives 0x90.
std::uint32_t zipAttributes(std::uint32_t external)
{
    std::uint32_t attributes = 0x80;
    if (external & (1u << 30 | 1u << 4))
        attributes = 0x90;
    if (external & (1u << 5))
        attributes |= 0x20;
    if (external & (1u << 1))
        attributes |= 0x02;
    if (!(external & (1u << 23)) || (external & 1u))
        attributes |= 0x01;
    if (external & (1u << 2))
        attributes |= 0x04;
    return attributes;
}

// Reads the "UT" extended time stamp out of a local extra field.
void zipApplyExtendedTime(const std::vector<unsigned char>& extra, ZIP_ITEM_INFO& info)
{
    // The least useful field is a four-byte header (id and size) and the byte of flags.
    if (extra.size() < 5)
        return;
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        const unsigned id = compat::getLe16(extra, at);
        const std::size_t size = compat::getLe16(extra, at + 2);
        const std::size_t data = at + 4;
        if (id == 0x5455) {
            // A block that claims more than the field holds is cut at the field's end, so the
            // reads below stay inside the buffer.
            const std::size_t end = std::min(extra.size(), data + size);
            if (data >= end)
                return;
            const unsigned flags = extra[data];
            std::size_t p = data + 1;
            // The order is that of the flag bits. Only times whose bit is set are stored, packed
            // one after another: with flags 5 the first four bytes are the last write, the next
            // four the creation, and lastAccess keeps what the caller put there.
            FILETIME* targets[] = {&info.lastWrite, &info.lastAccess, &info.creation};
            for (int bit = 0; bit < 3; ++bit) {
                if (!(flags & (1u << bit)))
                    continue;
                if (p + 4 > end)
                    return;
                // Signed, so times before 1970 come out as negative seconds.
                const auto seconds = std::int32_t(compat::getLe32(extra, p));
                *targets[bit] = UnixTimeToFileTime(seconds);
                p += 4;
            }
            return;
        }
        // Other blocks are skipped by their stated size; one that reaches past the end stops the
        // loop.
        at = data + size;
    }
}

} // namespace

// FILETIME counts ticks of 100 ns in two 32-bit halves. Second 0 becomes 116444736000000000 ticks,
// that is high 0x019DB1DE and low 0xD53E8000.
FILETIME UnixTimeToFileTime(std::int64_t seconds)
{
    const std::uint64_t ticks = std::uint64_t(seconds + kFileTimeUnixEpochSeconds) * kFileTimeTicksPerSecond;
    return FILETIME{std::uint32_t(ticks), std::uint32_t(ticks >> 32)};
}

// The inverse of UnixTimeToFileTime; the division drops any part of a second.
std::int64_t FileTimeToUnixTime(const FILETIME& time)
{
    const std::uint64_t ticks = std::uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime;
    return std::int64_t(ticks / kFileTimeTicksPerSecond) - kFileTimeUnixEpochSeconds;
}

// Unpacks the date from the upper 16 bits and the time from the lower. 0x586163C5 splits into
// 0x5861, 2024-03-01 (44 years after 1980), and 0x63C5, 12:30:10. The result is taken as UTC, with
// no time zone applied. Month and day are clamped because 0 is possible in the field: a value of 0
// gives 1980-01-01.
FILETIME DosDateTimeToFileTime(std::uint32_t dosDateTime)
{
    const std::uint32_t date = dosDateTime >> 16;
    const std::uint32_t time = dosDateTime & 0xFFFF;
    const unsigned month = std::clamp<unsigned>((date >> 5) & 0x0F, 1, 12);
    const unsigned day = std::clamp<unsigned>(date & 0x1F, 1, 31);
    // A day past its month's end runs on into the next month.
    const std::chrono::sys_days civil{std::chrono::year_month_day{
        std::chrono::year(int(1980 + (date >> 9))), std::chrono::month(month), std::chrono::day(day)}};
    const std::int64_t days = civil.time_since_epoch().count();
    // The low five bits count steps of two seconds, so a stored 5 means 10.
    const std::int64_t seconds = days * 86400 + (time >> 11) * 3600 + ((time >> 5) & 0x3F) * 60 + (time & 0x1F) * 2;
    return UnixTimeToFileTime(seconds);
}

// The file layer minizip reads through.
struct CZipReader::Source
{
    compat::UniqueFd fd; // owned duplicate, or none for memory
    std::int64_t start = 0; // file position at open: the archive's start
    // The caller's memory, not a copy: it has to stay valid until the reader is closed.
    const unsigned char* bytes = nullptr;
    std::uint64_t size = 0;
    // Counted from the archive's start, not the file's; reading a descriptor adds start to it.
    std::uint64_t position = 0;
    // Stays set once a read fails; error() reports it to minizip, which otherwise sees just a
    // short read.
    bool failed = false;

    // The opaque pointer already is the Source, so it also serves as the stream.
    static voidpf open(voidpf opaque, const void*, int) { return opaque; }

    static uLong read(voidpf, voidpf stream, void* buffer, uLong size)
    {
        auto* s = static_cast<Source*>(stream);
        if (s->fd) {
            const std::int64_t got = compat::readAt(s->fd.get(), buffer, size, s->start + std::int64_t(s->position));
            if (got < 0) {
                s->failed = true;
                return 0;
            }
            s->position += std::uint64_t(got);
            return uLong(got);
        }
        // seek accepts positions past the end; the test keeps the subtraction from wrapping, and
        // such a read returns 0 bytes.
        const std::uint64_t left = s->position < s->size ? s->size - s->position : 0;
        const std::uint64_t n = std::min<std::uint64_t>(left, size);
        if (n > 0)
            std::memcpy(buffer, s->bytes + s->position, n);
        s->position += n;
        return uLong(n);
    }

    // Archives are only read here, so a write takes no bytes.
    static uLong write(voidpf, voidpf, const void*, uLong) { return 0; }

    static ZPOS64_T tell(voidpf, voidpf stream) { return static_cast<Source*>(stream)->position; }

    static long seek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
    {
        auto* s = static_cast<Source*>(stream);
        std::uint64_t base = 0;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
            base = s->position;
        } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
            if (s->fd) {
                // The end is measured from the archive's start, to match position. A file that now
                // ends before that start cannot be searched.
                const std::int64_t end = compat::fileSizeOf(s->fd.get());
                if (end < s->start)
                    return -1;
                base = std::uint64_t(end - s->start);
            } else {
                base = s->size;
            }
        } else if (origin != ZLIB_FILEFUNC_SEEK_SET) {
            return -1;
        }
        s->position = base + offset;
        return 0;
    }

    // Nothing to release: the unique_ptr in Open or m_source owns the Source, and its descriptor
    // goes with it.
    static int close(voidpf, voidpf) { return 0; }
    static int error(voidpf, voidpf stream) { return static_cast<Source*>(stream)->failed ? -1 : 0; }
};

CZipReader::CZipReader() = default;

CZipReader::~CZipReader()
{
    Close();
}

// 0 when nothing is open or the count cannot be read; larger counts are capped to fit an int.
int CZipReader::ItemCount() const
{
    if (!m_archive)
        return 0;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(m_archive, &global) != UNZ_OK)
        return 0;
    return int(std::min<ZPOS64_T>(global.number_entry, 0x7FFFFFFF));
}

// What source points to depends on kind: an int descriptor, a UTF-16 path, or the archive's bytes,
// the one case that uses length. Any failure leaves m_archive null, so Open may be tried again.
std::uint32_t CZipReader::Open(const void* source, std::size_t length, int kind)
{
    if (m_archive || m_openedItem >= 0)
        return kZipAlreadyOpen;
    if (!source)
        return kZipBadArgument;
    std::error_code ec;
    // The folder is fixed now, so extraction by name still goes there if the process changes its
    // current folder later.
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    m_root = ec ? std::string("./") : cwd.string() + "/";
    auto s = std::make_unique<Source>();
    if (kind == kZipFileHandle) {
        // The reader works on its own duplicate and leaves the caller's descriptor open. The
        // position found there becomes the archive's start.
        switch (compat::duplicateRegularFile(*static_cast<const int*>(source), s->fd, s->start)) {
        case compat::DuplicateResult::NotRegularFile:
            return kZipNotDiskFile;
        case compat::DuplicateResult::Failed:
            return kZipDuplicateFailed;
        case compat::DuplicateResult::Ok:
            break;
        }
    } else if (kind == kZipFileName) {
        s->fd = compat::openRegularFileForReading(compat::utf16ToUtf8(static_cast<const char16_t*>(source)));
        if (!s->fd)
            return kZipOpenFailed;
    } else if (kind == kZipMemory) {
        s->bytes = static_cast<const unsigned char*>(source);
        s->size = length;
    } else {
        return kZipBadArgument;
    }
    zlib_filefunc64_def layer{};
    layer.zopen64_file = &Source::open;
    layer.zread_file = &Source::read;
    layer.zwrite_file = &Source::write;
    layer.ztell64_file = &Source::tell;
    layer.zseek64_file = &Source::seek;
    layer.zclose_file = &Source::close;
    layer.zerror_file = &Source::error;
    // minizip keeps this raw pointer. Moving the unique_ptr into m_source below does not move the
    // Source itself, so the pointer stays good.
    layer.opaque = s.get();
    m_archive = unzOpen2_64(s.get(), &layer);
    if (!m_archive)
        return kZipReadWriteFailed;
    m_source = std::move(s);
    // minizip stands on the first entry after opening; -1 says there is no entry to stand on.
    m_position = ItemCount() > 0 ? 0 : -1;
    m_cachedIndex = -1;
    m_openedItem = -1;
    return kZipOk;
}

// Gives up an entry that extractToMemory left open between chunks. The result of closing is
// dropped, since the entry is abandoned and not judged.
void CZipReader::closeOpenedItem()
{
    if (m_openedItem >= 0 && m_archive)
        unzCloseCurrentFile(m_archive);
    m_openedItem = -1;
}

// minizip can only go to the first entry or one further, and m_position mirrors where it stands.
// From 5 to 3 means a restart and three steps; from 3 to 5, two steps. Callers check the archive
// and the range first.
std::uint32_t CZipReader::moveTo(int index)
{
    if (index < m_position || m_position < 0) {
        if (unzGoToFirstFile(m_archive) != UNZ_OK)
            return kZipReadWriteFailed;
        m_position = 0;
    }
    while (m_position < index) {
        if (unzGoToNextFile(m_archive) != UNZ_OK)
            return kZipReadWriteFailed;
        ++m_position;
    }
    return kZipOk;
}

// Index -1 asks for the archive itself and returns the item count in info->index. Any valid call
// ends a memory extraction under way, even when the answer comes from the cache.
std::uint32_t CZipReader::GetItem(int index, ZIP_ITEM_INFO* info)
{
    if (!m_archive || !info || index < -1 || index >= ItemCount())
        return kZipBadArgument;
    closeOpenedItem();
    // A cached answer leaves the cursor where it is, so callers that go on to read the entry must
    // call moveTo themselves.
    if (index == m_cachedIndex && index >= 0) {
        *info = m_cached;
        return kZipOk;
    }
    if (index == -1) {
        *info = ZIP_ITEM_INFO{};
        info->index = ItemCount();
        return kZipOk;
    }
    if (const std::uint32_t moved = moveTo(index); moved != kZipOk)
        return moved;
    ZIP_ITEM_INFO result;
    result.index = index;
    unz_file_info64 file{};
    if (unzGetCurrentFileInfo64(m_archive, &file, result.name, sizeof result.name - 1, nullptr, 0, nullptr, 0)
        != UNZ_OK)
        return kZipReadWriteFailed;
    // minizip gives out the local extra field only while the entry is open. The first call,
    // without a buffer, asks for the size.
    if (unzOpenCurrentFile(m_archive) != UNZ_OK)
        return kZipLocalHeader;
    const int extraSize = unzGetLocalExtrafield(m_archive, nullptr, 0);
    std::vector<unsigned char> extra(std::size_t(std::max(extraSize, 0)));
    const int got = extra.empty() ? 0 : unzGetLocalExtrafield(m_archive, extra.data(), unsigned(extra.size()));
    unzCloseCurrentFile(m_archive);
    if (extraSize < 0 || got != extraSize)
        return kZipLocalExtra;
    result.attributes = zipAttributes(std::uint32_t(file.external_fa));
    // The DOS time fills all three first; the extended time then replaces just those it carries.
    result.lastWrite = result.lastAccess = result.creation = DosDateTimeToFileTime(std::uint32_t(file.dosDate));
    zipApplyExtendedTime(extra, result);
    result.compressedSize = std::uint32_t(file.compressed_size);
    result.uncompressedSize = std::uint32_t(file.uncompressed_size);
    // Cached only after every step succeeded, so a failed item is tried afresh next time.
    m_cached = result;
    m_cachedIndex = index;
    *info = result;
    return kZipOk;
}

// Walks the entries from the first and takes the first match, so of duplicate names the lowest
// index wins. A miss puts the cursor back and leaves an open entry open; a hit closes it.
std::uint32_t CZipReader::FindItem(const std::u16string& name, bool ignoreCase, int* index, ZIP_ITEM_INFO* info)
{
    if (!m_archive || !index)
        return kZipBadArgument;
    // A miss clears both outputs to index -1, whereas a bad argument leaves them untouched.
    const auto notFound = [&] {
        *index = -1;
        if (info) {
            *info = ZIP_ITEM_INFO{};
            info->index = -1;
        }
        return kZipNotFound;
    };
    if (name.size() >= 256)
        return notFound();
    std::string wanted = compat::utf16ToUtf8(name);
    if (wanted.size() > kZipNameCapacity - 1)
        return notFound();
    // Folds ASCII letters only; other letters must match exactly even when case is ignored.
    const auto lower = [](std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return text;
    };
    if (ignoreCase)
        wanted = lower(wanted);
    const int before = m_position;
    const int count = ItemCount();
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i) {
        // An entry that cannot be reached or read ends the search, which is then reported as not
        // found.
        if (moveTo(i) != kZipOk)
            break;
        char stored[kZipNameCapacity] = {};
        unz_file_info64 file{};
        if (unzGetCurrentFileInfo64(m_archive, &file, stored, sizeof stored - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        if ((ignoreCase ? lower(stored) : std::string(stored)) == wanted)
            found = i;
    }
    if (found < 0) {
        if (before >= 0)
            moveTo(before);
        return notFound();
    }
    closeOpenedItem();
    *index = found;
    return info ? GetItem(found, info) : kZipOk;
}

std::uint32_t CZipReader::Extract(int index, void* destination, std::size_t length, int kind)
{
    if (!m_archive || !destination)
        return kZipBadArgument;
    if (kind == kZipFileHandle || kind == kZipFileName)
        return extractToFile(index, destination, kind);
    if (kind == kZipMemory)
        return extractToMemory(index, destination, length);
    return kZipBadArgument;
}

std::uint32_t CZipReader::extractToFile(int index, void* destination, int kind)
{
    closeOpenedItem();
    if (index < 0 || index >= ItemCount())
        return kZipBadArgument;
    ZIP_ITEM_INFO info;
    if (const std::uint32_t got = GetItem(index, &info); got != kZipOk)
        return got;
    // GetItem may have answered from its cache without moving the cursor.
    if (moveTo(index) != kZipOk)
        return kZipReadWriteFailed;
    const std::string itemName(info.name);
    const bool directory = (info.attributes & 0x10) || (!itemName.empty() && itemName.back() == '/');
    if (directory) {
        // A folder has no bytes to write to a descriptor.
        if (kind == kZipFileHandle)
            return kZipOk;
        // Folder names end in "/", which zipSafeParts would refuse: "docs/" becomes "docs". The
        // folder is named by the entry, not by destination.
        std::string folder = itemName;
        while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
            folder.pop_back();
        const auto parts = zipSafeParts(folder);
        if (parts.empty())
            return kZipBadArgument;
        return compat::makeFoldersBelow(m_root, parts) ? kZipOk : kZipOpenFailed;
    }
    int fd = -1;
    compat::UniqueFd created; // closed on every way out
    if (kind == kZipFileHandle) {
        // The caller's descriptor is used directly and stays open afterwards.
        fd = *static_cast<const int*>(destination);
    } else {
        const auto parts = zipSafeParts(compat::utf16ToUtf8(static_cast<const char16_t*>(destination)));
        if (parts.empty())
            return kZipBadArgument;
        created = compat::createFileBelow(m_root, parts, info.attributes & 0x01);
        fd = created.get();
    }
    if (fd < 0)
        return kZipOpenFailed;
    bool error = unzOpenCurrentFile(m_archive) != UNZ_OK;
    if (!error) {
        std::vector<char> chunk(kZipChunk);
        for (;;) {
            const int got = unzReadCurrentFile(m_archive, chunk.data(), unsigned(chunk.size()));
            if (got == 0)
                break;
            if (got < 0) {
                error = true;
                break;
            }
            if (!compat::writeAll(fd, chunk.data(), std::size_t(got))) {
                error = true;
                break;
            }
        }
        // A damaged entry shows itself by its checksum at the end.
        if (unzCloseCurrentFile(m_archive) != UNZ_OK)
            error = true;
    }
    // Set after the last write, because writing would change the modification time again.
    if (!error)
        compat::setRegularFileTimes(fd, FileTimeToUnixTime(info.lastAccess), FileTimeToUnixTime(info.lastWrite));
    return error ? kZipReadWriteFailed : kZipOk;
}

// Delivers an entry over repeated calls with the same index. With 10000 bytes and a length of
// 4096, three calls return kZipMoreData with 4096, 4096 and 1808 bytes in m_lastChunk, and a
// fourth returns kZipOk with 0. Going to another index drops the entry that was open.
std::uint32_t CZipReader::extractToMemory(int index, void* destination, std::size_t length)
{
    if (index < 0)
        return kZipBadArgument;
    if (index != m_openedItem) {
        closeOpenedItem();
        if (index >= ItemCount())
            return kZipBadArgument;
        if (moveTo(index) != kZipOk)
            return kZipReadWriteFailed;
        if (unzOpenCurrentFile(m_archive) != UNZ_OK)
            return kZipLocalHeader;
        m_openedItem = index;
    }
    // minizip returns the count as an int, so one request must fit in it. A length of 0 reads
    // nothing and ends the entry like the final call.
    const unsigned ask = unsigned(std::min<std::size_t>(length, 0x7FFFFFFF));
    const int got = ask > 0 ? unzReadCurrentFile(m_archive, destination, ask) : 0;
    m_lastChunk = got > 0 ? std::size_t(got) : 0;
    if (got > 0)
        return kZipMoreData;
    // At the end of the data, closing also checks the checksum. The entry is closed after an error
    // too, so the next call for it starts from its first byte.
    const bool badEnd = unzCloseCurrentFile(m_archive) != UNZ_OK;
    m_openedItem = -1;
    return got < 0 || badEnd ? kZipInflateError : kZipOk;
}

// Can be repeated, and leaves the reader ready for another Open. The archive must be closed before
// m_source is released, as minizip still calls through the Source while closing.
std::uint32_t CZipReader::Close()
{
    closeOpenedItem();
    if (m_archive)
        unzClose(m_archive);
    m_archive = nullptr;
    m_source.reset();
    m_position = -1;
    m_cachedIndex = -1;
    return kZipOk;
}

namespace {

std::uint32_t zipCheckHandle(const ZipHandle* handle)
{
    if (!handle)
        return kZipBadArgument;
    if (handle->kind != ZipHandle::kZipReaderKind || !handle->reader)
        return kZipNotZipHandle;
    return kZipOk;
}

} // namespace

// Returns null on failure, with the reason in ZipLastResult. The handle owns the reader through a
// raw pointer, so it must be given back to ZipClose.
ZipHandle* ZipOpen(const void* source, std::size_t length, int kind)
{
    auto reader = std::make_unique<CZipReader>();
    if (remember(reader->Open(source, length, kind)) != kZipOk)
        return nullptr;
    auto* handle = new ZipHandle;
    handle->reader = reader.release();
    return handle;
}

std::uint32_t ZipFindItem(
    ZipHandle* handle, const std::u16string& name, bool ignoreCase, int* index, ZIP_ITEM_INFO_W* info)
{
    if (const std::uint32_t bad = zipCheckHandle(handle); bad != kZipOk)
        return remember(bad);
    // The reader fills in a narrow item, and its name is widened below. With info null just the
    // index is looked up.
    ZIP_ITEM_INFO narrow;
    const std::uint32_t result = handle->reader->FindItem(name, ignoreCase, index, info ? &narrow : nullptr);
    if (info) {
        *info = ZIP_ITEM_INFO_W{};
        info->index = narrow.index;
        const std::u16string wide = compat::utf8ToUtf16(narrow.name);
        // Leaves the last place for the terminating zero, which the clearing above has already
        // written.
        const std::size_t n = std::min(wide.size(), kZipNameCapacity - 1);
        std::copy_n(wide.begin(), n, info->name);
        info->attributes = narrow.attributes;
        info->lastAccess = narrow.lastAccess;
        info->creation = narrow.creation;
        info->lastWrite = narrow.lastWrite;
        info->compressedSize = narrow.compressedSize;
        info->uncompressedSize = narrow.uncompressedSize;
    }
    return remember(result);
}

// For memory, kZipMoreData is recorded like any other result and means to call again, not that the
// extraction failed.
std::uint32_t ZipExtractItem(ZipHandle* handle, int index, void* destination, std::size_t length, int kind)
{
    if (const std::uint32_t bad = zipCheckHandle(handle); bad != kZipOk)
        return remember(bad);
    return remember(handle->reader->Extract(index, destination, length, kind));
}

// Frees both reader and handle, so the handle must not be used again. A handle refused by the
// check is not freed.
std::uint32_t ZipClose(ZipHandle* handle)
{
    if (const std::uint32_t bad = zipCheckHandle(handle); bad != kZipOk)
        return remember(bad);
    const std::uint32_t result = handle->reader->Close();
    delete handle->reader;
    delete handle;
    return remember(result);
}

// Reading the value does not reset it.
std::uint32_t ZipLastResult()
{
    return g_nZipLastResult;
}

} // namespace zipkit
