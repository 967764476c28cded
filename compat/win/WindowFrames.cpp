/*
 * Decodes request and reply bodies and encodes replies. frameSize tells when a whole frame has
 * arrived; the parsers then take the body alone, without its four length bytes. They read through
 * Reader, whose failure sticks: after one short read the later ones yield zero or empty values, so
 * a run of fields needs a single ok() check at its end.
 */
#include "compat/win/WindowFrames.h"

namespace compat::detail {

namespace {

// Holds only a view, as do the spans from take, so the caller's bytes must outlive both.
class Reader
{
public:
    explicit Reader(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    { }
    bool ok() const { return m_ok; }
    std::size_t left() const { return m_bytes.size() - m_pos; }
    std::uint64_t get(std::size_t size)
    {
        if (!m_ok || left() < size) {
            m_ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < size; ++i)
            v |= static_cast<std::uint64_t>(m_bytes[m_pos + i]) << (8 * i);
        m_pos += size;
        return v;
    }
    std::u16string text()
    {
        const std::size_t n = get(2);
        // The whole text is checked before the string is allocated. The bytes 02 00 41 00 42 00
        // give n = 2 and "AB".
        if (!m_ok || left() < n * 2) {
            m_ok = false;
            return {};
        }
        std::u16string s(n, u'\0');
        for (std::size_t i = 0; i < n; ++i)
            s[i] = static_cast<char16_t>(get(2));
        return s;
    }
    std::span<const std::uint8_t> take(std::size_t size)
    {
        if (!m_ok || left() < size) {
            m_ok = false;
            return {};
        }
        auto part = m_bytes.subspan(m_pos, size);
        m_pos += size;
        return part;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

} // namespace

std::int64_t frameSize(std::span<const std::uint8_t> in)
{
    if (in.size() < 4)
        return 0;
    Reader header(in.first(4));
    const auto length = header.get(4);
    // Judged from the header alone, so an overlong body is refused before it is gathered.
    if (length > kMaxBody)
        return -1;
    // For a length of 25, 20 bytes in give 0, and 29 or more give 29.
    return in.size() - 4 >= length ? static_cast<std::int64_t>(4 + length) : 0;
}

std::optional<Request> parseRequest(std::span<const std::uint8_t> body)
{
    Reader r(body);
    Request request;
    request.kind = static_cast<std::uint8_t>(r.get(1));
    request.window = static_cast<DWORD>(r.get(4));
    request.message = static_cast<UINT>(r.get(4));
    request.wParam = static_cast<WPARAM>(r.get(8));
    request.lParam = static_cast<LPARAM>(r.get(8));
    request.senderPid = static_cast<DWORD>(r.get(4));
    // The fixed part is 29 bytes. Unknown kinds pass, so the caller must check kind.
    if (!r.ok())
        return std::nullopt;
    // The order of the tests matters: the flag byte is consumed only for a copy-data send. In a
    // find the same byte holds findFlags.
    if (request.kind == kSend && request.message == WM_COPYDATA && r.get(1) != 0) {
        request.hasCopyData = true;
        request.dwData = static_cast<ULONG_PTR>(r.get(8));
        const auto size = static_cast<std::uint32_t>(r.get(4));
        // Checked before the bytes are taken or copied.
        if (!r.ok() || size > kMaxCopyData)
            return std::nullopt;
        auto data = r.take(size);
        if (!r.ok() || r.left() != 0)
            return std::nullopt;
        request.copyData.assign(data.begin(), data.end());
    } else if (request.kind == kFind) {
        request.findFlags = static_cast<std::uint8_t>(r.get(1));
        request.className = r.text();
        request.title = r.text();
        if (!r.ok())
            return std::nullopt;
    }
    return request;
}

std::optional<Reply> parseReply(std::span<const std::uint8_t> body)
{
    Reader r(body);
    Reply reply;
    reply.ok = r.get(1) != 0;
    reply.result = static_cast<LRESULT>(r.get(8));
    reply.threadId = static_cast<DWORD>(r.get(4));
    reply.processId = static_cast<DWORD>(r.get(4));
    reply.title = r.text();
    if (!r.ok())
        return std::nullopt;
    return reply;
}

// Field order must match parseReply. With an empty title the body is 19 bytes and the frame 23.
std::vector<std::uint8_t> encodeReply(const Reply& reply)
{
    Writer w;
    w.u8(reply.ok ? 1 : 0);
    w.u64(static_cast<std::uint64_t>(reply.result));
    w.u32(reply.threadId);
    w.u32(reply.processId);
    w.text(reply.title);
    return w.frame();
}

} // namespace compat::detail
