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

#include <cstdint>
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
    ~ProviderQuery();
    ProviderQuery(const ProviderQuery&) = delete;
    ProviderQuery& operator=(const ProviderQuery&) = delete;

    // Sends the query for the providers with an address; false (nothing
    // sent) without a service, without such a provider or while one runs.
    bool Start(HWND reply, std::span<ContentProvider> providers, std::string_view media, const OnlineService& service,
        std::int64_t now, const FetchOptions& options);
    bool Running() const { return m_thread.joinable(); }

private:
    std::thread m_thread;
};

// A link's file fetched into a temporary folder of its own (named from
// prefix) while the window keeps painting and input waits; the file and
// its folder go when this does.
class MEDIASHELF_EXPORT LinkDownload
{
public:
    LinkDownload(const ProviderLink& link, const char* prefix, const FetchOptions& options);
    ~LinkDownload();
    LinkDownload(const LinkDownload&) = delete;
    LinkDownload& operator=(const LinkDownload&) = delete;

    const FetchResult& Result() const { return m_result; }
    const std::filesystem::path& File() const { return m_file; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_file;
    FetchResult m_result;
};

} // namespace mediashelf
