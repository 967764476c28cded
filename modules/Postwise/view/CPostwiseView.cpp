#include "modules/Postwise/view/CPostwiseView.h"

#include "compat/ui/CCmdUI.h"
#include "compat/ui/MessageMap.h"
#include "compat/win/Messages.h"
#include "modules/Postwise/CPostwiseDoc.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/UiStrings.h"
#include "modules/Postwise/PostwiseMessages.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace postwise;

namespace {

constexpr UINT kSentOnConnection = 14549;
constexpr UINT kTooLong = 14540;
constexpr UINT kMaximumMessages = 14542;
constexpr UINT kDeleteDialogue = 14550;
constexpr UINT kDeleteMessages = 14537;
constexpr UINT kAlsoOnPhone = 14538;

} // namespace

BEGIN_MESSAGE_MAP(CPostwiseView, CView)
ON_WM_TIMER()
ON_COMMAND(CPostwiseView::kDeleteButton, &CPostwiseView::OnDelete)
ON_COMMAND(CPostwiseView::kCmdUpload, &CPostwiseView::OnUpload)
ON_COMMAND(CPostwiseView::kCmdDownloadAll, &CPostwiseView::DownloadAll)
ON_MESSAGE(WM_EMS_REPLY, &CPostwiseView::OnEmsReply)
ON_MESSAGE(CPostwiseView::kEngineConnect, &CPostwiseView::OnEngineConnect)
ON_MESSAGE(CPostwiseView::kQueryCmdUI, &CPostwiseView::OnQueryCmdUI)
ON_MESSAGE(CPostwiseView::kSearch, &CPostwiseView::OnSearchMsg)
END_MESSAGE_MAP()

CPostwiseView::CPostwiseView()
{
    auto* layout = new QHBoxLayout(widget());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, widget());
    layout->addWidget(splitter);

    auto* left = new QWidget(splitter);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    auto* buttonRow = new QHBoxLayout;
    auto* deleteButton = new QPushButton(QStringLiteral("Delete"), left);
    compat::ui::setControlId(deleteButton, kDeleteButton);
    buttonRow->addWidget(deleteButton);
    buttonRow->addStretch(1);
    leftColumn->addLayout(buttonRow);
    m_list = new QTreeWidget(left);
    leftColumn->addWidget(m_list, 1);
    QObject::connect(deleteButton, &QPushButton::clicked, widget(), [this] { OnDelete(); });
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({QString::fromStdU16String(GetListModeName(kModeDialogues)), QString(), QString()});
    m_list->setRootIsDecorated(false);
    m_list->header()->setStretchLastSection(true);
    compat::ui::setControlId(m_list, kMessageList);

    auto* right = new QWidget(splitter);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(4, 4, 4, 4);
    auto* recipientRow = new QHBoxLayout;
    m_recipients = new CSxRecipientEdit(right);
    m_recipients->InitField();
    m_recipients->setMaximumHeight(34);
    compat::ui::setControlId(m_recipients, kRecipientField);
    auto* addRecipient = new QPushButton(QStringLiteral("+"), right);
    auto* deleteRecipient = new QPushButton(QStringLiteral("-"), right);
    for (QPushButton* b : {addRecipient, deleteRecipient})
        b->setFixedWidth(32);
    compat::ui::setControlId(addRecipient, kAddRecipient);
    compat::ui::setControlId(deleteRecipient, kDeleteRecipient);
    recipientRow->addWidget(m_recipients, 1);
    recipientRow->addWidget(addRecipient);
    recipientRow->addWidget(deleteRecipient);
    m_conversation = new QTextBrowser(right);
    compat::ui::setControlId(m_conversation, kConversation);
    m_compose = new CSxComposeEdit(right);
    m_compose->ResetEditor();
    m_compose->setPlaceholderText(QStringLiteral("Type in text here"));
    m_compose->setMaximumHeight(90);
    m_compose->SetOwner(this);
    compat::ui::setControlId(m_compose, kComposeEdit);
    m_send = new QPushButton(QStringLiteral("Send"), right);
    compat::ui::setControlId(m_send, kSendButton);
    m_smileyButton = new QPushButton(QStringLiteral(":-)"), right);
    compat::ui::setControlId(m_smileyButton, kSmileyButton);
    m_counter = new QLabel(QStringLiteral("160 / 1"), right);
    compat::ui::setControlId(m_counter, kSegmentCounter);
    auto* sendRow = new QHBoxLayout;
    sendRow->addWidget(m_counter);
    sendRow->addStretch(1);
    sendRow->addWidget(m_smileyButton);
    sendRow->addWidget(m_send);
    column->addLayout(recipientRow);
    column->addWidget(m_conversation, 1);
    column->addWidget(m_compose);
    column->addLayout(sendRow);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({320, 500});
    m_list->setColumnWidth(0, 140);
    m_list->setColumnWidth(1, 80);
    m_smiley = new CSmileyDlg(widget());
    m_smiley->SetPickTarget(this);

    QObject::connect(m_send, &QPushButton::clicked, widget(), [this] { OnSend(); });
    QObject::connect(addRecipient, &QPushButton::clicked, widget(), [this] { OnAddRecipient(); });
    QObject::connect(deleteRecipient, &QPushButton::clicked, widget(), [this] {
        m_recipients->RemoveSelectedRecipients();
        UpdateSendButton();
    });
    QObject::connect(m_smileyButton, &QPushButton::clicked, widget(), [this] { OnSmileyButton(); });
    QObject::connect(m_compose, &QTextEdit::textChanged, widget(), [this] { UpdateSendButton(); });
    QObject::connect(m_list, &QTreeWidget::currentItemChanged, widget(),
        [this](QTreeWidgetItem* item) { ShowDialogue(item ? m_list->indexOfTopLevelItem(item) : -1); });
    UpdateSendButton();
}

void CPostwiseView::UpdateSendButton()
{
    m_send->setEnabled(!Recipients().empty() && !m_compose->toPlainText().isEmpty());
}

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
    if (g_nEngineStatus != 3)
        ShowPostwiseMessage(compat::ui::loadString(kSentOnConnection), kSentOnConnection, MB_OK | MB_ICONINFORMATION);
    if (Recipients().empty())
        return;
    const int limit = CSxComposeEdit::MaxSegments();
    if (limit > 0 && m_segments > limit) {
        std::u16string most = compat::ui::loadString(kMaximumMessages);
        if (const auto at = most.find(u"%d"); at != std::u16string::npos)
            most.replace(at, 2, QString::number(limit).toStdU16String());
        ShowPostwiseMessage(compat::ui::loadString(kTooLong) + u"\n" + most, kTooLong);
        return;
    }
    if (ComposeAndSend(Recipients(), m_compose->toPlainText().toStdU16String())) {
        m_compose->ClearEditor();
        m_recipients->ClearRecipients();
        UpdateSendButton();
    }
}

void CPostwiseView::OnDelete()
{
    CPostwiseDoc* doc = GetDocument();
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (!doc || row < 0 || std::size_t(row) >= m_rows.size())
        return;
    DialogueGroup& group = *m_rows[std::size_t(row)];
    const bool onPhone = std::any_of(group.entries.begin(), group.entries.end(),
        [](const MessageEntry& e) { return e.IsVisible() && e.GetHandle() != 0xFFFFFFFF; });
    std::u16string question
        = compat::ui::loadString(doc->GetSortMode() == kModeDialogues ? kDeleteDialogue : kDeleteMessages);
    if (onPhone)
        question += u"\n(" + compat::ui::loadString(kAlsoOnPhone) + u")";
    if (ShowPostwiseMessage(question, kDeleteDialogue, MB_YESNO | MB_ICONQUESTION) == IDNO)
        return;
    for (MessageEntry& copy : group.entries) {
        copy.SetListFlags(copy.GetHandle() == 0xFFFFFFFF ? std::uint32_t(kRemoved) : std::uint32_t(kRemovePending));
        for (MessageEntry& held : doc->m_messages) {
            if (held.IsSameMessage(copy)) {
                held.SetListFlags(copy.GetListFlags());
                break;
            }
        }
    }
    doc->SaveStore();
    m_agent.RequestWrite();
    RefillList();
    m_conversation->clear();
}

void CPostwiseView::OnUpload()
{
    CPostwiseDoc* doc = GetDocument();
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (!doc || row < 0 || std::size_t(row) >= m_rows.size())
        return;
    for (MessageEntry& copy : m_rows[std::size_t(row)]->entries) {
        copy.AddListFlags(kSavePending);
        for (MessageEntry& held : doc->m_messages) {
            if (held.IsSameMessage(copy)) {
                held.SetListFlags(copy.GetListFlags());
                break;
            }
        }
    }
    doc->SaveStore();
    m_agent.RequestWrite();
}

void CPostwiseView::OnAddRecipient()
{
    CPostwiseDoc* doc = GetDocument();
    if (!doc)
        return;
    CAddRecipientDlg dialog(&doc->m_contacts, &doc->m_groups, widget());
    const int result = runAddRecipient ? runAddRecipient(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return;
    std::vector<RecipientItem> chosen(dialog.m_chosen.begin(), dialog.m_chosen.end());
    m_recipients->AddRecipients(chosen);
    UpdateSendButton();
}

void CPostwiseView::OnSmileyButton()
{
    if (m_smiley->isVisible()) {
        m_smiley->hide();
        return;
    }
    const QPoint at = m_smileyButton->mapToGlobal(QPoint(-175, -80));
    m_smiley->move(at);
    m_smiley->setAttribute(Qt::WA_ShowWithoutActivating);
    m_smiley->show();
}

void CPostwiseView::OnSmileyPicked(int index)
{
    m_smiley->hide();
    m_compose->InsertEmoticon(EmoticonCode(index));
    m_compose->setFocus();
}

void CPostwiseView::OnComposeStats(bool, int segments, int perSegment, int usedInLast, int)
{
    m_segments = segments;
    m_counter->setText(QStringLiteral("%1 / %2").arg(perSegment - usedInLast).arg(segments));
}

void CPostwiseView::ShowDialogue(int row)
{
    CPostwiseDoc* doc = GetDocument();
    if (!doc || row < 0 || std::size_t(row) >= m_rows.size()) {
        m_conversation->clear();
        return;
    }
    const DialoguePos pos = m_rows[std::size_t(row)];
    DialogueGroup& group = *pos;
    // Seen now; its received messages are read, on the phone too.
    doc->ClearDialogueNewMarks(pos);
    if (group.HasUnread()) {
        doc->MarkDialogueRead(pos);
        doc->SaveStore();
        m_agent.RequestWrite();
    } else {
        doc->SaveStore();
    }
    m_recipients->ClearRecipients();
    m_recipients->AddRecipient(group.GetRecipientItem());
    UpdateSendButton();
    // Peer texts are escaped: a message is shown as the text it is.
    QString html;
    for (const MessageEntry& e : group.entries) {
        if (!e.IsVisible())
            continue;
        ME_CAL_DATE time;
        e.GetTime(&time);
        const QString who = e.IsReceived() ? QString::fromStdU16String(e.GetPartyText()) : QStringLiteral("ME");
        html += QStringLiteral("<p><b>%1</b> <span style=\"color:gray\">%2</span><br>%3</p>")
                    .arg(who.toHtmlEscaped(), QString::fromStdU16String(FormatMessageTime(time, 1)).toHtmlEscaped(),
                        QString::fromStdU16String(e.FullText()).toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
    }
    m_conversation->setHtml(html);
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

void CPostwiseView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    CPostwiseDoc* doc = GetDocument();
    m_agent.SetWindow(m_hWnd);
    m_agent.SetListener(doc ? doc->listener() : nullptr);
    m_agent.SetMessageList(doc ? &doc->m_messages : nullptr);
    SetTimer(kAgentTimer, kAgentTickMs);
    m_initialised = true;
    RefillList();
}

void CPostwiseView::RefillList()
{
    CPostwiseDoc* doc = GetDocument();
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    m_rows.clear();
    if (!doc)
        return;
    QList<QTreeWidgetItem*> rows;
    for (auto it = doc->m_dialogues.begin(); it != doc->m_dialogues.end(); ++it) {
        const DialogueGroup& group = *it;
        if (!group.HasVisible())
            continue;
        if (doc->GetSortMode() == kModeOutbox && group.FirstIsReceived())
            continue;
        if (doc->GetSortMode() == kModeInbox && !group.FirstIsReceived())
            continue;
        if (!m_search.empty() && !group.ContainsText(m_search))
            continue;
        auto* row = new QTreeWidgetItem;
        row->setText(0, QString::fromStdU16String(group.GetTitle(true, kTitleParty)));
        row->setText(1, QString::fromStdU16String(group.GetTimeText()));
        row->setText(2, QString::fromStdU16String(group.GetText()).simplified());
        rows.push_back(row);
        m_rows.push_back(it);
    }
    m_list->addTopLevelItems(rows);
}

void CPostwiseView::OnUpdate(CView*, LPARAM, void*)
{
    if (m_initialised)
        RefillList();
}

void CPostwiseView::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView)
{
    CView::OnActivateView(activate, activateView, deactiveView);
    if (!activate)
        m_smiley->hide();
    m_agent.OnActivateView(activate);
    if (activate)
        m_agent.RequestWrite();
}

void CPostwiseView::OnTimer(UINT_PTR id)
{
    if (id == kAgentTimer)
        m_agent.OnTimer();
}

LRESULT CPostwiseView::OnEmsReply(WPARAM, LPARAM lParam)
{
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
    if (!cmdUI)
        return 0;
    if (wParam >= 919 && wParam <= 922)
        cmdUI->Enable(FALSE);
    else if (wParam == 924)
        cmdUI->Enable(TRUE);
    return 0;
}

LRESULT CPostwiseView::OnSearchMsg(WPARAM, LPARAM lParam)
{
    const auto* text = reinterpret_cast<const char16_t*>(lParam);
    m_search = text ? QString::fromStdU16String(text).toLower().toStdU16String() : std::u16string();
    RefillList();
    return 0;
}

bool CPostwiseView::ComposeAndSend(const std::vector<std::u16string>& recipients, const std::u16string& text)
{
    CPostwiseDoc* doc = GetDocument();
    if (!doc || recipients.empty() || text.empty())
        return false;
    // The time is a message's identity: every copy gets a second of its own,
    // after every message the document already holds.
    LONG next = LONG(QDateTime::currentSecsSinceEpoch());
    for (const MessageEntry& held : doc->m_messages)
        next = std::max<LONG>(next, held.GetTimeT() + 1);
    const std::u16string handset = CMsgAgent::ConnectedImei();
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
        doc->m_messages.push_back(entry);
        doc->AddToDialogues(entry);
    }
    doc->SaveStore();
    m_agent.RequestWrite();
    RefillList();
    return true;
}

void CPostwiseView::DownloadAll()
{
    CPostwiseDoc* doc = GetDocument();
    if (doc)
        doc->ReloadAll();
    RefillList();
    m_agent.ClearTimeStamp();
    m_agent.OnTimer();
}
