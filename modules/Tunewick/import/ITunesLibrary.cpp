/*
 * Reads an XML property list into a tree of named values and makes tracks and playlists from it.
 * Load and Parse differ in where the text comes from; both empty the reader and hand Read a
 * loader. Read first parses with a LibraryStream attached, which turns track and playlist
 * dictionaries into records as their elements end, and ReadDocument then builds m_root from what
 * is left. If a search of that tree could have found other lists than the stream took, Read drops
 * everything and parses again whole. Both ways go through trackFromEntry and playlistFromDict, so
 * they accept the same records.
 */
#include "modules/Tunewick/import/ITunesLibrary.h"

#include "compat/commonry/XmlDoc.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "sdk/TextHelpers.h"

#include <QByteArray>
#include <QUrl>

#include <cctype>
#include <chrono>
#include <climits>
#include <cstdlib>

namespace tunewick {

// Defined here because the header declares PLIST_ENTRY before PLIST_DICT and PLIST_ARRAY are
// complete, and unique_ptr needs the whole type to delete what it owns.
PLIST_ENTRY::PLIST_ENTRY() = default;
PLIST_ENTRY::PLIST_ENTRY(PLIST_ENTRY&&) noexcept = default;
PLIST_ENTRY& PLIST_ENTRY::operator=(PLIST_ENTRY&&) noexcept = default;
PLIST_ENTRY::~PLIST_ENTRY() = default;

namespace {

// Seconds since 1970 of the file's last change; false when it cannot be read.
bool modifiedSeconds(const std::filesystem::path& path, std::int32_t& seconds)
{
    std::error_code code;
    // The overload with an error code reports a missing file through code instead of throwing.
    const auto written = std::filesystem::last_write_time(path, code);
    if (code)
        return false;
    // The file clock's epoch is left to the implementation, so the time goes through the system
    // clock, which counts from 1970.
    const auto since = std::chrono::file_clock::to_sys(written).time_since_epoch();
    seconds = static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
    return true;
}

// Tags are matched exactly, case included. Any other tag gives PLIST_KIND_NONE, on which
// fillPlistDict drops the key together with its value.
std::int32_t plistKindOfTag(std::u16string_view tag)
{
    struct Row
    {
        std::u16string_view tag;
        std::int32_t kind;
    };
    // Booleans are read by name, self-closed or not.
    static constexpr Row kRows[] = {
        {u"dict", PLIST_KIND_DICT},
        {u"array", PLIST_KIND_ARRAY},
        {u"integer", PLIST_KIND_INTEGER},
        {u"string", PLIST_KIND_STRING},
        {u"date", PLIST_KIND_DATE},
        {u"data", PLIST_KIND_DATA},
        {u"real", PLIST_KIND_REAL},
        {u"true/", PLIST_KIND_BOOL},
        {u"false/", PLIST_KIND_BOOL},
        {u"true", PLIST_KIND_BOOL},
        {u"false", PLIST_KIND_BOOL},
    };
    for (const Row& row : kRows) {
        if (row.tag == tag)
            return row.kind;
    }
    return PLIST_KIND_NONE;
}

// Letters A to Z are folded in text but not in prefix, so the prefix must be passed in lower case.
bool startsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t a = text[i];
        char16_t b = prefix[i];
        if (a >= u'A' && a <= u'Z')
            a = static_cast<char16_t>(a - u'A' + u'a');
        if (a != b)
            return false;
    }
    return true;
}

void fillPlistDict(const _xml_element& element, PLIST_DICT& dict);

// Children other than dictionaries are passed over. This function and fillPlistDict call each
// other, so the recursion goes as deep as the document nests.
void fillPlistArray(const _xml_element& element, PLIST_ARRAY& array)
{
    for (const auto& child : element.children) {
        if (child->tag != u"dict")
            continue;
        PLIST_ITEM item;
        item.dict = std::make_unique<PLIST_DICT>();
        fillPlistDict(*child, *item.dict);
        array.items.push_back(std::move(item));
    }
}

void fillPlistDict(const _xml_element& element, PLIST_DICT& dict)
{
    const auto& children = element.children;
    // Children are taken two by two as key and value: 0 with 1, 2 with 3. With three children the
    // last has no partner and is not read. LibraryStream::isFirstValueOf pairs in the same way,
    // and the two must stay alike or the stream and the tree would disagree.
    for (std::size_t i = 0; i + 1 < children.size(); i += 2) {
        const _xml_element& key = *children[i];
        const _xml_element& value = *children[i + 1];
        if (key.tag != u"key")
            continue;
        const std::int32_t kind = plistKindOfTag(value.tag);
        if (kind == PLIST_KIND_NONE)
            continue;
        PLIST_ENTRY entry;
        entry.kind = kind;
        if (kind == PLIST_KIND_DICT) {
            // An empty key takes the tag's name. LibraryStream names its track entries by the same
            // rule.
            entry.name = key.text.empty() ? u"dict" : key.text;
            entry.dict = std::make_unique<PLIST_DICT>();
            fillPlistDict(value, *entry.dict);
        } else if (kind == PLIST_KIND_ARRAY) {
            entry.name = key.text.empty() ? u"array" : key.text;
            entry.array = std::make_unique<PLIST_ARRAY>();
            fillPlistArray(value, *entry.array);
        } else {
            entry.name = key.text.empty() ? key.tag : key.text;
            // A boolean carries its value in the tag, so it is stored as "1" or "0", which
            // plistInteger can read. The prefix test covers both "true" and "true/".
            entry.text = kind == PLIST_KIND_BOOL ? (value.tag.starts_with(u"true") ? u"1" : u"0") : value.text;
        }
        dict.entries.push_back(std::move(entry));
    }
}

// Null means that there is no such entry or that it is a dictionary or array; an entry that is
// present but empty gives a pointer to an empty text. The lookup is PlistFind's, so it also
// reaches into nested dictionaries.
const std::u16string* plistText(const PLIST_DICT& dict, std::u16string_view name)
{
    const PLIST_ENTRY* entry = PlistFind(dict, name);
    if (!entry || entry->kind == PLIST_KIND_DICT || entry->kind == PLIST_KIND_ARRAY)
        return nullptr;
    return &entry->text;
}

std::u16string plistTextOr(const PLIST_DICT& dict, std::u16string_view name)
{
    const std::u16string* text = plistText(dict, name);
    return text ? *text : std::u16string();
}

// The absent value stands for a missing entry, not for an unreadable one: a missing "Year" gives
// -1, while a "Year" of "abc" gives 0.
std::int32_t plistIntegerOr(const PLIST_DICT& dict, std::u16string_view name, std::int32_t absent)
{
    const std::u16string* text = plistText(dict, name);
    return text ? plistInteger(*text) : absent;
}

// On false the track may be partly filled, so callers drop it.
bool trackFromEntry(const PLIST_ENTRY& entry, ITUNES_TRACK& track)
{
    if (entry.kind != PLIST_KIND_DICT || !entry.dict)
        return false;
    const PLIST_DICT& dict = *entry.dict;
    const std::u16string* location = plistText(dict, u"Location");
    if (!location)
        return false;
    // The id is the key under which the dictionary stands in "Tracks", not a value inside it.
    track.trackId = plistInteger(entry.name);
    track.location = decodeLocation(*location);
    if (track.location.empty())
        return false;
    track.name = plistTextOr(dict, u"Name");
    track.artist = plistTextOr(dict, u"Artist");
    track.album = plistTextOr(dict, u"Album");
    // Turns an escape that is still spelled out in the parsed text into its character: "A &#38; B"
    // becomes "A & B".
    for (std::u16string* text : {&track.name, &track.artist, &track.album})
        *text = replaceAll(*text, u"&#38;", u"&");
    track.albumArtist = plistTextOr(dict, u"Album Artist");
    track.grouping = plistTextOr(dict, u"Grouping");
    track.bpm = plistTextOr(dict, u"BPM");
    track.comments = plistTextOr(dict, u"Comments");
    track.composer = plistTextOr(dict, u"Composer");
    track.genre = plistTextOr(dict, u"Genre");
    track.trackNumber = plistTextOr(dict, u"Track Number");
    track.trackCount = plistTextOr(dict, u"Track Count");
    track.discNumber = plistTextOr(dict, u"Disc Number");
    track.discCount = plistTextOr(dict, u"Disc Count");
    track.year = plistIntegerOr(dict, u"Year", -1);
    track.bitRate = plistIntegerOr(dict, u"Bit Rate", 0);
    track.sampleRate = plistIntegerOr(dict, u"Sample Rate", 0);
    track.totalTime = plistIntegerOr(dict, u"Total Time", 0);
    track.size = plistIntegerOr(dict, u"Size", 0);
    track.dateModified = plistTextOr(dict, u"Date Modified");
    const std::u16string* type = plistText(dict, u"Track Type");
    // The match is exact; CiTunesDB::AddTrack later refuses every track that does not have 1 here.
    track.isFile = type && *type == u"File" ? 1 : 0;
    return true;
}

// A playlist needs a name and an id that are not empty. One without a "Playlist Items" array is
// still accepted, with no tracks.
bool playlistFromDict(const PLIST_DICT& dict, ITUNES_PLAYLIST& playlist)
{
    playlist.distinguished = distinguishedFlag(dict);
    const std::u16string* name = plistText(dict, u"Name");
    const std::u16string* id = plistText(dict, u"Playlist ID");
    if (!name || name->empty() || !id || id->empty())
        return false;
    playlist.name = *name;
    playlist.name = replaceAll(playlist.name, u"&#38;", u"&");
    playlist.name = replaceAll(playlist.name, u"&#62;", u">");
    playlist.name = replaceAll(playlist.name, u"&#60;", u"<");
    playlist.playlistId = plistInteger(*id);
    const PLIST_ENTRY* items = PlistFind(dict, u"Playlist Items");
    if (items && items->kind == PLIST_KIND_ARRAY && items->array) {
        for (const PLIST_ITEM& item : items->array->items) {
            if (!item.dict)
                continue;
            const std::u16string* trackId = plistText(*item.dict, u"Track ID");
            // Ids keep their order and repeats. A negative number wraps when made unsigned, -1 to
            // 4294967295, and CiTunesDB::GetPlaylistTracks skips such values.
            if (trackId && !trackId->empty())
                playlist.trackIds.push_back(static_cast<std::uint32_t>(plistInteger(*trackId)));
        }
    }
    return true;
}

} // namespace

// The search goes depth first in document order, so a match inside an earlier dictionary wins over
// a later entry at the outer level: in {A: {Name: x}, Name: y}, "Name" gives x. Read has to check
// for this before it keeps what the stream took. The result points into dict and lasts as long as
// its entries stay in place.
const PLIST_ENTRY* PlistFind(const PLIST_DICT& dict, std::u16string_view name)
{
    for (const PLIST_ENTRY& entry : dict.entries) {
        if (entry.name == name)
            return &entry;
        if (entry.kind == PLIST_KIND_DICT && entry.dict) {
            if (const PLIST_ENTRY* found = PlistFind(*entry.dict, name))
                return found;
        }
    }
    return nullptr;
}

std::int32_t plistInteger(std::u16string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    // The index moves past either sign, and only a minus sets the flag.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Stops long before 64 bits could overflow, however many digits follow. The bound is
        // INT_MAX + 1 so that "-2147483648" still reads exactly; "3000000000" passes it at its
        // last digit and ends as 2147483647.
        if (value > std::int64_t{INT_MAX} + 1)
            break;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<std::int32_t>(value);
}

std::u16string decodeLocation(std::u16string_view location)
{
    // The "&#38;" step comes before percent decoding, so that the same characters produced by
    // percent escapes stay as they are.
    const QByteArray bytes
        = QByteArray::fromStdString(compat::utf16ToUtf8(replaceAll(std::u16string(location), u"&#38;", u"&")));
    // A broken escape leaves no usable location: QUrl would keep it as it
    // stands.
    for (qsizetype at = bytes.indexOf('%'); at >= 0; at = bytes.indexOf('%', at + 1)) {
        // Two hex digits must follow each percent sign: "%41" passes, while "%4" and a name ending
        // in "100%" give the empty text.
        if (at + 2 >= bytes.size() || !std::isxdigit(static_cast<unsigned char>(bytes[at + 1]))
            || !std::isxdigit(static_cast<unsigned char>(bytes[at + 2])))
            return {};
    }
    std::u16string path = QUrl::fromPercentEncoding(bytes).toStdU16String();
    // A NUL byte would cut the path short.
    if (path.empty() || path.find(u'\0') != std::u16string::npos)
        return {};
    if (startsWithNoCase(path, u"file://localhost/"))
        path.erase(0, 16); // keeps the root's slash
    else if (startsWithNoCase(path, u"file://"))
        path.erase(0, 7);
    return path;
}

// Rows are tried from the top and the first match wins, so the result holds one flag at most: a
// playlist with both "Master" and "Music" true gives 0x01.
std::int32_t distinguishedFlag(const PLIST_DICT& playlist)
{
    struct Row
    {
        std::u16string_view key;
        std::int32_t flag;
        std::int32_t kind;
    };
    static constexpr Row kRows[] = {
        {u"Master", 0x01, -1},
        {u"Music", 0x02, 4},
        {u"Movies", 0x04, 2},
        {u"TV Shows", 0x08, 3},
        {u"Podcasts", 0x10, 10},
        {u"Audiobooks", 0x20, 5},
        {u"iTunesU", 0x40, 31},
        {u"Genius", 0x80, 26},
    };
    const PLIST_ENTRY* kind = PlistFind(playlist, u"Distinguished Kind");
    for (const Row& row : kRows) {
        // A key that is present decides its row alone. With "Music" false, a "Distinguished Kind"
        // of 4 does not give 0x02; without the "Music" key it does.
        if (const PLIST_ENTRY* entry = PlistFind(playlist, row.key)) {
            if (entry->kind == PLIST_KIND_BOOL && plistInteger(entry->text) > 0)
                return row.flag;
        } else if (kind && kind->kind == PLIST_KIND_INTEGER && plistInteger(kind->text) == row.kind) {
            return row.flag;
        }
    }
    return 0;
}

CiTunesXmlReader::CiTunesXmlReader() = default;
CiTunesXmlReader::~CiTunesXmlReader() = default;

std::filesystem::path CiTunesXmlReader::GetDefaultPath()
{
    const std::filesystem::path music = compat::userFolder(compat::UserFolder::Music);
    if (music.empty())
        return {};
    return music / "iTunes" / "iTunes Music Library.xml";
}

bool CiTunesXmlReader::LibraryExists()
{
    std::error_code code;
    const auto path = GetDefaultPath();
    // A folder of that name does not count, and a failed query gives false instead of throwing.
    return !path.empty() && std::filesystem::is_regular_file(path, code);
}

// Clears the error text too, so a failure path must call this before it sets m_error. The -1 tells
// GetModifiedTime that no time was recorded.
void CiTunesXmlReader::Reset()
{
    m_root.entries.clear();
    m_modified = -1;
    m_tracks.clear();
    m_playlists.clear();
    m_error.clear();
}

namespace {

// Takes the tracks and playlists of a library out of its document as they
// are read, so the whole tree of a large library is never held: a track's
// dictionary (a value of the root dictionary's first "Tracks") and a
// playlist's (an item of its first "Playlists") become a track or a playlist
// when they end and leave the tree. Where the document is laid out otherwise
// than that, nothing is taken and exact is false: the caller reads it whole.
struct LibraryStream
{
    // Both lists are the reader's own, so a Reset also drops what the stream has put there.
    std::vector<ITUNES_TRACK>& tracks;
    std::vector<ITUNES_PLAYLIST>& playlists;
    // The element that tracks were taken from, null while none were. Read passes this on so that
    // ReadDocument does not fill the same list again.
    const _xml_element* tracksParent = nullptr;
    const _xml_element* playlistsParent = nullptr;
    // Once false it stays so: nothing more is taken, and Read parses the document a second time.
    bool exact = true;

    // The value at the end of the root dictionary's children when it pairs
    // with the first key named name there (keys pair with the next child
    // from the first on), null otherwise.
    static bool isFirstValueOf(const _xml_element& root, const _xml_element& value, std::u16string_view name)
    {
        const auto& children = root.children;
        // The first key of that name settles the answer, as the first match does in PlistFind; a
        // later key of the same name gives false.
        for (std::size_t i = 0; i + 1 < children.size(); i += 2) {
            if (children[i]->tag == u"key" && children[i]->text == name)
                return children[i + 1].get() == &value;
        }
        return false;
    }

    // Called as an element ends, with the open elements from the outermost to that one. The result
    // is how many of the parent's last children leave the tree: 2 for a track and its key, 1 for a
    // playlist, 0 to keep the element.
    std::size_t operator()(const std::vector<_xml_element*>& open)
    {
        // Four levels are the outermost element, the root dictionary, the "Tracks" or "Playlists"
        // container, and the item in it.
        if (open.size() != 4 || !exact)
            return 0;
        const _xml_element& top = *open[0];
        const _xml_element& root = *open[1];
        const _xml_element& parent = *open[2];
        const _xml_element& element = *open[3];
        if (top.children.empty() || top.children[0].get() != &root || root.tag != u"dict" || element.tag != u"dict")
            return 0;
        if (parent.tag == u"dict" && isFirstValueOf(root, parent, u"Tracks")) {
            // The ended element is already the last child here, so the even size tested next is at
            // least 2 and the index of the key before it is in range.
            const auto& pairs = parent.children;
            // Only a value that pairs with the key before it.
            if (pairs.size() % 2 != 0 || pairs[pairs.size() - 2]->tag != u"key")
                return 0;
            if (tracksParent && tracksParent != &parent)
                exact = false;
            tracksParent = &parent;
            PLIST_ENTRY entry;
            const std::u16string& key = pairs[pairs.size() - 2]->text;
            entry.name = key.empty() ? u"dict" : key;
            entry.kind = PLIST_KIND_DICT;
            entry.dict = std::make_unique<PLIST_DICT>();
            fillPlistDict(element, *entry.dict);
            // A lookup of the playlists would have found one inside a track.
            if (PlistFind(*entry.dict, u"Playlists") || PlistFind(*entry.dict, u"Tracks"))
                exact = false;
            ITUNES_TRACK track;
            if (trackFromEntry(entry, track))
                tracks.push_back(std::move(track));
            // Key and value go even when trackFromEntry refused the track, since reading the whole
            // tree would refuse it too. Taking both keeps the container's pairs in step.
            return 2;
        }
        if (parent.tag == u"array" && isFirstValueOf(root, parent, u"Playlists")) {
            if (playlistsParent && playlistsParent != &parent)
                exact = false;
            playlistsParent = &parent;
            PLIST_DICT dict;
            fillPlistDict(element, dict);
            ITUNES_PLAYLIST playlist;
            if (playlistFromDict(dict, playlist))
                playlists.push_back(std::move(playlist));
            return 1;
        }
        return 0;
    }
};

} // namespace

bool CiTunesXmlReader::Load(const std::filesystem::path& path)
{
    Reset();
    const std::filesystem::path file = path.empty() ? GetDefaultPath() : path;
    if (file.empty()) {
        m_error = "no music folder";
        return false;
    }
    // Read may call this loader twice, so it must give the same document each time.
    if (!Read([&](CXMLDoc& doc, const CXMLDoc::ElementEnd& ended) { return doc.LoadFile(file, ended); }))
        return false;
    if (!modifiedSeconds(file, m_modified)) {
        // The tracks and playlists are already in, so a failed status has to take them out again.
        Reset();
        m_error = "cannot read the status of " + file.string();
        return false;
    }
    return true;
}

// m_modified stays -1 here, so GetModifiedTime answers with the default file's time.
bool CiTunesXmlReader::Parse(std::string_view xml)
{
    Reset();
    return Read([&](CXMLDoc& doc, const CXMLDoc::ElementEnd& ended) { return doc.LoadBuffer(xml, ended); });
}

bool CiTunesXmlReader::Read(const std::function<bool(CXMLDoc&, const CXMLDoc::ElementEnd&)>& load)
{
    LibraryStream stream{m_tracks, m_playlists};
    {
        // The inner scope frees this document before a second one is parsed below.
        CXMLDoc doc;
        // The reference wrapper matters: a plain copy of the stream would record its parents and
        // exact in the copy, and the tests below would see their initial values.
        if (!load(doc, std::ref(stream))) {
            Reset();
            m_error = doc.ErrorText();
            return false;
        }
        ReadDocument(doc, stream.tracksParent != nullptr, stream.playlistsParent != nullptr);
    }
    // Taken as read only when the lookups of the whole tree would have found
    // the same lists; else the document is read again, whole.
    const PLIST_ENTRY* tracks = PlistFind(m_root, u"Tracks");
    const PLIST_ENTRY* lists = PlistFind(m_root, u"Playlists");
    const PLIST_DICT* root = m_root.entries.empty() ? nullptr : m_root.entries[0].dict.get();
    // Looks at the root's own entries without going deeper. Where PlistFind returns another entry,
    // a nested dictionary ahead of it holds the same name, and that one is what a whole reading
    // would use.
    const auto firstAtRoot = [root](std::u16string_view name) -> const PLIST_ENTRY* {
        if (root) {
            for (const PLIST_ENTRY& entry : root->entries) {
                if (entry.name == name)
                    return &entry;
            }
        }
        return nullptr;
    };
    if (stream.exact && (!stream.tracksParent || tracks == firstAtRoot(u"Tracks"))
        && (!stream.playlistsParent || lists == firstAtRoot(u"Playlists")))
        return true;
    Reset();
    CXMLDoc doc;
    // With no callback nothing is taken out, so ReadDocument finds the complete tree and fills
    // both lists from it.
    if (!load(doc, {})) {
        m_error = doc.ErrorText();
        return false;
    }
    ReadDocument(doc, false, false);
    return true;
}

// Without a root dictionary m_root stays empty, both lookups give null, and the lists stay empty
// without an error.
void CiTunesXmlReader::ReadDocument(const CXMLDoc& doc, bool tracksTaken, bool playlistsTaken)
{
    if (!doc.Nodes().empty() && !doc.Nodes()[0]->children.empty()) {
        if (const _xml_element* dict = doc.Nodes()[0]->children[0]->FindChild(u"dict")) {
            PLIST_ENTRY root;
            root.name = u"dict";
            root.kind = PLIST_KIND_DICT;
            root.dict = std::make_unique<PLIST_DICT>();
            fillPlistDict(*dict, *root.dict);
            m_root.entries.push_back(std::move(root));
        }
    }
    if (const PLIST_ENTRY* tracks = PlistFind(m_root, u"Tracks");
        !tracksTaken && tracks && tracks->kind == PLIST_KIND_DICT) {
        m_tracks.reserve(tracks->dict->entries.size());
        for (const PLIST_ENTRY& entry : tracks->dict->entries) {
            ITUNES_TRACK track;
            if (trackFromEntry(entry, track))
                m_tracks.push_back(std::move(track));
        }
    }
    if (const PLIST_ENTRY* lists = PlistFind(m_root, u"Playlists");
        !playlistsTaken && lists && lists->kind == PLIST_KIND_ARRAY) {
        for (const PLIST_ITEM& item : lists->array->items) {
            ITUNES_PLAYLIST playlist;
            if (item.dict && playlistFromDict(*item.dict, playlist))
                m_playlists.push_back(std::move(playlist));
        }
    }
}

// The default file's time is read afresh on each call and not stored.
std::int32_t CiTunesXmlReader::GetModifiedTime() const
{
    if (m_modified != -1)
        return m_modified;
    std::int32_t seconds = -1;
    const auto path = GetDefaultPath();
    if (path.empty() || !modifiedSeconds(path, seconds))
        return -1;
    return seconds;
}

} // namespace tunewick
