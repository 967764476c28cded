// Contact photos on the PC: small JPEG files in the thumbnail folder, one
// per contact, and the photos of downloaded phone contacts in a subfolder
// named after the phone. Names are never reused and every path stays inside
// the thumbnail folder. GUI thread (QImage).
#pragma once

#include "rolodeck_export.h"

#include "modules/Rolodeck/store/ContactLists.h"
#include "sdk/CxString.h"

#include <filesystem>
#include <string>

namespace rolodeck {

class ROLODECK_EXPORT ContactThumbnails
{
public:
    static constexpr int kSize = 128;
    static constexpr int kQuality = 70;

    // <application data>/Contacts/Thumb.
    static std::filesystem::path ThumbFolder();
    // A folder name for the phone's identity: kept when it is 1 to 64 safe
    // characters (letters, digits, "-", "_", "." not first); anything else
    // becomes "id-" and the MD5 of its UTF-8 bytes in hex.
    static std::string SafeFolderName(std::u16string_view identity);

    // A new file name from the local time, made unique by a suffix when a
    // file of that name exists; the empty file is created to claim the name.
    static BOOL MakeThumbnailPath(CxString& path);
    // Scales source into width by height (proportions kept) and saves it as
    // JPEG (quality 70) at destination. FALSE when the source is not a
    // picture or the save failed (no file is left then).
    static BOOL MakeThumbnail(const CxString& source, const CxString& destination, int width, int height);

    // After a download: each photo copied to <thumb>/<phone>/<handle>.jpg;
    // a photo that cannot be copied is dropped from its contact.
    static void CopyPhoneThumbnails(ContactList& phone, std::u16string_view phoneIdentity);
    // An imported contact's photo field: kept only when it names a regular
    // picture file, which becomes a fresh thumbnail in the thumbnail folder;
    // otherwise the photo field is removed. True when a photo was kept.
    static bool AdoptImportedPhoto(CPersonalInfo& contact);
};

} // namespace rolodeck
