// The phone's bookmark file, written and read apart from the suite's own
// code so that tests pin its bytes: a bookmarks section 0xB0 of records 0xB1
// (a u32 number 0xB2, two texts 0xB3 and 0xB4, binary data 0xB5 left out
// when empty), every number and length in network byte order. The scripted
// phone serves bookmarks in it; tests build and read such files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace verdigo::test {

struct Bookmark
{
    std::string url; // the record's first text, UTF-8
    std::string title; // its second
    std::uint32_t number = 0;
    std::string data; // its binary element; none when empty
    bool operator==(const Bookmark&) const = default;
};

inline void putBookmarkBig(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::uint32_t getBookmarkBig(std::string_view in, std::size_t at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(in[at + std::size_t(i)]);
    return value;
}

inline void putBookmarkText(std::string& out, std::uint8_t tag, const std::string& text)
{
    const std::string cut = text.substr(0, 65532);
    out += static_cast<char>(tag);
    putBookmarkBig(out, std::uint32_t(3 + cut.size()), 2);
    out += cut;
}

inline std::string BookmarkFileOf(const std::vector<Bookmark>& list)
{
    std::string records;
    for (const auto& b : list) {
        std::string body;
        body += '\xB2';
        putBookmarkBig(body, 7, 2);
        putBookmarkBig(body, b.number, 4);
        putBookmarkText(body, 0xB3, b.url);
        putBookmarkText(body, 0xB4, b.title);
        if (!b.data.empty()) {
            body += '\xB5';
            putBookmarkBig(body, std::uint32_t(5 + b.data.size()), 4);
            body += b.data;
        }
        records += '\xB1';
        putBookmarkBig(records, std::uint32_t(5 + body.size()), 4);
        records += body;
    }
    std::string file("\xB0");
    putBookmarkBig(file, std::uint32_t(5 + records.size()), 4);
    return file + records;
}

// Nothing for a damaged file.
inline std::optional<std::vector<Bookmark>> ParseBookmarkFile(std::string_view file)
{
    if (file.size() < 5 || static_cast<std::uint8_t>(file[0]) != 0xB0 || getBookmarkBig(file, 1, 4) != file.size())
        return std::nullopt;
    std::vector<Bookmark> list;
    std::size_t at = 5;
    while (at < file.size()) {
        if (file.size() - at < 5 || static_cast<std::uint8_t>(file[at]) != 0xB1)
            return std::nullopt;
        const std::uint32_t length = getBookmarkBig(file, at + 1, 4);
        if (length < 5 || length > file.size() - at)
            return std::nullopt;
        const std::string_view body = file.substr(at + 5, length - 5);
        Bookmark b;
        for (std::size_t e = 0; e < body.size();) {
            const auto tag = static_cast<std::uint8_t>(body[e]);
            const int lengthBytes = tag == 0xB5 ? 4 : 2;
            if (body.size() - e < std::size_t(1 + lengthBytes))
                return std::nullopt;
            const std::uint32_t size = getBookmarkBig(body, e + 1, lengthBytes);
            const std::size_t head = std::size_t(1 + lengthBytes);
            if (size < head || size > body.size() - e)
                return std::nullopt;
            const std::string_view value = body.substr(e + head, size - head);
            if (tag == 0xB2 && size == 7)
                b.number = getBookmarkBig(value, 0, 4);
            else if (tag == 0xB3)
                b.url = std::string(value);
            else if (tag == 0xB4)
                b.title = std::string(value);
            else if (tag == 0xB5)
                b.data = std::string(value);
            else
                return std::nullopt;
            e += size;
        }
        list.push_back(std::move(b));
        at += length;
    }
    return list;
}

} // namespace verdigo::test
