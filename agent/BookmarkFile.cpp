/*
 * Turns a list of bookmarks into nested tagged elements and back. The writer works from the inside
 * out, since an outer length can be written only when its contents are complete. The reader walks
 * records and their elements in two nested loops and gives up on the whole file at the first
 * length or tag that does not fit, so a caller never gets half a list.
 */
#include "agent/BookmarkFile.h"

namespace agent {

namespace {

constexpr std::uint8_t kSection = 0xB0;
constexpr std::uint8_t kRecord = 0xB1;
constexpr std::uint8_t kNumber = 0xB2;
constexpr std::uint8_t kUrl = 0xB3;
constexpr std::uint8_t kTitle = 0xB4;
constexpr std::uint8_t kData = 0xB5;

// Writes the lowest bytes of value, highest first: 0x0102 in 2 bytes becomes 01 02. Higher bits
// are dropped, so the caller picks a width that fits.
void putBig(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Does no bounds check; the caller must know that at + bytes lies within the input.
std::uint32_t getBig(std::span<const std::uint8_t> in, std::size_t at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | in[at + std::size_t(i)];
    return value;
}

void putText(std::vector<std::uint8_t>& out, std::uint8_t tag, const std::string& text)
{
    // 65532 is 65535 - 3: with the tag and the two length bytes counted in, the longest text still
    // fits a 16-bit length.
    const std::size_t size = text.size() < kMaxBookmarkText ? text.size() : kMaxBookmarkText;
    out.push_back(tag);
    putBig(out, std::uint32_t(3 + size), 2);
    out.insert(out.end(), text.begin(), text.begin() + std::ptrdiff_t(size));
}

} // namespace

std::vector<std::uint8_t> writeBookmarkFile(const std::vector<Bookmark>& bookmarks)
{
    std::vector<std::uint8_t> records;
    for (const Bookmark& b : bookmarks) {
        std::vector<std::uint8_t> body;
        body.push_back(kNumber);
        // 7 is one tag byte, two length bytes and the four bytes of the number.
        putBig(body, 7, 2);
        putBig(body, b.number, 4);
        putText(body, kUrl, b.url);
        putText(body, kTitle, b.title);
        if (!b.data.empty()) {
            body.push_back(kData);
            putBig(body, std::uint32_t(5 + b.data.size()), 4);
            body.insert(body.end(), b.data.begin(), b.data.end());
        }
        records.push_back(kRecord);
        putBig(records, std::uint32_t(5 + body.size()), 4);
        records.insert(records.end(), body.begin(), body.end());
    }
    // An empty list gives just the five bytes B0 00 00 00 05, which the reader accepts as no
    // bookmarks.
    std::vector<std::uint8_t> file{kSection};
    putBig(file, std::uint32_t(5 + records.size()), 4);
    file.insert(file.end(), records.begin(), records.end());
    return file;
}

std::optional<std::vector<Bookmark>> readBookmarkFile(std::span<const std::uint8_t> file)
{
    std::vector<Bookmark> bookmarks;
    if (file.empty())
        return bookmarks;
    // The size test comes first because getBig() reads bytes 1 to 4 unchecked.
    if (file.size() < 5 || file[0] != kSection || getBig(file, 1, 4) != file.size())
        return std::nullopt;
    for (std::size_t at = 5; at < file.size();) {
        if (file.size() - at < 5 || file[at] != kRecord)
            return std::nullopt;
        const std::uint32_t length = getBig(file, at + 1, 4);
        // A length below 5 would wrap in length - 5, and 0 would keep the loop in place. Comparing
        // with the bytes left avoids a sum that could overflow.
        if (length < 5 || length > file.size() - at)
            return std::nullopt;
        const auto body = file.subspan(at + 5, length - 5);
        Bookmark b;
        for (std::size_t e = 0; e < body.size();) {
            const std::uint8_t tag = body[e];
            // An unknown tag is read with a 2-byte length too, then refused by the last branch
            // below.
            const int lengthBytes = tag == kData ? 4 : 2;
            const std::size_t head = std::size_t(1 + lengthBytes);
            if (body.size() - e < head)
                return std::nullopt;
            const std::uint32_t size = getBig(body, e + 1, lengthBytes);
            if (size < head || size > body.size() - e)
                return std::nullopt;
            const auto value = body.subspan(e + head, size - head);
            const std::string text(value.begin(), value.end());
            // A number element of any other size falls through to the refusal. A repeated element
            // overwrites the earlier one, and a missing one leaves the field at its default.
            if (tag == kNumber && size == 7)
                b.number = getBig(value, 0, 4);
            else if (tag == kUrl)
                b.url = text;
            else if (tag == kTitle)
                b.title = text;
            else if (tag == kData)
                b.data = text;
            else
                return std::nullopt;
            e += size;
        }
        bookmarks.push_back(std::move(b));
        at += length;
    }
    return bookmarks;
}

} // namespace agent
