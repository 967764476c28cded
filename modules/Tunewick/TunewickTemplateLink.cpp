#include "modules/Tunewick/TunewickTemplateLink.h"

#include "compat/ui/CDocTemplate.h"

namespace tunewick {

TunewickTemplateLink::TunewickTemplateLink(CMultiDocTemplate* docTemplate)
    : m_template(docTemplate)
{ }

bool TunewickTemplateLink::HasOpenDocument() const
{
    return m_template->HasOpenDocument();
}

bool TunewickTemplateLink::OpenNewDocument()
{
    return m_template->OpenNewDocument();
}

HWND TunewickTemplateLink::FirstView() const
{
    return m_template->FirstView();
}

void TunewickTemplateLink::ActivateFrameOf(HWND view)
{
    // The MDI client shows one child at a time: without this the contacts
    // page stays behind whichever module was shown before.
    m_template->ActivateFrameOf(view);
}

} // namespace tunewick
