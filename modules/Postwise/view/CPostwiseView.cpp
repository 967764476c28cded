/*
 * Ties the message list, recipient field, conversation and compose box to the document and to the
 * agent that talks to the phone. A row selected in the list comes back as a message and fills the
 * right side through ShowDialogue. Sending, deleting and uploading put pending flags on the
 * document's entries, save the store and then ask the agent to write; a timer keeps the agent
 * going. m_shown and the list's groups point into the document's dialogues, so a rebuild of those
 * must be followed by RefillList before either is used again.
 */
#include "modules/Postwise/view/CPostwiseView.h"

#include "compat/commonry/Commonry.h"
#include "compat/trellis/TrellisDraw.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/MessageMap.h"
#include "compat/ui/NoticeService.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Postwise/CPostwiseDoc.h"
#include "modules/Postwise/PostwiseMessages.h"
#include "postwise_ids.h"
#include "sdk/ModuleMessages.h"

#include <QCursor>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>

using namespace postwise;

BEGIN_MESSAGE_MAP(CPostwiseView, CFormView)
ON_WM_TIMER()
ON_COMMAND(postwise::ids::kNewButton, &CPostwiseView::OnNew)
ON_COMMAND(postwise::ids::kDeleteButton, &CPostwiseView::OnDelete)
ON_COMMAND(postwise::ids::kForwardButton, &CPostwiseView::OnForward)
ON_COMMAND(postwise::ids::kCmdForward, &CPostwiseView::OnForward)
ON_COMMAND(postwise::ids::kCmdUpload, &CPostwiseView::OnUpload)
ON_COMMAND(postwise::ids::kCmdDownloadAll, &CPostwiseView::DownloadAll)
ON_COMMAND(postwise::ids::kModeLabel, &CPostwiseView::OnModeLabel)
ON_COMMAND_RANGE(postwise::ids::kDelete, postwise::ids::kUndo, &CPostwiseView::OnEditCommand)
ON_COMMAND_RANGE(postwise::ids::kCmdModeDialogues, postwise::ids::kCmdModeInbox, &CPostwiseView::OnModeCommand)
ON_COMMAND(postwise::ids::kArrowUp, &CPostwiseView::ToggleSortDirection)
ON_COMMAND(postwise::ids::kArrowDown, &CPostwiseView::ToggleSortDirection)
ON_COMMAND(postwise::ids::kAddRecipient, &CPostwiseView::OnAddRecipient)
ON_COMMAND(postwise::ids::kDeleteRecipient, &CPostwiseView::OnDeleteRecipient)
ON_COMMAND(postwise::ids::kSendButton, &CPostwiseView::OnSend)
ON_COMMAND(postwise::ids::kSmileyButton, &CPostwiseView::OnSmileyButton)
ON_COMMAND(ID_FILE_PRINT, &CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, &CView::OnFilePrintDirect)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CView::OnFilePrintPreview)
ON_MESSAGE(WM_EMS_REPLY, &CPostwiseView::OnEmsReply)
ON_MESSAGE(modmsg::WM_ENGINE_CONNECT, &CPostwiseView::OnEngineConnect)
ON_MESSAGE(modmsg::WM_QUERY_CMD_UI, &CPostwiseView::OnQueryCmdUI)
ON_MESSAGE(modmsg::WM_SEARCH, &CPostwiseView::OnSearchMsg)
ON_MESSAGE(modmsg::WM_UPDATE_OP, &CPostwiseView::OnUpdateOp)
ON_MESSAGE(WM_LIST_ITEM_CHANGED, &CPostwiseView::OnListItemChanged)
ON_MESSAGE(WM_LIST_RCLICK, &CPostwiseView::OnListRClick)
ON_MESSAGE(WM_LIST_DBLCLK, &CPostwiseView::OnListDblClk)
ON_MESSAGE(DialogueListCtrl::kDeleteKey, &CPostwiseView::OnListDeleteKey)
ON_MESSAGE(DialogueListCtrl::kSized, &CPostwiseView::OnListSized)
ON_MESSAGE(DialogueListCtrl::kEmptied, &CPostwiseView::OnListEmptied)
END_MESSAGE_MAP()

CPostwiseView::CPostwiseView()
    : CFormView(postwise::ids::kFormId)
{
    // The form was built before it had a frame, as a window of its own with
    // the template's fixed size; the view fills its frame at any size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

    m_recipients = new CSxRecipientEdit(this);
    m_recipients->InitField();
    m_conversation = new CSxDialogueEdit(this);
    m_conversation->InitDisplay();
    m_compose = new CSxComposeEdit(this);
    m_compose->ResetEditor();
    m_compose->SetOwner(this);

    // Both lambdas end in UpdateViewButtons and are connected before the form's controls are
    // ready, which is why that method does nothing until m_initialised is set.
    QObject::connect(m_recipients, &QTextEdit::selectionChanged, this, [this] { OnRecipientSelected(); });
    QObject::connect(m_compose, &QTextEdit::textChanged, this, [this] { UpdateViewButtons(); });
}

CPostwiseView::~CPostwiseView()
{
    // Replies still queued for this window are freed with it.
    if (m_hWnd)
        compat::discardPostedMessages(m_hWnd, WM_EMS_REPLY);
}

CPostwiseDoc* CPostwiseView::GetDocument() const
{
    return static_cast<CPostwiseDoc*>(CView::GetDocument());
}

// Binds the controls that come from the form's template. The recipient field, conversation and
// compose box aren't among them; the constructor creates those.
void CPostwiseView::DoDataExchange(CDataExchange* pDX)
{
    CFormView::DoDataExchange(pDX);
    DDX_Control(pDX, postwise::ids::kHint, m_hint);
    DDX_Control(pDX, postwise::ids::kNewMark, m_newMark);
    DDX_Control(pDX, postwise::ids::kArrowDown, m_arrowDown);
    DDX_Control(pDX, postwise::ids::kArrowUp, m_arrowUp);
    DDX_Control(pDX, postwise::ids::kDeleteRecipient, m_deleteRecipient);
    DDX_Control(pDX, postwise::ids::kAddRecipient, m_addRecipient);
    DDX_Control(pDX, postwise::ids::kSendButton, m_send);
    DDX_Control(pDX, postwise::ids::kSmileyButton, m_smileyButton);
    DDX_Control(pDX, postwise::ids::kSegmentCounter, m_counter);
    DDX_Control(pDX, postwise::ids::kContactPicture, m_photo);
    DDX_Control(pDX, postwise::ids::kModeLabel, m_modeLabel);
    DDX_Control(pDX, postwise::ids::kMessageList, m_list);
    DDX_Control(pDX, postwise::ids::kNewButton, m_btnNew);
    DDX_Control(pDX, postwise::ids::kDeleteButton, m_btnDelete);
    DDX_Control(pDX, postwise::ids::kForwardButton, m_btnForward);
}

void CPostwiseView::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    CPostwiseDoc* doc = GetDocument();
    m_agent.SetWindow(m_hWnd);
    m_agent.SetListener(doc ? doc->listener() : nullptr);
    m_agent.SetMessageList(doc ? &doc->m_messages : nullptr);
    SetUpControls();
    // Skinned scroll bars: track, up, up pressed, down, down pressed, thumb,
    // thumb pressed, horizontal track, corner.
    constexpr UINT kScroll[] = {779, 789, 793, 790, 794, 791, 795, 788, 792};
    if (m_list.InitSkinScrollBar(g_hSkinInstance, kScroll[0], kScroll[1], kScroll[2], kScroll[3], kScroll[4],
            kScroll[5], kScroll[6], kScroll[7], kScroll[8])) {
        // The splitter finds its panes by id: the wrapper now stands for the list.
        if (QWidget* tree = m_list.widget(); tree && tree->parentWidget() != static_cast<QWidget*>(this))
            compat::ui::setControlId(tree->parentWidget(), postwise::ids::kMessageList);
    }
    m_initialised = true;
    RecalcLayout();
    SetUpSplitter();
    m_lastLayout = QRect();
    RecalcLayout();
    RefillList();
    CreateWndTextFont(this, nullptr, &m_font);
    for (QWidget* w :
        {static_cast<QWidget*>(m_recipients), static_cast<QWidget*>(m_conversation), static_cast<QWidget*>(m_compose)})
        w->setFont(m_font.font());
    UpdateViewButtons();
    // Started last, so the agent's first tick finds its window, listener and message list set and
    // the rows filled.
    SetTimer(kAgentTimer, kAgentTickMs);
}

void CPostwiseView::RefillList()
{
    CPostwiseDoc* doc = GetDocument();
    // The refill drops the rows and may follow a rebuild that dropped the
    // dialogues: the conversation lets go of its own too.
    m_shown = nullptr;
    m_conversation->ClearDisplay(true);
    if (!doc)
        return;
    m_list.SetMode(doc->GetSortMode());
    m_list.SetDialogues(&doc->m_dialogues);
    m_list.Refill();
}

std::vector<int> CPostwiseView::SelectedRows() const
{
    // Row numbers hold only until the list is refilled, resorted or loses rows, so callers use
    // them at once.
    std::vector<int> rows;
    for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_list.GetNextItem(row, LVNI_SELECTED))
        rows.push_back(row);
    return rows;
}

// Finds the group by its address, not its contents, so a copy of a group is never found. Without a
// document or group the result is a default position that belongs to no list and must not be
// compared with end(); callers check both first.
DialoguePos CPostwiseView::PosOf(const DialogueGroup* group) const
{
    CPostwiseDoc* doc = GetDocument();
    if (!doc || !group)
        return {};
    for (auto it = doc->m_dialogues.begin(); it != doc->m_dialogues.end(); ++it)
        if (&*it == group)
            return it;
    return doc->m_dialogues.end();
}

void CPostwiseView::ShowDialogue(int row)
{
    CPostwiseDoc* doc = GetDocument();
    DialogueGroup* group = m_list.GroupAt(row);
    const DialoguePos pos = PosOf(group);
    if (!doc || !group || pos == doc->m_dialogues.end())
        return;
    ShowDialogueDetails(group);
    // Seen now; its received messages are read, on the phone too.
    doc->ClearDialogueNewMarks(pos);
    UpdateNewIndicator();
    // Both branches save, because clearing the new marks may already have changed the entries.
    // Only a dialogue with unread messages gives the agent something to write to the phone.
    if (group->HasUnread()) {
        doc->MarkDialogueRead(pos);
        doc->SaveStore();
        m_list.RefreshRow(group);
        m_agent.RequestWrite();
    } else {
        doc->SaveStore();
        m_list.RefreshRow(group);
    }
}

// Null empties the recipients, photo and conversation but leaves the text being composed alone.
// m_shown is set first because DrawConversation draws whatever it points to.
void CPostwiseView::ShowDialogueDetails(DialogueGroup* group)
{
    m_shown = group;
    if (!group) {
        m_recipients->ClearRecipients();
        m_photo.ShowContact(nullptr);
        m_conversation->ClearDisplay(true);
        UpdateViewButtons();
        return;
    }
    FillRecipients(*group);
    m_photo.ShowContact(group->GetFirstVisibleContact());
    m_photo.Invalidate();
    m_conversation->ClearDisplay(true);
    DrawConversation();
    UpdateViewButtons();
}

void CPostwiseView::DrawConversation()
{
    if (!m_shown) {
        m_conversation->ClearDisplay(true);
        return;
    }
    m_conversation->SetDialogue(*m_shown, m_shown);
    m_conversation->ShowDialogue();
}

void CPostwiseView::FillRecipients(DialogueGroup& group)
{
    CPostwiseDoc* doc = GetDocument();
    m_recipients->ClearRecipients();
    // A dialogue made of a single draft lists each of its parties as a separate recipient, with
    // the name looked up by number. Any other group, including one with several drafts, is shown
    // as the one recipient item it supplies.
    if (doc && group.entries.size() == 1 && group.entries.front().GetStoreType() == MSG_STORE_DRAFTS) {
        const auto& parties = group.entries.front().GetPartyPhones();
        for (POSITION pos = parties.GetHeadPosition(); pos;) {
            const CGsmPhoneNo* number = parties.GetNext(pos);
            const std::u16string text
                = number ? std::u16string(static_cast<const char16_t*>(*number)) : std::u16string();
            m_recipients->AddRecipientNumber(text, doc->GetNameForNumber(text));
        }
        return;
    }
    m_recipients->AddRecipient(group.GetRecipientItem());
}

void CPostwiseView::UpdateViewButtons()
{
    if (!m_initialised)
        return;
    // Delete accepts any selection, while forwarding needs exactly one selected visible message.
    // Sending needs both a recipient and some text.
    m_btnDelete.EnableWindow(m_list.GetSelectedCount() > 0);
    m_btnForward.EnableWindow(m_list.GetSelectedVisibleCount() == 1);
    m_send.EnableWindow(m_recipients->GetRecipientCount() > 0 && !m_compose->toPlainText().isEmpty());
    m_deleteRecipient.EnableWindow(m_recipients->HasSelectedRecipient());
}

void CPostwiseView::ShowHint(bool show)
{
    if (QWidget* hint = m_hint.widget()) {
        hint->setVisible(show);
        if (show)
            hint->raise();
    }
}

void CPostwiseView::UpdateSortLabel()
{
    CPostwiseDoc* doc = GetDocument();
    m_modeLabel.SetText(GetListModeName(doc ? doc->GetSortMode() : kModeDialogues).c_str());
}

void CPostwiseView::UpdateNewIndicator()
{
    CPostwiseDoc* doc = GetDocument();
    m_newMark.ShowWindow(doc && doc->HasNewMessages() ? SW_SHOW : SW_HIDE);
}

void CPostwiseView::SetListMode(int mode)
{
    CPostwiseDoc* doc = GetDocument();
    if (!doc || doc->GetSortMode() == mode)
        return;
    // The order matters: the dialogues are rebuilt under the new mode, and RefillList then drops
    // the rows and m_shown that pointed at the old ones before the right side is emptied. Picking
    // the current mode returns early and keeps the selection.
    doc->SetSortMode(mode);
    doc->RebuildDialogues();
    RefillList();
    ShowDialogueDetails(nullptr);
    m_modeLabel.SetText(GetListModeName(mode).c_str());
}

void CPostwiseView::OnEditCommand(UINT id)
{
    const int command = int(id);
    // Cut, copy and paste act only while the editor has the focus.
    const bool clipboard
        = command == postwise::ids::kCut || command == postwise::ids::kCopy || command == postwise::ids::kPaste;
    if (clipboard && !m_compose->HasFocus())
        return;
    // The message map sends the whole id range from kDelete to kUndo here, so ids in between that
    // aren't editing commands are ignored. Delete, select all and undo work without the focus and
    // then give it to the editor.
    if (clipboard || command == postwise::ids::kDelete || command == postwise::ids::kSelectAll
        || command == postwise::ids::kUndo) {
        m_compose->RunCommand(command);
        m_compose->setFocus();
    }
}

void CPostwiseView::OnModeCommand(UINT id)
{
    // The command ids must run in the same order as the modes: the first id gives mode 0, the next
    // gives mode 1. OnModeLabel adds the mode back to the same base to find the item to tick.
    SetListMode(int(id - postwise::ids::kCmdModeDialogues));
}

void CPostwiseView::ToggleSortDirection()
{
    // Both arrows send their command here and only one is visible at a time, so a click on
    // whichever shows reverses the order and swaps them.
    m_sortAscending = !m_sortAscending;
    m_list.SortRows(m_sortAscending);
    m_arrowUp.ShowWindow(m_sortAscending ? SW_SHOW : SW_HIDE);
    m_arrowDown.ShowWindow(m_sortAscending ? SW_HIDE : SW_SHOW);
}

void CPostwiseView::OnModeLabel()
{
    CPostwiseDoc* doc = GetDocument();
    // Loaded afresh each time, since m_menu also serves the list's context menu and ticks or
    // greyed items from an earlier use must not carry over.
    m_menu.DestroyMenu();
    if (!m_menu.LoadMenu(postwise::ids::kModeMenu))
        return;
    CMenu* popup = m_menu.GetSubMenu(0);
    if (!popup)
        return;
    const int mode = doc ? doc->GetSortMode() : kModeDialogues;
    popup->CheckMenuItem(postwise::ids::kCmdModeDialogues + UINT(mode), MF_BYCOMMAND | MF_CHECKED);
    const QPoint at = QCursor::pos();
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, at.x(), at.y(), this);
}

LRESULT CPostwiseView::OnListRClick(WPARAM, LPARAM)
{
    UpdateViewButtons();
    m_menu.DestroyMenu();
    if (!m_menu.LoadMenu(postwise::ids::kListMenu))
        return 0;
    CMenu* popup = m_menu.GetSubMenu(0);
    if (!popup)
        return 0;
    // Items are only ever greyed here, never enabled again, which relies on the fresh load above.
    // Upload is greyed for either of two reasons: nothing is selected, or the engine status isn't
    // 3, which also rules out downloading.
    if (m_list.GetSelectedCount() == 0) {
        popup->EnableMenuItem(postwise::ids::kDeleteButton, MF_BYCOMMAND | MF_GRAYED);
        popup->EnableMenuItem(postwise::ids::kCmdUpload, MF_BYCOMMAND | MF_GRAYED);
    }
    if (m_list.GetSelectedVisibleCount() != 1)
        popup->EnableMenuItem(postwise::ids::kCmdForward, MF_BYCOMMAND | MF_GRAYED);
    if (g_nEngineStatus != 3) {
        popup->EnableMenuItem(postwise::ids::kCmdUpload, MF_BYCOMMAND | MF_GRAYED);
        popup->EnableMenuItem(postwise::ids::kCmdDownloadAll, MF_BYCOMMAND | MF_GRAYED);
    }
    const QPoint at = QCursor::pos();
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, at.x(), at.y(), this);
    return 0;
}

LRESULT CPostwiseView::OnListItemChanged(WPARAM, LPARAM infoParam)
{
    const auto* info = reinterpret_cast<const LISTMSGINFO*>(infoParam);
    if (!info)
        return 0;
    // A new state of zero empties the right side. Otherwise a dialogue is shown only for a real
    // row whose new state has its lowest bit set; other changes leave the right side as it is.
    if (info->uNewState == 0) {
        ShowDialogueDetails(nullptr);
        return 0;
    }
    if (info->iItem == -1 || !(info->uNewState & 1))
        return 0;
    ShowDialogue(info->iItem);
    UpdateViewButtons();
    return 0;
}

LRESULT CPostwiseView::OnListDblClk(WPARAM, LPARAM infoParam)
{
    const auto* info = reinterpret_cast<const LISTMSGINFO*>(infoParam);
    // Only a double click outside the rows, reported as item -1, starts a new message; on a row it
    // does nothing more.
    if (info && info->iItem == -1)
        OnNew();
    return 0;
}

LRESULT CPostwiseView::OnListDeleteKey(WPARAM, LPARAM)
{
    if (m_list.GetItemCount() > 0)
        OnDelete();
    return 0;
}

LRESULT CPostwiseView::OnListSized(WPARAM, LPARAM)
{
    if (QTreeWidget* tree = m_list.control()) {
        tree->setColumnWidth(0, tree->viewport()->width());
        tree->viewport()->update();
    }
    return 0;
}

LRESULT CPostwiseView::OnListEmptied(WPARAM, LPARAM)
{
    ShowDialogueDetails(nullptr);
    return 0;
}

// Recipients without a number are left out, so the result can be shorter than the field's own
// count. The send button goes by that count, and so OnSend checks for an empty result itself.
std::vector<std::u16string> CPostwiseView::Recipients() const
{
    std::vector<std::u16string> numbers;
    for (const RecipientItem& item : m_recipients->GetRecipients())
        if (*item.field.GetInfoString())
            numbers.push_back(item.field.GetInfoString());
    return numbers;
}

void CPostwiseView::OnSend()
{
    if (!g_pQueue)
        return;
    // This only informs the user; sending goes on, and the messages wait in the document with
    // their pending flag until the agent can write them.
    if (g_nEngineStatus != 3)
        ShowPostwiseMessage(compat::ui::loadString(postwise::ids::kSentOnConnection), postwise::ids::kSentOnConnection,
            MB_OK | MB_ICONINFORMATION);
    if (Recipients().empty())
        return;
    const int limit = CSxComposeEdit::MaxSegments();
    // With a limit of 4, a text of 4 segments passes and one of 5 is refused. A limit of zero or
    // less means there is no limit. m_segments comes from the last OnComposeStats call.
    if (limit > 0 && m_segments > limit) {
        const std::u16string most
            = compat::ui::formatInts(compat::ui::loadString(postwise::ids::kMaximumMessages), {limit});
        ShowPostwiseMessage(compat::ui::loadString(postwise::ids::kTooLong) + u"\n" + most, postwise::ids::kTooLong);
        return;
    }
    if (ComposeAndSend(Recipients(), m_compose->toPlainText().toStdU16String())) {
        m_compose->ClearEditor();
        m_send.EnableWindow(FALSE);
    }
}

// True means the caller may overwrite the editor. An empty editor needs no question, and only an
// explicit No counts as a refusal.
bool CPostwiseView::AskToDiscard()
{
    if (m_compose->toPlainText().isEmpty())
        return true;
    return ShowPostwiseMessage(compat::ui::loadString(postwise::ids::kDiscardMessage), postwise::ids::kDiscardMessage,
               MB_YESNO | MB_ICONQUESTION)
        != IDNO;
}

// On true, chosen holds at least one recipient, and the callers rely on that when they read
// front(). On false it is left untouched, so a cancelled dialog changes no recipients.
bool CPostwiseView::RunAddRecipient(std::vector<RecipientItem>& chosen)
{
    CPostwiseDoc* doc = GetDocument();
    if (!doc)
        return false;
    doc->ReloadContacts();
    CAddRecipientDlg dialog(&doc->m_contacts, &doc->m_groups, this);
    // A runAddRecipient function, when set, takes the place of the modal loop and has to return a
    // dialog result itself.
    const int result = runAddRecipient ? runAddRecipient(dialog) : dialog.exec();
    if (result != QDialog::Accepted || dialog.m_chosen.empty())
        return false;
    chosen.assign(dialog.m_chosen.begin(), dialog.m_chosen.end());
    return true;
}

void CPostwiseView::ShowContactFor(const std::u16string& number)
{
    CPostwiseDoc* doc = GetDocument();
    // The photo frame keeps the pointer it is given, so the contact must outlive this call; a
    // plain local would leave it dangling. The next lookup reuses the same object, so the frame's
    // earlier contact is overwritten.
    static thread_local CPersonalInfo found;
    if (doc && doc->FindContactByNumber(number, found))
        m_photo.ShowContact(&found);
    else
        m_photo.ShowContact(nullptr);
    m_photo.Invalidate();
}

void CPostwiseView::OnNew()
{
    // Both questions come before any change, so declining either one leaves the recipients,
    // conversation and text as they were.
    if (!AskToDiscard())
        return;
    std::vector<RecipientItem> chosen;
    if (!RunAddRecipient(chosen))
        return;
    m_recipients->ClearRecipients();
    m_recipients->AddRecipients(chosen);
    ShowContactFor(chosen.front().field.GetInfoString());
    m_shown = nullptr;
    m_conversation->ClearDisplay(true);
    m_compose->ClearEditor();
    m_compose->setFocus();
    ShowHint(true);
    UpdateViewButtons();
    update();
}

void CPostwiseView::OnForward()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    // With several rows selected, the topmost one is forwarded. A group with no visible message
    // still gets the new recipients, but the editor stays empty.
    const DialogueGroup* group = m_list.GroupAt(rows.front());
    if (!group)
        return;
    if (!AskToDiscard())
        return;
    std::vector<RecipientItem> chosen;
    if (!RunAddRecipient(chosen))
        return;
    const MessageEntry* latest = group->GetLatestVisible();
    m_recipients->ClearRecipients();
    m_recipients->AddRecipients(chosen);
    m_compose->ClearEditor();
    if (latest) {
        m_compose->SetMessage(*latest);
        m_compose->setPlainText(QString::fromStdU16String(latest->FullText()));
    }
    m_shown = nullptr;
    m_conversation->ClearDisplay(true);
    ShowContactFor(chosen.front().field.GetInfoString());
    m_compose->setFocus();
    UpdateViewButtons();
}

void CPostwiseView::OnAddRecipient()
{
    std::vector<RecipientItem> chosen;
    if (!RunAddRecipient(chosen))
        return;
    m_recipients->AddRecipients(chosen);
    ShowContactFor(chosen.front().field.GetInfoString());
    UpdateViewButtons();
}

void CPostwiseView::OnDeleteRecipient()
{
    m_recipients->RemoveSelectedRecipients();
    const std::vector<RecipientItem> left = m_recipients->GetRecipients();
    // Removing the last recipient empties the whole right side, conversation included; otherwise
    // the photo moves to the first one left.
    if (left.empty()) {
        ShowDialogueDetails(nullptr);
        return;
    }
    ShowContactFor(left.front().field.GetInfoString());
    UpdateViewButtons();
}

void CPostwiseView::OnRecipientSelected()
{
    RecipientItem item;
    if (m_recipients->GetSelectedRecipient(&item))
        ShowContactFor(item.field.GetInfoString());
    UpdateViewButtons();
}

// The caller must have made sure there is a document. kSavePending is added to the flags an entry
// already has. Any other value means removal and replaces them: an entry whose handle is
// 0xFFFFFFFF becomes kRemoved at once, and one with a real handle becomes kRemovePending.
void CPostwiseView::MarkRows(std::uint32_t flag)
{
    CPostwiseDoc* doc = GetDocument();
    for (int row : SelectedRows()) {
        DialogueGroup* group = m_list.GroupAt(row);
        if (!group)
            continue;
        // The group holds the list's own entries; an earlier entry of the
        // same message in the list is marked alike.
        for (MessageEntry& shown : group->entries) {
            if (flag == kSavePending)
                shown.AddListFlags(kSavePending);
            else
                shown.SetListFlags(
                    shown.GetHandle() == 0xFFFFFFFF ? std::uint32_t(kRemoved) : std::uint32_t(kRemovePending));
            for (MessageEntry& held : doc->m_messages) {
                if (held.IsSameMessage(shown)) {
                    held.SetListFlags(shown.GetListFlags());
                    break;
                }
            }
        }
    }
}

void CPostwiseView::OnDelete()
{
    CPostwiseDoc* doc = GetDocument();
    if (!doc || m_list.GetSelectedCount() == 0)
        return;
    const std::u16string question = compat::ui::loadString(
        doc->GetSortMode() == kModeDialogues ? postwise::ids::kDeleteDialogue : postwise::ids::kDeleteMessages);
    const std::u16string text = m_list.SelectionHasPhoneMessage()
        ? question + u"\n(" + compat::ui::loadString(postwise::ids::kAlsoOnPhone) + u")"
        : question;
    if (ShowPostwiseMessage(text, postwise::ids::kDeleteDialogue, MB_YESNO | MB_ICONQUESTION) == IDNO)
        return;
    // Marking has to come first, because MarkRows finds the groups through the selected rows that
    // the next call takes away. The flags are saved before the agent is asked to write.
    MarkRows(kRemoved);
    m_list.DeleteSelectedRows();
    doc->SaveStore();
    m_agent.RequestWrite();
}

void CPostwiseView::OnUpload()
{
    CPostwiseDoc* doc = GetDocument();
    if (!doc || SelectedRows().empty())
        return;
    MarkRows(kSavePending);
    doc->SaveStore();
    m_agent.RequestWrite();
}

void CPostwiseView::OnSmileyButton()
{
    if (m_smiley->isVisible()) {
        m_smiley->hide();
        return;
    }
    QWidget* button = m_smileyButton.widget();
    // The picker opens up and to the left of the button: with the button's corner at (500, 400) on
    // the screen it goes to (325, 320). It is shown without activation so that the typing focus
    // stays where it is.
    const QPoint at = button ? button->mapToGlobal(QPoint(-175, -80)) : QPoint();
    m_smiley->move(at);
    m_smiley->setAttribute(Qt::WA_ShowWithoutActivating);
    m_smiley->show();
}

void CPostwiseView::OnSmileyPicked(int index)
{
    m_smiley->hide();
    // An index without a code inserts nothing, but the picker still closes and the editor gets the
    // focus back.
    const std::u16string code = EmoticonCode(index);
    if (!code.empty())
        m_compose->InsertEmoticon(code);
    m_compose->setFocus();
}

void CPostwiseView::OnComposeStats(bool, int segments, int perSegment, int usedInLast, int)
{
    m_segments = segments;
    m_usedInLast = usedInLast;
    // The counter shows the characters left in the last segment and the number of segments: 160
    // per segment with 20 used in the first gives "140 / 1". One segment with nothing used is how
    // an empty editor is recognised, here and in OnComposeClick.
    m_counter.SetText(QStringLiteral("%1 / %2").arg(perSegment - usedInLast).arg(segments).toStdU16String().c_str());
    ShowHint(segments == 1 && usedInLast == 0);
    m_compose->viewport()->update();
    if (m_recipients->GetRecipientCount() > 0) {
        const bool empty = segments == 1 && usedInLast == 0;
        m_send.EnableWindow(!empty);
        if (m_smiley)
            m_smiley->hide();
    } else {
        m_send.EnableWindow(FALSE);
    }
}

void CPostwiseView::OnComposeClick()
{
    if (m_smiley)
        m_smiley->hide();
    ShowHint(m_segments == 1 && m_usedInLast == 0);
}

// The hint object must be a DialogueGroup of the document, since it is cast without a check; an
// update without one is ignored. If the conversation is showing that group, it is drawn again and
// its messages count as read straight away.
void CPostwiseView::OnUpdate(CView*, LPARAM, void* hintObject)
{
    if (!m_initialised || !hintObject)
        return;
    CPostwiseDoc* doc = GetDocument();
    auto* group = static_cast<DialogueGroup*>(hintObject);
    if (doc && group == m_conversation->GetDialogue()) {
        m_conversation->SetDialogue(*group, group);
        m_conversation->ShowDialogue();
        if (const DialoguePos pos = PosOf(group); pos != doc->m_dialogues.end())
            doc->MarkDialogueRead(pos);
        doc->SaveStore();
    }
    m_list.RefreshRow(group);
    UpdateNewIndicator();
}

void CPostwiseView::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView)
{
    // The agent is told of both activation and deactivation and is asked to write each time. The
    // smiley picker is a window of its own and doesn't hide itself, so it is closed when the view
    // loses activation.
    m_agent.OnActivateView(activate);
    m_agent.RequestWrite();
    if (!activate && m_smiley)
        m_smiley->hide();
    CFormView::OnActivateView(activate, activateView, deactiveView);
}

void CPostwiseView::OnTimer(UINT_PTR id)
{
    if (id == kAgentTimer)
        m_agent.OnTimer();
}

LRESULT CPostwiseView::OnEmsReply(WPARAM, LPARAM lParam)
{
    // Takes the reply over from the message queue and passes it to the agent. Replies that never
    // get this far are the ones the destructor discards.
    m_agent.OnEmsRes(compat::adoptPosted<CEmsCmdBlk>(lParam));
    return 0;
}

LRESULT CPostwiseView::OnEngineConnect(WPARAM, LPARAM)
{
    m_agent.ResetAction();
    m_agent.RequestWrite();
    return 0;
}

LRESULT CPostwiseView::OnQueryCmdUI(WPARAM wParam, LPARAM lParam)
{
    auto* cmdUI = reinterpret_cast<CCmdUI*>(lParam);
    if (cmdUI) {
        // Ids 919 to 922 are disabled and 924 is enabled; anything else, 923 included, keeps its
        // state. The buttons and layout are refreshed even when no command object came with the
        // message.
        if (wParam >= 919 && wParam <= 922)
            cmdUI->Enable(FALSE);
        else if (wParam == 924)
            cmdUI->Enable(TRUE);
    }
    UpdateViewButtons();
    RecalcLayout();
    return 0;
}

void CPostwiseView::ShowFirstRow()
{
    if (m_list.GetItemCount() == 0) {
        ShowDialogueDetails(nullptr);
        return;
    }
    // Selected as a click selects it, so the list marks the dialogue the
    // right side shows and what acts on the selection acts on that one.
    m_list.SetCurSel(0);
    // Selecting the row may already have shown the dialogue through OnListItemChanged; the
    // comparison keeps it from being drawn twice.
    if (DialogueGroup* first = m_list.GroupAt(0); m_shown != first)
        ShowDialogueDetails(first);
}

LRESULT CPostwiseView::OnSearchMsg(WPARAM, LPARAM lParam)
{
    const auto* text = reinterpret_cast<const char16_t*>(lParam);
    // A null text counts as an empty search. The text is kept trimmed, so a search of blanks alone
    // is an empty one too.
    m_search = text ? QString::fromStdU16String(text).trimmed().toStdU16String() : std::u16string();
    m_list.SetSearchText(m_search.c_str());
    RefillList();
    ShowFirstRow();
    if (m_list.GetItemCount() == 0)
        compat::ui::showNoticeByMainWindow(compat::ui::loadString(postwise::ids::kNoResults), 3000, 32);
    return 0;
}

// Either path can replace the dialogues the rows and m_shown point at, so the caller has to call
// RefillList next, as both callers do.
void CPostwiseView::ReloadDocument()
{
    CPostwiseDoc* doc = GetDocument();
    if (!doc)
        return;
    if (!m_agent.SessionUnderWay()) {
        doc->ReloadAll();
        return;
    }
    // The agent's session works in the message list and saves it at its
    // end: read from the store now, the list would lose what it did so far.
    doc->ReloadContacts();
    doc->AssignAllContacts();
    doc->RebuildDialogues();
}

LRESULT CPostwiseView::OnUpdateOp(WPARAM, LPARAM)
{
    ReloadDocument();
    m_search.clear();
    m_list.SetSearchText(nullptr);
    RefillList();
    ShowFirstRow();
    return 0;
}

bool CPostwiseView::ComposeAndSend(const std::vector<std::u16string>& recipients, const std::u16string& text)
{
    CPostwiseDoc* doc = GetDocument();
    // The only failure exit, taken before anything is created, so false means that the document is
    // unchanged and OnSend keeps the text.
    if (!doc || recipients.empty() || text.empty())
        return false;
    // The time is a message's identity: every copy gets a second of its own,
    // after every message the document already holds.
    LONG next = LONG(QDateTime::currentSecsSinceEpoch());
    // If the clock says 1000 and the newest message held is at 1003, next becomes 1004, and two
    // recipients get 1004 and 1005.
    for (const MessageEntry& held : doc->m_messages)
        next = std::max<LONG>(next, held.GetTimeT() + 1);
    const std::u16string handset = CMsgAgent::ConnectedImei();
    DialogueGroup* last = nullptr;
    for (const std::u16string& number : recipients) {
        MessageEntry entry;
        entry.SetStoreType(MSG_STORE_OUTBOX);
        entry.SetPartyNum(CGsmPhoneNo(number.c_str()));
        entry.SetTime(ME_CAL_DATE(next++));
        CSmText body(text.c_str());
        entry.GetContent().AddItem(&body, true, false);
        entry.SetHandsetId(handset);
        entry.SetListFlags(kSendPending);
        doc->AssignContact(entry);
        // The entry is moved into the document first, and the dialogue is then built from the
        // stored one, because the local entry is no longer usable after the move.
        doc->m_messages.push_back(std::move(entry));
        const DialoguePos pos = doc->AddToDialogues(doc->m_messages.back());
        last = pos == doc->m_dialogues.end() ? nullptr : &*pos;
        // A new dialogue gets its row, the shown one is drawn again; the
        // rows and the recipients stay as they are.
        if (last)
            OnUpdate(nullptr, 0, last);
    }
    doc->SaveStore();
    // Sorted before SelectShownRow looks up the row number, which would otherwise point at a
    // different dialogue. With several recipients, the dialogue of the last one is shown.
    m_list.Resort();
    if (last) {
        m_shown = last;
        DrawConversation();
        SelectShownRow();
    }
    UpdateViewButtons();
    m_agent.RequestWrite();
    return true;
}

void CPostwiseView::SelectShownRow()
{
    QTreeWidget* tree = m_list.control();
    const int row = m_list.FindRow(m_shown);
    // A dialogue without a row leaves the present selection alone, as this returns before anything
    // is cleared.
    if (!tree || row < 0)
        return;
    // Without the selection's notice, which would put the dialogue's own
    // party in the recipient field in place of the user's recipients.
    const QSignalBlocker quiet(tree);
    tree->clearSelection();
    m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    tree->viewport()->update();
}

void CPostwiseView::DownloadAll()
{
    ReloadDocument();
    RefillList();
    // The agent's time stamp is cleared and its tick is run by hand, so the download needn't wait
    // for the next timer event. The list is refilled first because ReloadDocument may have dropped
    // the groups behind its rows.
    m_agent.ClearTimeStamp();
    m_agent.OnTimer();
}
