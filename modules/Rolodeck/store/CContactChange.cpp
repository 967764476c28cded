#include "modules/Rolodeck/store/CContactChange.h"

#include <unordered_map>

namespace rolodeck {

CContactChange::CContactChange(int kind, ContactList* list, ContactList::iterator node)
    : m_nKind(kind)
    , m_pList(list)
    , m_node(node)
{ }

ChangeCounts BuildChangeList(
    ContactList& working, ContactList& phone, std::list<CContactChange>& changes, bool phoneListComplete)
{
    changes.clear();
    ChangeCounts counts;
    std::unordered_map<DWORD, ContactList::iterator> phoneByHandle;
    phoneByHandle.reserve(phone.size());
    for (auto it = phone.begin(); it != phone.end(); ++it)
        phoneByHandle.try_emplace(it->GetHandle(), it); // the first of a handle wins
    for (auto it = working.begin(); it != working.end(); ++it) {
        if (it->GetFlag() == kFlagDeleted)
            continue;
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
    for (auto it = working.begin(); it != working.end(); ++it) {
        if (it->GetFlag() != kFlagDeleted)
            continue;
        const auto found = phoneByHandle.find(it->GetHandle());
        if (found != phoneByHandle.end()) {
            changes.emplace_back(CContactChange::CHANGE_DELETE, &phone, found->second);
            ++counts.deletes;
        } else if (!phoneListComplete && it->GetHandle() != kNoHandle) {
            changes.emplace_back(CContactChange::CHANGE_DELETE, &working, it);
            ++counts.deletes;
        }
    }
    return counts;
}

void MergePhoneContacts(const ContactList& phone, ContactList& working)
{
    std::unordered_map<DWORD, ContactList::iterator> workingByHandle;
    workingByHandle.reserve(working.size());
    for (auto it = working.begin(); it != working.end(); ++it)
        workingByHandle.try_emplace(it->GetHandle(), it);
    for (const auto& contact : phone) {
        const auto found = workingByHandle.find(contact.GetHandle());
        if (found == workingByHandle.end()) {
            working.push_back(contact);
            workingByHandle.try_emplace(contact.GetHandle(), std::prev(working.end()));
        } else if (found->second->GetFlag() == kFlagClean) {
            *found->second = contact;
        }
    }
}

void RemoveContactsWithFlag(ContactList& list, DWORD flag)
{
    list.remove_if([flag](const CPersonalInfo& contact) { return contact.GetFlag() == flag; });
}

} // namespace rolodeck
