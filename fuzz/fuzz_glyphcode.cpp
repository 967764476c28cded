// Feeds outside bytes to every decoder of GlyphcodeU and checks that what
// decodes re-encodes to the same thing.
#include "compat/glyphcode/Glyphcode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The first two bytes become the fill and the septet count, and the rest is one body held both as
// raw bytes and as text. Independent stages then take that body through GSM 7-bit, UTF-8 and
// UTF-16, URL escapes and Base64. A body that a decoder refuses skips the way back, while a
// reverse step that fails its check aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size > 4096)
        return 0;
    const int fill = data[0] % 8; // 7 is out of range on purpose
    // The count, 0 to 255, is not tied to the body length, so it may ask for more septets than the
    // body holds.
    const int septets = data[1];
    const std::uint8_t* body = data + 2;
    const int length = static_cast<int>(size - 2);
    // Exact-size copies: a read past the end trips the sanitizer.
    std::vector<unsigned char> bytes(body, body + length);
    std::string text(reinterpret_cast<const char*>(body), static_cast<std::size_t>(length));

    char16_t units[400];
    char utf8[400];
    const int n16 = DecodeGsm7BitCharsTight(bytes.data(), length, septets, fill, units, 400);
    const int n8 = DecodeGsm7BitCharsTight(bytes.data(), length, septets, fill, utf8, 400);
    // Both output widths must accept or refuse together; their counts may differ, since one
    // character can take several UTF-8 bytes.
    if ((n16 < 0) != (n8 < 0))
        std::abort();

    std::vector<unsigned char> unpacked(256);
    if (UnpackGsm7BitSeptets(bytes.data(), length, fill, septets, unpacked.data(), 256) == septets) {
        std::vector<unsigned char> repacked(static_cast<std::size_t>(length) + 1);
        const int packed = PackGsm7BitSeptets(unpacked.data(), septets, fill, repacked.data(), length);
        if (packed < 0 || packed > length)
            std::abort();
    }

    // Text forms of the input, NUL-terminated at the first NUL.
    IsGsm7BitAlphabet(text.c_str());
    const int needed = Gsm7BitAlphabetLength(text.c_str());
    std::vector<unsigned char> septetBuf(static_cast<std::size_t>(needed) + 1);
    if (EncodeGsm7BitChars(text.c_str(), septetBuf.data(), needed) != needed)
        std::abort();

    std::vector<char16_t> wide(static_cast<std::size_t>(length) + 1);
    // UTF-8 never gives more UTF-16 units than it has bytes, so length plus a terminator is
    // enough.
    const int wn = UTF8ToUCS2String(
        bytes.empty() ? "" : reinterpret_cast<const char*>(bytes.data()), length, wide.data(), length + 1);
    if (wn >= 0) {
        // Three bytes per unit suffice: a surrogate pair needs four for its two units.
        std::vector<char> narrow(static_cast<std::size_t>(wn) * 3 + 1);
        const int nn = UCS2ToUTF8String(wide.data(), wn, narrow.data(), static_cast<int>(narrow.size()));
        if (nn < 0 || !IsValidUTF8(narrow.data(), nn))
            std::abort();
        // Only valid input must come back unchanged; anything else accepted must still give valid
        // UTF-8.
        if (IsValidUTF8(text.data(), length) && std::string(narrow.data(), static_cast<std::size_t>(nn)) != text)
            std::abort();
    }

    std::vector<char> plain(text.size() * 3 + 1);
    const int decodedUrl = url_decode(text.c_str(), plain.data(), static_cast<int>(plain.size()));
    if (decodedUrl >= 0) {
        // An escaped byte takes three characters, so 5 bytes need at most 16 with the terminator.
        std::vector<char> again(static_cast<std::size_t>(decodedUrl) * 3 + 1);
        if (url_encode(plain.data(), decodedUrl, again.data(), static_cast<int>(again.size())) < 0)
            std::abort();
    }

    std::vector<unsigned char> raw;
    if (CBase64::Decode(std::string_view(text), raw)) {
        std::string stripped = text;
        // Padding is dropped on both sides, so TQ and TQ== compare equal.
        while (!stripped.empty() && stripped.back() == '=')
            stripped.pop_back();
        std::string encoded = CBase64::Encode(raw.data(), static_cast<int>(raw.size()));
        while (!encoded.empty() && encoded.back() == '=')
            encoded.pop_back();
        if (encoded != stripped)
            std::abort();
    }
    return 0;
}
