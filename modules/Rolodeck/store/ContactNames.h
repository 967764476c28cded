// How every window of the module writes a contact: its name under the name
// order, the phone shown under it, its account and group line; and the
// module's two small settings (name order, agent edit mode) in section
// "Contact" of the GUI registry key. Host UI thread only.
#pragma once

#include "rolodeck_export.h"

#include "modules/Rolodeck/store/ContactLists.h"
#include "sdk/CxString.h"
#include <QDate>

#include <string>

namespace rolodeck {

ROLODECK_EXPORT int ReadContactSetting(const char16_t* value, int defaultValue);
// False when the settings could not be written.
ROLODECK_EXPORT bool WriteContactSetting(const char16_t* value, int number);

} // namespace rolodeck

ROLODECK_EXPORT int GetNameOrder();
ROLODECK_EXPORT void SetNameOrder(int order);
ROLODECK_EXPORT CxString GetContactDisplayName(const CPersonalInfo& contact);
// The same under a name order the caller read once (a list composing many
// names reads the setting once, not per name).
ROLODECK_EXPORT CxString GetContactDisplayName(const CPersonalInfo& contact, int order);
ROLODECK_EXPORT CxString GetContactShownPhone(const CPersonalInfo& contact);
// mode 1: "( Account : <account> )", 2: the account, 3: the groups, other:
// "( <account> <groups> )".
ROLODECK_EXPORT CxString GetContactAccountGroupText(
    const CPersonalInfo* contact, const rolodeck::AccountList& accounts, const rolodeck::GroupList& groups, int mode);
ROLODECK_EXPORT CxString CleanGroupName(const CxString& name);
// The field's date as the user's locale writes dates; FALSE (outputs left
// alone) when the value is not a date.
ROLODECK_EXPORT BOOL FormatEventDate(const CContactInfo& field, CxString& text, QDate* date = nullptr);
ROLODECK_EXPORT void GetAgentEditMode(int& mode);
// The first character as a one-letter text in a shared buffer; null for an
// empty text.
ROLODECK_EXPORT const char16_t* GetFirstLetter(const CxString& text);
ROLODECK_EXPORT BOOL HasDigit(const CxString& text);
ROLODECK_EXPORT BOOL IsValidEmail(const CxString& text);
