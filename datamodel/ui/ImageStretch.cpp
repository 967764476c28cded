// Fitting pictures into boxes without distortion.
#include "datamodel/ui/ImageHelpers.h"

#include <QPainter>

#include <algorithm>

QSize GetNoDistortionSize(int width, int height, int cx, int cy)
{
    // Negative sides become 0, which NewStretchImage recognises as an empty target.
    if (width <= 0 || height <= 0 || cx <= 0 || cy <= 0)
        return QSize(std::max(width, 0), std::max(height, 0));
    // Compare the ratios in 64 bits: width * cy may not fit an int.
    const long long wide = static_cast<long long>(width) * cy;
    const long long tall = static_cast<long long>(height) * cx;
    // The picture is at least as wide in proportion as the box, so the width fills it. 400 x 200
    // into 100 x 100 compares 40000 with 20000 and gives 100 x 50.
    if (wide >= tall) {
        // Adding half the divisor rounds to nearest; the clamp keeps a very flat picture at 1:
        // 1000 x 1 into 50 x 50 would otherwise get height 0.
        const long long h = (static_cast<long long>(height) * cx + width / 2) / width;
        return QSize(cx, static_cast<int>(std::clamp<long long>(h, 1, cy)));
    }
    const long long w = (static_cast<long long>(width) * cy + height / 2) / height;
    return QSize(static_cast<int>(std::clamp<long long>(w, 1, cx)), cy);
}

std::unique_ptr<CPixmill> NewStretchImage(const CPixmill* pSrc, int cx, int cy, BOOL bKeepMask, COLORREF clrMask)
{
    if (pSrc == nullptr || !pSrc->IsValid())
        return nullptr;
    const QSize target = GetNoDistortionSize(pSrc->GetWidth(), pSrc->GetHeight(), cx, cy);
    if (target.isEmpty())
        return nullptr;
    QImage smooth(target, QImage::Format_RGB32);
    if (smooth.isNull())
        return nullptr;
    // A new QImage holds undefined pixels; whatever Stretch leaves undrawn shows white.
    smooth.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are accessed directly.
        QPainter painter(&smooth);
        pSrc->Stretch(painter, QRect(QPoint(0, 0), target), QRect());
    }
    if (bKeepMask) {
        // Smoothing blends the mask colour into its neighbours; a nearest-
        // neighbour copy says where it must stay exact.
        const QImage nearest = pSrc->MakeBitmap()
                                   .convertToFormat(QImage::Format_RGB32)
                                   .scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // COLORREF has red in its low byte and QRgb has blue there, so 0x000000FF becomes opaque
        // red, 0xFFFF0000.
        const QRgb mask = qRgb(clrMask & 0xFF, (clrMask >> 8) & 0xFF, (clrMask >> 16) & 0xFF);
        for (int y = 0; y < target.height(); ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(nearest.constScanLine(y));
            auto* to = reinterpret_cast<QRgb*>(smooth.scanLine(y));
            // Both images have the target size, so the same x and y mean the same spot; the alpha
            // byte is left out of the comparison.
            for (int x = 0; x < target.width(); ++x)
                if ((from[x] & 0xFFFFFF) == (mask & 0xFFFFFF))
                    to[x] = mask;
        }
    }
    auto out = std::make_unique<CPixmill>();
    if (!out->CreateFmBmpHandle(smooth))
        return nullptr;
    return out;
}

void CloneBmp(std::unique_ptr<QImage>& pDst, const QImage* pSrc)
{
    if (pSrc == nullptr) {
        pDst.reset();
        return;
    }
    // copy() duplicates the pixels, where plain QImage assignment would share them.
    pDst = std::make_unique<QImage>(pSrc->copy());
}
