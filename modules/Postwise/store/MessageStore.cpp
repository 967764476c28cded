#include "modules/Postwise/store/MessageStore.h"

#include "compat/mfc/CArchive.h"
#include "compat/mfc/CMemFile.h"
#include "compat/win/AtomicFile.h"
#include "compat/win/HostClock.h"
#include "compat/win/Paths.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

namespace fs = std::filesystem;

namespace postwise {

namespace {

// Version, count and a reserved word.
constexpr std::size_t kStoreHeaderSize = 12;

// ToTimeT's numbers without mktime's check of the zone file per message;
// the zone is read again once per store written. mktime still answers what
// the plain conversion does not, after being given the last time converted
// without it, since its answer for the hour met twice follows its last call.
class StoreTimes
{
public:
    LONG operator()(const ME_CAL_DATE& time)
    {
        compat::CalendarTime fields;
        fields.year = time.m_nYear;
        fields.month = time.m_nMonth;
        fields.day = time.m_nDay;
        fields.hour = time.m_nHour;
        fields.minute = time.m_nMinute;
        fields.second = time.m_nSecond;
        std::int64_t seconds = 0;
        if (compat::secondsFromLocal(fields, seconds)) {
            m_last = time;
            m_lastPlain = true;
            return static_cast<LONG>(static_cast<DWORD>(seconds));
        }
        if (m_lastPlain)
            (void)m_last.ToTimeT();
        m_lastPlain = false;
        return time.ToTimeT();
    }

private:
    ME_CAL_DATE m_last;
    bool m_lastPlain = false;
};

void put32(BYTE* at, DWORD v)
{
    at[0] = static_cast<BYTE>(v);
    at[1] = static_cast<BYTE>(v >> 8);
    at[2] = static_cast<BYTE>(v >> 16);
    at[3] = static_cast<BYTE>(v >> 24);
}

void writeRecord(CArchive& ar, const MessageEntry& e, StoreTimes& times)
{
    ESmClass cls = SMS_CLASS_2;
    int vp = 0;
    e.GetExtraAttributes(&cls, &vp, nullptr);
    CGsmPhoneNo centre;
    e.GetServiceCenterNum(&centre);
    ME_CAL_DATE time;
    e.GetTime(&time);
    const auto& parties = e.GetPartyPhones();
    // The fixed fields between the strings go to the archive a run at a time.
    BYTE head[14];
    head[0] = BYTE(e.GetMemory());
    put32(head + 1, DWORD(e.GetHandle()));
    head[5] = BYTE(static_cast<std::uint32_t>(cls) & 0xFF);
    put32(head + 6, DWORD(vp));
    put32(head + 10, DWORD(e.GetParamWord()));
    ar.Write(head, sizeof head);
    ar << static_cast<const char16_t*>(centre);
    BYTE middle[20];
    put32(middle, DWORD(times(time)));
    put32(middle + 4, DWORD(static_cast<std::int32_t>(e.GetStoreType())));
    put32(middle + 8, DWORD(e.GetFlags()));
    put32(middle + 12, DWORD(e.GetConversationId()));
    put32(middle + 16, DWORD(parties.GetCount()));
    ar.Write(middle, sizeof middle);
    for (POSITION pos = parties.GetHeadPosition(); pos;) {
        const CGsmPhoneNo* number = parties.GetNext(pos);
        ar << (number ? static_cast<const char16_t*>(*number) : u"");
    }
    ar << DWORD(e.GetListFlags());
    ar << std::u16string_view(e.GetHandsetId());
    e.GetContent().Save(ar);
}

// False when the archive ended or the content could not be read.
bool readRecord(CArchive& ar, MessageEntry& e)
{
    BYTE memory = 0, cls = 0;
    DWORD handle = 0, vp = 0, param = 0, time = 0, type = 0, flags = 0, conversation = 0, partyCount = 0, listFlags = 0;
    std::u16string centre, handset;
    ar >> memory >> handle >> cls >> vp >> param;
    if (!ar.ReadString16(centre))
        return false;
    ar >> time >> type >> flags >> conversation >> partyCount;
    if (ar.Failed())
        return false;
    CxTypedPtrList<CGsmPhoneNo*> parties;
    bool ok = true;
    // Each party takes bytes of the file, so a lying count ends with the data.
    for (DWORD i = 0; i < partyCount && ok; ++i) {
        std::u16string number;
        ok = ar.ReadString16(number);
        if (ok)
            parties.AddTail(new CGsmPhoneNo(number.c_str()), 0, false);
    }
    if (ok) {
        ar >> listFlags;
        ok = !ar.Failed() && ar.ReadString16(handset);
    }
    if (ok) {
        e.Reset();
        e.SetMemory(memory);
        e.SetHandle(handle);
        e.SetExtraAttributes(static_cast<ESmClass>(cls), int(vp), false);
        e.SetParamWord(param);
        e.SetServiceCenterNum(CGsmPhoneNo(centre.c_str()));
        ME_CAL_DATE when;
        if (when.FromTimeT(LONG(time)))
            e.SetTime(when);
        // The folder is kept, the state is the one a fresh message has.
        ME_SMS_STAT state = SMS_STAT_NONE;
        e.GetStoreState(&state);
        e.SetStoreType(static_cast<EMsgStoreType>(std::int32_t(type)));
        e.SetStoreState(state);
        e.ClearFlags(0xFFFFFFFF);
        e.AddFlags(flags);
        e.SetConversationId(conversation);
        e.SetPartyPhones(parties);
        e.SetListFlags(listFlags);
        e.SetHandsetId(handset);
        ok = e.GetContent().Load(ar) && !ar.Failed();
    }
    for (POSITION pos = parties.GetHeadPosition(); pos;)
        delete parties.GetNext(pos);
    parties.RemoveAll();
    return ok;
}

// The records of the archive's store; reading stops after the last record
// the header counts, so bytes past it are never read.
MessageStore::Result readStoreFrom(CArchive& ar, MessageList& messages, std::string* why)
{
    DWORD version = 0, count = 0, reserved = 0;
    ar >> version;
    if (ar.Failed()) {
        if (why)
            *why = "the file ends before its version word";
        return MessageStore::Result::Damaged;
    }
    if (version != MessageStore::kVersion) {
        if (why)
            *why = "the file is of another version";
        return MessageStore::Result::OtherVersion;
    }
    ar >> count >> reserved;
    if (ar.Failed()) {
        if (why)
            *why = "the file ends in its header";
        return MessageStore::Result::Damaged;
    }
    messages.clear();
    const auto records = static_cast<std::int32_t>(count);
    // No room is reserved from the count: a lying one ends with the data.
    for (std::int32_t i = 0; i < records; ++i) {
        MessageEntry e;
        if (!readRecord(ar, e)) {
            if (why)
                *why = "message record " + std::to_string(i + 1) + " of " + std::to_string(records)
                    + " is cut short or damaged";
            return MessageStore::Result::Damaged;
        }
        messages.push_back(std::move(e));
    }
    return MessageStore::Result::Ok;
}

// Reads the store file as far as its records go.
MessageStore::Result readStoreFile(const fs::path& path, MessageList& messages, std::string* why)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        if (why)
            *why = path.string() + " is not a regular file";
        return MessageStore::Result::Damaged;
    }
    CFile file;
    if (!file.Open(path, CFile::modeRead)) {
        if (why)
            *why = "cannot open " + path.string() + ": " + std::strerror(errno);
        return MessageStore::Result::Damaged;
    }
    CArchive ar(&file, CArchive::load, 1 << 16);
    return readStoreFrom(ar, messages, why);
}

// A 64-bit hash of a record's bytes (four lanes of 8-byte words), for
// telling records apart in this process only.
std::uint64_t recordHash(std::span<const std::uint8_t> bytes)
{
    constexpr std::uint64_t k1 = 0x9E3779B185EBCA87ull, k2 = 0xC2B2AE3D27D4EB4Full, k3 = 0x165667B19E3779F9ull;
    const auto word = [](const std::uint8_t* at) {
        std::uint64_t w = 0;
        std::memcpy(&w, at, 8);
        return w;
    };
    const auto mix = [](std::uint64_t acc, std::uint64_t w) { return std::rotl(acc + w * k2, 31) * k1; };
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    std::uint64_t a = k1 + k2, b = k2, c = 0, d = 0 - k1;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        a = mix(a, word(p + i));
        b = mix(b, word(p + i + 8));
        c = mix(c, word(p + i + 16));
        d = mix(d, word(p + i + 24));
    }
    std::uint64_t h = std::rotl(a, 1) + std::rotl(b, 7) + std::rotl(c, 12) + std::rotl(d, 18) + n;
    for (; i + 8 <= n; i += 8)
        h = std::rotl(h ^ mix(0, word(p + i)), 27) * k1 + k3;
    std::uint64_t tail = 0;
    std::memcpy(&tail, p + i, n - i);
    h = std::rotl(h ^ mix(0, tail), 27) * k1 + k3;
    h ^= h >> 33;
    h *= k2;
    h ^= h >> 29;
    h *= k3;
    return h ^ (h >> 32);
}

// Asks for the lines of an entry that its record reads: the fields up to its
// parties, and its list flags and handset.
void prefetchEntry(const MessageEntry& e)
{
    const auto* from = reinterpret_cast<const char*>(&e);
    const auto* fixedEnd = reinterpret_cast<const char*>(&e.GetPartyPhones() + 1);
    for (const char* at = from; at < fixedEnd; at += 64)
        __builtin_prefetch(at);
    __builtin_prefetch(fixedEnd - 1);
    const auto* handset = reinterpret_cast<const char*>(&e.GetHandsetId());
    __builtin_prefetch(handset - sizeof(std::uint32_t));
    __builtin_prefetch(handset + sizeof(std::u16string) - 1);
}

// The store's bytes; with ends, where each record ends in them, and with
// hashes, the hash of each record's bytes. Empty when memory ran out.
std::vector<std::uint8_t> writeStoreBytes(const MessageList& messages, std::vector<std::size_t>* ends,
    std::vector<std::uint64_t>* hashes = nullptr, std::size_t expected = 0)
{
    compat::refreshTimeZone();
    CMemFile file;
    file.Reserve(std::max(expected, kStoreHeaderSize));
    StoreTimes times;
    std::uint32_t count = 0;
    std::vector<std::size_t> ownEnds;
    if (!ends && hashes)
        ends = &ownEnds;
    {
        CArchive ar(&file, CArchive::store, 1 << 16);
        // The count is filled in after the records: one walk of the list.
        ar << DWORD(MessageStore::kVersion) << DWORD(0) << DWORD(0);
        // The entries and their numbers lie apart in memory: the entry three
        // ahead is fetched while this one is written, the node of the first
        // number of the one two ahead, and that number of the next one. Each
        // step forward reads a node fetched the round before.
        auto ahead1 = messages.begin();
        auto ahead2 = ahead1 == messages.end() ? ahead1 : std::next(ahead1);
        auto ahead3 = ahead2 == messages.end() ? ahead2 : std::next(ahead2);
        for (const MessageEntry& e : messages) {
            if (ahead3 != messages.end() && ++ahead3 != messages.end())
                prefetchEntry(*ahead3);
            if (ahead2 != messages.end() && ++ahead2 != messages.end())
                __builtin_prefetch(ahead2->GetPartyPhones().GetHeadPosition());
            if (ahead1 != messages.end() && ++ahead1 != messages.end()) {
                if (const CGsmPhoneNo* number = ahead1->GetPartyPhones().GetHead()) {
                    __builtin_prefetch(number);
                    __builtin_prefetch(reinterpret_cast<const char*>(number + 1) - 1);
                }
            }
            if (e.GetListFlags() == kRemoved)
                continue;
            writeRecord(ar, e, times);
            ++count;
            if (ends)
                ends->push_back(std::size_t(ar.GetStorePosition()));
        }
        // A memory file that could not grow fails the archive: no bytes
        // rather than a store cut short.
        if (!ar.Close())
            return {};
    }
    std::vector<std::uint8_t> bytes = file.TakeBytes();
    put32(bytes.data() + 4, DWORD(count));
    if (hashes) {
        hashes->reserve(ends->size());
        std::size_t start = kStoreHeaderSize;
        for (const std::size_t end : *ends) {
            hashes->push_back(recordHash(std::span<const std::uint8_t>(bytes).subspan(start, end - start)));
            start = end;
        }
    }
    return bytes;
}

// The unchanged store is read a block at a time.
constexpr std::size_t kReadBlock = std::size_t(1) << 16;

// Written again, a time in the hour met twice may come out as the other
// instant, depending on the records before it.
bool timeMeansTwo(const MessageEntry& e)
{
    ME_CAL_DATE time;
    e.GetTime(&time);
    compat::CalendarTime fields;
    fields.year = time.m_nYear;
    fields.month = time.m_nMonth;
    fields.day = time.m_nDay;
    fields.hour = time.m_nHour;
    fields.minute = time.m_nMinute;
    fields.second = time.m_nSecond;
    std::int64_t seconds = 0;
    if (compat::secondsFromLocal(fields, seconds))
        return false;
    const LONG word = time.ToTimeT();
    return word != -1 && compat::localFieldsMeanTwo(DWORD(word));
}

// True when the record reads back to an entry that is written as the same
// bytes, so a store of such records is its own backup.
bool readsBackToItself(std::span<const std::uint8_t> record)
{
    CMemFile in(record.data(), UINT(record.size()));
    CArchive load(&in, CArchive::load);
    MessageEntry e;
    if (!readRecord(load, e) || load.Failed())
        return false;
    if (timeMeansTwo(e))
        return false;
    StoreTimes times;
    CMemFile out;
    {
        CArchive store(&out, CArchive::store);
        writeRecord(store, e, times);
        store.Close();
    }
    const auto& bytes = out.Bytes();
    return bytes.size() == record.size() && std::equal(bytes.begin(), bytes.end(), record.begin());
}

} // namespace

std::vector<std::uint8_t> MessageStore::WriteStore(const MessageList& messages)
{
    return writeStoreBytes(messages, nullptr);
}

MessageStore::Result MessageStore::ReadStore(
    std::span<const std::uint8_t> bytes, MessageList& messages, std::string* why)
{
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    return readStoreFrom(ar, messages, why);
}

MessageStoreFile::MessageStoreFile(fs::path folder)
    : m_folder(std::move(folder))
{ }

MessageStoreFile::LoadOutcome MessageStoreFile::Load(MessageList& messages)
{
    LoadOutcome outcome;
    std::error_code ec;
    compat::ensurePrivateFolder(m_folder);
    const auto path = storePath();
    if (!fs::exists(path, ec))
        return outcome;
    // A save cut short by kill -9 or a power loss left its temporary files.
    compat::removeAbandonedTemporaries(path);
    compat::removeAbandonedTemporaries(backupPath());
    MessageStore::Result result = MessageStore::Result::Damaged;
    try {
        result = readStoreFile(path, messages, &outcome.why);
    } catch (const std::bad_alloc&) {
        outcome.why = "not enough memory to read " + path.string();
    } catch (const std::length_error&) {
        outcome.why = "not enough memory to read " + path.string();
    }
    if (result == MessageStore::Result::Ok) {
        outcome.kind = LoadKind::Loaded;
        // What the session's first save would make the backup of: when the
        // records read write back as the very bytes of the store, that save
        // links the store as the backup instead of reading it again.
        try {
            std::vector<std::size_t> ends;
            std::vector<std::uint64_t> hashes;
            const auto bytes = writeStoreBytes(messages, &ends, &hashes);
            if (!fileHolds(path, bytes) || !rememberReadBack(messages, bytes, ends, hashes))
                forgetKnown();
        } catch (const std::bad_alloc&) {
            forgetKnown();
        }
        return outcome;
    }
    outcome.movedTo = compat::moveFileAside(path, "unread");
    if (outcome.movedTo.empty()) {
        m_blocked = true;
        outcome.kind = LoadKind::Blocked;
    } else {
        outcome.kind = LoadKind::MovedAside;
    }
    return outcome;
}

bool MessageStoreFile::Save(const MessageList& messages, std::string* why)
{
    if (m_blocked) {
        if (why)
            *why = "the unreadable store " + storePath().string() + " is kept and not overwritten";
        return false;
    }
    if (!compat::ensurePrivateFolder(m_folder)) {
        if (why)
            *why = m_folder.string() + " cannot be made a folder of this user's alone (mode 0700)";
        return false;
    }
    std::error_code ec;
    const auto path = storePath();
    if (fs::is_regular_file(path, ec)) {
        // The backup holds the current store's records and nothing past them;
        // one that cannot be made does not stop the save.
        try {
            makeBackup();
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) { }
    }
    std::vector<std::size_t> ends;
    std::vector<std::uint64_t> hashes;
    std::vector<std::uint8_t> bytes;
    try {
        ends.reserve(m_known.size());
        bytes = writeStoreBytes(messages, &ends, &hashes, m_knownSize + m_knownSize / 8);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) { }
    if (bytes.empty()) {
        if (why)
            *why = "not enough memory to write " + path.string();
        return false;
    }
    const std::vector<KnownRecord> before = std::move(m_known);
    forgetKnown();
    if (!compat::replaceFileContents(path, bytes, why))
        return false;
    // Records that read back to their own bytes were seen before or are tried
    // now; a store made of them alone is its own backup at the next save.
    try {
        std::vector<KnownRecord> known;
        known.reserve(ends.size());
        std::vector<std::uint64_t> sorted;
        bool sortedMade = false;
        std::size_t start = kStoreHeaderSize;
        for (const std::size_t end : ends) {
            const std::size_t i = known.size();
            const std::span<const std::uint8_t> record(bytes.data() + start, end - start);
            KnownRecord r{hashes.at(i), end, false};
            if (i < before.size() && before[i].hash == r.hash) {
                r.stable = before[i].stable;
            } else if (i < before.size()) {
                // Records removed or moved: look the record up among all.
                if (!sortedMade) {
                    for (const KnownRecord& k : before)
                        if (k.stable)
                            sorted.push_back(k.hash);
                    std::sort(sorted.begin(), sorted.end());
                    sortedMade = true;
                }
                r.stable = std::binary_search(sorted.begin(), sorted.end(), r.hash);
            }
            if (!r.stable)
                r.stable = readsBackToItself(record);
            known.push_back(r);
            start = end;
        }
        if (start == bytes.size())
            setKnown(std::move(known), bytes);
    } catch (const std::bad_alloc&) {
        forgetKnown();
    }
    return true;
}

bool MessageStoreFile::fileIsKnown(const fs::path& path) const
{
    if (!m_knownStable)
        return false;
    CFile file;
    if (!file.Open(path, CFile::modeRead))
        return false;
    // Each record is hashed as soon as it is read whole; a record longer
    // than the buffer grows it.
    std::vector<std::uint8_t> buffer(kReadBlock);
    std::size_t base = 0; // where buffer[0] is in the file
    std::size_t held = file.Read(buffer.data(), UINT(buffer.size()));
    const auto count = static_cast<std::uint32_t>(m_known.size());
    const std::uint8_t header[kStoreHeaderSize]
        = {std::uint8_t(MessageStore::kVersion), std::uint8_t(MessageStore::kVersion >> 8),
            std::uint8_t(MessageStore::kVersion >> 16), std::uint8_t(MessageStore::kVersion >> 24), std::uint8_t(count),
            std::uint8_t(count >> 8), std::uint8_t(count >> 16), std::uint8_t(count >> 24), 0, 0, 0, 0};
    if (held < kStoreHeaderSize || !std::equal(header, header + kStoreHeaderSize, buffer.begin()))
        return false;
    std::size_t start = kStoreHeaderSize;
    std::size_t next = 0;
    for (;;) {
        if (base + held > m_knownSize)
            return false;
        for (; next < m_known.size() && m_known[next].end <= base + held; ++next) {
            const KnownRecord& r = m_known[next];
            if (r.end <= start
                || recordHash(std::span<const std::uint8_t>(buffer.data() + (start - base), r.end - start)) != r.hash)
                return false;
            start = r.end;
        }
        const std::size_t done = start - base;
        std::memmove(buffer.data(), buffer.data() + done, held - done);
        held -= done;
        base = start;
        if (held == buffer.size())
            buffer.resize(buffer.size() * 2);
        const UINT n = file.Read(buffer.data() + held, UINT(buffer.size() - held));
        if (n == 0)
            break;
        held += n;
    }
    return next == m_known.size() && held == 0 && base == m_knownSize;
}

void MessageStoreFile::setKnown(std::vector<KnownRecord> records, std::span<const std::uint8_t> bytes)
{
    m_known = std::move(records);
    m_knownSize = bytes.size();
    m_knownStable = !m_known.empty()
        && std::all_of(m_known.begin(), m_known.end(), [](const KnownRecord& r) { return r.stable; });
}

void MessageStoreFile::forgetKnown()
{
    m_known.clear();
    m_knownSize = 0;
    m_knownStable = false;
}

void MessageStoreFile::makeBackup()
{
    const auto path = storePath();
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec)
        return;
    if (size == m_knownSize && m_knownStable && !fs::is_symlink(path, ec) && fileIsKnown(path) && backupByLink())
        return;
    MessageList previous;
    if (readStoreFile(path, previous, nullptr) != MessageStore::Result::Ok)
        return;
    std::vector<std::size_t> ends;
    std::vector<std::uint64_t> hashes;
    const auto backup = writeStoreBytes(previous, &ends, &hashes);
    if (backup.empty())
        return;
    std::vector<std::uint8_t> current;
    if (size == backup.size() && readWhole(path, size, current) && current == backup) {
        // The store's bytes are what the backup would hold.
        if (rememberReadBack(previous, backup, ends, hashes) && backupByLink())
            return;
    } else {
        forgetKnown();
    }
    compat::replaceFileContents(backupPath(), backup, nullptr);
}

bool MessageStoreFile::rememberReadBack(const MessageList& read, std::span<const std::uint8_t> bytes,
    const std::vector<std::size_t>& ends, const std::vector<std::uint64_t>& hashes)
{
    // A store that reads back to itself: so do its records, one by one,
    // but for times in the hour met twice, which follow the record before.
    forgetKnown();
    if (ends.size() != read.size() || hashes.size() != ends.size())
        return false;
    std::vector<KnownRecord> known;
    known.reserve(ends.size());
    auto e = read.begin();
    for (std::size_t i = 0; i < ends.size(); ++i)
        known.push_back({hashes[i], ends[i], !timeMeansTwo(*e++)});
    setKnown(std::move(known), bytes);
    return true;
}

bool MessageStoreFile::fileHolds(const fs::path& path, std::span<const std::uint8_t> bytes)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead))
        return false;
    std::vector<std::uint8_t> chunk(std::size_t(1) << 16);
    std::size_t at = 0;
    for (;;) {
        const UINT n = file.Read(chunk.data(), UINT(chunk.size()));
        if (n == 0)
            return at == bytes.size();
        if (n > bytes.size() - at || !std::equal(chunk.begin(), chunk.begin() + n, bytes.begin() + at))
            return false;
        at += n;
    }
}

bool MessageStoreFile::readWhole(const fs::path& path, std::size_t size, std::vector<std::uint8_t>& bytes)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead))
        return false;
    bytes.assign(size, 0);
    std::size_t got = 0;
    while (got < size) {
        const UINT n = file.Read(bytes.data() + got, UINT(std::min<std::size_t>(size - got, 1u << 30)));
        if (n == 0)
            return false;
        got += n;
    }
    std::uint8_t more = 0;
    return file.Read(&more, 1) == 0;
}

bool MessageStoreFile::backupByLink() const
{
    std::error_code ec;
    const auto backup = backupPath();
    // A link at the backup is followed by a written backup; keep that.
    if (fs::is_symlink(backup, ec) || (fs::exists(backup, ec) && !fs::is_regular_file(backup, ec)))
        return false;
    return compat::replaceWithLink(backup, storePath());
}

} // namespace postwise
