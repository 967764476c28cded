// Reads files out of a compiled Qt resource file (rcc --binary, format 1 to
// 3) without Qt, so that libraries free of Qt can read language files. The
// bytes come from outside the program: every offset and length is checked,
// and compressed entries are refused (language files are built without
// compression). Holds no copy of the bytes; one thread per object.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace commonry {

class RccArchive
{
public:
    // Checks the header; error() tells why when it fails.
    bool open(std::span<const std::uint8_t> bytes);

    // The bytes of the file at path ("lng/strings.bin"), or empty optional
    // when there is no such file or the entry is damaged (error() set).
    std::optional<std::span<const std::uint8_t>> find(std::string_view path);

    const std::string& error() const { return m_error; }

private:
    struct Node
    {
        std::uint32_t nameOffset = 0;
        std::uint16_t flags = 0;
        std::uint32_t childCount = 0;
        std::uint32_t firstChild = 0;
        std::uint32_t dataOffset = 0;
    };

    std::optional<Node> node(std::uint32_t index);
    std::optional<std::u16string> name(std::uint32_t offset);
    bool fail(std::string message);

    std::span<const std::uint8_t> m_bytes;
    std::uint32_t m_version = 0;
    std::uint32_t m_tree = 0;
    std::uint32_t m_data = 0;
    std::uint32_t m_names = 0;
    std::string m_error;
};

} // namespace commonry
