/*
 * Builds the markup of the tip shown for a handset folder and the texts for its storage space.
 * FolderTipText picks one of three forms: the phone's name when no folder can be described, a
 * single "*.*" line for a folder that takes any type, or a list drawn from the type mask and the
 * extra extensions. StorageSpaceTexts supplies the space lines from the storage level above the
 * folder, and FormatByteCount scales their numbers.
 */
#include "modules/Dossola/handset/FolderTips.h"

#include "compat/commonry/Commonry.h"
#include "dossola_ids.h"
#include "modules/Dossola/handset/FileTypes.h"
#include "modules/Dossola/handset/MessageText.h"
#include "modules/Dossola/handset/UploadChecks.h"

#include <cstdio>
#include <filesystem>

namespace dossola {

namespace {

// Bounds the climb through parent pointers, so a ring among them could not hang the tip.
constexpr int kTipMaxLevels = 1024;

std::u16string twoDecimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string spaceText(UINT id, std::int64_t bytes, bool firstPart)
{
    std::u16string unit;
    double value = 0;
    if (!FormatByteCount(bytes, unit, value))
        return {};
    std::u16string format = LoadText(id);
    // The first part ends with the first closing bracket; whatever the loaded text holds after it
    // is cut off before the values go in.
    if (firstPart)
        format = format.substr(0, format.find(u')') + 1);
    return FormatText(format, {twoDecimals(value), unit});
}

} // namespace

std::u16string EscapeTipText(std::u16string_view text)
{
    std::u16string out;
    // Characters are read from the input and written to a second string, so the "&" of a fresh
    // entity is not escaped again.
    for (char16_t c : text) {
        if (c == u'<')
            out += u"&lt;";
        else if (c == u'>')
            out += u"&gt;";
        else if (c == u'&')
            out += u"&amp;";
        else
            out += c;
    }
    return out;
}

bool FormatByteCount(std::int64_t count, std::u16string& unit, double& value)
{
    if (count < 0)
        return false;
    // 1536 bytes give 1.5 KB. The steps up need more than 1024, so exactly 1048576 bytes stay 1024
    // KB while 1572864 bytes become 1.5 MB.
    value = double(count) / 1024.0;
    unit = u"KB";
    if (value > 1024) {
        value /= 1024;
        unit = u"MB";
    }
    if (value > 1024) {
        value /= 1024;
        unit = u"GB";
    }
    return true;
}

void StorageSpaceTexts(std::u16string& total, std::u16string& free, const CHandSetFolder* folder)
{
    total.clear();
    free.clear();
    if (!folder)
        return;
    // Stops at the folder whose parent is the root, since that level stands for the storage: from
    // root > Card > Music > Old it ends at Card.
    for (int step = 0; step < kTipMaxLevels && folder->parent && folder->parent->parent; ++step)
        folder = folder->parent;
    const std::uint32_t flags = g_cap.dwFmgrFlags;
    if (flags & 0x08) {
        const auto bytes = std::int64_t(folder->obj.dwDiskSpace);
        if (bytes < 0)
            return;
        total = spaceText(dossola::ids::kTipTotal, bytes, true);
    }
    if (flags & 0x10) {
        const auto bytes = std::int64_t(folder->obj.dwDiskFreeSpace);
        if (bytes < 0)
            return;
        free = spaceText(dossola::ids::kTipFree, bytes, false);
    }
    // The handle is a PC path here, so the file system is asked and its figures replace those set
    // above. On an error the earlier texts stay.
    if (folder->obj.dwDirModule == kModulePcFile || folder->obj.dwDirModule == kModulePcFolder) {
        std::error_code ec;
        const auto space = std::filesystem::space(std::filesystem::path(folder->obj.hHandle), ec);
        if (!ec) {
            total = spaceText(dossola::ids::kTipTotal, std::int64_t(space.capacity), true);
            free = spaceText(dossola::ids::kTipFree, std::int64_t(space.available), false);
        }
    }
}

std::u16string FolderTipText(const FolderTipInput& in)
{
    if (!in.ready || !in.folder)
        return FormatText(u"<ct=0xFF0000><al_c><b>%s</b>", {EscapeTipText(in.phoneName)});
    const CHandSetFolder& folder = *in.folder;
    const bool readOnly = !(folder.obj.dwPermission & kPermReceive);
    bool marked = readOnly;
    // On these models the download-only note is limited to folders whose parent has an empty
    // handle; deeper read-only folders go without it.
    for (const char16_t* model : {u"NOKIA_6101", u"NOKIA_6020", u"NOKIA_6021", u"NOKIA_6230", u"NOKIA_8800"})
        if (in.model == model)
            marked = readOnly && folder.parent && folder.parent->obj.hHandle.empty();
    std::u16string title = LoadText(dossola::ids::kTipTitle);
    if (marked)
        title = FormatText(u"%s (%s)", {EscapeTipText(in.itemText), LoadText(dossola::ids::kTipDownloadOnly)});
    // The frame passes through FormatText and therefore doubles its percent sign; the rule is
    // appended as it is and has a single one.
    const std::u16string frame = u"<ct=0xFF0000><al_l><b> %s     </b><br><ct=0x008000><hr=100%%><br><cti=17><al_l>%s";
    const std::u16string rule = u"<ct=0x008000><hr=100%>";
    const auto spaceLine
        = [](const std::u16string& text) { return FormatText(u"<al_l><br><ct=0x008000><al_l><b>%s</b>", {text}); };
    std::u16string total, free;
    // With every type allowed there is nothing to list, so one line with the general size limit
    // stands for them all.
    if (folder.obj.dwAllowFilType == kAnyFileType && !readOnly) {
        StorageSpaceTexts(total, free, &folder);
        std::u16string tip = FormatText(frame,
                                 {title,
                                     FormatText(u"<ct=0x8F8F8F><al_l><b>*.%s<tt>(%d)(KB)</b><ct=0x008000>",
                                         {u"*", in.maxFileSize / 1024})
                                         + u"<br>"})
            + rule;
        for (const auto& text : {total, free})
            if (!text.empty())
                tip += spaceLine(text);
        return tip;
    }
    if (folder.obj.dwAllowFilType == 0 && folder.obj.allowedFiles.empty())
        return {};
    const auto sizeOf = [&](const std::u16string& ext) -> std::optional<std::int64_t> {
        // The size is read as signed, so a stored 0xFFFFFFFF becomes -1, which the callers take as
        // a sign to print no size.
        for (const FMGR_FILETYPE_CAP& record : in.fileTypes)
            if (UpperAscii(TypeRecordName(record)) == ext)
                return std::int64_t(std::int32_t(record.dwMaxULsize));
        return std::nullopt;
    };
    const auto line = [](const std::u16string& ext, std::int64_t size, bool withSize) {
        if (!withSize)
            return FormatText(u"<ct=0x8F8F8F><al_l><b>*.%s</b><ct=0x008000>", {EscapeTipText(ext)}) + u"<br>";
        return FormatText(u"<ct=0x8F8F8F><al_l><b>*.%s<tt>(%d)(KB)</b><ct=0x008000>", {EscapeTipText(ext), size / 1024})
            + u"<br>";
    };
    std::u16string list;
    // A copy, because NextTypeExtension clears the bits it returns and the folder must keep its
    // mask.
    std::uint64_t mask = folder.obj.dwAllowFilType;
    for (std::u16string ext = NextTypeExtension(mask); !ext.empty(); ext = NextTypeExtension(mask)) {
        const std::int64_t size = sizeOf(ext).value_or(0);
        list += line(ext, size, !marked && size != -1);
    }
    for (const std::u16string& extra : folder.obj.allowedFiles) {
        const std::u16string ext = UpperAscii(extra);
        // An extra extension without a size record, or with one below 1 other than -1, shows the
        // general limit; a type from the mask without a record shows 0.
        std::int64_t size = sizeOf(ext).value_or(std::int64_t(in.maxFileSize));
        if (size < 1 && size != -1)
            size = in.maxFileSize;
        list += line(ext, size, size != -1);
    }
    // Nothing can be sent to a read-only folder, so its tip keeps the title and drops the types.
    if (readOnly)
        list.clear();
    std::u16string tip = FormatText(frame, {title, list});
    if (folder.listed)
        StorageSpaceTexts(total, free, &folder);
    if (!readOnly)
        tip += rule;
    for (const auto& text : {total, free})
        if (!text.empty())
            tip += spaceLine(text);
    return tip;
}

} // namespace dossola
