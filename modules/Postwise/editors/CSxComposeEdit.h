// The compose editor: the text of the message being written, rebuilt into
// the message's content at every change, counted in segments against the
// phone's limit (an edit past it is undone) and reported to the owner; and
// the recipient field, a read-only line of "name <number>" runs joined by
// ";". GUI thread only.
#pragma once

#include "postwise_export.h"

#include "modules/Postwise/editors/CSxRichEdit.h"
#include "modules/Postwise/model/MessageModel.h"

#include <list>
#include <vector>

namespace postwise {

class POSTWISE_EXPORT IComposeOwner
{
public:
    virtual ~IComposeOwner() = default;
    virtual void OnComposeStats(bool enhanced, int segments, int perSegment, int usedInLast, int encoding) = 0;
    virtual void OnComposeClick() { }
};

class POSTWISE_EXPORT CSxComposeEdit : public CSxRichEdit
{
public:
    explicit CSxComposeEdit(QWidget* parent = nullptr);

    void ResetEditor();
    void SetOwner(IComposeOwner* owner) { m_owner = owner; }
    // Inserts the code at the selection; one undo takes it out.
    void InsertEmoticon(const std::u16string& code);
    MessageEntry GetMessage() const { return m_message; }
    void SetMessage(const MessageEntry& entry) { m_message = entry; }
    void ClearEditor();
    void BuildContent();
    void OnContentChanged();
    // The phone's limit of segments per message (the capability record's).
    static int MaxSegments();
    bool HasFocus() const { return hasFocus(); }
    // The edit commands: undo, cut, copy, plain paste, delete, select all.
    void RunCommand(int id);
    // The "Edit" menu at a screen point, its items greyed by the state.
    void ShowEditMenu(const QPoint& at);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    MessageEntry m_message;
    IComposeOwner* m_owner = nullptr;
    bool m_undoing = false;
};

class POSTWISE_EXPORT CSxRecipientEdit : public CSxRichEdit
{
public:
    struct Entry
    {
        RecipientItem item;
        int start = -1;
        int end = -1;
    };

    explicit CSxRecipientEdit(QWidget* parent = nullptr);

    void InitField();
    void ClearRecipients();
    void AddRecipient(const RecipientItem& item);
    void AddRecipientNumber(const std::u16string& number, const std::u16string& name);
    void AddRecipients(const std::vector<RecipientItem>& items);
    void RemoveSelectedRecipients();
    std::vector<RecipientItem> GetRecipients() const;
    int GetRecipientCount() const { return int(m_entries.size()); }
    bool HasSelectedRecipient() const;
    bool GetSelectedRecipient(RecipientItem* out) const;
    const std::list<Entry>& entries() const { return m_entries; }
    // The click rule: the selection widened to whole touched entries.
    // False when the selection is 0 to 0.
    bool WidenSelection();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Render();
    bool Touched(const Entry& entry, int from, int to) const { return entry.end >= from && to >= entry.start; }

    std::list<Entry> m_entries;
};

} // namespace postwise
