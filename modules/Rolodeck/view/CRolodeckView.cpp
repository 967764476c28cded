/*
 * Ties the contact list, the detail side and the module's commands to the document's contacts.
 * Rows and detail controls refer to a contact by its address in doc->m_listContacts, so a change
 * is made in that container first and the list and details are then brought in line with it. The
 * index tab and the search text are two separate filters handed to the list control. Selection,
 * copy buffer and connection state decide which commands are enabled, and OnInitialUpdate has to
 * run before document updates have an effect.
 */
#include "modules/Rolodeck/view/CRolodeckView.h"

#include "compat/commonry/CommonryState.h"
#include "compat/trellis/TrellisDraw.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/COleDataObject.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/NoticeService.h"
#include "compat/ui/UiStrings.h"
#include "compat/ui/UiTypes.h"
#include "compat/win/Messages.h"
#include "compat/win/WinMessages.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Rolodeck/CRolodeckDoc.h"
#include "modules/Rolodeck/RolodeckMessages.h"
#include "modules/Rolodeck/editors/CContactEditLauncher.h"
#include "modules/Rolodeck/store/ContactNames.h"
#include "modules/Rolodeck/view/ContactIndexTabs.h"
#include "rolodeck_ids.h"
#include "sdk/CxString.h"
#include "sdk/ModuleMessages.h"

#include <QCursor>
#include <QScreen>
#include <QTreeWidget>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

using namespace rolodeck;

namespace {

constexpr UINT kStatusDelete = 919, kStatusAdd = 920, kStatusList = 921, kStatusGrid = 922, kStatusSearch = 924;

// Takes the length from the string object instead of searching for a terminator.
std::u16string text(const CxString& value)
{
    return std::u16string(static_cast<const char16_t*>(value), static_cast<std::size_t>(value.GetLength()));
}

// The module's "%d" texts.
std::u16string withCount(UINT id, int count)
{
    return compat::ui::formatInts(compat::ui::loadString(id), {count});
}

// Null and all-blank input both come back empty, which OnUpdateOp takes to mean that no search is
// active.
std::u16string trimmed(const char16_t* value)
{
    return value ? QString::fromUtf16(value).trimmed().toStdU16String() : std::u16string();
}

bool hasPhoto(const CPersonalInfo& contact)
{
    for (int i = 0; i < contact.GetContactInfoCount(); ++i)
        if (contact.GetContactInfo(i).GetType() == kPhotoField)
            return true;
    return false;
}

} // namespace

// A button and its menu command share one handler. The right-click menu uses the button ids, so an
// action needs its ON_BN_CLICKED entry as well as its ON_COMMAND one.
BEGIN_MESSAGE_MAP(CRolodeckView, CFormView)
ON_BN_CLICKED(rolodeck::ids::kNewButton, &CRolodeckView::OnNew)
ON_BN_CLICKED(rolodeck::ids::kEditButton, &CRolodeckView::OnEdit)
ON_BN_CLICKED(rolodeck::ids::kDeleteButton, &CRolodeckView::OnDelete)
ON_BN_CLICKED(rolodeck::ids::kCopyButton, &CRolodeckView::OnCopy)
ON_BN_CLICKED(rolodeck::ids::kPasteButton, &CRolodeckView::OnPaste)
ON_BN_CLICKED(rolodeck::ids::kSyncButton, &CRolodeckView::OnSync)
ON_COMMAND(rolodeck::ids::kCmdNew, &CRolodeckView::OnNew)
ON_COMMAND(rolodeck::ids::kCmdEdit, &CRolodeckView::OnEdit)
ON_COMMAND(rolodeck::ids::kCmdDelete, &CRolodeckView::OnDelete)
ON_COMMAND(rolodeck::ids::kCmdCopy, &CRolodeckView::OnCopy)
ON_COMMAND(rolodeck::ids::kCmdPaste, &CRolodeckView::OnPaste)
ON_COMMAND(rolodeck::ids::kCmdSync, &CRolodeckView::OnSync)
ON_COMMAND(rolodeck::ids::kCmdNameOrder, &CRolodeckView::OnNameOrder)
ON_COMMAND(ID_FILE_PRINT, &CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, &CView::OnFilePrintDirect)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CView::OnFilePrintPreview)
ON_UPDATE_COMMAND_UI(rolodeck::ids::kCmdEdit, &CRolodeckView::OnUpdateEdit)
ON_UPDATE_COMMAND_UI(rolodeck::ids::kCmdDelete, &CRolodeckView::OnUpdateDelete)
ON_UPDATE_COMMAND_UI(rolodeck::ids::kCmdCopy, &CRolodeckView::OnUpdateCopy)
ON_UPDATE_COMMAND_UI(rolodeck::ids::kCmdPaste, &CRolodeckView::OnUpdatePaste)
ON_UPDATE_COMMAND_UI(rolodeck::ids::kCmdSync, &CRolodeckView::OnUpdateSync)
ON_MESSAGE(modmsg::WM_QUERY_CMD_UI, &CRolodeckView::OnQueryCmdUI)
ON_MESSAGE(modmsg::WM_SEARCH, &CRolodeckView::OnSearchMsg)
ON_MESSAGE(modmsg::WM_UPDATE_OP, &CRolodeckView::OnUpdateOp)
ON_MESSAGE(modmsg::WM_ENGINE_CONNECT, &CRolodeckView::OnEngineConnect)
ON_MESSAGE(modmsg::WM_SET_CONTACT_THUMB, &CRolodeckView::OnSetContactThumb)
ON_MESSAGE(CRolodeckView::kIndexTabSelected, &CRolodeckView::OnIndexTabSelected)
ON_MESSAGE(CRolodeckView::kContactPhotoChanged, &CRolodeckView::OnContactPhotoChanged)
ON_MESSAGE(CContactListCtrl::WM_CONTACT_LIST_DELETE, &CRolodeckView::OnContactListDelete)
ON_MESSAGE(CContactListCtrl::WM_CONTACT_LIST_SIZED, &CRolodeckView::OnContactListSized)
ON_MESSAGE(CRolodeckView::kContactPhotoDblClk, &CRolodeckView::OnContactPhotoDblClk)
ON_MESSAGE(WM_LIST_ITEM_CHANGED, &CRolodeckView::OnListItemChanged)
ON_MESSAGE(WM_LIST_RCLICK, &CRolodeckView::OnListRClick)
ON_MESSAGE(WM_LIST_DBLCLK, &CRolodeckView::OnListDblClk)
ON_MESSAGE(WM_DESTROY, &CRolodeckView::OnDestroyMsg)
ON_MESSAGE(WM_IDLEUPDATECMDUI, &CRolodeckView::OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CRolodeckView::CRolodeckView()
    : CFormView(rolodeck::ids::kFormId)
{
    // The form was built before it had a frame, as a window of its own with
    // the template's fixed size; the view fills its frame at any size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

CRolodeckView::~CRolodeckView()
{
    // OnDestroyMsg revokes too, so Revoke has to tolerate a second call.
    m_dropTarget.Revoke();
}

CRolodeckDoc* CRolodeckView::GetDocument() const
{
    // The cast is unchecked: this view may be attached only to a CRolodeckDoc. A null document
    // stays null, which callers test for.
    return static_cast<CRolodeckDoc*>(CView::GetDocument());
}

void CRolodeckView::DoDataExchange(CDataExchange* pDX)
{
    CFormView::DoDataExchange(pDX);
    DDX_Control(pDX, rolodeck::ids::kGroupLabel, m_account);
    DDX_Control(pDX, rolodeck::ids::kNewButton, m_btnNew);
    DDX_Control(pDX, rolodeck::ids::kCopyButton, m_btnCopy);
    DDX_Control(pDX, rolodeck::ids::kPasteButton, m_btnPaste);
    DDX_Control(pDX, rolodeck::ids::kEditButton, m_btnEdit);
    DDX_Control(pDX, rolodeck::ids::kDeleteButton, m_btnDelete);
    DDX_Control(pDX, rolodeck::ids::kSyncButton, m_btnSync);
    DDX_Control(pDX, rolodeck::ids::kTitleLabel, m_title);
    DDX_Control(pDX, rolodeck::ids::kDetailList, m_listFields);
    DDX_Control(pDX, rolodeck::ids::kContactList, m_listContacts);
    // An exchange can run more than once; the photo well is made only the first time.
    if (!m_photo)
        m_photo = MakePhotoWell(*this, rolodeck::ids::kPhotoWell);
}

CxSkinButton& CRolodeckView::button(UINT id)
{
    switch (id) {
    case rolodeck::ids::kNewButton:
        return m_btnNew;
    case rolodeck::ids::kEditButton:
        return m_btnEdit;
    case rolodeck::ids::kDeleteButton:
        return m_btnDelete;
    case rolodeck::ids::kCopyButton:
        return m_btnCopy;
    case rolodeck::ids::kPasteButton:
        return m_btnPaste;
    // Any id not listed above gets the sync button, so an unknown id goes unnoticed.
    default:
        return m_btnSync;
    }
}

void CRolodeckView::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    InitControls();
    constexpr UINT kScroll[] = {779, 789, 793, 790, 794, 791, 795, 788, 792};
    for (CxListCtrl* list : {static_cast<CxListCtrl*>(&m_listContacts), static_cast<CxListCtrl*>(&m_listFields)}) {
        // Read before the skin scroll bar is set up, because the list may then sit inside a
        // wrapper. A tree whose parent is no longer this view shows that there is one, and the
        // wrapper takes over the id.
        const int id = list->GetDlgCtrlID();
        if (list->InitSkinScrollBar(g_hSkinInstance, kScroll[0], kScroll[1], kScroll[2], kScroll[3], kScroll[4],
                kScroll[5], kScroll[6], kScroll[7], kScroll[8])) {
            // The splitter finds its panes by id: the wrapper now stands for
            // the list.
            if (QWidget* tree = list->widget(); tree && tree->parentWidget() != widget())
                compat::ui::setControlId(tree->parentWidget(), id);
        }
    }
    // Until this is set OnUpdate ignores the document, so no refill can reach controls that are
    // not ready.
    m_initialised = true;
    RecalcLayout();
    SetupSplitter();
    RefillList(kIndexAll, nullptr, 0);
    for (CWnd* window : {static_cast<CWnd*>(this), static_cast<CWnd*>(&m_listContacts),
             static_cast<CWnd*>(&m_listFields), static_cast<CWnd*>(&m_title), static_cast<CWnd*>(&m_account)})
        CreateWndTextFont(window, nullptr, &m_font, nullptr, TRUE, 0);
    // Comes after RefillList, since it takes its contact from row 0.
    ShowFirstContact();
}

void CRolodeckView::OnUpdate(CView*, LPARAM hint, void*)
{
    if (!m_initialised)
        return;
    // Any other hint leaves the list and the details as they are.
    if (hint != CRolodeckDoc::kHintRefilled && hint != CRolodeckDoc::kHintUpdated)
        return;
    // Resets the index filter but not the search text, which is changed only by OnSearchMsg and
    // OnUpdateOp.
    RefillList(kIndexAll, nullptr, 0);
    // An update removes deleted contacts from the working list: the right
    // side must not keep pointing at one of them.
    if (!isLive(reinterpret_cast<const CPersonalInfo*>(m_listFields.tag())))
        ShowContactDetails(nullptr, nullptr);
}

// Compares addresses and never reads through node, so a pointer to a contact that has already been
// removed may be passed in. Null gives false. The search walks the whole list, which is fine for
// single checks but costly per row.
bool CRolodeckView::isLive(const CPersonalInfo* node) const
{
    const CRolodeckDoc* doc = GetDocument();
    if (!doc || !node)
        return false;
    return std::any_of(doc->m_listContacts.begin(), doc->m_listContacts.end(),
        [node](const CPersonalInfo& contact) { return &contact == node; });
}

void CRolodeckView::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView)
{
    // With FALSE this posts an empty text, so the contact count does not stay in the status bar
    // after the view is left.
    PostStatusText(activate);
    CFormView::OnActivateView(activate, activateView, deactiveView);
}

// Calls have to come in pairs: a window switched off and not on again stops repainting. A window
// without a widget is skipped.
void CRolodeckView::setRedraw(CWnd& window, bool on)
{
    if (QWidget* w = window.widget())
        w->setUpdatesEnabled(on);
}

void CRolodeckView::RefillList(int mode, const char16_t* letters, int count)
{
    CRolodeckDoc* doc = GetDocument();
    if (!doc)
        return;
    // Source and filter have to be in place before Refill, which builds the rows from them, and
    // Sort has to follow it. Painting is off in between, so the unsorted rows are not shown.
    m_listContacts.SetSource(&doc->m_listContacts, &doc->m_listAccounts);
    m_listContacts.SetIndexFilter(mode, letters, count);
    setRedraw(m_listContacts, false);
    m_listContacts.Refill();
    m_listContacts.Sort();
    setRedraw(m_listContacts, true);
    // Posted after the refill, because the text is made from the current row count.
    PostStatusText(TRUE);
}

// Like RefillList, but it leaves the index filter alone and posts no status text. It serves edits
// and searches, where the chosen tab should keep its effect; a caller that changes the number of
// rows has to call PostStatusText itself.
void CRolodeckView::refillSorted()
{
    CRolodeckDoc* doc = GetDocument();
    if (!doc)
        return;
    m_listContacts.SetSource(&doc->m_listContacts, &doc->m_listAccounts);
    setRedraw(m_listContacts, false);
    m_listContacts.Refill();
    m_listContacts.Sort();
    setRedraw(m_listContacts, true);
}

// contact supplies what is shown, while node is only stored as a tag that later messages hand back
// as a pointer. It must therefore be the element in the document's list, not a copy. A null
// contact empties the title and the account line, and null is passed on to the photo and the field
// list.
void CRolodeckView::ShowContactDetails(CPersonalInfo* contact, CPersonalInfo* node)
{
    CRolodeckDoc* doc = GetDocument();
    if (contact) {
        // The title always has three lines, name, phone and e-mail; a missing value leaves its
        // line empty.
        const CxString email(contact->GetDefaultEmail());
        std::u16string title = text(GetContactDisplayName(*contact)) + u"\n" + text(GetContactShownPhone(*contact))
            + u"\n" + text(email);
        // The label reads "&" as a mnemonic prefix.
        for (std::size_t at = title.find(u'&'); at != std::u16string::npos; at = title.find(u'&', at + 2))
            title.insert(at, 1, u'&');
        // "R&D" has become "R&&D" by now. The search resumes two places after each hit, here at
        // the "D", so the inserted "&" is not doubled again. The label turns the pair back into
        // one "&".
        m_title.SetText(title.c_str());
        Invalidate();
    } else {
        m_title.SetText(u"");
    }
    const std::u16string account = contact && doc
        ? text(GetContactAccountGroupText(contact, doc->m_listAccounts, doc->m_listGroups, 1))
        : std::u16string();
    m_account.SetText(account.c_str());
    if (m_photo)
        m_photo->SetContact(contact, reinterpret_cast<DWORD_PTR>(node));
    // Set before ShowContact, so that the contact is shown under the document's current
    // m_nVersion.
    if (doc)
        m_listFields.SetMode(doc->m_nVersion);
    setRedraw(m_listFields, false);
    // OnUpdate reads the list's tag back as a contact pointer and tests it with isLive.
    m_listFields.ShowContact(contact, reinterpret_cast<DWORD_PTR>(node));
    setRedraw(m_listFields, true);
}

void CRolodeckView::ShowFirstContact()
{
    // Relies on NodeAt giving null for an empty list, which clears the right side.
    CPersonalInfo* node = m_listContacts.NodeAt(0);
    ShowContactDetails(node, node);
}

void CRolodeckView::PostStatusText(BOOL active)
{
    CWnd* main = AfxGetMainWnd();
    if (!main)
        return;
    // The message is handled after this function has returned, so the string lives on the heap and
    // its ownership travels with the message. For an inactive view it stays empty.
    auto status = std::make_unique<CxString>();
    if (active) {
        // 0 and 1 rows use text 12015, 2 and more use 12016.
        const int rows = m_listContacts.GetItemCount();
        *status = withCount(rows > 1 ? 12016 : 12015, rows).c_str();
    }
    compat::postOwned(main->m_hWnd, modmsg::WM_SET_STATUS_TEXT, 0, std::move(status));
}

int CRolodeckView::selectedCount() const
{
    return static_cast<int>(m_listContacts.GetSelectedCount());
}

CPersonalInfo* CRolodeckView::focusedSelectedNode() const
{
    // Both flags must be on the same row. A focused row that is not selected, or a selection
    // without focus, gives null, and Edit then does nothing.
    const int row = m_listContacts.GetNextItem(-1, LVNI_SELECTED | LVNI_FOCUSED);
    return row < 0 ? nullptr : m_listContacts.NodeAt(row);
}

// Sets the buttons only; the menu commands get their state from the OnUpdate handlers, so a
// changed rule has to be looked at in both places. The tests differ in part: Sync goes by
// g_nEngineStatus here and by m_bConnected there, and Copy by the selected count here and by the
// focused selected row there.
void CRolodeckView::UpdateButtons()
{
    const int selected = selectedCount();
    m_btnCopy.EnableWindow(selected > 0);
    m_btnDelete.EnableWindow(selected > 0);
    m_btnPaste.EnableWindow(!m_copyBuffer.empty());
    m_btnEdit.EnableWindow(selected == 1);
    m_btnSync.EnableWindow(g_nEngineStatus == 3);
}

void CRolodeckView::OnUpdateEdit(CCmdUI* cmdUI)
{
    cmdUI->Enable(selectedCount() == 1);
}

void CRolodeckView::OnUpdateDelete(CCmdUI* cmdUI)
{
    cmdUI->Enable(selectedCount() > 0);
}

void CRolodeckView::OnUpdateCopy(CCmdUI* cmdUI)
{
    cmdUI->Enable(focusedSelectedNode() != nullptr);
}

void CRolodeckView::OnUpdatePaste(CCmdUI* cmdUI)
{
    cmdUI->Enable(!m_copyBuffer.empty());
}

void CRolodeckView::OnUpdateSync(CCmdUI* cmdUI)
{
    cmdUI->Enable(m_bConnected);
}

void CRolodeckView::OnNew()
{
    CRolodeckDoc* doc = GetDocument();
    if (!doc)
        return;
    // Called ahead of SetMode, which reads the same m_nVersion.
    GetAgentEditMode(doc->m_nVersion);
    CContactEditLauncher launcher;
    launcher.SetMode(doc->m_nVersion);
    launcher.SetAccounts(&doc->m_listAccounts);
    launcher.SetGroups(&doc->m_listGroups);
    launcher.SetContact(CPersonalInfo());
    if (launcher.Run() != IDOK)
        return;
    doc->m_listContacts.push_back(launcher.GetContact());
    // From here on the stored element counts, not the launcher's contact: its address identifies
    // the row and the details.
    CPersonalInfo* node = &doc->m_listContacts.back();
    node->SetHandle(kNoHandle);
    doc->SaveContacts();
    // SelectTab sends its message instead of posting it, so the list has been refilled for the
    // "All" tab before the rows are touched below.
    if (m_indexBar)
        m_indexBar->SelectTab(kTabAll);

    // Deselects the rows in view, so that the new contact ends up selected alone among them. With
    // a viewport 200 high and rows of 48, page is 4 and rows top to top + 3 are cleared. The inner
    // max keeps a row height of 0 from dividing by zero, and without a tree the loop does not run.
    const int top = std::max(0, m_listContacts.GetTopIndex());
    const QTreeWidget* tree = m_listContacts.control();
    const int page = tree ? std::max(1, tree->viewport()->height() / std::max(1, m_listContacts.GetItemHeight())) : 0;
    for (int row = top; row < std::min(top + page, m_listContacts.GetItemCount()); ++row)
        m_listContacts.SetItemState(row, 0, LVIS_SELECTED);

    // Fails when the contact has no row, for instance because the search text still filters it
    // out. The right side is then cleared, so it does not show a contact the list lacks.
    if (selectContactRow(node))
        ShowContactDetails(node, node);
    else
        ShowContactDetails(nullptr, nullptr);
}

bool CRolodeckView::selectContactRow(CPersonalInfo* node)
{
    const int row = m_listContacts.FindContactRow(node);
    if (row < 0)
        return false;
    // Focus is set along with selection because focusedSelectedNode, and through it Edit, asks for
    // both. Other selected rows are left as they are.
    m_listContacts.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_listContacts.EnsureVisible(row, FALSE);
    return true;
}

void CRolodeckView::OnEdit()
{
    CPersonalInfo* node = focusedSelectedNode();
    if (!node)
        return;
    EditContact(node);
    if (QTreeWidget* tree = m_listContacts.control())
        tree->viewport()->update();
}

// The stored contact is overwritten only after IDOK, so cancelling changes nothing. It is assigned
// in place, which keeps its address valid for the rows and tags that point to it.
void CRolodeckView::EditContact(CPersonalInfo* node)
{
    CRolodeckDoc* doc = GetDocument();
    if (!doc || !node)
        return;
    GetAgentEditMode(doc->m_nVersion);
    CContactEditLauncher launcher;
    launcher.SetMode(doc->m_nVersion);
    launcher.SetAccounts(&doc->m_listAccounts);
    launcher.SetGroups(&doc->m_listGroups);
    launcher.SetContact(*node);
    if (launcher.Run() != IDOK)
        return;
    *node = launcher.GetContact();
    doc->SaveContacts();
    refillSorted();
    // The refill drops the selection; the edited row keeps it, as a new
    // row gets it, so Edit and Delete still reach the contact shown.
    selectContactRow(node);
    ShowContactDetails(node, node);
}

void CRolodeckView::OnDelete()
{
    CRolodeckDoc* doc = GetDocument();
    const int selected = selectedCount();
    if (!doc || selected == 0)
        return;
    if (ShowModuleMessage(withCount(12012, selected), MB_YESNO | MB_ICONQUESTION, 12012) != IDYES)
        return;
    // Contacts are only flagged here and stay in the document's list, so neither the row numbers
    // nor the node pointers shift during the loop. The refill has to wait until the loop is done.
    for (int row = m_listContacts.GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = m_listContacts.GetNextItem(row, LVNI_SELECTED))
        if (CPersonalInfo* node = m_listContacts.NodeAt(row))
            node->SetFlag(kFlagDeleted);
    RefillList(kIndexAll, nullptr, 0);
    // The details may still show one of the flagged contacts, so they are emptied.
    ShowContactDetails(nullptr, nullptr);
    doc->SaveContacts();
}

void CRolodeckView::OnCopy()
{
    // Cleared first, so copying without a selection leaves nothing to paste. The buffer holds
    // copies, which later edits or deletions of the originals do not touch.
    m_copyBuffer.clear();
    for (int row = m_listContacts.GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = m_listContacts.GetNextItem(row, LVNI_SELECTED))
        if (const CPersonalInfo* node = m_listContacts.NodeAt(row))
            m_copyBuffer.push_back(*node);
}

void CRolodeckView::OnPaste()
{
    CRolodeckDoc* doc = GetDocument();
    if (!doc || m_copyBuffer.empty())
        return;
    for (CPersonalInfo& contact : m_copyBuffer) {
        // The flag depends on whether any field has the type kPhotoField: a contact with a picture
        // is marked kFlagChangedPhoto, one without it kFlagChanged.
        contact.SetFlag(hasPhoto(contact) ? kFlagChangedPhoto : kFlagChanged);
        // The copy still carries the original's handle; left in place, two contacts would share
        // it.
        contact.SetHandle(kNoHandle);
        doc->m_listContacts.push_back(contact);
        // The row gets the address of the stored element, not of the buffer's contact, which
        // disappears with the next copy. The buffer itself is kept, so pasting again adds another
        // set.
        m_listContacts.InsertContact(m_listContacts.GetItemCount(), &doc->m_listContacts.back());
    }
    doc->SaveContacts();
    if (m_indexBar)
        m_indexBar->SelectTab(kTabAll);
}

void CRolodeckView::OnSync()
{
    CRolodeckDoc* doc = GetDocument();
    if (!doc || !m_bConnected)
        return;
    // The list is updated and the "All" tab chosen only when the download call reports success;
    // otherwise the view stays as it was.
    if (doc->DownloadContacts()) {
        doc->UpdateContacts();
        if (m_indexBar)
            m_indexBar->SelectTab(kTabAll);
    }
}

void CRolodeckView::OnNameOrder()
{
    // The dialog comes from a replaceable function. If none is set, the command does nothing.
    const auto& dialog = contactViewSeams().runNameOrderDialog;
    if (!dialog || dialog() != IDOK)
        return;
    setRedraw(m_listContacts, false);
    m_listContacts.RefreshNames();
    setRedraw(m_listContacts, true);
    // The title holds the name too, so the details are shown again for the first selected row.
    // Without a selection they are left alone.
    const int row = m_listContacts.GetNextItem(-1, LVNI_SELECTED);
    if (row >= 0) {
        CPersonalInfo* node = m_listContacts.NodeAt(row);
        ShowContactDetails(node, node);
    }
}

LRESULT CRolodeckView::OnQueryCmdUI(WPARAM id, LPARAM cmdUIParam)
{
    if (auto* cmdUI = reinterpret_cast<CCmdUI*>(cmdUIParam)) {
        const UINT command = static_cast<UINT>(id);
        // Ids outside these two tests keep the state they came with.
        if (command == kStatusDelete || command == kStatusAdd || command == kStatusList || command == kStatusGrid)
            cmdUI->Enable(FALSE);
        else if (command == kStatusSearch)
            cmdUI->Enable(TRUE);
    }
    // Runs for each query, whatever its id, so the buttons and the layout follow the current state
    // without a notice of their own.
    UpdateButtons();
    RecalcLayout();
    return 0;
}

LRESULT CRolodeckView::OnSearchMsg(WPARAM, LPARAM textParam)
{
    m_strSearch = trimmed(reinterpret_cast<const char16_t*>(textParam));
    // The filter has to be set before the refill that applies it.
    m_listContacts.SetSearchText(m_strSearch.c_str());
    refillSorted();
    ShowFirstContact();
    // refillSorted does not post the count, so it is done here.
    PostStatusText(TRUE);
    if (m_listContacts.GetItemCount() == 0)
        ShowNoResultsNotice();
    return 0;
}

void CRolodeckView::ShowNoResultsNotice()
{
    compat::ui::showNoticeByMainWindow(compat::ui::loadString(2213), 3000, 32);
}

LRESULT CRolodeckView::OnUpdateOp(WPARAM, LPARAM item)
{
    // Without an active search there is nothing to undo, and the list keeps its rows and
    // selection.
    if (item == 0 || m_strSearch.empty())
        return 0;
    m_strSearch.clear();
    m_listContacts.SetSearchText(nullptr);
    refillSorted();
    ShowFirstContact();
    // The activation before this message posted the count of the searched
    // list; the status bar follows the list now shown.
    PostStatusText(TRUE);
    return 0;
}

LRESULT CRolodeckView::OnEngineConnect(WPARAM wParam, LPARAM)
{
    m_bConnected = wParam ? TRUE : FALSE;
    if (CRolodeckDoc* doc = GetDocument()) {
        doc->OnEngineConnect(m_bConnected);
        // Read after the document has handled the change, so that a new m_nVersion reaches the
        // field list.
        m_listFields.SetMode(doc->m_nVersion);
    }
    if (m_bConnected)
        PostStatusText(TRUE);
    return 0;
}

LRESULT CRolodeckView::OnSetContactThumb(WPARAM wParam, LPARAM path)
{
    if (wParam != 100)
        return 0;
    CRolodeckDoc* doc = GetDocument();
    const auto& dialog = contactViewSeams().runContactSelectDialog;
    const auto* picture = reinterpret_cast<const char16_t*>(path);
    if (doc && dialog && picture && dialog(picture, doc->m_listContacts) == IDOK)
        doc->SaveContacts();
    // Tells the sender that the request was taken, even if the dialog was cancelled or could not
    // be run; other wParam values return 0.
    return 1;
}

LRESULT CRolodeckView::OnIndexTabSelected(WPARAM tab, LPARAM)
{
    const IndexFilter filter = IndexFilterForTab(static_cast<int>(tab));
    // An empty letter set is passed as null with a count of 0.
    RefillList(
        filter.mode, filter.letters.empty() ? nullptr : filter.letters.data(), static_cast<int>(filter.letters.size()));
    ShowFirstContact();
    return 0;
}

LRESULT CRolodeckView::OnContactPhotoChanged(WPARAM, LPARAM)
{
    if (CRolodeckDoc* doc = GetDocument())
        doc->SaveContacts();
    update();
    return 0;
}

LRESULT CRolodeckView::OnContactListDelete(WPARAM, LPARAM)
{
    OnDelete();
    return 0;
}

LRESULT CRolodeckView::OnContactListSized(WPARAM, LPARAM)
{
    m_listContacts.FitNameColumn();
    return 0;
}

LRESULT CRolodeckView::OnContactPhotoDblClk(WPARAM, LPARAM node)
{
    const auto* contact = reinterpret_cast<const CPersonalInfo*>(node);
    // The tag may name a contact an update has removed since it was shown.
    if (contact && m_listContacts.GetItemCount() > 0 && isLive(contact))
        EditContact(const_cast<CPersonalInfo*>(contact));
    return 0;
}

LRESULT CRolodeckView::OnListItemChanged(WPARAM, LPARAM infoParam)
{
    const auto* info = reinterpret_cast<const LISTMSGINFO*>(infoParam);
    // Bit 1 is LVIS_FOCUSED, so the details follow the row that gains focus. Rows that are merely
    // selected, as in a range, do not each redraw the right side.
    if (!info || info->uNewState == 0 || !(info->uNewState & 1) || info->iItem == -1)
        return 0;
    if (CPersonalInfo* node = m_listContacts.NodeAt(info->iItem))
        ShowContactDetails(node, node);
    return 0;
}

LRESULT CRolodeckView::OnListRClick(WPARAM, LPARAM infoParam)
{
    const auto* info = reinterpret_cast<const LISTMSGINFO*>(infoParam);
    // The menu is a member loaded afresh for each click, so entries grayed last time start out
    // enabled again.
    m_menu.DestroyMenu();
    if (!m_menu.LoadMenu(4009))
        return 0;
    CMenu* popup = m_menu.GetSubMenu(0);
    if (!popup)
        return 0;
    const int row = info ? info->iItem : -1;
    // A click beside the rows leaves Edit, Delete and Copy without a target. On a row, Edit alone
    // is grayed when several are selected, since it handles one contact.
    if (row == -1) {
        for (const UINT id : {rolodeck::ids::kEditButton, rolodeck::ids::kDeleteButton, rolodeck::ids::kCopyButton})
            popup->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
    } else if (selectedCount() > 1) {
        popup->EnableMenuItem(rolodeck::ids::kEditButton, MF_BYCOMMAND | MF_GRAYED);
    }
    if (m_copyBuffer.empty())
        popup->EnableMenuItem(rolodeck::ids::kPasteButton, MF_BYCOMMAND | MF_GRAYED);
    // Global cursor coordinates, because the popup is placed on the screen and not within the
    // list.
    const QPoint at = QCursor::pos();
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, at.x(), at.y(), this);
    return 0;
}

LRESULT CRolodeckView::OnListDblClk(WPARAM, LPARAM infoParam)
{
    const auto* info = reinterpret_cast<const LISTMSGINFO*>(infoParam);
    // A double click on empty space starts a new contact; on a row it edits that row.
    if (!info || info->iItem == -1)
        OnNew();
    else
        OnEdit();
    return 0;
}

DROPEFFECT CRolodeckView::OnDragEnter(COleDataObject* data, DWORD keyState, POINT point)
{
    bool accept = false;
    if (data && data->IsDataAvailable(CF_HDROP)) {
        const std::vector<std::u16string> files = data->files();
        // Only a single file is accepted, because the photo well shows one contact's picture.
        if (files.size() == 1) {
            const QString name = QString::fromStdU16String(files.front());
            // "Photo.JPG" gives "jpg". Without a dot lastIndexOf returns -1 and mid(0) yields the
            // whole name, so a file called just "jpg" would pass if the test for a dot below were
            // missing.
            const QString extension = name.mid(name.lastIndexOf(u'.') + 1).toLower();
            accept = name.contains(u'.')
                && (extension == u"jpg" || extension == u"bmp" || extension == u"png" || extension == u"gif");
        }
    }
    // Told the result either way, so a refused drag also cancels the acceptance left by an earlier
    // one.
    if (m_photo)
        m_photo->DragAcceptFiles(accept);
    return accept ? CFormView::OnDragEnter(data, keyState, point) : DROPEFFECT_NONE;
}

// Qt passes an ignored wheel event on to the parent widget; accepting it ends it here.
void CRolodeckView::wheelEvent(QWheelEvent* event)
{
    // The form does not scroll.
    event->accept();
}

LRESULT CRolodeckView::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    // FALSE leaves controls that have no handler enabled, as in MFC.
    UpdateDialogControls(this, FALSE);
    return 0;
}

LRESULT CRolodeckView::OnDestroyMsg(WPARAM, LPARAM)
{
    m_dropTarget.Revoke();
    m_splitter.Unbind();
    // Assigning an empty QImage gives up this view's hold on the pixels now and not only when the
    // object is destroyed.
    m_toolBarPicture = QImage();
    m_stripPicture = QImage();
    return 0;
}
