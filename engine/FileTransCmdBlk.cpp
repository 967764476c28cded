/*
 * Turns text-keyed file and playlist requests into a command record, runs the record on the phone
 * or the PC, and turns the outcome back into bracketed text. ServeFileTransCmdBlk answers status,
 * version and capability queries at once; other commands fill a record through the two Decode
 * functions, and Execute passes it to ExecuteFileTransCmdBlk. A handle holding kDriveMarker
 * belongs to the PC: the marker comes off before a PC operation and goes back on before the entry
 * is encoded. Results travel in text members of m_src and m_dest, where the reply step picks them
 * up. Folder listings are remembered in the shared known() store, which completes later objects.
 */
#include "engine/FileTransCmdBlk.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "engine/CMobileEquipment.h"
#include "engine/CmdBlockServer.h"
#include "engine/KnownObjects.h"
#include "engine/PcFileOps.h"
#include "engine/SharedRecords.h"
#include "sdk/ResourceInfo.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace engine {

namespace {

// Widens char by char, so it is right for plain ASCII only; the callers here pass nothing but
// std::to_string results.
std::u16string u16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Joins byte pairs low byte first, so the item needs no alignment and no terminator: 41 00 42 00
// gives "AB". An absent key gives an empty text, the same as an empty item.
std::u16string readText(CUnpackageBlk& package, const char16_t* key)
{
    void* data = nullptr;
    DWORD length = 0;
    std::u16string value;
    if (!package.GetData(key, data, length))
        return value;
    const auto* b = static_cast<const unsigned char*>(data);
    // Testing i + 1 keeps the second byte of the pair inside the item; with a length of 5 the last
    // byte is ignored.
    for (DWORD i = 0; i + 1 < length; i += 2) {
        const char16_t unit = static_cast<char16_t>(b[i] | b[i + 1] << 8);
        if (unit == 0)
            break;
        value.push_back(unit);
    }
    return value;
}

// Gives at least one field, even for an empty text, and keeps empty fields so that later positions
// hold: "DIR||a||||7" becomes "DIR", "a", "" and "7".
std::vector<std::u16string> splitFields(const std::u16string& text)
{
    std::vector<std::u16string> fields;
    std::size_t from = 0;
    while (true) {
        const auto at = text.find(u"||", from);
        fields.push_back(text.substr(from, at == std::u16string::npos ? std::u16string::npos : at - from));
        if (at == std::u16string::npos)
            return fields;
        from = at + 2;
    }
}

// A 4-byte item; 0 when absent or short.
std::uint32_t readWord(CUnpackageBlk& package, const char16_t* key)
{
    void* data = nullptr;
    DWORD length = 0;
    if (!package.GetData(key, data, length) || length < 4)
        return 0;
    const auto* b = static_cast<const unsigned char*>(data);
    // Each byte is widened to unsigned before its shift, since a high byte shifted by 24 would not
    // fit a signed int. Bytes 01 02 00 00 give 513.
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8
        | static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// Reads leading digits and stops at the first other character: "12a" gives 12, while "-5" and an
// empty text give 0. There is no sign of failure, so a caller that must tell 0 from absent has to
// test the key itself, as setNumber does.
std::int64_t number(const std::u16string& text)
{
    std::int64_t value = 0;
    for (const char16_t c : text) {
        // The limit is tested before the multiplication, so the next digit cannot overflow the
        // value; a longer number keeps the digits read so far.
        if (c < u'0' || c > u'9' || value > (INT64_MAX - 9) / 10)
            break;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Letters come in the fixed order R, W, D, C, M. Bits 0x13 (read, write, create) give "RWC" for a
// folder but "RW" for a file, as C is for folders. With no letter at all the text is "R", so the
// field is never empty.
std::u16string permissions(const ME_FMOBJ& o)
{
    std::u16string text;
    if (o.dwPermission & kPermRead)
        text += u"R";
    if (o.dwPermission & kPermWrite)
        text += u"W";
    if (o.dwPermission & kPermDelete)
        text += u"D";
    if (o.isFolder() && (o.dwPermission & kPermCreate))
        text += u"C";
    if (o.dwPermission & kPermModify)
        text += u"M";
    return text.empty() ? u"R" : text;
}

// The table is indexed by dwDirModule, so its order is fixed: kModuleCard (10) gives "CARDMEM" and
// kModulePcFile (11) gives "DRIVE". A new entry also needs the upper bound of 14 raised.
std::u16string moduleName(int module)
{
    static const char16_t* const kNames[] = {u"NOTASSIGN", u"PICTURE", u"MELODY", u"JAVA", u"INTERNET", u"TEXT",
        u"VOICE", u"ANI", u"VIDEO", u"HANDSETMEM", u"CARDMEM", u"DRIVE", u"NOTASSIGN", u"PLAYLIST", u"PLAYLISTALLSONG"};
    return module >= 0 && module <= 14 ? kNames[module] : u"NOTASSIGN";
}

std::u16string wrapped(const std::u16string& text)
{
    return u"\r" + text + u"\r";
}

// Finds the marker anywhere in the text, not just at the front; removeMarker searches the same
// way, so the two agree on which handles count as marked.
bool marked(const std::u16string& path)
{
    return path.find(kDriveMarker) != std::u16string::npos;
}

void removeMarker(ME_FMOBJ& o)
{
    const auto at = o.hHandle.find(kDriveMarker);
    if (at != std::u16string::npos)
        o.hHandle.erase(at, std::char_traits<char16_t>::length(kDriveMarker));
}

// Marks the object and its direct children, no deeper, and only those whose module is a PC one.
// The marked() test makes a second call harmless, so a handle never gets the prefix twice from
// here.
void addMarker(ME_FMOBJ& o)
{
    if (o.onPc() && !marked(o.hHandle))
        o.hHandle = kDriveMarker + o.hHandle;
    for (auto* list : {&o.folders, &o.files})
        for (auto& child : *list)
            if (child && child->onPc() && !marked(child->hHandle))
                child->hHandle = kDriveMarker + child->hHandle;
}

// A decimal text that may be absent: the field keeps its value then.
void setNumber(CUnpackageBlk& package, const char16_t* key, std::int32_t& field)
{
    void* data = nullptr;
    DWORD length = 0;
    // The key is tried first because number() would give 0 for an absent one and wipe a default of
    // -1. A key that is present but holds no digits does set 0, and larger values are capped at
    // INT32_MAX.
    if (package.GetData(key, data, length))
        field = static_cast<std::int32_t>(std::min<std::int64_t>(number(readText(package, key)), INT32_MAX));
}

// Folds only A to Z. The sizes are compared first, as std::equal takes its length from a alone and
// would otherwise run past the end of a shorter b.
bool caseless(const std::u16string& a, const char16_t* b)
{
    const std::u16string other(b);
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char16_t x, char16_t y) {
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

// One store for all commands, made on first use. It has no lock here; only the functions on the
// execute path may touch it.
KnownObjects& known()
{
    static KnownObjects objects;
    return objects;
}

// Fetches the object and leaves its text form in text: for a file the path of a temporary copy,
// for a folder the encoded listing. On failure it returns before text is touched. The side is
// chosen by the handle as it stands after complete(), so that call must come first.
int getText(CMobileEquipment& phone, ME_FMOBJ& o, std::u16string& text)
{
    known().complete(o, &phone);
    int result = 0;
    int pcError = 0;
    if (marked(o.hHandle)) {
        removeMarker(o);
        result = GetPcObject(o, pcError);
    } else {
        result = phone.GetFileObject(o);
    }
    if (!result)
        return 0;
    if (o.isFile()) {
        text.clear();
        // The temporary file is the answer itself, so it stays on disk after success for the
        // client to read. It is removed again if the bytes could not be written whole, and text
        // then stays empty.
        auto made = compat::makeTempFile(compat::tempFolder(), "Ex");
        const auto file = made.path;
        bool written = false;
        if (made && o.pData) {
            written = compat::writeAll(made.fd.get(), o.pData->data(), o.pData->size());
        } else if (made && !o.sDataFilePath.empty()) {
            // A phone file arrives in a file, not in memory: hand over its bytes too.
            written = compat::copyFileInto(PcPath(o.sDataFilePath), made.fd.get());
        }
        // close() stands on the left so that it runs even after a failed write; a failed close
        // counts as a failed write too.
        written = made.fd.close() && written;
        if (written)
            text = PcText(file);
        else if (!file.empty())
            std::filesystem::remove(file);
        // Drops this object's share of the data block, as the bytes now sit in the temporary file.
        // The caller assigns the object back over m_src, which lets go of the record's share as
        // well.
        o.pData.reset();
        return result;
    }
    if (o.isFolder()) {
        known().remember(o, &phone);
        // PC entries must carry the marker before they are encoded: the client sends these handles
        // back, and the marker is what routes them to the PC side again.
        addMarker(o);
        // The children come first and the folder's own entry last: a folder with files a and b
        // gives "<FILE||a...><FILE||b...><DIR||...>", the files in list order.
        text = EncodeFileObjects(o, false) + EncodeFileObject(o);
        // The listing now lives in text, so the children are let go and do not travel further with
        // the record.
        o.folders.clear();
        o.files.clear();
    }
    return result;
}

// Chooses the side by the destination's marker alone. The new object's entry is returned in
// destination.strName, replacing the name the request gave, because the reply to
// CMD_FTRANS_SET_DATA is read from there.
int putObject(CMobileEquipment& phone, ME_FMOBJ& source, ME_FMOBJ& destination, int& pcError)
{
    known().complete(source, &phone);
    known().complete(destination, &phone);
    int result = 0;
    if (marked(destination.hHandle)) {
        removeMarker(destination);
        result = PutPcObject(source, destination, pcError);
    } else {
        result = phone.PutFileObject(source, destination);
    }
    // The data block is let go on failure as well as success, so a finished record does not hold
    // on to file contents.
    if (source.isFile())
        source.pData.reset();
    if (result) {
        addMarker(source);
        destination.strName = EncodeFileObject(source);
    }
    return result;
}

// The allowed-kind names, the file-kind mask's first; "INHERIT" for none.
std::u16string allowedKindsText(const ME_FMOBJ& o)
{
    // Works on a copy, because GetAllowedExtensions appends to the list it gets; on the object's
    // own list each encoding would add the names once more.
    std::vector<std::u16string> kinds = o.allowedKinds;
    GetAllowedExtensions(o.dwAllowFilType, kinds);
    std::u16string allowed;
    for (std::size_t i = 0; i < kinds.size(); ++i)
        allowed += (i ? u"," : u"") + kinds[i];
    return allowed.empty() ? std::u16string(u"INHERIT") : allowed;
}

// The folders' entries, then the files'.
std::u16string encodeChildren(ME_FMOBJ& o, std::u16string (*encode)(ME_FMOBJ&))
{
    // The function pointer picks the short or the long form. Null children are skipped, and only
    // one level is written: a subfolder gets its own entry but its contents do not appear.
    std::u16string text;
    for (auto* list : {&o.folders, &o.files})
        for (auto& child : *list)
            if (child)
                text += encode(*child);
    return text;
}

} // namespace

// Builds one entry from a cleaned copy of the name, since a '|' in it could be taken for part of a
// separator: "a|b" goes out as "a_b". An empty handset name, however, is filled with kEmptyName in
// the object itself, so the caller sees that change afterwards.
std::u16string EncodeFileObject(ME_FMOBJ& o)
{
    std::u16string name = o.strName;
    for (auto& c : name)
        if (c == u'|')
            c = u'_';
    if (o.strHandsetName.empty())
        o.strHandsetName = kEmptyName;
    const std::u16string sep = u"||";
    // Everything that is not a folder is written as a file, an objType of 0 included.
    if (!o.isFolder())
        return u"<FILE||" + name + sep + u16(std::to_string(o.nFileSize)) + sep + permissions(o) + sep
            + wrapped(o.hHandle) + sep + wrapped(o.strHandsetName) + u">";
    const std::u16string allowed = allowedKindsText(o);
    // Either flag is enough: the phone-wide feature bit sets the last field to 1 for every folder,
    // the object's own bit for that folder alone.
    const bool check = (g_cap.dwFeatureFlags & 0x04) || (o.dwCheckFlag & 0x04);
    return u"<DIR||" + name + u"||0||" + permissions(o) + sep + wrapped(o.hHandle) + sep + allowed + sep
        + moduleName(o.dwDirModule) + sep + wrapped(o.strHandsetName) + sep + u16(std::to_string(o.nMaxContentsObj))
        + sep + u16(std::to_string(o.nMaxULMultiSelObj)) + sep + (check ? u"1" : u"0") + u">";
}

// Without itself, an object with no children gives an empty text; the media path command relies on
// that to tell that there is nothing to offer.
std::u16string EncodeFileObjects(ME_FMOBJ& o, bool itself)
{
    return itself ? EncodeFileObject(o) : encodeChildren(o, EncodeFileObject);
}

// Unlike the short form, this one fills empty texts in the output only and leaves the object as it
// was. The parameter is still not const, because encodeChildren takes both encoders through one
// pointer type.
std::u16string EncodeFileObjectLong(ME_FMOBJ& o)
{
    const auto orEmpty = [](const std::u16string& text) { return text.empty() ? std::u16string(kEmptyName) : text; };
    std::u16string name = o.strName;
    for (auto& c : name)
        if (c == u'|')
            c = u'_';
    // The second figure of the run below is the used space: 100 in all with 30 free gives 70. The
    // comparison there is needed because the members are unsigned, and free space above the total
    // would wrap to a huge number instead of giving 0.
    const std::u16string sep = u"||";
    // The playlist figures and the media details, between the handset name
    // and the device.
    std::u16string run = u16(std::to_string(o.nPLObjs)) + sep
        + u16(std::to_string(o.dwDiskSpace > o.dwDiskFreeSpace ? o.dwDiskSpace - o.dwDiskFreeSpace : 0)) + sep
        + u16(std::to_string(o.dwDiskFreeSpace)) + sep;
    // The order of this list is the order of the fields in the entry, so a detail inserted in the
    // middle shifts every field after it.
    for (const std::u16string* detail :
        {&o.sArtist, &o.sTitle, &o.sAlbum, &o.sGenre, &o.sComposer, &o.sProvider, &o.sNote})
        run += orEmpty(*detail) + sep;
    run += u16(std::to_string(o.tmPlayTime)) + sep + u16(std::to_string(o.nYear));
    // The tail is the same for files and folders and already holds the closing bracket, so nothing
    // may be appended after it.
    const std::u16string tail = run + sep + u16(std::to_string(o.dwDevice)) + sep + orEmpty(o.sFilePath) + u">";
    if (!o.isFolder())
        return u"<FILE||" + orEmpty(name) + sep + u16(std::to_string(o.nFileSize)) + sep + permissions(o) + sep
            + o.hHandle + sep + orEmpty(o.strHandsetName) + sep + tail;
    const std::u16string allowed = allowedKindsText(o);
    return u"<DIR||" + orEmpty(name) + u"||0||" + permissions(o) + sep + o.hHandle + sep + allowed + sep
        + moduleName(o.dwDirModule) + sep + orEmpty(o.strHandsetName) + sep + tail;
}

std::u16string EncodeFileObjectsLong(ME_FMOBJ& o, bool itself)
{
    return itself ? EncodeFileObjectLong(o) : encodeChildren(o, EncodeFileObjectLong);
}

// Sets m_nCmd from the command word: 3 get, 4 put, 5 remove, 6 rename. For any other word the
// objects stay untouched and the code is 0, which the executor completes as unsupported. The
// description starts with type and name: "DIR||Pics" makes m_src a folder named "Pics".
void DecodeFtCommand(CUnpackageBlk& package, CFileTransCmdBlk& r)
{
    const std::u16string op = readText(package, u"<FT_COMMAND>");
    const auto fields = splitFields(readText(package, u"<FT_DESCRIPTION>"));
    // A description may end early; an index past its last field reads as empty rather than out of
    // bounds.
    const auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::u16string(); };
    if (op == u"<PUT>" || op == u"<GET>" || op == u"<REMOVE>" || op == u"<RENAME>") {
        r.m_src.objType = field(0) == u"DIR" ? kObjFolder : kObjFile;
        r.m_src.strName = field(1);
        if (!field(2).empty())
            r.m_src.nFileSize = number(field(2));
        if (!field(3).empty())
            r.m_src.strHandsetName = field(3);
    }
    const std::u16string target = readText(package, u"<FT_TARPATH>");
    // Overwrites any code the caller had set, so a command with a fixed code has to set it again
    // after this call.
    r.m_nCmd = 0;
    if (op == u"<PUT>") {
        r.m_nCmd = 4;
        // For a put the target path is the receiving folder, while get and remove take it as the
        // handle of the source object.
        r.m_dest.hHandle = target;
        r.m_dest.objType = kObjFolder;
        const std::u16string source = readText(package, u"<FT_SRCFILE>");
        // The file goes by its path, not read into memory first.
        if (r.m_src.isFile() && !source.empty())
            r.m_src.sDataFilePath = source;
    } else if (op == u"<GET>") {
        r.m_nCmd = 3;
        r.m_src.hHandle = target;
        r.m_src.strHandsetName = readText(package, u"<FT_TAREXTRA>");
    } else if (op == u"<REMOVE>") {
        r.m_nCmd = 5;
        r.m_src.hHandle = target;
    } else if (op == u"<RENAME>") {
        r.m_nCmd = 6;
        // A rename swaps the roles: the target path holds the new name, replacing the one from the
        // description, and the object's handle is the fifth description field.
        r.m_src.hHandle = field(4);
        r.m_src.strName = target;
    }
}

// The caller must have set m_nCmd, as it decides which keys are read. The description order
// differs from DecodeFtCommand: type, name, handle, size, handset name. For example,
// "dir||Mix||/m||0" is a folder with handle "/m"; the type may be in either case here.
bool DecodeFtSession(CUnpackageBlk& package, CFileTransCmdBlk& r)
{
    const std::u16string session = readText(package, u"<FT_SESSION>");
    if (session != u"READ" && session != u"WRITE")
        return false;
    r.m_nSessionType = session == u"WRITE" ? 1 : 0;
    const auto fields = splitFields(readText(package, u"<FT_DESCRIPTION>"));
    const auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::u16string(); };
    r.m_src.objType = caseless(field(0), u"DIR") ? kObjFolder : kObjFile;
    r.m_src.strName = field(1);
    r.m_src.hHandle = field(2);
    r.m_src.nFileSize = number(field(3));
    r.m_src.strHandsetName = field(4);
    const auto source = [&] {
        r.m_src.sFilePath = readText(package, u"<FT_SRCFILEPATH>");
        r.m_src.dwDevice = readWord(package, u"<FT_SRCDEVICE>");
    };
    const auto target = [&] {
        r.m_dest.hHandle = readText(package, u"<FT_TARPATH>");
        r.m_dest.strName = readText(package, u"<FT_TARNAME>");
        r.m_dest.strHandsetName = readText(package, u"<FT_TAREXTRA>");
    };
    switch (r.m_nCmd) {
    case 19:
        // The handle from the description is replaced by the target path, which is empty if that
        // key is absent.
        r.m_src.hHandle = readText(package, u"<FT_TARPATH>");
        source();
        break;
    case 20: {
        target();
        // This device number comes as decimal text, whereas the other device keys are 4-byte items
        // read by readWord.
        r.m_dest.dwDevice = static_cast<std::uint32_t>(number(readText(package, u"<FT_TARLOCATION>")));
        r.m_src.sArtist = readText(package, u"<FT_SRCARTIST>");
        r.m_src.sTitle = readText(package, u"<FT_SRCTITLE>");
        r.m_src.sAlbum = readText(package, u"<FT_SRCALBUM>");
        r.m_src.sGenre = readText(package, u"<FT_SRCGENRE>");
        r.m_src.sComposer = readText(package, u"<FT_SRCCOMPOSER>");
        r.m_src.sProvider = readText(package, u"<FT_SRCPROVIDER>");
        r.m_src.sNote = readText(package, u"<FT_SRCNOTE>");
        setNumber(package, u"<FT_SRCPLAYTIME>", r.m_src.tmPlayTime);
        setNumber(package, u"<FT_SRCYEAR>", r.m_src.nYear);
        if (r.m_src.isFile() && !r.m_src.hHandle.empty()) {
            // Only a regular file: a pipe or device would block the reader.
            const auto path = PcPath(r.m_src.hHandle);
            // With an error code the test answers false for a missing or unreadable path instead
            // of throwing.
            std::error_code ec;
            if (std::filesystem::is_regular_file(path, ec)) {
                // Here the whole file is read into memory, unlike the put in DecodeFtCommand,
                // which hands on the path only.
                std::ifstream in(path, std::ios::binary);
                auto bytes = std::make_shared<std::vector<std::uint8_t>>(
                    std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                if (!in.bad())
                    r.m_src.pData = std::move(bytes);
            }
        }
        break;
    }
    case 21:
        source();
        target();
        break;
    case 22:
        source();
        target();
        r.m_dest.sFilePath = readText(package, u"<FT_TARFILEPATH>");
        r.m_dest.dwDevice = readWord(package, u"<FT_TARDEVICE>");
        break;
    default:
        break;
    }
    return true;
}

// The first three commands reply directly and return without making a record. The rest go through
// ServeRecord with two callbacks, one to fill the record and one to build the reply. Both capture
// locals and parameters by reference, so they must have run before this function returns.
void ServeFileTransCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block,
    const CxString& command, CUnpackageBlk& package)
{
    CPackageBlk reply;
    const CxString& name = command;
    if (name == u"CMD_FTRANS_GETENGINESTATUS") {
        static const char16_t* const kStatus[]
            = {u"DISCONNECTED_STATUS", u"CONNECTING_STATUS", u"CONNECTED_STATUS", u"DOWNLOADDATA_STATUS"};
        // The global is read once, so the range test and the table index work on the same value
        // even if it changes meanwhile. Status 1 takes entry 0, status 4 the last one.
        const int status = g_nEngineStatus;
        reply.Add(u"<FT_DESCRIPTION>", status >= 1 && status <= 4 ? kStatus[status - 1] : u"UNKNOW_STATUS");
        server.SendReplyBlk(client, block, command, reply, 1, 0);
        return;
    }
    if (name == u"CMD_FTRANS_GETENGINEINFO") {
        int a = 0, b = 0, c = 0, d = 0;
        GetVersionFromResource(VERTYPE_FILE, nullptr, &a, &b, &c, &d);
        const ME_CAPABILITY& cap = g_cap;
        CxString info;
        info.Format(u"Version=%-d.%-d.%-d.%-d||TLModel=%s||Interface=%s||IMEI=%s||RealModel=%s||Name=%s", a, b, c, d,
            g_szTL_Model.str().c_str(), g_szInterface.str().c_str(), cap.szDeviceId, cap.szModel, cap.szModelName);
        reply.Add(u"<FT_DESCRIPTION>", info);
        server.SendReplyBlk(client, block, command, reply, 1, 0);
        return;
    }
    if (name == u"CMD_FTRANS_GETCAPINFO") {
        const ME_CAPABILITY& cap = g_cap;
        if (!cap.GetFLCap(nullptr)) {
            server.SendReplyBlk(client, block, command, reply, 0, kErrNotConnected);
            return;
        }
        // Builds the indexed key of one entry: index 2 turns "PL_CAP_INFO[%d].dwDevice" into
        // "PL_CAP_INFO[2].dwDevice".
        const auto key = [](const char16_t* format, int i) {
            CxString k;
            k.Format(format, i);
            return k;
        };
        // The count includes entries that the loop then skips, and indexes are not closed up, so a
        // reader must expect some indexes below the count to have no keys.
        reply.Add(u"nPLCount", cap.GetFLPLCapCount());
        for (int i = 0; i < cap.GetFLPLCapCount(); ++i) {
            FL_PL_CAP_INFO pl{};
            if (!cap.GetFLPLCapInfo(i, &pl))
                continue;
            // The array is passed on as a terminated string below, so its last unit is forced to
            // zero in case the entry fills it completely.
            pl.szRegisterType[std::size(pl.szRegisterType) - 1] = 0;
            reply.Add(key(u"PL_CAP_INFO[%d].nMaxPLItem", i), pl.nMaxPLItem);
            reply.Add(key(u"PL_CAP_INFO[%d].nMaxDragItem", i), pl.nMaxDragItem);
            reply.Add(key(u"PL_CAP_INFO[%d].nMaxRegisterToPL", i), pl.nMaxRegisterToPL);
            reply.Add(key(u"PL_CAP_INFO[%d].pszRegisterType", i), pl.szRegisterType);
            reply.Add(key(u"PL_CAP_INFO[%d].dwDevice", i), pl.dwDevice);
            reply.Add(key(u"PL_CAP_INFO[%d].dwCompareRule", i), pl.dwCompareRule);
            reply.Add(key(u"PL_CAP_INFO[%d].nMaxPLNameCLen", i), pl.nMaxPLNameCLen);
            reply.Add(key(u"PL_CAP_INFO[%d].nMaxPLNameWLen", i), pl.nMaxPLNameWLen);
            reply.Add(key(u"PL_CAP_INFO[%d].dwRemainMemSizeToWarning", i), pl.dwRemainMemSizeToWarning);
        }
        reply.Add(u"nFileTypeCount", cap.GetFLFileTypeCount());
        for (int i = 0; i < cap.GetFLFileTypeCount(); ++i) {
            FMGR_FILETYPE_CAP type{};
            if (!cap.GetFLFileTypeAttr(i, &type))
                continue;
            // Six units, not always terminated.
            const std::u16string ext(
                std::begin(type.szExtName), std::find(std::begin(type.szExtName), std::end(type.szExtName), u'\0'));
            reply.Add(key(u"FMGR_FILETYPE_CAP[%d].szExtName", i), ext.c_str());
            reply.Add(key(u"FMGR_FILETYPE_CAP[%d].dwMaxULsize", i), type.dwMaxULsize);
            reply.Add(key(u"FMGR_FILETYPE_CAP[%d].nFileNameCLen", i), type.nFileNameCLen);
            reply.Add(key(u"FMGR_FILETYPE_CAP[%d].nFileNameWLen", i), type.nFileNameWLen);
        }
        server.SendReplyBlk(client, block, command, reply, 1, kErrNone);
        return;
    }
    struct Command
    {
        const char16_t* name;
        int code; // -1: from "<FT_COMMAND>"
    };
    // Positive codes must match the cases of ExecuteFileTransCmdBlk. Entries with -1 leave the
    // choice of operation to the request's command word, while the reply step still goes by the
    // names in this table.
    static const Command kCommands[] = {{u"CMD_FTRANS_BEGIN", 1}, {u"CMD_FTRANS_END", 2},
        {u"CMD_FTRANS_GET_DIRCONTENT", -1}, {u"CMD_FTRANS_GET_FILE", -1}, {u"CMD_FTRANS_SET_DATA", -1},
        {u"CMD_FTRANS_REMOVE", -1}, {u"CMD_FTRANS_RENAME", -1}, {u"CMD_FTRANS_GET_TOTALSPACE", 9},
        {u"CMD_FTRANS_GET_FREESPACE", 10}, {u"CMD_FTRANS_GET_MEDIAPATH", 16}, {u"CMD_FTRANS_PLBEGIN", 17},
        {u"CMD_FTRANS_PLEND", 18}, {u"CMD_FTRANS_GET_PLITEM", 19}, {u"CMD_FTRANS_SET_PLDATA", 20},
        {u"CMD_FTRANS_REMOVEPL", 21}, {u"CMD_FTRANS_COPYPLDATA", 22}};
    // Set by the first callback and read by the second, so it has to live outside both. The second
    // uses it without a null test and may therefore run only after the first has returned 0.
    const Command* found = nullptr;
    server.ServeRecord<CFileTransCmdBlk>(
        client, block, command, kKindFileTrans,
        [&](CFileTransCmdBlk& r, CPackageBlk&) -> int {
            for (const Command& c : kCommands)
                if (name == c.name)
                    found = &c;
            if (!found)
                return kErrNotSupported;
            if (found->code == 9 || found->code == 10) {
                // The file manager's flag word says whether the phone can tell.
                if (!(g_cap.dwFmgrFlags & (found->code == 9 ? 0x08u : 0x10u)))
                    return kErrNotSupported;
            }
            r.m_nCmd = found->code > 0 ? found->code : 0;
            // Begin and end carry only a mode word, under one key for the file manager (1, 2) and
            // another for playlists (17, 18). Anything but exactly "WRITE" counts as 0.
            if (found->code == 1 || found->code == 2 || found->code == 17 || found->code == 18) {
                const std::u16string word = readText(package, found->code <= 2 ? u"<FT_TARPATH>" : u"<FT_SESSION>");
                r.m_nSessionType = word == u"WRITE" ? 1 : 0;
            } else if (found->code < 17) {
                DecodeFtCommand(package, r);
                // DecodeFtCommand has just replaced the code, with 0 if there was no command word,
                // so the fixed codes 9, 10 and 16 are put back.
                if (found->code > 0)
                    r.m_nCmd = found->code;
                if (found->code == 16)
                    r.m_src.hHandle = readText(package, u"<FT_MEDIATYPE>");
            } else {
                DecodeFtSession(package, r);
            }
            return 0;
        },
        [&](CFileTransCmdBlk& r, CPackageBlk& reply) {
            // The executor reports success for the media path in any case; the real outcome is
            // whether it produced a text, and an empty one becomes "not supported".
            if (found->code == 16) {
                r.m_nResult = r.m_src.strName.empty() ? 0 : 1;
                r.m_nLastError = r.m_nResult ? kErrNone : kErrNotSupported;
            }
            if (r.m_nResult > 0) {
                std::u16string description;
                // Kept apart from the text because an empty description is still sent for the
                // commands listed here, while begin, end and remove send no such key at all.
                bool has = true;
                if (name == u"CMD_FTRANS_GET_DIRCONTENT" || name == u"CMD_FTRANS_SET_DATA")
                    description = r.m_dest.strName;
                else if (name == u"CMD_FTRANS_GET_FILE")
                    description = u"<" + r.m_dest.strName + u">";
                else if (name == u"CMD_FTRANS_RENAME")
                    description = r.m_src.strHandsetName;
                else if (found->code == 9)
                    description = u"<TOTALSPACE=" + u16(std::to_string(r.m_src.dwDiskSpace)) + u">";
                else if (found->code == 10)
                    description = u"<FREESPACE=" + u16(std::to_string(r.m_src.dwDiskSpace)) + u">";
                else if (found->code == 16)
                    description = r.m_src.strName;
                else
                    has = false;
                if (has)
                    reply.Add(u"<FT_DESCRIPTION>", description.c_str());
            }
        });
}

// Runs on the record in place: the outcome goes to m_nResult and m_nLastError, the text for the
// reply to a member of m_src or m_dest that depends on the command.
void ExecuteFileTransCmdBlk(CMobileEquipment* phone, CFileTransCmdBlk& r)
{
    if (!phone) {
        r.m_nResult = 0;
        r.m_nLastError = kErrNotConnected;
        return;
    }
    int result = 0;
    // Stays at -1 while the phone does the work. A value of 0 or more replaces the phone's last
    // error at the end, so a PC success is not reported with an old phone error.
    int pcError = -1;
    switch (r.m_nCmd) {
    case 1:
        ::ResetProgressRecord();
        result = phone->BeginFileManager(r.m_nSessionType, r.m_nOperType);
        break;
    case 2:
        result = phone->EndFileManager();
        break;
    case 3: {
        ME_FMOBJ copy = r.m_src;
        result = getText(*phone, copy, r.m_dest.strName);
        r.m_src = copy;
        break;
    }
    case 4:
        // The cache is marked changed before the operation runs, so the mark is set even when the
        // operation then fails.
        SetCacheModify(true);
        result = putObject(*phone, r.m_src, r.m_dest, pcError);
        break;
    case 5: {
        SetCacheModify(true);
        // The copy is not written back, so the record keeps the source as the request described
        // it.
        ME_FMOBJ copy = r.m_src;
        known().complete(copy, phone);
        if (marked(copy.hHandle)) {
            removeMarker(copy);
            result = RemovePcObject(copy, pcError);
        } else {
            result = phone->RemoveFileObject(copy, r.m_dest);
            // Only after the phone has really removed the object may the store drop it; otherwise
            // later requests could not be completed from it.
            if (result)
                known().forget(copy.hHandle);
        }
        break;
    }
    case 6: {
        SetCacheModify(true);
        ME_FMOBJ copy = r.m_src;
        // The request carries the new name in strName, and complete() may replace that with the
        // name it knows. The new name is therefore saved and put back before the rename runs.
        const std::u16string newName = copy.strName;
        known().complete(copy, phone);
        copy.strName = newName;
        if (marked(copy.hHandle)) {
            removeMarker(copy);
            result = RenamePcObject(copy, pcError);
            addMarker(copy);
        } else {
            result = phone->RenameFileObject(copy, r.m_dest);
        }
        // The reply to CMD_FTRANS_RENAME reads the new entry from strHandsetName. The encoder has
        // used the real handset name by then, so it can be overwritten.
        if (result)
            copy.strHandsetName = EncodeFileObject(copy);
        r.m_src = copy;
        break;
    }
    case 9:
    case 10:
        // Total and free space both come back in dwDiskSpace, where the reply step looks for
        // either; clearing it first keeps an old figure from passing as an answer.
        r.m_src.dwDiskSpace = 0;
        result = r.m_nCmd == 9 ? phone->GetTotalSpace(r.m_src, r.m_src.dwDiskSpace)
                               : phone->GetFreeSpace(r.m_src, r.m_src.dwDiskSpace);
        break;
    case 16:
        // The agent phone keeps no media path of its own: no children.
        r.m_src.strName = EncodeFileObjects(r.m_src, false);
        result = 1;
        // No phone call was made here, so a 0 keeps the last error of some earlier call out of the
        // record.
        pcError = 0;
        break;
    case 20:
    case 21:
    case 22:
        // Writes to a playlist still mark the phone's data changed.
        SetCacheModify(true);
        [[fallthrough]];
    case 17:
    case 18:
    case 19:
        // Playlists: this phone has none to offer.
        r.m_nResult = 0;
        r.m_nLastError = phone->GetLastError();
        return;
    default:
        // Code 0 from an unknown command word ends up here. The return keeps the lines below from
        // overwriting the outcome just set.
        CompleteUnsupported(r);
        return;
    }
    r.m_nResult = result;
    r.m_nLastError = pcError >= 0 ? pcError : phone->GetLastError();
}

// The return value is true even when the operation failed; success or failure is in the record's
// m_nResult and m_nLastError.
bool CFileTransCmdBlk::Execute(CMobileEquipment* phone)
{
    ExecuteFileTransCmdBlk(phone, *this);
    return true;
}

} // namespace engine
