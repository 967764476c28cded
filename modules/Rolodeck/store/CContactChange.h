// One pending change of an update (add, modify or delete), pointing at the
// contact's node in its list rather than copying it, so a handle set through
// the change lands in the list itself; and the diff that builds the pending
// list from the working list and the phone snapshot. Pure but for the
// pictures AdoptPhoneCopies reads; one thread.
#pragma once

#include "rolodeck_export.h"

#include "modules/Rolodeck/store/ContactLists.h"

#include <list>

namespace rolodeck {

class ROLODECK_EXPORT CContactChange
{
public:
    enum Kind : int { CHANGE_ADD = 1, CHANGE_MODIFY = 2, CHANGE_DELETE = 3 };

    CContactChange(int kind, ContactList* list, ContactList::iterator node);
    virtual ~CContactChange() = default;

    int GetKind() const { return m_nKind; }
    CPersonalInfo& GetContact() const { return *m_node; }
    ContactList* GetList() const { return m_pList; }
    void SetHandle(DWORD handle) { m_node->SetHandle(handle); }

private:
    int m_nKind;
    ContactList* m_pList;
    ContactList::iterator m_node;
};

struct ChangeCounts
{
    int adds = 0;
    int modifies = 0;
    int deletes = 0;
};

// Adds and modifies in working-list order, then deletes. Linear in the two
// lists (the phone snapshot is indexed by handle once). A snapshot that is
// not complete (the download skipped contacts it could not read) cannot
// tell a contact the phone lost: a working contact with a phone handle is
// then taken to be on the phone, modified or deleted there but never added
// again; a deleted one's change refers to its working-list node.
ROLODECK_EXPORT ChangeCounts BuildChangeList(
    ContactList& working, ContactList& phone, std::list<CContactChange>& changes, bool phoneListComplete = true);

// Before the merge: a new PC contact (no handle yet) whose add reached the
// phone while the answer never reached the PC (the link went, the read-back
// was lost) is on the phone as a contact the PC does not know. Such a phone
// contact that holds exactly what a new PC contact would send (its name when
// the PC gives one, every other field with its label and default mark, the
// same picture) gives that PC contact its handle and a clean flag, so the
// merge takes the phone's copy instead of both staying and the update adding
// the contact again. Each contact is matched once. Returns how many were.
ROLODECK_EXPORT int AdoptPhoneCopies(const ContactList& phone, ContactList& working);

// The phone snapshot into the working list: a clean working contact with the
// same handle is overwritten, a changed or deleted one kept, an unknown phone
// contact appended. Working contacts the phone no longer has stay.
ROLODECK_EXPORT void MergePhoneContacts(const ContactList& phone, ContactList& working);

// Removes every contact whose flag word is exactly flag.
ROLODECK_EXPORT void RemoveContactsWithFlag(ContactList& list, DWORD flag);

} // namespace rolodeck
