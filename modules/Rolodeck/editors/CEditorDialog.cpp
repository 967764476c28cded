/*
 * Gives the editor dialogs their common edit-change hook, text font and preselection of a combo
 * item.
 */
#include "modules/Rolodeck/editors/CEditorDialog.h"

#include "compat/trellis/TrellisDraw.h"

CEditorDialog::CEditorDialog(UINT templateId, CWnd* parent)
    : CDialog(templateId, parent)
{ }

CEditorDialog::~CEditorDialog() = default;

BOOL CEditorDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // UpdateOK runs before the base class handles the command.
    if (HIWORD(wParam) == EN_CHANGE)
        UpdateOK();
    return CDialog::OnCommand(wParam, lParam);
}

void CEditorDialog::UseTextFont(std::initializer_list<CWnd*> controls)
{
    CreateWndTextFont(this, nullptr, &m_font);
    for (CWnd* control : controls)
        CreateWndTextFont(control, nullptr, &m_font);
}

void CEditorDialog::UseTextFont(CWnd& control)
{
    // Relies on m_font as the other overload has already set it up.
    CreateWndTextFont(&control, nullptr, &m_font);
}

void CEditorDialog::ChooseType(CComboBox& combo, int itemData)
{
    // Without a match the current choice stays; among items with equal data the last wins.
    for (int i = 0; i < combo.GetCount(); ++i) {
        if (combo.GetItemData(i) == static_cast<DWORD_PTR>(itemData))
            combo.SetCurSel(i);
    }
}
