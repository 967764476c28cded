/*
 * Refuses to create the note box until CRichEditLib::Load has succeeded, then creates it as a
 * plain rich edit.
 */
#include "backup/controls/CNoteRichEdit.h"

#include "backup/controls/CRichEditLib.h"

namespace safekeep {

BOOL CNoteRichEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CRichEditLib::instance().Load())
        return FALSE;
    return CRichEditCtrl::Create(style, rect, parent, id);
}

} // namespace safekeep
