#include "modules/Rolodeck/RolodeckTemplateLink.h"

#include "compat/ui/CDocTemplate.h"

namespace rolodeck {

RolodeckTemplateLink::RolodeckTemplateLink(CMultiDocTemplate* docTemplate)
    : m_template(docTemplate)
{ }

bool RolodeckTemplateLink::HasOpenDocument() const
{
    return m_template->HasOpenDocument();
}

bool RolodeckTemplateLink::OpenNewDocument()
{
    return m_template->OpenNewDocument();
}

HWND RolodeckTemplateLink::FirstView() const
{
    return m_template->FirstView();
}

void RolodeckTemplateLink::ActivateFrameOf(HWND view)
{
    // The MDI client shows one child at a time: without this the contacts
    // page stays behind whichever module was shown before.
    m_template->ActivateFrameOf(view);
}

} // namespace rolodeck
