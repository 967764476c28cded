#include "modules/Rolodeck/RolodeckTemplateLink.h"

#include "compat/ui/CDocTemplate.h"
#include "compat/ui/CDocument.h"
#include "compat/ui/CView.h"

namespace rolodeck {

RolodeckTemplateLink::RolodeckTemplateLink(CMultiDocTemplate* docTemplate)
    : m_template(docTemplate)
{ }

bool RolodeckTemplateLink::HasOpenDocument() const
{
    return !m_template->documents().empty();
}

bool RolodeckTemplateLink::OpenNewDocument()
{
    return m_template->OpenDocumentFile(nullptr, TRUE) != nullptr;
}

HWND RolodeckTemplateLink::FirstView() const
{
    const auto documents = m_template->documents();
    if (documents.empty() || documents.front()->views().empty())
        return nullptr;
    return documents.front()->views().front()->GetSafeHwnd();
}

void RolodeckTemplateLink::ActivateFrameOf(HWND)
{
    // The host's MDI frame shows one page per module; it brings the page
    // forward itself when it activates the module.
}

} // namespace rolodeck
