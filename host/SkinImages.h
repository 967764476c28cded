// The skin library's pictures as the host's windows draw them: numbered
// bitmaps, named bitmaps ("PANEL_BMP") and the animated GIFs. A missing
// picture comes back null and the caller draws nothing for it. GUI thread
// only.
#pragma once

#include "keystoneframe_export.h"

#include <QImage>
#include <QPixmap>
#include <QString>

namespace host {

KEYSTONEFRAME_EXPORT QPixmap skinBitmap(unsigned id, bool magentaKey = false);
KEYSTONEFRAME_EXPORT QImage skinNamedImage(const char* name);
// The Qt resource path of a skin picture (for QMovie); empty when missing.
KEYSTONEFRAME_EXPORT QString skinPicturePath(unsigned id);

} // namespace host
