// What an HTTPS request of the online content takes and gives (HttpsFetch.h),
// apart so that the transfer library (HttpsTransfer.h) shares them without
// the module's exports.
#pragma once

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

} // namespace mediashelf
