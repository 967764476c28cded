// Runs the contact editor on a copy of a contact: the basic editor in mode
// 0, the full one in mode 1 (with the accounts and groups). The held
// contact is copied into the dialog before it runs and back after it,
// whatever the result. A plain object on the caller's stack; host UI thread
// only.
#pragma once

#include "rolodeck_export.h"

#include "modules/Rolodeck/store/ContactLists.h"

class ROLODECK_EXPORT CContactEditLauncher
{
public:
    void SetMode(int mode) { m_nMode = mode; }
    void SetAccounts(const rolodeck::AccountList* accounts) { m_pAccounts = accounts; }
    void SetGroups(const rolodeck::GroupList* groups) { m_pGroups = groups; }
    void SetContact(const CPersonalInfo& contact) { m_contact = contact; }
    CPersonalInfo& GetContact() { return m_contact; }

    // The dialog's result; 2 (IDCANCEL) for a mode other than 0 and 1.
    int Run();

private:
    CPersonalInfo m_contact;
    int m_nMode = 1;
    const rolodeck::AccountList* m_pAccounts = nullptr;
    const rolodeck::GroupList* m_pGroups = nullptr;
};
