// What a drag of phone files out of the handset list carries: the phone
// folder and the names of the dragged files, in the module's own MIME type
// and nothing else, so no other program (nor the PC pane's own file drops)
// takes them for local file paths. The drop side reads the same type; the
// files themselves still travel through the document's handset clipboard.
// Pure functions; GUI thread for the MIME data.
#pragma once

#include "dossola_export.h"

#include "compat/ui/COleDataObject.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace dossola {

// RegisterClipboardFormat(kPhoneFilesFormatName) is carried as this type.
inline constexpr char kPhoneFilesMime[] = "application/x-verdigo-dossola-phone-files";
inline constexpr char16_t kPhoneFilesFormatName[] = u"Dossola Phone Files";

struct PhoneFilesDrag
{
    std::u16string folder; // the phone folder's handle, never a PC path
    std::vector<std::u16string> names; // one path component each
    bool operator==(const PhoneFilesDrag&) const = default;
};

DOSSOLA_EXPORT CLIPFORMAT PhoneFilesFormat();

// UTF-8 lines: the folder, then one name a line. Empty when a name is not
// one component, the folder holds a control character or no name is given.
DOSSOLA_EXPORT QByteArray EncodePhoneFiles(const PhoneFilesDrag& drag);
// Nothing for damaged data or any name that is not one component.
DOSSOLA_EXPORT std::optional<PhoneFilesDrag> DecodePhoneFiles(const QByteArray& bytes);

// The data of a drag: the private type alone (no text, no file URLs); null
// when the drag cannot be encoded.
DOSSOLA_EXPORT QMimeData* NewPhoneFilesMimeData(const PhoneFilesDrag& drag);
// The phone files a drop carries, when it started in this process.
DOSSOLA_EXPORT std::optional<PhoneFilesDrag> PhoneFilesOf(const COleDataObject& data);

} // namespace dossola
