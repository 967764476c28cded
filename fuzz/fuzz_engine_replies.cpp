// Arbitrary bytes as agent reply payloads: the first byte picks the reader
// (device information, extended information, storage, application sizes,
// accounts, groups, a contact with its text elements, a TLV list, agent
// strings, a packet header).
#include "engine/AgentReplies.h"

#include <cstddef>
#include <cstdint>

// The parsers see the input from its second byte on, so the selector is not part of the reply.
// Parser results are mostly ignored, because refusing a reply is as good an outcome as reading it.
// Only the contact and TLV cases inspect what came back, and they trap when an element or the read
// position lies past the payload. All outputs are locals, so nothing carries over from one input
// to the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // A one-byte input gives an empty payload, so the parsers also meet a reply without content.
    const std::span<const std::uint8_t> payload(data + 1, size - 1);
    switch (data[0] % 10) {
    case 0: {
        engine::AdDeviceInfo info;
        engine::ParseDeviceInfoReply(payload, info);
        break;
    }
    case 1: {
        engine::AdDeviceInfoEx info;
        engine::ParseExtendedInfoReply(payload, info);
        break;
    }
    case 2: {
        engine::StorageStats stats;
        engine::ParseStorageReply(payload, stats);
        std::array<std::uint64_t, 4> sizes{};
        engine::ParseAppSizesReply(payload, sizes);
        break;
    }
    case 3: {
        std::vector<engine::PhoneAccount> accounts;
        engine::ParseAccountsReply(payload, accounts);
        break;
    }
    case 4: {
        std::vector<engine::PhoneGroup> groups;
        engine::ParseGroupsReply(payload, groups);
        break;
    }
    case 5: {
        std::uint32_t handle = 0;
        std::vector<engine::CTlvElement> elements;
        engine::ParseContactPayload(payload, handle, elements);
        // The parser's result is not consulted, so elements left by a refused payload are checked
        // too.
        for (const auto& e : elements) {
            if (e.data.data() < payload.data() || e.data.data() + e.data.size() > payload.data() + payload.size())
                __builtin_trap(); // an element must stay inside its reply
            std::u16string value, label;
            engine::SplitContactText(e.data, value, label);
        }
        break;
    }
    case 6: {
        engine::PayloadReader reader(payload);
        std::vector<engine::CTlvElement> list;
        // The flag is the low bit of the payload's first byte, which is also parsed as data.
        const bool ids = size > 1 && (data[1] & 1);
        engine::ParseTlvElements(reader, payload.size(), -1, list, ids);
        if (reader.position() > payload.size())
            __builtin_trap();
        for (const auto& e : list) {
            std::uint64_t v = 0;
            e.GetU64(v);
        }
        break;
    }
    case 7: {
        engine::PayloadReader reader(payload);
        std::u16string text;
        // The loop ends only when a read fails; a read that kept succeeding without consuming
        // bytes would hang here.
        while (engine::ReadAdString(reader, text, true)) { }
        break;
    }
    case 8: {
        engine::PacketHeader header;
        engine::decodePacketHeader(payload, header);
        std::u16string path;
        engine::ParseMediaFolderReply(payload, path);
        break;
    }
    default: {
        std::uint32_t level = 0, charging = 0;
        engine::ParseBatteryReply(payload, level, charging);
        std::int32_t dbm = 0;
        engine::ParseSignalReply(payload, dbm);
        break;
    }
    }
    return 0;
}
