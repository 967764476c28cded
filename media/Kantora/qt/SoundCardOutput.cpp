// The sound card through Qt Multimedia's audio sink. The sink lives on a
// thread of its own with an event loop; it pulls the held blocks' bytes, and
// each block goes back once the sink has taken all of it.
#include "media/Kantora/WaveOutput.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/AudioOutput.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <cstring>

namespace kantora {

namespace {

constexpr int kBadDevice = 2; // no such device
constexpr int kBadFormat = 32;

// Widths other than 8 and 16 bits become Unknown, which leaves the Qt format invalid.
QAudioFormat toQt(const WaveFormat& format)
{
    QAudioFormat out;
    out.setSampleRate(static_cast<int>(format.nSamplesPerSec));
    out.setChannelCount(format.nChannels);
    out.setSampleFormat(format.wBitsPerSample == 8 ? QAudioFormat::UInt8
            : format.wBitsPerSample == 16          ? QAudioFormat::Int16
                                                   : QAudioFormat::Unknown);
    return out;
}

bool haveDevice()
{
    // Asked only where there is a sound server: Qt's own question would try
    // to reach one and complain on the terminal.
    return QCoreApplication::instance() && compat::ui::audioOutputPresent(commonry::logLine)
        && !QMediaDevices::defaultAudioOutput().isNull();
}

// Hands the sink the held blocks' bytes in order.
class BlockFeeder : public QIODevice
{
public:
    // Guards held and offset, which the caller's thread changes in write and reset while the
    // sink's thread reads them in readData.
    std::mutex mutex;
    std::deque<WaveBlock*> held;
    std::uint32_t offset = 0; // into held.front()
    WaveOutput::DoneCallback done;

    bool isSequential() const override { return true; }
    // Stays above zero even with no block held, because readData fills any shortage itself and so
    // has bytes to give at any time.
    qint64 bytesAvailable() const override { return 4096 + QIODevice::bytesAvailable(); }

protected:
    // Copies across block borders until the request is met. With max 1000 and one held block of
    // 600 bytes, 600 are copied, the block is popped and marked done, and the other 400 bytes are
    // zeroed. A block larger than max stays at the front, with offset remembering where the next
    // call goes on. Each block's bytes must not exceed the size of its data, as the copy goes by
    // bytes alone.
    qint64 readData(char* data, qint64 max) override
    {
        std::vector<WaveBlock*> finished;
        qint64 given = 0;
        {
            std::lock_guard lock(mutex);
            while (given < max && !held.empty()) {
                WaveBlock* block = held.front();
                const auto piece = static_cast<std::uint32_t>(std::min<qint64>(max - given, block->bytes - offset));
                std::memcpy(data + given, block->data.data() + offset, piece);
                given += piece;
                offset += piece;
                if (offset >= block->bytes) {
                    held.pop_front();
                    offset = 0;
                    block->done = true;
                    finished.push_back(block);
                }
            }
        }
        // Called after the lock is released, so the callback can write the next block, which takes
        // the same mutex. It runs on the sink's thread, where it must not call open, close, pause,
        // restart or position: they wait for that very thread.
        for (WaveBlock* block : finished)
            done(block);
        // Silence while waiting for the next block keeps the sink running.
        if (given < max) {
            std::memset(data + given, 0, static_cast<std::size_t>(max - given));
            given = max;
        }
        return given;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
};

class SoundCardOutput : public WaveOutput
{
public:
    SoundCardOutput() { m_thread.start(); }
    ~SoundCardOutput() override
    {
        // The sink has to be deleted on its own thread, so close comes while the event loop still
        // runs. The wait is needed because a QThread must not be destroyed while running.
        close();
        m_thread.quit();
        m_thread.wait();
    }

    bool supports(const WaveFormat& format) override
    {
        return haveDevice() && format.wFormatTag == 1
            && QMediaDevices::defaultAudioOutput().isFormatSupported(toQt(format));
    }

    int open(const WaveFormat& format, DoneCallback done) override
    {
        if (!haveDevice())
            return kBadDevice;
        // Both refusals come before close, so a failed open leaves the current playback as it was.
        if (!supports(format))
            return kBadFormat;
        close();
        m_rate = format.nSamplesPerSec;
        m_feeder = std::make_unique<BlockFeeder>();
        m_feeder->done = std::move(done);
        m_feeder->open(QIODevice::ReadOnly);
        // The sink is created on the thread whose event loop will drive it. Capturing by reference
        // is fine because onThread returns only when the work is done.
        onThread([&] {
            m_sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), toQt(format));
            m_sink->start(m_feeder.get());
        });
        return 0;
    }

    int write(WaveBlock* block) override
    {
        if (!m_feeder)
            return 5;
        std::lock_guard lock(m_feeder->mutex);
        m_feeder->held.push_back(block);
        return 0;
    }

    void reset() override
    {
        if (!m_feeder)
            return;
        std::deque<WaveBlock*> back;
        {
            std::lock_guard lock(m_feeder->mutex);
            back.swap(m_feeder->held);
            // The offset belonged to the block just taken away; left as it was, the next block
            // would start in its middle.
            m_feeder->offset = 0;
        }
        for (WaveBlock* block : back) {
            block->done = true;
            m_feeder->done(block);
        }
    }

    void close() override
    {
        // The order matters: once the sink is stopped and deleted nothing pulls from the feeder,
        // then the held blocks go back, and only then is the feeder freed. A second close finds
        // both pointers null and does nothing.
        if (m_sink) {
            onThread([&] {
                m_sink->stop();
                delete m_sink;
            });
            m_sink = nullptr;
        }
        reset();
        m_feeder.reset();
    }

    int pause() override
    {
        if (!m_sink)
            return 5;
        onThread([&] { m_sink->suspend(); });
        return 0;
    }

    int restart() override
    {
        if (!m_sink)
            return 5;
        onThread([&] { m_sink->resume(); });
        return 0;
    }

    std::optional<std::uint64_t> position() override
    {
        if (!m_sink)
            return std::nullopt;
        qint64 micros = 0;
        onThread([&] { micros = m_sink->processedUSecs(); });
        // Microseconds to frames, multiplied first in 64 bits to keep the precision: 500000 at
        // 44100 Hz gives 22050.
        return static_cast<std::uint64_t>(micros) * m_rate / 1000000;
    }

private:
    template<class F>
    void onThread(F&& work)
    {
        // Blocks the caller until the sink's thread has run the work, so calling it from that
        // thread would deadlock.
        QMetaObject::invokeMethod(&m_anchor, std::forward<F>(work), Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    struct Anchor : QObject
    {
    } m_anchor;
    std::unique_ptr<BlockFeeder> m_feeder;
    QAudioSink* m_sink = nullptr;
    std::uint32_t m_rate = 0;

public:
    // Must run before the first onThread: until the anchor has moved, work would be queued to the
    // thread that made it, which would then wait for itself.
    void bind() { m_anchor.moveToThread(&m_thread); }
};

} // namespace

std::unique_ptr<WaveOutput> makeSoundCardOutput()
{
    auto output = std::make_unique<SoundCardOutput>();
    output->bind();
    return output;
}

} // namespace kantora
