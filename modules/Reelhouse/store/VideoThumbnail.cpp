#include "modules/Reelhouse/store/VideoThumbnail.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/TextCodec.h"
#include "media/Kantora/QtMediaParts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>

namespace reelhouse {

namespace {

template<class F>
void bind(HINSTANCE module, F& slot, const char* name)
{
    slot = reinterpret_cast<F>(GetProcAddress(module, name));
}

struct Binding
{
    std::mutex lock;
    std::u16string name = u"Framelens";
    bool tried = false;
    bool reported = false;
    PreviewLibrary library;
    std::function<void(const std::u16string&)> reporter;
};

Binding& binding()
{
    static Binding instance;
    return instance;
}

thread_local int lastGrabbers = 0;

// What a cache file holds for a video that gave no frame.
constexpr std::string_view kMarker = "no frame\n";

// The box waits while another box or dialog is open: a worker's grab ends
// at any moment, and its box must not stack on a transfer's dialog and note.
void showWhenFree(const std::u16string& text)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app && QApplication::activeModalWidget()) {
        QTimer::singleShot(200, app, [text] { showWhenFree(text); });
        return;
    }
    AfxMessageBox(text, MB_ICONHAND);
}

void reportMissingLibrary(const std::u16string& name)
{
    std::u16string text = compat::ui::loadString(10057);
    if (text.empty())
        text = u"Failed to load '%s'.";
    if (std::size_t at = text.find(u"%s"); at != std::u16string::npos)
        text.replace(at, 2, name);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Shown on the GUI thread, whichever thread asked for the thumbnail.
    QMetaObject::invokeMethod(
        app, [text] { showWhenFree(text); }, Qt::QueuedConnection);
}

// The bound library, or null when it cannot be bound (reported once).
const PreviewLibrary* boundLibrary()
{
    Binding& b = binding();
    std::lock_guard guard(b.lock);
    if (!b.tried) {
        b.tried = true;
        b.library.Load(b.name.c_str());
    }
    if (b.library.module && b.library.CVideoPreviewGetThumbnail)
        return &b.library;
    if (!b.reported) {
        b.reported = true;
        if (b.reporter)
            b.reporter(b.name);
        else
            reportMissingLibrary(b.name);
    }
    return nullptr;
}

QImage grabThroughLibrary(const PreviewLibrary& library, const std::u16string& path)
{
    int size = 0, width = 0, height = 0;
    if (library.CVideoPreviewGetThumbnail(path.c_str(), nullptr, 2, &size, &width, &height) != 0 || size <= 0
        || width <= 0 || height <= 0 || static_cast<std::int64_t>(width) * height * 4 != size)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull() || image.sizeInBytes() != size)
        return {};
    unsigned char* room = image.bits();
    if (library.CVideoPreviewGetThumbnail(path.c_str(), &room, 2, &size, &width, &height) != 0)
        return {};
    return image;
}

QImage grabThroughQt(const std::u16string& path, std::chrono::milliseconds bound)
{
    if (!QCoreApplication::instance())
        return {};
    kantora::QtMediaParts* parts = kantora::qtMediaParts();
    return parts ? parts->firstVideoFrame(path, bound) : QImage();
}

} // namespace

HINSTANCE PreviewLibrary::Load(const char16_t* name)
{
    module = LoadLibraryW(name);
    if (!module)
        return nullptr;
    bind(module, CreateCVideoPreviewInstanceByClass, "CreateCVideoPreviewInstanceByClass");
    bind(module, DestroyCVideoPreviewInstance, "DestroyCVideoPreviewInstance");
    bind(module, CVideoPreviewOpen, "CVideoPreviewOpen");
    bind(module, CVideoPreviewCanSeek, "CVideoPreviewCanSeek");
    bind(module, CVideoPreviewGetDuration, "CVideoPreviewGetDuration");
    bind(module, CVideoPreviewGetCurrentPosition, "CVideoPreviewGetCurrentPosition");
    bind(module, CVideoPreviewSetPos, "CVideoPreviewSetPos");
    bind(module, CVideoPreviewPlay, "CVideoPreviewPlay");
    bind(module, CVideoPreviewPause, "CVideoPreviewPause");
    bind(module, CVideoPreviewStop, "CVideoPreviewStop");
    bind(module, CVideoPreviewGetThumbnail, "CVideoPreviewGetThumbnail");
    bind(module, CVideoPreviewGetStatus, "CVideoPreviewGetStatus");
    bind(module, CVideoPreviewSetVolume, "CVideoPreviewSetVolume");
    bind(module, CVideoPreviewGetVolume, "CVideoPreviewGetVolume");
    bind(module, CVideoPreviewSetMute, "CVideoPreviewSetMute");
    bind(module, CVideoPreviewGetMute, "CVideoPreviewGetMute");
    bind(module, CVideoPreviewUpdateVideo, "CVideoPreviewUpdateVideo");
    return module;
}

std::recursive_mutex& MediaLock()
{
    static std::recursive_mutex lock;
    return lock;
}

QImage GetVideoThumbnail(const std::u16string& path)
{
    // Workers wait their turn; the GUI thread does not wait behind another
    // grab's bound (the grabs share nothing the lock must protect).
    std::unique_lock guard(MediaLock(), std::defer_lock);
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        (void)guard.try_lock();
    else
        guard.lock();
    const auto start = std::chrono::steady_clock::now();
    lastGrabbers = 0;
    if (const PreviewLibrary* library = boundLibrary()) {
        lastGrabbers |= 1;
        QImage frame = grabThroughLibrary(*library, path);
        if (!frame.isNull())
            return frame;
    }
    // The second grabber gets what is left of the bound, so a broken file
    // costs the caller one bound, not one per grabber.
    const auto left = kThumbnailBound
        - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (left < kQtGrabLeast)
        return {};
    // The player's media framework answers on the GUI thread's event loop;
    // a player made on a worker can be gone before that answer comes.
    if (!app || QThread::currentThread() != app->thread())
        return {};
    lastGrabbers |= 2;
    return grabThroughQt(path, std::min(left, kQtGrabBound));
}

void SetMissingLibraryReporter(std::function<void(const std::u16string&)> reporter)
{
    Binding& b = binding();
    std::lock_guard guard(b.lock);
    b.reporter = std::move(reporter);
}

void SetPreviewLibraryName(const std::u16string& name)
{
    Binding& b = binding();
    std::lock_guard guard(b.lock);
    b.name = name.empty() ? u"Framelens" : name;
    b.tried = false;
    b.reported = false;
    b.library = {};
}

int LastThumbnailGrabbers()
{
    return lastGrabbers;
}

std::filesystem::path ThumbnailCacheFile(
    const std::filesystem::path& folder, int width, int height, const std::u16string& name)
{
    // Only the name's last part: a name from a phone or a link file must not
    // lead the cache out of its folder. A backslash is part of a name here,
    // so "old\\clip.mp4" keeps a cache of its own beside "clip.mp4".
    const std::size_t slash = name.find_last_of(u'/');
    const std::u16string_view leaf
        = slash == std::u16string::npos ? std::u16string_view(name) : std::u16string_view(name).substr(slash + 1);
    if (leaf.empty() || leaf == u"." || leaf == u"..")
        return {};
    return folder / "VIDEO.DB" / (std::to_string(width) + "x" + std::to_string(height))
        / compat::utf16ToUtf8(std::u16string(leaf));
}

std::optional<QImage> CachedVideoThumbnail(const std::filesystem::path& source, const std::filesystem::path& cacheFile)
{
    std::error_code error;
    const auto sourceTime = std::filesystem::last_write_time(source, error);
    if (error)
        return QImage();
    if (cacheFile.empty())
        return std::nullopt;
    const auto cacheTime = std::filesystem::last_write_time(cacheFile, error);
    if (error || cacheTime < sourceTime)
        return std::nullopt;
    // Our own marker is known by its bytes: no image reader is asked about
    // it (which would load every format plugin to say no).
    if (std::filesystem::file_size(cacheFile, error) == kMarker.size() && !error) {
        std::ifstream in(cacheFile, std::ios::binary);
        std::string head(kMarker.size(), '\0');
        if (in.read(head.data(), static_cast<std::streamsize>(head.size())) && head == kMarker)
            return QImage();
    }
    QImage cached;
    cached.load(QString::fromStdString(cacheFile.string()));
    return cached; // anything else that is no picture also answers nothing
}

QImage LoadVideoThumbnail(const std::filesystem::path& source, const std::filesystem::path& cacheFile,
    const std::function<QImage(const std::filesystem::path&)>& grab)
{
    if (std::optional<QImage> cached = CachedVideoThumbnail(source, cacheFile))
        return *cached;
    std::error_code error;
    const auto sourceTime = std::filesystem::last_write_time(source, error);
    if (error)
        return {};
    QImage frame = grab(source);
    if (!frame.isNull() || cacheFile.empty())
        return frame;
    // The marker is written beside the cache file and renamed over it, so a
    // link standing there is replaced, never written through.
    std::filesystem::create_directories(cacheFile.parent_path(), error);
    std::filesystem::path part = cacheFile;
    part += ".part";
    {
        std::ofstream marker(part, std::ios::binary | std::ios::trunc);
        marker << kMarker;
        if (!marker.flush())
            error = std::make_error_code(std::errc::io_error);
    }
    if (!error)
        std::filesystem::last_write_time(part, sourceTime, error);
    if (!error)
        std::filesystem::rename(part, cacheFile, error);
    if (error)
        std::filesystem::remove(part, error);
    return {};
}

} // namespace reelhouse
