// The conversation of the messages view: a read-only transcript of one
// dialogue, oldest message first, each as a header (the sender in bold, the
// full time, for the user's own unfinished messages a status picture and
// text), the message's text and an empty line. Texts are inserted as text,
// never as markup. The only action is copying the selection. GUI thread
// only.
#pragma once

#include "postwise_export.h"

#include "modules/Postwise/editors/CSxRichEdit.h"
#include "modules/Postwise/model/MessageModel.h"

#include <QImage>

#include <list>

namespace postwise {

class POSTWISE_EXPORT CSxDialogueEdit : public CSxRichEdit
{
public:
    // What a status picture carries as its value.
    enum StatusPicture : int { kStatusNone = 0, kStatusPending = 1, kStatusFailed = 2, kStatusDraft = 3 };

    explicit CSxDialogueEdit(QWidget* parent = nullptr);

    void InitDisplay();
    void SetDialogue(const DialogueGroup& group, const void* key);
    const void* GetDialogue() const { return m_key; }
    void ClearDisplay(bool clearList);
    void ShowDialogue();
    void AppendMessage(const MessageEntry& entry);
    const std::list<MessageEntry>& entries() const { return m_entries; }
    // The status rule of a message's list flags.
    static StatusPicture StatusOf(std::uint32_t flags);
    // The "Content" menu at a screen point.
    void ShowContentMenu(const QPoint& at);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::list<MessageEntry> m_entries;
    const void* m_key = nullptr;
    QImage m_pending, m_failed, m_draft;
};

} // namespace postwise
