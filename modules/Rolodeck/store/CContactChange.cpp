/*
 * Compares the PC's working contact list with the phone's, in both directions. BuildChangeList
 * turns flags and handles into the adds, modifies and deletes to send; AdoptPhoneCopies and
 * MergePhoneContacts bring the phone's state into the working list. Handles tie the two lists
 * together, and contacts without one are matched by their content. Adopting has to come before
 * merging: a merged phone contact puts its handle into the working list, and a known handle is no
 * longer adopted.
 */
#include "modules/Rolodeck/store/CContactChange.h"

#include "compat/win/TextCodec.h"
#include "modules/Rolodeck/store/ContactStore.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace rolodeck {

namespace {

// Every field but the picture as type, value, label and default mark, in
// one order: two contacts with the same fields have the same key.
std::u16string fieldsKey(const CPersonalInfo& contact)
{
    std::vector<std::u16string> fields;
    for (int i = 0; i < contact.GetContactInfoCount(); ++i) {
        const CContactInfo& field = contact.GetContactInfo(i);
        if (field.GetType() == kPhotoField)
            continue;
        std::u16string text;
        // A char16_t holds 16 bits, so the type takes two units: 0x0913 becomes 0 and 0x0913.
        text += static_cast<char16_t>(field.GetType() >> 16);
        text += static_cast<char16_t>(field.GetType() & 0xFFFF);
        text += field.HasFlags(CContactInfo::kDefaultFlag) ? u'1' : u'0';
        // Lengths first, so no text can pass for another's separator.
        const std::u16string_view value = field.GetInfoString(), label = field.GetLabelName();
        // With the lengths, "ab" labelled "c" gives 2 and 1, while "a" labelled "bc" gives 1 and
        // 2, so the two keys differ.
        text += static_cast<char16_t>(value.size());
        text += value;
        text += static_cast<char16_t>(label.size());
        text += label;
        fields.push_back(std::move(text));
    }
    // Sorting makes the key independent of the order in which the fields are stored.
    std::sort(fields.begin(), fields.end());
    std::u16string key;
    for (const auto& field : fields)
        key += field;
    return key;
}

std::optional<std::vector<char>> photoBytes(const CPersonalInfo& contact)
{
    // No photo gives nullopt, while a photo whose file cannot be opened gives an empty vector, so
    // the two never compare as equal. The bytes are compared because the paths may differ for the
    // same picture.
    const int index = contact.FindContactIndex(kPhotoField, 0);
    if (index < 0)
        return std::nullopt;
    std::ifstream in(
        std::filesystem::path(compat::utf16ToUtf8(contact.GetContactInfo(index).GetInfoString())), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

bool samePhone(const CPersonalInfo& sent, const CPersonalInfo& phone)
{
    // The phone names a contact the PC sent in name parts itself.
    if (*sent.GetName() && std::u16string_view(sent.GetName()) != phone.GetName())
        return false;
    return photoBytes(sent) == photoBytes(phone);
}

} // namespace

CContactChange::CContactChange(int kind, ContactList* list, ContactList::iterator node)
    : m_nKind(kind)
    , m_pList(list)
    , m_node(node)
{ }

ChangeCounts BuildChangeList(
    ContactList& working, ContactList& phone, std::list<CContactChange>& changes, bool phoneListComplete)
{
    // The entries keep iterators into working or phone, so both lists must outlive the changes and
    // must not lose those contacts before the changes are used.
    changes.clear();
    ChangeCounts counts;
    std::unordered_map<DWORD, ContactList::iterator> phoneByHandle;
    phoneByHandle.reserve(phone.size());
    for (auto it = phone.begin(); it != phone.end(); ++it)
        phoneByHandle.try_emplace(it->GetHandle(), it); // the first of a handle wins
    for (auto it = working.begin(); it != working.end(); ++it) {
        if (it->GetFlag() == kFlagDeleted)
            continue;
        // A partial phone list proves nothing by a missing contact, so a handle alone counts as
        // being on the phone. Handle 7 missing from a complete list gives an add; missing from a
        // partial one, it gives a modify, and only if the contact was changed.
        const bool onPhone
            = phoneByHandle.contains(it->GetHandle()) || (!phoneListComplete && it->GetHandle() != kNoHandle);
        if (!onPhone) {
            changes.emplace_back(CContactChange::CHANGE_ADD, &working, it);
            ++counts.adds;
        } else if (it->GetFlag() & kFlagChanged) {
            changes.emplace_back(CContactChange::CHANGE_MODIFY, &working, it);
            ++counts.modifies;
        }
    }
    // A second pass puts the deletes after all adds and modifies.
    for (auto it = working.begin(); it != working.end(); ++it) {
        if (it->GetFlag() != kFlagDeleted)
            continue;
        const auto found = phoneByHandle.find(it->GetHandle());
        if (found != phoneByHandle.end()) {
            // The entry points to the phone's copy when there is one, and to the working contact
            // only when a partial list lacks it. With a complete list a missing contact is already
            // gone, and nothing is sent.
            changes.emplace_back(CContactChange::CHANGE_DELETE, &phone, found->second);
            ++counts.deletes;
        } else if (!phoneListComplete && it->GetHandle() != kNoHandle) {
            changes.emplace_back(CContactChange::CHANGE_DELETE, &working, it);
            ++counts.deletes;
        }
    }
    return counts;
}

int AdoptPhoneCopies(const ContactList& phone, ContactList& working)
{
    // Handles of deleted contacts are included, so the phone's copy of a contact deleted here is
    // not adopted by a new one with the same fields.
    std::unordered_set<DWORD> known;
    std::map<std::u16string, std::deque<CPersonalInfo*>> newOnPc;
    for (auto& contact : working) {
        known.insert(contact.GetHandle());
        // The name fix is taken out for the key, and again for samePhone, so that both comparisons
        // see the same form of the contact.
        if (contact.GetHandle() == kNoHandle && contact.GetFlag() != kFlagDeleted)
            newOnPc[fieldsKey(ContactStore::WithoutNameFix(contact))].push_back(&contact);
    }
    if (newOnPc.empty())
        return 0;
    int adopted = 0;
    for (const auto& copy : phone) {
        if (known.contains(copy.GetHandle()))
            continue;
        const auto found = newOnPc.find(fieldsKey(copy));
        if (found == newOnPc.end())
            continue;
        // Equal new contacts share one key and wait in list order. Each phone copy takes one of
        // them and removes it, so two copies are matched to two different contacts.
        auto& candidates = found->second;
        const auto match = std::find_if(candidates.begin(), candidates.end(),
            [&](const CPersonalInfo* pc) { return samePhone(ContactStore::WithoutNameFix(*pc), copy); });
        if (match == candidates.end())
            continue;
        (*match)->SetHandle(copy.GetHandle());
        (*match)->SetFlag(kFlagClean);
        // A later phone entry with the same handle is skipped from here on.
        known.insert(copy.GetHandle());
        candidates.erase(match);
        ++adopted;
    }
    return adopted;
}

void MergePhoneContacts(const ContactList& phone, ContactList& working)
{
    std::unordered_map<DWORD, ContactList::iterator> workingByHandle;
    workingByHandle.reserve(working.size());
    // The first contact of a handle wins, as in BuildChangeList.
    for (auto it = working.begin(); it != working.end(); ++it)
        workingByHandle.try_emplace(it->GetHandle(), it);
    for (const auto& contact : phone) {
        const auto found = workingByHandle.find(contact.GetHandle());
        if (found == workingByHandle.end()) {
            working.push_back(contact);
            // The new contact is registered too, so a repeated handle in the phone's list is not
            // appended twice. Contacts found with a flag other than clean are left alone, which
            // keeps edits and deletions not yet sent.
            workingByHandle.try_emplace(contact.GetHandle(), std::prev(working.end()));
        } else if (found->second->GetFlag() == kFlagClean) {
            *found->second = contact;
        }
    }
}

void RemoveContactsWithFlag(ContactList& list, DWORD flag)
{
    // The whole flag word must be equal; a contact with further bits set stays in the list.
    list.remove_if([flag](const CPersonalInfo& contact) { return contact.GetFlag() == flag; });
}

} // namespace rolodeck
