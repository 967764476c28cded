// How every window of the module writes a contact: its name under the name
// order, the phone shown under it, its account and group line; and the
// module's two small settings (name order, agent edit mode) in section
// "Contact" of the GUI registry key. Host UI thread only.
#pragma once

#include "modules/Rolodeck/ContactLists.h"
#include "sdk/CxString.h"
#include <QDate>

#include <string>

namespace rolodeck {

int ReadContactSetting(const char16_t* value, int defaultValue);
void WriteContactSetting(const char16_t* value, int number);

} // namespace rolodeck

int GetNameOrder();
void SetNameOrder(int order);
CxString GetContactDisplayName(const CPersonalInfo& contact);
CxString GetContactShownPhone(const CPersonalInfo& contact);
// mode 1: "( Account : <account> )", 2: the account, 3: the groups, other:
// "( <account> <groups> )".
CxString GetContactAccountGroupText(
    const CPersonalInfo* contact, const rolodeck::AccountList& accounts, const rolodeck::GroupList& groups, int mode);
CxString CleanGroupName(const CxString& name);
// The field's date as the user's locale writes dates; FALSE (outputs left
// alone) when the value is not a date.
BOOL FormatEventDate(const CContactInfo& field, CxString& text, QDate* date = nullptr);
void GetAgentEditMode(int& mode);
// The first character as a one-letter text in a shared buffer; null for an
// empty text.
const char16_t* GetFirstLetter(const CxString& text);
BOOL HasDigit(const CxString& text);
BOOL IsValidEmail(const CxString& text);
