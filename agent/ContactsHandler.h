// Contacts, accounts and groups: agent commands 100 (open), 101 (accounts),
// 102 (groups), 111/112 (read first/next; the agent keeps the position),
// 113 (read one), 114 (add), 115 (modify), 116 (delete) and 199 (close).
// One instance per connection; its list position is that link's own.
#pragma once

#include "agent/CommandFamily.h"

#include <cstdint>
#include <vector>

namespace agent {

namespace cmd {
inline constexpr std::uint16_t kOpenContacts = 100;
inline constexpr std::uint16_t kReadAccounts = 101;
inline constexpr std::uint16_t kReadGroups = 102;
inline constexpr std::uint16_t kReadFirstContact = 111;
inline constexpr std::uint16_t kReadNextContact = 112;
inline constexpr std::uint16_t kReadContact = 113;
inline constexpr std::uint16_t kAddContact = 114;
inline constexpr std::uint16_t kModifyContact = 115;
inline constexpr std::uint16_t kDeleteContact = 116;
inline constexpr std::uint16_t kCloseContacts = 199;
} // namespace cmd

// The account list (u16 count, then each account's u32 id, name and type),
// which the calendar family answers with too.
Reply accountListReply(PhoneImage& image);

class ContactsHandler : public CommandFamily
{
public:
    std::span<const std::uint16_t> commands() const override;
    Reply handle(const Request& request, PhoneImage& image) override;

private:
    Reply open(const Request& request, PhoneImage& image);
    Reply readList(bool first, PhoneImage& image);

    // Handles as they stood at read-first; deleted ones are passed over.
    std::vector<std::uint32_t> m_list;
    std::size_t m_next = 0;
    bool m_listing = false;
};

} // namespace agent
