// The online service's answer to which content providers may be shown:
// the query is posted over HTTPS on a thread of its own and the reply comes
// back to a window as WM_NET_REPLY with a record the handler owns. Where the
// service is comes from the settings; without one nothing is asked.
#pragma once

#include "tunewick_export.h"

#include "compat/win/WinHandles.h"
#include "compat/win/WinMessages.h"
#include "compat/win/WinTypes.h"
#include "modules/Tunewick/online/HttpsFetch.h"
#include "modules/Tunewick/online/OnlineContent.h"

#include <cstdint>
#include <span>
#include <string>
#include <thread>

namespace tunewick {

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

// Section "Online" of the music settings: "QueryUrl", "From" and "To".
TUNEWICK_EXPORT OnlineService OnlineServiceSettings();

class TUNEWICK_EXPORT ProviderQuery
{
public:
    ProviderQuery() = default;
    ~ProviderQuery();
    ProviderQuery(const ProviderQuery&) = delete;
    ProviderQuery& operator=(const ProviderQuery&) = delete;

    // Sends the query for the providers with an address; false (nothing
    // sent) without a service, without such a provider or while one runs.
    bool Start(HWND reply, std::span<ContentProvider> providers, const OnlineService& service, std::int64_t now,
        const FetchOptions& options);
    bool Running() const { return m_thread.joinable(); }

private:
    std::thread m_thread;
};

} // namespace tunewick
