// The skin library's pictures as the host's windows draw them: numbered
// bitmaps, named bitmaps ("PANEL_BMP") and the animated GIFs. A missing
// picture comes back null and the caller draws nothing for it. GUI thread
// only.
#pragma once

#include "keystoneframe_export.h"

#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace host {

KEYSTONEFRAME_EXPORT QPixmap skinBitmap(unsigned id, bool magentaKey = false);
KEYSTONEFRAME_EXPORT QImage skinNamedImage(const char* name);
// The Qt resource path of a skin picture (for QMovie); empty when missing.
KEYSTONEFRAME_EXPORT QString skinPicturePath(unsigned id);

// The skin's hand cursor (cursor 900) with its hot spot; the system's
// pointing hand when the skin has none.
KEYSTONEFRAME_EXPORT QCursor skinHandCursor();

} // namespace host
