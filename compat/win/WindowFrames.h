// The frames that carry messages between the window servers of two
// processes over their local sockets. Pure functions on bytes; any thread.
//
// Frame: u32 body length (LE), then the body. Request body: u8 kind, u32
// window, u32 message, u64 wParam, u64 lParam, u32 sender pid, then per kind
// (WM_COPYDATA send: u8 has data, u64 dwData, u32 cbData, cbData bytes; find:
// u8 flags, u16 n, n UTF-16LE units, u16 m, m units). Reply body: u8 ok,
// i64 result, u32 thread id, u32 pid, u16 n, n UTF-16LE units (title).
#pragma once

#include "compat/win/WinMessages.h"
#include "verdigowin_export.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace compat::detail {

enum Kind : std::uint8_t { kSend = 1, kPost = 2, kQuery = 3, kFind = 4, kMain = 5 };

inline constexpr std::uint32_t kMaxBody = 64u * 1024 * 1024 + 256;
inline constexpr std::uint32_t kMaxCopyData = 64u * 1024 * 1024;

class Writer
{
public:
    void u8(std::uint8_t v) { m_bytes.push_back(v); }
    void u16(std::uint16_t v) { put(v, 2); }
    void u32(std::uint32_t v) { put(v, 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    // At most 0xFFFF units: the count is 16-bit.
    void text(const std::u16string& s)
    {
        const std::size_t n = std::min<std::size_t>(s.size(), 0xFFFF);
        u16(static_cast<std::uint16_t>(n));
        for (std::size_t i = 0; i < n; ++i)
            u16(s[i]);
    }
    void bytes(const void* data, std::size_t size)
    {
        auto p = static_cast<const std::uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + size);
    }
    std::vector<std::uint8_t> frame() const
    {
        Writer out;
        out.u32(static_cast<std::uint32_t>(m_bytes.size()));
        out.bytes(m_bytes.data(), m_bytes.size());
        return out.m_bytes;
    }

private:
    void put(std::uint64_t v, int size)
    {
        for (int i = 0; i < size; ++i)
            m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t> m_bytes;
};

struct Request
{
    std::uint8_t kind = 0;
    DWORD window = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD senderPid = 0; // informational
    // A WM_COPYDATA send.
    bool hasCopyData = false;
    ULONG_PTR dwData = 0;
    std::vector<std::uint8_t> copyData;
    // A find.
    std::uint8_t findFlags = 0;
    std::u16string className;
    std::u16string title;
};

struct Reply
{
    bool ok = false;
    LRESULT result = 0;
    DWORD threadId = 0;
    DWORD processId = 0;
    std::u16string title;
};

// Bytes of the first frame (header and body) once all of it is in; 0 while
// more bytes are needed; -1 for a body longer than kMaxBody.
VERDIGOWIN_EXPORT std::int64_t frameSize(std::span<const std::uint8_t> in);
// A request body; nullopt when it is cut short, or a copy-data send is longer
// than kMaxCopyData or has bytes after its data.
VERDIGOWIN_EXPORT std::optional<Request> parseRequest(std::span<const std::uint8_t> body);
VERDIGOWIN_EXPORT std::optional<Reply> parseReply(std::span<const std::uint8_t> body);
VERDIGOWIN_EXPORT std::vector<std::uint8_t> encodeReply(const Reply& reply);

} // namespace compat::detail
