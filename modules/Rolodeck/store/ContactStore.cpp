#include "modules/Rolodeck/store/ContactStore.h"

#include "compat/win/TextCodec.h"

#include <cstdint>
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

void putU8(std::vector<std::uint8_t>& out, std::uint8_t v)
{
    out.push_back(v);
}

void putU16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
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
        : m_bytes(bytes)
    { }

    // Counts bytes against the read's memory budget; false once it is spent.
    bool charge(std::uint64_t bytes)
    {
        if (bytes > m_budget)
            return false;
        m_budget -= static_cast<std::size_t>(bytes);
        return true;
    }

    std::size_t left() const { return m_bytes.size() - m_pos; }
    std::size_t position() const { return m_pos; }

    std::optional<std::uint8_t> u8()
    {
        if (left() < 1)
            return std::nullopt;
        return m_bytes[m_pos++];
    }
    std::optional<std::uint16_t> u16()
    {
        if (left() < 2)
            return std::nullopt;
        const auto v = static_cast<std::uint16_t>(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    std::optional<std::uint32_t> u32()
    {
        if (left() < 4)
            return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(m_bytes[m_pos + i]) << (8 * i);
        m_pos += 4;
        return v;
    }

    // The archive's length prefix: 8-bit, or UTF-16 after the FF FFFE marker.
    std::optional<std::u16string> string()
    {
        bool wide = false;
        auto b = u8();
        if (!b)
            return std::nullopt;
        std::uint64_t length = *b;
        if (*b == 0xFF) {
            auto w = u16();
            if (!w)
                return std::nullopt;
            length = *w;
            if (*w == 0xFFFE) {
                wide = true;
                b = u8();
                if (!b)
                    return std::nullopt;
                length = *b;
                if (*b == 0xFF) {
                    w = u16();
                    if (!w)
                        return std::nullopt;
                    length = *w;
                }
            }
            if (length == 0xFFFF) {
                const auto d = u32();
                if (!d || *d == 0xFFFFFFFF)
                    return std::nullopt;
                length = *d;
            }
        }
        const std::uint64_t size = wide ? length * 2 : length;
        if (size > left())
            return std::nullopt;
        // Kept as UTF-16 with a terminator, whatever the file's form.
        if (!charge(2 * (length + 1) + kStringCost)) {
            m_outOfMemory = true;
            return std::nullopt;
        }
        std::u16string text;
        if (wide) {
            text.resize(static_cast<std::size_t>(length));
            for (auto& unit : text) {
                unit = static_cast<char16_t>(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
                m_pos += 2;
            }
        } else {
            const auto* start = reinterpret_cast<const char*>(m_bytes.data() + m_pos);
            text = compat::utf8ToUtf16(std::string_view(start, static_cast<std::size_t>(length)));
            m_pos += static_cast<std::size_t>(length);
        }
        return text;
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
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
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

bool readContact(Reader& in, const VersionRules& rules, CPersonalInfo& contact, std::string& why)
{
    const auto name = in.string();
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
    contact.SetName(name->c_str());
    contact.SetGroup(static_cast<LONG>(*group));
    contact.SetMemory(static_cast<LONG>(*memory));
    contact.SetHandle(*handle);
    contact.SetFlag(*flag);
    for (std::size_t i = 0; i < *fields; ++i) {
        auto type = in.u32();
        const auto label = in.string();
        const auto value = in.string();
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
        if (contact.Add(fieldType, value->c_str(), label->c_str(), *dataId, primary)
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

void ContactStore::WriteString(std::vector<std::uint8_t>& out, std::u16string_view text)
{
    putU8(out, 0xFF);
    putU16(out, 0xFFFE);
    const auto length = text.size();
    if (length < 0xFF) {
        putU8(out, static_cast<std::uint8_t>(length));
    } else if (length < 0xFFFE) {
        putU8(out, 0xFF);
        putU16(out, static_cast<std::uint16_t>(length));
    } else {
        putU8(out, 0xFF);
        putU16(out, 0xFFFF);
        putU32(out, static_cast<std::uint32_t>(length));
    }
    for (char16_t unit : text)
        putU16(out, static_cast<std::uint16_t>(unit));
}

std::vector<std::uint8_t> ContactStore::WriteStore(
    const AccountList& accounts, const GroupList& groups, const ContactList& contacts)
{
    std::vector<std::uint8_t> out;
    putU32(out, kVersion010B);
    putU32(out, static_cast<std::uint32_t>(accounts.size()));
    for (const auto& account : accounts) {
        WriteString(out, static_cast<const char16_t*>(account.GetHandle()));
        WriteString(out, account.GetName());
        WriteString(out, account.GetType());
    }
    putU32(out, static_cast<std::uint32_t>(groups.size()));
    for (const auto& group : groups) {
        WriteString(out, static_cast<const char16_t*>(group.GetHandle()));
        WriteString(out, static_cast<const char16_t*>(group.GetAccountHandle()));
        WriteString(out, group.GetName());
    }
    putU32(out, static_cast<std::uint32_t>(contacts.size()));
    for (const auto& contact : contacts) {
        WriteString(out, contact.GetName());
        putU32(out, static_cast<std::uint32_t>(contact.GetGroup()));
        putU32(out, static_cast<std::uint32_t>(contact.GetMemory()));
        putU32(out, contact.GetHandle());
        putU32(out, contact.GetFlag());
        // The given name added on load is the load's, not the contact's: it
        // is left out (the next load adds it again, marked), so a store read
        // back and written again is the file it was. Of the field flags only
        // the primary bit belongs to the file.
        const int fields = contact.GetContactInfoCount();
        std::uint32_t written = 0;
        for (int i = 0; i < fields; ++i)
            written += (contact.GetContactInfo(i).GetFlags() & kNameFixFlag) ? 0 : 1;
        putU32(out, written);
        for (int i = 0; i < fields; ++i) {
            const auto& field = contact.GetContactInfo(i);
            if (field.GetFlags() & kNameFixFlag)
                continue;
            putU32(out, field.GetType());
            WriteString(out, field.GetLabelName());
            WriteString(out, field.GetInfoString());
            putU32(out, field.GetDataId());
            putU32(out, field.GetFlags() & kPrimaryFlag);
        }
    }
    return out;
}

ContactStore::Result ContactStore::ReadStore(std::span<const std::uint8_t> bytes, ContactList& contacts,
    AccountList& accounts, GroupList& groups, std::string* why)
{
    std::string reason;
    auto damaged = [&](std::string text) {
        if (why)
            *why = std::move(text);
        return Result::Damaged;
    };
    Reader in(bytes);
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
        for (std::size_t i = 0; i < *accountCount; ++i) {
            const auto handle = in.string();
            const auto name = in.string();
            const auto type = in.string();
            if (!handle || !name || !type)
                return damaged(in.outOfMemory() ? "the accounts would take more memory than a store may"
                                                : "account record cut short");
            Pim::CAccount account(name->c_str(), type->c_str());
            account.SetHandle(handle->c_str());
            accounts.push_back(account);
        }
        const auto groupCount = in.count(kMinGroup, sizeof(Pim::CGroup) + kNodeCost, SIZE_MAX, reason, "group");
        if (!groupCount)
            return damaged(reason);
        groups.clear();
        for (std::size_t i = 0; i < *groupCount; ++i) {
            const auto handle = in.string();
            const auto accountHandle = in.string();
            const auto name = in.string();
            if (!handle || !accountHandle || !name)
                return damaged(
                    in.outOfMemory() ? "the groups would take more memory than a store may" : "group record cut short");
            Pim::CGroup group(name->c_str(), 0);
            group.SetHandle(handle->c_str());
            group.SetAccountHandle(CxString(accountHandle->c_str()));
            groups.push_back(group);
        }
    }
    const std::size_t minContact = kMinString + 3 * 4 + (rules->hasFlag ? 4 : 0) + 4;
    const auto contactCount = in.count(minContact, sizeof(CPersonalInfo) + kNodeCost, kMaxContacts, reason, "contact");
    if (!contactCount)
        return damaged(reason);
    contacts.clear();
    for (std::size_t i = 0; i < *contactCount; ++i) {
        // Read in place: a contact record is several kilobytes, and a copy
        // into the list cost as much as reading it.
        if (!readContact(in, *rules, contacts.emplace_back(), reason)) {
            contacts.pop_back();
            return damaged(reason + " (contact " + std::to_string(i + 1) + ")");
        }
    }
    return Result::Ok;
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
