#include "datamodel/ui/SelAreaCapture.h"

#include "compat/pixmill/CPixmill.h"
#include "compat/pixmill/CxColorQuantizer.h"

#include <QPainter>
#include <algorithm>

#include <vector>

namespace sundrix::ui::selarea {

QImage makeCapture(const CPixmill& source, const CapturePlan& plan, int tw, int th)
{
    QImage capture(std::max(1, tw), std::max(1, th), QImage::Format_RGB32);
    capture.fill(Qt::white);
    if (!plan.draw || !source.IsValid())
        return capture;
    QPainter painter(&capture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF from(plan.srcLeft, plan.srcTop, plan.srcWidth, plan.srcHeight);
    const QRectF to(plan.target.left, plan.target.top, plan.target.width(), plan.target.height());
    painter.drawImage(to, source.MakeBitmap(), from);
    return capture;
}

void reduceCaptureColors(QImage& capture, int bits)
{
    if (bits > 8 || bits < 1 || capture.isNull())
        return;
    CPixmill picture;
    if (!picture.CreateFmBmpHandle(capture) || !picture.IncreaseBpp(24))
        return;
    if (bits < 3)
        picture.GrayScale();
    picture.IncreaseBpp(24);
    bool reduced = false;
    if (bits == 1) {
        // The standard two-colour palette: black and white.
        reduced = picture.DecreaseBpp(1, false);
    } else {
        const int colours = 1 << bits;
        CxColorQuantizer quantizer(static_cast<unsigned>(colours), 7);
        quantizer.ProcessImage(picture);
        std::vector<RGBQUAD> palette(256, RGBQUAD{0xFF, 0xFF, 0xFF, 0xFF});
        quantizer.SetColorTable(palette.data());
        const int count = std::max(1, quantizer.GetColorCount());
        // The image class holds 1, 4 or 8 bits; fewer colours than the
        // held depth allows keep the asked depth's look.
        reduced = picture.DecreaseBpp(bits <= 4 ? 4 : 8, false, palette.data(), count);
    }
    if (reduced)
        capture = picture.MakeBitmap().convertToFormat(QImage::Format_RGB32);
}

long long estimatedJpegBytes(const QImage& capture)
{
    if (capture.isNull())
        return 0;
    CPixmill picture;
    if (!picture.CreateFmBmpHandle(capture))
        return 0;
    std::vector<std::uint8_t> bytes;
    // In memory: the size is all that is wanted, and a fixed temporary name
    // would let two dialogs (or another user's link) meet in one file.
    if (!picture.Encode(bytes, CXIMAGE_FORMAT_JPG))
        return 0;
    return static_cast<long long>(bytes.size());
}

} // namespace sundrix::ui::selarea
