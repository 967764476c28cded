/*
 * Checks names, sizes and files against the limits the connected phone reports, and builds the
 * extra data that goes with an upload. CheckUploadNames chains the single checks for a list of PC
 * files and stops at the first one that fails. The pane's rows and current folder come from the
 * public state member, so it must be filled before the checks that read it. Result senses differ:
 * CheckHandsetName returns true for a refusal, the single checks return 1 for "go on", and
 * CheckUploadNames returns 0 when every name passed.
 */
#include "modules/Dossola/handset/UploadChecks.h"

#include "compat/commonry/Commonry.h"
#include "compat/glyphcode/Gsm7Bit.h"
#include "compat/pixmill/CPixmill.h"
#include "dossola_ids.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/handset/FileTypes.h"
#include "modules/Dossola/handset/MessageText.h"
#include "modules/Zipkit/ZipReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace dossola {

namespace {

// Bit of dwFmgrFlags: free space is compared and shown only when the phone sets it.
constexpr std::uint32_t kUploadFreeSpaceKnown = 0x10;
// Bounds the walks over ancestors, so that a parent chain that closes on itself still ends.
constexpr int kMaxAncestors = 1024;
// Counted in bytes of two-byte characters: at most 16384 characters of JAD text.
constexpr std::size_t kMaxJadBytes = 32768;
constexpr std::size_t kManifestLine = 1023;
// A manifest is a few lines; reading stops here whatever the archive says.
constexpr std::size_t kMaxManifestBytes = 1 << 20;

// The records keep limits in unsigned fields: 0xFFFFFFFF comes back as -1, which the callers take
// as "no limit", while 64 stays 64. The 64-bit result lets lengths be compared as signed numbers.
std::int64_t signedLimit(std::uint32_t value)
{
    return std::int32_t(value);
}

const char16_t* const kPictureTypes = u"jpg,jpeg,bmp,gif,png,ico,tif,tiff,tga,pcx,wbm,wbmp";
const char16_t* const kVideoTypes = u"avi,mpg,mpeg,dat,3gp,wmv";

// Compares whole items, ignoring case: with "jpg,jpeg" the extension "jp" is not found. Empty
// items are passed over, so an empty extension matches nothing.
bool inList(std::u16string_view list, std::u16string_view ext)
{
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = list.find(u',', start);
        const std::u16string_view item
            = list.substr(start, comma == std::u16string_view::npos ? list.npos : comma - start);
        if (!item.empty() && EqualNoCase(item, ext))
            return true;
        if (comma == std::u16string_view::npos)
            break;
        start = comma + 1;
    }
    return false;
}

} // namespace

std::u16string TypeRecordName(const FMGR_FILETYPE_CAP& record)
{
    // The search is bounded by the array, so a name that fills szExtName without a NUL is taken
    // whole.
    const char16_t* end = std::find(std::begin(record.szExtName), std::end(record.szExtName), u'\0');
    return std::u16string(record.szExtName, end);
}

// The list is created before it is filled, so a phone that reports no records also counts as
// loaded and is not asked again. A record that cannot be read is skipped, the later ones are still
// tried.
const std::vector<FMGR_FILETYPE_CAP>& UploadChecks::GetFileTypeCaps()
{
    if (!m_fileTypeCaps) {
        m_fileTypeCaps.emplace();
        const ME_CAPABILITY cap = g_cap;
        const int count = cap.GetFmgrFileAttrCount();
        for (int i = 0; i < count; ++i) {
            FMGR_FILETYPE_CAP record{};
            if (cap.GetFmgrFileAttr(i, &record))
                m_fileTypeCaps->push_back(record);
        }
    }
    return *m_fileTypeCaps;
}

// An exact match wins even when a "*" record stands before it, because "*" is only remembered
// while the search goes on. An empty name or "NULL" ends the table. firstIsNull lets the caller
// tell a table that begins with "NULL" from one that merely lacks the type.
std::optional<FMGR_FILETYPE_CAP> UploadChecks::typeRecord(const std::u16string& ext, bool* firstIsNull)
{
    std::optional<FMGR_FILETYPE_CAP> star;
    const auto& table = GetFileTypeCaps();
    if (firstIsNull)
        *firstIsNull = !table.empty() && TypeRecordName(table.front()) == u"NULL";
    for (const FMGR_FILETYPE_CAP& record : table) {
        const std::u16string name = TypeRecordName(record);
        if (name.empty() || name == u"NULL")
            break;
        if (UpperAscii(name) == ext)
            return record;
        if (name == u"*")
            star = record;
    }
    return star;
}

// Chooses between the two length limits of a type record. Two models go by the GSM 7-bit alphabet,
// the rest by HasWideChar; the general name limits elsewhere use HasWideChar for every model.
bool UploadChecks::countsAsNarrow(const std::u16string& name) const
{
    if (Check_TL_ModelName(u"SAMSUNG_X100") || Check_TL_ModelName(u"SAMSUNG_E700"))
        return IsGsm7BitAlphabet(name.c_str()) != 0;
    return !HasWideChar(name);
}

// The tests run in order and the first that fails shows its message and ends the check. File
// renames are decided entirely inside their own branch; new and renamed folders go on to the
// sibling and path tests below it.
bool UploadChecks::CheckHandsetName(const NameEdit& edit, const std::u16string& name)
{
    const ME_CAPABILITY cap = g_cap;
    if (name.empty()) {
        ShowString(dossola::ids::kFileRenameFailed, MB_OK | MB_ICONEXCLAMATION);
        return true;
    }
    // A wide limit of 0 means the phone takes no wide characters at all, so the answer is a
    // message about characters, not about length.
    if (cap.nMaxFileNameWLen == 0 && HasWideChar(name)) {
        ShowString(dossola::ids::kInvalidCharsWide, MB_OK | MB_ICONERROR);
        return true;
    }
    // A new folder may keep the text its edit began with; for a rename the same text means there
    // is nothing to do.
    if (edit.kind != NameEdit::Kind::NewFolder && name == edit.oldName)
        return true;
    if (edit.kind == NameEdit::Kind::FileRename) {
        if (!CheckTypeNameLength(name))
            return true;
        const bool narrow = !HasWideChar(name);
        // A negative limit switches the test off. With a limit of 40, a name of 40 characters
        // passes and one of 41 is refused.
        const std::int64_t limit = signedLimit(narrow ? cap.nMaxFileNameCLen : cap.nMaxFileNameWLen);
        if (limit >= 0 && std::int64_t(name.size()) > limit) {
            ShowText(FormatString(dossola::ids::kNameTooLong, {limit}), MB_OK | MB_ICONEXCLAMATION,
                dossola::ids::kNameTooLong);
            return true;
        }
        // Only the first row with the edited name is left out, so a second row of the same text
        // still clashes. Leaving it out also lets a file change just its case, "a.txt" to "A.txt",
        // though the comparison ignores case.
        bool skippedSelf = false;
        for (const std::u16string& row : state.rowNames) {
            if (!skippedSelf && row == edit.editedRowName) {
                skippedSelf = true;
                continue;
            }
            if (EqualNoCase(row, name)) {
                ShowString(dossola::ids::kFileRenameFailed, MB_OK | MB_ICONEXCLAMATION);
                return true;
            }
        }
        if (HasInvalidNameChar(name) || !IsOneComponent(name)) {
            ShowString(dossola::ids::kInvalidChars, MB_OK | MB_ICONEXCLAMATION);
            return true;
        }
        return false;
    }
    for (const std::u16string& sibling : edit.siblingNames) {
        if (EqualNoCase(sibling, name)) {
            ShowString(dossola::ids::kNewFolderFailed, MB_OK | MB_ICONEXCLAMATION);
            return true;
        }
    }
    if (HasInvalidNameChar(name) || !IsOneComponent(name)) {
        ShowString(dossola::ids::kInvalidChars, MB_OK | MB_ICONEXCLAMATION);
        return true;
    }
    // The path grows from the nearest ancestor outwards and is measured after each step: "c",
    // "b\c", "a\b\c". With a limit of 4, "b\c" (3) passes and "a\b\c" (5) is refused. The message
    // shows the path as far as it was built.
    if (edit.parentHasFolder) {
        std::u16string path = name;
        const std::int64_t limit = signedLimit(cap.nMaxPathLen);
        for (std::size_t i = 0; i < edit.ancestorNames.size() && i < std::size_t(kMaxAncestors); ++i) {
            path = edit.ancestorNames[i] + u"\\" + path;
            if (limit >= 0 && std::int64_t(path.size()) > limit) {
                ShowText(
                    FormatString(dossola::ids::kPathTooLong, {LoadText(dossola::ids::kHandsetText) + u"\\" + path}),
                    MB_OK | MB_ICONEXCLAMATION, dossola::ids::kPathTooLong);
                return true;
            }
        }
    }
    return false;
}

// Returns 1 when the name may be used, 0 after a message. A phone that gives no capability record,
// or sets no limits by type, passes every name.
int UploadChecks::CheckTypeNameLength(const std::u16string& name)
{
    FMGR_CAP_INFO info{};
    if (!g_cap.GetFmgrCap(&info) || info.bTypeNameLimits == 0)
        return 1;
    const std::u16string ext = GetFileType(name);
    const bool narrow = countsAsNarrow(name);
    const auto limitOf = [&](const FMGR_FILETYPE_CAP& record) {
        return signedLimit(narrow ? record.nFileNameCLen : record.nFileNameWLen);
    };
    // All records of the type are tested, not just the first as in typeRecord: one that is too
    // short refuses the name, and the last such limit is the one shown. The "*" record counts only
    // when no record names the type.
    std::optional<std::int64_t> refusedAt;
    bool sameText = false;
    std::optional<FMGR_FILETYPE_CAP> star;
    for (const FMGR_FILETYPE_CAP& record : GetFileTypeCaps()) {
        const std::u16string text = TypeRecordName(record);
        if (text.empty() || text == u"NULL")
            break;
        if (text == u"*")
            star = record;
        if (UpperAscii(text) != ext)
            continue;
        sameText = true;
        const std::int64_t limit = limitOf(record);
        if (limit != -1 && limit < std::int64_t(name.size()))
            refusedAt = limit;
    }
    if (!sameText && star) {
        const std::int64_t limit = limitOf(*star);
        if (limit != -1 && limit < std::int64_t(name.size()))
            refusedAt = limit;
    }
    if (!refusedAt)
        return 1;
    ShowText(
        FormatString(dossola::ids::kNameTooLong, {*refusedAt}), MB_OK | MB_ICONEXCLAMATION, dossola::ids::kNameTooLong);
    return 0;
}

// The message id serves as help id too. The list must hold two or three numbers, in the order of
// the format's conversions; the constant 0 lets callers return this call directly as their
// refusal.
int UploadChecks::refuseWithSize(UINT id, std::initializer_list<std::uint64_t> kb)
{
    std::u16string text;
    auto it = kb.begin();
    if (kb.size() == 3)
        text = FormatString(id, {it[0], it[1], it[2]});
    else
        text = FormatString(id, {it[0], it[1]});
    ShowText(text, MB_OK | MB_ICONEXCLAMATION, id);
    return 0;
}

// Returns 1 to go on, 0 after a refusal was shown, kTypeUnsupported without any message, and -1
// when the general test below meets an empty file. A size that fits its type's record still has to
// pass that general test.
int UploadChecks::CheckUploadSize(const std::u16string& name, std::uint64_t size, bool* insufficientSpace)
{
    if (insufficientSpace)
        *insufficientSpace = false;
    // One request cannot carry more than its 32-bit size field.
    if (size > kWireSizeLimit)
        return refuseWithSize(
            dossola::ids::kSizeTooLarge, {KilobytesRoundedUp(kWireSizeLimit), KilobytesRoundedUp(size)});
    const ME_CAPABILITY cap = g_cap;
    const bool freeKnown = cap.dwFmgrFlags & kUploadFreeSpaceKnown;
    const std::uint64_t freeSpace = StorageFreeSpace(state.currentFolder);
    FMGR_CAP_INFO info{};
    if (cap.GetFmgrCap(&info) && info.bTypeSizeLimits != 0) {
        bool firstIsNull = false;
        const auto record = typeRecord(GetFileType(name), &firstIsNull);
        if (firstIsNull || !record)
            return kTypeUnsupported;
        const std::int64_t max = signedLimit(record->dwMaxULsize);
        if (max == -1)
            return 1;
        // max must be known to be non-negative before the cast, since a negative value would turn
        // into a huge unsigned limit.
        const bool fits = max >= 0 && size <= std::uint64_t(max) && (!freeKnown || size <= freeSpace);
        if (!fits) {
            // Set whenever the free space is too small, even if the type's limit is exceeded as
            // well; CheckUploadNames then stops the upload instead of reporting a refused size.
            if (freeKnown && size > freeSpace && insufficientSpace)
                *insufficientSpace = true;
            if (max == 0) {
                ShowString(dossola::ids::kSomeNotAllowedText, MB_OK | MB_ICONEXCLAMATION);
                return 0;
            }
            // Free space is cut down to whole kilobytes, 2047 bytes showing as 1, while limit and
            // file size go through KilobytesRoundedUp.
            const std::uint64_t maxKb = KilobytesRoundedUp(std::uint64_t(std::max<std::int64_t>(max, 0)));
            if (freeKnown)
                return refuseWithSize(dossola::ids::kSizeWithFree, {freeSpace >> 10, maxKb, KilobytesRoundedUp(size)});
            return refuseWithSize(dossola::ids::kSizeTooLarge, {maxKb, KilobytesRoundedUp(size)});
        }
    }
    // An empty file fails here whatever the limits are, and gets its own message below.
    if (size <= cap.nMaxFileSize && (!freeKnown || size <= freeSpace) && size != 0)
        return 1;
    std::u16string text = freeKnown
        ? FormatString(dossola::ids::kSizeWithFree,
            {freeSpace >> 10, KilobytesRoundedUp(cap.nMaxFileSize), KilobytesRoundedUp(size)})
        : FormatString(dossola::ids::kSizeTooLarge, {KilobytesRoundedUp(cap.nMaxFileSize), KilobytesRoundedUp(size)});
    const UINT id = freeKnown ? dossola::ids::kSizeWithFree : dossola::ids::kSizeTooLarge;
    // The size message is reused from its last line break on, or whole if it has none, behind the
    // text of kUpdateFailed. The -1 equals kStopUpload, and CheckUploadNames hands it on
    // unchanged.
    if (size == 0) {
        const std::size_t lastBreak = text.rfind(u'\n');
        text = LoadText(dossola::ids::kUpdateFailed) + u" " + (lastBreak == text.npos ? text : text.substr(lastBreak));
        ShowText(text, MB_OK | MB_ICONEXCLAMATION, dossola::ids::kUpdateFailed);
        return -1;
    }
    ShowText(text, MB_OK | MB_ICONEXCLAMATION, id);
    return 0;
}

// Returns 1 when no row has the name, compared without case, or when the phone's policy or the
// user lets the upload go on. Otherwise 0, after the document's clip flags were cleared.
int UploadChecks::CheckSameName(const std::u16string& name)
{
    const std::u16string* clash = nullptr;
    for (const std::u16string& row : state.rowNames)
        if (EqualNoCase(row, name)) {
            clash = &row;
            break;
        }
    if (!clash)
        return 1;
    FMGR_CAP_INFO info{};
    // Policies 0, 4 and 8 refuse outright; 1 and 2 ask the user. Any other value, and the -1 used
    // when the phone gives no record, leaves the answer at IDOK, so the upload goes on without a
    // question.
    const std::int64_t policy = g_cap.GetFmgrCap(&info) ? std::int64_t(info.nSameNamePolicy) : -1;
    int answer = IDOK;
    if (policy == 0 || policy == 4 || policy == 8) {
        ShowText(FormatString(dossola::ids::kNameOnHandset, {*clash}), MB_OK | MB_ICONEXCLAMATION,
            dossola::ids::kNameOnHandset);
        answer = IDCANCEL;
    } else if (policy == 1) {
        answer = ShowText(
            FormatString(dossola::ids::kContinueSameName, {name}), MB_OKCANCEL, dossola::ids::kContinueSameName);
    } else if (policy == 2) {
        answer = ShowText(
            LoadText(dossola::ids::kOverwriteAsk) + name, MB_OKCANCEL | MB_ICONQUESTION, dossola::ids::kOverwriteAsk);
    }
    if (answer == IDOK)
        return 1;
    if (m_doc)
        m_doc->ClearClipFlags();
    return 0;
}

// Returns 1 when the name fits the limits of the given folder, 0 when it does not. A null folder
// gives 0 without a message.
int UploadChecks::CheckFolderNameLength(const std::u16string& name, const CHandSetFolder* folder)
{
    if (!folder)
        return 0;
    const std::int64_t narrowMax = signedLimit(folder->obj.nMaxFolderNameCLen);
    const std::int64_t wideMax = signedLimit(folder->obj.nMaxFolderNameWLen);
    if (narrowMax == -1 && wideMax == -1)
        return 1;
    if (HasWideChar(name)) {
        if (wideMax == 0) {
            ShowString(dossola::ids::kInvalidCharsWide, MB_OK | MB_ICONERROR);
            return 0;
        }
        // The wide limit is counted in bytes: two for each UTF-16 unit and two more. With a limit
        // of 20, 9 units need 20 and pass, 10 need 22 and are refused. The narrow limit below
        // counts characters.
        if (wideMax == -1 || std::int64_t(name.size()) * 2 + 2 <= wideMax)
            return 1;
        ShowText(FormatString(dossola::ids::kFolderNameTooLong, {wideMax}), MB_OK | MB_ICONEXCLAMATION,
            dossola::ids::kFolderNameTooLong);
        return 0;
    }
    if (narrowMax == -1 || std::int64_t(name.size()) <= narrowMax)
        return 1;
    ShowText(FormatString(dossola::ids::kFolderNameTooLong, {narrowMax}), MB_OK | MB_ICONEXCLAMATION,
        dossola::ids::kFolderNameTooLong);
    return 0;
}

// The two low bits of dwCheckFlag choose which content tests apply. Their message only informs the
// user and the download goes on; only a bad name returns 0.
int UploadChecks::CheckDownloadedData(const ME_FMOBJ& file)
{
    const bool handsetWav = (file.dwCheckFlag & 0x01) && IsHandsetWav(file.pData.data(), file.pData.size());
    // The length is held to the bytes really in the buffer, since nFileSize may say more.
    const bool notAmr = (file.dwCheckFlag & 0x02)
        && !IsAmrData(file.pData.data(), std::min<std::size_t>(file.nFileSize, file.pData.size()));
    if (handsetWav || notAmr)
        ShowText(FormatString(dossola::ids::kHandsetOnlyData, {file.strName}), MB_OK | MB_ICONEXCLAMATION,
            dossola::ids::kHandsetOnlyData);
    // A name from the phone names one file of the PC folder, nothing else.
    if (HasInvalidNameChar(file.strName) || !IsOneComponent(file.strName)) {
        ShowString(dossola::ids::kInvalidChars, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return 1;
}

// With no current folder the files count as 0, but the sub-folders of the selected tree item are
// still added.
int UploadChecks::CountFolderEntries() const
{
    const int files = state.currentFolder ? int(state.currentFolder->files.size()) : 0;
    return files + state.selectedItemChildren;
}

std::uint64_t UploadChecks::StorageFreeSpace(const CHandSetFolder* folder)
{
    if (!folder)
        return 0;
    // Climbs to the folder directly below the topmost one, whose record supplies the figure: in
    // root > phone > music > rock, a start at rock ends at phone. A null folder gives 0.
    for (int step = 0; step < kMaxAncestors && folder->parent && folder->parent->parent; ++step)
        folder = folder->parent;
    return folder->obj.dwDiskFreeSpace;
}

// Goes through the names from last to first. *count receives the number of all names before any
// test, so it says nothing about how many passed.
int UploadChecks::CheckUploadNames(const std::u16string& pcFolder, const std::vector<std::u16string>& names, int* count)
{
    if (count)
        *count = int(names.size());
    const ME_CAPABILITY cap = g_cap;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        const std::u16string& name = *it;
        if (!CheckTypeNameLength(name))
            return kNameRefused;
        std::uint64_t size = 0;
        // The component test must come before the join: joining an absolute path would replace
        // pcFolder, and one with separators could leave it.
        if (!IsOneComponent(name) || !FindPcFile((fs::path(pcFolder) / fs::path(name)).u16string(), &size)) {
            ShowString(dossola::ids::kFileNotFound, MB_OK | MB_ICONEXCLAMATION);
            return kStopUpload;
        }
        const bool wide = HasWideChar(name);
        if (cap.nMaxFileNameWLen == 0 && wide) {
            ShowString(dossola::ids::kInvalidCharsWide, MB_OK | MB_ICONERROR);
            return kStopUpload;
        }
        const std::int64_t limit = signedLimit(wide ? cap.nMaxFileNameWLen : cap.nMaxFileNameCLen);
        if (limit >= 0 && std::int64_t(name.size()) > limit) {
            ShowText(FormatString(dossola::ids::kNameTooLong, {limit}), MB_OK | MB_ICONEXCLAMATION,
                dossola::ids::kNameTooLong);
            return kNameRefused;
        }
        if (!CheckSameName(name))
            return kNameRefused;
        bool insufficient = false;
        // 1 goes on to the next name and negative results pass through. A 0 becomes kStopUpload
        // when space was short, otherwise kSizeRefused.
        const int sized = CheckUploadSize(name, size, &insufficient);
        if (sized == 1)
            continue;
        if (sized < 0)
            return sized;
        return insufficient ? kStopUpload : kSizeRefused;
    }
    return kNamesOk;
}

// The error_code overloads turn a missing or unreadable path into false instead of an exception.
// Directories are not accepted, and a failure sets *size to 0.
bool UploadChecks::FindPcFile(const std::u16string& path, std::uint64_t* size)
{
    std::error_code ec;
    const fs::path file(path);
    if (fs::is_regular_file(file, ec)) {
        const auto bytes = fs::file_size(file, ec);
        if (!ec) {
            if (size)
                *size = bytes;
            return true;
        }
    }
    if (size)
        *size = 0;
    return false;
}

// Copies up to five MIDlet lines of the manifest, adds the JAR's size and stores the text in
// pExtraData. False means no archive or no manifest; true may also mean that nothing was stored,
// because no line matched or memory ran out.
bool UploadChecks::MakeJadFromJar(ME_FMOBJ& upload)
{
    // The archive is read where it is, in memory: no temporary file to
    // leave behind.
    const std::unique_ptr<zipkit::ZipHandle, decltype(&zipkit::ZipClose)> zip(
        zipkit::ZipOpen(upload.pData.data(), upload.pData.size(), zipkit::kZipMemory), &zipkit::ZipClose);
    if (!zip)
        return false;
    int index = -1;
    zipkit::ZIP_ITEM_INFO_W item;
    // The bare name is tried first, then the one under META-INF; item and index belong to the
    // lookup that succeeded.
    if (zipkit::ZipFindItem(zip.get(), u"MANIFEST.MF", true, &index, &item) != zipkit::kZipOk
        && zipkit::ZipFindItem(zip.get(), u"META-INF/MANIFEST.MF", true, &index, &item) != zipkit::kZipOk)
        return false;
    // One extraction fills the buffer up to the entry's size; an entry that
    // ends before the size its directory gives leaves zeros, which end the
    // text as they would a line read from the file.
    std::string manifest(std::min<std::size_t>(item.uncompressedSize, kMaxManifestBytes), '\0');
    if (!manifest.empty())
        zipkit::ZipExtractItem(zip.get(), index, manifest.data(), manifest.size(), zipkit::kZipMemory);
    manifest.resize(std::strlen(manifest.c_str()));

    static const char* const kTaken[]
        = {"MIDlet-1:", "MIDlet-Description:", "MIDlet-Name:", "MIDlet-Vendor:", "MIDlet-Version:"};
    std::string text;
    int taken = 0;
    std::size_t at = 0;
    while (at < manifest.size() && taken < 5) {
        // As a text-mode line reader: at most 1023 characters, CR LF as LF.
        std::size_t end = manifest.find('\n', at);
        end = end == std::string::npos ? manifest.size() : end + 1;
        // A longer line is continued in the next round, where the rest is tested for the prefixes
        // like a line of its own.
        end = std::min(end, at + kManifestLine);
        std::string line = manifest.substr(at, end - at);
        at = end;
        // Only the CR goes: "A\r\n" has three characters, the one at index 1 is erased and "A\n"
        // stays.
        if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n')
            line.erase(line.size() - 2, 1);
        for (const char* prefix : kTaken) {
            // rfind from position 0 matches at the start of the line only. The line is copied
            // whole, in the manifest's order, and a repeated header counts towards the five again.
            if (line.rfind(prefix, 0) == 0) {
                text += line;
                ++taken;
                break;
            }
        }
    }
    if (taken > 0)
        text += "MIDlet-Jar-Size:" + std::to_string(upload.nFileSize);
    if (!text.empty()) {
        // Text beyond 16384 characters is cut. Each byte becomes a little-endian 16-bit unit with
        // a zero high byte, so 'M' is stored as 4D 00 and bytes above 7F are widened, not decoded.
        const std::size_t units = std::min(text.size(), kMaxJadBytes / 2);
        auto* block = static_cast<std::uint8_t*>(std::malloc(units * 2));
        if (block) {
            for (std::size_t i = 0; i < units; ++i) {
                block[2 * i] = static_cast<std::uint8_t>(text[i]);
                block[2 * i + 1] = 0;
            }
            // The block is handed over to pExtraData and not freed here; nExtraSize must state the
            // same number of bytes.
            upload.pExtraData.adopt(block, DWORD(units * 2));
            upload.nExtraSize = std::uint32_t(units * 2);
        }
    }
    return true;
}

// Gives "PICTURE||128||160" for a picture of 128 by 160 whose type the phone lists by name, and an
// empty string otherwise; a "*" record does not count. Being static, it reads the phone's records
// itself instead of the kept list, and ends at the first one it cannot read.
std::u16string UploadChecks::MakeUploadExtraParam(const std::u16string& pcPath)
{
    FMGR_CAP_INFO info{};
    const ME_CAPABILITY cap = g_cap;
    if (!cap.GetFmgrCap(&info))
        return {};
    const std::u16string ext = GetExtension(fs::path(pcPath).filename().u16string());
    const int count = cap.GetFmgrFileAttrCount();
    for (int i = 0; i < count; ++i) {
        FMGR_FILETYPE_CAP record{};
        if (!cap.GetFmgrFileAttr(i, &record))
            break;
        const std::u16string name = TypeRecordName(record);
        if (name.empty() || name == u"NULL")
            break;
        if (!EqualNoCase(name, ext))
            continue;
        if (inList(kVideoTypes, ext))
            return {};
        if (inList(kPictureTypes, ext)) {
            CPixmill picture;
            // A picture that cannot be loaded, or has a zero side, yields no parameter.
            if (picture.Load(pcPath.c_str(), 10) && picture.GetWidth() != 0 && picture.GetHeight() != 0)
                return FormatText(u"PICTURE||%ld||%ld", {picture.GetWidth(), picture.GetHeight()});
            return {};
        }
    }
    return {};
}

} // namespace dossola
