/*
 * Loads a picture scaled down to fit a box, along with its real size and format code.
 * LoadPixmillThumbnail checks the file, lets QImageReader recognise the content, and decodes
 * through Qt when ScaledFormat accepts the result; otherwise ThroughImageClass has CPixmill load
 * the whole picture and shrinks that. Both ways share Fitted for the target size and Fail for
 * errors.
 */
#include "compat/pixmill/PixmillThumbnail.h"

#include "compat/pixmill/CPixmill.h"
#include "compat/pixmill/GifIo.h"
#include "compat/pixmill/QtPlugins.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

// The formats whose pictures Qt reads scaled; Targa has no magic number, so
// it and everything else go through the image class.
std::int32_t ScaledFormat(const QByteArray& name)
{
    const std::int32_t code = compat::pixmill::FormatOfQtName(name);
    return code == CXIMAGE_FORMAT_TGA ? -1 : code;
}

QSize Fitted(QSize size, QSize box)
{
    // A picture that already fits keeps its size; it is not enlarged.
    if (size.width() <= box.width() && size.height() <= box.height())
        return size;
    // Very thin pictures can round to nothing: 4000 x 10 in a 32 x 32 box scales to 32 x 0, which
    // the next line lifts to 32 x 1.
    QSize fitted = size.scaled(box, Qt::KeepAspectRatio);
    return fitted.expandedTo(QSize(1, 1));
}

bool Fail(PixmillThumbnail& out, const char* message)
{
    // Width, height and format still have their defaults whenever this runs, so only the image
    // needs clearing.
    out.image = QImage();
    out.error = message;
    return false;
}

// Formats Qt cannot read (GIF, Targa, anything unknown) go through the
// image class whole; such files are small next to photos.
bool ThroughImageClass(const char16_t* path, std::int32_t format, QSize box, PixmillThumbnail& out)
{
    CPixmill picture(path, format);
    if (!picture.IsValid())
        return Fail(out, picture.GetLastError());
    out.width = picture.GetWidth();
    out.height = picture.GetHeight();
    out.format = picture.GetType();
    out.image = picture.Image()
                    .convertToFormat(QImage::Format_ARGB32)
                    .scaled(Fitted(picture.Image().size(), box), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return true;
}

} // namespace

bool LoadPixmillThumbnail(const char16_t* path, std::int32_t format, QSize box, PixmillThumbnail& out)
{
    // Drops whatever an earlier call left in a reused out.
    out = PixmillThumbnail();
    if (path == nullptr || box.isEmpty())
        return Fail(out, "no file");
    const QString name = compat::gifio::PathText(path);
    // A pipe or device with a picture's name would block the reader.
    const QFileInfo info(name);
    if (!info.exists())
        return Fail(out, "file not found");
    if (!info.isFile())
        return Fail(out, "not a regular file");
    if (info.size() > compat::gifio::kMaxFileBytes)
        return Fail(out, "picture too large");
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(out, "cannot read the file");

    const char* plugin = format == CXIMAGE_FORMAT_TGA ? "" : compat::pixmill::QtReaderName(format);
    QImageReader reader(&file, plugin);
    reader.setDecideFormatFromContent(true);
    const std::int32_t found = ScaledFormat(reader.format());
    if (found < 0) {
        // CPixmill opens the path by itself, so this handle is released first.
        file.close();
        return ThroughImageClass(path, format, box, out);
    }
    const QSize size = reader.size();
    if (!size.isValid())
        return Fail(out, "damaged picture");
    // Checked on the size the reader reports, before any pixels are decoded.
    if (size.width() > CPixmill::GetMaxWidth() || size.height() > CPixmill::GetMaxHeight())
        return Fail(out, "picture too large");
    const QSize target = Fitted(size, box);
    // A format that cannot scale while decoding is read at full size and reduced after the read.
    if (target != size && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(target);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return Fail(out, "damaged picture");
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The picture's own size, not that of the reduced image.
    out.width = size.width();
    out.height = size.height();
    out.format = found;
    out.image = std::move(image);
    return true;
}
