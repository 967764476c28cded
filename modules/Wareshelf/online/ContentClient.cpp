/*
 * Queues content requests and runs them on one worker thread, which sends each finished request's
 * reply to the window as a posted message. Post and Get only queue a request through add, which
 * starts the worker on first use and wakes it; serve takes requests in the order they came. The
 * queue, the running count and the stop flag are shared under m_lock, while the fetch itself runs
 * without the lock.
 */
#include "modules/Wareshelf/online/ContentClient.h"

#include "compat/win/Messages.h"

#include <memory>

namespace wareshelf {

ContentClient::ContentClient(HWND window, mediashelf::FetchOptions options)
    : m_window(window)
    , m_options(std::move(options))
{
    m_options.progress = &m_progress;
}

ContentClient::~ContentClient()
{
    {
        // m_stop is set under the lock, so the worker cannot check it, find nothing to do and then
        // miss the wake-up.
        std::lock_guard lock(m_lock);
        m_stop = true;
        m_queue.clear();
    }
    // A service that holds its answer back must not hold up the page going
    // (the host closing) until the request's time-outs.
    m_progress.cancel = true;
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ContentClient::Post(std::string url, std::string body, std::u16string user)
{
    add({kContentDetails, std::move(url), std::move(body), std::move(user)});
}

void ContentClient::Get(std::string url, std::u16string user)
{
    add({kContentScreenshot, std::move(url), {}, std::move(user)});
}

std::size_t ContentClient::Pending() const
{
    std::lock_guard lock(m_lock);
    return m_queue.size() + m_running;
}

void ContentClient::add(Request request)
{
    {
        std::lock_guard lock(m_lock);
        m_queue.push_back(std::move(request));
        // The worker leaves serve only once m_stop is set, so a joinable thread is one still
        // serving.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { serve(); });
    }
    m_wake.notify_one();
}

void ContentClient::serve()
{
    for (;;) {
        Request request;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            request = std::move(m_queue.front());
            m_queue.pop_front();
            m_running = 1;
        }
        mediashelf::FetchOptions options = m_options;
        options.maxBytes = request.kind == kContentDetails ? kMaxDetailAnswer : kMaxScreenshot;
        const mediashelf::FetchResult result = request.kind == kContentDetails
            ? mediashelf::HttpsPost(request.url, request.body, "text/xml; charset=utf-8", options)
            : mediashelf::HttpsGet(request.url, options);
        auto reply = std::make_unique<ContentReply>();
        reply->kind = request.kind;
        // A failed request gives its HTTP status, such as 404, or -1 when there was no status at
        // all.
        reply->error = result.ok ? 0 : (result.status ? int(result.status) : -1);
        reply->user = std::move(request.user);
        reply->body = result.body;
        reply->why = result.error;
        // Counted as pending until the answer is on its way.
        compat::postOwned(m_window, WM_CONTENT_REPLY, 0, std::move(reply));
        std::lock_guard lock(m_lock);
        m_running = 0;
    }
}

} // namespace wareshelf
