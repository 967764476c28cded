// Hands the contact view the module's editors, dialogs, index bar and photo
// well through the view's seams. Entries already set (by a test) are left
// alone. Host UI thread only.
#pragma once

#include "rolodeck_export.h"

namespace rolodeck {

ROLODECK_EXPORT void RegisterEditorSeams();

} // namespace rolodeck
