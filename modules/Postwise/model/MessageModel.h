// The messages module's records and the rules every view of a message uses:
// one message with its contact, list flags and handset (MessageEntry), the
// dialogue groups built from the messages (DialogueGroup, DialogueBuilder),
// which text names the other party, when two numbers are the same, and how a
// message time is written. Host UI thread only; nothing here talks to the
// phone.
#pragma once

#include "postwise_export.h"

#include "datamodel/CContactInfo.h"
#include "datamodel/CPersonalInfo.h"
#include "datamodel/CSmContext.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <string>
#include <vector>

namespace postwise {

// List-flag bits of a MessageEntry.
enum ListFlag : std::uint32_t {
    kSendPending = 0x1,
    kRemovePending = 0x2,
    kSavePending = 0x4,
    kReadStatePending = 0x8,
    kActionBits = 0xF,
    kRemoved = 0x10,
    kDraft = 0x20,
    kHold = 0x10000000,
    kNew = 0x20000000,
    kInvisibleBits = kRemovePending | kRemoved,
};

enum ListMode : int { kModeDialogues = 0, kModeTime = 1, kModeOutbox = 2, kModeInbox = 3 };
enum TitleKind : int { kTitleSender = 0, kTitleRecipient = 1, kTitleParty = 2 };

class POSTWISE_EXPORT MessageEntry : public CSmContext
{
public:
    MessageEntry();
    MessageEntry(const MessageEntry& other);
    MessageEntry& operator=(const MessageEntry& other);
    ~MessageEntry() override;

    // A copy of message for handset; flags from its store type.
    static MessageEntry FromMessage(const CSmContext& message, const std::u16string& handset);

    std::uint32_t GetListFlags() const { return m_listFlags; }
    void SetListFlags(std::uint32_t flags) { m_listFlags = flags; }
    void AddListFlags(std::uint32_t flags) { m_listFlags |= flags; }
    void ClearListFlags(std::uint32_t flags) { m_listFlags &= ~flags; }
    bool IsVisible() const { return (m_listFlags & kInvisibleBits) == 0; }

    const CPersonalInfo& GetContact() const { return m_contact; }
    void SetContact(const CPersonalInfo& contact) { m_contact = contact; }
    const std::u16string& GetHandsetId() const { return m_handset; }
    void SetHandsetId(std::u16string id) { m_handset = std::move(id); }

    bool IsReceived() const;
    bool IsUnread() const { return IsReceived() && !HasRead(); }
    LONG GetTimeT() const;
    bool IsSameMessage(const MessageEntry& other) const;
    bool GetFullText(CSmText* out) const;
    std::u16string FullText() const;
    // The first party number, or empty.
    std::u16string FirstParty() const;
    // The contact's display name, else the first party number.
    std::u16string GetPartyText() const;
    // The same under a name order the caller read once.
    std::u16string GetPartyText(int nameOrder) const;
    bool GetPartyField(CContactInfo* out) const;
    // pattern is lower case.
    bool ContainsText(const std::u16string& pattern) const;

private:
    CPersonalInfo m_contact;
    std::uint32_t m_listFlags = 0;
    std::u16string m_handset;
};

using MessageList = std::list<MessageEntry>;

class POSTWISE_EXPORT RecipientItem
{
public:
    virtual ~RecipientItem() = default;
    std::u16string name;
    CContactInfo field;
};

// The messages of one dialogue: the message list's own entries, not copies,
// so an edit of either reaches both and the list is held once. The list's
// entries must outlive the dialogues made of them (std::list keeps its
// elements in place; the document rebuilds the dialogues when it reloads).
class POSTWISE_EXPORT DialogueEntries
{
    using Items = std::vector<MessageEntry*>;

public:
    template<typename T>
    class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = MessageEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;

        Iterator() = default;
        explicit Iterator(Items::const_iterator at)
            : m_at(at)
        { }
        T& operator*() const { return **m_at; }
        T* operator->() const { return *m_at; }
        Iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator was = *this;
            ++m_at;
            return was;
        }
        bool operator==(const Iterator& other) const { return m_at == other.m_at; }

    private:
        Items::const_iterator m_at;
    };
    using iterator = Iterator<MessageEntry>;
    using const_iterator = Iterator<const MessageEntry>;

    iterator begin() { return iterator(m_items.cbegin()); }
    iterator end() { return iterator(m_items.cend()); }
    const_iterator begin() const { return const_iterator(m_items.cbegin()); }
    const_iterator end() const { return const_iterator(m_items.cend()); }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    MessageEntry& front() { return *m_items.front(); }
    const MessageEntry& front() const { return *m_items.front(); }
    MessageEntry& back() { return *m_items.back(); }
    const MessageEntry& back() const { return *m_items.back(); }
    void push_back(MessageEntry& entry) { m_items.push_back(&entry); }
    void clear() { m_items.clear(); }
    // Puts entry where the first entry of time with entry's first party is;
    // false when there is none.
    bool ReplaceByTime(LONG time, MessageEntry& entry);

private:
    Items m_items;
};

class POSTWISE_EXPORT DialogueGroup
{
public:
    DialogueEntries entries;
    RecipientItem recipient;

    int GetVisibleCount() const;
    // Null only for an empty group.
    const MessageEntry* GetLatestVisible() const;
    std::u16string GetTitle(bool withCount, int kind) const;
    std::u16string GetTimeText() const;
    std::u16string GetText() const;
    std::u16string GetPicturePath() const;
    const CPersonalInfo* GetFirstVisibleContact() const;
    RecipientItem& GetRecipientItem();
    bool HasUnread() const;
    bool HasVisible() const;
    bool FirstIsReceived() const;
    LONG GetFirstTime() const;
    bool HasTime(LONG time) const;
    void ReplaceByTime(LONG time, MessageEntry& entry);
    bool UpdateByTime(MessageEntry& entry);
    bool ContainsText(const std::u16string& pattern) const;
    bool MatchesParty(const std::u16string& key) const;
    bool MatchesParty(const std::u16string& key, int nameOrder) const;
    // entry is held, not copied: it must outlive the group.
    void Append(MessageEntry& entry) { entries.push_back(entry); }
};

using DialogueList = std::list<DialogueGroup>;
using DialoguePos = DialogueList::iterator;

class POSTWISE_EXPORT DialogueBuilder
{
public:
    // The dialogues hold the entries of messages (and those given below),
    // which must outlive them.
    void Rebuild(MessageList& messages, DialogueList& dialogues, int mode) const;
    // dialogues.end() when the entry is not shown.
    DialoguePos AddMessage(MessageEntry& entry, DialogueList& dialogues, int mode) const;
    DialoguePos UpdateMessage(MessageEntry& entry, DialogueList& dialogues) const;
};

POSTWISE_EXPORT int ReadNameOrder();
POSTWISE_EXPORT std::u16string GetContactDisplayName(const CPersonalInfo& contact);
POSTWISE_EXPORT std::u16string GetContactDisplayName(const CPersonalInfo& contact, int order);
POSTWISE_EXPORT bool IsSameNumber(const std::u16string& a, const std::u16string& b);
POSTWISE_EXPORT bool IsPhoneText(const std::u16string& text);
// The field of contact that holds number, else its field 0; null when the
// contact has no fields.
POSTWISE_EXPORT const CContactInfo* FindNumberField(const std::u16string& number, const CPersonalInfo& contact);
// style 1: date and time in full; otherwise relative to now.
POSTWISE_EXPORT std::u16string FormatMessageTime(const ME_CAL_DATE& time, int style);
POSTWISE_EXPORT std::u16string FormatMessageTime(const ME_CAL_DATE& time, int style, const ME_CAL_DATE& now);
POSTWISE_EXPORT std::u16string GetListModeName(int mode);
// The grouping key of a party text: its last 9 characters when it is a
// phone text longer than 9.
POSTWISE_EXPORT std::u16string PartyKey(const std::u16string& party);
// The contact's picture file, or empty.
POSTWISE_EXPORT std::u16string ContactPicturePath(const CPersonalInfo& contact);

} // namespace postwise
