// The messages module's only document: the PC copy of the phone's messages
// (kept in "MessageU.mgf"), the contacts and groups read from the contacts
// module's store for names, the dialogues built from the messages and the
// list mode. It is the message agent's listener: it merges what the agent
// reads, and saves and sounds at the end of a read session that brought
// messages. Host UI thread only.
#pragma once

#include "postwise_export.h"

#include "compat/ui/CDocument.h"
#include "modules/Postwise/agent/CMsgAgent.h"
#include "modules/Postwise/model/MessageModel.h"
#include "modules/Postwise/store/ContactsReader.h"
#include "modules/Postwise/store/MessageStore.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

class POSTWISE_EXPORT CPostwiseDoc : public CDocument
{
public:
    CPostwiseDoc();
    ~CPostwiseDoc() override;

    BOOL OnNewDocument() override;

    void LoadSortMode();
    void SetSortMode(int mode);
    int GetSortMode() const { return m_sortMode; }
    BOOL LoadStore();
    // A failure is reported to the user.
    BOOL SaveStore();
    BOOL ReloadContacts();
    void ReloadAll();
    void AssignContact(postwise::MessageEntry& entry) const;
    void AssignAllContacts();
    BOOL FindContactByNumber(const std::u16string& number, CPersonalInfo& out) const;
    std::u16string GetNameForNumber(const std::u16string& number) const;
    // The dialogues hold m_messages' own entries: entries given to them must
    // be in m_messages.
    BOOL RebuildDialogues();
    postwise::DialoguePos AddToDialogues(postwise::MessageEntry& entry);
    postwise::DialoguePos UpdateInDialogues(postwise::MessageEntry& entry);
    postwise::DialoguePos AddEntryToDialogues(postwise::MessageEntry& entry);
    BOOL ClearNewMark(LONG time);
    void ClearDialogueNewMarks(postwise::DialoguePos dialogue);
    BOOL MarkRead(LONG time);
    void MarkDialogueRead(postwise::DialoguePos dialogue);
    BOOL HasNewMessages() const;

    std::filesystem::path StoreFolder() const;
    std::filesystem::path ContactsStorePath() const;
    postwise::CMsgAgentListener* listener() { return &m_listener; }
    bool newMark() const { return m_newMark; }

    // Plays the new-message sound; tests put a silent one in.
    static std::function<int()>& soundPlayer();

    postwise::MessageList m_messages;
    postwise::ContactList m_contacts;
    postwise::DialogueList m_dialogues;
    postwise::GroupList m_groups;
    postwise::DialogueBuilder m_builder;

private:
    class Listener : public postwise::CMsgAgentListener
    {
    public:
        explicit Listener(CPostwiseDoc& doc)
            : m_doc(doc)
        { }
        int OnReadSessionEnd() override;
        int OnWriteSessionEnd() override;
        void OnMessageReceived(const CSmContext& message) override;
        void OnMessageSent(postwise::MessageList::iterator entry) override;
        void OnMessageSaved(postwise::MessageList::iterator entry) override;
        void OnReadStateSet(postwise::MessageList::iterator) override { }

    private:
        CPostwiseDoc& m_doc;
    };

    void UpdateViewsFor(postwise::DialoguePos dialogue);
    bool IsDuplicate(const CSmContext& message);
    // The first contact holding a phone field the same as number, or null.
    const CPersonalInfo* FirstContactWithNumber(const std::u16string& number) const;
    void ResetDuplicateIndex();

    Listener m_listener{*this};
    int m_sortMode = 0;
    bool m_newMark = false;
    std::optional<postwise::MessageStoreFile> m_store;
    // Messages by time, for the duplicate test; covers the list up to
    // m_indexed entries (the list only grows at its tail between loads).
    std::unordered_multimap<LONG, postwise::MessageList::iterator> m_byTime;
    std::size_t m_indexed = 0;
    postwise::MessageList::iterator m_lastIndexed;
    // Contacts by the part of a number that decides sameness; rebuilt when
    // the contact list changed size (it is only reloaded or appended to).
    mutable std::unordered_map<std::u16string, const CPersonalInfo*> m_byNumber;
    mutable std::size_t m_numbersOf = std::size_t(-1);
};
