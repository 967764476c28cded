// How the module sends its contacts requests (datamodel/CPbCmdBlk.h) to
// the host's relay. Host UI thread only.
#pragma once

#include "rolodeck_export.h"

#include "datamodel/CPbCmdBlk.h"

class CWnd;

namespace rolodeck {

// Queues the record into g_pQueue. False (and the record freed) when there
// is no queue or it refused the record.
ROLODECK_EXPORT bool SendPbRequest(CPbCmdBlk* record);

// For the destructor of a window that requests were sent from: destroys the
// window first, so a reply the relay answers later cannot be posted to it
// (the relay then frees the record), and then frees the replies already
// posted to it. Draining before the window is gone would miss a reply that
// lands in between, and a message to a destroyed window is dropped unread.
ROLODECK_EXPORT void ClosePbReplyWindow(CWnd& window);

} // namespace rolodeck
