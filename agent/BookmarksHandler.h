// The browser's bookmarks as one file, the phone's bookmark file of
// agent/BookmarkFile.h: agent commands 700 (read all: u32 count, then the
// file) and 701 (replace all from such a file, sent after a name the agent
// ignores; a damaged file is refused whole). Stateless.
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
