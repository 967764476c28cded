/*
 * Holds the value checks and contact field helpers that the editing dialogs share. A new photo
 * takes two steps: a thumbnail file is made first, and its path is then stored as the contact's
 * photo field.
 */
#include "modules/Rolodeck/editors/ContactEntryRules.h"

#include "compat/ui/CEdit.h"
#include "compat/win/TextCodec.h"
#include "modules/Rolodeck/store/ContactLists.h"
#include "modules/Rolodeck/store/ContactNames.h"
#include "modules/Rolodeck/store/ContactThumbnails.h"

#include <filesystem>
#include <system_error>

namespace rolodeck {

bool IsValidPhoneNumber(const CxString& text)
{
    if (text.IsEmpty())
        return false;
    const std::u16string_view value(static_cast<const char16_t*>(text), static_cast<std::size_t>(text.GetLength()));
    // Characters alone are not enough: "N;-" passes this loop and is refused by the digit check
    // after it.
    for (char16_t c : value) {
        if (kPhoneNumberChars.find(c) == std::u16string_view::npos)
            return false;
    }
    return HasDigit(text) != FALSE;
}

bool RemoveFields(CPersonalInfo& contact, CINFO_TYPE type)
{
    return contact.Del(type) > 0;
}

CxString FirstFieldText(const CPersonalInfo& contact, CINFO_TYPE type)
{
    const int index = contact.FindContactIndex(type);
    return index < 0 ? CxString() : CxString(contact.GetContactInfo(index).GetInfoString());
}

bool MakeContactThumbnail(const CxString& picture, CxString& thumbnail)
{
    CxString path;
    if (!ContactThumbnails::MakeThumbnailPath(path))
        return false;
    // The caller's thumbnail path is assigned only after this succeeds, so a failure leaves it as
    // it was.
    if (!ContactThumbnails::MakeThumbnail(picture, path, ContactThumbnails::kSize, ContactThumbnails::kSize)) {
        // The name was claimed with an empty file; it must not stay behind.
        std::error_code ec;
        // The error code overload does not throw when the file cannot be removed.
        std::filesystem::remove(std::filesystem::path(compat::utf16ToUtf8(static_cast<const char16_t*>(path))), ec);
        return false;
    }
    thumbnail = path;
    return true;
}

void SetContactPhoto(CPersonalInfo& contact, const CxString& thumbnail)
{
    // Deleting first matters, since adding alone would leave the old photo beside the new one.
    contact.Del(kPhotoField);
    contact.Add(kPhotoField, thumbnail, nullptr, 0, 0);
    contact.SetFlag(kFlagChangedPhoto);
}

void ShowWholeText(CWnd& window, const char16_t* text)
{
    // The cast is unchecked, so the window passed in must really be a CEdit.
    auto& edit = static_cast<CEdit&>(window);
    const auto length = static_cast<UINT>(std::u16string_view(text ? text : u"").size());
    // A limit of 0 is taken as no limit and left alone. Otherwise 60 characters in a box of 40
    // raise the limit to 60, before the text is set.
    if (edit.GetLimitText() != 0 && length > edit.GetLimitText())
        edit.SetLimitText(length);
    edit.SetWindowText(text ? text : u"");
}

} // namespace rolodeck
