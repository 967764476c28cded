// How the module sends its contacts requests (datamodel/CPbCmdBlk.h) to
// the host's relay. Host UI thread only.
#pragma once

#include "rolodeck_export.h"

#include "datamodel/CPbCmdBlk.h"

namespace rolodeck {

// Queues the record into g_pQueue. False when there is no queue or it
// refused the record; a refused record with a reply window then comes back
// to it failed (result 0, last error 18), as the engine would answer, so
// nothing waits for an answer that cannot come. Others are freed.
ROLODECK_EXPORT bool SendPbRequest(CPbCmdBlk* record);

} // namespace rolodeck
