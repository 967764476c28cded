/*
 * Fills the contact view's table of factories and dialog runners, so that the view reaches these
 * windows through function objects and two small interfaces. Each entry is set only while it is
 * empty, which also makes a second registration harmless to the first. The dialog runners work
 * modally and return the DoModal result as an int; the two factories return adapters that own
 * their control, so the control lives as long as the adapter the view holds.
 */
#include "modules/Rolodeck/editors/EditorSeams.h"

#include "compat/ui/CImageList.h"
#include "compat/ui/UiStrings.h"
#include "modules/Rolodeck/editors/CContactBasicEditDlg.h"
#include "modules/Rolodeck/editors/CContactEditDlg.h"
#include "modules/Rolodeck/editors/CContactSelectDlg.h"
#include "modules/Rolodeck/editors/CPhotoWell.h"
#include "modules/Rolodeck/editors/EditorPictures.h"
#include "modules/Rolodeck/view/CIndexBar.h"
#include "modules/Rolodeck/view/CNameOrderDlg.h"
#include "modules/Rolodeck/view/ContactViewSeams.h"

namespace rolodeck {

namespace {

class IndexBarSeam : public ViewIndexBar
{
public:
    // The bar is created as a child of the view at once, so tabs can be added right after
    // construction.
    IndexBarSeam(CWnd& view, const RECT& place) { m_bar.Create(&view, place); }

    void AddTab(const std::u16string& caption, int id, UINT normalBitmap, UINT selectedBitmap) override
    {
        INDEX_TAB tab;
        tab.strCaption = CxString(caption.c_str());
        tab.nID = id;
        // The skin's tab pictures when it has them, drawn ones otherwise.
        const QString text = compat::ui::toQString(caption);
        // Each state falls back on its own: a skin with only the normal picture still gets a drawn
        // selected one.
        QImage normal = compat::ui::loadImage(normalBitmap);
        QImage selected = compat::ui::loadImage(selectedBitmap);
        tab.imgNormal.CreateFmBmpHandle(normal.isNull() ? IndexTabPicture(text, false) : normal);
        tab.imgSelected.CreateFmBmpHandle(selected.isNull() ? IndexTabPicture(text, true) : selected);
        m_bar.AddTab(std::move(tab));
    }

    bool SelectTab(int id) override { return m_bar.SelectTab(id) != FALSE; }
    CWnd* Window() override { return &m_bar; }

private:
    CIndexBar m_bar;
};

class PhotoWellSeam : public ViewPhotoWell
{
public:
    // Attaches to a control the dialog already has, rather than creating one; the factory below
    // checks that it exists.
    PhotoWellSeam(CWnd& view, UINT id) { m_well.SubclassDlgItem(id, &view); }

    void SetContact(CPersonalInfo* contact, DWORD_PTR tag) override
    {
        m_well.SetContact(contact, static_cast<LPARAM>(tag));
    }
    void DragAcceptFiles(bool accept) override { m_well.DragAcceptFiles(accept); }

private:
    CPhotoWell m_well;
};

} // namespace

void RegisterEditorSeams()
{
    ContactViewSeams& seams = contactViewSeams();
    if (!seams.runContactEditor) {
        seams.runContactEditor
            = [](int mode, CPersonalInfo& contact, const AccountList* accounts, const GroupList* groups) -> int {
            // Mode 0 runs the basic editor, which gets neither accounts nor groups; other modes
            // run the full one.
            if (mode == 0) {
                CContactBasicEditDlg dialog;
                dialog.m_contact = contact;
                const int result = static_cast<int>(dialog.DoModal());
                // The dialog works on a copy, and that copy is written back whatever the result,
                // also after a cancel. The caller has to go by the returned value.
                contact = dialog.m_contact;
                return result;
            }
            CContactEditDlg dialog;
            dialog.m_contact = contact;
            // Only the pointers are handed over, so both lists must stay alive until DoModal
            // returns.
            dialog.m_pAccounts = accounts;
            dialog.m_pGroups = groups;
            const int result = static_cast<int>(dialog.DoModal());
            contact = dialog.m_contact;
            return result;
        };
    }
    if (!seams.runNameOrderDialog) {
        seams.runNameOrderDialog = [] {
            CNameOrderDlg dialog;
            return static_cast<int>(dialog.DoModal());
        };
    }
    if (!seams.runContactSelectDialog) {
        seams.runContactSelectDialog = [](const std::u16string& picture, ContactList& contacts) {
            CContactSelectDlg dialog;
            dialog.m_strPicture = CxString(picture.c_str());
            // The dialog gets the caller's own list, not a copy as the editors do with their
            // contact.
            dialog.m_listContacts = &contacts;
            return static_cast<int>(dialog.DoModal());
        };
    }
    if (!seams.makeIndexBar) {
        seams.makeIndexBar = [](CWnd& view, const RECT& place) -> std::unique_ptr<ViewIndexBar> {
            return std::make_unique<IndexBarSeam>(view, place);
        };
    }
    if (!seams.makePhotoWell) {
        seams.makePhotoWell = [](CWnd& view, UINT id) -> std::unique_ptr<ViewPhotoWell> {
            // A view without this control gets a null pointer, so the caller has to test for it.
            if (!view.GetDlgItem(static_cast<int>(id)))
                return nullptr;
            return std::make_unique<PhotoWellSeam>(view, id);
        };
    }
}

} // namespace rolodeck
