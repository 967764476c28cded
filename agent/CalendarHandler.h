// Calendars and events: agent commands 210 (open), 211 (accounts), 212
// (calendars), 214/215 (read first/next; the agent keeps the position), 216
// (read one), 217 (add), 218 (modify), 219 (delete) and 220 (close). One
// instance per connection; the session's filter and list position are that
// link's own.
#pragma once

#include "agent/CommandFamily.h"

#include <cstdint>
#include <vector>

namespace agent {

namespace cmd {
inline constexpr std::uint16_t kOpenCalendar = 210;
inline constexpr std::uint16_t kCalendarAccounts = 211;
inline constexpr std::uint16_t kCalendarList = 212;
inline constexpr std::uint16_t kReadFirstEvent = 214;
inline constexpr std::uint16_t kReadNextEvent = 215;
inline constexpr std::uint16_t kReadEvent = 216;
inline constexpr std::uint16_t kAddEvent = 217;
inline constexpr std::uint16_t kModifyEvent = 218;
inline constexpr std::uint16_t kDeleteEvent = 219;
inline constexpr std::uint16_t kCloseCalendar = 220;
} // namespace cmd

class CalendarHandler : public CommandFamily
{
public:
    std::span<const std::uint16_t> commands() const override;
    Reply handle(const Request& request, PhoneImage& image) override;

private:
    Reply open(const Request& request, PhoneImage& image);
    Reply readList(bool first, PhoneImage& image);
    Reply write(const Request& request, PhoneImage& image, bool add);

    // The session's filter: a calendar (0 all) and a time range (0 0 all).
    std::uint32_t m_calendar = 0;
    std::uint32_t m_from = 0;
    std::uint32_t m_to = 0;
    // Event ids as they stood at read-first; deleted ones are passed over.
    std::vector<std::uint32_t> m_list;
    std::size_t m_next = 0;
    bool m_listing = false;
    bool m_schema = false;
};

} // namespace agent
