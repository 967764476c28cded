#include "modules/Rolodeck/store/ContactStore.h"

#include "compat/win/Bytes.h"
#include "compat/win/TextCodec.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <optional>

namespace rolodeck {

namespace {

constexpr CINFO_TYPE kGivenName = 0x0701;
constexpr DWORD kPrimaryFlag = 0x100;

// Smallest encodings, used to bound counts by the bytes left: an 8-bit
// empty string is one byte.
constexpr std::size_t kMinString = 1;
constexpr std::size_t kMinAccount = 3 * kMinString;
constexpr std::size_t kMinGroup = 3 * kMinString;

// Writes the store's bytes into a run of fixed size, handing each full run
// to the sink: a save touches 32 KiB of memory, not the store's size. The
// run is on the stack: a heap block this large makes the allocator sort
// every small block freed before it.
class RunWriter
{
public:
    explicit RunWriter(const ContactStore::Sink& sink)
        : m_sink(sink)
    { }

    void u8(std::uint8_t v)
    {
        room(1);
        m_run[m_used++] = v;
    }
    void u16(std::uint16_t v)
    {
        room(2);
        put16(v);
    }
    void u32(std::uint32_t v)
    {
        room(4);
        for (int i = 0; i < 4; ++i)
            m_run[m_used++] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
    }

    // The archive's string form as a Unicode build writes it.
    void string(std::u16string_view text)
    {
        room(10);
        m_run[m_used++] = 0xFF;
        put16(0xFFFE);
        const auto length = text.size();
        if (length < 0xFF) {
            m_run[m_used++] = static_cast<std::uint8_t>(length);
        } else if (length < 0xFFFE) {
            m_run[m_used++] = 0xFF;
            put16(static_cast<std::uint16_t>(length));
        } else {
            m_run[m_used++] = 0xFF;
            put16(0xFFFF);
            u32(static_cast<std::uint32_t>(length));
        }
        while (!text.empty()) {
            std::size_t units = std::min(text.size(), (kRun - m_used) / 2);
            if (units == 0) {
                flush();
                continue;
            }
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(m_run + m_used, text.data(), 2 * units);
                m_used += 2 * units;
            } else {
                for (std::size_t i = 0; i < units; ++i)
                    put16(static_cast<std::uint16_t>(text[i]));
            }
            text.remove_prefix(units);
        }
    }

    bool finish()
    {
        flush();
        return m_ok;
    }

private:
    static constexpr std::size_t kRun = 32 * 1024;

    void put16(std::uint16_t v)
    {
        m_run[m_used++] = static_cast<std::uint8_t>(v & 0xFF);
        m_run[m_used++] = static_cast<std::uint8_t>(v >> 8);
    }
    void room(std::size_t bytes)
    {
        if (kRun - m_used < bytes)
            flush();
    }
    void flush()
    {
        if (m_used && m_ok)
            m_ok = m_sink(std::span<const std::uint8_t>(m_run, m_used));
        m_used = 0;
    }

    const ContactStore::Sink& m_sink;
    std::uint8_t m_run[kRun];
    std::size_t m_used = 0;
    bool m_ok = true;
};

ContactStore::Sink appendTo(std::vector<std::uint8_t>& out)
{
    return [&out](std::span<const std::uint8_t> run) {
        out.insert(out.end(), run.begin(), run.end());
        return true;
    };
}

// What a record costs in memory beyond its strings: the object and the
// list node around it.
constexpr std::size_t kNodeCost = 2 * sizeof(void*);
// A string's allocation beyond its units, as the allocator rounds and keeps.
constexpr std::size_t kStringCost = 32;

class Reader
{
public:
    explicit Reader(std::span<const std::uint8_t> bytes)
        : m_cur(bytes.data())
        , m_end(bytes.data() + bytes.size())
    { }

    // Reads size bytes from in through a window of fixed size, so a load
    // never holds the whole file.
    Reader(std::istream& in, std::uint64_t size)
        : m_in(&in)
        , m_after(size)
        , m_window(new std::uint8_t[kWindow])
    {
        m_cur = m_end = m_window.get();
    }

    // Counts bytes against the read's memory budget; false once it is spent.
    bool charge(std::uint64_t bytes)
    {
        if (bytes > m_budget)
            return false;
        m_budget -= static_cast<std::size_t>(bytes);
        return true;
    }

    std::uint64_t left() const { return std::uint64_t(m_end - m_cur) + m_after; }

    std::optional<std::uint8_t> u8()
    {
        if (!have(1))
            return std::nullopt;
        return *m_cur++;
    }
    std::optional<std::uint16_t> u16()
    {
        if (!have(2))
            return std::nullopt;
        const std::uint16_t v = compat::getLe16({m_cur, 2});
        m_cur += 2;
        return v;
    }
    std::optional<std::uint32_t> u32()
    {
        if (!have(4))
            return std::nullopt;
        const std::uint32_t v = compat::getLe32({m_cur, 4});
        m_cur += 4;
        return v;
    }

    // The archive's length prefix: 8-bit, or UTF-16 after the FF FFFE
    // marker. Read into text, whose room is reused from one string to the
    // next; false when the string is cut short or too big.
    bool string(std::u16string& text)
    {
        bool wide = false;
        auto b = u8();
        if (!b)
            return false;
        std::uint64_t length = *b;
        if (*b == 0xFF) {
            auto w = u16();
            if (!w)
                return false;
            length = *w;
            if (*w == 0xFFFE) {
                wide = true;
                b = u8();
                if (!b)
                    return false;
                length = *b;
                if (*b == 0xFF) {
                    w = u16();
                    if (!w)
                        return false;
                    length = *w;
                }
            }
            if (length == 0xFFFF) {
                const auto d = u32();
                if (!d || *d == 0xFFFFFFFF)
                    return false;
                length = *d;
            }
        }
        const std::uint64_t size = wide ? length * 2 : length;
        if (size > left())
            return false;
        // Kept as UTF-16 with a terminator, whatever the file's form.
        if (!charge(2 * (length + 1) + kStringCost)) {
            m_outOfMemory = true;
            return false;
        }
        if (wide) {
            text.resize(static_cast<std::size_t>(length));
            if (!take(text.data(), static_cast<std::size_t>(size)))
                return false;
            if constexpr (std::endian::native != std::endian::little) {
                for (auto& unit : text)
                    unit = static_cast<char16_t>((unit >> 8) | (unit << 8));
            }
        } else {
            m_narrow.resize(static_cast<std::size_t>(length));
            if (!take(m_narrow.data(), m_narrow.size()))
                return false;
            text = compat::utf8ToUtf16(m_narrow);
        }
        return true;
    }

    // A signed count whose records need at least minBytes each in the file
    // and memoryEach in memory (charged here), and of which at most limit
    // may come.
    std::optional<std::size_t> count(
        std::size_t minBytes, std::size_t memoryEach, std::size_t limit, std::string& why, const char* what)
    {
        const auto raw = u32();
        if (!raw) {
            why = std::string("file ends before the ") + what + " count";
            return std::nullopt;
        }
        const auto n = static_cast<std::int32_t>(*raw);
        if (n < 0) {
            why = std::string("negative ") + what + " count";
            return std::nullopt;
        }
        if (std::uint64_t(n) * minBytes > left()) {
            why = std::string(what) + " count " + std::to_string(n) + " is more than the file holds";
            return std::nullopt;
        }
        if (std::size_t(n) > limit) {
            why = std::string(what) + " count " + std::to_string(n) + " is more than a store may hold ("
                + std::to_string(limit) + ")";
            return std::nullopt;
        }
        if (!charge(std::uint64_t(n) * memoryEach)) {
            why = std::string(what) + " count " + std::to_string(n) + " would take more memory than a store may ("
                + std::to_string(ContactStore::kMemoryBudget >> 20) + " MiB)";
            return std::nullopt;
        }
        return static_cast<std::size_t>(n);
    }

    // Set when a string was refused for the memory it would take.
    bool outOfMemory() const { return m_outOfMemory; }

private:
    static constexpr std::size_t kWindow = 64 * 1024;

    // True when n bytes (at most a window) are in the window at m_cur.
    bool have(std::size_t n) { return std::size_t(m_end - m_cur) >= n || refill(n); }

    // Moves what is left of the window to its start and reads on after it.
    // A stream that ends before the size it was given ends the input there.
    bool refill(std::size_t n)
    {
        if (!m_in || left() < n)
            return false;
        const std::size_t kept = std::size_t(m_end - m_cur);
        std::memmove(m_window.get(), m_cur, kept);
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow - kept, m_after));
        m_in->read(reinterpret_cast<char*>(m_window.get() + kept), static_cast<std::streamsize>(wanted));
        const auto got = static_cast<std::size_t>(m_in->gcount());
        m_after = got < wanted ? 0 : m_after - got;
        m_cur = m_window.get();
        m_end = m_cur + kept + got;
        return kept + got >= n;
    }

    // Copies the next size bytes to out; false when fewer are left.
    bool take(void* out, std::size_t size)
    {
        auto* to = static_cast<std::uint8_t*>(out);
        while (size > 0) {
            if (m_cur == m_end && !refill(1))
                return false;
            const std::size_t piece = std::min(size, std::size_t(m_end - m_cur));
            std::memcpy(to, m_cur, piece);
            m_cur += piece;
            to += piece;
            size -= piece;
        }
        return true;
    }

    const std::uint8_t* m_cur = nullptr;
    const std::uint8_t* m_end = nullptr;
    std::istream* m_in = nullptr;
    // What the stream holds after the window.
    std::uint64_t m_after = 0;
    std::unique_ptr<std::uint8_t[]> m_window;
    std::string m_narrow;
    std::size_t m_budget = ContactStore::kMemoryBudget;
    bool m_outOfMemory = false;
};

struct VersionRules
{
    bool hasFlag;
    bool extendedField; // data id and field flags
    bool mapTypes;
    bool accountsAndGroups;
    bool nameFix;
};

std::optional<VersionRules> rulesOf(std::uint32_t version)
{
    switch (version) {
    case ContactStore::kVersion0108:
        return VersionRules{false, false, false, false, false};
    case ContactStore::kVersion0109:
        return VersionRules{true, false, true, false, false};
    case ContactStore::kVersion010B:
        return VersionRules{true, true, false, true, true};
    default:
        return std::nullopt;
    }
}

// The texts a contact is read through; their room is kept from one contact
// to the next, so a text costs the one copy the record keeps.
struct ContactTexts
{
    std::u16string name;
    std::u16string label;
    std::u16string value;
};

bool readContact(Reader& in, const VersionRules& rules, CPersonalInfo& contact, ContactTexts& texts, std::string& why)
{
    const bool name = in.string(texts.name);
    const auto group = in.u32();
    const auto memory = in.u32();
    const auto handle = in.u32();
    std::optional<std::uint32_t> flag = 0;
    if (rules.hasFlag)
        flag = in.u32();
    if (!name || !group || !memory || !handle || !flag) {
        why = in.outOfMemory() ? "the contacts would take more memory than a store may" : "contact record cut short";
        return false;
    }
    const std::size_t minField = 4 + 2 * kMinString + (rules.extendedField ? 8 : 0);
    const auto fields = in.count(minField, sizeof(CContactInfo), SIZE_MAX, why, "field");
    if (!fields)
        return false;
    contact.SetName(texts.name.c_str());
    // The field count is known: the record's room is made once.
    contact.ReserveFields(*fields);
    contact.SetGroup(static_cast<LONG>(*group));
    contact.SetMemory(static_cast<LONG>(*memory));
    contact.SetHandle(*handle);
    contact.SetFlag(*flag);
    for (std::size_t i = 0; i < *fields; ++i) {
        auto type = in.u32();
        const bool label = in.string(texts.label);
        const bool value = in.string(texts.value);
        std::optional<std::uint32_t> dataId = 0;
        std::optional<std::uint32_t> fieldFlags = 0;
        if (rules.extendedField) {
            dataId = in.u32();
            fieldFlags = in.u32();
        }
        if (!type || !label || !value || !dataId || !fieldFlags) {
            why = in.outOfMemory() ? "the fields would take more memory than a store may" : "field record cut short";
            return false;
        }
        CINFO_TYPE fieldType = *type;
        if (rules.mapTypes)
            fieldType = ContactStore::MapOldFieldType(fieldType);
        const int primary = (*fieldFlags & kPrimaryFlag) ? 1 : 0;
        if (contact.Add(fieldType, texts.value.c_str(), texts.label.c_str(), *dataId, primary)
            && (*fieldFlags & ContactStore::kNameFixFlag)) {
            if (CContactInfo* added = contact.FindContactInfoAddr(fieldType, 0))
                added->AddFlags(ContactStore::kNameFixFlag);
        }
    }
    if (rules.nameFix && contact.FindContactIndex(kGivenName) < 0
        && contact.Add(kGivenName, contact.GetName(), u"", 0, 0)) {
        if (CContactInfo* fix = contact.FindContactInfoAddr(kGivenName))
            fix->AddFlags(ContactStore::kNameFixFlag);
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> ContactStore::WriteStore(
    const AccountList& accounts, const GroupList& groups, const ContactList& contacts)
{
    std::vector<std::uint8_t> out;
    WriteStore(accounts, groups, contacts, appendTo(out));
    return out;
}

bool ContactStore::WriteStore(
    const AccountList& accounts, const GroupList& groups, const ContactList& contacts, const Sink& sink)
{
    RunWriter out(sink);
    out.u32(kVersion010B);
    out.u32(static_cast<std::uint32_t>(accounts.size()));
    for (const auto& account : accounts) {
        out.string(static_cast<const char16_t*>(account.GetHandle()));
        out.string(account.GetName());
        out.string(account.GetType());
    }
    out.u32(static_cast<std::uint32_t>(groups.size()));
    for (const auto& group : groups) {
        out.string(static_cast<const char16_t*>(group.GetHandle()));
        out.string(static_cast<const char16_t*>(group.GetAccountHandle()));
        out.string(group.GetName());
    }
    out.u32(static_cast<std::uint32_t>(contacts.size()));
    for (const auto& contact : contacts) {
        out.string(contact.GetName());
        out.u32(static_cast<std::uint32_t>(contact.GetGroup()));
        out.u32(static_cast<std::uint32_t>(contact.GetMemory()));
        out.u32(contact.GetHandle());
        out.u32(contact.GetFlag());
        // Every field goes to the file, the given name a load added too; of
        // the field flags only the primary bit belongs to the file, so that
        // name's mark lives only in memory (it keeps the name off the phone
        // until the store is loaded again).
        const int fields = contact.GetContactInfoCount();
        out.u32(static_cast<std::uint32_t>(fields));
        for (int i = 0; i < fields; ++i) {
            const auto& field = contact.GetContactInfo(i);
            out.u32(field.GetType());
            out.string(field.GetLabelName());
            out.string(field.GetInfoString());
            out.u32(field.GetDataId());
            out.u32(field.GetFlags() & kPrimaryFlag);
        }
    }
    return out.finish();
}

namespace {

ContactStore::Result readStoreFrom(
    Reader& in, ContactList& contacts, AccountList& accounts, GroupList& groups, std::string* why)
{
    using Result = ContactStore::Result;
    std::string reason;
    auto damaged = [&](std::string text) {
        if (why)
            *why = std::move(text);
        return Result::Damaged;
    };
    const auto version = in.u32();
    if (!version) {
        if (why)
            *why = "file ends before the version word";
        return Result::UnknownVersion;
    }
    const auto rules = rulesOf(*version);
    if (!rules) {
        if (why)
            *why = "unknown version word";
        return Result::UnknownVersion;
    }
    if (rules->accountsAndGroups) {
        const auto accountCount = in.count(kMinAccount, sizeof(Pim::CAccount) + kNodeCost, SIZE_MAX, reason, "account");
        if (!accountCount)
            return damaged(reason);
        accounts.clear();
        std::u16string handle;
        std::u16string name;
        std::u16string type;
        for (std::size_t i = 0; i < *accountCount; ++i) {
            if (!in.string(handle) || !in.string(name) || !in.string(type))
                return damaged(in.outOfMemory() ? "the accounts would take more memory than a store may"
                                                : "account record cut short");
            Pim::CAccount account(name.c_str(), type.c_str());
            account.SetHandle(handle.c_str());
            accounts.push_back(account);
        }
        const auto groupCount = in.count(kMinGroup, sizeof(Pim::CGroup) + kNodeCost, SIZE_MAX, reason, "group");
        if (!groupCount)
            return damaged(reason);
        groups.clear();
        std::u16string accountHandle;
        for (std::size_t i = 0; i < *groupCount; ++i) {
            if (!in.string(handle) || !in.string(accountHandle) || !in.string(name))
                return damaged(
                    in.outOfMemory() ? "the groups would take more memory than a store may" : "group record cut short");
            Pim::CGroup group(name.c_str(), 0);
            group.SetHandle(handle.c_str());
            group.SetAccountHandle(CxString(accountHandle.c_str()));
            groups.push_back(group);
        }
    }
    const std::size_t minContact = kMinString + 3 * 4 + (rules->hasFlag ? 4 : 0) + 4;
    const auto contactCount
        = in.count(minContact, sizeof(CPersonalInfo) + kNodeCost, ContactStore::kMaxContacts, reason, "contact");
    if (!contactCount)
        return damaged(reason);
    contacts.clear();
    ContactTexts texts;
    for (std::size_t i = 0; i < *contactCount; ++i) {
        // Read in place: a contact record is several kilobytes, and a copy
        // into the list cost as much as reading it.
        if (!readContact(in, *rules, contacts.emplace_back(), texts, reason)) {
            contacts.pop_back();
            return damaged(reason + " (contact " + std::to_string(i + 1) + ")");
        }
    }
    return Result::Ok;
}

} // namespace

ContactStore::Result ContactStore::ReadStore(std::span<const std::uint8_t> bytes, ContactList& contacts,
    AccountList& accounts, GroupList& groups, std::string* why)
{
    Reader in(bytes);
    return readStoreFrom(in, contacts, accounts, groups, why);
}

ContactStore::Result ContactStore::ReadStore(std::istream& stream, std::uint64_t size, ContactList& contacts,
    AccountList& accounts, GroupList& groups, std::string* why)
{
    Reader in(stream, size);
    return readStoreFrom(in, contacts, accounts, groups, why);
}

CPersonalInfo ContactStore::WithoutNameFix(const CPersonalInfo& contact)
{
    CPersonalInfo sent(contact);
    bool marked = false;
    for (int i = 0; i < contact.GetContactInfoCount() && !marked; ++i)
        marked = (contact.GetContactInfo(i).GetFlags() & kNameFixFlag) != 0;
    if (!marked)
        return sent;
    // Empty drops the name, the fields, the group and the user data; the
    // handle, memory and flag word stay.
    sent.Empty();
    sent.SetName(contact.GetName());
    sent.SetGroup(contact.GetGroup());
    sent.SetUserData(contact.GetUserData());
    for (int i = 0; i < contact.GetContactInfoCount(); ++i) {
        const CContactInfo& field = contact.GetContactInfo(i);
        if (field.GetFlags() & kNameFixFlag) {
            // The fix holds the name the phone gave. The full editor empties
            // the name (it lives in the name fields): without this the phone
            // would get the contact back with no name at all.
            if (!*sent.GetName())
                sent.SetName(field.GetInfoString());
            continue;
        }
        if (CContactInfo* slot = sent.Add(field.GetType()))
            *slot = field;
    }
    return sent;
}

CINFO_TYPE ContactStore::MapOldFieldType(CINFO_TYPE type)
{
    switch (type) {
    case 0x0700:
        return 0x0701;
    case 0x0B16:
        return 0x0B19;
    case 0x0801:
        return 0x0804;
    case 0x0802:
        return 0x0805;
    case 0x0803:
        return 0x0807;
    case 0x0932:
        return 0x0935;
    case 0x0930:
        return 0x0913;
    case 0x0900:
        return 0x0903;
    case 0x0931:
        return 0x0923;
    default:
        return type;
    }
}

} // namespace rolodeck
