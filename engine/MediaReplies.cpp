/*
 * Decodes reply payloads from the phone into folders, files, playlists, songs and application
 * records. Files, playlists and songs share one layout, a count followed by records of typed
 * elements, which readRecords walks while a callback builds one object per record. Folders and the
 * two application replies have fixed layouts and are read field by field. New objects go into the
 * container the caller passes, behind whatever it already holds. A true result does not promise a
 * complete list, because several loops end quietly where the payload does.
 */
#include "engine/MediaReplies.h"

#include "compat/win/TextCodec.h"
#include "datamodel/CAudioFile.h"
#include "engine/AgentCodec.h"
#include "engine/CTlvElement.h"

#include <memory>
#include <vector>

namespace engine {

namespace {

// Element types of file and song records.
constexpr std::uint32_t kTlvId = 16;
constexpr std::uint32_t kTlvPath = 17;
constexpr std::uint32_t kTlvCreated = 18;
constexpr std::uint32_t kTlvModified = 19;
constexpr std::uint32_t kTlvName = 20;
constexpr std::uint32_t kTlvSize = 22;
constexpr std::uint32_t kTlvTitle = 23;
constexpr std::uint32_t kTlvDescription = 24;
constexpr std::uint32_t kTlvAlbum = 33;
constexpr std::uint32_t kTlvArtist = 35;
constexpr std::uint32_t kTlvComposer = 36;
constexpr std::uint32_t kTlvDuration = 37;
constexpr std::uint32_t kTlvYear = 39;
constexpr std::uint32_t kTlvSongRef = 48;

constexpr DWORD kPlaylistPermission = 15;

// An element's text is UTF-8. The result is built from c_str(), so it ends at the first NUL, as
// suiteText does for the other strings.
CxString textOf(const CTlvElement& e)
{
    std::string utf8;
    e.GetString(utf8);
    return CxString(compat::utf8ToUtf16(utf8).c_str());
}

// Texts of the suite end at their first NUL; a name from the phone is cut
// there, so it reads back the same after travelling in a package.
std::u16string suiteText(std::u16string text)
{
    // The search covers the whole length, so "icon", NUL, "x" becomes "icon"; text without a NUL
    // passes through unchanged.
    const auto nul = text.find(u'\0');
    if (nul != std::u16string::npos)
        text.resize(nul);
    return text;
}

// Folds only A to Z and leaves other letters alone, so a text to compare with the result must have
// been lowered by the same rule.
std::u16string lower(std::u16string text)
{
    for (auto& c : text)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

// Reads count records of elements: each u16 element count, then elements.
// Calls take(elements) for a record that has any.
template<typename Take>
bool readRecords(std::span<const std::uint8_t> payload, Take take)
{
    // Without the four bytes of the count there is no list at all, the one case reported as false.
    if (payload.size() < 4)
        return false;
    PayloadReader r(payload);
    std::uint32_t count = 0;
    r.u32(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t elements = 0;
        // A count larger than the payload can hold ends here, when no further element count can be
        // read.
        if (!r.u16(elements))
            break;
        std::vector<CTlvElement> list;
        const std::size_t before = r.position();
        // Parsing stops at the announced number of elements or the end of the payload. A record
        // cut short is still delivered: with 5 announced and 3 readable, take gets 3 and the loop
        // then ends.
        ParseTlvElements(r, r.remaining(), elements, list, false);
        if (!list.empty())
            take(list);
        // A record whose elements ran past the end stops the list.
        if (list.size() < elements || (r.position() == before && elements > 0))
            break;
    }
    return true;
}

} // namespace

// Adds one folder to root per usable record. cameraLower must already be in lower case, because
// only the path is lowered here. On a false result, folders added before the broken record stay in
// root.
bool ParseMediaFolders(std::span<const std::uint8_t> payload, CMediaDir& root, const std::u16string& cameraLower)
{
    if (payload.size() < 4)
        return false;
    PayloadReader r(payload);
    std::uint32_t count = 0;
    r.u32(count);
    // The count is signed on the wire: a negative one reads nothing.
    if (static_cast<std::int32_t>(count) < 0)
        return true;
    for (std::uint32_t i = 0; i < count && r.remaining() > 0; ++i) {
        std::uint16_t flags = 0;
        std::u16string id, name, path;
        // All three strings are read before the flags are judged, since a skipped record must
        // still be consumed for the next one to start at the right place.
        if (!r.u16(flags) || !ReadAdString(r, id, false) || !ReadAdString(r, name, false)
            || !ReadAdString(r, path, false))
            return false;
        // Records without bit 0x0001 are dropped.
        if (!(flags & 0x0001))
            continue;
        // Translates wire flags into permission bits: 0x0007 gives 2 + 1 = 3, and 0x0005 gives 2.
        DWORD permission = 0;
        if (flags & 0x0004)
            permission += 2;
        if (flags & 0x0002)
            permission += 1;
        if (flags & 0x8000)
            permission += kUploadFolderBit;
        auto folder = std::make_unique<CMediaDir>(permission);
        folder->m_dwContentType = root.m_dwContentType;
        // An empty cameraLower has to be excluded, as every path starts with the empty text and
        // all folders would get the mark.
        if (!cameraLower.empty() && lower(path).starts_with(cameraLower))
            folder->m_dwContentType |= kCameraMark;
        // The path lands in m_szID and the phone's identifier in m_szUid, the same split
        // ParseMediaFiles makes.
        folder->m_szID = path.c_str();
        folder->m_szName = name.c_str();
        folder->m_szUid = id.c_str();
        folder->m_dwHandsetAttr = flags;
        // release() ends the unique_ptr's ownership as the folder takes the raw pointer; before
        // this point an exception would free the object.
        root.AddEntry(folder.release());
    }
    return true;
}

bool ParseMediaFiles(std::span<const std::uint8_t> payload, CMediaDir& folder)
{
    return readRecords(payload, [&](const std::vector<CTlvElement>& list) {
        // A file takes its folder's content type without the directory bit, so other marks on the
        // folder carry over.
        auto file = std::make_unique<CMediaFile>(folder.m_dwContentType & ~CMediaFile::kDirectoryBit, 7);
        for (const auto& e : list) {
            std::uint32_t v = 0;
            switch (e.type) {
            case kTlvId:
                file->m_szUid = textOf(e);
                break;
            case kTlvPath:
                file->m_szID = textOf(e);
                break;
            case kTlvCreated:
                // A value that cannot be read as a u32 leaves the member as constructed. If an
                // element type repeats, the last readable one wins.
                if (e.GetU32(v))
                    file->m_tCreatedTime = static_cast<LONG>(v);
                break;
            case kTlvModified:
                if (e.GetU32(v))
                    file->m_tModifyTime = static_cast<LONG>(v);
                break;
            case kTlvName:
                file->m_szName = textOf(e);
                file->m_szHandsetName = file->m_szName;
                break;
            case kTlvSize:
                if (e.GetU32(v))
                    file->m_nSize = static_cast<int>(v);
                break;
            case kTlvDescription:
                file->m_sDescription = textOf(e);
                break;
            // Unknown element types are ignored and do not spoil the record.
            default:
                break;
            }
        }
        folder.AddEntry(file.release());
    });
}

// Only the identifier and the name are taken from a record; other elements are passed over.
bool ParsePlaylists(std::span<const std::uint8_t> payload, CAudioFolder& playlists)
{
    return readRecords(payload, [&](const std::vector<CTlvElement>& list) {
        auto playlist = std::make_unique<CAudioFolder>(CAudioFolder::ST_PLAYLIST, kPlaylistPermission);
        for (const auto& e : list) {
            if (e.type == kTlvId)
                playlist->m_szUid = textOf(e);
            else if (e.type == kTlvName)
                playlist->m_szName = playlist->m_szHandsetName = textOf(e);
        }
        playlist->SetMemoryHandle();
        playlists.AddEntry(playlist.release());
    });
}

bool ParseSongs(std::span<const std::uint8_t> payload, CAudioFolder& folder)
{
    return readRecords(payload, [&](const std::vector<CTlvElement>& list) {
        auto song = std::make_unique<CAudioFile>();
        for (const auto& e : list) {
            std::uint32_t v = 0;
            std::uint16_t year = 0;
            switch (e.type) {
            case kTlvId:
                song->m_szUid = textOf(e);
                break;
            case kTlvPath:
                // A song keeps its path in m_sDeviceDataPath, whereas files keep theirs in m_szID.
                song->m_sDeviceDataPath = textOf(e);
                break;
            case kTlvModified:
                if (e.GetU32(v))
                    song->m_tModifyTime = static_cast<LONG>(v);
                break;
            case kTlvName:
                song->m_szName = song->m_szHandsetName = textOf(e);
                break;
            case kTlvSize:
                if (e.GetU32(v))
                    song->m_nSize = static_cast<int>(v);
                break;
            case kTlvTitle:
                song->m_sTitle = textOf(e);
                break;
            case kTlvDescription:
                song->m_sDescription = textOf(e);
                break;
            case kTlvAlbum:
                song->m_sAlbumName = textOf(e);
                break;
            case kTlvArtist:
                song->m_sArtistName = textOf(e);
                break;
            case kTlvComposer:
                song->m_sComposer = textOf(e);
                break;
            case kTlvDuration:
                if (e.GetU32(v))
                    song->m_tDuration = static_cast<int>(v);
                break;
            case kTlvYear:
                // The year is read as a u16, unlike the u32 numbers around it.
                if (e.GetU16(year))
                    song->m_nProduceYear = year;
                break;
            case kTlvSongRef:
                song->m_sSongRefId = textOf(e);
                break;
            default:
                break;
            }
        }
        song->SetMemoryHandle();
        folder.AddEntry(song.release());
    });
}

// Appends to app.handles without clearing it, so a second call on the same object adds to the
// first list. A payload under 24 bytes leaves app untouched.
bool ParseAppHandles(std::span<const std::uint8_t> payload, ME_APPOBJ& app)
{
    if (payload.size() < 24)
        return false;
    PayloadReader r(payload);
    std::uint32_t count = 0;
    r.u32(count);
    // This is the announced count; handles may grow by fewer entries if the payload ends early.
    app.nHandleCount = count;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t skipped = 0, number = 0;
        // Four numbers precede each name and only the third is used, but all must be read to reach
        // the string.
        if (!r.u32(skipped) || !r.u32(skipped) || !r.u32(number) || !r.u32(skipped))
            break;
        std::u16string name;
        if (!ReadAdString(r, name, false))
            break;
        // The cut must come before the text is assembled. PackData passes handles through c_str(),
        // so a NUL inside the name would lose the number behind it.
        name = suiteText(std::move(name));
        const std::string digits = std::to_string(number);
        // Name "clock" and number 7 give "[clock](7)".
        app.handles.push_back(u"[" + name + u"](" + std::u16string(digits.begin(), digits.end()) + u")");
    }
    return true;
}

// Reads everything into locals first, so a false result leaves app unchanged.
bool ParseAppProperty(std::span<const std::uint8_t> payload, ME_APPOBJ& app)
{
    if (payload.size() < 24)
        return false;
    PayloadReader r(payload);
    std::u16string fields[5];
    for (auto& field : fields) {
        std::uint16_t tag = 0, length = 0;
        if (!r.u16(tag) || !r.u16(length))
            return false;
        // The length only tells whether a string follows; ReadAdString finds the end of the string
        // itself. The tag is not looked at, so the meaning of a field rests on its position alone.
        if (length != 0 && !ReadAdString(r, field, false))
            return false;
        field = suiteText(std::move(field));
    }
    std::uint32_t flags = 0;
    // The flags are optional: with fewer than 8 bytes left they stay 0 and the call still
    // succeeds.
    if (r.remaining() >= 8) {
        std::uint16_t skipped = 0;
        r.u16(skipped);
        r.u16(skipped);
        r.u32(flags);
    }
    app.szLabel = fields[0];
    app.szVerName = fields[1];
    app.szPackageName = fields[2];
    app.szSourcDir = fields[3];
    // Decimal digits from the start, as the suite's text-to-number reads them.
    std::uint32_t code = 0;
    // "42b" goes 4, 42 and stops at b, giving 42; an empty field or one starting with another
    // character gives 0. The unsigned arithmetic wraps, so 4294967297 becomes 1.
    for (const char16_t c : fields[4]) {
        if (c < u'0' || c > u'9')
            break;
        code = code * 10 + static_cast<std::uint32_t>(c - u'0');
    }
    app.nVersionCode = code;
    app.dwFlags = flags;
    return true;
}

} // namespace engine
