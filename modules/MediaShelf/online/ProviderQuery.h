// The online service's answer to which content providers may be shown:
// the query is posted over HTTPS on a thread of its own and the reply comes
// back to a window as WM_NET_REPLY with a record the handler owns. Where the
// service is comes from the module's settings; without one nothing is asked.
// A link's download runs on a thread of its own while the window paints.
#pragma once

#include "mediashelf_export.h"

#include "compat/win/WinHandles.h"
#include "compat/win/WinMessages.h"
#include "compat/win/WinTypes.h"
#include "modules/MediaShelf/online/HttpsFetch.h"
#include "modules/MediaShelf/online/OnlineContent.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace mediashelf {

inline constexpr UINT WM_NET_REPLY = 3024;
inline constexpr int kNetProviderQuery = 4;

struct NetReply
{
    int kind = kNetProviderQuery;
    bool ok = false;
    std::string body;
    std::string error;
};

struct OnlineService
{
    std::string queryUrl; // https only; empty: no service
    std::string from;
    std::string to;
};

// Section "Online" of a module's settings (its key under the suite's, such
// as "Music"): "QueryUrl", "From" and "To".
MEDIASHELF_EXPORT OnlineService OnlineServiceSettings(const char16_t* moduleKey);

class MEDIASHELF_EXPORT ProviderQuery
{
public:
    ProviderQuery() = default;
    // Cancels a query still running and waits for its thread.
    ~ProviderQuery();
    ProviderQuery(const ProviderQuery&) = delete;
    ProviderQuery& operator=(const ProviderQuery&) = delete;

    // Sends the query for the providers with an address; false (nothing
    // sent) without a service, without such a provider or while one runs.
    bool Start(HWND reply, std::span<ContentProvider> providers, std::string_view media, const OnlineService& service,
        std::int64_t now, const FetchOptions& options);
    bool Running() const { return m_thread.joinable(); }

private:
    FetchProgress m_progress;
    std::thread m_thread;
};

// A link's file fetched on a thread of its own into a temporary folder of
// its own (named from prefix), while the caller shows its progress; the file
// and its folder go when this does. finished, when given, is called on that
// thread once the result is there.
class MEDIASHELF_EXPORT LinkFetch
{
public:
    LinkFetch(const ProviderLink& link, const char* prefix, FetchOptions options, std::function<void()> finished = {});
    // Cancels a fetch still running and waits for its thread.
    ~LinkFetch();
    LinkFetch(const LinkFetch&) = delete;
    LinkFetch& operator=(const LinkFetch&) = delete;

    // True once the result is there, waiting at most wait for it.
    bool WaitFor(std::chrono::milliseconds wait);
    // Ends the transfer within about a second; the result says cancelled.
    void Cancel() { m_progress.cancel = true; }
    const FetchProgress& Progress() const { return m_progress; }
    // Valid once WaitFor said so.
    const FetchResult& Result() const { return m_result; }
    const std::filesystem::path& File() const { return m_file; }

private:
    FetchProgress m_progress;
    std::filesystem::path m_folder;
    std::filesystem::path m_file;
    FetchResult m_result;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace mediashelf
