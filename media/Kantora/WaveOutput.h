// The sound output below the wave player: one device opened per playback,
// taking PCM blocks and handing each back through a callback once played.
// The default device is the sound card through Qt Multimedia; tests put the
// null output in its place, so nothing needs a sound card.
#pragma once

#include "kantora_export.h"
#include "media/Kantora/CSxWave.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kantora {

struct WaveBlockInfo
{
    long start = 0; // ms into the file
    long length = 0; // ms, at most 5000
    bool last = false; // reaches the range end
    long sequence = 0; // 1 for the first block of a playback
};

struct WaveBlock
{
    std::vector<unsigned char> data;
    std::uint32_t bytes = 0; // of data, to be played
    WaveBlockInfo info;
    bool done = false; // set by the device when it hands the block back
};

class KANTORA_EXPORT WaveOutput
{
public:
    using DoneCallback = std::function<void(WaveBlock*)>;
    virtual ~WaveOutput();
    virtual bool supports(const WaveFormat& format) = 0;
    // 0, or a device error from 1 to 20. done may run on any thread.
    virtual int open(const WaveFormat& format, DoneCallback done) = 0;
    // On success the device holds the block until it passes it to done.
    virtual int write(WaveBlock* block) = 0;
    // Hands every held block back through done, undone.
    virtual void reset() = 0;
    virtual void close() = 0;
    virtual int pause() = 0;
    virtual int restart() = 0;
    // Sample frames played since open; nothing when the device cannot tell.
    virtual std::optional<std::uint64_t> position() = 0;
};

using WaveOutputFactory = std::function<std::unique_ptr<WaveOutput>()>;
// Empty: the sound card. Process-wide; set before players open.
KANTORA_EXPORT void setWaveOutputFactory(WaveOutputFactory factory);
KANTORA_EXPORT std::unique_ptr<WaveOutput> makeWaveOutput();

// An output that plays nothing: it keeps the blocks written to it and hands
// them back when told, counting their frames as played. Any thread.
class KANTORA_EXPORT NullWaveOutput : public WaveOutput
{
public:
    bool supports(const WaveFormat& format) override;
    int open(const WaveFormat& format, DoneCallback done) override;
    int write(WaveBlock* block) override;
    void reset() override;
    void close() override;
    int pause() override;
    int restart() override;
    std::optional<std::uint64_t> position() override;

    // Hands the oldest held block back as played; false when none is held.
    bool finishNext();
    std::vector<WaveBlockInfo> written() const;
    std::size_t held() const;
    bool paused() const;
    bool isOpen() const;
    // Writes fail with this device error from now on (0: they succeed).
    void setWriteError(int error);
    // Formats with more than this many channels are refused.
    void setMaxChannels(unsigned channels);

private:
    mutable std::mutex m_mutex;
    DoneCallback m_done;
    WaveFormat m_format;
    std::deque<WaveBlock*> m_held;
    std::vector<WaveBlockInfo> m_written;
    std::uint64_t m_played = 0;
    bool m_open = false;
    bool m_paused = false;
    int m_writeError = 0;
    unsigned m_maxChannels = 2;
};

} // namespace kantora
