/*
 * Decodes typed elements from an agent reply. ParseTlvElements cuts the payload into elements that
 * point into it, and the getters turn one element's bytes into text or a number.
 */
#include "engine/CTlvElement.h"

namespace engine {

bool CTlvElement::GetString(std::string& utf8) const
{
    utf8.assign(data.begin(), data.end());
    return true;
}

bool CTlvElement::GetU16(std::uint16_t& value) const
{
    // The exact size test stops a longer value from being read by its first two bytes.
    PayloadReader r(data);
    return data.size() == 2 && r.u16(value);
}

bool CTlvElement::GetU32(std::uint32_t& value) const
{
    PayloadReader r(data);
    return data.size() == 4 && r.u32(value);
}

bool CTlvElement::GetU64(std::uint64_t& value) const
{
    PayloadReader r(data);
    return data.size() == 8 && r.u64(value);
}

std::size_t ParseTlvElements(
    PayloadReader& reader, std::size_t byteCount, long maxCount, std::vector<CTlvElement>& list, bool withIds)
{
    // Without ids a header takes 4 bytes. With a limit of 10, an element of length 2 uses 6, and a
    // following one of length 5 does not fit, so the reader advances by 6.
    const std::size_t limit = std::min(byteCount, reader.remaining());
    PayloadReader range(reader.rest().first(limit));
    long read = 0;
    while (range.remaining() > 0 && (maxCount < 0 || read < maxCount)) {
        const std::size_t start = range.position();
        CTlvElement e;
        std::uint16_t type = 0, flags = 0, length = 0;
        std::span<const std::uint8_t> data;
        bool ok = true;
        if (withIds)
            ok = range.u32(e.dataId);
        ok = ok && range.u16(type);
        if (withIds)
            ok = ok && range.u16(flags);
        ok = ok && range.u16(length) && range.take(length, data);
        if (!ok) {
            // Goes back to the start of the incomplete element, so its partly read header is not
            // counted as consumed.
            PayloadReader rewind(reader.rest().first(limit));
            std::span<const std::uint8_t> skip;
            rewind.take(start, skip);
            range = rewind;
            break;
        }
        e.type = type;
        e.flags = flags;
        e.length = length;
        e.data = data;
        list.push_back(e);
        ++read;
    }
    std::span<const std::uint8_t> consumed;
    reader.take(range.position(), consumed);
    return list.size();
}

} // namespace engine
