// The handset information module's document: what the page knows of the
// phone (the last identity and storage figures shown, whether a request is
// out, whether the phone is connected) and whether the module failed to
// start. The newest document is exported as g_pDevicardDoc. Host UI thread.
#pragma once

#include "devicard_export.h"

#include "compat/ui/CDocument.h"
#include "modules/Devicard/info/StorageInfo.h"

class DEVICARD_EXPORT CDevicardDoc : public CDocument
{
public:
    CDevicardDoc();
    ~CDevicardDoc() override;

    BOOL OnNewDocument() override;

    // The last WM_ENGINE_CONNECT's wParam.
    int m_bConnected = 0;
    // A request is on the queue and its reply has not come.
    int m_bPending = 0;
    // m_devStat is on the page.
    int m_bShown = 0;
    devicard::DEVICE_STAT m_devStat;
    // The page could not be made (a skin constant is missing): no requests.
    bool m_bFailed = false;
};

extern "C" DEVICARD_EXPORT CDevicardDoc* g_pDevicardDoc;
