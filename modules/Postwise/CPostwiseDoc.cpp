/*
 * Loads the messages and contacts from disk, gives each message the contact of its number and
 * groups the messages into dialogues that refer to the list's own entries. Hence the order in
 * ReloadAll: contacts, messages, names, dialogues. During a phone session the agent calls the
 * nested Listener, which drops duplicates, appends new messages at the list's tail, updates the
 * dialogues and tells the views. The store is written when a session ends, not per message. Two
 * indexes, by time and by phone number, are filled at need and point into the lists, so they must
 * be reset when those are replaced.
 */
#include "modules/Postwise/CPostwiseDoc.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/AudioOutput.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "compat/win/Registry.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "media/Kantora/QtMediaParts.h"
#include "modules/Postwise/PostwiseMessages.h"
#include "postwise_ids.h"
#include "sdk/CxLogMsg.h"
#include "sdk/CxRegSDK.h"

namespace fs = std::filesystem;
using namespace postwise;

namespace {

// The second-lowest byte of a contact field's type tells a phone field: 0x0B03 >> 8 gives 0x0B.
constexpr std::uint32_t kPhoneTypeByte = 0x0B;

CxRegSDK sortKey()
{
    std::u16string root(static_cast<const char16_t*>(g_szRegRootPath));
    // With no root path set the default root serves, the same one the message agent falls back to.
    if (root.empty())
        root = u"Software\\Veltrax\\Verdigo";
    return CxRegSDK(HKEY_CURRENT_USER, (root + u"\\GUI").c_str());
}

std::u16string docHandsetId()
{
    return CMsgAgent::ConnectedImei();
}

std::u16string firstPartyOf(const CSmContext& message)
{
    const auto& parties = message.GetPartyPhones();
    // No party and a null first party both give an empty string.
    if (parties.GetCount() == 0 || !parties.GetHead())
        return {};
    return static_cast<const char16_t*>(*parties.GetHead());
}

std::u16string fullTextOf(const CSmContext& message)
{
    CSmText text;
    return message.GetContent().GetFullText(&text) ? std::u16string(text.GetText()) : std::u16string();
}

} // namespace

CPostwiseDoc::CPostwiseDoc() = default;
CPostwiseDoc::~CPostwiseDoc() = default;

// Returned by reference, so assigning to it replaces the player for the whole process. The default
// player returns 1 whether or not a sound was played.
std::function<int()>& CPostwiseDoc::soundPlayer()
{
    static std::function<int()> player = [] {
        // Without an output the players' library is not even loaded.
        if (!compat::ui::audioOutputPresent(commonry::logLine))
            return 1;
        // The sound lies beside the program; a missing one plays nothing.
        if (kantora::QtMediaParts* parts = kantora::qtMediaParts())
            parts->playSound(compat::programFolder() / "messagein.wav");
        return 1;
    };
    return player;
}

fs::path CPostwiseDoc::StoreFolder() const
{
    return compat::dataFolder() / "Message";
}

fs::path CPostwiseDoc::ContactsStorePath() const
{
    return compat::dataFolder() / "Contacts" / "Contacts.pbf";
}

BOOL CPostwiseDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    // The mode is read first because building the dialogues uses it. A store that fails to load
    // does not fail the document: ReloadAll drops LoadStore's result, the user having been told
    // there.
    LoadSortMode();
    ReloadAll();
    return TRUE;
}

void CPostwiseDoc::LoadSortMode()
{
    m_sortMode = sortKey().GetProfileIntW(u"Message", u"SortBy", 0);
}

// Keeps the mode for the next start but leaves the present dialogues as they are; RebuildDialogues
// applies it to them.
void CPostwiseDoc::SetSortMode(int mode)
{
    m_sortMode = mode;
    sortKey().WriteProfileInt(u"Message", u"SortBy", mode);
}

BOOL CPostwiseDoc::LoadStore()
{
    m_store.emplace(StoreFolder());
    // The dialogues hold the entries the load replaces.
    m_dialogues.clear();
    // The index holds iterators to entries the load replaces. It is emptied before so that none
    // outlive them, and again after so that the next duplicate test indexes the new list from its
    // beginning.
    ResetDuplicateIndex();
    const auto outcome = m_store->Load(m_messages);
    ResetDuplicateIndex();
    switch (outcome.kind) {
    // A store that does not exist yet counts as a successful load.
    case MessageStoreFile::LoadKind::Missing:
    case MessageStoreFile::LoadKind::Loaded:
        return TRUE;
    case MessageStoreFile::LoadKind::MovedAside:
        ShowPostwiseMessage(
            FormatPostwiseText(postwise::ids::kStoreMovedAside, {compat::utf8ToUtf16(outcome.movedTo.string())}),
            postwise::ids::kStoreMovedAside);
        return FALSE;
    case MessageStoreFile::LoadKind::Blocked:
        ShowPostwiseMessage(
            FormatPostwiseText(postwise::ids::kStoreKept, {compat::utf8ToUtf16(m_store->storePath().string())}),
            postwise::ids::kStoreKept);
        return FALSE;
    }
    return FALSE;
}

BOOL CPostwiseDoc::SaveStore()
{
    // A save may come before any load has made the store object.
    if (!m_store)
        m_store.emplace(StoreFolder());
    std::string why;
    if (m_store->Save(m_messages, &why))
        return TRUE;
    if (g_pDbgUI)
        g_pDbgUI->LogMsg(u"Postwise: %s\n", compat::utf8ToUtf16(why).c_str());
    ShowPostwiseMessage(
        FormatPostwiseText(postwise::ids::kSaveFailed, {compat::utf8ToUtf16(m_store->storePath().string())}),
        postwise::ids::kSaveFailed);
    return FALSE;
}

BOOL CPostwiseDoc::ReloadContacts()
{
    // No real contact count equals size_t(-1), so the next lookup rebuilds the number index.
    // Comparing sizes alone would miss a reload that brings as many contacts as before, and leave
    // pointers to the old ones.
    m_numbersOf = std::size_t(-1);
    const bool read = ReadContactsStore(ContactsStorePath(), m_contacts, m_groups);
    m_numbersOf = std::size_t(-1);
    return read ? TRUE : FALSE;
}

void CPostwiseDoc::ReloadAll()
{
    ReloadContacts();
    LoadStore();
    AssignAllContacts();
    RebuildDialogues();
}

namespace {

// Two numbers are the same when they are equal, or, both longer than nine
// characters, when their last nine are: this key holds exactly that part.
std::u16string numberKey(const std::u16string& number)
{
    // "00123456789" and "+123456789" both give "L123456789" and match. The nine characters
    // "123456789" alone give "S123456789" and match neither: the prefix keeps short numbers, which
    // must be equal as a whole, apart from the tails of long ones.
    return number.size() > 9 ? u"L" + number.substr(number.size() - 9) : u"S" + number;
}

} // namespace

// Answers from the index, rebuilding it first when the contact count has changed. emplace keeps a
// key already there, so of several contacts sharing a number the first in the list wins. The
// pointer goes into m_contacts and must not be kept across a change of that list.
const CPersonalInfo* CPostwiseDoc::FirstContactWithNumber(const std::u16string& number) const
{
    if (m_numbersOf != m_contacts.size()) {
        m_byNumber.clear();
        for (const CPersonalInfo& contact : m_contacts) {
            for (int i = 0; i < contact.GetContactInfoCount(); ++i) {
                const CContactInfo& field = contact.GetContactInfo(i);
                if (((std::uint32_t(field.GetType()) >> 8) & 0xFF) == kPhoneTypeByte)
                    m_byNumber.emplace(numberKey(field.GetInfoString()), &contact);
            }
        }
        m_numbersOf = m_contacts.size();
    }
    const auto found = m_byNumber.find(numberKey(number));
    return found == m_byNumber.end() ? nullptr : found->second;
}

BOOL CPostwiseDoc::FindContactByNumber(const std::u16string& number, CPersonalInfo& out) const
{
    if (const CPersonalInfo* contact = FirstContactWithNumber(number)) {
        out = *contact;
        return TRUE;
    }
    out = CPersonalInfo();
    out.SetName(number.c_str());
    out.Add(CINFO_TYPE(0x0B03), number.c_str());
    return FALSE;
}

std::u16string CPostwiseDoc::GetNameForNumber(const std::u16string& number) const
{
    CPersonalInfo contact;
    if (FindContactByNumber(number, contact))
        return GetContactDisplayName(contact);
    return number;
}

void CPostwiseDoc::AssignContact(MessageEntry& entry) const
{
    CPersonalInfo contact;
    FindContactByNumber(entry.FirstParty(), contact);
    entry.SetContact(contact);
}

void CPostwiseDoc::AssignAllContacts()
{
    // Looked up once a number: the messages of a number without a contact
    // share one stand-in (fields are shared by copies), where each made its
    // own.
    std::unordered_map<std::u16string, CPersonalInfo> byNumber;
    for (MessageEntry& entry : m_messages) {
        // For a number not met before this adds an empty contact, which is then filled in place;
        // for a known number it returns the one already filled.
        const auto [contact, made] = byNumber.try_emplace(entry.FirstParty());
        if (made)
            FindContactByNumber(contact->first, contact->second);
        entry.SetContact(contact->second);
    }
}

BOOL CPostwiseDoc::RebuildDialogues()
{
    m_builder.Rebuild(m_messages, m_dialogues, m_sortMode);
    return TRUE;
}

DialoguePos CPostwiseDoc::AddToDialogues(MessageEntry& entry)
{
    return m_builder.AddMessage(entry, m_dialogues, m_sortMode);
}

DialoguePos CPostwiseDoc::UpdateInDialogues(MessageEntry& entry)
{
    return m_builder.UpdateMessage(entry, m_dialogues);
}

DialoguePos CPostwiseDoc::AddEntryToDialogues(MessageEntry& entry)
{
    AssignContact(entry);
    return AddToDialogues(entry);
}

// Goes through the whole list, since several messages can share one second; each of them loses the
// mark.
BOOL CPostwiseDoc::ClearNewMark(LONG time)
{
    BOOL found = FALSE;
    for (MessageEntry& entry : m_messages) {
        if (entry.GetTimeT() == time) {
            entry.ClearListFlags(kNew);
            found = TRUE;
        }
    }
    return found;
}

void CPostwiseDoc::ClearDialogueNewMarks(DialoguePos dialogue)
{
    if (dialogue == m_dialogues.end())
        return;
    // The dialogue holds the list's own entries; their time could also name
    // another number's message of the same second.
    for (MessageEntry& entry : dialogue->entries)
        entry.ClearListFlags(kNew);
}

namespace {

void markEntryRead(MessageEntry& entry)
{
    // Messages that are not received keep their read state, as the store holds it.
    const EMsgStoreType type = entry.GetStoreType();
    if ((type >= MSG_STORE_OUTBOX && type <= MSG_STORE_FAILED) || entry.HasRead())
        return;
    entry.SetRead(1);
    // The flag leaves the change for the agent to pass to the phone in a write session; nothing
    // here asks for that session.
    entry.AddListFlags(kReadStatePending);
}

} // namespace

// Marks only the first message of that second. TRUE means one was found, even if it was already
// read or is of a kind that keeps its state.
BOOL CPostwiseDoc::MarkRead(LONG time)
{
    for (MessageEntry& entry : m_messages) {
        if (entry.GetTimeT() == time) {
            markEntryRead(entry);
            return TRUE;
        }
    }
    return FALSE;
}

void CPostwiseDoc::MarkDialogueRead(DialoguePos dialogue)
{
    if (dialogue == m_dialogues.end())
        return;
    // The list's entries themselves, not the first of each time: that could
    // be another number's message, read on the phone in this one's place.
    for (MessageEntry& entry : dialogue->entries)
        markEntryRead(entry);
}

BOOL CPostwiseDoc::HasNewMessages() const
{
    for (const MessageEntry& entry : m_messages)
        if (entry.GetListFlags() & kNew)
            return TRUE;
    return FALSE;
}

void CPostwiseDoc::UpdateViewsFor(DialoguePos dialogue)
{
    // The end position has no dialogue to point at, so the views get null as their hint.
    UpdateAllViews(nullptr, 1, dialogue == m_dialogues.end() ? nullptr : &*dialogue);
}

void CPostwiseDoc::ResetDuplicateIndex()
{
    m_byTime.clear();
    m_indexed = 0;
}

bool CPostwiseDoc::IsDuplicate(const CSmContext& message)
{
    // Bring the index up to the list's tail: the agent appends too.
    auto it = m_indexed == 0 ? m_messages.begin() : std::next(m_lastIndexed);
    // Only the new tail is added: with 5 of 7 entries indexed, it starts at the sixth and adds
    // two. This needs iterators to stay valid while the list grows, and entries to be added only
    // at its end.
    for (; m_indexed < m_messages.size() && it != m_messages.end(); ++it) {
        m_byTime.emplace(it->GetTimeT(), it);
        m_lastIndexed = it;
        ++m_indexed;
    }
    ME_CAL_DATE time;
    message.GetTime(&time);
    const auto range = m_byTime.equal_range(time.ToTimeT());
    // Without a held message of that second there is nothing to compare, so party and text are not
    // fetched.
    if (range.first == range.second)
        return false;
    // Two messages of one second are the same only from the same party with
    // the same text.
    const std::u16string party = firstPartyOf(message);
    const std::u16string text = fullTextOf(message);
    for (auto hit = range.first; hit != range.second; ++hit) {
        const MessageEntry& held = *hit->second;
        // An entry marked removed does not keep the same message from being taken in again.
        if (held.GetListFlags() & kRemoved)
            continue;
        ME_CAL_DATE heldTime;
        held.GetTime(&heldTime);
        if (heldTime.Compare(time) == 0 && held.FirstParty() == party && held.FullText() == text)
            return true;
    }
    return false;
}

int CPostwiseDoc::Listener::OnReadSessionEnd()
{
    // A session that brought nothing, or only duplicates, neither writes the store nor sounds.
    // Otherwise one save and one sound serve for however many messages came.
    if (!m_doc.m_newMark)
        return 0;
    m_doc.SaveStore();
    m_doc.m_newMark = false;
    return soundPlayer() ? soundPlayer()() : 0;
}

int CPostwiseDoc::Listener::OnWriteSessionEnd()
{
    // Saved without a test for changes, because the agent sets flags and handles directly on the
    // entries of m_messages.
    return m_doc.SaveStore();
}

void CPostwiseDoc::Listener::OnMessageReceived(const CSmContext& message)
{
    // A listing cut short leaves the time stamp where it was, so the next session can bring
    // messages already held.
    if (m_doc.IsDuplicate(message))
        return;
    MessageEntry entry = MessageEntry::FromMessage(message, docHandsetId());
    m_doc.AssignContact(entry);
    entry.AddListFlags(kNew);
    // The list takes the entry first and the dialogues are given back(), not the local one,
    // because they go on referring to it. Contact and new mark are set earlier so that builder and
    // views find them in place.
    m_doc.m_messages.push_back(std::move(entry));
    m_doc.UpdateViewsFor(m_doc.AddToDialogues(m_doc.m_messages.back()));
    m_doc.m_newMark = true;
}

void CPostwiseDoc::Listener::OnMessageSent(MessageList::iterator entry)
{
    // By now the agent has marked this entry removed and appended a copy as sent or failed; that
    // copy is reported through OnMessageSaved once the phone has stored it.
    m_doc.UpdateViewsFor(m_doc.UpdateInDialogues(*entry));
}

void CPostwiseDoc::Listener::OnMessageSaved(MessageList::iterator entry)
{
    // The entry already carries the handle the phone gave it, and its pending save is settled.
    m_doc.UpdateViewsFor(m_doc.UpdateInDialogues(*entry));
}
