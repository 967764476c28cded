// Short messages: agent commands 300 (open), 303 (send), 304 (save), 305
// (delete), 306 (read; first and next alike, the agent keeps the position),
// 307 (read state) and 399 (close). One instance per connection; the list
// position is that link's own.
#pragma once

#include "agent/CommandFamily.h"

#include <cstdint>
#include <vector>

namespace agent {

namespace cmd {
inline constexpr std::uint16_t kOpenMessages = 300;
inline constexpr std::uint16_t kSendMessage = 303;
inline constexpr std::uint16_t kSaveMessage = 304;
inline constexpr std::uint16_t kDeleteMessage = 305;
inline constexpr std::uint16_t kReadMessage = 306;
inline constexpr std::uint16_t kMessageReadState = 307;
inline constexpr std::uint16_t kCloseMessages = 399;
} // namespace cmd

class MessagesHandler : public CommandFamily
{
public:
    std::span<const std::uint16_t> commands() const override;
    Reply handle(const Request& request, PhoneImage& image) override;

private:
    Reply open(const Request& request, PhoneImage& image);
    Reply read(PhoneImage& image);

    // Messages from this time on (0: all).
    std::uint32_t m_since = 0;
    // Ids as they stood at the first read; deleted ones are passed over.
    std::vector<std::uint32_t> m_list;
    std::size_t m_next = 0;
    bool m_listing = false;
    bool m_schema = false;
};

} // namespace agent
