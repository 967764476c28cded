/*
 * Converts between an Android manifest in binary XML form and a ManifestInfo with package, version
 * code, version name and label. Reading walks the chunks in file order, collecting the string pool
 * and the resource id map until the first start element, where the attributes are looked up in
 * both and the result is decided. Writing builds the chunks in buffers of their own, then joins
 * them so that the pool comes ahead of the element that refers to it. Numbers are little-endian in
 * both directions, and offsets taken from the input are checked against its bounds before use.
 */
#include "agent/CompiledManifest.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace agent {

namespace {

constexpr std::uint16_t kXmlChunk = 0x0003;
constexpr std::uint16_t kStringPool = 0x0001;
constexpr std::uint16_t kResourceMap = 0x0180;
constexpr std::uint16_t kStartNamespace = 0x0100;
constexpr std::uint16_t kEndNamespace = 0x0101;
constexpr std::uint16_t kStartElement = 0x0102;
constexpr std::uint16_t kEndElement = 0x0103;
constexpr std::uint32_t kUtf8Pool = 0x100;
constexpr std::uint8_t kTypeString = 0x03;
constexpr std::uint8_t kTypeIntDec = 0x10;
constexpr std::uint8_t kTypeIntHex = 0x11;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// The framework's attribute ids, for manifests whose names are stripped.
constexpr std::uint32_t kIdLabel = 0x01010001;
constexpr std::uint32_t kIdVersionCode = 0x0101021B;
constexpr std::uint32_t kIdVersionName = 0x0101021C;
// Pool strings longer than this are no manifest's.
constexpr std::size_t kMaxString = 4096;

// Reads without a bounds check; the caller must know that at + 1 lies inside b.
std::uint16_t u16(std::string_view b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::uint32_t u32(std::string_view b, std::size_t at)
{
    return static_cast<std::uint32_t>(u16(b, at)) | (static_cast<std::uint32_t>(u16(b, at + 2)) << 16);
}

// Subtracts instead of adding, so a huge length cannot wrap round and pass: with 10 bytes, at 8
// and length 4, 4 is compared with 2 and refused.
bool fits(std::string_view b, std::size_t at, std::size_t length)
{
    return at <= b.size() && length <= b.size() - at;
}

// Picks one to four bytes by size: 0x20AC falls in the third range and gives E2 82 AC. Surrogate
// values must be replaced by the caller first.
void appendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A view of the string pool inside the caller's bytes, valid as long as those are. Both offsets
// count from the chunk's start. Until a pool chunk has been read count is 0, so at returns nullopt
// whatever the index.
struct Pool
{
    std::string_view chunk;
    std::uint32_t count = 0;
    std::size_t offsets = 0;
    std::size_t strings = 0;
    bool utf8 = false;

    // The string at index, UTF-8; nullopt when it does not lie whole inside
    // the chunk.
    std::optional<std::string> at(std::uint32_t index) const
    {
        if (index >= count)
            return std::nullopt;
        const std::size_t slot = offsets + 4 * std::size_t(index);
        if (!fits(chunk, slot, 4))
            return std::nullopt;
        // The table entry is relative to strings. The first test below catches a sum that wrapped,
        // the second a start beyond the chunk.
        std::size_t p = strings + u32(chunk, slot);
        if (p < strings || p >= chunk.size())
            return std::nullopt;
        std::string text;
        if (utf8) {
            // Character count then byte count, each one or two bytes.
            for (int skip = 0; skip < 2; ++skip) {
                if (!fits(chunk, p, 1))
                    return std::nullopt;
                // The first pass just steps over the character count; the second gives the byte
                // length. A set top bit means two bytes, high part first: 81 2C is (1 << 8) + 44 =
                // 300.
                std::size_t length = static_cast<unsigned char>(chunk[p]);
                if (length & 0x80) {
                    if (!fits(chunk, p, 2))
                        return std::nullopt;
                    length = ((length & 0x7F) << 8) | static_cast<unsigned char>(chunk[p + 1]);
                    p += 2;
                } else {
                    ++p;
                }
                if (skip == 1) {
                    // A character takes at most four bytes in UTF-8, hence the factor. The bytes
                    // are returned without a check that they are valid UTF-8.
                    if (length > kMaxString * 4 || !fits(chunk, p, length))
                        return std::nullopt;
                    return std::string(chunk.substr(p, length));
                }
            }
            return std::nullopt;
        }
        if (!fits(chunk, p, 2))
            return std::nullopt;
        std::size_t length = u16(chunk, p);
        p += 2;
        // A set top bit makes the length 32 bits wide, high half first: the units 8000 0005 mean
        // 5, while 8001 0000 means 65536 and is over the limit.
        if (length & 0x8000) {
            if (!fits(chunk, p, 2))
                return std::nullopt;
            length = ((length & 0x7FFF) << 16) | u16(chunk, p);
            p += 2;
        }
        if (length > kMaxString || !fits(chunk, p, 2 * length))
            return std::nullopt;
        for (std::size_t i = 0; i < length; ++i) {
            std::uint32_t c = u16(chunk, p + 2 * i);
            // A high half followed by a low one becomes one code point: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = 0x1F600. The extra ++i skips the low half.
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < length) {
                const std::uint32_t low = u16(chunk, p + 2 * i + 2);
                if (low >= 0xDC00 && low < 0xE000) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
            // A half left without its partner has no UTF-8 form and becomes the replacement
            // character U+FFFD.
            appendUtf8(text, c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
        }
        return text;
    }
};

void put16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

// Overwrites four bytes that must already be in out, for sizes not known until a chunk is
// complete.
void set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

// UTF-8 to UTF-16 units, for the pool the writer makes (sample texts).
std::u16string utf16(std::string_view text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::uint32_t code = c;
        std::size_t more = 0;
        if (c >= 0xF0) {
            code = c & 0x07;
            more = 3;
        } else if (c >= 0xE0) {
            code = c & 0x0F;
            more = 2;
        } else if (c >= 0xC0) {
            code = c & 0x1F;
            more = 1;
        }
        ++i;
        // Stops at the end of the text, so a sequence cut short yields the bits gathered so far
        // instead of a read past the end.
        for (; more > 0 && i < text.size(); --more, ++i)
            code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        if (code >= 0x10000) {
            // 0x1F600 less 0x10000 is 0xF600, which splits into D83D and DE00.
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

} // namespace

bool isCompiledManifest(std::string_view bytes)
{
    // The first four bytes must be 03 00 08 00, chunk type and header size, which plain XML text
    // fails. Eight bytes are required because the reader goes on to take the total size at offset
    // 4.
    return bytes.size() >= 8 && u16(bytes, 0) == kXmlChunk && u16(bytes, 2) == 8;
}

std::optional<ManifestInfo> readCompiledManifest(std::string_view bytes)
{
    if (!isCompiledManifest(bytes))
        return std::nullopt;
    // Bytes after the declared size are ignored, and a declared size larger than the input is cut
    // to what is there.
    const std::size_t end = std::min<std::size_t>(bytes.size(), u32(bytes, 4));
    Pool pool;
    std::vector<std::uint32_t> resourceIds;
    for (std::size_t at = 8; fits(bytes, at, 8) && at + 8 <= end;) {
        const std::uint16_t type = u16(bytes, at);
        const std::uint16_t header = u16(bytes, at + 2);
        const std::uint32_t size = u32(bytes, at + 4);
        // A size of at least 8 keeps the loop moving; with 0 it would stay on the same chunk.
        // Having header within size lets the pool branch read its header fields without further
        // checks.
        if (size < 8 || header < 8 || header > size || !fits(bytes, at, size) || at + size > end)
            return std::nullopt;
        const std::string_view chunk = bytes.substr(at, size);
        if (type == kStringPool && header >= 28) {
            pool.chunk = chunk;
            pool.count = u32(chunk, 8);
            pool.utf8 = (u32(chunk, 16) & kUtf8Pool) != 0;
            pool.offsets = header;
            pool.strings = u32(chunk, 20);
            if (!fits(chunk, pool.offsets, 4 * std::size_t(pool.count)))
                return std::nullopt;
        } else if (type == kResourceMap) {
            // Entry i is the framework id of pool string i, so the order must be kept.
            for (std::size_t p = header; p + 4 <= size; p += 4)
                resourceIds.push_back(u32(chunk, p));
        } else if (type == kStartElement && header >= 16 && fits(chunk, header, 20)) {
            // The walk ends in this branch whatever the outcome. The pool must have come before,
            // or the name cannot be found and the manifest is refused.
            const auto name = pool.at(u32(chunk, header + 4));
            if (!name || *name != "manifest")
                return std::nullopt; // the first element is the manifest
            const std::size_t first = header + u16(chunk, header + 8);
            const std::size_t step = u16(chunk, header + 10);
            const std::size_t count = u16(chunk, header + 12);
            // An attribute is 20 bytes: namespace, name, raw text, four bytes ending in the type,
            // then the value at 16. A larger step is followed and its extra bytes are passed over.
            if (step < 20)
                return std::nullopt;
            ManifestInfo info;
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t a = first + i * step;
                if (!fits(chunk, a, 20))
                    return std::nullopt;
                const std::uint32_t nameIndex = u32(chunk, a + 4);
                const std::uint32_t raw = u32(chunk, a + 8);
                const std::uint8_t dataType = static_cast<std::uint8_t>(chunk[a + 15]);
                const std::uint32_t data = u32(chunk, a + 16);
                const std::string attr = pool.at(nameIndex).value_or(std::string());
                // An index past the map has no framework id; 0 equals none of the ids compared
                // below.
                const std::uint32_t id = nameIndex < resourceIds.size() ? resourceIds[nameIndex] : 0;
                // Prefers the raw text and falls back to the typed value if that is a string.
                // Other types, such as a label that refers to a resource, give an empty string.
                const auto text = [&]() -> std::string {
                    if (raw != kNone)
                        return pool.at(raw).value_or(std::string());
                    return dataType == kTypeString ? pool.at(data).value_or(std::string()) : std::string();
                };
                if (attr == "package") {
                    info.packageName = text();
                } else if (attr == "versionCode" || id == kIdVersionCode) {
                    if (dataType == kTypeIntDec || dataType == kTypeIntHex)
                        info.versionCode = data;
                } else if (attr == "versionName" || id == kIdVersionName) {
                    info.versionName = text();
                } else if (attr == "label" || id == kIdLabel) {
                    info.label = text();
                }
            }
            if (info.packageName.empty())
                return std::nullopt;
            if (info.label.empty())
                info.label = info.packageName;
            return info;
        }
        // Namespaces, end tags and other chunks carry nothing read here.
        at += size;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> writeCompiledManifest(const ManifestInfo& info)
{
    // "package" directly followed by "manifest", then the package and its
    // version: the order the desktop's reader scans for.
    const std::vector<std::string> strings{"versionCode", "versionName", "label", "package", "manifest",
        info.packageName, info.versionName, info.label, "android", "http://schemas.android.com/apk/res/android"};
    // Indexes into strings, so both lists must keep the same order. The three names with framework
    // ids come first because the map below goes by position: its entries 0 to 2 belong to strings
    // 0 to 2.
    enum : std::uint32_t { sCode, sName, sLabel, sPackage, sManifest, vPackage, vName, vLabel, sPrefix, sUri };

    std::vector<std::uint8_t> pool;
    std::vector<std::uint8_t> offsets;
    std::vector<std::uint8_t> data;
    for (const std::string& text : strings) {
        put32(offsets, static_cast<std::uint32_t>(data.size()));
        const std::u16string units = utf16(text);
        // Length in UTF-16 units, which must stay below 0x8000, since the top bit marks the long
        // form.
        put16(data, static_cast<std::uint16_t>(units.size()));
        for (char16_t unit : units)
            put16(data, unit);
        put16(data, 0);
    }
    // Pads the pool to a four-byte boundary, where the next chunk starts.
    while (data.size() % 4)
        data.push_back(0);
    put16(pool, kStringPool);
    put16(pool, 28);
    put32(pool, static_cast<std::uint32_t>(28 + offsets.size() + data.size()));
    put32(pool, static_cast<std::uint32_t>(strings.size()));
    put32(pool, 0);
    put32(pool, 0);
    // Ten strings need 40 bytes of offsets, so the data starts at 28 + 40 = 68. The flags of 0
    // just before this select UTF-16.
    put32(pool, static_cast<std::uint32_t>(28 + offsets.size()));
    put32(pool, 0);
    pool.insert(pool.end(), offsets.begin(), offsets.end());
    pool.insert(pool.end(), data.begin(), data.end());

    std::vector<std::uint8_t> map;
    put16(map, kResourceMap);
    put16(map, 8);
    put32(map, 8 + 3 * 4);
    put32(map, kIdVersionCode);
    put32(map, kIdVersionName);
    put32(map, kIdLabel);

    // Start and end of the namespace differ only in type: 16 bytes of header, then prefix and URI,
    // 24 in all.
    const auto namespaceChunk = [&](std::uint16_t type) {
        std::vector<std::uint8_t> out;
        put16(out, type);
        put16(out, 16);
        put32(out, 24);
        put32(out, 1);
        put32(out, kNone);
        put32(out, sPrefix);
        put32(out, sUri);
        return out;
    };
    std::vector<std::uint8_t> element;
    put16(element, kStartElement);
    put16(element, 16);
    put32(element, 0); // size, below
    put32(element, 1);
    put32(element, kNone);
    put32(element, kNone);
    put32(element, sManifest);
    put16(element, 20);
    put16(element, 20);
    // Has to match the number of attribute calls below. The two 20s before it say where the
    // attributes start after the header and how long one is.
    put16(element, 4);
    put16(element, 0);
    put16(element, 0);
    put16(element, 0);
    const auto attribute
        = [&](std::uint32_t ns, std::uint32_t name, std::uint32_t raw, std::uint8_t type, std::uint32_t value) {
              put32(element, ns);
              put32(element, name);
              put32(element, raw);
              put16(element, 8);
              element.push_back(0);
              element.push_back(type);
              put32(element, value);
          };
    // A number has no raw text, so kNone goes there and the value itself into the data field.
    attribute(sUri, sCode, kNone, kTypeIntDec, info.versionCode);
    attribute(sUri, sName, vName, kTypeString, vName);
    attribute(sUri, sLabel, vLabel, kTypeString, vLabel);
    attribute(kNone, sPackage, vPackage, kTypeString, vPackage);
    // With four attributes this comes to 16 + 20 + 4 * 20 = 116.
    set32(element, 4, static_cast<std::uint32_t>(element.size()));
    std::vector<std::uint8_t> endElement;
    put16(endElement, kEndElement);
    put16(endElement, 16);
    put32(endElement, 24);
    put32(endElement, 1);
    put32(endElement, kNone);
    put32(endElement, kNone);
    put32(endElement, sManifest);

    std::vector<std::uint8_t> out;
    put16(out, kXmlChunk);
    put16(out, 8);
    put32(out, 0);
    const auto startNs = namespaceChunk(kStartNamespace);
    const auto endNs = namespaceChunk(kEndNamespace);
    // Pool and map go ahead of the element, since readCompiledManifest resolves names as soon as
    // it meets the start tag; the namespace chunks enclose the element.
    for (const std::vector<std::uint8_t>* part :
        std::initializer_list<const std::vector<std::uint8_t>*>{&pool, &map, &startNs, &element, &endElement, &endNs})
        out.insert(out.end(), part->begin(), part->end());
    set32(out, 4, static_cast<std::uint32_t>(out.size()));
    return out;
}

} // namespace agent
