// What every dialog of the contact editors shares: the module's text font on
// the dialog and its controls, an OK state kept by UpdateOK() on every edit
// change, and the type choice of the field dialogs (a combo box filled from a
// table of rows with a string id and an item data each). GUI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/trellis/CFont.h"
#include "compat/ui/CComboBox.h"
#include "compat/ui/CDialog.h"
#include "compat/ui/UiStrings.h"

#include <array>
#include <initializer_list>

class ROLODECK_EXPORT CEditorDialog : public CDialog
{
protected:
    CEditorDialog(UINT templateId, CWnd* parent);
    ~CEditorDialog() override;

    // Runs on every EN_CHANGE of a child; sets the OK button's state.
    virtual void UpdateOK() { }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The text font, made from the dialog's own, on the dialog and controls.
    void UseTextFont(std::initializer_list<CWnd*> controls);
    // The same font on one more control, after UseTextFont.
    void UseTextFont(CWnd& control);

    // The rows' texts with their item data; the first row is chosen.
    template<class Row, std::size_t N>
    static void FillTypes(CComboBox& combo, const std::array<Row, N>& rows)
    {
        for (const Row& row : rows) {
            const int item = combo.AddString(compat::ui::loadString(row.textId).c_str());
            combo.SetItemData(item, static_cast<DWORD_PTR>(row.itemData));
        }
        combo.SetCurSel(0);
    }
    // Chooses the item whose data is itemData, if there is one.
    static void ChooseType(CComboBox& combo, int itemData);
    // The row of the chosen item; null without a choice.
    template<class Row, std::size_t N>
    static const Row* ChosenType(const CComboBox& combo, const std::array<Row, N>& rows)
    {
        const int selection = combo.GetCurSel();
        if (selection < 0)
            return nullptr;
        const auto data = static_cast<int>(combo.GetItemData(selection));
        for (const Row& row : rows) {
            if (row.itemData == data)
                return &row;
        }
        return nullptr;
    }

    CFont m_font;
};
