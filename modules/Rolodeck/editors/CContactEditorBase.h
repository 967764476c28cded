// What the two contact editors share: the contact they edit (the caller
// assigns m_contact and reads it after IDOK), its photo well with the Set and
// Clear photo buttons, the voicemail box, the field list with its Modify and
// Delete buttons, and the control ids of both templates. The editor's button states follow each
// change through SetButtonStates(). GUI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/ui/CButton.h"
#include "compat/ui/CListCtrl.h"
#include "datamodel/CPersonalInfo.h"
#include "modules/Rolodeck/editors/CEditorDialog.h"
#include "modules/Rolodeck/editors/CPhotoWell.h"

#include <array>
#include <string>
#include <vector>

class ROLODECK_EXPORT CContactEditorBase : public CEditorDialog
{
public:
    CPersonalInfo m_contact;

protected:
    CContactEditorBase(UINT templateId, CWnd* parent);
    ~CContactEditorBase() override;

    // "1" when the contact's calls go to voicemail.
    static constexpr CINFO_TYPE kVoicemailField = 0xFE41;

    virtual void SetButtonStates() = 0;

    // Asks for a picture and makes its thumbnail the contact's photo; an
    // unreadable picture is reported and changes nothing.
    void ChoosePhoto();
    void ClearPhoto();
    void StoreVoicemail(bool checked);
    // The selected rows of the list, in order.
    std::vector<int> SelectedRows() const;
    // Selects exactly the row at index and shows it.
    void SelectListRow(int index);
    // Multiple selection and the type and content columns.
    void SetUpList(int typeWidth, int contentWidth);
    // One row of two texts each.
    void ShowRows(const std::vector<std::array<std::u16string, 2>>& rows);
    // Modify for one selected row, Delete for any, Clear while there is a photo.
    void SetListButtonStates();
    // The photo well centred above Clear and Set.
    void PlacePhotoWell();
    // A photo whose file is gone is no photo.
    void DropUnreadablePhoto();

    CPhotoWell m_photoWell;
    CListCtrl m_list;
    CButton m_btnSet;
    CButton m_btnModify;
    CButton m_btnClear;
    CButton m_btnDelete;
};
