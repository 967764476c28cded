// The little of HTTP/1.1 that carries SyncML between the host program and its
// client: one POST and its answer per link, bodies by Content-Length, then
// the link is closed. Waits are bounded. One thread per socket.
#pragma once

#include "compat/net/Socket.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace synchttp {

inline constexpr std::string_view kXmlType = "application/vnd.syncml+xml";
inline constexpr std::string_view kWbxmlType = "application/vnd.syncml+wbxml";

// One request or response: its first line and headers, and its body, which
// must come with a Content-Length of at most maxBody. False otherwise, or
// when waitMs passes between two pieces.
bool readMessage(
    const compat::net::Socket& link, std::string& head, std::string& body, std::size_t maxBody, int waitMs);
bool writeRequest(const compat::net::Socket& link, std::string_view contentType, std::string_view body);
bool writeResponse(const compat::net::Socket& link, int status, std::string_view contentType, std::string_view body);
// The status code of a response's first line; 0 when there is none.
int statusOf(std::string_view head);

} // namespace synchttp
