/*
 * Turns a track into its store record and back, and derives the texts the store files it under.
 * Package() writes the fields as named entries, PackageText() spells those bytes as hex digits,
 * and Save() stores them under Key() with the group and search text. Loading runs the other way:
 * LoadFromData() decodes the digits and fills the fields by name, then LoadFromItem() fetches the
 * cover, which lives apart from the record and is matched to it only by its stated length. The
 * field tables drive both directions, so they must stay in step with the stored names.
 */
#include "modules/Tunewick/store/MusicTrack.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Bytes.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxLogMsg.h"
#include "sdk/CxString.h"
#include "sdk/NumberText.h"

#include <cstring>

namespace tunewick {

namespace {

const char16_t* const kSeparator = u"|[SEP]|";

// Cuts blanks at both ends only, 0x3000 (the ideographic space) included; blanks inside stay. A
// text of blanks alone gives an empty one.
std::u16string trimmedText(const std::u16string& text)
{
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// "%d/%d" read from a text: a number, then optionally "/" and a count.
bool readPair(const std::u16string& text, int& number, int& count)
{
    // -1 means "not given": "3/12" gives 3 and 12, "7" gives 7 and -1. True says only that the
    // text was not empty, so callers must still check number for -1.
    number = -1;
    count = -1;
    if (text.empty())
        return false;
    auto readInt = [&](std::size_t& at, int& out) {
        std::size_t start = at;
        bool negative = false;
        if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
            negative = text[at++] == u'-';
        long long value = 0;
        std::size_t digits = at;
        // Stopping once value reaches 100000000 allows nine digits at most, so the largest result,
        // 999999999, fits an int. Of "1234567890" the last digit stays unread.
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9' && value < 100000000)
            value = value * 10 + (text[at++] - u'0');
        // Without a digit the position goes back over a sign already taken, and out keeps its -1.
        if (at == digits) {
            at = start;
            return false;
        }
        out = static_cast<int>(negative ? -value : value);
        return true;
    };
    std::size_t at = 0;
    while (at < text.size() && text[at] == u' ')
        ++at;
    if (readInt(at, number) && at < text.size() && text[at] == u'/') {
        ++at;
        readInt(at, count);
    }
    return true;
}

struct TextField
{
    const char16_t* name;
    std::u16string CMusicTrack::*field;
};

// Each row sets one of the two member pointers and leaves the other null. The loops use theirs
// unchecked, so signed fields belong in kTimes and DWORD fields in kWords.
struct NumberField
{
    const char16_t* name;
    std::int32_t CMusicTrack::*signedField;
    DWORD CMusicTrack::*wordField;
};

// Package(), LoadFromData() and Merge() all walk this table, so a row added here is stored, read
// and merged at once. The names are the keys of stored records: with a name changed, the field is
// no longer found in records written before.
const TextField kTextsBeforeParent[] = {
    {u"pName", &CMusicTrack::pName},
    {u"pTitle", &CMusicTrack::pTitle},
    {u"pArtist", &CMusicTrack::pArtist},
    {u"pBand", &CMusicTrack::pBand},
    {u"pAlbum", &CMusicTrack::pAlbum},
    {u"pYear", &CMusicTrack::pYear},
    {u"pComment", &CMusicTrack::pComment},
    {u"pTrack", &CMusicTrack::pTrack},
    {u"pGenre", &CMusicTrack::pGenre},
    {u"pLyrics", &CMusicTrack::pLyrics},
    {u"pLyricist", &CMusicTrack::pLyricist},
    {u"pContentGroup", &CMusicTrack::pContentGroup},
    {u"pComposer", &CMusicTrack::pComposer},
    {u"pPartOfSet", &CMusicTrack::pPartOfSet},
    {u"pParent", &CMusicTrack::pParent},
};

const NumberField kTimes[] = {
    {u"tImportTime", &CMusicTrack::tImportTime, nullptr},
    {u"tLastListen", &CMusicTrack::tLastListen, nullptr},
    {u"nPlayTimes", &CMusicTrack::nPlayTimes, nullptr},
};

const NumberField kWords[] = {
    {u"m_dwID3TagType", nullptr, &CMusicTrack::m_dwID3TagType},
    {u"m_dwBPM", nullptr, &CMusicTrack::m_dwBPM},
    {u"m_dwLength", nullptr, &CMusicTrack::m_dwLength},
    {u"m_dwRating", nullptr, &CMusicTrack::m_dwRating},
};

// found tells a missing entry from an empty one: an entry present but shorter than one UTF-16 unit
// still sets it, and the caller then blanks its field instead of keeping it.
std::u16string readText(CUnpackageBlk& package, const char16_t* name, bool& found)
{
    void* data = nullptr;
    DWORD length = 0;
    found = package.GetData(name, data, length);
    if (!found || !data || length < 2)
        return {};
    std::u16string text(length / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * 2);
    // The stored text carries its 0 unit; anything after a 0 is not text.
    const auto end = text.find(u'\0');
    if (end != std::u16string::npos)
        text.resize(end);
    return text;
}

// Takes a value only when it is exactly four bytes, low byte first; otherwise out keeps what it
// held.
bool readWord(CUnpackageBlk& package, const char16_t* name, DWORD& out)
{
    void* data = nullptr;
    DWORD length = 0;
    if (!package.GetData(name, data, length) || !data || length != 4)
        return false;
    out = compat::getLe32({static_cast<const std::uint8_t*>(data), 4});
    return true;
}

} // namespace

std::u16string lowerText(const std::u16string& text)
{
    if (text.empty())
        return {};
    CxString copy(text.c_str());
    copy.MakeLower();
    return std::u16string(static_cast<const char16_t*>(copy));
}

// Accepts both kinds of slash: "C:\Music/a.mp3" gives "a.mp3". A path ending in a slash gives an
// empty name.
std::u16string fileNameOf(const std::u16string& path)
{
    const auto at = path.find_last_of(u"/\\");
    return at == std::u16string::npos ? path : path.substr(at + 1);
}

CMusicTrack::~CMusicTrack() = default;

// Lower case makes paths that differ only in case share one record. The key is worked out from pId
// at each call, so changing pId changes which record Save() writes.
std::u16string CMusicTrack::Key() const
{
    return lowerText(pId);
}

// Only the file name of pName goes in, so a search does not hit the names of the folders above it.
std::u16string CMusicTrack::GetSearchText() const
{
    return fileNameOf(pName) + u" " + pTitle + u" " + pAlbum + u" " + pArtist + u" " + pComposer + u" " + pComment;
}

// Both parts are trimmed so that stray blanks do not split an album: " Blue" by "Ann " gives
// "Blue|[SEP]|Ann". With both empty the separator alone remains.
std::u16string CMusicTrack::GetAlbumText() const
{
    return trimmedText(pAlbum) + kSeparator + trimmedText(pArtist);
}

std::vector<BYTE> CMusicTrack::Package() const
{
    CPackageBlk package(1);
    package.Add(u"pId", pId.c_str());
    for (const auto& field : kTimes)
        package.Add(field.name, static_cast<int>(this->*field.signedField));
    for (const auto& field : kTextsBeforeParent)
        package.Add(field.name, (this->*field.field).c_str());
    for (const auto& field : kWords)
        package.Add(field.name, static_cast<unsigned int>(this->*field.wordField));
    package.Add(u"nLenOfCover", static_cast<int>(cover.size()));
    const BYTE* bytes = package.GetPackagePtr();
    // The bytes are copied out because package ends with this call.
    return std::vector<BYTE>(bytes, bytes + package.GetPackageSize());
}

std::u16string CMusicTrack::PackageText() const
{
    const auto bytes = Package();
    // Two digits for each byte and one unit for a closing 0, which the resize then cuts off: 3
    // bytes need 7 units and leave 6.
    std::u16string text(bytes.size() * 2 + 1, u'\0');
    HexadecimalToString(bytes.data(), static_cast<int>(bytes.size()), text.data(), false);
    text.resize(bytes.size() * 2);
    return text;
}

bool CMusicTrack::LoadFromData(const std::u16string& data, DWORD* coverLength)
{
    if (coverLength)
        *coverLength = 0;
    // A byte takes two digits, so an odd length means a cut record. The refusals down to the
    // decoding come before any field is touched, so a false leaves the track as it was.
    if (data.size() % 2)
        return false;
    for (char16_t c : data) {
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f') || c == u'-';
        if (!hex)
            return false;
    }
    std::vector<BYTE> bytes(data.size() / 2 + 1);
    const int count
        = data.empty() ? 0 : StringToHexadecimal(data.c_str(), bytes.data(), static_cast<int>(bytes.size()));
    if (!data.empty() && count <= 0)
        return false;
    bytes.resize(static_cast<std::size_t>(count));

    CUnpackageBlk package;
    package.SetData(bytes.data(), static_cast<DWORD>(bytes.size()));
    bool found = false;
    pId = readText(package, u"pId", found);
    for (const auto& field : kTimes) {
        DWORD value = 0;
        if (readWord(package, field.name, value))
            this->*field.signedField = static_cast<std::int32_t>(value);
    }
    // A text missing from the record keeps the member's present value, unlike pId above, which is
    // always replaced.
    for (const auto& field : kTextsBeforeParent) {
        std::u16string text = readText(package, field.name, found);
        if (found)
            this->*field.field = std::move(text);
    }
    for (const auto& field : kWords)
        readWord(package, field.name, this->*field.wordField);
    // The cover is kept beside the record: only its stated length is read.
    cover.clear();
    DWORD stated = 0;
    // The signed test drops 0 and anything from 0x80000000 up, which would be a negative length.
    if (coverLength && readWord(package, u"nLenOfCover", stated) && static_cast<std::int32_t>(stated) > 0)
        *coverLength = stated;
    return true;
}

bool CMusicTrack::LoadFromItem(AppDB& db, const AppDB::MusicItem& item)
{
    DWORD stated = 0;
    LoadFromData(item.data, &stated);
    if (stated == 0)
        return true;
    const auto log = [&](const char16_t* what) {
        if (g_pDbgUI)
            g_pDbgUI->LogMsg(u"Music store: record '%s' %s\n", item.key.c_str(), what);
    };
    // A length no cover has is a damaged record: nothing is taken for it.
    if (stated > kMaxCoverBytes) {
        log(u"states a cover longer than any cover; skipped");
        return false;
    }
    // The stored cover must be the length stated before any room is made.
    DWORD held = 0;
    // Called without a buffer to learn the stored length alone; held starts at 0, so it differs
    // from stated if nothing is reported.
    db.GetMusicCover(item.key, nullptr, held);
    if (held != stated) {
        log(u"states a cover of another length than the one stored; read without its cover");
        return true;
    }
    cover.assign(stated, 0);
    DWORD length = stated;
    // A failed or short read must not leave the zero-filled buffer behind as a picture.
    if (!db.GetMusicCover(item.key, cover.data(), length) || length != stated)
        cover.clear();
    return true;
}

bool CMusicTrack::Save(AppDB& db, const std::u16string& group, bool* existed) const
{
    if (group.empty())
        return false;
    const std::u16string key = Key();
    // Asked before the write, since afterwards the record would be found in any case.
    if (existed)
        *existed = db.GetMusicItem(key, nullptr);
    if (!db.SetMusicItem(key, group, GetSearchText(), PackageText()))
        return false;
    // An empty cover writes nothing and leaves a stored one in place; the record then states
    // length 0, so LoadFromItem() does not fetch it.
    if (!cover.empty())
        return db.SetMusicCover(key, cover.data(), static_cast<DWORD>(cover.size()));
    return true;
}

// Texts and cover are taken only where other has them, so an empty one never wipes what is here.
// The numbers assigned at the end are copied even when 0.
void CMusicTrack::Merge(const CMusicTrack& other)
{
    auto take = [](std::u16string& own, const std::u16string& theirs) {
        if (!theirs.empty())
            own = theirs;
    };
    take(pId, other.pId);
    for (const auto& field : kTextsBeforeParent)
        take(this->*field.field, other.*field.field);
    // Named on its own because it is not in the table; Package() does not store it either.
    take(pFileDate, other.pFileDate);
    if (!other.cover.empty())
        cover = other.cover;
    tImportTime = other.tImportTime;
    tLastListen = other.tLastListen;
    nPlayTimes = other.nPlayTimes;
    m_dwID3TagType = other.m_dwID3TagType;
    m_dwBPM = other.m_dwBPM;
    m_dwLength = other.m_dwLength;
    m_nSourceId = other.m_nSourceId;
    m_nSourceKind = other.m_nSourceKind;
}

// A null pointer or a length of 0 or less removes the cover. The old one is cleared first, so
// bytes must not point into this track's own cover.
void CMusicTrack::SetCover(const BYTE* bytes, int length)
{
    cover.clear();
    if (bytes && length > 0)
        cover.assign(bytes, bytes + length);
}

bool CMusicTrack::GetTrackNumber(int& number, int& count) const
{
    return readPair(pTrack, number, count);
}

bool CMusicTrack::GetDiscNumber(int& number, int& count) const
{
    return readPair(pPartOfSet, number, count);
}

// Reads the number after the first bracket: "(17)Rock" gives 17, while "Rock" and "(Live)" give
// -1.
int CMusicTrack::GetGenreIndex() const
{
    const auto open = pGenre.find(u'(');
    if (open == std::u16string::npos)
        return -1;
    int number = -1;
    int unused = -1;
    const std::u16string rest = pGenre.substr(open + 1);
    // A digit must follow the bracket at once, as readPair() would also accept leading spaces or a
    // sign.
    if (rest.empty() || !(rest[0] >= u'0' && rest[0] <= u'9'))
        return -1;
    readPair(rest, number, unused);
    return number;
}

} // namespace tunewick
