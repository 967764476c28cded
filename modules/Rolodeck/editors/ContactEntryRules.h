// The checks the field dialogs make before they accept a value, and the
// field-list helpers the editors share. Pure functions; any thread.
#pragma once

#include "rolodeck_export.h"

#include "compat/ui/CWnd.h"
#include "datamodel/CPersonalInfo.h"
#include "sdk/CxString.h"

#include <string_view>

namespace rolodeck {

// The characters a phone number may hold.
inline constexpr std::u16string_view kPhoneNumberChars = u"+1234567890,.*#N()\\;- /";

// Not empty, only phone number characters, at least one digit.
ROLODECK_EXPORT bool IsValidPhoneNumber(const CxString& text);

// Removes every field of that type; true when one was there.
ROLODECK_EXPORT bool RemoveFields(CPersonalInfo& contact, CINFO_TYPE type);

// The value of the contact's first field of that type, empty when none.
ROLODECK_EXPORT CxString FirstFieldText(const CPersonalInfo& contact, CINFO_TYPE type);

// Makes a 128 by 128 thumbnail of the picture under a new name: true with
// its path; false (and no file left) when the picture cannot be read.
ROLODECK_EXPORT bool MakeContactThumbnail(const CxString& picture, CxString& thumbnail);

// Replaces every photo of the contact with the thumbnail; flag word 0x41.
ROLODECK_EXPORT void SetContactPhoto(CPersonalInfo& contact, const CxString& thumbnail);

// Puts text into an edit box whole even when it is longer than the box
// takes (a value from the phone): the limit grows to fit, so the check on
// OK reports it instead of the box cutting it unseen.
ROLODECK_EXPORT void ShowWholeText(CWnd& edit, const char16_t* text);

} // namespace rolodeck
