// HTTPS requests of the music and video modules' online content over libcurl: the peer's certificate
// and host name are always checked, only https is spoken (redirects too),
// a redirect is followed only within the host and port asked, and a body
// past its size limit is refused. A download is written beside
// its target and renamed into place, never over an existing file. Any one
// thread per call; blocking.
#pragma once

#include "mediashelf_export.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

namespace mediashelf {

// A transfer's progress as it runs, and the caller's wish to end it; shared
// with the thread that fetches.
struct FetchProgress
{
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> expected{0}; // 0 while unknown
};

struct FetchOptions
{
    // Certificates to trust instead of the system's (tests).
    std::filesystem::path caFile;
    std::uint64_t maxBytes = std::uint64_t{16} << 20;
    long timeoutMs = 30000; // the whole request
    // Updated while the body comes; a cancel ends the transfer within a second.
    FetchProgress* progress = nullptr;
};

struct FetchResult
{
    bool ok = false;
    long status = 0; // the HTTP status, 0 when none came
    std::string error; // why it failed, in English
    std::string body; // the reply (not for downloads)
    bool cancelled = false; // ended by FetchProgress::cancel
};

// The options the module's own requests use (the system's certificates
// unless a test trusts its own).
MEDIASHELF_EXPORT FetchOptions& ModuleFetchOptions();

MEDIASHELF_EXPORT FetchResult HttpsGet(const std::string& url, const FetchOptions& options);
MEDIASHELF_EXPORT FetchResult HttpsPost(
    const std::string& url, const std::string& body, const std::string& contentType, const FetchOptions& options);
// Saves the body as target (whose folder must exist); false, and nothing
// left behind, when the request fails, the body is too large or target
// exists.
MEDIASHELF_EXPORT FetchResult HttpsDownload(
    const std::string& url, const std::filesystem::path& target, const FetchOptions& options);

} // namespace mediashelf
