// The HTTPS transfer itself runs over libcurl in a library of its own
// (libMediaShelfHttps.so), loaded on the first request: the host's start and
// the modules' load never map libcurl and the TLS, LDAP and SSH libraries it
// brings. No curl type crosses here. Any thread.
#pragma once

#include "modules/MediaShelf/online/FetchTypes.h"

#include <cstdint>
#include <string>

namespace mediashelf {

// Where the body goes: memory or a file, with the running count against the limit.
struct BodySink
{
    std::string* memory = nullptr;
    int fd = -1;
    std::uint64_t limit = 0;
    std::uint64_t taken = 0;
    bool tooLarge = false;
    bool writeFailed = false;
};

class HttpsTransfer
{
public:
    // One request with its redirects within the host asked; post is null
    // for a GET.
    virtual FetchResult perform(const std::string& url, const std::string* post, const std::string& contentType,
        const FetchOptions& options, BodySink& sink)
        = 0;

protected:
    ~HttpsTransfer() = default;
};

// The library's one entry: the transfer, which lives as long as the process.
using GetHttpsTransfer = HttpsTransfer* (*)();
inline constexpr const char* kGetHttpsTransfer = "mediashelfHttpsTransfer";

} // namespace mediashelf
