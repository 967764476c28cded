// How the module sends its contacts requests (datamodel/CPbCmdBlk.h) to
// the host's relay. Host UI thread only.
#pragma once

#include "rolodeck_export.h"

#include "datamodel/CPbCmdBlk.h"

namespace rolodeck {

// Queues the record into g_pQueue. False (and the record freed) when there
// is no queue or it refused the record.
ROLODECK_EXPORT bool SendPbRequest(CPbCmdBlk* record);

} // namespace rolodeck
