// The pixels of the area-select dialogs' result: the selected part of the
// source stretched into a white target, its colour depth reduced, and the
// size the result would have as a JPEG file. Any thread; no shared state.
#pragma once

#include "sundrixui_export.h"

#include "datamodel/ui/SelAreaGeometry.h"

#include <QImage>

class CPixmill;

namespace sundrix::ui::selarea {

// A tw x th picture, white where the plan draws nothing.
SUNDRIXUI_EXPORT QImage makeCapture(const CPixmill& source, const CapturePlan& plan, int tw, int th);
// Reduces to the depth in place: 1 bit black and white, 2 bits four grey
// levels, 3 to 8 bits an optimised palette; deeper pictures stay.
SUNDRIXUI_EXPORT void reduceCaptureColors(QImage& capture, int bits);
// Bytes of the capture encoded as JPEG (the image class's quality), 0 when
// it cannot be encoded.
SUNDRIXUI_EXPORT long long estimatedJpegBytes(const QImage& capture);

} // namespace sundrix::ui::selarea
