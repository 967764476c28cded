// The small pictures of the editors, drawn here: tick and no-tick marks of
// the check lists, the star, the no-photo picture and the index tabs. Any
// picture of the right size serves; these keep the module free of art
// files. GUI thread only.
#pragma once

#include "rolodeck_export.h"

#include <QImage>
#include <QString>

namespace rolodeck {

ROLODECK_EXPORT QImage TickPicture(int size, bool ticked);
ROLODECK_EXPORT QImage StarPicture(int size, bool coloured);
ROLODECK_EXPORT QImage NoPhotoPicture(int size);
// 34 by 18 pixels with the caption on it.
ROLODECK_EXPORT QImage IndexTabPicture(const QString& caption, bool selected);

} // namespace rolodeck
