// The player engine on Qt Multimedia: a QMediaPlayer with its audio output,
// its frames painted by a plain widget that fills the given window (a plain
// widget, unlike QVideoWidget's native surface, draws wherever widgets do,
// grabs included). On the owner's thread, which must run a Qt event loop.
#include "media/Framelens/PlayerEngine.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/AudioOutput.h"
#include "compat/ui/CWnd.h"
#include "sdk/CxLogMsg.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QEvent>
#include <QMediaPlayer>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <utility>

namespace framelens {

namespace {

class VideoFiller : public QObject
{
public:
    explicit VideoFiller(QWidget* video)
        : QObject(video)
        , m_video(video)
    { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && m_video && watched == m_video->parentWidget())
            m_video->setGeometry(m_video->parentWidget()->rect());
        return false;
    }

private:
    QPointer<QWidget> m_video;
};

// Paints the latest frame, whole and centred, on black.
class FrameView : public QWidget
{
public:
    explicit FrameView(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // The frame is only kept here and made an image when painted: the
        // player's video thread waits a short while for this hand-over and
        // fails the whole stream when it takes longer, which a first
        // conversion does on an X server (it sets up a graphics context).
        QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            m_frame = frame;
            update();
        });
    }
    QVideoSink* sink() { return &m_sink; }
    // A new file shows nothing of the last one's frames.
    void clear()
    {
        m_frame = {};
        m_image = {};
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_frame.isValid()) {
            QImage image = m_frame.toImage();
            if (!image.isNull())
                m_image = std::move(image);
            m_frame = {}; // the player's buffer goes back at once
        }
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (m_image.isNull())
            return;
        QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    }

private:
    QVideoSink m_sink;
    QVideoFrame m_frame; // not painted yet
    QImage m_image;
};

class QtPlayerEngine : public PlayerEngine
{
public:
    explicit QtPlayerEngine(QWidget* host)
    {
        m_player.setAudioOutput(&m_output);
        if (host) {
            m_video = new FrameView(host);
            m_video->setGeometry(host->rect());
            host->installEventFilter(new VideoFiller(m_video));
            m_video->show();
            m_player.setVideoSink(m_video->sink());
        }
        QObject::connect(&m_player, &QMediaPlayer::playbackStateChanged,
            [this](QMediaPlayer::PlaybackState state) { notifyState(toCode(state)); });
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::LoadedMedia && m_startWhenLoaded) {
                m_startWhenLoaded = false;
                m_player.play();
            } else if (status == QMediaPlayer::InvalidMedia) {
                m_startWhenLoaded = false;
            }
        });
        QObject::connect(&m_player, &QMediaPlayer::errorOccurred, [this](QMediaPlayer::Error, const QString& why) {
            // The caller gets one code for every failure; the log keeps why.
            if (g_pDbgUI)
                g_pDbgUI->LogMsg(u"Framelens: cannot play %s: %s\n",
                    reinterpret_cast<const char16_t*>(m_player.source().toLocalFile().utf16()),
                    reinterpret_cast<const char16_t*>(why.utf16()));
            notifyError(kCannotPlay);
        });
    }

    ~QtPlayerEngine() override
    {
        m_player.stop();
        m_player.setVideoSink(nullptr);
        delete m_video.data(); // the host window may outlive the engine
    }

    void open(const std::string& path) override
    {
        m_released = QUrl();
        m_startWhenLoaded = true;
        const QUrl source = QUrl::fromLocalFile(QString::fromStdString(path));
        // The player ignores the source it already has, so a file played to
        // its end or stopped would never load and start again.
        if (m_player.source() == source)
            m_player.setSource(QUrl());
        if (m_video)
            m_video->clear();
        m_player.setSource(source);
    }
    void play() override
    {
        if (m_player.source().isEmpty() && !m_released.isEmpty()) {
            // Stopped: the file is opened again and starts once loaded.
            m_startWhenLoaded = true;
            m_player.setSource(std::exchange(m_released, QUrl()));
        } else if (!m_player.source().isEmpty()) {
            m_player.play();
        }
    }
    void pause() override
    {
        if (!m_player.source().isEmpty())
            m_player.pause();
    }
    void stop() override
    {
        m_player.stop();
        // A stopped player still holds its file open: a video deleted then
        // would keep its room on the disk, and its drive could not be
        // unmounted. The file is let go, and opened again by the next play.
        if (!m_player.source().isEmpty()) {
            m_releasedDuration = m_player.duration();
            m_startWhenLoaded = false;
            m_released = m_player.source();
            m_player.setSource(QUrl());
        }
    }
    int state() const override
    {
        if (m_player.source().isEmpty())
            return m_released.isEmpty() ? kPlayerEmpty : kPlayerStopped;
        return toCode(m_player.playbackState());
    }
    std::int64_t duration() const override
    {
        return (m_player.source().isEmpty() && !m_released.isEmpty() ? m_releasedDuration : m_player.duration())
            * 10'000;
    }
    std::int64_t position() const override { return m_player.position() * 10'000; }
    void setPosition(std::int64_t position) override { m_player.setPosition(position / 10'000); }
    bool canSeek() const override { return m_player.isSeekable(); }
    float volume() const override { return m_output.volume(); }
    void setVolume(float volume) override { m_output.setVolume(volume); }
    bool muted() const override { return m_output.isMuted(); }
    void setMuted(bool muted) override { m_output.setMuted(muted); }
    void repaint() override
    {
        if (m_video)
            m_video->update();
    }

private:
    static int toCode(QMediaPlayer::PlaybackState state)
    {
        switch (state) {
        case QMediaPlayer::PlayingState:
            return kPlayerPlaying;
        case QMediaPlayer::PausedState:
            return kPlayerPaused;
        case QMediaPlayer::StoppedState:
            return kPlayerStopped;
        }
        return kPlayerEmpty;
    }

    QAudioOutput m_output; // before the player, which uses it to its end
    QMediaPlayer m_player;
    QPointer<FrameView> m_video;
    bool m_startWhenLoaded = false;
    QUrl m_released; // the file of a stopped player, let go until played again
    qint64 m_releasedDuration = 0; // its length in milliseconds
};

} // namespace

std::unique_ptr<PlayerEngine> makeQtPlayerEngine(HWND videoWindow)
{
    // Qt Multimedia needs the application object.
    if (!QCoreApplication::instance())
        return nullptr;
    // Without a sound card the film plays all the same, its sound into nothing.
    compat::ui::audioOutputPresent(commonry::logLine);
    QWidget* host = nullptr;
    if (CWnd* window = videoWindow ? CWnd::FromHandlePermanent(videoWindow) : nullptr)
        host = window->widget();
    return std::make_unique<QtPlayerEngine>(host);
}

} // namespace framelens
