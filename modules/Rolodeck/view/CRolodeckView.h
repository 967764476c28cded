// The contacts module's view: the contact list on the left, the chosen
// contact's photo, title, account line and fields on the right, six
// tool-bar buttons and the Edit menu's commands (New, Edit, Delete, Copy,
// Paste, Sync, Name order). It answers the host's messages for command
// enabling, search, sidebar activation and connection state, and its child
// controls' notifications. The copy buffer is the view's own. Host UI thread
// only.
#pragma once

#include "rolodeck_export.h"

#include "compat/trellis/BCMenu.h"
#include "compat/trellis/CFont.h"
#include "compat/trellis/CLabel.h"
#include "compat/trellis/CxDlgVerSplitter.h"
#include "compat/trellis/CxSkinButton.h"
#include "compat/ui/CFormView.h"
#include "compat/ui/COleDropTarget.h"
#include "modules/Rolodeck/view/CContactFieldList.h"
#include "modules/Rolodeck/view/CContactListCtrl.h"
#include "modules/Rolodeck/view/CFitLabel.h"
#include "modules/Rolodeck/view/ContactViewLayout.h"
#include "modules/Rolodeck/view/ContactViewSeams.h"

#include <QImage>

#include <list>
#include <memory>
#include <string>

class CCmdUI;
class CRolodeckDoc;

class ROLODECK_EXPORT CRolodeckView : public CFormView
{
public:
    // From the index bar and the photo well.
    static constexpr UINT kIndexTabSelected = 0x0EDC;
    static constexpr UINT kContactPhotoChanged = 0x0EDD;
    static constexpr UINT kContactPhotoDblClk = 0x0EE0;

    CRolodeckView();
    ~CRolodeckView() override;

    CRolodeckDoc* GetDocument() const;

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, void* hintObject) override;
    void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) override;
    DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, POINT point) override;
    void DoDataExchange(CDataExchange* pDX) override;

    void RefillList(int mode, const char16_t* letters, int count);
    void ShowContactDetails(CPersonalInfo* contact, CPersonalInfo* node);
    void ShowFirstContact();
    void PostStatusText(BOOL active);
    void EditContact(CPersonalInfo* node);
    void UpdateButtons();
    void ShowNoResultsNotice();

    void InitControls();
    void SkinButtons();
    void SetupSplitter();
    void RecalcLayout();

    // The commands.
    void OnNew();
    void OnEdit();
    void OnDelete();
    void OnCopy();
    void OnPaste();
    void OnSync();
    void OnNameOrder();

    // For the module's tests.
    CContactListCtrl& contactList() { return m_listContacts; }
    CContactFieldList& detailList() { return m_listFields; }
    CFitLabel& titleLabel() { return m_title; }
    CLabel& accountLabel() { return m_account; }
    CxSkinButton& button(UINT id);
    const std::list<CPersonalInfo>& copyBuffer() const { return m_copyBuffer; }
    BOOL connected() const { return m_bConnected; }
    BOOL kanaTabs() const { return m_bKanaTabs; }
    rolodeck::ViewIndexBar* indexBar() { return m_indexBar.get(); }
    const std::u16string& searchText() const { return m_strSearch; }

    DECLARE_MESSAGE_MAP()

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    LRESULT OnQueryCmdUI(WPARAM id, LPARAM cmdUI);
    LRESULT OnSearchMsg(WPARAM, LPARAM text);
    LRESULT OnUpdateOp(WPARAM, LPARAM item);
    LRESULT OnEngineConnect(WPARAM wParam, LPARAM);
    LRESULT OnSetContactThumb(WPARAM wParam, LPARAM path);
    LRESULT OnIndexTabSelected(WPARAM tab, LPARAM);
    LRESULT OnContactPhotoChanged(WPARAM, LPARAM);
    LRESULT OnContactListDelete(WPARAM, LPARAM);
    LRESULT OnContactListSized(WPARAM, LPARAM);
    LRESULT OnContactPhotoDblClk(WPARAM, LPARAM node);
    LRESULT OnListItemChanged(WPARAM, LPARAM info);
    LRESULT OnListRClick(WPARAM, LPARAM info);
    LRESULT OnListDblClk(WPARAM, LPARAM info);
    LRESULT OnDestroyMsg(WPARAM, LPARAM);
    LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);

    void OnUpdateEdit(CCmdUI* cmdUI);
    void OnUpdateDelete(CCmdUI* cmdUI);
    void OnUpdateCopy(CCmdUI* cmdUI);
    void OnUpdatePaste(CCmdUI* cmdUI);
    void OnUpdateSync(CCmdUI* cmdUI);

private:
    void refillSorted();
    // Selects and focuses node's row and scrolls it into view; false when
    // the list (a filter) does not show it.
    bool selectContactRow(CPersonalInfo* node);
    void setRedraw(CWnd& window, bool on);
    int selectedCount() const;
    bool isLive(const CPersonalInfo* node) const;
    CPersonalInfo* focusedSelectedNode() const;
    QRect childRect(UINT id) const;

    CLabel m_account;
    CxSkinButton m_btnNew;
    CxSkinButton m_btnCopy;
    CxSkinButton m_btnPaste;
    CxSkinButton m_btnEdit;
    CxSkinButton m_btnDelete;
    CxSkinButton m_btnSync;
    std::unique_ptr<rolodeck::ViewIndexBar> m_indexBar;
    CFitLabel m_title;
    std::unique_ptr<rolodeck::ViewPhotoWell> m_photo;
    CContactFieldList m_listFields;
    CContactListCtrl m_listContacts;
    CxDlgVerSplitter m_splitter;
    BCMenu m_menu;
    std::list<CPersonalInfo> m_copyBuffer;
    COleDropTarget m_dropTarget;
    std::u16string m_strSearch;
    CFont m_font;
    BOOL m_bConnected = FALSE;
    QImage m_toolBarPicture;
    QImage m_stripPicture;
    BOOL m_bKanaTabs = FALSE;

    rolodeck::FuncButtonMetrics m_skin;
    QRect m_lastLayout;
    bool m_initialised = false;
};
