/*
 * Chooses the output a player gets: an installed factory comes first, then the sound card from the
 * Qt parts, and null when those parts are absent. The null output takes blocks into a queue and
 * gives them back through the callback given to open, either one at a time as played or all at
 * once on reset. One mutex guards its state, and the callback runs after that mutex is released,
 * so it may call back into the output, for instance to write the next block.
 */
#include "media/Kantora/WaveOutput.h"
#include "media/Kantora/QtMediaParts.h"

namespace kantora {

namespace {

std::mutex g_factoryMutex;
WaveOutputFactory g_factory;

} // namespace

WaveOutput::~WaveOutput() = default;

void setWaveOutputFactory(WaveOutputFactory factory)
{
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

std::unique_ptr<WaveOutput> makeWaveOutput()
{
    {
        std::lock_guard lock(g_factoryMutex);
        // The factory runs with g_factoryMutex held, so it must not call setWaveOutputFactory or
        // makeWaveOutput itself: the mutex is not recursive.
        if (g_factory)
            return g_factory();
    }
    QtMediaParts* parts = qtMediaParts();
    return parts ? parts->soundCard() : nullptr;
}

bool NullWaveOutput::supports(const WaveFormat& format)
{
    std::lock_guard lock(m_mutex);
    return format.wFormatTag == 1 && format.nChannels >= 1 && format.nChannels <= m_maxChannels
        && (format.wBitsPerSample == 8 || format.wBitsPerSample == 16);
}

int NullWaveOutput::open(const WaveFormat& format, DoneCallback done)
{
    // Asked before the lock below, because supports takes the same non-recursive mutex.
    if (!supports(format))
        return 32; // the platform's "format not supported"
    std::lock_guard lock(m_mutex);
    m_format = format;
    m_done = std::move(done);
    m_played = 0;
    m_open = true;
    m_paused = false;
    return 0;
}

int NullWaveOutput::write(WaveBlock* block)
{
    std::lock_guard lock(m_mutex);
    if (!m_open)
        return 5; // invalid handle
    // A refused block is not queued, so it never comes back through done and stays the caller's to
    // deal with.
    if (m_writeError)
        return m_writeError;
    m_held.push_back(block);
    m_written.push_back(block->info);
    return 0;
}

void NullWaveOutput::reset()
{
    std::deque<WaveBlock*> back;
    DoneCallback done;
    {
        std::lock_guard lock(m_mutex);
        back.swap(m_held);
        done = m_done;
        m_paused = false;
    }
    for (WaveBlock* block : back) {
        block->done = true;
        if (done)
            done(block);
    }
}

void NullWaveOutput::close()
{
    reset();
    std::lock_guard lock(m_mutex);
    m_open = false;
}

int NullWaveOutput::pause()
{
    std::lock_guard lock(m_mutex);
    if (!m_open)
        return 5;
    m_paused = true;
    return 0;
}

int NullWaveOutput::restart()
{
    std::lock_guard lock(m_mutex);
    if (!m_open)
        return 5;
    m_paused = false;
    return 0;
}

std::optional<std::uint64_t> NullWaveOutput::position()
{
    std::lock_guard lock(m_mutex);
    if (!m_open)
        return std::nullopt;
    return m_played;
}

bool NullWaveOutput::finishNext()
{
    WaveBlock* block = nullptr;
    DoneCallback done;
    {
        std::lock_guard lock(m_mutex);
        if (m_held.empty())
            return false;
        block = m_held.front();
        m_held.pop_front();
        // Bytes become frames: 88200 bytes of 16-bit stereo at 4 bytes a frame add 22050. A zero
        // nBlockAlign adds nothing instead of dividing by zero.
        if (m_format.nBlockAlign)
            m_played += block->bytes / m_format.nBlockAlign;
        done = m_done;
    }
    block->done = true;
    if (done)
        done(block);
    return true;
}

std::vector<WaveBlockInfo> NullWaveOutput::written() const
{
    std::lock_guard lock(m_mutex);
    return m_written;
}

std::size_t NullWaveOutput::held() const
{
    std::lock_guard lock(m_mutex);
    return m_held.size();
}

bool NullWaveOutput::paused() const
{
    std::lock_guard lock(m_mutex);
    return m_paused;
}

bool NullWaveOutput::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

void NullWaveOutput::setWriteError(int error)
{
    std::lock_guard lock(m_mutex);
    m_writeError = error;
}

void NullWaveOutput::setMaxChannels(unsigned channels)
{
    std::lock_guard lock(m_mutex);
    m_maxChannels = channels;
}

} // namespace kantora
