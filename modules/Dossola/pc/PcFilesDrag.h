// What a drag of PC files out of the PC list carries: the module's own
// type, with the folder the files lie in. The names travel through the
// document's clipboard; the type only tells the panes' drop targets that
// the drag is the PC list's own (a text or file drag from another program
// is refused). GUI thread.
#pragma once

#include "dossola_export.h"

#include "compat/ui/COleDataObject.h"

#include <string>

class QMimeData;

namespace dossola {

inline constexpr char16_t kPcFilesFormatName[] = u"Dossola PC Files";

DOSSOLA_EXPORT CLIPFORMAT PcFilesFormat();
// The data of a drag from the PC list of folder.
DOSSOLA_EXPORT QMimeData* NewPcFilesMimeData(const std::u16string& folder);
// True when the drag is the PC list's own, from this process.
DOSSOLA_EXPORT bool IsPcFilesDrag(const COleDataObject& data);

} // namespace dossola
