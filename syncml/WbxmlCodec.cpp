#include "syncml/WbxmlCodec.h"

#include <wbxml/wbxml.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace syncml {

namespace {

std::atomic<long> g_wbxmlEncodings{0};

// Text the string-table references of a message may stand for: each byte of
// the message at most this much, past a floor. A reference costs two bytes
// and may name a string as long as the message, so without a bound a
// message of n bytes decodes to about n * n / 8 bytes.
constexpr std::uint64_t kReferencedPerByte = 32;
constexpr std::uint64_t kReferencedFloor = 64 * 1024;

// How deep libwbxml's parser may nest. It recurses once per element (and
// again for each document it finds embedded in a devinf Data): a message of
// some 60 kB nested that deep overflows the stack. SyncML with embedded device
// information stays within twenty.
constexpr int kMaxNesting = 256;

// An mb_u_int32 as libwbxml reads it: at most five bytes, into 32 bits (the
// high bits fall off); false past the end or on a fifth continued byte.
bool readMultiByte(const std::uint8_t* data, std::size_t length, std::size_t& at, std::uint32_t& value)
{
    value = 0;
    for (int i = 0; i < 5; ++i) {
        if (at >= length)
            return false;
        const std::uint8_t byte = data[at++];
        value = value << 7 | (byte & 0x7Fu);
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

struct WbxmlHeader
{
    std::size_t tableAt = 0;
    std::size_t tableLength = 0;
    // Strings pass through unconverted (UTF-8, US-ASCII, or none named).
    bool verbatim = true;
    // A language libwbxml may know it by.
    bool known = true;
};

std::optional<WbxmlHeader> readHeader(const std::uint8_t* data, std::size_t length)
{
    std::size_t at = 0;
    std::uint32_t value = 0;
    if (length == 0)
        return std::nullopt;
    const std::uint8_t version = data[at++];
    const bool byIndex = at < length && data[at] == 0;
    if (byIndex)
        ++at;
    if (!readMultiByte(data, length, at, value))
        return std::nullopt;
    const std::uint32_t publicId = value;
    WbxmlHeader header;
    if (version != 0) {
        std::uint32_t charset = 0;
        if (!readMultiByte(data, length, at, charset))
            return std::nullopt;
        header.verbatim = charset == 0 || charset == 3 || charset == 106;
    }
    std::uint32_t tableLength = 0;
    if (!readMultiByte(data, length, at, tableLength) || tableLength > length - at)
        return std::nullopt;
    header.tableAt = at;
    header.tableLength = tableLength;
    // libwbxml parses no further without a language it knows by the public
    // identifier (these ranges hold all it knows), or by the formal public
    // identifier the string table holds.
    if (byIndex) {
        const std::string_view fpi(reinterpret_cast<const char*>(data + at), tableLength);
        if (publicId >= tableLength
            || !(fpi.substr(publicId).starts_with("-//") || fpi.substr(publicId).starts_with("+//")))
            header.known = false;
    } else if (!(publicId < 0x20 || (publicId >= 0x80 && publicId < 0xA0) || (publicId >= 0x0FD0 && publicId < 0x0FE0)
                   || (publicId >= 0x1200 && publicId < 0x1300))) {
        header.known = false;
    }
    return header;
}

// What a message asks of libwbxml: the string-table text its references stand
// for, and how deep its parser nests, each message it embeds included.
struct WbxmlScan
{
    std::uint64_t referenced = 0;
    std::uint64_t referencedLimit = 0;
    int nesting = 0;
    // Something libwbxml cannot take safely (its parser asserts on
    // characters beyond 31 bits), or past a limit.
    bool refused = false;

    void reach(std::uint64_t depth)
    {
        if (depth > static_cast<std::uint64_t>(kMaxNesting))
            refused = true;
        else
            nesting = std::max(nesting, static_cast<int>(depth));
    }
    void refer(std::uint64_t bytes)
    {
        referenced += bytes;
        if (referenced > referencedLimit)
            refused = true;
    }
};

// a * b, or a bound far past any limit when that overflows.
std::uint64_t atMost(std::uint64_t a, std::uint64_t b)
{
    constexpr std::uint64_t kFar = std::uint64_t(1) << 62;
    return a != 0 && b > kFar / a ? kFar : a * b;
}

bool mentionsWbxml(const std::uint8_t* data, std::size_t length)
{
    constexpr std::string_view word = "wbxml";
    const auto lower = [](std::uint8_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : int(c); };
    for (std::size_t i = 0; i + word.size() <= length; ++i) {
        std::size_t k = 0;
        while (k < word.size() && lower(data[i + k]) == word[k])
            ++k;
        if (k == word.size())
            return true;
    }
    return false;
}

// Walks a document as libwbxml parses it, at nesting base. The outer message
// is SyncML, whose extension tokens are a single byte. libwbxml parses the
// content of a Data whose type is a WBXML one as a document of its own; when
// this document may name such a type, each of its texts that can be read as
// one is walked too, at the nesting of its element. Texts of other character
// sets are converted first, so only their size bounds what they hold.
void scanDocument(const std::uint8_t* data, std::size_t length, std::uint64_t base, bool outer, WbxmlScan& scan)
{
    const std::optional<WbxmlHeader> header = readHeader(data, length);
    if (!header) {
        // libwbxml refuses the message whole, and a text it cannot read as
        // a document stays text.
        scan.refused = scan.refused || outer;
        return;
    }
    // The outer message is parsed as SyncML whatever it names.
    if (!outer && !header->known)
        return;
    scan.reach(base + 1);
    if (!header->verbatim) {
        if (outer) {
            scan.refused = true;
            return;
        }
        // Each byte at most one level, a converted text at most four bytes
        // a byte, a reference at most the whole table.
        scan.reach(base + atMost(4, length));
        scan.refer(atMost(8 * std::uint64_t(header->tableLength), length));
        return;
    }

    const std::size_t tableAt = header->tableAt;
    const std::size_t tableLength = header->tableLength;
    std::vector<std::uint32_t> lengthAt(tableLength + 1, 0);
    for (std::size_t i = tableLength; i-- > 0;)
        lengthAt[i] = data[tableAt + i] == 0 ? 0 : lengthAt[i + 1] + 1;
    const auto named
        = [&](std::uint32_t offset) -> std::uint32_t { return offset < tableLength ? lengthAt[offset] : 0; };

    struct Text
    {
        const std::uint8_t* data;
        std::size_t length;
        std::uint64_t depth;
    };
    std::vector<Text> texts;
    bool entities = false;
    bool joined = false;
    bool textBefore = false;
    std::uint64_t level = 0;
    std::size_t at = tableAt + tableLength;
    std::uint32_t value = 0;

    // An extension token of a document whose language is not known may
    // carry a string or an index: what follows is bounded by its size.
    const auto unknownExtension = [&] {
        scan.reach(base + level + (length - at));
        scan.refer(atMost(2 * std::uint64_t(tableLength), length - at));
        at = length;
    };
    const auto entity = [&] {
        if (!readMultiByte(data, length, at, value))
            return false;
        if (value >= 0x80000000u)
            scan.refused = true;
        return true;
    };
    // Attributes up to their END; false when the document ends first.
    const auto attributes = [&] {
        while (at < length && !scan.refused) {
            const std::uint8_t token = data[at++];
            switch (token) {
            case 0x01:
                return true;
            case 0x00:
                ++at;
                break;
            case 0x02:
                if (!entity())
                    return false;
                break;
            case 0x03: {
                const void* nul = std::memchr(data + at, 0, length - at);
                if (!nul)
                    return false;
                at = std::size_t(static_cast<const std::uint8_t*>(nul) - data) + 1;
                break;
            }
            case 0x04:
            case 0x83:
                if (!readMultiByte(data, length, at, value))
                    return false;
                scan.refer(named(value));
                break;
            case 0xC3:
                if (!readMultiByte(data, length, at, value) || value > length - at)
                    return false;
                at += value;
                break;
            case 0x40:
            case 0x41:
            case 0x42:
            case 0x80:
            case 0x81:
            case 0x82:
                if (!outer) {
                    unknownExtension();
                    return false;
                }
                break;
            default:
                break;
            }
        }
        return false;
    };

    while (at < length && !scan.refused) {
        const std::uint8_t token = data[at++];
        bool text = false;
        bool walking = true;
        std::uint8_t flags = 0;
        bool element = false;
        switch (token) {
        case 0x00: // SWITCH_PAGE
            ++at;
            continue;
        case 0x01: // END
            walking = level > 1;
            level = level > 0 ? level - 1 : 0;
            break;
        case 0x02: // ENTITY
            walking = entity();
            text = entities = true;
            break;
        case 0x03: { // STR_I
            const void* nul = std::memchr(data + at, 0, length - at);
            walking = nul != nullptr;
            if (nul) {
                const auto end = std::size_t(static_cast<const std::uint8_t*>(nul) - data);
                if (level > 0)
                    texts.push_back({data + at, end - at, base + level});
                at = end + 1;
            }
            text = true;
            break;
        }
        case 0x83: // STR_T
            walking = readMultiByte(data, length, at, value);
            if (walking) {
                scan.refer(named(value));
                if (level > 0 && value < tableLength)
                    texts.push_back({data + tableAt + value, named(value), base + level});
            }
            text = true;
            break;
        case 0xC3: // OPAQUE
            walking = readMultiByte(data, length, at, value) && value <= length - at;
            if (walking) {
                if (level > 0)
                    texts.push_back({data + at, value, base + level});
                at += value;
            }
            text = true;
            break;
        case 0x04: // LITERAL, LITERAL_C, LITERAL_A, LITERAL_AC
        case 0x44:
        case 0x84:
        case 0xC4:
            walking = readMultiByte(data, length, at, value);
            // The name is written in the opening and the closing tag.
            if (walking)
                scan.refer(2 * std::uint64_t(named(value)));
            flags = token & 0xC0;
            element = true;
            break;
        case 0x40: // EXT_I_0..2, EXT_T_0..2, EXT_0..2
        case 0x41:
        case 0x42:
        case 0x80:
        case 0x81:
        case 0x82:
        case 0xC0:
        case 0xC1:
        case 0xC2:
            if (!outer && token < 0xC0) {
                unknownExtension();
                walking = false;
            }
            text = true;
            break;
        case 0x43: // PI
            walking = attributes();
            break;
        default:
            flags = token & 0xC0;
            element = true;
        }
        if (element) {
            if ((flags & 0x80) && !attributes())
                walking = false;
            if (flags & 0x40) {
                ++level;
                scan.reach(base + level);
            } else if (level == 0) {
                walking = false; // an empty root element
            }
        }
        joined = joined || (text && textBefore);
        textBefore = text;
        if (!walking)
            break;
    }

    // Only a document that names a WBXML type, perhaps in pieces, has texts
    // that libwbxml parses.
    if (scan.refused || !(entities || joined || mentionsWbxml(data, length)))
        return;
    for (const Text& t : texts) {
        if (scan.refused)
            return;
        if (t.length >= 4)
            scanDocument(t.data, t.length, t.depth, false, scan);
    }
}

struct WbxmlFree
{
    void operator()(WB_UTINY* p) const { std::free(p); }
};

} // namespace

long wbxmlEncodings()
{
    return g_wbxmlEncodings.load(std::memory_order_relaxed);
}

bool xmlToWbxml(std::string_view xml, std::vector<std::uint8_t>& wbxml)
{
    g_wbxmlEncodings.fetch_add(1, std::memory_order_relaxed);
    wbxml.clear();
    WBXMLConvXML2WBXML* conv = nullptr;
    if (wbxml_conv_xml2wbxml_create(&conv) != WBXML_OK)
        return false;
    wbxml_conv_xml2wbxml_set_version(conv, WBXML_VERSION_12);
    // libwbxml 0.11 can write a string table one byte longer than its
    // strings (when one string ends another), which shifts the whole body:
    // texts go inline instead.
    wbxml_conv_xml2wbxml_disable_string_table(conv);
    // The text is copied: libwbxml takes a non-const pointer.
    std::string text(xml);
    WB_UTINY* out = nullptr;
    WB_ULONG outLength = 0;
    const WBXMLError result = wbxml_conv_xml2wbxml_run(
        conv, reinterpret_cast<WB_UTINY*>(text.data()), static_cast<WB_ULONG>(text.size()), &out, &outLength);
    wbxml_conv_xml2wbxml_destroy(conv);
    std::unique_ptr<WB_UTINY, WbxmlFree> owned(out);
    if (result != WBXML_OK || !out)
        return false;
    wbxml.assign(out, out + outLength);
    return true;
}

bool wbxmlToXml(const std::uint8_t* wbxml, std::size_t length, std::string& xml)
{
    xml.clear();
    if (!wbxml || length == 0)
        return false;
    WbxmlScan scan;
    scan.referencedLimit = kReferencedFloor + kReferencedPerByte * length;
    scanDocument(wbxml, length, 0, true, scan);
    if (scan.refused)
        return false;
    WBXMLConvWBXML2XML* conv = nullptr;
    if (wbxml_conv_wbxml2xml_create(&conv) != WBXML_OK)
        return false;
    wbxml_conv_wbxml2xml_set_language(conv, WBXML_LANG_SYNCML_SYNCML11);
    wbxml_conv_wbxml2xml_set_gen_type(conv, WBXML_GEN_XML_COMPACT);
    std::vector<WB_UTINY> input(wbxml, wbxml + length);
    WB_UTINY* out = nullptr;
    WB_ULONG outLength = 0;
    const WBXMLError result
        = wbxml_conv_wbxml2xml_run(conv, input.data(), static_cast<WB_ULONG>(input.size()), &out, &outLength);
    wbxml_conv_wbxml2xml_destroy(conv);
    std::unique_ptr<WB_UTINY, WbxmlFree> owned(out);
    if (result != WBXML_OK || !out)
        return false;
    xml = expandEmptyElements(std::string_view(reinterpret_cast<const char*>(out), outLength));
    return true;
}

std::size_t wbxmlTextFloor(std::string_view xml)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t floor = 0;
    std::size_t at = 0;
    while (at < xml.size()) {
        const char c = xml[at];
        if (c == '<') {
            if (xml.substr(at).starts_with("<![CDATA[")) {
                const std::size_t begin = at + 9;
                const std::size_t end = std::min(xml.find("]]>", begin), xml.size());
                for (std::size_t i = begin; i < end; ++i)
                    floor += blank(xml[i]) ? 0 : 1;
                at = end + 3;
                continue;
            }
            const bool comment = xml.substr(at).starts_with("<!--");
            const std::size_t gt = comment ? xml.find("-->", at) : xml.find('>', at);
            if (gt == std::string_view::npos)
                break;
            at = gt + (comment ? 3 : 1);
            continue;
        }
        if (c == '&') {
            // A character reference may stand for a blank.
            floor += xml.substr(at).starts_with("&#") ? 0 : 1;
            const std::size_t semicolon = xml.find(';', at);
            at = semicolon == std::string_view::npos ? xml.size() : semicolon + 1;
            continue;
        }
        floor += blank(c) ? 0 : 1;
        ++at;
    }
    return floor;
}

std::string expandEmptyElements(std::string_view xml)
{
    std::string out;
    out.reserve(xml.size() + xml.size() / 8);
    std::size_t at = 0;
    while (at < xml.size()) {
        const std::size_t lt = xml.find('<', at);
        if (lt == std::string_view::npos) {
            out.append(xml.substr(at));
            break;
        }
        out.append(xml.substr(at, lt - at));
        std::string_view rest = xml.substr(lt);
        std::string_view skipTo;
        if (rest.starts_with("<![CDATA["))
            skipTo = "]]>";
        else if (rest.starts_with("<!--"))
            skipTo = "-->";
        else if (rest.starts_with("<?") || rest.starts_with("<!"))
            skipTo = ">";
        if (!skipTo.empty()) {
            const std::size_t end = xml.find(skipTo, lt);
            const std::size_t stop = end == std::string_view::npos ? xml.size() : end + skipTo.size();
            out.append(xml.substr(lt, stop - lt));
            at = stop;
            continue;
        }
        const std::size_t gt = xml.find('>', lt);
        if (gt == std::string_view::npos) {
            out.append(rest);
            break;
        }
        std::string_view tag = xml.substr(lt, gt - lt + 1);
        if (tag.size() >= 3 && tag[tag.size() - 2] == '/') {
            std::string_view inner = tag.substr(1, tag.size() - 3);
            const std::size_t nameEnd = inner.find_first_of(" \t\r\n");
            const std::string_view name = inner.substr(0, nameEnd);
            while (!inner.empty() && (inner.back() == ' ' || inner.back() == '\t'))
                inner.remove_suffix(1);
            out += '<';
            out.append(inner);
            out += "></";
            out.append(name);
            out += '>';
        } else {
            out.append(tag);
        }
        at = gt + 1;
    }
    return out;
}

} // namespace syncml
