// Pictures of the resource chain as Qt pixmaps. Each library's compiled
// pictures (rcc bytes carried by its ResourceSet) are registered with Qt the
// first time any picture is asked for, and for libraries attached later as
// they attach; a library taken out of the chain takes its pictures out of
// Qt again. GUI thread only.
#pragma once

#include "compat/mfc/ResourceSet.h"
#include "compat/win/WinHandles.h"
#include "verdigoui_export.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <cstddef>

namespace compat::ui {

// Registers the pictures of every attached library with Qt (once).
VERDIGOUI_EXPORT void registerResourceImages();

// The picture of an entry as its file holds it; null when it cannot be read.
VERDIGOUI_EXPORT QImage readResourceImage(const compat::ImageEntry& image);

// A BMP of plain 24-bit rows (what the art tool writes for every skin
// picture but the largest) decoded straight from its bytes, as Qt's reader
// decodes it: for the small pictures the start reads by the dozen, Qt's
// reader costs several times the pixels' own work. Null for any other shape
// (other depths, compression, other headers, rows cut short), which is left
// to Qt's reader.
VERDIGOUI_EXPORT QImage decodePlainBitmap(const unsigned char* bytes, std::size_t size);

// The picture of an entry; with magentaKey, 0xFF00FF pixels become
// transparent. Null when it cannot be loaded.
VERDIGOUI_EXPORT QPixmap loadResourcePixmap(const compat::ImageEntry& image, bool magentaKey = false);

// LoadBitmap on a module: the bitmap of that id in the module's own
// resources, or null.
VERDIGOUI_EXPORT QPixmap loadModuleBitmap(HINSTANCE module, compat::ResourceId id, bool magentaKey = false);

// The picture an icon or cursor handle of the resource chain names
// (compat::loadChainIcon), for windows; null for a null handle.
VERDIGOUI_EXPORT QIcon iconFromHandle(HICON icon);

} // namespace compat::ui
