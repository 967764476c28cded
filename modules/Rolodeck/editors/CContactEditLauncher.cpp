/*
 * Refuses an unknown mode, then lends a copy of the held contact to the editor installed in the
 * view seams and stores that copy back afterwards.
 */
#include "modules/Rolodeck/editors/CContactEditLauncher.h"

#include "compat/ui/UiTypes.h"
#include "modules/Rolodeck/view/ContactViewSeams.h"

int CContactEditLauncher::Run()
{
    if (m_nMode != 0 && m_nMode != 1)
        return 2;
    const auto& editor = rolodeck::contactViewSeams().runContactEditor;
    // With no editor installed the run counts as cancelled and the held contact stays untouched.
    if (!editor)
        return IDCANCEL;
    CPersonalInfo edited = m_contact;
    const int result
        = editor(m_nMode, edited, m_nMode == 1 ? m_pAccounts : nullptr, m_nMode == 1 ? m_pGroups : nullptr);
    m_contact = edited;
    return result;
}
