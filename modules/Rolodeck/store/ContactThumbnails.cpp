/*
 * Gives contacts picture files of the program's own and points kPhotoField at them. A phone's
 * photos are copied byte for byte under names made from contact handles; an imported photo is
 * decoded, scaled and saved as JPEG under a name made from the local time. On import,
 * MakeThumbnailPath first creates the file that reserves the name, then MakeThumbnail writes the
 * picture over it. On either path, a contact whose picture cannot be taken over loses the field
 * instead of keeping the old path.
 */
#include "modules/Rolodeck/store/ContactThumbnails.h"

#include "compat/win/ContainedFiles.h"
#include "compat/win/HostClock.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "sdk/Md5.h"

#include <QImage>
#include <QImageReader>
#include <QString>

namespace fs = std::filesystem;

namespace rolodeck {

namespace {

fs::path toPath(const char16_t* text)
{
    return fs::path(compat::utf16ToUtf8(text ? text : u""));
}

CxString fromPath(const fs::path& path)
{
    return CxString(compat::utf8ToUtf16(path.string()).c_str());
}

QString toQ(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

bool isSafeChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_'
        || c == u'.';
}

// Only regular files (a link is not followed) that decode as a picture.
bool loadPicture(const fs::path& path, QImage& image)
{
    std::error_code ec;
    // A missing path fails here too: with ec given, the status call reports it as a file type and
    // does not throw.
    if (!fs::is_regular_file(fs::symlink_status(path, ec)))
        return false;
    QImageReader reader(toQ(path));
    // Applies the orientation stored in the picture's metadata to the pixels.
    reader.setAutoTransform(true);
    image = reader.read();
    return !image.isNull();
}

void replacePhoto(CPersonalInfo& contact, const CxString& path, DWORD dataId)
{
    // Del drops the field's text and data id, so callers take what they need from it beforehand.
    contact.Del(kPhotoField);
    contact.Add(kPhotoField, path, nullptr, dataId, 0);
}

} // namespace

fs::path ContactThumbnails::ThumbFolder()
{
    return compat::dataFolder() / "Contacts" / "Thumb";
}

std::string ContactThumbnails::SafeFolderName(std::u16string_view identity)
{
    // Refusing a leading dot also rules out "." and "..", which would lead out of the thumbnail
    // folder.
    bool safe = !identity.empty() && identity.size() <= 64 && identity.front() != u'.';
    for (char16_t c : identity)
        safe = safe && isSafeChar(c);
    if (safe)
        return compat::utf16ToUtf8(identity);
    // Anything else, such as "a/b", becomes "id-" plus 32 hex digits of its MD5, so the same
    // identity finds the same folder again.
    const std::string bytes = compat::utf16ToUtf8(identity);
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
    BYTE digest[16];
    MD5Final(digest, &context);
    static const char kHex[] = "0123456789abcdef";
    std::string name = "id-";
    for (BYTE b : digest) {
        name += kHex[b >> 4];
        name += kHex[b & 15];
    }
    return name;
}

BOOL ContactThumbnails::MakeThumbnailPath(CxString& path)
{
    const fs::path folder = ThumbFolder();
    std::error_code ec;
    // The folder is not created here; without it no name is given out.
    if (!fs::is_directory(folder, ec))
        return FALSE;
    compat::CalendarTime local;
    if (!compat::localNow(local))
        return FALSE;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", local.year, local.month, local.day, local.hour,
        local.minute, local.second);
    // Two thumbnails in one second must not share a file: the second would
    // replace the first contact's picture.
    for (int n = 0; n < 10000; ++n) {
        // The first try has no suffix, later ones run from "-1" to "-9999".
        const std::string name = std::string(stamp) + (n ? "-" + std::to_string(n) : std::string()) + ".jpg";
        if (compat::createNewFile(folder / name)) {
            path = fromPath(folder / name);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL ContactThumbnails::MakeThumbnail(const CxString& source, const CxString& destination, int width, int height)
{
    QImage picture;
    if (!loadPicture(toPath(source), picture))
        return FALSE;
    // Fits the picture inside the box: 400x200 into 100x100 gives 100x50. Smaller pictures are
    // enlarged.
    const QImage scaled = picture.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        return FALSE;
    const fs::path target = toPath(destination);
    // JPEG has no alpha channel, hence RGB888. A failed save leaves no partial file behind.
    if (!scaled.convertToFormat(QImage::Format_RGB888).save(toQ(target), "JPEG", kQuality)) {
        std::error_code ec;
        fs::remove(target, ec);
        return FALSE;
    }
    return TRUE;
}

void ContactThumbnails::CopyPhoneThumbnails(ContactList& phone, std::u16string_view phoneIdentity)
{
    fs::path folder = ThumbFolder();
    // Files are named by handle alone, so the folder per phone keeps equal handles on two phones
    // apart.
    if (!phoneIdentity.empty())
        folder /= SafeFolderName(phoneIdentity);
    // If this fails, the loop still runs and removes every photo field it finds.
    const bool folderReady = compat::ensurePrivateFolder(folder);
    for (auto& contact : phone) {
        const int index = contact.FindContactIndex(kPhotoField);
        if (index < 0)
            continue;
        const fs::path source = toPath(contact.GetContactInfo(index).GetInfoString());
        // The copy is the same photo on the phone: its field keeps the
        // phone's data id, as every other downloaded field does.
        const DWORD dataId = contact.GetContactInfo(index).GetDataId();
        char name[16];
        // Handle 0x1A gives "0000001a.jpg"; a later copy for that handle overwrites it.
        std::snprintf(name, sizeof name, "%08x.jpg", static_cast<unsigned>(contact.GetHandle()));
        const fs::path target = folder / name;
        std::error_code copyError;
        if (folderReady && fs::is_regular_file(fs::symlink_status(source, copyError))
            && fs::copy_file(source, target, fs::copy_options::overwrite_existing, copyError))
            replacePhoto(contact, fromPath(target), dataId);
        else
            contact.Del(kPhotoField);
    }
}

bool ContactThumbnails::AdoptImportedPhoto(CPersonalInfo& contact)
{
    const int index = contact.FindContactIndex(kPhotoField);
    if (index < 0)
        return false;
    const CxString source(contact.GetContactInfo(index).GetInfoString());
    CxString path;
    if (MakeThumbnailPath(path)) {
        if (MakeThumbnail(source, path, kSize, kSize)) {
            replacePhoto(contact, path, 0);
            return true;
        }
        // MakeThumbnail can fail before touching the destination, so the reserved file is removed
        // here.
        std::error_code ec;
        fs::remove(toPath(path), ec);
    }
    contact.Del(kPhotoField);
    return false;
}

} // namespace rolodeck
