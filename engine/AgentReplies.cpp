/*
 * Turns reply payloads of the agent into the engine's records and builds the contact payloads that
 * go back. The Parse functions run a PayloadReader over the span; replies that carry elements are
 * split by ParseTlvElements and then matched by type. For contacts the two directions mirror each
 * other: ParseContactPayload and SplitContactText read the layout that BuildContactData and
 * PutContactElement write. No state outlives a call, so each parser decides what short input does
 * to the caller's old values.
 */
#include "engine/AgentReplies.h"

#include "compat/win/TextCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace engine {

namespace {

// Handles are lower-case hex without leading zeros: 255 becomes ff. Eight digits at most, so the
// buffer cannot overflow.
std::u16string hexHandle(std::uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", id);
    return compat::utf8ToUtf16(text);
}

std::u16string tlvText(const CTlvElement& e)
{
    std::string utf8;
    e.GetString(utf8);
    return compat::utf8ToUtf16(utf8);
}

// The extended information's elements, by their type.
template<typename Value>
struct Element
{
    std::uint32_t type;
    Value AdDeviceInfoEx::*member;
};

constexpr Element<std::u16string> kTextElements[] = {
    {256, &AdDeviceInfoEx::m_sPhoneBrandName},
    {257, &AdDeviceInfoEx::m_sPhoneManfrName},
    {258, &AdDeviceInfoEx::m_sPhoneModelName},
    {259, &AdDeviceInfoEx::m_sExtraText},
    {260, &AdDeviceInfoEx::m_sPhoneDeviceId},
    {261, &AdDeviceInfoEx::m_sSysBuildNum},
    {262, &AdDeviceInfoEx::m_sSysVerName},
    {264, &AdDeviceInfoEx::m_sSysRadioVerName},
    {273, &AdDeviceInfoEx::m_sAgentVerName},
};

constexpr Element<std::uint32_t> kNumberElements[] = {
    {263, &AdDeviceInfoEx::m_nVersionNumber},
    {272, &AdDeviceInfoEx::m_nNumber2},
    {274, &AdDeviceInfoEx::m_nVersionCode},
};

constexpr std::uint32_t kKernelElement = 265;
// Capability entries: big-endian 32-bit words, then the UTF-8 name (for a
// file type, its extension).
constexpr std::uint32_t kImageCapElement = 288;
constexpr std::uint32_t kMelodyCapElement = 289;
constexpr std::uint32_t kVideoCapElement = 290;
constexpr std::uint32_t kFileTypeCapElement = 291;
// The image count is the largest of the four and sizes the buffer in addCapability; a kind with
// more words would overrun it.
constexpr std::size_t kImageCapWords = 18;
constexpr std::size_t kMelodyCapWords = 8;
constexpr std::size_t kVideoCapWords = 16;
constexpr std::size_t kFileTypeCapWords = 3;

// The words of an entry and its name; false when the element is too short.
bool capWords(const CTlvElement& e, std::size_t count, std::uint32_t* words, std::u16string& name)
{
    // Too short an element can leave the first words already written, but name is set only on
    // success. An image entry needs 72 bytes before its name, which may be empty.
    PayloadReader r(e.data);
    for (std::size_t i = 0; i < count; ++i)
        if (!r.u32(words[i]))
            return false;
    const auto rest = r.rest();
    name = compat::utf8ToUtf16(std::string(rest.begin(), rest.end()));
    return true;
}

template<std::size_t N>
void copyName(char16_t (&target)[N], const std::u16string& name)
{
    const std::size_t n = std::min(name.size(), N - 1);
    std::copy_n(name.begin(), n, target);
    target[n] = 0;
}

// More than any phone has; an agent that sends more is not believed past it.
constexpr std::size_t kMaxCapEntries = 32;

void addCapability(const CTlvElement& e, commonry::CapabilityTables& caps)
{
    std::uint32_t words[kImageCapWords] = {};
    std::u16string name;
    if (caps.images.size() + caps.melodies.size() + caps.videos.size() + caps.fileTypes.size() >= kMaxCapEntries)
        return;
    switch (e.type) {
    case kImageCapElement:
        if (capWords(e, kImageCapWords, words, name)) {
            IMG_CAP_INFO entry{};
            // The words, already in host order, are laid over the first 72 bytes of the record, so
            // the order of its leading fields must follow the wire.
            std::memcpy(&entry, words, sizeof words);
            copyName(entry.szName, name);
            caps.images.push_back(entry);
        }
        break;
    case kMelodyCapElement:
        if (capWords(e, kMelodyCapWords, words, name)) {
            xMDY_CAP_INFO entry{};
            std::memcpy(&entry, words, kMelodyCapWords * 4);
            copyName(entry.szName, name);
            caps.melodies.push_back(entry);
        }
        break;
    case kVideoCapElement:
        if (capWords(e, kVideoCapWords, words, name)) {
            VIDEO_CAP_INFO entry{};
            std::memcpy(&entry, words, kVideoCapWords * 4);
            copyName(entry.szName, name);
            caps.videos.push_back(entry);
        }
        break;
    case kFileTypeCapElement:
        if (capWords(e, kFileTypeCapWords, words, name) && !name.empty()) {
            FMGR_FILETYPE_CAP entry{};
            // Six units, terminated only when shorter.
            std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 6), entry.szExtName);
            entry.dwMaxULsize = words[0];
            entry.nFileNameCLen = words[1];
            entry.nFileNameWLen = words[2];
            caps.fileTypes.push_back(entry);
        }
        break;
    default:
        break;
    }
}

} // namespace

bool ParseDeviceInfoReply(std::span<const std::uint8_t> payload, AdDeviceInfo& info)
{
    PayloadReader r(payload);
    for (std::u16string* text : {&info.m_sPhoneBrandName, &info.m_sPhoneManfrName, &info.m_sPhoneModelName,
             &info.m_sSysVerName, &info.m_sPhoneDeviceId}) {
        if (!ReadAdString(r, *text, false))
            return false;
    }
    // With 3 bytes left the first number takes 2, the other two are skipped and the agent version
    // then fails on the last byte.
    std::uint16_t number = 0;
    if (r.remaining() >= 2 && r.u16(number))
        info.m_nVersionNumber = number;
    if (r.remaining() >= 2 && r.u16(number))
        info.m_nNumber2 = number;
    std::uint32_t code = 0;
    if (r.remaining() >= 4 && r.u32(code))
        info.m_nVersionCode = code;
    return ReadAdString(r, info.m_sAgentVerName, false);
}

void ParseExtendedInfoReply(std::span<const std::uint8_t> payload, AdDeviceInfoEx& info)
{
    if (payload.size() <= 1)
        return;
    PayloadReader r(payload);
    std::uint16_t count = 0;
    r.u16(count);
    std::vector<CTlvElement> list;
    ParseTlvElements(r, r.remaining(), count, list, false);
    // A repeated text or number element overwrites the earlier one, while capability entries are
    // appended; parsing twice into the same info would therefore list them twice, up to the limit.
    for (const auto& e : list) {
        for (const auto& t : kTextElements)
            if (e.type == t.type)
                info.*t.member = tlvText(e);
        std::uint32_t n = 0;
        for (const auto& t : kNumberElements)
            if (e.type == t.type && e.GetU32(n))
                info.*t.member = n;
        addCapability(e, info.m_capabilities);
        if (e.type == kKernelElement) {
            // Only the first line names the kernel.
            std::u16string kernel = tlvText(e);
            const auto end = kernel.find_first_of(u"\r\n");
            if (end != std::u16string::npos)
                kernel.resize(end);
            info.m_sSysKernelVerName = kernel;
        }
    }
}

bool ParseBatteryReply(std::span<const std::uint8_t> payload, std::uint32_t& level, std::uint32_t& charging)
{
    PayloadReader r(payload);
    // Both words are read into locals first, so a short payload changes neither output.
    std::uint32_t l = 0, c = 0;
    if (!r.u32(l) || !r.u32(c))
        return false;
    level = l;
    charging = c;
    return true;
}

bool ParseSignalReply(std::span<const std::uint8_t> payload, std::int32_t& dbm)
{
    PayloadReader r(payload);
    std::uint32_t v = 0;
    if (!r.u32(v))
        return false;
    // The word is two's complement: 0xFFFFFFA1 gives -95.
    dbm = static_cast<std::int32_t>(v);
    return true;
}

bool ParseMediaFolderReply(std::span<const std::uint8_t> payload, std::u16string& path)
{
    PayloadReader r(payload);
    std::uint16_t kind = 0;
    // ReadAdString leaves its target alone on a zero length, so the fresh local makes an empty
    // path come out empty instead of keeping the caller's old one. The leading u16 is only stepped
    // over.
    std::u16string text;
    if (!r.u16(kind) || !ReadAdString(r, text, false))
        return false;
    path = text;
    return true;
}

bool ParseStorageReply(std::span<const std::uint8_t> payload, StorageStats& stats)
{
    if (payload.size() <= 14)
        return false;
    PayloadReader r(payload);
    std::uint16_t count = 0;
    r.u16(count);
    std::vector<CTlvElement> list;
    ParseTlvElements(r, r.remaining(), count, list, false);
    // A fresh record is filled and then assigned whole, so an element missing from the reply reads
    // as 0 and not as an older value.
    StorageStats out;
    for (const auto& e : list) {
        // 13 bytes are one state byte and three u32, so none of the four reads below can fail. A
        // shorter record is ignored.
        if (e.type == 64 && e.data.size() >= 13) {
            PayloadReader s(e.data);
            std::uint32_t total = 0, free = 0, block = 0;
            s.u8(out.state);
            s.u32(total);
            s.u32(free);
            s.u32(block);
            // Widened before multiplying: 2000000 blocks of 4096 bytes are 8192000000, which does
            // not fit 32 bits.
            out.freeBytes = std::uint64_t(free) * block;
            out.totalBytes = std::uint64_t(total) * block;
        } else if (e.type >= 65 && e.type <= 67) {
            e.GetU64(out.values[e.type - 65]);
        }
    }
    stats = out;
    return true;
}

bool ParseAppSizesReply(std::span<const std::uint8_t> payload, std::array<std::uint64_t, 4>& sizes)
{
    if (payload.size() < 32)
        return false;
    PayloadReader r(payload);
    for (auto& s : sizes)
        r.u64(s);
    return true;
}

int ParseAccountsReply(std::span<const std::uint8_t> payload, std::vector<PhoneAccount>& list)
{
    list.clear();
    if (payload.size() < 2)
        return -1;
    PayloadReader r(payload);
    std::uint16_t count = 0;
    r.u16(count);
    // Stops at the announced count or the end of the bytes, whichever comes first. An entry cut
    // short is dropped whole, and those before it are kept and counted.
    while (r.remaining() > 0 && list.size() < count) {
        std::uint32_t id = 0;
        PhoneAccount a;
        if (!r.u32(id) || !ReadAdString(r, a.name, false) || !ReadAdString(r, a.type, false))
            break;
        a.handle = hexHandle(id);
        list.push_back(std::move(a));
    }
    return static_cast<int>(list.size());
}

int ParseGroupsReply(std::span<const std::uint8_t> payload, std::vector<PhoneGroup>& list)
{
    list.clear();
    if (payload.size() < 2)
        return -1;
    PayloadReader r(payload);
    std::uint16_t count = 0;
    r.u16(count);
    // 12 bytes are the smallest entry: two u32, the flags and the length of an empty name. Fewer
    // trailing bytes end the list.
    while (r.remaining() >= 12 && list.size() < count) {
        std::uint32_t id = 0, account = 0;
        std::uint16_t flags = 0;
        PhoneGroup g;
        if (!r.u32(id) || !r.u32(account) || !r.u16(flags) || !ReadAdString(r, g.name, false))
            break;
        g.handle = hexHandle(id);
        g.accountHandle = hexHandle(account);
        g.flags = flags;
        list.push_back(std::move(g));
    }
    return static_cast<int>(list.size());
}

// The count returned is the agent's own figure; elements holds what could be parsed, so the two
// may differ. A payload under 6 bytes leaves handle and elements untouched.
int ParseContactPayload(
    std::span<const std::uint8_t> payload, std::uint32_t& handle, std::vector<CTlvElement>& elements)
{
    if (payload.size() < 6)
        return -1;
    PayloadReader r(payload);
    std::uint16_t count = 0;
    r.u32(handle);
    r.u16(count);
    elements.clear();
    ParseTlvElements(r, r.remaining(), -1, elements, true);
    return count;
}

// For the bytes of a, 0x0A, b, 0x00, Home the value becomes a, CR, LF, b and the label Home.
// Without a 0x00 the whole data is the value and the label comes out empty.
void SplitContactText(std::span<const std::uint8_t> data, std::u16string& value, std::u16string& label)
{
    std::size_t nul = 0;
    while (nul < data.size() && data[nul] != 0)
        ++nul;
    const std::u16string plain = compat::utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data.data()), nul));
    value.clear();
    value.reserve(plain.size());
    for (char16_t c : plain) {
        if (c == u'\n')
            value += u'\r';
        value += c;
    }
    label.clear();
    if (nul < data.size()) {
        // The label starts right after the single 0x00 the writer puts there.
        std::size_t end = nul + 1;
        while (end < data.size() && data[end] != 0)
            ++end;
        label = compat::utf8ToUtf16(
            std::string_view(reinterpret_cast<const char*>(data.data()) + nul + 1, end - nul - 1));
    }
}

bool IsSupportedContactType(std::uint32_t type)
{
    // Inclusive pairs; a lone type has equal ends. 0x0707 passes through the second pair, while
    // 0x0704 falls in the gap before it and is refused.
    static constexpr std::uint16_t kRanges[][2] = {{0x0700, 0x0703}, {0x0706, 0x0708}, {0x0710, 0x0710},
        {0x0720, 0x0720}, {0x0722, 0x0724}, {0x0800, 0x0800}, {0x0804, 0x0807}, {0x0901, 0x0901}, {0x0903, 0x0908},
        {0x0911, 0x0911}, {0x0913, 0x0918}, {0x0921, 0x0921}, {0x0923, 0x0928}, {0x0933, 0x0933}, {0x0935, 0x093A},
        {0x0A00, 0x0A00}, {0x0B02, 0x0B04}, {0x0B06, 0x0B06}, {0x0B0A, 0x0B0B}, {0x0B0D, 0x0B0F}, {0x0B15, 0x0B15},
        {0x0B19, 0x0B23}, {0x0C00, 0x0C08}, {0x0C0F, 0x0C0F}, {0x0D04, 0x0D06}, {0x2001, 0x2002}, {0x2015, 0x2015},
        {0xFE10, 0xFE18}, {0xFE20, 0xFE27}, {0xFE41, 0xFE41}, {0xFE50, 0xFE50}, {0xFE60, 0xFE60}};
    for (const auto& r : kRanges)
        if (type >= r[0] && type <= r[1])
            return true;
    return false;
}

// Text that is too long is cut at a character boundary instead of refused, so this returns true
// whatever the lengths.
bool PutContactElement(Bytes& out, std::uint16_t type, std::uint32_t dataId, bool preferred, std::u16string_view value,
    std::u16string_view label)
{
    const std::string labelUtf8 = compat::utf16ToUtf8(label);
    // A label gets at most a quarter of the length; the value keeps the rest.
    const std::string_view labelPart = cutUtf8(labelUtf8, 0x3FFF);
    // The 0x00 and the label come off the 65535 bytes first: a 4-byte label leaves 65530 for the
    // value, no label leaves all 65535. This keeps the cast of length below from wrapping.
    const std::size_t room = 0xFFFF - (labelPart.empty() ? 0 : labelPart.size() + 1);
    const std::string valueUtf8 = compat::utf16ToUtf8(value);
    const std::string_view valuePart = cutUtf8(valueUtf8, room);
    PutBeU32(out, dataId);
    PutBeU16(out, type);
    PutBeU16(out, preferred ? kTlvPreferred : 0);
    const std::size_t length = valuePart.size() + (labelPart.empty() ? 0 : labelPart.size() + 1);
    PutBeU16(out, static_cast<std::uint16_t>(length));
    out.insert(out.end(), valuePart.begin(), valuePart.end());
    if (!labelPart.empty()) {
        out.push_back(0);
        out.insert(out.end(), labelPart.begin(), labelPart.end());
    }
    return true;
}

bool PutPhotoElement(Bytes& out, std::uint32_t dataId, std::span<const std::uint8_t> picture)
{
    // A picture cannot be shortened like text, so one over the u16 length is refused before
    // anything is written. An empty picture is valid and gives an element of length 0.
    if (picture.size() > 0xFFFF)
        return false;
    PutBeU32(out, dataId);
    PutBeU16(out, kTypePhoto);
    PutBeU16(out, 0);
    PutBeU16(out, static_cast<std::uint16_t>(picture.size()));
    out.insert(out.end(), picture.begin(), picture.end());
    return true;
}

static bool readPicture(const std::u16string& path, Bytes& bytes)
{
    std::ifstream in(std::filesystem::path(compat::utf16ToUtf8(path)), std::ios::binary);
    if (!in)
        return false;
    bytes.clear();
    char piece[16384];
    // A short last read sets the fail bit although bytes arrived; testing gcount keeps that final
    // piece.
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        bytes.insert(bytes.end(), piece, piece + in.gcount());
        if (bytes.size() > 0xFFFF)
            return false; // too large for one element: the picture stays on the PC
    }
    return !in.bad();
}

int BuildContactData(Bytes& out, const PhoneContact& contact, bool add, std::uint32_t agentVersionNumber)
{
    out.clear();
    if (!add)
        PutBeU32(out, contact.handle);
    // Fields may be skipped below, so the count is only known at the end; a zero holds its place,
    // at offset 0 for an add and 4 for a modify, behind the handle.
    const std::size_t countAt = out.size();
    PutBeU16(out, 0);
    // An add sends a picture it has; a modify sends one only when all bits of kContactPhotoChanged
    // are set, so an unchanged picture is not sent again.
    const bool photo
        = add ? contact.hasField(kTypePhoto) : (contact.flags & kContactPhotoChanged) == kContactPhotoChanged;
    int count = 0;
    if (agentVersionNumber < 5 && !contact.hasField(kTypeName)) {
        PutContactElement(out, kTypeName, 0, false, contact.displayName(), u"");
        ++count;
    }
    for (const auto& f : contact.fields) {
        if (count == 0xFFFF)
            break;
        if (!IsSupportedContactType(f.type))
            continue;
        if (f.type == kTypePhoto) {
            if (!photo)
                continue;
            Bytes picture;
            // An empty path gives an empty picture element. A file that cannot be read, or is too
            // large, drops the element and leaves the count alone.
            if (!f.value.empty() && !readPicture(f.value, picture))
                continue;
            if (PutPhotoElement(out, f.dataId, picture))
                ++count;
            continue;
        }
        std::u16string value = f.value;
        // Types 0x0B00 to 0x0BFF keep their CR LF pairs; elsewhere each pair loses its CR, the
        // reverse of what SplitContactText adds.
        if ((f.type >> 8) != 0x0B) {
            for (auto pos = value.find(u"\r\n"); pos != std::u16string::npos; pos = value.find(u"\r\n", pos))
                value.erase(pos, 1);
        }
        if (PutContactElement(out, f.type, f.dataId, f.preferred, value, f.label))
            ++count;
    }
    // A modify whose picture changed but which has no photo field sends an empty picture element,
    // so the change still reaches the agent.
    if (!add && photo && !contact.hasField(kTypePhoto) && count < 0xFFFF) {
        PutPhotoElement(out, 0, {});
        ++count;
    }
    PutBeU16At(out, countAt, static_cast<std::uint16_t>(count));
    return count;
}

} // namespace engine
