/*
 * Plays a time range of one sound by cutting it into blocks of up to five seconds and feeding them
 * to an output device. Blocks go from _PrefatchNextPlayableBlock into m_prefetch, through
 * _PlayNextPlayableBlock to the device, back through blockDone into m_inbox, and end in handleDone
 * on the worker thread, which sends the next one. m_lock guards the sound, device and queue and is
 * taken again by nested calls, so it must be recursive; m_inboxMutex guards the inbox and m_quit.
 * Open has to succeed before Play, and Close stops playback and joins the worker.
 */
#include "media/Kantora/CSxWavePlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

constexpr long kBlockMs = 5000;
constexpr auto kWorkerWait = std::chrono::milliseconds(20);

bool isDeviceError(int result)
{
    return result >= 1 && result <= 20;
}

} // namespace

using kantora::WaveBlock;

CSxWavePlayer::CSxWavePlayer() = default;

CSxWavePlayer::~CSxWavePlayer()
{
    Close();
}

bool CSxWavePlayer::IsWaveFormatSupported(const WaveFormat& format)
{
    auto output = kantora::makeWaveOutput();
    return output && output->supports(format);
}

int CSxWavePlayer::Open(unsigned long playerId, const char* path)
{
    if (m_open)
        return SPERR_ALREADY_OPEN;
    SetPlayerID(playerId);
    if (path && *path) {
        if (const int error = SetPlayFile(path))
            return error;
    }
    if (!_CreateWorkerThread())
        return SPERR_OPEN_FAILED;
    m_open = true;
    return 0;
}

int CSxWavePlayer::Close()
{
    if (!m_open)
        return SPERR_OPEN_FAILED;
    if (IsPlaying())
        Stop();
    {
        std::lock_guard lock(m_lock);
        // A range that ended by itself leaves the device open, so it is closed here even when Stop
        // was not called.
        if (m_device) {
            m_device->close();
            m_device.reset();
        }
    }
    // m_lock must be free here: the worker takes it while handling blocks, and joining under it
    // could wait forever. The sound goes last, once no worker can read it.
    _TerminateWorkerThread();
    m_open = false;
    std::lock_guard lock(m_lock);
    m_sound.reset();
    return 0;
}

int CSxWavePlayer::SetPlayFile(const char* path)
{
    if (IsPlaying())
        return SPERR_PLAYING;
    // Loaded aside and moved in only when accepted, so a refused file leaves the current sound in
    // place.
    auto sound = std::make_unique<CSxWave>();
    if (!path || !sound->Load(path, nullptr) || !IsWaveFormatSupported(sound->GetFormat()))
        return SPERR_BAD_FILE;
    std::lock_guard lock(m_lock);
    m_playFile = path;
    m_sound = std::move(sound);
    return 0;
}

int CSxWavePlayer::Play(long startMs, long endMs)
{
    if (!m_open)
        return SPERR_NOT_OPEN;
    if (IsPlaying() && Stop() != 0)
        return SPERR_FAILED;
    std::lock_guard lock(m_lock);
    if (!m_sound)
        return SPERR_NO_FILE;
    if (m_device) {
        m_device->reset();
        m_device->close();
        m_device.reset();
    }
    m_device = kantora::makeWaveOutput();
    if (!m_device)
        return SPERR_FAILED;
    if (const int error = m_device->open(m_sound->GetFormat(), [this](WaveBlock* block) { blockDone(block); })) {
        m_device.reset();
        return error;
    }
    const long duration = static_cast<long>(m_sound->GetPlayTime());
    const long start = std::min(startMs < 1 ? 0L : startMs, duration);
    // A negative end, or one beyond the sound, means the sound's end, and reversed bounds are
    // swapped below: Play(8000, 3000) on a 10-second sound plays 3000 to 8000.
    const long end = endMs >= 0 && endMs <= duration ? endMs : duration;
    if (start == end)
        return SPERR_NOTHING_TO_PLAY;
    m_rangeStart = std::min(start, end);
    m_rangeEnd = std::max(start, end);
    m_nextBlock = m_rangeStart;
    m_blockCounter = 0;
    m_paused = false;
    m_stopped = false;
    _PrefatchNextPlayableBlock();
    _PrefatchNextPlayableBlock();
    _PlayNextPlayableBlock();
    // A range of up to 5000 ms has one block, so this second call then finds the queue empty and
    // returns SPERR_NOTHING_TO_PLAY; just results from 1 to 20 count as failure.
    const int second = _PlayNextPlayableBlock();
    if (isDeviceError(second)) {
        m_rangeStart = m_rangeEnd = 0;
        m_lastPosition = m_nextBlock = -1;
        return second;
    }
    NotifyPlayStateChange(PS_PLAYING, 0);
    return 0;
}

// Returns a block still owned by the queue, or null when the range is used up or its bytes can't
// be read. m_nextBlock is the start in ms of the block to read, and -1 once the last one is made.
// A range of 0 to 12000 gives blocks of 5000, 5000 and 2000 ms.
WaveBlock* CSxWavePlayer::_PrefatchNextPlayableBlock()
{
    std::lock_guard lock(m_lock);
    if (m_nextBlock == -1 || !m_sound)
        return nullptr;
    const long length = std::min(m_rangeEnd - m_nextBlock, kBlockMs);
    if (length <= 0)
        return nullptr;
    const std::uint64_t align = static_cast<std::uint64_t>(m_sound->GetBytesPerSample());
    const double rate = m_sound->GetSamplesPerSecond();
    auto block = std::make_unique<WaveBlock>();
    // The buffer is sized in whole seconds, rounded up: 2300 ms of 4-byte frames at 44100 Hz
    // reserve 3 seconds, 529200 bytes, for 405720 bytes of sound. block->bytes tells how many are
    // filled.
    const std::uint64_t capacity
        = align * m_sound->GetSamplesPerSecond() * static_cast<std::uint64_t>((length + 999) / 1000);
    const auto firstFrame = static_cast<std::uint64_t>(std::ceil(rate * m_nextBlock * 0.001));
    const auto frames = static_cast<std::uint64_t>(std::ceil(rate * length * 0.001));
    const std::uint64_t bytes = frames * align;
    if (capacity < bytes)
        return nullptr;
    block->data.resize(capacity);
    // The sound's frames end where its data does; a range reaching there reads fewer bytes.
    const std::uint64_t available = std::uint64_t{m_sound->GetSamples()} * align;
    std::uint64_t at = firstFrame * align;
    const std::uint64_t stop = std::min(at + bytes, available);
    if (at >= stop)
        return nullptr;
    std::uint32_t done = 0;
    while (at < stop) {
        std::uint32_t inView = 0;
        const unsigned char* view = m_sound->GetPCMData(static_cast<std::uint32_t>(at), &inView);
        if (!view || inView == 0)
            return nullptr;
        const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(inView, stop - at));
        std::memcpy(block->data.data() + done, view, piece);
        done += piece;
        at += piece;
    }
    block->bytes = done;
    block->info.start = m_nextBlock;
    block->info.length = length;
    block->info.last = m_rangeEnd - m_nextBlock <= kBlockMs;
    block->info.sequence = ++m_blockCounter;
    m_nextBlock = block->info.last ? -1 : m_nextBlock + length;
    m_prefetch.push_back(std::move(block));
    return m_prefetch.back().get();
}

int CSxWavePlayer::_PlayNextPlayableBlock()
{
    if (!m_open)
        return SPERR_NOT_OPEN;
    std::lock_guard lock(m_lock);
    if (m_prefetch.empty())
        return SPERR_NOTHING_TO_PLAY;
    if (!m_device)
        return SPERR_FAILED;
    std::unique_ptr<WaveBlock> block = std::move(m_prefetch.front());
    m_prefetch.pop_front();
    m_paused = false;
    m_stopped = false;
    // A refused block goes back to the front, so order and ownership are kept for a later try.
    if (const int error = m_device->write(block.get())) {
        m_prefetch.push_front(std::move(block));
        return error;
    }
    block.release(); // the device holds it until it comes back to the worker
    ++m_blocksInDevice;
    return 0;
}

// Takes back a block from the device and only queues it for the worker. m_lock is left alone,
// since Play and Stop hold it while calling into the device.
void CSxWavePlayer::blockDone(WaveBlock* block)
{
    {
        std::lock_guard lock(m_inboxMutex);
        m_inbox.push_back(block);
    }
    m_inboxSignal.notify_one();
}

// Runs on the worker under m_lock. After Stop the queue is empty and m_stopped is set, so until
// playback starts again returned blocks are just freed, without a second stop notice.
void CSxWavePlayer::handleDone(WaveBlock* returned)
{
    std::unique_ptr<WaveBlock> block(returned);
    const bool last = block->info.last;
    if (block->done) {
        block.reset();
        m_blocksInDevice = std::max(0, m_blocksInDevice.load() - 1);
    }
    int result = _PlayNextPlayableBlock();
    // A device that drains before the worker tops the queue up would stall
    // silently: read the next block now.
    if (result == SPERR_NOTHING_TO_PLAY && !last && !m_stopped && _PrefatchNextPlayableBlock())
        result = _PlayNextPlayableBlock();
    // The end is reached when the last block is back and nothing is queued. The second argument is
    // 0 here and 1 from Stop, which tells the two apart.
    if (result == SPERR_NOTHING_TO_PLAY && last && !m_stopped) {
        NotifyPlayTimeUpdate(m_rangeEnd);
        NotifyPlayStateChange(PS_STOPPED, 0);
    } else if (result != 0 && result != SPERR_NOTHING_TO_PLAY && m_blocksInDevice == 0 && !m_stopped) {
        // Nothing left in the device would ever drive the player again: end
        // the playback instead of leaving it silent and "playing".
        freeQueue();
        m_stopped = true;
        m_nextBlock = -1;
        NotifyPlayStateChange(PS_STOPPED, 0);
    }
}

void CSxWavePlayer::_WaveOutEvtHandler()
{
    for (;;) {
        std::deque<WaveBlock*> inbox;
        bool quit = false;
        {
            std::unique_lock lock(m_inboxMutex);
            // Wakes early for returned blocks or quitting, otherwise after 20 ms to top up the
            // queue and report the position.
            m_inboxSignal.wait_for(lock, kWorkerWait, [this] { return m_quit || !m_inbox.empty(); });
            inbox.swap(m_inbox);
            quit = m_quit;
        }
        if (!inbox.empty()) {
            std::lock_guard lock(m_lock);
            for (WaveBlock* block : inbox)
                handleDone(block);
        } else if (!quit && IsPlaying()) {
            std::lock_guard lock(m_lock);
            for (std::size_t tries = m_prefetch.size(); tries < 2; ++tries) {
                if (!_PrefatchNextPlayableBlock() || m_prefetch.back()->info.last)
                    break;
            }
            if (!m_paused) {
                const long position = GetTimePosition();
                if (position != -1 && position != m_lastPosition) {
                    NotifyPlayTimeUpdate(position);
                    m_lastPosition = position;
                }
            }
        }
        // Checked after the inbox, so blocks taken in the same round are still handled before the
        // thread ends.
        if (quit)
            return;
    }
}

bool CSxWavePlayer::_CreateWorkerThread()
{
    {
        std::lock_guard lock(m_inboxMutex);
        // Cleared so that a closed player can be opened again.
        m_quit = false;
    }
    try {
        m_worker = std::thread([this] { _WaveOutEvtHandler(); });
    } catch (...) {
        return false;
    }
    return true;
}

void CSxWavePlayer::_TerminateWorkerThread()
{
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard lock(m_inboxMutex);
        m_quit = true;
    }
    m_inboxSignal.notify_one();
    // Always joined: the worker uses this player, so it must not outlive it.
    m_worker.join();
    // Blocks returned after the worker's last round have no other owner left, so they are deleted
    // here.
    std::lock_guard lock(m_inboxMutex);
    for (WaveBlock* block : m_inbox)
        delete block;
    m_inbox.clear();
}

void CSxWavePlayer::freeQueue()
{
    m_prefetch.clear();
}

int CSxWavePlayer::Stop()
{
    if (!m_open)
        return SPERR_NOT_OPEN;
    std::lock_guard lock(m_lock);
    // Stopped first, so the blocks the reset hands back are not taken for the end.
    m_stopped = true;
    if (m_device) {
        m_device->reset();
        m_device->close();
        m_device.reset();
    }
    NotifyPlayStateChange(PS_STOPPED, 1);
    freeQueue();
    m_paused = false;
    m_lastPosition = m_nextBlock = -1;
    return 0;
}

int CSxWavePlayer::Pause()
{
    if (!m_open)
        return SPERR_NOT_OPEN;
    if (!IsPlaying())
        return 0;
    std::lock_guard lock(m_lock);
    const int result = m_device ? m_device->pause() : SPERR_FAILED;
    // m_paused follows the device's answer, so a failed pause leaves the position updates going.
    m_paused = result == 0;
    if (m_paused)
        NotifyPlayStateChange(PS_PAUSED, 0);
    return result;
}

int CSxWavePlayer::Resume()
{
    if (!m_open)
        return SPERR_NOT_OPEN;
    if (!IsPause())
        return 0;
    std::lock_guard lock(m_lock);
    const int result = m_device ? m_device->restart() : SPERR_FAILED;
    m_stopped = false;
    // A failed restart keeps the pause, so Resume can be tried again.
    m_paused = result != 0;
    if (result == 0)
        NotifyPlayStateChange(PS_PLAYING, 0);
    return result;
}

long CSxWavePlayer::GetTimePosition() const
{
    if (!m_open || !IsPlaying())
        return -1;
    std::lock_guard lock(m_lock);
    if (!m_device || !m_sound || m_sound->GetSamplesPerSecond() == 0)
        return -1;
    const auto samples = m_device->position();
    if (!samples)
        return -1;
    // The device's sample count is added to the start of the range: with a start of 3000, 88200
    // samples at 44100 Hz give 3000 + 2000 = 5000.
    return m_rangeStart + static_cast<long>(*samples * 1000 / m_sound->GetSamplesPerSecond());
}

// Gives the length of the whole sound, not of the range being played, and -1 without a sound.
long CSxWavePlayer::GetTimeDuration() const
{
    std::lock_guard lock(m_lock);
    if (!m_open || !m_sound)
        return -1;
    return static_cast<long>(m_sound->GetPlayTime());
}

// Rests on the blocks given to the device and not yet handled by the worker, so a paused player
// still counts as playing; IsPause and Resume depend on that.
bool CSxWavePlayer::IsPlaying() const
{
    return m_open && m_blocksInDevice > 0;
}

bool CSxWavePlayer::IsPause() const
{
    return IsPlaying() && m_paused;
}
