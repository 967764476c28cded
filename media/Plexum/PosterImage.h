// One frame of a video file at a given time: grabbed as a bitmap, drawn onto
// a canvas (or the background colour when there is no frame) and saved as a
// BMP file.
#pragma once

#include "compat/win/WinGdiTypes.h"
#include "compat/win/WinMessages.h"
#include "plexum_export.h"

#include <functional>
#include <memory>

namespace Plexum {

struct PosterBitmap;
using HBITMAP = PosterBitmap*;
// Frees a bitmap that Detach handed over.
PLEXUM_EXPORT void DeletePosterBitmap(HBITMAP bitmap);

// What a poster draws on: the widget behind a window, or a test's recorder.
class PLEXUM_EXPORT PosterCanvas
{
public:
    virtual ~PosterCanvas();
    virtual long width() const = 0;
    virtual long height() const = 0;
    virtual void fill(long width, long height, COLORREF colour) = 0;
    // The whole frame stretched onto (0, 0, width, height).
    virtual void stretch(const PosterBitmap& frame, long width, long height) = 0;
};

// The canvas behind a window handle; null when the window has none. The
// widget side installs it.
using PosterCanvasLookup = std::function<PosterCanvas*(HWND)>;
PLEXUM_EXPORT void SetPosterCanvasLookup(PosterCanvasLookup lookup);

namespace detail {
class FrameGrabber;
}

// The media detector of one poster.
struct PLEXUM_EXPORT PosterImageInterfaces
{
    PosterImageInterfaces();
    ~PosterImageInterfaces();
    std::unique_ptr<detail::FrameGrabber> detector;
};

class PLEXUM_EXPORT PosterImage
{
public:
    explicit PosterImage(HWND window = nullptr);
    virtual ~PosterImage();
    // Copies share the detector and the frame, which go with the last copy.
    PosterImage(const PosterImage& other);
    PosterImage& operator=(const PosterImage& other);

    HBITMAP Detach();
    HWND SetWindow(HWND window);
    bool Open(const char* path);
    bool LoadFromFile(const char* path, double time, long width, long height);
    bool LoadImageA(double time, long width, long height);
    bool SaveToFile(const char* path);
    static bool SaveToFile(const char* mediaPath, const char* bmpPath, double time, long width, long height);
    bool Release();
    bool SetColor(COLORREF colour);
    bool GetColor(COLORREF* colour) const;
    bool Draw(PosterCanvas& canvas);
    bool Draw(HWND window);
    bool Draw();

    HBITMAP GetBitmapHandle() const;
    bool IsLoaded() const { return m_loaded; }
    long GetWidth() const { return m_width; }
    long GetHeight() const { return m_height; }
    long GetSourceWidth() const { return m_sourceWidth; }
    long GetSourceHeight() const { return m_sourceHeight; }
    long GetWindowWidth() const { return m_windowWidth; }
    long GetWindowHeight() const { return m_windowHeight; }
    PosterImageInterfaces* Interfaces() { return m_intf.get(); }
    const PosterImageInterfaces* Interfaces() const { return m_intf.get(); }

private:
    struct BitmapOwner;
    void dropBitmap();

    std::shared_ptr<PosterImageInterfaces> m_intf;
    HWND m_window = nullptr;
    std::shared_ptr<BitmapOwner> m_bitmap;
    COLORREF m_colour = 0;
    bool m_hasBitmap = false;
    long m_windowWidth = 0;
    long m_windowHeight = 0;
    long m_sourceWidth = 0;
    long m_sourceHeight = 0;
    long m_width = 0;
    long m_height = 0;
    bool m_loaded = false;
};

} // namespace Plexum
