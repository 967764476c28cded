/*
 * Runs a single worker over a queue of jobs and hands on each finished record whose generation is
 * still current. The callers' side changes the queue and the generation under m_lock and wakes the
 * worker, which takes jobs from the front. The generation is compared once more after the picture
 * is made, since Load or Stop may have run in between.
 */
#include "modules/MediaShelf/view/ThumbnailLoader.h"

#include "compat/win/Messages.h"

namespace mediashelf {

ThumbnailLoader::ThumbnailLoader(HWND window, UINT message, MakeThumbnail make)
    : ThumbnailLoader(
        [window, message](
            std::unique_ptr<ThumbnailReady> record) { compat::postOwned(window, message, 0, std::move(record)); },
        std::move(make))
{ }

// m_worker is declared last, so the lock, the queue and the flags exist before run starts on the
// new thread.
ThumbnailLoader::ThumbnailLoader(Deliver deliver, MakeThumbnail make)
    : m_deliver(std::move(deliver))
    , m_make(std::move(make))
    , m_worker([this] { run(); })
{ }

ThumbnailLoader::~ThumbnailLoader()
{
    {
        std::lock_guard lock(m_lock);
        m_quit = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    m_worker.join();
}

unsigned ThumbnailLoader::Load(std::vector<ThumbnailJob> jobs)
{
    unsigned generation = 0;
    {
        std::lock_guard lock(m_lock);
        generation = ++m_generation;
        m_jobs.assign(std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
    }
    m_wake.notify_all();
    return generation;
}

void ThumbnailLoader::Append(std::vector<ThumbnailJob> jobs)
{
    {
        std::lock_guard lock(m_lock);
        for (auto& job : jobs)
            m_jobs.push_back(std::move(job));
    }
    m_wake.notify_all();
}

void ThumbnailLoader::Stop()
{
    std::lock_guard lock(m_lock);
    ++m_generation;
    m_jobs.clear();
}

bool ThumbnailLoader::Idle() const
{
    std::lock_guard lock(m_lock);
    return m_jobs.empty() && !m_busy;
}

void ThumbnailLoader::run()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
        if (m_quit)
            return;
        auto record = std::make_unique<ThumbnailReady>();
        record->job = std::move(m_jobs.front());
        m_jobs.pop_front();
        record->generation = m_generation;
        m_busy = true;
        lock.unlock();
        // Made without the lock, so Load and Stop need not wait for a picture. If Load moves
        // generation 4 to 5 meanwhile, this record still says 4 and is dropped below.
        record->image = m_make(record->job);
        // The lock stays held through m_deliver, so a Deliver function must not call Load, Append,
        // Stop or Idle on this loader: the mutex is not recursive.
        lock.lock();
        m_busy = false;
        // A record made for a generation that ended meanwhile is not sent.
        if (record->generation == m_generation && !m_quit)
            m_deliver(std::move(record));
    }
}

} // namespace mediashelf
