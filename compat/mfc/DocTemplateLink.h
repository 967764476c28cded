// What code without Qt (the module descriptor in Sundrix) needs of an MDI
// document template: open a document, find the first view of the first open
// document, bring that view's frame forward. compat/ui's CMultiDocTemplate
// implements it. UI thread only.
#pragma once

#include "verdigomfc_export.h"

#include "compat/win/WinMessages.h"

namespace compat {

class VERDIGOMFC_EXPORT DocTemplateLink
{
public:
    virtual ~DocTemplateLink();

    // True when the template has at least one open document.
    virtual bool HasOpenDocument() const = 0;
    // OpenDocumentFile(NULL, TRUE): a new document with its frame and view;
    // false when none could be made.
    virtual bool OpenNewDocument() = 0;
    // The window of the first view of the first open document, or null.
    virtual HWND FirstView() const = 0;
    // Sends WM_MDIACTIVATE for the view's frame to the main window's MDI
    // client and shows that frame maximised.
    virtual void ActivateFrameOf(HWND view) = 0;
};

} // namespace compat
