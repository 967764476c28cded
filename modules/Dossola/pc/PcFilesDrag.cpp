/*
 * Marks a drag as the PC list's own. NewPcFilesMimeData makes the data with the folder's path as
 * UTF-8, and IsPcFilesDrag looks for the registered format on the drop side.
 */
#include "modules/Dossola/pc/PcFilesDrag.h"

#include <QMimeData>

namespace dossola {

CLIPFORMAT PcFilesFormat()
{
    // Registered on the first call and kept for the life of the process.
    static const CLIPFORMAT format = RegisterClipboardFormat(kPcFilesFormatName);
    return format;
}

QMimeData* NewPcFilesMimeData(const std::u16string& folder)
{
    auto* data = new QMimeData;
    PcFilesFormat();
    data->setData(QStringLiteral("application/x-verdigo-dossola-pc-files"), QString::fromStdU16String(folder).toUtf8());
    return data;
}

bool IsPcFilesDrag(const COleDataObject& data)
{
    return data.IsDataAvailable(PcFilesFormat()) != FALSE;
}

} // namespace dossola
