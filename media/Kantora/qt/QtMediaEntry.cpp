// The entry of libKantoraQt.so: the players on Qt Multimedia behind
// QtMediaParts.
#include "media/Kantora/MediaEngine.h"
#include "media/Kantora/QtMediaParts.h"
#include "media/Kantora/WaveOutput.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/AudioOutput.h"
#include "kantoraqt_export.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <filesystem>
#include <system_error>

namespace kantora {

// Defined in QtMediaEngine.cpp and SoundCardOutput.cpp and declared by hand here, so a change of
// their parameters must be repeated in these lines.
std::unique_ptr<MediaEngine> makeQtMediaEngine();
std::unique_ptr<WaveOutput> makeSoundCardOutput();

namespace {

class QtMediaEntry final : public QtMediaParts
{
public:
    std::unique_ptr<MediaEngine> mediaEngine() override { return makeQtMediaEngine(); }
    std::unique_ptr<WaveOutput> soundCard() override { return makeSoundCardOutput(); }

    void playSound(const std::filesystem::path& file) override
    {
        if (!compat::ui::audioOutputPresent(commonry::logLine))
            return;
        // Built on the first call and kept for good: play returns at once and the sound goes on
        // after this method has ended, so the effect cannot be a plain local.
        static QSoundEffect* effect = [&file] {
            auto* e = new QSoundEffect;
            e->setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
            return e;
        }();
        effect->play();
    }

    QImage firstVideoFrame(const std::u16string& path, std::chrono::milliseconds bound) override
    {
        // Only a plain file: the player's open of a pipe named like a video
        // waits for a writer that never comes, past any bound.
        std::error_code error;
        if (!QCoreApplication::instance() || !std::filesystem::is_regular_file(std::filesystem::path(path), error))
            return {};
        // Before the first player: without a sound card its sound goes nowhere, quietly.
        compat::ui::audioOutputPresent(commonry::logLine);
        QMediaPlayer player;
        QVideoSink sink;
        QEventLoop loop;
        QImage frame;
        player.setVideoSink(&sink);
        QObject::connect(&sink, &QVideoSink::videoFrameChanged, &loop, [&](const QVideoFrame& video) {
            // Playback may deliver more frames before the loop ends; the first valid one is kept.
            if (!frame.isNull() || !video.isValid())
                return;
            frame = video.toImage().convertToFormat(QImage::Format_RGB32);
            loop.quit();
        });
        QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
        QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus status) {
            // A file without a picture ends without a frame, so its end stops the wait early
            // instead of using up the whole bound.
            if (status == QMediaPlayer::InvalidMedia || status == QMediaPlayer::EndOfMedia)
                loop.quit();
        });
        QTimer::singleShot(bound, &loop, &QEventLoop::quit);
        player.setSource(QUrl::fromLocalFile(QString::fromStdU16String(path)));
        player.play();
        // A quit sent before exec has no effect, so a frame that came during play must skip the
        // loop or the call would sit out the bound. When time runs out first, the image returned
        // is null.
        if (frame.isNull())
            loop.exec();
        // Stopped while frame and loop still exist, since the handlers hold both by reference.
        player.stop();
        return frame;
    }
};

} // namespace

} // namespace kantora

// C linkage keeps the symbol name plain, so it can be looked up by name. The object is a local
// static: built once on the first call, the same pointer afterwards, and not the caller's to
// delete.
extern "C" KANTORAQT_EXPORT kantora::QtMediaParts* kantoraQtMediaParts()
{
    static kantora::QtMediaEntry entry;
    return &entry;
}
