/*
 * Holds one client store in memory and moves it to and from a file of tagged records. EncodeDbx
 * and DecodeDbx turn the texts and the item list into bytes and back without touching the disk;
 * Load and Save add the path from FilePath and the checks on links and folders. The append and
 * replace methods refuse an item too large for a record that DecodeDbx would accept. Load empties
 * the object first, and Save picks its file from the client URI and server store held at that
 * moment, so both must be set before it.
 */
#include "syncml/SyncDataBase.h"

#include "compat/win/AtomicFile.h"
#include "compat/win/Paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

using namespace syncml;

namespace {

// Four bytes of tag and four of length. A stored length counts these eight bytes too, so no valid
// record or field is shorter than 8.
constexpr int kDbxHeaderSize = 8;
// Upper bound of a whole record, header included: 40960 + 8 = 40968. DecodeDbx stops at a longer
// one, so Save must not write it.
constexpr std::uint32_t kDbxMaxRecord = kDbxRecordRoom + kDbxHeaderSize;

// Lowest byte first, whatever the machine's own order: 0xA1A20001 goes out as 01 00 A2 A1.
void putLe32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The caller must have four readable bytes at p. Each byte is widened before its shift, so a top
// byte of 0x80 or more does not shift into the sign of an int.
std::uint32_t getLe32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void putTextRecord(std::vector<std::uint8_t>& out, std::uint32_t tag, const CxString& text)
{
    // The length written is text, header and closing NUL: "abc" gives 3 + 8 + 1 = 12, and an empty
    // text still takes 9 bytes. That NUL matters to FindField, which does not look at a field of 8
    // bytes at the end of the data.
    const int length = text.GetLength();
    putLe32(out, tag);
    putLe32(out, static_cast<std::uint32_t>(length + kDbxHeaderSize + 1));
    const char* p = text;
    out.insert(out.end(), p, p + length + 1);
}

// A stored text ends at its NUL or at the end of its bytes, whichever comes first.
CxString textOf(const unsigned char* data, int size)
{
    const void* nul = std::memchr(data, 0, static_cast<std::size_t>(size));
    const int length = nul ? static_cast<int>(static_cast<const unsigned char*>(nul) - data) : size;
    // The base string reads its source up to a NUL: hand it one.
    const std::string text(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    return CxString(text.c_str());
}

// Looks at the path itself and does not follow it. A path that does not exist, or cannot be
// examined, counts as no link.
bool isLink(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
}

} // namespace

namespace syncml {

// Tries the suite root, then XDG_STATE_HOME, then HOME with .local/state below it. A variable that
// is unset or not an absolute path is passed over. With none usable the result is empty, which
// makes Load answer Refused and Save fail.
std::filesystem::path defaultDataBaseFolder()
{
    std::filesystem::path state;
    if (auto root = compat::suiteRoot())
        state = *root / "state";
    else if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/')
        state = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        state = std::filesystem::path(home) / ".local" / "state";
    else
        return {};
    return state / "Veltrax" / "Verdigo" / "SyncMLDB";
}

} // namespace syncml

CSyncDataBase::CSyncDataBase() = default;

CSyncDataBase::~CSyncDataBase() = default;

bool CSyncDataBase::FindField(
    const unsigned char* data, int size, std::uint32_t tag, int& length, const unsigned char*& field)
{
    if (!data)
        return false;
    int at = 0;
    // With key "a" and data "xy" the fields take 10 and 11 bytes. The data field is reached at
    // offset 10, where 21 - 10 = 11 bytes remain, more than a bare header.
    while (size - at > kDbxHeaderSize) {
        const std::uint32_t fieldTag = getLe32(data + at);
        const std::uint32_t fieldLength = getLe32(data + at + 4);
        // A length below 8 must end the walk: a zero would leave the offset where it is and loop
        // forever. The upper bound keeps the field inside the data.
        if (fieldLength < kDbxHeaderSize || fieldLength > static_cast<std::uint32_t>(size - at))
            return false;
        if (fieldTag == tag) {
            length = static_cast<int>(fieldLength);
            field = data + at + kDbxHeaderSize;
            return true;
        }
        at += static_cast<int>(fieldLength);
    }
    return false;
}

// Makes a path component out of arbitrary text: "./a" becomes "2e2f61", so no separator or dot of
// the text reaches the file system as such. Null gives an empty name.
CxString CSyncDataBase::EncodeName(const char* text)
{
    CxString out;
    for (const char* p = text ? text : ""; *p; ++p) {
        // Eight digits and the NUL are the longest output, from a negative byte such as 0xE9,
        // which prints as ffffffe9.
        char digits[16];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<int>(static_cast<signed char>(*p)));
        out += digits;
    }
    return out;
}

// Reads two digits at a time, in either case, and returns what it has at the first pair that is
// not hexadecimal. A single digit left at the end is dropped: "2e2f6" gives "./".
CxString CSyncDataBase::DecodeName(const char* hex)
{
    auto digit = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    CxString out;
    for (const char* p = hex ? hex : ""; p[0] && p[1]; p += 2) {
        const int high = digit(p[0]);
        const int low = digit(p[1]);
        if (high < 0 || low < 0)
            break;
        out += static_cast<char>(high << 4 | low);
    }
    return out;
}

void CSyncDataBase::Empty()
{
    for (CxString* text : {&m_strServerURI, &m_strServerStore, &m_strContentType, &m_strLastSync, &m_strClientURI,
             &m_strClientStore, &m_strClientType, &m_strClientAnchor})
        text->Empty();
    RemoveAllItems();
}

bool CSyncDataBase::Fits(const CxString& key, const CxString& data)
{
    // Mirrors what EncodeDbx writes for an item: two fields, each with 8 header bytes and a NUL,
    // so 18 bytes beside the texts. Key and data together may take 40960 - 18 = 40942 bytes. The
    // sum is made in long long so that two large lengths cannot overflow.
    return static_cast<long long>(key.GetLength()) + data.GetLength() + 2 * (kDbxHeaderSize + 1) <= kDbxRecordRoom;
}

// Returns the stored item itself, not a copy, so a change through the pointer changes the store
// without a Fits check. Null when the index is out of range.
CxSmlSD* CSyncDataBase::GetItem(int index) const
{
    if (index < 0 || index >= m_items.GetCount())
        return nullptr;
    return static_cast<CxSmlSD*>(m_items.GetItem(index));
}

// Scans from the head, so with duplicate keys the first one is found. The index holds until the
// list changes.
int CSyncDataBase::FindKey(const CxString& key) const
{
    int index = 0;
    for (POSITION pos = m_items.GetHeadPosition(); pos; ++index)
        if (static_cast<const CxSmlSD*>(m_items.GetNext(pos))->strID == key)
            return index;
    return -1;
}

// Does not look for an existing item of the same key; ReplaceItem and ReplaceRecord do that first.
bool CSyncDataBase::AppendItem(const CxSmlSD& item)
{
    if (!Fits(item.strID, item.strData))
        return false;
    auto* copy = new CxSmlSD(item);
    // The list takes over the copy only when AddTail succeeds; otherwise it must be deleted here
    // or it leaks.
    if (!m_items.AddTail(copy, 0, true)) {
        delete copy;
        return false;
    }
    return true;
}

bool CSyncDataBase::AppendItem(const CxString& key, const CxString& data)
{
    CxSmlSD item;
    item.strID = key;
    item.strData = data;
    return AppendItem(item);
}

bool CSyncDataBase::ReplaceItem(const CxString& key, const CxString& data)
{
    // Checked before the lookup, so data that is too large leaves the old item as it was.
    if (!Fits(key, data))
        return false;
    const int index = FindKey(key);
    if (index < 0)
        return AppendItem(key, data);
    CxSmlSD* item = GetItem(index);
    // Only the data changes; the item keeps its other members, unlike in ReplaceRecord.
    item->strData = data;
    return true;
}

bool CSyncDataBase::ReplaceRecord(const CxSmlSD& record)
{
    if (!Fits(record.strID, record.strData))
        return false;
    const int index = FindKey(record.strID);
    if (index < 0)
        return AppendItem(record);
    *GetItem(index) = record;
    return true;
}

void CSyncDataBase::RemoveKey(const CxString& key)
{
    for (POSITION pos = m_items.GetHeadPosition(); pos;) {
        // GetNext moves pos on to the following item, so the place of the current one is kept for
        // RemoveAt.
        const POSITION at = pos;
        if (static_cast<CxSmlSD*>(m_items.GetNext(pos))->strID == key) {
            // Removing from the list does not free the item, so it is deleted here. The walk ends
            // with the first match; a key that is not there changes nothing.
            delete static_cast<CxSmlSD*>(m_items.RemoveAt(at));
            return;
        }
    }
}

void CSyncDataBase::RemoveAllItems()
{
    m_items.RemoveAll();
}

// Checks no sizes: Save does so beforehand. The signature record must come first, because
// DecodeDbx answers NotDbx to anything else.
std::vector<std::uint8_t> CSyncDataBase::EncodeDbx() const
{
    std::vector<std::uint8_t> out;
    putTextRecord(out, kDbxHeader, CxString(kDbxSignature));
    putTextRecord(out, kDbxClientURI, m_strClientURI);
    putTextRecord(out, kDbxClientStore, m_strClientStore);
    putTextRecord(out, kDbxClientType, m_strClientType);
    putTextRecord(out, kDbxClientAnchor, m_strClientAnchor);
    putTextRecord(out, kDbxServerURI, m_strServerURI);
    putTextRecord(out, kDbxServerStore, m_strServerStore);
    putTextRecord(out, kDbxContentType, m_strContentType);
    putTextRecord(out, kDbxLastSync, m_strLastSync);
    for (POSITION pos = m_items.GetHeadPosition(); pos;) {
        const auto* item = static_cast<const CxSmlSD*>(m_items.GetNext(pos));
        // The two fields are built apart because the item's length has to be written before them.
        std::vector<std::uint8_t> fields;
        putTextRecord(fields, kDbxItemKey, item->strID);
        putTextRecord(fields, kDbxItemData, item->strData);
        putLe32(out, kDbxItem);
        putLe32(out, static_cast<std::uint32_t>(fields.size() + kDbxHeaderSize));
        out.insert(out.end(), fields.begin(), fields.end());
    }
    // Closes the file with a record of no data. DecodeDbx reports Loaded only on reaching it, so a
    // file cut short is seen as Damaged.
    putLe32(out, kDbxEnd);
    putLe32(out, kDbxHeaderSize);
    return out;
}

DbxResult CSyncDataBase::DecodeDbx(std::span<const std::uint8_t> bytes)
{
    Empty();
    std::size_t at = 0;
    auto readRecord = [&](std::uint32_t& tag, std::span<const std::uint8_t>& data) {
        if (bytes.size() - at < kDbxHeaderSize)
            return false;
        tag = getLe32(bytes.data() + at);
        const std::uint32_t length = getLe32(bytes.data() + at + 4);
        // The offset never passes the end, so the subtraction cannot wrap. The last test refuses a
        // record that runs past the bytes given.
        if (length < kDbxHeaderSize || length > kDbxMaxRecord || length > bytes.size() - at)
            return false;
        data = bytes.subspan(at + kDbxHeaderSize, length - kDbxHeaderSize);
        at += length;
        return true;
    };

    std::uint32_t tag = 0;
    std::span<const std::uint8_t> data;
    if (!readRecord(tag, data) || tag != kDbxHeader
        || textOf(data.data(), static_cast<int>(data.size())) != kDbxSignature)
        return DbxResult::NotDbx;

    while (readRecord(tag, data)) {
        const int size = static_cast<int>(data.size());
        switch (tag) {
        case kDbxClientURI:
            m_strClientURI = textOf(data.data(), size);
            break;
        case kDbxServerURI:
            m_strServerURI = textOf(data.data(), size);
            break;
        case kDbxClientStore:
            m_strClientStore = textOf(data.data(), size);
            break;
        case kDbxServerStore:
            m_strServerStore = textOf(data.data(), size);
            break;
        case kDbxClientType:
            m_strClientType = textOf(data.data(), size);
            break;
        case kDbxContentType:
            m_strContentType = textOf(data.data(), size);
            break;
        case kDbxClientAnchor:
            m_strClientAnchor = textOf(data.data(), size);
            break;
        case kDbxLastSync:
            m_strLastSync = textOf(data.data(), size);
            break;
        case kDbxItem: {
            int keyLength = 0;
            int dataLength = 0;
            const unsigned char* key = nullptr;
            const unsigned char* value = nullptr;
            if (!FindField(data.data(), size, kDbxItemKey, keyLength, key)
                || !FindField(data.data(), size, kDbxItemData, dataLength, value))
                return DbxResult::Damaged;
            // FindField counts the header in its lengths, so 8 is taken off for the text. Items
            // read before a damaged one stay in the list.
            if (!AppendItem(textOf(key, keyLength - kDbxHeaderSize), textOf(value, dataLength - kDbxHeaderSize)))
                return DbxResult::Damaged;
            break;
        }
        case kDbxEnd:
            // Bytes after the end record are ignored.
            return DbxResult::Loaded;
        default:
            break;
        }
    }
    return DbxResult::Damaged;
}

std::filesystem::path CSyncDataBase::FilePath(const char* clientURI, const char* store)
{
    std::filesystem::path folder;
    // A named folder that is empty yields an empty path and not the default folder.
    if (m_bFolderGiven)
        folder = static_cast<const char*>(m_strFolder);
    else
        folder = defaultDataBaseFolder();
    if (folder.empty())
        return {};
    const CxString file = EncodeName(store) + ".dbx";
    // Client "a" and store "b" give 61/62.dbx under the folder: one folder for a client, one file
    // for a store.
    return folder / static_cast<const char*>(EncodeName(clientURI)) / static_cast<const char*>(file);
}

DbxResult CSyncDataBase::Load(const char* clientURI, const char* store)
{
    Empty();
    const std::filesystem::path path = FilePath(clientURI, store);
    if (path.empty())
        return DbxResult::Refused;
    if (isLink(path) || isLink(path.parent_path()))
        return DbxResult::Refused;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return DbxResult::Missing;
    std::vector<std::uint8_t> bytes;
    char buffer[65536];
    // The last read usually comes up short and fails, yet has delivered bytes; gcount keeps them
    // from being lost.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    return DecodeDbx(bytes);
}

bool CSyncDataBase::Save()
{
    const std::filesystem::path path = FilePath(m_strClientURI, m_strServerStore);
    if (path.empty())
        return false;
    // The items are checked again because GetItem hands out pointers, through which data may have
    // grown since it was added.
    for (POSITION pos = m_items.GetHeadPosition(); pos;) {
        const auto* item = static_cast<const CxSmlSD*>(m_items.GetNext(pos));
        if (!Fits(item->strID, item->strData))
            return false;
    }
    // A text past one record (an anchor or a store name a client sent) would
    // end the next load before the items.
    for (const CxString* text : {&m_strClientURI, &m_strClientStore, &m_strClientType, &m_strClientAnchor,
             &m_strServerURI, &m_strServerStore, &m_strContentType, &m_strLastSync})
        if (text->GetLength() + kDbxHeaderSize + 1 > static_cast<int>(kDbxMaxRecord))
            return false;
    // Two steps up from the file, past the client's own folder, to the folder of all databases.
    const std::filesystem::path folder = path.parent_path().parent_path();
    std::error_code error;
    // The default folder is created on demand. One the host named must already be there, as a
    // directory and not a link; only the client's folder is made below it.
    if (!m_bFolderGiven) {
        if (!compat::ensurePrivateFolder(folder))
            return false;
    } else if (isLink(folder) || !std::filesystem::is_directory(folder, error)) {
        return false;
    }
    if (!compat::ensurePrivateFolder(path.parent_path()) || isLink(path))
        return false;
    const std::vector<std::uint8_t> bytes = EncodeDbx();
    return compat::replaceFileContents(path, bytes);
}
