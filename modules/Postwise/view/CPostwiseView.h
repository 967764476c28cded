// The messages module's view: the function buttons on the skinned band, the
// list mode label and its menu, the new-message mark, the sort arrows and the
// dialogue list on the left of the splitter; the contact picture, the
// recipient field with its buttons, the conversation and the compose editor
// with its counter, Send and Smiley on the right. It owns the message agent,
// ticks it every 5 seconds and hands it every reply; it resets the agent on
// the host's connection message, and turns a composed message into one
// pending send per recipient. Host UI thread only.
#pragma once

#include "postwise_export.h"

#include "compat/trellis/BCMenu.h"
#include "compat/trellis/CFont.h"
#include "compat/trellis/CLabel.h"
#include "compat/trellis/CxDlgVerSplitter.h"
#include "compat/trellis/CxSkinButton.h"
#include "compat/ui/CFormView.h"
#include "modules/Postwise/agent/CMsgAgent.h"
#include "modules/Postwise/editors/CSxComposeEdit.h"
#include "modules/Postwise/editors/CSxDialogueEdit.h"
#include "modules/Postwise/view/CAddRecipientDlg.h"
#include "modules/Postwise/view/CContactPhotoFrame.h"
#include "modules/Postwise/view/CHoverLabel.h"
#include "modules/Postwise/view/DialogueListCtrl.h"

#include <QImage>

#include <array>
#include <functional>
#include <string>
#include <vector>

class CPostwiseDoc;
class QTreeWidget;
class QTreeWidgetItem;

class POSTWISE_EXPORT CPostwiseView : public CFormView,
                                      public postwise::IComposeOwner,
                                      public postwise::ISmileyPickTarget
{
public:
    static constexpr UINT kAgentTimer = 1;
    static constexpr UINT kAgentTickMs = 5000;
    // Placeholders whose rectangles place the three text controls.
    static constexpr int kRecipientField = 11231, kConversation = 11232, kComposeEdit = 11233;
    static constexpr COLORREF kBodyColour = 0xEFEFEF;

    CPostwiseView();
    ~CPostwiseView() override;

    CPostwiseDoc* GetDocument() const;

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, void* hintObject) override;
    void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) override;
    void DoDataExchange(CDataExchange* pDX) override;

    // One entry per recipient, each its own second from now on, to be sent
    // at the agent's next write session; the store is saved. False when
    // there is no recipient or no text.
    bool ComposeAndSend(const std::vector<std::u16string>& recipients, const std::u16string& text);
    // "Download All": reload, then read every message of the phone.
    void DownloadAll();

    postwise::CMsgAgent& agent() { return m_agent; }
    DialogueListCtrl& dialogueList() { return m_list; }
    void RefillList();
    // Shows the messages of the row's dialogue; marks them read and seen.
    void ShowDialogue(int row);
    void ShowDialogueDetails(postwise::DialogueGroup* group);
    // The Send button: the recipients of the field, the text of the
    // compose editor.
    void OnSend();
    // The recipient field's numbers.
    std::vector<std::u16string> Recipients() const;
    // New, Forward and "+" run the add-recipient dialog.
    void OnNew();
    void OnForward();
    void OnAddRecipient();
    void OnDeleteRecipient();
    // Delete: the selected row's messages are removed (on the phone too when
    // they have a phone handle), after the user's yes.
    void OnDelete();
    // Upload: the selected row's messages are copied to the phone.
    void OnUpload();
    void OnSmileyButton();
    void OnModeLabel();
    void OnModeCommand(UINT id);
    void OnEditCommand(UINT id);
    void SetListMode(int mode);
    void ToggleSortDirection();
    void UpdateViewButtons();
    void UpdateNewIndicator();
    void UpdateSortLabel();
    void ShowHint(bool show);
    void RecalcLayout();
    void OnComposeStats(bool enhanced, int segments, int perSegment, int usedInLast, int encoding) override;
    void OnComposeClick() override;
    void OnSmileyPicked(int index) override;

    postwise::CSxRecipientEdit* recipientField() const { return m_recipients; }
    postwise::CSxComposeEdit* composeEdit() const { return m_compose; }
    postwise::CSxDialogueEdit* conversation() const { return m_conversation; }
    postwise::CSmileyDlg* smileyPicker() const { return m_smiley; }
    CLabel& segmentCounter() { return m_counter; }
    CHoverLabel& modeLabel() { return m_modeLabel; }
    CLabel& hintLabel() { return m_hint; }
    postwise::CContactPhotoFrame& contactPicture() { return m_photo; }
    postwise::DialogueGroup* shownDialogue() const { return m_shown; }
    CxSkinButton& button(UINT id);
    bool sortAscending() const { return m_sortAscending; }
    // The dialog New, Forward and "+" run; tests drive it.
    std::function<int(postwise::CAddRecipientDlg&)> runAddRecipient;

    void OnTimer(UINT_PTR id);
    LRESULT OnEmsReply(WPARAM, LPARAM lParam);
    LRESULT OnEngineConnect(WPARAM wParam, LPARAM);
    LRESULT OnQueryCmdUI(WPARAM wParam, LPARAM lParam);
    LRESULT OnSearchMsg(WPARAM, LPARAM lParam);
    LRESULT OnUpdateOp(WPARAM, LPARAM);
    LRESULT OnListItemChanged(WPARAM, LPARAM info);
    LRESULT OnListRClick(WPARAM, LPARAM info);
    LRESULT OnListDblClk(WPARAM, LPARAM info);
    LRESULT OnListDeleteKey(WPARAM, LPARAM);
    LRESULT OnListSized(WPARAM, LPARAM);
    LRESULT OnListEmptied(WPARAM, LPARAM);

    DECLARE_MESSAGE_MAP()

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void SetUpControls();
    void ApplyButtonSkins();
    void SetUpSplitter();
    void FillRecipients(postwise::DialogueGroup& group);
    void ShowFirstRow();
    // The store and the contacts read again; the message list is kept while
    // the agent's session runs in it.
    void ReloadDocument();
    // Makes the shown dialogue's row the one selected, quietly.
    void SelectShownRow();
    void ShowContactFor(const std::u16string& number);
    void OnRecipientSelected();
    void MarkRows(std::uint32_t flag);
    bool RunAddRecipient(std::vector<postwise::RecipientItem>& chosen);
    bool AskToDiscard();
    std::vector<int> SelectedRows() const;
    postwise::DialoguePos PosOf(const postwise::DialogueGroup* group) const;
    void DrawConversation();
    QRect childRect(int id) const;

    CLabel m_hint;
    CxSkinButton m_newMark;
    CxSkinButton m_arrowDown;
    CxSkinButton m_arrowUp;
    CxSkinButton m_deleteRecipient;
    CxSkinButton m_addRecipient;
    CxSkinButton m_send;
    CxSkinButton m_smileyButton;
    CLabel m_counter;
    postwise::CContactPhotoFrame m_photo;
    CHoverLabel m_modeLabel;
    DialogueListCtrl m_list;
    CxSkinButton m_btnNew;
    CxSkinButton m_btnDelete;
    CxSkinButton m_btnForward;
    postwise::CSxRecipientEdit* m_recipients = nullptr;
    postwise::CSxDialogueEdit* m_conversation = nullptr;
    postwise::CSxComposeEdit* m_compose = nullptr;
    std::u16string m_search;
    CFont m_font;
    BCMenu m_menu;
    postwise::CMsgAgent m_agent;
    CxDlgVerSplitter m_splitter;
    QImage m_headerBand;
    QImage m_bottomBand;
    QImage m_splitterStrip;
    postwise::CSmileyDlg* m_smiley = nullptr;
    int m_segments = 1;
    int m_usedInLast = 0;
    bool m_sortAscending = true;
    // The dialogue the conversation shows, or null.
    postwise::DialogueGroup* m_shown = nullptr;
    std::array<int, 5> m_skin{};
    QRect m_lastLayout;
    bool m_initialised = false;
};
