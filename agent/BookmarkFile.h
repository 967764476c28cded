// The phone's bookmark file as the PC's backup reads and writes it: a
// bookmarks section (tag 0xB0, u32 length) of records (tag 0xB1, u32
// length) holding a u32 number (0xB2, u16 length 7), two texts (0xB3, 0xB4,
// u16 length, UTF-8 kept byte for byte) and binary data (0xB5, u32 length,
// left out when empty); every length counts its own tag and length field,
// every number is in network byte order. The reader checks each length
// against the bytes left and refuses an unknown tag or a section that does
// not fill the file exactly. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace agent {

struct Bookmark
{
    std::uint32_t number = 0;
    std::string url; // the first text
    std::string title; // the second
    std::string data;
    bool operator==(const Bookmark&) const = default;
};

// The longest text an element holds.
inline constexpr std::size_t kMaxBookmarkText = 65532;

std::vector<std::uint8_t> writeBookmarkFile(const std::vector<Bookmark>& bookmarks);
// Nothing for a damaged file; an empty file holds no bookmarks.
std::optional<std::vector<Bookmark>> readBookmarkFile(std::span<const std::uint8_t> file);

} // namespace agent
