// The page's frame in the host: visible and maximised, no title. The host's
// command-state and search questions that reach the frame are passed on to
// its active view. Host UI thread.
#pragma once

#include "devicard_export.h"

#include "compat/ui/CMDIChildWnd.h"

class DEVICARD_EXPORT CChildFrame : public CMDIChildWnd
{
public:
    CChildFrame();

protected:
    LRESULT OnQueryCmdUI(WPARAM wParam, LPARAM lParam);
    LRESULT OnSearch(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};
