/*
 * Decodes the phone's folder listing and storage replies into plain records and finds an unused
 * name for a new entry. ParseListingPayload passes each entry's flags through EntryPermission and
 * joins its path from the folder's id, so that id must be set first. FreeEntryName works on the
 * two lists the parser fills, so its answer holds only for the state they show.
 */
#include "engine/PhoneListing.h"

#include "engine/AgentCodec.h"

#include "compat/win/Locale.h"

#include <set>

namespace engine {

// The folder bit, like the delete bit, depends on kEntryWritable: flags 0x0007 give 0x17 in
// "/sdcard" but 0x13 in "/".
std::uint32_t EntryPermission(std::uint16_t flags, std::u16string_view folderId)
{
    std::uint32_t permission = 0;
    if (flags & kEntryReadable)
        permission |= 0x01;
    if (flags & kEntryWritable) {
        permission |= 0x02;
        // Nothing directly in the phone's root may be deleted.
        if (folderId != u"/")
            permission |= 0x04;
        if (flags & kEntryFolder)
            permission |= 0x10;
    }
    return permission;
}

bool ParseListingPayload(std::span<const std::uint8_t> payload, PhoneFolder& folder)
{
    PayloadReader r(payload);
    std::uint32_t count = 0;
    if (!ReadBeU32(r, count))
        return false;
    // count only bounds the loop; nothing is reserved from it, so an oversized count ends at the
    // first read that fails.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t flags = 0;
        std::uint32_t size = 0;
        PhoneEntry entry;
        if (!ReadBeU16(r, flags) || !ReadBeU32(r, size) || !ReadBeU32(r, entry.time)
            || !ReadAdString(r, entry.name, false))
            return false;
        entry.folder = (flags & kEntryFolder) != 0;
        entry.size = size;
        entry.permission = EntryPermission(flags, folder.id);
        entry.id = JoinAgentPath(folder.id, entry.name);
        (entry.folder ? folder.folders : folder.files).push_back(std::move(entry));
    }
    return true;
}

std::u16string FreeEntryName(const PhoneFolder& folder, std::u16string_view name)
{
    std::set<std::u32string> taken;
    for (const auto* list : {&folder.folders, &folder.files})
        for (const PhoneEntry& entry : *list)
            taken.insert(compat::foldNoCase(entry.name));
    // A leading dot starts a hidden name, not an extension.
    const std::size_t dot = name.rfind(u'.');
    // "a.tar.gz" splits before ".gz" and becomes "a.tar (2).gz", while ".nomedia" becomes
    // ".nomedia (2)".
    const std::size_t split = dot == std::u16string_view::npos || dot == 0 ? name.size() : dot;
    std::u16string candidate(name);
    for (std::size_t n = 2; taken.contains(compat::foldNoCase(candidate)); ++n) {
        const std::string number = std::to_string(n);
        candidate = std::u16string(name.substr(0, split)) + u" (" + std::u16string(number.begin(), number.end()) + u")"
            + std::u16string(name.substr(split));
    }
    return candidate;
}

bool ParseStorageInfo(std::span<const std::uint8_t> payload, StorageRecord& record, std::int64_t now)
{
    // One state byte and three 4-byte numbers make 13, so the four reads below cannot run short
    // and their results go unchecked.
    if (payload.size() < 13)
        return false;
    PayloadReader r(payload);
    std::uint8_t state = 0;
    std::uint32_t total = 0, free = 0, block = 0;
    r.u8(state);
    ReadBeU32(r, total);
    ReadBeU32(r, free);
    ReadBeU32(r, block);
    record.state = state;
    // Widened before the multiplication: 0x01000000 blocks of 4096 bytes need 37 bits.
    record.freeBytes = std::uint64_t(free) * block;
    record.totalBytes = std::uint64_t(total) * block;
    record.readAt = now;
    return true;
}

} // namespace engine
