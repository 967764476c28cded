#include "modules/Postwise/PostwiseTemplateLink.h"

#include "compat/ui/CDocTemplate.h"

namespace postwise {

PostwiseTemplateLink::PostwiseTemplateLink(CMultiDocTemplate* docTemplate)
    : m_template(docTemplate)
{ }

bool PostwiseTemplateLink::HasOpenDocument() const
{
    return m_template->HasOpenDocument();
}

bool PostwiseTemplateLink::OpenNewDocument()
{
    return m_template->OpenNewDocument();
}

HWND PostwiseTemplateLink::FirstView() const
{
    return m_template->FirstView();
}

void PostwiseTemplateLink::ActivateFrameOf(HWND view)
{
    // The MDI client shows one child at a time: without this the contacts
    // page stays behind whichever module was shown before.
    m_template->ActivateFrameOf(view);
}

} // namespace postwise
