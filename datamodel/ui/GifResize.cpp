// Any picture or animation as a GIF fitted into a box.
#include "datamodel/ui/ImageHelpers.h"

#include "compat/pixmill/CxGifEnhancer.h"
#include "compat/pixmill/CxGifWriter.h"
#include "compat/ui/CursorService.h"
#include "compat/win/Paths.h"
#include "datamodel/EditorFiles.h"
#include "datamodel/ImageFormats.h"
#include "datamodel/ui/CxGIFAni.h"
#include "sdk/PathHelpers.h"

#include <QPainter>

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

fs::path toPath(const CxString& text)
{
    return fs::path(std::u16string(static_cast<const char16_t*>(text)));
}

// Removes the extracted animation however the function ends.
class TempFile
{
public:
    // An empty path means make() was not called or failed, so there is nothing to remove. The
    // error_code overload keeps the destructor from throwing.
    ~TempFile()
    {
        if (!m_path.empty()) {
            std::error_code ignored;
            fs::remove(m_path, ignored);
        }
    }
    bool make()
    {
        m_path = compat::makeTempFile(compat::tempFolder(), "VXx").path;
        return !m_path.empty();
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

bool sameFile(const fs::path& a, const fs::path& b)
{
    // A target that does not exist yet makes equivalent() report an error and return false, so it
    // counts as a different file.
    std::error_code error;
    return a == b || fs::equivalent(a, b, error);
}

bool copyAsIs(const fs::path& from, const fs::path& to)
{
    // copy_file reports an error when both paths name one file, so that case has to succeed here
    // without copying.
    if (sameFile(from, to))
        return true;
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error)
        return false;
    // A normal file: writable by its owner whatever the source was.
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, error);
    // The copy itself has succeeded by now; a failure to change the permissions is left in error
    // and does not fail the call.
    return true;
}

// The target is written whole (temporary file, then rename), so a source
// that is also the target survives a failed write.
bool writeAnimation(const fs::path& gif, const fs::path& target, const QSize& size)
{
    CxGIFAni player;
    if (!player.LoadResource(gif.u16string().c_str(), nullptr, 0, 0, 0xFFFFFF))
        return false;
    player.SetDimension(size.width(), size.height());
    // All frames are held in memory before the writer opens, because one palette is worked out
    // from the whole set. A single frame that does not decode abandons the job before the target
    // is touched.
    std::vector<QImage> frames;
    std::vector<int> delays;
    for (int i = 0; i < player.GetFrameCount(); ++i) {
        int delay = 0;
        frames.push_back(player.GetFrameBitmap(i, &delay));
        delays.push_back(delay);
        if (frames.back().isNull())
            return false;
    }
    RGBQUAD palette[256];
    if (CxGifEnhancer::FindOptPalette(frames, palette) == 0)
        return false;
    CxGifWriter writer;
    if (!writer.Open(target.u16string().c_str()))
        return false;
    writer.SetPalette(palette, 256);
    // Delays are divided by ten to reach the hundredths of a second a GIF stores: 120 is written
    // as 12.
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (!writer.Append(frames[i], delays[i] / 10, 1))
            return false;
    return writer.Close();
}

bool writePicture(CPixmill& image, const fs::path& target, const QSize& size)
{
    if (image.GetWidth() != size.width() && image.GetHeight() != size.height()) {
        QImage canvas(size, QImage::Format_RGB32);
        if (canvas.isNull())
            return false;
        // A new QImage holds undefined pixels and RGB32 has no transparency, so whatever the
        // stretched picture leaves uncovered shows this white.
        canvas.fill(Qt::white);
        {
            // The inner block ends the painter before CreateFmBmpHandle reads the canvas, so no
            // painting is still active on it.
            QPainter painter(&canvas);
            image.Stretch(painter, QRect(QPoint(0, 0), size), QRect());
        }
        if (!image.CreateFmBmpHandle(canvas))
            return false;
    }
    // Also needed when no scaling took place: the picture may still have its own lower depth, and
    // the palette search below works on the 24-bit form.
    if (!image.IncreaseBpp(24))
        return false;
    RGBQUAD palette[256];
    if (CxGifEnhancer::FindOptPalette(image, palette) == 0)
        return false;
    CxGifWriter writer;
    if (!writer.Open(target.u16string().c_str()))
        return false;
    writer.SetPalette(palette, 256);
    return writer.Append(image.MakeBitmap(), 20, 1) && writer.Close();
}

} // namespace

BOOL ResizeGIFFile(const CxString& strSrc, const CxString& strDest, int cx, int cy)
{
    CxString format;
    std::unique_ptr<CPixmill> image = _CreateImageData(GetFilePath(strSrc), GetFileName(strSrc), format);
    if (!g_gif_tiff_enable && format == CxString(u"GIF"))
        return FALSE;
    if (!image)
        return FALSE;
    const bool animation = format == CxString(u"GIF") || format == CxString(u"ANF") || format == CxString(u"XAN");
    fs::path gif = toPath(strSrc);
    // Declared at function level so the extracted file outlives the copy or write at the end,
    // which reads it through gif.
    TempFile extracted;
    if (format == CxString(u"ANF") || format == CxString(u"XAN")) {
        if (!extracted.make() || !GIFFileFmAniDataFile(strSrc, CxString(extracted.path().u16string().c_str())))
            return FALSE;
        // An empty animation block leaves the temporary file empty: there is
        // no GIF to copy, and the target must keep what it holds.
        std::error_code error;
        // file_size runs first and fills error. On failure it returns the largest value rather
        // than 0, so the second test is what catches it.
        if (fs::file_size(extracted.path(), error) == 0 || error)
            return FALSE;
        gif = extracted.path();
    }
    CWaitCursor wait;
    QSize size(image->GetWidth(), image->GetHeight());
    // A box with a zero side means no resizing: size stays the picture's own, so a still picture
    // is only re-encoded and an animation is copied as it is.
    if (cx != 0 && cy != 0)
        size = GetNoDistortionSize(size.width(), size.height(), cx, cy);
    const fs::path target = toPath(strDest);
    if (!animation)
        return writePicture(*image, target, size) ? TRUE : FALSE;
    // Copying keeps the animation's own palette, timing and frames, where writeAnimation would
    // decode and encode them all again.
    if (image->GetWidth() == size.width() || image->GetHeight() == size.height())
        return copyAsIs(gif, target) ? TRUE : FALSE;
    return writeAnimation(gif, target, size) ? TRUE : FALSE;
}
