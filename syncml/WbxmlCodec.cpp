#include "syncml/WbxmlCodec.h"

#include <wbxml/wbxml.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace syncml {

namespace {

std::atomic<long> g_wbxmlEncodings{0};

// Text the string-table references of a message may stand for: each byte of
// the message at most this much, past a floor. A reference costs two bytes
// and may name a string as long as the message, so without a bound a
// message of n bytes decodes to about n * n / 8 bytes.
constexpr std::uint64_t kReferencedPerByte = 32;
constexpr std::uint64_t kReferencedFloor = 64 * 1024;

// A multi-byte integer; false past the end or beyond 32 bits.
bool readMultiByte(const std::uint8_t* data, std::size_t length, std::size_t& at, std::uint32_t& value)
{
    value = 0;
    for (int i = 0; i < 5 && at < length; ++i) {
        const std::uint8_t byte = data[at++];
        if (value > (0xFFFFFFFFu >> 7))
            return false;
        value = value << 7 | (byte & 0x7Fu);
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// The bytes of string-table text that the references of the body name, at
// most. The tokens are walked as libwbxml reads them; when that fails, every
// byte that could start a reference is taken for one. Nothing when the
// header cannot be read (libwbxml refuses those too).
std::optional<std::uint64_t> referencedBytes(const std::uint8_t* data, std::size_t length)
{
    std::size_t at = 0;
    std::uint32_t value = 0;
    if (length == 0)
        return std::nullopt;
    const std::uint8_t version = data[at++];
    if (!readMultiByte(data, length, at, value) || (value == 0 && !readMultiByte(data, length, at, value)))
        return std::nullopt;
    if (version > 0 && !readMultiByte(data, length, at, value))
        return std::nullopt;
    std::uint32_t tableLength = 0;
    if (!readMultiByte(data, length, at, tableLength) || tableLength > length - at)
        return std::nullopt;
    // The length of the string at each offset of the table, up to its NUL.
    std::vector<std::uint32_t> lengthAt(std::size_t(tableLength) + 1, 0);
    for (std::size_t i = tableLength; i-- > 0;)
        lengthAt[i] = data[at + i] == 0 ? 0 : lengthAt[i + 1] + 1;
    const std::size_t bodyStart = at + tableLength;

    const auto isReference = [](std::uint8_t token) {
        // LITERAL, LITERAL_C, LITERAL_A, LITERAL_AC, EXT_T_0..2, STR_T.
        return token == 0x04 || token == 0x44 || token == 0x84 || token == 0xC4 || (token >= 0x80 && token <= 0x83);
    };
    const auto named = [&](std::uint8_t token, std::uint32_t offset) -> std::uint64_t {
        if (offset >= tableLength)
            return 0;
        // A literal tag's name is written in its opening and closing tags.
        const bool literal = token == 0x04 || token == 0x44 || token == 0xC4;
        return std::uint64_t(lengthAt[offset]) * (literal ? 2u : 1u);
    };

    std::uint64_t walked = 0;
    bool walkable = true;
    for (at = bodyStart; at < length && walkable;) {
        const std::uint8_t token = data[at++];
        switch (token) {
        case 0x00: // SWITCH_PAGE
            walkable = at++ < length;
            break;
        case 0x03: // STR_I
        case 0x40: // EXT_I_0..2
        case 0x41:
        case 0x42: {
            const void* nul = std::memchr(data + at, 0, length - at);
            walkable = nul != nullptr;
            if (nul)
                at = std::size_t(static_cast<const std::uint8_t*>(nul) - data) + 1;
            break;
        }
        case 0x02: // ENTITY
            walkable = readMultiByte(data, length, at, value);
            break;
        case 0xC3: // OPAQUE
            walkable = readMultiByte(data, length, at, value) && value <= length - at;
            if (walkable)
                at += value;
            break;
        default:
            if (isReference(token)) {
                walkable = readMultiByte(data, length, at, value);
                if (walkable)
                    walked += named(token, value);
            }
        }
    }
    if (walkable)
        return walked;
    std::uint64_t any = 0;
    for (std::size_t i = bodyStart; i < length; ++i) {
        std::size_t next = i + 1;
        if (isReference(data[i]) && readMultiByte(data, length, next, value))
            any += named(data[i], value);
    }
    return any;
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
    const std::optional<std::uint64_t> referenced = referencedBytes(wbxml, length);
    if (referenced && *referenced > kReferencedFloor + kReferencedPerByte * length)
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
