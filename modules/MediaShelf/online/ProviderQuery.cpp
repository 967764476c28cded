/*
 * Asks the online service about providers and downloads a link's file, each on a worker thread
 * owned by the object that started it. ProviderQuery::Start posts the query and hands the reply to
 * a window, while LinkFetch keeps its result for the caller to wait for. Both end the same way:
 * set the cancel flag the transfer polls, then join, so the thread never outlives the
 * FetchProgress it points to.
 */
#include "modules/MediaShelf/online/ProviderQuery.h"

#include "compat/win/Messages.h"
#include "compat/win/Paths.h"
#include "compat/win/Registry.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "sdk/CxRegSDK.h"

#include <memory>

namespace mediashelf {

OnlineService OnlineServiceSettings(const char16_t* moduleKey)
{
    CxString key = g_szRegRootPath;
    key += u"\\";
    key += moduleKey;
    CxRegSDK settings(HKEY_CURRENT_USER, key);
    const auto read = [&](const char16_t* name) {
        return compat::utf16ToUtf8(static_cast<const char16_t*>(settings.GetProfileStringW(u"Online", name, u"")));
    };
    return OnlineService{read(u"QueryUrl"), read(u"From"), read(u"To")};
}

ProviderQuery::~ProviderQuery()
{
    // A service that holds its answer back must not hold up the window
    // going (the host closing) until the request's time-outs.
    m_progress.cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool ProviderQuery::Start(HWND reply, std::span<ContentProvider> providers, std::string_view media,
    const OnlineService& service, std::int64_t now, const FetchOptions& options)
{
    // The thread is joined only in the destructor, so one object sends at most one query, even
    // after the first has finished. An empty address fails the https test too.
    if (m_thread.joinable() || service.queryUrl.rfind("https://", 0) != 0)
        return false;
    std::string query = BuildProviderQuery(providers, media, service.from, service.to, now);
    if (query.empty())
        return false;
    FetchOptions cancellable = options;
    cancellable.progress = &m_progress;
    // The thread keeps its own address, query and options, since the caller's may be gone before
    // the post ends.
    m_thread = std::thread([reply, url = service.queryUrl, query = std::move(query), options = cancellable] {
        const FetchResult result = HttpsPost(url, query, "text/xml; charset=utf-8", options);
        auto record = std::make_unique<NetReply>();
        record->ok = result.ok;
        record->body = result.body;
        record->error = result.error;
        // A window gone meanwhile frees the record with the message.
        compat::postOwned(reply, WM_NET_REPLY, 0, std::move(record));
    });
    return true;
}

LinkFetch::LinkFetch(const ProviderLink& link, const char* prefix, FetchOptions options, std::function<void()> finished)
{
    // The download lands in a folder of its own and never outside it.
    m_folder = compat::makeTempFolder(compat::tempFolder(), prefix);
    if (m_folder.empty()) {
        m_result.error = "no temporary folder could be made";
        m_done = true;
        // Here finished runs on the caller's thread, before the constructor has returned.
        if (finished)
            finished();
        return;
    }
    m_file = m_folder / std::filesystem::path(link.fileName);
    options.progress = &m_progress;
    m_thread = std::thread([this, url = link.url, options, finished = std::move(finished)] {
        FetchResult result = HttpsDownload(url, m_file, options);
        {
            // Result and flag change under one lock, so a waiter that sees m_done also sees the
            // whole result.
            std::lock_guard lock(m_lock);
            m_result = std::move(result);
            m_done = true;
        }
        m_changed.notify_all();
        if (finished)
            finished();
    });
}

LinkFetch::~LinkFetch()
{
    Cancel();
    if (m_thread.joinable())
        m_thread.join();
    std::error_code ignored;
    if (!m_file.empty())
        std::filesystem::remove(m_file, ignored);
    // remove takes a folder only when it is empty, so the file goes first.
    if (!m_folder.empty())
        std::filesystem::remove(m_folder, ignored);
}

bool LinkFetch::WaitFor(std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, wait, [this] { return m_done; });
}

} // namespace mediashelf
