// Plays any millisecond range of a PCM WAVE file on the sound output, with
// a worker thread of its own: blocks of at most 5 s are read from the mapped
// sound, two written to the device and up to two more waiting read. Public
// calls come from the owner's thread; the worker takes back played blocks,
// writes the next ones and reports the position.
#pragma once

#include "kantora_export.h"
#include "media/Kantora/ISndPlayer.h"
#include "media/Kantora/WaveOutput.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <thread>

class KANTORA_EXPORT CSxWavePlayer : public ISndPlayer
{
public:
    CSxWavePlayer();
    ~CSxWavePlayer() override;

    int Open(unsigned long playerId, const char* path) override;
    int Close() override;
    int SetPlayFile(const char* path) override;
    int Play(long startMs, long endMs) override;
    int Stop() override;
    int Pause() override;
    int Resume() override;
    long GetTimePosition() const override;
    long GetTimeDuration() const override;
    bool IsPlaying() const override;
    bool IsPause() const override;

    static bool IsWaveFormatSupported(const WaveFormat& format);

protected:
    bool _CreateWorkerThread();
    void _TerminateWorkerThread();
    kantora::WaveBlock* _PrefatchNextPlayableBlock();
    int _PlayNextPlayableBlock();
    void _WaveOutEvtHandler();

private:
    void blockDone(kantora::WaveBlock* block);
    void handleDone(kantora::WaveBlock* block);
    void freeQueue();

    std::unique_ptr<CSxWave> m_sound;
    std::unique_ptr<kantora::WaveOutput> m_device;
    long m_rangeStart = 0;
    long m_rangeEnd = 0;
    long m_lastPosition = -1;
    long m_nextBlock = -1;
    std::atomic<int> m_blocksInDevice = 0;
    long m_blockCounter = 0;
    std::atomic<bool> m_paused = false;
    bool m_stopped = false;
    std::deque<std::unique_ptr<kantora::WaveBlock>> m_prefetch;

    // The worker's inbox: blocks the device handed back, and the order to end.
    std::thread m_worker;
    std::mutex m_inboxMutex;
    std::condition_variable m_inboxSignal;
    std::deque<kantora::WaveBlock*> m_inbox;
    bool m_quit = false;
};
