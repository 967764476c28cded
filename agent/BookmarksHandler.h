// The browser's bookmarks as one file: agent commands 700 (read all: u32
// count, then one "url<TAB>title" line per bookmark) and 701 (replace all
// from such a file, sent after a name the agent ignores). Stateless.
#pragma once

#include "agent/CommandFamily.h"

#include <cstdint>

namespace agent {

namespace cmd {
inline constexpr std::uint16_t kReadBookmarks = 700;
inline constexpr std::uint16_t kWriteBookmarks = 701;
} // namespace cmd

class BookmarksHandler : public CommandFamily
{
public:
    std::span<const std::uint16_t> commands() const override;
    Reply handle(const Request& request, PhoneImage& image) override;

private:
    bool m_schema = false;
};

} // namespace agent
