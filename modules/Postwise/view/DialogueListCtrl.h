// The message list of the messages view: one 40-pixel row per dialogue of
// the document's dialogue list, with the contact's picture, the party name,
// the latest text and time and a status mark; sorted by the list mode and
// filtered by the search text. Each row's item data is its dialogue's node,
// which the list does not own: the view refills it after every rebuild.
// Keys, size changes and the last row's deletion go to the message window.
// Host UI thread only.
#pragma once

#include "postwise_export.h"

#include "compat/trellis/CiList.h"
#include "modules/Postwise/model/MessageModel.h"

#include <QFont>
#include <QImage>

#include <string>

class POSTWISE_EXPORT DialogueListCtrl : public CiList
{
public:
    // To the message window.
    static constexpr UINT kDeleteKey = 0x0EDE;
    static constexpr UINT kSized = 0x0EDF;
    static constexpr UINT kEmptied = 0x0EE0;

    struct RowTexts
    {
        std::u16string text, name, time, picturePath;
        bool unread = false, pending = false, failed = false, draft = false, isNew = false;
    };

    DialogueListCtrl();
    ~DialogueListCtrl() override;

    void Initialize(int mode);
    void SetMode(int mode) { m_mode = mode; }
    int mode() const { return m_mode; }
    void SetDialogues(postwise::DialogueList* dialogues) { m_dialogues = dialogues; }
    void Refill();
    void RefreshRow(postwise::DialogueGroup* group);
    void SortRows(bool ascending);
    void Resort();
    void SetSearchText(const char16_t* text);
    const std::u16string& searchText() const { return m_search; }
    void DeleteSelectedRows();
    bool SelectionHasPhoneMessage() const;
    int GetSelectedVisibleCount() const;

    postwise::DialogueGroup* GroupAt(int row) const;
    int FindRow(const postwise::DialogueGroup* group) const;
    RowTexts GetRowTexts(int row) const;
    // Negative when a sorts before b in the current mode and direction.
    int CompareRows(const postwise::DialogueGroup& a, const postwise::DialogueGroup& b) const;
    void SelectAll();

    void DrawItem(CiListDrawItem& item) override;

    DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnKeyDownMsg(WPARAM key, LPARAM);
    LRESULT OnSizeMsg(WPARAM, LPARAM);
    LRESULT OnColumnClickMsg(WPARAM column, LPARAM);

private:
    friend class DialogueListEvents;
    void postToMsgWnd(UINT message);
    void OnEmptyDoubleClick();

    int m_mode = postwise::kModeDialogues;
    postwise::DialogueList* m_dialogues = nullptr;
    QImage m_unread, m_pending, m_failed, m_draft, m_noPhoto;
    QFont m_nameFont, m_textFont;
    std::u16string m_search;
    bool m_ctrlMark = false;
};
