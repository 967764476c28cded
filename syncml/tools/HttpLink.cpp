/*
 * Exchanges whole HTTP/1.1 messages over a socket that the caller opens and closes. Reading
 * gathers bytes up to the blank line, splits off the head, then takes exactly as many body bytes
 * as Content-Length states. Writing joins head and body into one string and succeeds only when all
 * of it was sent. No state is kept between calls, so bytes received beyond a message's end are
 * dropped; this fits a link that carries one message each way.
 */
#include "syncml/tools/HttpLink.h"

#include <algorithm>
#include <cctype>

namespace synchttp {

namespace {

bool headerValue(std::string_view head, std::string_view name, std::string& value)
{
    // The search starts at the first line break, so the request or status line is not taken for a
    // header.
    std::size_t at = head.find("\r\n");
    while (at != std::string_view::npos && at + 2 < head.size()) {
        const std::size_t start = at + 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line = head.substr(start, end == std::string_view::npos ? end : end - start);
        const std::size_t colon = line.find(':');
        // The colon must follow a name of the same length, which also means std::equal has enough
        // characters to read. Upper and lower case count as equal.
        if (colon == name.size() && std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            })) {
            std::string_view v = line.substr(colon + 1);
            while (!v.empty() && v.front() == ' ')
                v.remove_prefix(1);
            value.assign(v);
            return true;
        }
        at = end;
    }
    return false;
}

bool writeAllOf(const compat::net::Socket& link, const std::string& text)
{
    return compat::net::sendAll(link, text.data(), text.size()) == static_cast<long>(text.size());
}

} // namespace

bool readMessage(const compat::net::Socket& link, std::string& head, std::string& body, std::size_t maxBody, int waitMs)
{
    constexpr std::size_t kMaxHead = 16384;
    std::string data;
    char buffer[8192];
    std::size_t headEnd = std::string::npos;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        // The limit is tested before each read, so data can grow to 16384 + 8192 bytes before the
        // head is refused.
        if (data.size() > kMaxHead)
            return false;
        const long got = compat::net::receiveSome(link, buffer, sizeof buffer, waitMs);
        if (got <= 0)
            return false;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    head = data.substr(0, headEnd);
    std::string lengthText;
    // Only plain digits pass. headerValue strips leading spaces but not trailing ones, so "12 "
    // refuses the message.
    if (!headerValue(head, "Content-Length", lengthText) || lengthText.empty() || lengthText.size() > 10
        || !std::all_of(lengthText.begin(), lengthText.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const std::size_t length = std::stoul(lengthText);
    if (length > maxBody)
        return false;
    // The reads for the head may have brought the start of the body too; the 4 skips the blank
    // line's "\r\n\r\n".
    body = data.substr(headEnd + 4);
    while (body.size() < length) {
        const long got = compat::net::receiveSome(link, buffer, sizeof buffer, waitMs);
        if (got <= 0)
            return false;
        body.append(buffer, static_cast<std::size_t>(got));
    }
    // With a length of 5 and 8 bytes received, the last 3 are cut off here.
    body.resize(length);
    return true;
}

bool writeRequest(const compat::net::Socket& link, std::string_view contentType, std::string_view body)
{
    std::string text = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + std::string(contentType)
        + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    text.append(body);
    return writeAllOf(link, text);
}

bool writeResponse(const compat::net::Socket& link, int status, std::string_view contentType, std::string_view body)
{
    const char* reason = status == 200 ? "OK" : status == 400 ? "Bad Request" : "Service Unavailable";
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason
        + "\r\nContent-Type: " + std::string(contentType) + "\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n\r\n";
    text.append(body);
    return writeAllOf(link, text);
}

int statusOf(std::string_view head)
{
    // "HTTP/1.1 200" is exactly 12 characters, with the code at positions 9 to 11.
    if (!head.starts_with("HTTP/1.") || head.size() < 12)
        return 0;
    int status = 0;
    for (char c : head.substr(9, 3)) {
        if (c < '0' || c > '9')
            return 0;
        status = status * 10 + (c - '0');
    }
    return status;
}

} // namespace synchttp
