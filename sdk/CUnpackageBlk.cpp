#include "sdk/CUnpackageBlk.h"

#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "sdk/PackageFormat.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace basalt::package;

namespace {

constexpr DWORD kNotFound = 0xFFFFFFFF;
// A few lookups walk the package; past that, one walk builds an index.
constexpr int kLookupsBeforeIndex = 16;
// A walk that passes this many items builds the index instead: in a large
// package every name it lacks would otherwise cost a walk of the whole.
constexpr std::size_t kItemsPerWalk = 512;
// From a few thousand items up, two walks build the index in about half the
// time one takes (a thread costs tens of microseconds).
constexpr std::size_t kIndexInTwoWalksFrom = 256 * 1024;

// Calls visit(offset, item, L) for each item in order until visit returns
// false. Stops at an item that is zero, too short for its own fields or past
// the end: the rest cannot be trusted. Scans and the index both walk this
// way, so the index answers exactly as a scan would.
template<typename Visit>
void walkItems(const unsigned char* buffer, std::size_t size, Visit visit)
{
    std::size_t offset = 0;
    while (offset < size) {
        const std::size_t left = size - offset;
        if (left < 4)
            break;
        const unsigned char* item = buffer + offset;
        const DWORD L = readU32(item);
        if (L < kItemOverhead || L > left)
            break;
        if (!visit(offset, item, L))
            break;
        offset += L;
    }
}

// Reads the whole file into a malloc block. Anything short of that (cannot
// open, empty, too large, short read) gives null and leaves the file alone.
void* readWholeFile(const fs::path& file, DWORD& length, bool& empty)
{
    length = 0;
    empty = false;
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (!stream)
        return nullptr;
    void* block = nullptr;
    long size = -1;
    if (std::fseek(stream, 0, SEEK_END) == 0)
        size = std::ftell(stream);
    std::rewind(stream);
    empty = size == 0;
    if (size > 0 && static_cast<unsigned long>(size) <= std::numeric_limits<DWORD>::max()) {
        block = std::malloc(static_cast<std::size_t>(size));
        if (block && std::fread(block, 1, static_cast<std::size_t>(size), stream) != static_cast<std::size_t>(size)) {
            std::free(block);
            block = nullptr;
        }
        if (block)
            length = static_cast<DWORD>(size);
    }
    std::fclose(stream);
    return block;
}

} // namespace

CUnpackageBlk::CUnpackageBlk(unsigned char* buffer, DWORD size)
{
    SetData(buffer, size);
}

CUnpackageBlk::~CUnpackageBlk()
{
    releaseIndex();
}

bool CUnpackageBlk::SetData(unsigned char* buffer, DWORD size)
{
    m_buffer = buffer;
    m_size = size;
    m_reserved = 0;
    m_enableTemplate = 1;
    releaseIndex();
    m_lookups = 0;
    m_next = 0;
    void* value = nullptr;
    DWORD length = 0;
    if (GetData(kEnableTemplateName, value, length))
        m_enableTemplate = length == 4 && readU32(static_cast<unsigned char*>(value)) == 1 ? 1 : 0;
    return true;
}

DWORD CUnpackageBlk::_FindMember(const char16_t* name)
{
    if (!name || !*name || !m_buffer)
        return kNotFound;
    try {
        return findMember(name);
    } catch (...) {
        // Out of memory for the encoded name: nothing may escape the library.
        return kNotFound;
    }
}

namespace {

// One slot of the name index: the tag in the low half, the item's offset in
// the high half; 0 is an empty slot. One word, so that two threads can fill
// one table side by side.
struct IndexEntry
{
    std::uint64_t word = 0;

    std::uint32_t tag() const { return static_cast<std::uint32_t>(word); }
    DWORD item() const { return static_cast<DWORD>(word >> 32); }
    static std::uint64_t of(std::uint32_t tag, DWORD item) { return std::uint64_t{item} << 32 | tag; }
};

// The index is several megabytes for a large package, and fresh memory each
// time is mostly page faults: each thread keeps it for its next reader, up to
// a bound.
constexpr std::size_t kScratchUpTo = 32 * 1024 * 1024;

// A name hashed and waiting for its insert.
struct Staged
{
    std::uint64_t hash;
    DWORD item;
    DWORD nameBytes;
};

struct IndexScratch
{
    std::vector<IndexEntry> entries;
    IndexScratch() = default;
    IndexScratch(const IndexScratch&) = delete;
    IndexScratch& operator=(const IndexScratch&) = delete;
    ~IndexScratch();
};

thread_local IndexScratch t_scratch;
// Set once the thread's scratch is destroyed: a reader destroyed after that
// (a static one at exit) neither takes from nor gives to it.
thread_local bool t_scratchGone = false;

IndexScratch::~IndexScratch()
{
    t_scratchGone = true;
}

template<typename T>
void keepIfBounded(std::vector<T>& kept, std::vector<T>&& used)
{
    if (!t_scratchGone && used.capacity() * sizeof(T) <= kScratchUpTo && used.capacity() > kept.capacity())
        kept = std::move(used);
}

} // namespace

struct CUnpackageBlk::NameIndex
{
    // Open addressing, a power of two long; 8 bytes a slot so the table of a
    // large package stays small.
    using Entry = IndexEntry;
    std::vector<Entry> entries;
    std::size_t mask = 0;
    int shift = 64; // a name's first slot is the top bits of its hash
    bool duplicates = false; // some name stands in more than one item
    std::size_t end = 0; // where the walk stopped
};

namespace {

constexpr std::uint64_t kHashSeed = 0x9E3779B97F4A7C15ULL;

// Words are hashed by their value as the package's bytes read little-endian.
std::uint64_t littleEndian(std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::little)
        return word;
    else
        return __builtin_bswap64(word);
}

std::uint64_t mixWord(std::uint64_t hash, std::uint64_t word)
{
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9ULL;
    return hash ^ (hash >> 31);
}

// The last word (1 to 8 bytes, the rest zero) and the size close the hash.
std::uint64_t finishHash(std::uint64_t hash, std::uint64_t last, std::size_t size)
{
    hash = (hash ^ last ^ (std::uint64_t(size) << 48)) * 0x94D049BB133111EBULL;
    return hash ^ (hash >> 29);
}

// A name's bytes with its 0 unit (size even, at least 2).
std::uint64_t hashName(const unsigned char* bytes, std::size_t size)
{
    std::uint64_t hash = kHashSeed;
    std::size_t i = 0;
    for (; i + 8 < size; i += 8) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, bytes + i, 8);
        hash = mixWord(hash, littleEndian(chunk));
    }
    std::uint64_t last = 0;
    std::memcpy(&last, bytes + i, size - i);
    return finishHash(hash, littleEndian(last), size);
}

// The low half: the top bits pick the slot, so the tag tells apart names
// that start at the same slot.
std::uint32_t tagOf(std::uint64_t hash)
{
    return static_cast<std::uint32_t>(hash) | 1;
}

std::size_t slotOf(std::uint64_t hash, int shift)
{
    return shift >= 64 ? 0 : static_cast<std::size_t>(hash >> shift);
}

// Bytes of the name at item + 4 up to and with its first 0 unit, when that
// leaves room for the data length field in an item of L bytes; else 0.
std::size_t nameBytesOf(const unsigned char* item, std::size_t L)
{
    const std::size_t limit = L - 4; // the 0 unit must end at or before the data length field
    std::size_t at = 4;
    // Four units at a time: a lane of two zero bytes is the end.
    while (at + 8 <= limit) {
        std::uint64_t x = 0;
        std::memcpy(&x, item + at, 8);
        const std::uint64_t zero = (x - 0x0001000100010001ULL) & ~x & 0x8000800080008000ULL;
        if (zero != 0) {
            for (std::size_t k = 0; k < 8; k += 2) {
                if (item[at + k] == 0 && item[at + k + 1] == 0)
                    return at + k + 2 - 4;
            }
        }
        at += 8;
    }
    for (; at + 2 <= limit; at += 2) {
        if (item[at] == 0 && item[at + 1] == 0)
            return at + 2 - 4;
    }
    return 0;
}

// nameBytesOf and hashName of those bytes in one pass over the name, which
// is most of building the index. False when the name does not end within
// the words read here; the caller then takes the two apart.
bool nameBytesAndHash(const unsigned char* item, std::size_t L, std::size_t& nameBytes, std::uint64_t& hash)
{
    const std::size_t limit = L - 4;
    std::uint64_t h = kHashSeed;
    for (std::size_t at = 4; at + 8 <= limit; at += 8) {
        std::uint64_t x = 0;
        std::memcpy(&x, item + at, 8);
        x = littleEndian(x);
        // The lowest flagged lane is the first 0 unit: a false flag only
        // ever stands above a true one.
        const std::uint64_t zero = (x - 0x0001000100010001ULL) & ~x & 0x8000800080008000ULL;
        if (zero != 0) {
            const int lane = std::countr_zero(zero) / 16;
            const int keep = 2 * lane + 2;
            const std::uint64_t last = keep == 8 ? x : x & ((std::uint64_t{1} << (8 * keep)) - 1);
            nameBytes = at + std::size_t(keep) - 4;
            hash = finishHash(h, last, nameBytes);
            return true;
        }
        h = mixWord(h, x);
    }
    return false;
}

// The data length field's offset of the item at offset whose name is wanted
// (0 unit included), kNotFound when its lengths disagree.
DWORD answerFor(const unsigned char* buffer, std::size_t offset, std::size_t wantedBytes)
{
    const unsigned char* item = buffer + offset;
    const DWORD L = readU32(item);
    const std::size_t dataLengthAt = 4 + wantedBytes;
    return readU32(item + dataLengthAt) == L - dataLengthAt - 4 ? static_cast<DWORD>(offset + dataLengthAt) : kNotFound;
}

} // namespace

DWORD CUnpackageBlk::findMember(const char16_t* name)
{
    const std::size_t units = unitsOf(name);
    // The name as it stands in an item, 0 unit included, so each item costs
    // one compare. On a little-endian host that is the caller's text itself.
    if constexpr (std::endian::native == std::endian::little) {
        return lookUp(std::string_view(reinterpret_cast<const char*>(name), 2 * units + 2));
    } else {
        std::string wanted;
        wanted.reserve(2 * units + 2);
        for (std::size_t i = 0; i <= units; ++i) {
            wanted.push_back(static_cast<char>(name[i] & 0xFF));
            wanted.push_back(static_cast<char>(name[i] >> 8));
        }
        return lookUp(wanted);
    }
}

DWORD CUnpackageBlk::lookUp(std::string_view wanted)
{
    if (!m_index && ++m_lookups <= kLookupsBeforeIndex) {
        bool cut = false;
        const DWORD found = scanFor(wanted, cut);
        if (!cut)
            return found;
    }
    if (!m_index)
        buildIndex();
    DWORD found = m_index->duplicates ? kNotFound : nextItemIfNamed(wanted);
    if (found == kNotFound) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(wanted.data());
        const std::uint64_t hash = hashName(bytes, wanted.size());
        const std::uint32_t tag = tagOf(hash);
        for (std::size_t at = slotOf(hash, m_index->shift);; at = (at + 1) & m_index->mask) {
            const NameIndex::Entry& entry = m_index->entries[at];
            if (entry.tag() == 0)
                return kNotFound;
            if (entry.tag() != tag)
                continue;
            const unsigned char* item = m_buffer + entry.item();
            if (readU32(item) >= wanted.size() + 8 && std::memcmp(item + 4, bytes, wanted.size()) == 0) {
                found = answerFor(m_buffer, entry.item(), wanted.size());
                break;
            }
        }
    }
    if (found != kNotFound)
        m_next = found + 4 + readU32(m_buffer + found);
    return found;
}

// Without duplicate names, the item after the last one found answers for its
// name exactly as the index would; checking it costs one compare. So does the
// one after that: readers skip an item now and then (one they do not know).
DWORD CUnpackageBlk::nextItemIfNamed(std::string_view wanted) const
{
    const std::size_t dataLengthAt = 4 + wanted.size();
    std::size_t offset = m_next;
    for (int step = 0; step < 2; ++step) {
        if (offset >= m_index->end || m_index->end - offset < kItemOverhead)
            return kNotFound;
        const unsigned char* item = m_buffer + offset;
        const DWORD L = readU32(item);
        if (L < kItemOverhead || L > m_index->end - offset)
            return kNotFound;
        if (dataLengthAt + 4 <= L && std::memcmp(item + 4, wanted.data(), wanted.size()) == 0)
            return readU32(item + dataLengthAt) == L - dataLengthAt - 4 ? static_cast<DWORD>(offset + dataLengthAt)
                                                                        : kNotFound;
        offset += L;
    }
    return kNotFound;
}

DWORD CUnpackageBlk::scanFor(const std::string_view& wanted, bool& cut) const
{
    // Name with its 0 unit, then the data length field.
    const std::size_t dataLengthAt = 4 + wanted.size();
    DWORD found = kNotFound;
    std::size_t walked = 0;
    cut = false;
    walkItems(m_buffer, m_size, [&](std::size_t offset, const unsigned char* item, DWORD L) {
        if (++walked > kItemsPerWalk) {
            cut = true;
            return false;
        }
        if (dataLengthAt + 4 > L || std::memcmp(item + 4, wanted.data(), wanted.size()) != 0)
            return true;
        if (readU32(item + dataLengthAt) == L - dataLengthAt - 4)
            found = static_cast<DWORD>(offset + dataLengthAt);
        return false;
    });
    return found;
}

void CUnpackageBlk::buildIndex()
{
    // One walk hashes every name into the table in package order, so of the
    // items of one name the first is kept, as a scan finds it. Each step of a
    // walk waits for the length of the item before it, so there is no walk
    // just to count the items: the table is sized for items of 80 bytes, and
    // a package of smaller ones that fills it past three quarters is walked
    // again with a table twice the size. The table of a large package is far
    // bigger than the cache: each name's first slot is fetched several names
    // ahead of its insert, so the misses overlap. Only the table is held, 8
    // bytes a slot.
    auto index = std::make_unique<NameIndex>();
    if (!t_scratchGone)
        index->entries = std::move(t_scratch.entries);
    if (m_size >= kIndexInTwoWalksFrom && buildIndexInTwoWalks(*index)) {
        m_index = std::move(index);
        return;
    }
    const std::size_t expected = m_size / 80 + 16;
    int bits = 4;
    while ((std::size_t{1} << bits) < expected + expected / 3)
        ++bits;

    const auto insert = [&](const Staged& s) {
        const std::uint32_t tag = tagOf(s.hash);
        for (std::size_t at = slotOf(s.hash, index->shift);; at = (at + 1) & index->mask) {
            NameIndex::Entry& entry = index->entries[at];
            if (entry.tag() == 0) {
                entry.word = IndexEntry::of(tag, s.item);
                return;
            }
            if (entry.tag() != tag)
                continue;
            const unsigned char* other = m_buffer + entry.item();
            if (readU32(other) >= s.nameBytes + 8 && std::memcmp(other + 4, m_buffer + s.item + 4, s.nameBytes) == 0) {
                index->duplicates = true;
                return;
            }
        }
    };
    constexpr std::size_t kAhead = 16;
    Staged pending[kAhead];
    for (;; ++bits) {
        index->entries.assign(std::size_t{1} << bits, NameIndex::Entry{});
        index->mask = index->entries.size() - 1;
        index->shift = 64 - bits;
        index->duplicates = false;
        const std::size_t room = index->entries.size() / 4 * 3;
        std::size_t queued = 0;
        std::size_t end = 0;
        bool full = false;
        walkItems(m_buffer, m_size, [&](std::size_t offset, const unsigned char* item, DWORD L) {
            end = offset + L;
            std::size_t nameBytes = 0;
            std::uint64_t hash = 0;
            if (!nameBytesAndHash(item, L, nameBytes, hash)) {
                nameBytes = nameBytesOf(item, L);
                if (nameBytes == 0)
                    return true;
                hash = hashName(item + 4, nameBytes);
            }
            if (queued == room) {
                full = true;
                return false;
            }
            Staged& s = pending[queued % kAhead];
            if (queued >= kAhead)
                insert(s);
            s = {hash, static_cast<DWORD>(offset), static_cast<DWORD>(nameBytes)};
            __builtin_prefetch(&index->entries[slotOf(s.hash, index->shift)], 1);
            ++queued;
            return true;
        });
        if (full)
            continue;
        for (std::size_t k = queued > kAhead ? queued - kAhead : 0; k < queued; ++k)
            insert(pending[k % kAhead]);
        index->end = end;
        break;
    }
    m_index = std::move(index);
}

namespace {

// Whether an item could start at offset: lengths that fit, a name that ends
// before the data length field, and that field agreeing with the length.
bool looksLikeItem(const unsigned char* buffer, std::size_t size, std::size_t offset)
{
    if (size - offset < kItemOverhead)
        return false;
    const unsigned char* item = buffer + offset;
    const DWORD L = readU32(item);
    if (L < kItemOverhead || L > size - offset)
        return false;
    const std::size_t nameBytes = nameBytesOf(item, L);
    return nameBytes != 0 && readU32(item + 4 + nameBytes) == L - nameBytes - 8;
}

} // namespace

bool CUnpackageBlk::buildIndexInTwoWalks(NameIndex& index)
{
    // Each step of a walk waits for the length before it, which is most of
    // building the index. So a second thread walks from an item found near
    // the middle by its looks while this one walks from the start. Only when
    // this walk lands on that very item is the second walk part of the same
    // chain of items (a walk from an item is always the same walk); the table
    // is then the one a single walk makes: of the items of one name the first
    // in the package is kept, whichever thread comes to it first. Otherwise
    // (damage, a look-alike inside some data, a table too small) the caller
    // walks once, as for a small package.
    std::size_t middle = m_size / 2;
    const std::size_t searchEnd = std::min<std::size_t>(m_size, middle + 4096);
    while (middle < searchEnd && !looksLikeItem(m_buffer, m_size, middle))
        ++middle;
    if (middle >= searchEnd)
        return false;

    const std::size_t expected = m_size / 80 + 16;
    int bits = 4;
    while ((std::size_t{1} << bits) < expected + expected / 3)
        ++bits;
    index.entries.assign(std::size_t{1} << bits, NameIndex::Entry{});
    index.mask = index.entries.size() - 1;
    index.shift = 64 - bits;
    // Each walk may fill half the room, so the table never fills past three
    // quarters and every probe ends.
    const std::size_t room = index.entries.size() / 8 * 3;
    std::atomic<bool> duplicates{false};

    const auto insert = [&](const Staged& s) {
        const std::uint32_t tag = tagOf(s.hash);
        const std::uint64_t mine = IndexEntry::of(tag, s.item);
        for (std::size_t at = slotOf(s.hash, index.shift);; at = (at + 1) & index.mask) {
            std::atomic_ref<std::uint64_t> slot(index.entries[at].word);
            std::uint64_t seen = slot.load(std::memory_order_relaxed);
            if (seen == 0 && slot.compare_exchange_strong(seen, mine, std::memory_order_relaxed))
                return;
            // A slot once taken only ever holds items of that one name.
            if (static_cast<std::uint32_t>(seen) != tag)
                continue;
            const unsigned char* other = m_buffer + (seen >> 32);
            if (readU32(other) < s.nameBytes + 8 || std::memcmp(other + 4, m_buffer + s.item + 4, s.nameBytes) != 0)
                continue;
            duplicates.store(true, std::memory_order_relaxed);
            while (s.item < (seen >> 32) && !slot.compare_exchange_weak(seen, mine, std::memory_order_relaxed)) { }
            return;
        }
    };
    // Walks [from, to) and inserts each named item; where it stopped and
    // whether it kept to its room.
    struct Walk
    {
        std::size_t at = 0;
        bool fits = true;
    };
    const auto walk = [&](std::size_t from, std::size_t to) {
        constexpr std::size_t kAhead = 16;
        Staged pending[kAhead];
        std::size_t queued = 0;
        Walk done{from, true};
        while (done.at < to) {
            const std::size_t left = m_size - done.at;
            if (left < 4)
                break;
            const unsigned char* item = m_buffer + done.at;
            const DWORD L = readU32(item);
            if (L < kItemOverhead || L > left)
                break;
            std::size_t nameBytes = 0;
            std::uint64_t hash = 0;
            if (!nameBytesAndHash(item, L, nameBytes, hash)) {
                nameBytes = nameBytesOf(item, L);
                if (nameBytes != 0)
                    hash = hashName(item + 4, nameBytes);
            }
            if (nameBytes != 0) {
                if (queued == room) {
                    done.fits = false;
                    break;
                }
                Staged& s = pending[queued % kAhead];
                if (queued >= kAhead)
                    insert(s);
                s = {hash, static_cast<DWORD>(done.at), static_cast<DWORD>(nameBytes)};
                __builtin_prefetch(&index.entries[slotOf(s.hash, index.shift)], 1);
                ++queued;
            }
            done.at += L;
        }
        for (std::size_t k = queued > kAhead ? queued - kAhead : 0; k < queued; ++k)
            insert(pending[k % kAhead]);
        return done;
    };

    Walk second;
    Walk first;
    try {
        std::thread other([&] { second = walk(middle, m_size); });
        first = walk(0, middle);
        other.join();
    } catch (...) {
        // No thread to be had.
        return false;
    }
    if (first.at != middle || !first.fits || !second.fits)
        return false;
    index.end = second.at;
    index.duplicates = duplicates.load();
    return true;
}

void CUnpackageBlk::releaseIndex()
{
    // Only the last reader of an index may take its table; another reader
    // sharing it may still be looking names up.
    if (m_index && m_index.use_count() == 1) {
        // use_count is a relaxed read: see every other reader's last look
        // before taking the table from under it.
        std::atomic_thread_fence(std::memory_order_acquire);
        keepIfBounded(t_scratch.entries, std::move(const_cast<NameIndex&>(*m_index).entries));
    }
    m_index.reset();
}

bool CUnpackageBlk::ReadAlongside(CUnpackageBlk& source)
{
    if (&source == this)
        return true;
    releaseIndex();
    m_buffer = source.m_buffer;
    m_size = source.m_size;
    m_reserved = 0;
    m_enableTemplate = source.m_enableTemplate;
    m_lookups = 0;
    m_next = 0;
    if (!m_buffer)
        return true;
    try {
        if (!source.m_index)
            source.buildIndex();
    } catch (...) {
        // Out of memory for the index: this reader walks or builds its own.
        return true;
    }
    m_index = source.m_index;
    return true;
}

bool CUnpackageBlk::GetData(const char16_t* name, void*& data, DWORD& length)
{
    data = nullptr;
    length = 0;
    const DWORD at = _FindMember(name);
    if (at == kNotFound)
        return false;
    length = readU32(m_buffer + at);
    data = m_buffer + at + 4;
    return true;
}

bool CUnpackageBlk::GetTempFileData(const char16_t* name, void*& data, DWORD& length)
{
    if (!m_enableTemplate)
        return GetData(name, data, length);
    data = nullptr;
    length = 0;
    if (!name)
        return false;
    try {
        return readTempFile(name, data, length);
    } catch (...) {
        // Out of memory before the file was touched: nothing may escape the library.
        data = nullptr;
        length = 0;
        return false;
    }
}

bool CUnpackageBlk::readTempFile(const char16_t* name, void*& data, DWORD& length)
{
    void* value = nullptr;
    DWORD valueLength = 0;
    if (!tempItemNameInto(name, m_tempName) || !GetData(m_tempName.c_str(), value, valueLength))
        return false;

    // The path up to its 0 unit; a path without one is damage.
    const auto* bytes = static_cast<const unsigned char*>(value);
    std::u16string path;
    bool terminated = false;
    for (DWORD i = 0; i + 1 < valueLength; i += 2) {
        const char16_t unit = readUnit(bytes + i);
        if (unit == 0) {
            terminated = true;
            break;
        }
        path.push_back(unit);
    }
    if (!terminated || path.empty())
        return false;

    // A package may come from another process: only our own temp files are
    // read and deleted, never a path it chose elsewhere.
    const fs::path file(compat::utf16ToUtf8(path));
    if (!compat::isSuiteTempFile(file))
        return false;

    bool empty = false;
    data = readWholeFile(file, length, empty);
    if (data || empty) {
        std::error_code ec;
        fs::remove(file, ec);
    }
    return data != nullptr;
}
