/*
 * Groups text messages into dialogues and works out the names, numbers and times shown for them.
 * Rebuild walks the message list, turns the other party's text into a key and appends the entry to
 * the group with that key; AddMessage and UpdateMessage then patch the groups without a new walk.
 * Titles, times and texts come from a group's latest visible entry, which takes its name from the
 * contact functions further down. Groups point at the list's own entries, so a flag changed on an
 * entry shows in its group at once.
 */
#include "modules/Postwise/model/MessageModel.h"

#include "compat/ui/UiStrings.h"
#include "compat/win/Registry.h"
#include "datamodel/SundrixGlobals.h"
#include "postwise_ids.h"
#include "sdk/CxRegSDK.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cwctype>
#include <unordered_map>

namespace postwise {

namespace {

constexpr CINFO_TYPE kModelGivenName = 0x0701;
constexpr CINFO_TYPE kModelFamilyName = 0x0702;
constexpr CINFO_TYPE kModelNickname = 0x0703;
constexpr CINFO_TYPE kModelMiddleName = 0x0707;
constexpr CINFO_TYPE kModelWholeName = 0x070A;
constexpr CINFO_TYPE kModelPicturePath = 0xFE50;
// Long numbers are matched by this many trailing characters, so a prefix does not split a party:
// "+15550001234" and "05550001234" both end in "550001234".
constexpr std::size_t kNumberTail = 9;

// With several fields of one type the lowest index wins. A missing field and a field with empty
// text look the same to the caller.
std::u16string firstFieldOf(const CPersonalInfo& contact, CINFO_TYPE type)
{
    for (int i = 0; i < contact.GetContactInfoCount(); ++i) {
        const CContactInfo& field = contact.GetContactInfo(i);
        if (field.GetType() == type)
            return field.GetInfoString();
    }
    return {};
}

std::u16string lastChars(const std::u16string& text, std::size_t n)
{
    return text.size() > n ? text.substr(text.size() - n) : text;
}

std::u16string lowerCase(const std::u16string& text)
{
    return QString::fromStdU16String(text).toLower().toStdU16String();
}

} // namespace

MessageEntry::MessageEntry()
    : CSmContext(0, 0xFFFFFFFF)
{ }

MessageEntry::MessageEntry(const MessageEntry& other) = default;

// Members are copied by hand here, so a new member has to be added to this list, while the
// defaulted copy constructor picks it up by itself.
MessageEntry& MessageEntry::operator=(const MessageEntry& other)
{
    if (this == &other)
        return *this;
    CSmContext::operator=(other);
    m_contact = other.m_contact;
    m_listFlags = other.m_listFlags;
    m_handset = other.m_handset;
    return *this;
}

MessageEntry::~MessageEntry() = default;

MessageEntry MessageEntry::FromMessage(const CSmContext& message, const std::u16string& handset)
{
    MessageEntry entry;
    // Assigning through the base reference copies the message part alone; the contact stays empty
    // until SetContact is called.
    static_cast<CSmContext&>(entry) = message;
    entry.m_handset = handset;
    const EMsgStoreType type = message.GetStoreType();
    // A failed message gets 0x10000001 and a draft 0x20. Neither touches the invisible bits 0x12,
    // so a new entry starts out visible.
    entry.m_listFlags = type == MSG_STORE_DRAFTS ? std::uint32_t(kDraft)
        : type == MSG_STORE_FAILED               ? std::uint32_t(kHold | kSendPending)
                                                 : 0u;
    return entry;
}

bool MessageEntry::IsReceived() const
{
    const EMsgStoreType type = GetStoreType();
    // This rests on the order of the enum: store types from MSG_STORE_OUTBOX through
    // MSG_STORE_FAILED count as not received, those on either side as received. The position of a
    // new store type therefore decides its direction.
    return type < MSG_STORE_OUTBOX || type > MSG_STORE_FAILED;
}

LONG MessageEntry::GetTimeT() const
{
    ME_CAL_DATE time;
    GetTime(&time);
    return time.ToTimeT();
}

bool MessageEntry::IsSameMessage(const MessageEntry& other) const
{
    // Memory and handle are compared together with the handset, so equal storage positions on two
    // handsets stay two messages. Contact and list flags play no part.
    return GetMemory() == other.GetMemory() && GetHandle() == other.GetHandle() && m_handset == other.m_handset
        && GetTimeT() == other.GetTimeT();
}

bool MessageEntry::GetFullText(CSmText* out) const
{
    return GetContent().GetFullText(out);
}

std::u16string MessageEntry::FullText() const
{
    CSmText text;
    if (!GetFullText(&text))
        return {};
    return text.GetText();
}

std::u16string MessageEntry::FirstParty() const
{
    const auto& parties = GetPartyPhones();
    if (parties.GetCount() == 0)
        return {};
    const CGsmPhoneNo* first = parties.GetHead();
    return first ? std::u16string(static_cast<const char16_t*>(*first)) : std::u16string();
}

std::u16string MessageEntry::GetPartyText() const
{
    return GetPartyText(ReadNameOrder());
}

// An order outside 0 to 3 yields an empty name, so the party then appears by number.
std::u16string MessageEntry::GetPartyText(int nameOrder) const
{
    std::u16string name = GetContactDisplayName(m_contact, nameOrder);
    return name.empty() ? FirstParty() : name;
}

// True does not prove that the number was found, because FindNumberField falls back to the
// contact's field 0. False means the contact has no fields. A null out just asks the question.
bool MessageEntry::GetPartyField(CContactInfo* out) const
{
    const CContactInfo* field = FindNumberField(FirstParty(), m_contact);
    if (!field)
        return false;
    if (out)
        *out = *field;
    return true;
}

bool MessageEntry::ContainsText(const std::u16string& pattern) const
{
    // The message text is lowered on each call but pattern is not, so a capital letter in pattern
    // finds nothing. An empty pattern matches any message.
    return lowerCase(FullText()).find(pattern) != std::u16string::npos;
}

int DialogueGroup::GetVisibleCount() const
{
    return int(std::count_if(entries.begin(), entries.end(), [](const MessageEntry& e) { return e.IsVisible(); }));
}

const MessageEntry* DialogueGroup::GetLatestVisible() const
{
    const MessageEntry* latest = nullptr;
    LONG latestTime = 0;
    for (const MessageEntry& e : entries) {
        if (!e.IsVisible())
            continue;
        const LONG t = e.GetTimeT();
        // On equal times the entry further back in the group wins: times 100, 200, 200 give the
        // third entry.
        if (!latest || t >= latestTime) {
            latest = &e;
            latestTime = t;
        }
    }
    // With everything hidden the first entry stands in, so callers that want visible content check
    // HasVisible or the visible count first.
    if (!latest && !entries.empty())
        latest = &entries.front();
    return latest;
}

std::u16string DialogueGroup::GetTitle(bool withCount, int kind) const
{
    const int n = GetVisibleCount();
    // Returning here also guarantees that the entry fetched next is not null and is visible.
    if (n == 0)
        return {};
    const MessageEntry* e = GetLatestVisible();
    std::u16string name;
    if (kind == kTitleSender)
        name = e->IsReceived() ? e->GetPartyText() : compat::ui::loadString(postwise::ids::kStringMe);
    else if (kind == kTitleRecipient)
        name = e->IsReceived() ? compat::ui::loadString(postwise::ids::kStringMe) : e->GetPartyText();
    else
        name = e->GetPartyText();
    // The count covers visible entries and appears from two upwards: three from "Ann" give "Ann
    // (3)", a single one gives "Ann".
    if (withCount && n > 1)
        name += u" (" + QString::number(n).toStdU16String() + u")";
    return name;
}

std::u16string DialogueGroup::GetTimeText() const
{
    if (!HasVisible())
        return {};
    ME_CAL_DATE time;
    GetLatestVisible()->GetTime(&time);
    return FormatMessageTime(time, 0);
}

std::u16string DialogueGroup::GetText() const
{
    return HasVisible() ? GetLatestVisible()->FullText() : std::u16string();
}

std::u16string DialogueGroup::GetPicturePath() const
{
    return HasVisible() ? ContactPicturePath(GetLatestVisible()->GetContact()) : std::u16string();
}

std::u16string ContactPicturePath(const CPersonalInfo& contact)
{
    return firstFieldOf(contact, kModelPicturePath);
}

const CPersonalInfo* DialogueGroup::GetFirstVisibleContact() const
{
    for (const MessageEntry& e : entries)
        if (e.IsVisible())
            return &e.GetContact();
    return nullptr;
}

// Refills the group's own item and returns a reference to it, so a later call overwrites what an
// earlier caller sees. The name comes from the latest visible entry, the number field from the
// first entry.
RecipientItem& DialogueGroup::GetRecipientItem()
{
    recipient.name = GetTitle(false, kTitleParty);
    if (!entries.empty())
        entries.front().GetPartyField(&recipient.field);
    return recipient;
}

bool DialogueGroup::HasUnread() const
{
    // Hidden entries are counted here too; visibility is not tested.
    return std::any_of(entries.begin(), entries.end(), [](const MessageEntry& e) { return e.IsUnread(); });
}

bool DialogueGroup::HasVisible() const
{
    return std::any_of(entries.begin(), entries.end(), [](const MessageEntry& e) { return e.IsVisible(); });
}

bool DialogueGroup::FirstIsReceived() const
{
    return !entries.empty() && entries.front().IsReceived();
}

LONG DialogueGroup::GetFirstTime() const
{
    return entries.empty() ? 0 : entries.front().GetTimeT();
}

bool DialogueGroup::HasTime(LONG time) const
{
    return std::any_of(entries.begin(), entries.end(), [time](const MessageEntry& e) { return e.GetTimeT() == time; });
}

bool DialogueEntries::ReplaceByTime(LONG time, MessageEntry& entry)
{
    // Two numbers' messages of one second are both kept: the time alone
    // would put one in the other's place.
    const std::u16string party = entry.FirstParty();
    for (MessageEntry*& held : m_items) {
        if (held->GetTimeT() == time && held->FirstParty() == party) {
            // The pointer alone is swapped, which keeps the position in the group. The entry held
            // before is neither changed nor freed.
            held = &entry;
            return true;
        }
    }
    return false;
}

void DialogueGroup::ReplaceByTime(LONG time, MessageEntry& entry)
{
    entries.ReplaceByTime(time, entry);
}

bool DialogueGroup::UpdateByTime(MessageEntry& entry)
{
    return entries.ReplaceByTime(entry.GetTimeT(), entry);
}

bool DialogueGroup::ContainsText(const std::u16string& pattern) const
{
    return std::any_of(
        entries.begin(), entries.end(), [&pattern](const MessageEntry& e) { return e.ContainsText(pattern); });
}

bool DialogueGroup::MatchesParty(const std::u16string& key) const
{
    return MatchesParty(key, ReadNameOrder());
}

bool DialogueGroup::MatchesParty(const std::u16string& key, int nameOrder) const
{
    if (entries.empty())
        return false;
    // A name is compared with the first entry alone, whereas a phone key is tried against each
    // entry below.
    if (!IsPhoneText(key))
        return entries.front().GetPartyText(nameOrder) == key;
    for (const MessageEntry& e : entries) {
        const std::u16string d = e.GetPartyText(nameOrder);
        if (d.size() < key.size())
            continue;
        // A short key such as "12345" must match in full. From nine characters on the tails
        // decide, so the key "550001234" that PartyKey makes finds the party "+15550001234".
        if (key.size() < kNumberTail) {
            if (d == key)
                return true;
        } else if (lastChars(d, kNumberTail) == lastChars(key, kNumberTail)) {
            return true;
        }
    }
    return false;
}

void DialogueBuilder::Rebuild(MessageList& messages, DialogueList& dialogues, int mode) const
{
    dialogues.clear();
    if (mode == kModeDialogues) {
        // One read of the name order for the whole list.
        const int order = ReadNameOrder();
        // Storing list iterators works because std::list keeps them valid while groups are
        // appended.
        std::unordered_map<std::u16string, DialoguePos> byKey;
        for (MessageEntry& e : messages) {
            if (!e.IsVisible())
                continue;
            // Both the lookup and the insert use the shortened key, so two spellings of a long
            // number land in one group. Groups appear in the order of their first visible message.
            const std::u16string key = PartyKey(e.GetPartyText(order));
            auto found = byKey.find(key);
            if (found != byKey.end()) {
                found->second->Append(e);
                continue;
            }
            dialogues.emplace_back();
            dialogues.back().Append(e);
            byKey.emplace(key, std::prev(dialogues.end()));
        }
        return;
    }
    // In the other modes each message that passes the filters becomes a group of its own, in list
    // order.
    for (MessageEntry& e : messages) {
        if (!e.IsVisible())
            continue;
        if (mode == kModeOutbox && e.IsReceived())
            continue;
        if (mode == kModeInbox && !e.IsReceived())
            continue;
        dialogues.emplace_back();
        dialogues.back().Append(e);
    }
}

DialoguePos DialogueBuilder::AddMessage(MessageEntry& entry, DialogueList& dialogues, int mode) const
{
    if (!entry.IsVisible())
        return dialogues.end();
    if (mode == kModeDialogues) {
        const LONG time = entry.GetTimeT();
        // Replacement is tried across all groups before any append; otherwise a message delivered
        // again with the same time and number would show twice.
        for (auto it = dialogues.begin(); it != dialogues.end(); ++it) {
            if (it->entries.ReplaceByTime(time, entry))
                return it;
        }
        const int order = ReadNameOrder();
        const std::u16string key = PartyKey(entry.GetPartyText(order));
        for (auto it = dialogues.begin(); it != dialogues.end(); ++it) {
            if (it->MatchesParty(key, order)) {
                it->Append(entry);
                return it;
            }
        }
    }
    // Reached when no group matches, and in any mode other than kModeDialogues.
    dialogues.emplace_back();
    dialogues.back().Append(entry);
    return std::prev(dialogues.end());
}

// Looks for the entry's own time and first number and never adds a group; end() tells the caller
// that nothing was replaced.
DialoguePos DialogueBuilder::UpdateMessage(MessageEntry& entry, DialogueList& dialogues) const
{
    for (auto it = dialogues.begin(); it != dialogues.end(); ++it)
        if (it->UpdateByTime(entry))
            return it;
    return dialogues.end();
}

// The registry is read on each call, so a changed setting takes effect without a restart; loops
// should read once and pass the order on. A missing value gives 0.
int ReadNameOrder()
{
    std::u16string root(static_cast<const char16_t*>(g_szRegRootPath));
    if (root.empty())
        root = u"Software\\Veltrax\\Verdigo";
    CxRegSDK key(HKEY_CURRENT_USER, (root + u"\\GUI").c_str());
    return key.GetProfileIntW(u"Contact", u"NameOrder", 0);
}

std::u16string GetContactDisplayName(const CPersonalInfo& contact)
{
    return GetContactDisplayName(contact, ReadNameOrder());
}

std::u16string GetContactDisplayName(const CPersonalInfo& contact, int order)
{
    // An empty first part leaves a leading blank: no given name and family name "Ray" give " Ray".
    // The trim after the switch relies on this and removes it.
    auto join = [&](std::initializer_list<CINFO_TYPE> types) {
        std::u16string name;
        bool first = true;
        for (CINFO_TYPE type : types) {
            const std::u16string part = firstFieldOf(contact, type);
            if (first)
                name = part;
            else if (!part.empty())
                name += u" " + part;
            first = false;
        }
        return name;
    };
    std::u16string name;
    switch (order) {
    case 0:
        name = firstFieldOf(contact, kModelWholeName);
        if (name.empty())
            name = join({kModelGivenName, kModelMiddleName, kModelFamilyName});
        break;
    case 1:
        name = join({kModelGivenName, kModelMiddleName, kModelFamilyName});
        break;
    case 2:
        name = join({kModelFamilyName, kModelGivenName});
        break;
    case 3:
        name = join({kModelGivenName, kModelMiddleName, kModelNickname});
        break;
    default:
        return {};
    }
    // A name made of blanks alone is erased completely, which lets the contact's own display name
    // take over.
    name.erase(0, name.find_first_not_of(u' ') == std::u16string::npos ? name.size() : name.find_first_not_of(u' '));
    if (name.empty())
        name = contact.GetDisplayName();
    return name;
}

bool IsSameNumber(const std::u16string& a, const std::u16string& b)
{
    // Numbers of up to nine characters must be equal in full, so a short service number never
    // matches the tail of a longer one.
    if (a.size() <= kNumberTail || b.size() <= kNumberTail)
        return a == b;
    return lastChars(a, kNumberTail) == lastChars(b, kNumberTail);
}

bool IsPhoneText(const std::u16string& text)
{
    static const std::u16string allowed = u"+1234567890,.*#N()\\;- /";
    // One character outside the set makes the text a name: "555-0100" passes, "555-0100x" does
    // not. Empty text is not a phone text.
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](char16_t c) { return allowed.find(c) != std::u16string::npos; });
}

// The result points into contact, so it must not be used after the contact is changed or
// destroyed.
const CContactInfo* FindNumberField(const std::u16string& number, const CPersonalInfo& contact)
{
    if (contact.GetContactInfoCount() == 0)
        return nullptr;
    for (int i = 0; i < contact.GetContactInfoCount(); ++i) {
        const CContactInfo& field = contact.GetContactInfo(i);
        if (IsSameNumber(field.GetInfoString(), number))
            return &field;
    }
    return &contact.GetContactInfo(0);
}

std::u16string FormatMessageTime(const ME_CAL_DATE& time, int style)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return FormatMessageTime(time, style, ME_CAL_DATE(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()));
}

// Taking now as a parameter keeps the result independent of the clock. Today gives the time, the
// six days before it a weekday name, older dates the short date; style 1 skips these steps.
std::u16string FormatMessageTime(const ME_CAL_DATE& time, int style, const ME_CAL_DATE& now)
{
    if (!time.IsValid())
        return u"---";
    const QDate date(time.m_nYear, time.m_nMonth, time.m_nDay);
    if (!date.isValid())
        return u"---";
    const QTime clock(time.m_nHour, time.m_nMinute, time.m_nSecond);
    const QLocale locale;
    if (style == 1)
        return locale.toString(QDateTime(date, clock), QLocale::ShortFormat).toStdU16String();
    const QDate today(now.m_nYear, now.m_nMonth, now.m_nDay);
    if (date == today)
        return clock.toString(u"HH:mm").toStdU16String();
    // The seven day strings must have consecutive ids from kStringSunday: Wednesday is 3 and adds
    // 3, Sunday is 7 and adds 0.
    if (date.daysTo(today) < 7) {
        // Qt counts Monday as 1 and Sunday as 7; the names start with Sunday.
        return compat::ui::loadString(postwise::ids::kStringSunday + UINT(date.dayOfWeek() % 7));
    }
    return locale.toString(date, QLocale::ShortFormat).toStdU16String();
}

std::u16string GetListModeName(int mode)
{
    // Indexed by ListMode, and the ids are not in ascending order: mode 1 takes 14507. Reordering
    // the enum means reordering this row.
    static constexpr UINT kNames[] = {14504, 14507, 14505, 14506};
    if (mode < 0 || mode > 3)
        return {};
    return compat::ui::loadString(kNames[mode]);
}

std::u16string PartyKey(const std::u16string& party)
{
    // Names and short numbers stay whole; cutting a long name to its tail could merge different
    // people.
    if (party.size() > kNumberTail && IsPhoneText(party))
        return lastChars(party, kNumberTail);
    return party;
}

} // namespace postwise
