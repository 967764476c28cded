/*
 * Turns a picture into a two-colour logo: stretch, grey, find the two main colours, reduce to one
 * bit, then replace the palette with pure black and white.
 */
#include "datamodel/ui/LogoPicture.h"

#include "compat/pixmill/CPixmill.h"
#include "compat/pixmill/CxColorQuantizer.h"

#include <algorithm>
#include <memory>

namespace sundrix::ui {

namespace {

int level(const RGBQUAD& colour)
{
    // The weights add up to 1000, so white gives 255000; only the order matters, so nothing is
    // divided.
    return colour.rgbRed * 299 + colour.rgbGreen * 587 + colour.rgbBlue * 114;
}

} // namespace

CPixmill* makeLogoPicture(const CPixmill& source, LogoSize size)
{
    if (!source.IsValid() || size.width < 1 || size.height < 1)
        return nullptr;
    const QImage stretched
        = source.MakeBitmap().scaled(size.width, size.height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    auto logo = std::make_unique<CPixmill>();
    if (!logo->CreateFmBmpHandle(stretched) || !logo->GrayScale() || !logo->IncreaseBpp(24))
        return nullptr;
    CxColorQuantizer quantizer(2, 8);
    quantizer.ProcessImage(*logo);
    // Black and white stay in use when the quantizer does not find exactly two colours, as with a
    // plain one-colour picture.
    RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    if (quantizer.GetColorCount() == 2) {
        quantizer.SetColorTable(palette);
        // The quantizer puts the most used colour first; entry 0 becomes
        // black below, so the darker one must be there or the logo inverts.
        if (level(palette[0]) > level(palette[1]))
            std::swap(palette[0], palette[1]);
    }
    if (!logo->DecreaseBpp(1, false, palette, 2))
        return nullptr;
    const RGBQUAD blackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    // Only the colours change here; each pixel keeps its index.
    logo->SetPalette(blackWhite, 2);
    return logo.release();
}

} // namespace sundrix::ui
