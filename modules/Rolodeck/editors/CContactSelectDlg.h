// The contacts that take a picture another module offers as a photo: a
// check list of the working list's contacts. OK makes one thumbnail and
// gives it to every ticked contact; when the picture cannot be read no
// contact changes and the dialog stays open. The contact list is not owned
// and must not change while the dialog runs. GUI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/trellis/CFont.h"
#include "compat/trellis/CiList.h"
#include "compat/ui/CButton.h"
#include "compat/ui/CDialog.h"
#include "compat/ui/CImageList.h"
#include "modules/Rolodeck/store/ContactLists.h"
#include "sdk/CxString.h"

class ROLODECK_EXPORT CContactSelectDlg : public CDialog
{
public:
    enum { IDD = 4014 };
    static constexpr int kTicked = 0;
    static constexpr int kUnticked = 1;

    explicit CContactSelectDlg(CWnd* parent = nullptr);
    ~CContactSelectDlg() override;

    CxString m_strPicture;
    rolodeck::ContactList* m_listContacts = nullptr;

    CiList m_list;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnClickList(NMHDR* header, LRESULT* result);

    DECLARE_MESSAGE_MAP()

private:
    CButton m_btnOK;
    CImageList m_images;
    CFont m_font;
};
