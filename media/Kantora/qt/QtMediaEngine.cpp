// The media engine on Qt Multimedia: a QMediaPlayer with its audio output,
// on the owner's thread (which must run a Qt event loop for the events).
#include "media/Kantora/MediaEngine.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/AudioOutput.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace kantora {

namespace {

// Only a plain file is loaded: the player's open of a pipe named like a song
// waits, on the caller's thread, for a writer that never comes.
bool playableFile(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

class QtMediaEngine : public MediaEngine
{
public:
    QtMediaEngine()
    {
        m_player.setAudioOutput(&m_output);
        QObject::connect(&m_player, &QMediaPlayer::playbackStateChanged,
            [this](QMediaPlayer::PlaybackState state) { notifyState(toCode(state)); });
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::LoadedMedia && m_player.playbackState() == QMediaPlayer::StoppedState)
                notifyState(kMediaReady);
            else if (status == QMediaPlayer::BufferingMedia || status == QMediaPlayer::StalledMedia)
                notifyState(kMediaBuffering);
        });
    }

    void setSource(const std::string& path) override
    {
        // The same file again is loaded anew: a stopped player given its own
        // source again kept its pipeline and never ran (seen on GStreamer).
        if (!path.empty() && path == m_source)
            m_player.setSource(QUrl());
        m_source = path;
        m_player.setSource(playableFile(path) ? QUrl::fromLocalFile(QString::fromStdString(path)) : QUrl());
    }
    std::string source() const override { return m_source; }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    void stop() override { m_player.stop(); }
    double position() const override { return m_player.position() / 1000.0; }
    void setPosition(double seconds) override { m_player.setPosition(static_cast<qint64>(seconds * 1000)); }
    double duration() const override { return m_player.duration() / 1000.0; }
    int state() const override { return toCode(m_player.playbackState()); }
    long volume() const override { return static_cast<long>(m_output.volume() * 100 + 0.5); }
    void setVolume(long volume) override { m_output.setVolume(static_cast<float>(volume) / 100.0f); }

    double durationOf(const std::string& path) override
    {
        if (!playableFile(path))
            return 0;
        // A second player loads the file and waits a little for its length.
        QMediaPlayer probe;
        QEventLoop loop;
        QObject::connect(&probe, &QMediaPlayer::durationChanged, &loop, &QEventLoop::quit);
        QObject::connect(&probe, &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        probe.setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
        if (probe.duration() <= 0)
            loop.exec();
        return probe.duration() / 1000.0;
    }

private:
    static int toCode(QMediaPlayer::PlaybackState state)
    {
        switch (state) {
        case QMediaPlayer::PlayingState:
            return kMediaPlaying;
        case QMediaPlayer::PausedState:
            return kMediaPaused;
        case QMediaPlayer::StoppedState:
            return kMediaStopped;
        }
        return kMediaUndefined;
    }

    QAudioOutput m_output; // before the player, which uses it to its end
    QMediaPlayer m_player;
    std::string m_source;
};

} // namespace

std::unique_ptr<MediaEngine> makeQtMediaEngine()
{
    // Qt Multimedia needs the application object.
    if (!QCoreApplication::instance())
        return nullptr;
    // Without a sound card a song plays all the same (its time runs), into nothing.
    compat::ui::audioOutputPresent(commonry::logLine);
    return std::make_unique<QtMediaEngine>();
}

} // namespace kantora
