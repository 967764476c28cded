/*
 * Grabs a single frame from a media file through a FrameGrabber, keeps it as a bitmap, and draws
 * it on a window's canvas or writes it out as a BMP file. Open must succeed before LoadImageA can
 * grab; LoadFromFile runs both in turn. Copies of a poster share the detector and the bitmap
 * through shared pointers, while sizes, flags and colour belong to each copy. Canvases are found
 * through one process-wide lookup guarded by a mutex.
 */
#include "media/Plexum/PosterImage.h"
#include "media/Plexum/FrameGrabber.h"
#include "media/Plexum/Runtime.h"

#include "compat/win/AtomicFile.h"
#include "compat/win/Messages.h"

#include <filesystem>
#include <mutex>

namespace Plexum {

namespace {

std::mutex g_canvasLock;
PosterCanvasLookup& canvasLookup()
{
    // Allocated once and never freed, so the lookup stays usable while other static objects are
    // being destroyed.
    static auto* lookup = new PosterCanvasLookup;
    return *lookup;
}

PosterCanvas* canvasFor(HWND window)
{
    // The lookup runs with the lock held, and the mutex is not recursive: an installed lookup that
    // calls SetPosterCanvasLookup or SetWindow would deadlock. The lock no longer covers the
    // canvas once it is returned.
    std::lock_guard lock(g_canvasLock);
    return window && canvasLookup() ? canvasLookup()(window) : nullptr;
}

// The picture goes in whole or not at all: a write the disk cuts short
// keeps the file that was there.
bool writeFile(const char* path, const std::vector<std::uint8_t>& bytes)
{
    if (!path || !*path)
        return false;
    return compat::replaceFileContents(std::filesystem::path(path), bytes);
}

} // namespace

// For handles from Detach only; one from GetBitmapHandle still has an owner that would delete it a
// second time.
void DeletePosterBitmap(HBITMAP bitmap)
{
    delete bitmap;
}

PosterCanvas::~PosterCanvas() = default;

void SetPosterCanvasLookup(PosterCanvasLookup lookup)
{
    std::lock_guard lock(g_canvasLock);
    canvasLookup() = std::move(lookup);
}

// Defined here because the unique_ptr member needs the complete FrameGrabber to destroy it.
PosterImageInterfaces::PosterImageInterfaces() = default;
PosterImageInterfaces::~PosterImageInterfaces() = default;

// Shared by copies of a poster, so the bitmap is freed with the last of them, unless Detach has
// taken it out and left null.
struct PosterImage::BitmapOwner
{
    HBITMAP bitmap = nullptr;
    ~BitmapOwner() { delete bitmap; }
};

PosterImage::PosterImage(HWND window)
{
    if (window)
        SetWindow(window);
    m_windowWidth = m_windowHeight = m_sourceWidth = m_sourceHeight = 0;
}

PosterImage::~PosterImage() = default;
PosterImage::PosterImage(const PosterImage& other) = default;
PosterImage& PosterImage::operator=(const PosterImage& other) = default;

void PosterImage::dropBitmap()
{
    m_bitmap.reset();
    m_hasBitmap = false;
}

HBITMAP PosterImage::Detach()
{
    HBITMAP bitmap = nullptr;
    if (m_bitmap) {
        bitmap = m_bitmap->bitmap;
        // Emptying the shared owner also takes the frame from any copies. Their m_hasBitmap stays
        // true, which is why SaveToFile and Draw test the handle as well as the flag.
        m_bitmap->bitmap = nullptr; // the caller's now
        m_bitmap.reset();
    }
    m_intf.reset();
    m_window = nullptr;
    m_colour = 0;
    m_hasBitmap = m_loaded = false;
    m_windowWidth = m_windowHeight = m_sourceWidth = m_sourceHeight = m_width = m_height = 0;
    return bitmap;
}

HWND PosterImage::SetWindow(HWND window)
{
    HWND previous = m_window;
    m_window = window;
    PosterCanvas* canvas = canvasFor(window);
    m_windowWidth = canvas ? canvas->width() : 0;
    m_windowHeight = canvas ? canvas->height() : 0;
    return previous;
}

bool PosterImage::Open(const char* path)
{
    // The old detector goes first, so a failed open leaves none behind; a frame grabbed earlier
    // stays.
    m_intf.reset();
    m_loaded = false;
    auto intf = std::make_shared<PosterImageInterfaces>();
    intf->detector = std::make_unique<detail::FrameGrabber>();
    long width = 0, height = 0;
    if (!path || !intf->detector->open(path, &width, &height)) {
        Log("[PosterImage] InitMediaDet error: 0x%08X\n", 0u);
        return false;
    }
    m_sourceWidth = width;
    m_sourceHeight = height;
    m_intf = std::move(intf);
    m_loaded = true;
    return true;
}

bool PosterImage::LoadFromFile(const char* path, double time, long width, long height)
{
    if (!Open(path))
        return false;
    // Time 0 needs no seeking; any other time is tried only if the detector reports capability bit
    // 0x1. On refusal the file remains open.
    if (time == 0 || (m_intf->detector->seekingCapabilities() & 0x1))
        return LoadImageA(time, width, height);
    return false;
}

bool PosterImage::LoadImageA(double time, long width, long height)
{
    // Written as !(time >= 0) so that NaN is refused along with negative times.
    if (!m_intf || !m_intf->detector || !m_loaded || !(time >= 0))
        return false;
    // Each side falls back to the source by itself, without keeping proportions: a 640x480 source
    // asked for 0x240 gives 640x240.
    m_width = width >= 1 ? width : m_sourceWidth;
    m_height = height >= 1 ? height : m_sourceHeight;
    if (m_width <= 0 || m_height <= 0)
        return false;
    auto frame = std::make_unique<PosterBitmap>();
    if (!m_intf->detector->grab(time, m_width, m_height, *frame)) {
        Log("[PosterImage] GetBitmapBits (#1) error: 0x%08X\n", 0x80004005u);
        return false;
    }
    // The old frame is dropped only after the grab succeeds. A new owner is made rather than the
    // shared one refilled, so copies keep the frame they had.
    dropBitmap();
    auto owner = std::make_shared<BitmapOwner>();
    owner->bitmap = frame.release();
    m_bitmap = std::move(owner);
    m_hasBitmap = true;
    return true;
}

bool PosterImage::SaveToFile(const char* path)
{
    const HBITMAP bitmap = GetBitmapHandle();
    if (!m_hasBitmap || !bitmap)
        return false;
    return writeFile(path, detail::bmpFileBytes(*bitmap));
}

bool PosterImage::SaveToFile(const char* mediaPath, const char* bmpPath, double time, long width, long height)
{
    // Works with a detector and frame of its own, so no poster's state is touched.
    detail::FrameGrabber detector;
    long sourceWidth = 0, sourceHeight = 0;
    if (!mediaPath || !detector.open(mediaPath, &sourceWidth, &sourceHeight))
        return false;
    if (width < 1)
        width = sourceWidth;
    if (height < 1)
        height = sourceHeight;
    PosterBitmap frame;
    return detector.grab(time, width, height, frame) && writeFile(bmpPath, detail::bmpFileBytes(frame));
}

bool PosterImage::Release()
{
    if (!m_hasBitmap)
        return false;
    dropBitmap();
    return true;
}

bool PosterImage::SetColor(COLORREF colour)
{
    m_colour = colour;
    // Without a frame, Draw fills with the new colour instead of stretching a picture over it.
    dropBitmap();
    Draw(m_window);
    return true;
}

bool PosterImage::GetColor(COLORREF* colour) const
{
    if (!colour)
        return false;
    *colour = m_colour;
    return true;
}

bool PosterImage::Draw(PosterCanvas& canvas)
{
    const HBITMAP bitmap = GetBitmapHandle();
    if (m_hasBitmap && bitmap) {
        // Both window sides must be known: with a window of 320x0 the frame is drawn at its
        // grabbed size.
        const bool windowSized = m_windowWidth >= 1 && m_windowHeight >= 1;
        canvas.stretch(*bitmap, windowSized ? m_windowWidth : m_width, windowSized ? m_windowHeight : m_height);
    } else {
        canvas.fill(m_windowWidth, m_windowHeight, m_colour);
    }
    return true;
}

bool PosterImage::Draw(HWND window)
{
    if (!window || !IsWindow(window))
        return false;
    PosterCanvas* canvas = canvasFor(window);
    // A valid window without a canvas counts as success, though nothing is drawn.
    return canvas ? Draw(*canvas) : true;
}

bool PosterImage::Draw()
{
    return Draw(m_window);
}

HBITMAP PosterImage::GetBitmapHandle() const
{
    return m_bitmap ? m_bitmap->bitmap : nullptr;
}

} // namespace Plexum
