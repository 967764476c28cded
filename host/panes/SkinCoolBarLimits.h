// The sidebar's docking bar: its size across after a resize drag, and the
// colours of the lines that join its border to the top and bottom bars.
// Pure apart from the process-wide colours; GUI thread.
#pragma once

#include "keystonepanes_export.h"

#include <QColor>
#include <QImage>

namespace keystone {

// With E the docking frame's extent across: min(E - minOther, size) when
// that is at least minSize, else minSize.
KEYSTONEPANES_EXPORT int ClampDockedSize(int frameExtent, int minOther, int minSize, int size);

// The top line's colour: 0xB8B8B8 until the first painted title picture
// gives its top left pixel, once per process.
KEYSTONEPANES_EXPORT QColor CoolBarTopLineColour();
KEYSTONEPANES_EXPORT void TakeCoolBarTopLineColour(const QImage& title);
// The bottom line's colour: 0xDADADA until the sidebar sets it.
KEYSTONEPANES_EXPORT QColor CoolBarBottomLineColour();
KEYSTONEPANES_EXPORT void SetCoolBarBottomLineColour(const QColor& colour);

} // namespace keystone
