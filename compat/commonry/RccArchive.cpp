/*
 * Looks a file up by path in a compiled Qt resource held in memory and returns a view of its
 * bytes. open() takes the version and the three table offsets from the header, and find() then
 * descends from record 0, one path segment at a time, with node() decoding a tree record and
 * name() a stored name. Results point into the caller's buffer, which must therefore outlive the
 * object and every span it gave out.
 */
#include "compat/commonry/RccArchive.h"

namespace commonry {

namespace {

constexpr std::uint16_t kCompressed = 0x01;
constexpr std::uint16_t kDirectory = 0x02;
constexpr std::uint16_t kCompressedZstd = 0x04;
// Deeper paths than this are not ours; it also bounds the walk.
constexpr int kMaxDepth = 16;

// The offset is 64 bits wide so that sums of 32-bit values from the file cannot wrap around before
// they are compared with the size.
std::optional<std::uint32_t> be32(std::span<const std::uint8_t> bytes, std::uint64_t at)
{
    if (at + 4 > bytes.size())
        return std::nullopt;
    return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) | (std::uint32_t(bytes[at + 2]) << 8)
        | std::uint32_t(bytes[at + 3]);
}

std::optional<std::uint16_t> be16(std::span<const std::uint8_t> bytes, std::uint64_t at)
{
    if (at + 2 > bytes.size())
        return std::nullopt;
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

std::u16string toUtf16(std::string_view text)
{
    // Resource paths inside language files are plain ASCII.
    return std::u16string(text.begin(), text.end());
}

} // namespace

// Returns false so that open() can record a reason and fail in one statement; find() ignores the
// result.
bool RccArchive::fail(std::string message)
{
    m_error = std::move(message);
    return false;
}

bool RccArchive::open(std::span<const std::uint8_t> bytes)
{
    m_bytes = bytes;
    m_error.clear();
    // Twenty bytes hold the four magic characters and the four numbers read below, so those
    // dereferences have a value.
    if (bytes.size() < 20 || bytes[0] != 'q' || bytes[1] != 'r' || bytes[2] != 'e' || bytes[3] != 's')
        return fail("not a compiled resource file");
    m_version = *be32(bytes, 4);
    m_tree = *be32(bytes, 8);
    m_data = *be32(bytes, 12);
    m_names = *be32(bytes, 16);
    if (m_version < 1 || m_version > 3)
        return fail("unknown resource format " + std::to_string(m_version));
    if (m_tree >= bytes.size() || m_data >= bytes.size() || m_names >= bytes.size())
        return fail("an offset in the header lies past the end");
    if (!node(0))
        return fail("the root entry is damaged");
    return true;
}

// Records are 14 bytes in format 1 and 22 from format 2 on; the extra tail is not read. Record 2
// of a format 1 file starts at m_tree + 28. One size check covers the fields below, the last of
// which ends at byte 14.
std::optional<RccArchive::Node> RccArchive::node(std::uint32_t index)
{
    const std::uint64_t size = m_version >= 2 ? 22 : 14;
    const std::uint64_t at = m_tree + std::uint64_t(index) * size;
    if (at + size > m_bytes.size())
        return std::nullopt;
    Node n;
    n.nameOffset = *be32(m_bytes, at);
    n.flags = *be16(m_bytes, at + 4);
    if (n.flags & kDirectory) {
        n.childCount = *be32(m_bytes, at + 6);
        n.firstChild = *be32(m_bytes, at + 10);
    } else {
        n.dataOffset = *be32(m_bytes, at + 10);
    }
    return n;
}

// A name is a 16-bit count, a 32-bit hash that is skipped, then that many UTF-16 units: three
// letters take 6 + 6 = 12 bytes.
std::optional<std::u16string> RccArchive::name(std::uint32_t offset)
{
    const std::uint64_t at = std::uint64_t(m_names) + offset;
    const auto length = be16(m_bytes, at);
    if (!length || at + 6 + std::uint64_t(*length) * 2 > m_bytes.size())
        return std::nullopt;
    std::u16string text;
    text.reserve(*length);
    for (std::uint64_t i = 0; i < *length; ++i)
        text += static_cast<char16_t>(*be16(m_bytes, at + 6 + i * 2));
    return text;
}

// A path that simply is not there leaves error() untouched, which lets the caller tell an absent
// file from a damaged one.
std::optional<std::span<const std::uint8_t>> RccArchive::find(std::string_view path)
{
    if (m_bytes.empty())
        return std::nullopt;
    std::optional<Node> current = node(0);
    int depth = 0;
    while (!path.empty()) {
        if (++depth > kMaxDepth || !current || !(current->flags & kDirectory))
            return std::nullopt;
        // "lng/strings.bin" gives "lng" and leaves "strings.bin"; the next round finds no slash,
        // takes the rest and ends the loop.
        const std::size_t slash = path.find('/');
        const std::u16string want = toUtf16(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        // A child list cannot hold more entries than the file has room for.
        if (current->childCount > m_bytes.size() / 14) {
            fail("a folder entry claims more children than the file holds");
            return std::nullopt;
        }
        std::optional<Node> next;
        // Names are compared one by one, without use of the stored hashes, so the order of the
        // children does not matter.
        for (std::uint32_t i = 0; i < current->childCount; ++i) {
            const std::optional<Node> child = node(current->firstChild + i);
            const std::optional<std::u16string> childName = child ? name(child->nameOffset) : std::nullopt;
            if (!childName) {
                fail("a folder entry points past the end");
                return std::nullopt;
            }
            if (*childName == want) {
                next = child;
                break;
            }
        }
        if (!next)
            return std::nullopt;
        current = next;
    }
    if (!current || (current->flags & kDirectory))
        return std::nullopt;
    if (current->flags & (kCompressed | kCompressedZstd)) {
        fail("a compressed entry (language files are built uncompressed)");
        return std::nullopt;
    }
    // File data is a 32-bit length followed by the bytes themselves.
    const std::uint64_t at = std::uint64_t(m_data) + current->dataOffset;
    const auto size = be32(m_bytes, at);
    if (!size || at + 4 + *size > m_bytes.size()) {
        fail("an entry's data lies past the end");
        return std::nullopt;
    }
    return m_bytes.subspan(static_cast<std::size_t>(at + 4), *size);
}

} // namespace commonry
