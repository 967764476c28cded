// Makes the thumbnails of a list on a worker thread and posts each one, as a
// ThumbnailReady record the message owns, to the window that shows them;
// the window paints it on its own thread. A new Load or Stop starts a new
// generation: work of an older one is dropped, and a record of an older one
// that was already posted is recognised by its generation. The photo view
// and the video view each give their own way of making a picture.
#pragma once

#include "mediashelf_export.h"

#include "compat/win/WinMessages.h"

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mediashelf {

struct ThumbnailJob
{
    int row = -1;
    std::u16string folder;
    std::u16string name;
    // What the caller keys the job by beyond its row (a node's id).
    std::uint32_t key = 0;
    // Filled by the maker: the picture it used, and whether the image came
    // from a current cache (nothing to write back).
    std::u16string used;
    bool fromCache = false;
};

struct ThumbnailReady
{
    unsigned generation = 0;
    ThumbnailJob job;
    QImage image; // null: the picture could not be read
};

class MEDIASHELF_EXPORT ThumbnailLoader
{
public:
    // Runs on the worker: the picture to show for one job, null when none.
    using MakeThumbnail = std::function<QImage(ThumbnailJob&)>;

    // Runs on the worker: hands a record to the thread that shows it.
    using Deliver = std::function<void(std::unique_ptr<ThumbnailReady>)>;

    ThumbnailLoader(HWND window, UINT message, MakeThumbnail make);
    ThumbnailLoader(Deliver deliver, MakeThumbnail make);
    // Drops what is pending and waits for the picture in hand.
    ~ThumbnailLoader();
    ThumbnailLoader(const ThumbnailLoader&) = delete;
    ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

    // Replaces whatever is pending by these jobs, in order; the generation
    // their records will carry.
    unsigned Load(std::vector<ThumbnailJob> jobs);
    // Adds jobs to the current generation.
    void Append(std::vector<ThumbnailJob> jobs);
    // Drops what is pending; records still in the queue become stale.
    void Stop();
    unsigned Generation() const { return m_generation; }
    // Nothing pending and nothing in hand.
    bool Idle() const;

private:
    void run();

    Deliver m_deliver;
    MakeThumbnail m_make;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<ThumbnailJob> m_jobs;
    std::atomic<unsigned> m_generation{0};
    bool m_busy = false;
    bool m_quit = false;
    std::thread m_worker;
};

} // namespace mediashelf
