/*
 * Packs the phone's capability tables into one fixed-size block of shared state and answers the
 * ME_CAPABILITY queries from it. Publishing encodes the tables as a header followed by one section
 * per non-empty table, then stores the block whole. Each query copies the block afresh, walks its
 * sections to the wanted id and reads entries by index or by kind. The queries use no field of the
 * ME_CAPABILITY object they are called on, so every object gives the answers of the last published
 * block.
 */
#include "compat/commonry/CapabilityTables.h"

#include "compat/commonry/CommonryState.h"

#include <array>
#include <atomic>
#include <cstring>
#include <type_traits>

namespace commonry {

namespace {

constexpr std::uint32_t kTablesMagic = 0x54435856; // "VXCT"
constexpr std::size_t kHeaderBytes = 8; // magic, byte count after the header
constexpr std::size_t kSectionHeaderBytes = 12; // id, entry size, count

// These ids are stored in the block, so writer and readers must agree on them: add new ones at the
// end rather than renumber.
enum Section : std::uint32_t {
    kImages = 1,
    kMelodies,
    kVideos,
    kFileTransfer,
    kFileTypes,
    kPlaylists,
    kFileManager,
    kCalendars,
};

static_assert(std::is_same_v<decltype(SharedState::capTables), SharedRecord<std::array<std::uint8_t, kCapTableBytes>>>);

// memcpy because a byte block promises no alignment for a 32-bit read; words are in the host's
// byte order.
std::uint32_t readWord(const std::uint8_t* at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void putWord(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

// An empty table writes nothing, since a reader takes a missing section as a count of 0. Entries
// go in as raw bytes, so T must be trivially copyable and hold no pointers another process would
// follow.
template<typename T>
void putSection(std::vector<std::uint8_t>& out, Section id, const std::vector<T>& entries)
{
    if (entries.empty())
        return;
    putWord(out, id);
    putWord(out, sizeof(T));
    putWord(out, static_cast<std::uint32_t>(entries.size()));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(entries.data());
    out.insert(out.end(), bytes, bytes + entries.size() * sizeof(T));
}

struct Found
{
    const std::uint8_t* entries = nullptr;
    std::uint32_t count = 0;
};

// The section of id whose entries have the size the reader expects; none
// when the block is missing or anything in it is out of place.
Found findSection(Section id, std::size_t entrySize)
{
    // A copy taken whole, so a rewrite in another process never shows half
    // done; the entries found point into it until this thread's next look.
    thread_local std::array<std::uint8_t, kCapTableBytes> snapshot;
    snapshot = state().capTables.load();
    const std::uint8_t* block = snapshot.data();
    if (readWord(block) != kTablesMagic)
        return {};
    const std::uint32_t used = readWord(block + 4);
    // Keeps end inside the snapshot; every later bound is measured against it.
    if (used > kCapTableBytes - kHeaderBytes)
        return {};
    const std::uint8_t* at = block + kHeaderBytes;
    const std::uint8_t* end = at + used;
    while (static_cast<std::size_t>(end - at) >= kSectionHeaderBytes) {
        const std::uint32_t section = readWord(at);
        const std::uint32_t size = readWord(at + 4);
        const std::uint32_t count = readWord(at + 8);
        at += kSectionHeaderBytes;
        // The product is taken in 64 bits: size 0x10000 with count 0x10000 would wrap to 0 in 32
        // bits and pass. A size of 0 is refused because it would let any count through without a
        // byte behind it.
        if (size == 0 || static_cast<std::uint64_t>(size) * count > static_cast<std::size_t>(end - at))
            return {};
        // The first section of the id decides; one with another entry size, as from a different
        // struct layout, counts as absent.
        if (section == id)
            return size == entrySize ? Found{at, count} : Found{};
        at += static_cast<std::size_t>(size) * count;
    }
    return {};
}

template<typename T>
int countOf(Section id)
{
    return static_cast<int>(findSection(id, sizeof(T)).count);
}

// False leaves out untouched; a null out just asks whether the index exists.
template<typename T>
bool entryAt(Section id, int index, T* out)
{
    const Found found = findSection(id, sizeof(T));
    if (index < 0 || static_cast<std::uint32_t>(index) >= found.count)
        return false;
    if (out)
        std::memcpy(static_cast<void*>(out), found.entries + static_cast<std::size_t>(index) * sizeof(T), sizeof(T));
    return true;
}

// Searches from the front, so the first entry of a kind wins. The result is its index, where 0 is
// a hit and -1 means none; callers therefore test for >= 0.
template<typename T>
int entryOfKind(Section id, std::uint32_t kind, T* out)
{
    const Found found = findSection(id, sizeof(T));
    for (std::uint32_t i = 0; i < found.count; ++i) {
        // Every entry kind starts with its kind id.
        if (readWord(found.entries + static_cast<std::size_t>(i) * sizeof(T)) == kind) {
            entryAt(id, static_cast<int>(i), out);
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

std::vector<std::uint8_t> encodeCapabilityTables(const CapabilityTables& t)
{
    std::vector<std::uint8_t> out;
    putWord(out, kTablesMagic);
    // Holds the place of the byte count, which is known only once the sections are in.
    putWord(out, 0);
    putSection(out, kImages, t.images);
    putSection(out, kMelodies, t.melodies);
    putSection(out, kVideos, t.videos);
    if (t.fileTransfer)
        putSection(out, kFileTransfer, std::vector<FL_CAP_INFO>{*t.fileTransfer});
    putSection(out, kFileTypes, t.fileTypes);
    putSection(out, kPlaylists, t.playlists);
    if (t.fileManager)
        putSection(out, kFileManager, std::vector<FMGR_CAP_INFO>{*t.fileManager});
    putSection(out, kCalendars, t.calendars);
    // Tables that do not fit are dropped altogether, not cut: the empty result becomes an all-zero
    // block, which fails the magic check, so every count reads 0.
    if (out.size() > kCapTableBytes)
        return {};
    // The count leaves out the header: a single section of two 20-byte entries makes 12 + 40 = 52,
    // in a vector of 60 bytes.
    const auto used = static_cast<std::uint32_t>(out.size() - kHeaderBytes);
    std::memcpy(out.data() + 4, &used, sizeof used);
    return out;
}

// The whole block is replaced, with zeros after the given bytes, so nothing of a longer earlier
// table stays behind. Input beyond kCapTableBytes is cut off.
void writeCapabilityTableBytes(std::span<const std::uint8_t> bytes)
{
    std::array<std::uint8_t, kCapTableBytes> block{};
    if (!bytes.empty())
        std::memcpy(block.data(), bytes.data(), std::min(bytes.size(), kCapTableBytes));
    state().capTables.store(block);
}

void publishCapability(const ME_CAPABILITY& cap, const CapabilityTables& tables)
{
    state().cap.store(cap);
    writeCapabilityTableBytes(encodeCapabilityTables(tables));
}

} // namespace commonry

using namespace commonry;

int ME_CAPABILITY::GetImgCapCount() const
{
    return countOf<IMG_CAP_INFO>(kImages);
}

bool ME_CAPABILITY::GetImgCapByIndex(int index, IMG_CAP_INFO* out) const
{
    return entryAt(kImages, index, out);
}

int ME_CAPABILITY::GetImgCap(std::uint32_t kind, IMG_CAP_INFO* out) const
{
    return entryOfKind(kImages, kind, out);
}

// False for a kind that has no entry. If bit holds several bits, one of them set is enough.
bool ME_CAPABILITY::IsImgCapFunEnable(std::uint32_t kind, std::uint32_t bit) const
{
    IMG_CAP_INFO entry{};
    return GetImgCap(kind, &entry) >= 0 && (entry.dwFunctions & bit) != 0;
}

bool ME_CAPABILITY::IsImgCapSetLogoEnable(std::uint32_t kind, std::uint32_t bit) const
{
    IMG_CAP_INFO entry{};
    return GetImgCap(kind, &entry) >= 0 && (entry.dwOptions & bit) != 0;
}

// One bit of the mask is enough. 0x3FA leaves out 0x01 and 0x04, so dwOptions of 0x04 gives false
// and 0x0C gives true through 0x08.
bool ME_CAPABILITY::IsImgCapSupportLogoFun(std::uint32_t kind) const
{
    // Operator logo 0x02 to screen saver 0x200: the set-as bits.
    return IsImgCapSetLogoEnable(kind, 0x3FA);
}

// Gathers the bits over all image entries: one entry with the format bit and another with the
// option bit together give 0x00801000.
std::uint32_t ME_CAPABILITY::GetImgCapButtons() const
{
    std::uint32_t buttons = 0;
    const int count = GetImgCapCount();
    for (int i = 0; i < count; ++i) {
        IMG_CAP_INFO entry{};
        // Each look takes a new copy of the block, so a table republished since the count may have
        // become shorter.
        if (!GetImgCapByIndex(i, &entry))
            continue;
        if (entry.dwFormats & 0x10000000)
            buttons |= 0x00800000;
        if (entry.dwOptions & 0x04000000)
            buttons |= 0x00001000;
    }
    return buttons;
}

int ME_CAPABILITY::GetMdyCapCount() const
{
    return countOf<xMDY_CAP_INFO>(kMelodies);
}

bool ME_CAPABILITY::GetMdyCapByIndex(int index, xMDY_CAP_INFO* out) const
{
    return entryAt(kMelodies, index, out);
}

int ME_CAPABILITY::GetMdyCap(std::uint32_t kind, xMDY_CAP_INFO* out) const
{
    return entryOfKind(kMelodies, kind, out);
}

int ME_CAPABILITY::GetVideoCapCount() const
{
    return countOf<VIDEO_CAP_INFO>(kVideos);
}

bool ME_CAPABILITY::GetVideoCapByIndex(int index, VIDEO_CAP_INFO* out) const
{
    return entryAt(kVideos, index, out);
}

int ME_CAPABILITY::GetVideoCap(std::uint32_t kind, VIDEO_CAP_INFO* out) const
{
    return entryOfKind(kVideos, kind, out);
}

bool ME_CAPABILITY::IsVideoCapFunEnable(std::uint32_t kind, std::uint32_t bit) const
{
    VIDEO_CAP_INFO entry{};
    return GetVideoCap(kind, &entry) >= 0 && (entry.dwFunctions & bit) != 0;
}

// The section holds at most one entry as encoded, hence index 0; false when none was published.
bool ME_CAPABILITY::GetFLCap(FL_CAP_INFO* out) const
{
    return entryAt(kFileTransfer, 0, out);
}

int ME_CAPABILITY::GetFLFileTypeCount() const
{
    return countOf<FMGR_FILETYPE_CAP>(kFileTypes);
}

bool ME_CAPABILITY::GetFLFileTypeAttr(int index, FMGR_FILETYPE_CAP* out) const
{
    return entryAt(kFileTypes, index, out);
}

int ME_CAPABILITY::GetFLPLCapCount() const
{
    return countOf<FL_PL_CAP_INFO>(kPlaylists);
}

bool ME_CAPABILITY::GetFLPLCapInfo(int index, FL_PL_CAP_INFO* out) const
{
    return entryAt(kPlaylists, index, out);
}

bool ME_CAPABILITY::GetFmgrCap(FMGR_CAP_INFO* out) const
{
    return entryAt(kFileManager, 0, out);
}

// File manager and file transfer share the one file type section, so an index means the same entry
// in both.
int ME_CAPABILITY::GetFmgrFileAttrCount() const
{
    return GetFLFileTypeCount();
}

bool ME_CAPABILITY::GetFmgrFileAttr(int index, FMGR_FILETYPE_CAP* out) const
{
    return GetFLFileTypeAttr(index, out);
}

bool ME_CAPABILITY::GetCalCapByType(std::uint32_t kind, CAL_CAP_INFO* out) const
{
    return entryOfKind(kCalendars, kind, out) >= 0;
}
