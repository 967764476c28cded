#include "modules/Postwise/store/MessageStore.h"

#include "compat/mfc/CArchive.h"
#include "compat/mfc/CMemFile.h"
#include "compat/win/AtomicFile.h"
#include "compat/win/HostClock.h"
#include "compat/win/Paths.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace fs = std::filesystem;

namespace postwise {

namespace {

// ToTimeT's number without mktime's check of the zone file per message; the
// zone is read again once per store written.
LONG storeTime(const ME_CAL_DATE& time)
{
    compat::CalendarTime fields;
    fields.year = time.m_nYear;
    fields.month = time.m_nMonth;
    fields.day = time.m_nDay;
    fields.hour = time.m_nHour;
    fields.minute = time.m_nMinute;
    fields.second = time.m_nSecond;
    std::int64_t seconds = 0;
    if (compat::secondsFromLocal(fields, seconds))
        return static_cast<LONG>(static_cast<DWORD>(seconds));
    return time.ToTimeT();
}

void writeRecord(CArchive& ar, const MessageEntry& e)
{
    ESmClass cls = SMS_CLASS_2;
    int vp = 0;
    e.GetExtraAttributes(&cls, &vp, nullptr);
    CGsmPhoneNo centre;
    e.GetServiceCenterNum(&centre);
    ME_CAL_DATE time;
    e.GetTime(&time);
    ar << BYTE(e.GetMemory());
    ar << DWORD(e.GetHandle());
    ar << BYTE(static_cast<std::uint32_t>(cls) & 0xFF);
    ar << DWORD(vp);
    ar << DWORD(e.GetParamWord());
    ar << static_cast<const char16_t*>(centre);
    ar << DWORD(storeTime(time));
    ar << DWORD(static_cast<std::int32_t>(e.GetStoreType()));
    ar << DWORD(e.GetFlags());
    ar << DWORD(e.GetConversationId());
    const auto& parties = e.GetPartyPhones();
    ar << DWORD(parties.GetCount());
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

} // namespace

std::vector<std::uint8_t> MessageStore::WriteStore(const MessageList& messages)
{
    compat::refreshTimeZone();
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        std::uint32_t count = 0;
        for (const MessageEntry& e : messages)
            count += e.GetListFlags() != kRemoved ? 1 : 0;
        ar << DWORD(kVersion) << DWORD(count) << DWORD(0);
        for (const MessageEntry& e : messages)
            if (e.GetListFlags() != kRemoved)
                writeRecord(ar, e);
        ar.Close();
    }
    return file.Bytes();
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
            MessageList previous;
            if (readStoreFile(path, previous, nullptr) == MessageStore::Result::Ok)
                compat::replaceFileContents(backupPath(), MessageStore::WriteStore(previous), nullptr);
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) { }
    }
    return compat::replaceFileContents(path, MessageStore::WriteStore(messages), why);
}

} // namespace postwise
