// Requests to the content service for the application pages: detail
// queries posted and screenshots fetched over HTTPS, one after the other on
// a thread of the client's own, each answer posted to a window as
// WM_CONTENT_REPLY with a record the handler owns. The window never waits.
#pragma once

#include "wareshelf_export.h"

#include "compat/win/WinMessages.h"
#include "compat/win/WinTypes.h"
#include "modules/MediaShelf/online/HttpsFetch.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace wareshelf {

inline constexpr UINT WM_CONTENT_REPLY = 3024;
inline constexpr int kContentDetails = 4;
inline constexpr int kContentScreenshot = 5;

// The largest answers taken: a detail answer, a screenshot.
inline constexpr std::uint64_t kMaxDetailAnswer = std::uint64_t{256} << 10;
inline constexpr std::uint64_t kMaxScreenshot = std::uint64_t{4} << 20;

struct ContentReply
{
    int kind = kContentDetails;
    int error = 0; // 0: the answer came whole
    std::u16string user; // the request's text: the package of a screenshot
    std::string body;
    std::string why; // in English, when error is set
};

class WARESHELF_EXPORT ContentClient
{
public:
    // Answers go to window; options as the module's requests use them.
    ContentClient(HWND window, mediashelf::FetchOptions options);
    // Requests not yet sent are dropped; the one running is cancelled.
    ~ContentClient();
    ContentClient(const ContentClient&) = delete;
    ContentClient& operator=(const ContentClient&) = delete;

    void Post(std::string url, std::string body, std::u16string user);
    void Get(std::string url, std::u16string user);
    // Requests queued or running.
    std::size_t Pending() const;

private:
    struct Request
    {
        int kind;
        std::string url;
        std::string body;
        std::u16string user;
    };
    void add(Request request);
    void serve();

    HWND m_window;
    mediashelf::FetchOptions m_options;
    mediashelf::FetchProgress m_progress;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Request> m_queue;
    std::size_t m_running = 0;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace wareshelf
