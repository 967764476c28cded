#include "modules/Postwise/view/CPostwiseView.h"

#include "compat/ui/CCmdUI.h"
#include "compat/ui/MessageMap.h"
#include "compat/win/Messages.h"
#include "modules/Postwise/CPostwiseDoc.h"

#include <QDateTime>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace postwise;

BEGIN_MESSAGE_MAP(CPostwiseView, CView)
ON_WM_TIMER()
ON_MESSAGE(WM_EMS_REPLY, &CPostwiseView::OnEmsReply)
ON_MESSAGE(CPostwiseView::kEngineConnect, &CPostwiseView::OnEngineConnect)
ON_MESSAGE(CPostwiseView::kQueryCmdUI, &CPostwiseView::OnQueryCmdUI)
ON_MESSAGE(CPostwiseView::kSearch, &CPostwiseView::OnSearchMsg)
END_MESSAGE_MAP()

CPostwiseView::CPostwiseView()
{
    auto* layout = new QVBoxLayout(widget());
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QTreeWidget(widget());
    m_list->setColumnCount(3);
    m_list->setRootIsDecorated(false);
    m_list->header()->setStretchLastSection(true);
    layout->addWidget(m_list);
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
    m_list->clear();
    if (!doc)
        return;
    QList<QTreeWidgetItem*> rows;
    for (const DialogueGroup& group : doc->m_dialogues) {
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
