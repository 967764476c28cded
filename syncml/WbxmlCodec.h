// SyncML 1.1 messages between XML text and WAP binary XML, on libwbxml. The
// XML that decoding gives suits the reader's tag search: every element has an
// opening and a closing tag (libwbxml writes empty ones as "<X/>"), and data
// stands in CDATA sections. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace syncml {

// Encodings made by this process so far (benchmarks count them).
long wbxmlEncodings();
// False when libwbxml refuses the text.
bool xmlToWbxml(std::string_view xml, std::vector<std::uint8_t>& wbxml);
// False when libwbxml refuses the bytes, or when their string-table
// references stand for far more text than such a message holds.
bool wbxmlToXml(const std::uint8_t* wbxml, std::size_t length, std::string& xml);
// Bytes the WBXML encoding of an XML fragment holds at least: its text
// (entities as one byte, CDATA as its content), blanks left out since the
// encoder may trim them. Texts go inline, never shortened.
std::size_t wbxmlTextFloor(std::string_view xml);
// "<X/>" and "<X a="b"/>" written as "<X></X>" and "<X a="b"></X>"; CDATA
// sections, comments and the prolog are left alone.
std::string expandEmptyElements(std::string_view xml);

} // namespace syncml
