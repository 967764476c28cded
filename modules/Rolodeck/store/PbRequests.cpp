#include "modules/Rolodeck/store/PbRequests.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/CWnd.h"
#include "compat/win/Messages.h"
#include "sdk/CxMsgQueue.h"

namespace rolodeck {

bool SendPbRequest(CPbCmdBlk* record)
{
    if (!record)
        return false;
    if (!g_pQueue || g_pQueue->InsertMessage(record, 0, 0, nullptr) < 0) {
        delete record;
        return false;
    }
    return true;
}

void ClosePbReplyWindow(CWnd& window)
{
    const HWND handle = window.m_hWnd;
    if (!handle)
        return;
    window.DestroyWindow();
    MSG msg;
    while (PeekMessage(&msg, handle, WM_PBOOK_REPLY, WM_PBOOK_REPLY, PM_REMOVE))
        delete reinterpret_cast<CPbCmdBlk*>(msg.lParam);
}

} // namespace rolodeck
