// The messages module's view: the dialogue list of the document and the
// message agent, which it ticks every 5 seconds and hands every reply to.
// It resets the agent on activation and on the host's connection message,
// and turns a composed message into one pending send per recipient. Host UI
// thread only.
#pragma once

#include "postwise_export.h"

#include "compat/ui/CView.h"
#include "modules/Postwise/agent/CMsgAgent.h"
#include "modules/Postwise/editors/CSxComposeEdit.h"
#include "modules/Postwise/view/CAddRecipientDlg.h"

#include <functional>
#include <string>
#include <vector>

class CPostwiseDoc;
class QLabel;
class QPushButton;
class QTextBrowser;
class QTreeWidget;

class POSTWISE_EXPORT CPostwiseView : public CView, public postwise::IComposeOwner, public postwise::ISmileyPickTarget
{
public:
    static constexpr UINT kAgentTimer = 1;
    static constexpr UINT kAgentTickMs = 5000;
    static constexpr UINT kQueryCmdUI = 0x04CC;
    static constexpr UINT kSearch = 0x04DE;
    static constexpr UINT kEngineConnect = 0x8074;
    // Controls.
    static constexpr int kMessageList = 11202, kRecipientField = 11231, kConversation = 11232, kComposeEdit = 11233,
                         kSendButton = 11209, kAddRecipient = 11207, kDeleteRecipient = 11208, kSmileyButton = 11210,
                         kSegmentCounter = 11214, kDeleteButton = 11201, kCmdUpload = 41009, kCmdDownloadAll = 41008;

    CPostwiseView();
    ~CPostwiseView() override;

    CPostwiseDoc* GetDocument() const;

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, void* hintObject) override;
    void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) override;

    // One entry per recipient, each its own second from now on, to be sent
    // at the agent's next write session; the store is saved. False when
    // there is no recipient or no text.
    bool ComposeAndSend(const std::vector<std::u16string>& recipients, const std::u16string& text);
    // "Download All": reload, then read every message of the phone.
    void DownloadAll();

    postwise::CMsgAgent& agent() { return m_agent; }
    QTreeWidget* dialogueList() const { return m_list; }
    void RefillList();
    // Shows the messages of the row's dialogue; marks them read and seen.
    void ShowDialogue(int row);
    // The Send button: the recipients of the field, the text of the
    // compose editor.
    void OnSend();
    // The recipient field's numbers.
    std::vector<std::u16string> Recipients() const;
    // The "+" button: the add-recipient dialog, its choice into the field.
    void OnAddRecipient();
    // Delete: the selected row's messages are removed (on the phone too when
    // they have a phone handle), after the user's yes.
    void OnDelete();
    // Upload: the selected row's messages are copied to the phone.
    void OnUpload();
    void OnSmileyButton();
    void OnComposeStats(bool enhanced, int segments, int perSegment, int usedInLast, int encoding) override;
    void OnSmileyPicked(int index) override;
    postwise::CSxRecipientEdit* recipientField() const { return m_recipients; }
    postwise::CSxComposeEdit* composeEdit() const { return m_compose; }
    postwise::CSmileyDlg* smileyPicker() const { return m_smiley; }
    QLabel* segmentCounter() const { return m_counter; }
    // The dialog the "+" button runs; tests drive it.
    std::function<int(postwise::CAddRecipientDlg&)> runAddRecipient;

    void OnTimer(UINT_PTR id);
    LRESULT OnEmsReply(WPARAM, LPARAM lParam);
    LRESULT OnEngineConnect(WPARAM wParam, LPARAM);
    LRESULT OnQueryCmdUI(WPARAM wParam, LPARAM lParam);
    LRESULT OnSearchMsg(WPARAM, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void UpdateSendButton();

    postwise::CMsgAgent m_agent;
    QTreeWidget* m_list = nullptr;
    postwise::CSxRecipientEdit* m_recipients = nullptr;
    QTextBrowser* m_conversation = nullptr;
    postwise::CSxComposeEdit* m_compose = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_smileyButton = nullptr;
    QLabel* m_counter = nullptr;
    postwise::CSmileyDlg* m_smiley = nullptr;
    int m_segments = 1;
    // The dialogue each row shows, in row order.
    std::vector<postwise::DialoguePos> m_rows;
    std::u16string m_search;
    bool m_initialised = false;
};
