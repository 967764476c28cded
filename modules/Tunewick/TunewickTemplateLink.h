// The module's document template as the descriptor sees it (no Qt in the
// data model): open a document, find its view, bring the view's frame
// forward. Owned by the descriptor's module; host UI thread only.
#pragma once

#include "tunewick_export.h"

#include "compat/mfc/DocTemplateLink.h"

class CMultiDocTemplate;

namespace tunewick {

class TUNEWICK_EXPORT TunewickTemplateLink : public compat::DocTemplateLink
{
public:
    explicit TunewickTemplateLink(CMultiDocTemplate* docTemplate);

    bool HasOpenDocument() const override;
    bool OpenNewDocument() override;
    HWND FirstView() const override;
    void ActivateFrameOf(HWND view) override;

    CMultiDocTemplate* docTemplate() const { return m_template; }

private:
    CMultiDocTemplate* m_template;
};

} // namespace tunewick
