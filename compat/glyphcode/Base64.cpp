/*
 * Converts bytes to base64 text and back through functions on caller buffers, with a small class
 * on top for strings and vectors. Encoding works out the exact size first, then writes whole
 * three-byte groups and a padded rest. Decoding has decodedLength check and measures the entire
 * text before a byte is written, so the copying loop needs no error path and a refusal leaves the
 * buffer as it was.
 */
#include "compat/glyphcode/Base64.h"

#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Bytes the decoded text holds, or -1 when it is not canonical base64.
int decodedLength(const char* text, int length)
{
    // Padding: at most two '=' at the end of a whole group.
    int pad = 0;
    // Counting on to three lets a third '=' be seen and refused below. "TQ=" fails as well,
    // because padding has to complete a group of four.
    while (pad < length && pad < 3 && text[length - 1 - pad] == '=')
        ++pad;
    if (pad > 2 || (pad > 0 && length % 4 != 0))
        return -1;
    const int chars = length - pad;
    if (chars % 4 == 1)
        return -1;
    for (int i = 0; i < chars; ++i) {
        if (valueOf(static_cast<unsigned char>(text[i])) < 0)
            return -1;
    }
    const int tail = chars % 4;
    // The bits past the last byte must be zero (canonical form only).
    if (tail != 0) {
        const int last = valueOf(static_cast<unsigned char>(text[chars - 1]));
        // Two last characters hold 12 bits for one byte, leaving 4 spare; three hold 18 bits for
        // two bytes, leaving 2. "TQ" passes since Q is 16 and 16 & 0x0F is 0, while "TR" (R is 17)
        // is refused.
        const int spare = tail == 2 ? 0x0F : 0x03;
        if (last & spare)
            return -1;
    }
    return chars / 4 * 3 + (tail == 0 ? 0 : tail - 1);
}

} // namespace

int Base64EncodedLength(int length)
{
    // Keeps the result plus a NUL within int: the largest length, 1610612730, gives 2147483640.
    if (length < 0 || length > 0x7FFFFFFF / 4 * 3 - 3)
        return -1;
    return (length + 2) / 3 * 4;
}

int Base64Encode(const unsigned char* data, int length, char* out, int size)
{
    const int needed = Base64EncodedLength(length);
    if (!out || size < 1 || needed < 0 || (!data && length > 0)) {
        if (out && size >= 1)
            out[0] = 0;
        return -1;
    }
    if (needed >= size) {
        out[0] = 0;
        return -1;
    }
    int n = 0;
    int i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out[n++] = kAlphabet[(v >> 18) & 63];
        out[n++] = kAlphabet[(v >> 12) & 63];
        out[n++] = kAlphabet[(v >> 6) & 63];
        out[n++] = kAlphabet[v & 63];
    }
    if (i < length) {
        // A missing second byte counts as zero bits, which is what decodedLength demands of the
        // spare bits. The single byte 0x4D yields the values 19 and 16, so "TQ==".
        const unsigned v = (data[i] << 16) | (i + 1 < length ? data[i + 1] << 8 : 0);
        out[n++] = kAlphabet[(v >> 18) & 63];
        out[n++] = kAlphabet[(v >> 12) & 63];
        out[n++] = i + 1 < length ? kAlphabet[(v >> 6) & 63] : '=';
        out[n++] = '=';
    }
    out[n] = 0;
    return n;
}

int Base64Decode(const char* text, int length, unsigned char* out, int size)
{
    if (!text || !out)
        return -1;
    if (length < 0)
        length = static_cast<int>(std::strlen(text));
    const int bytes = decodedLength(text, length);
    if (bytes < 0 || bytes > size)
        return -1;
    int n = 0;
    unsigned acc = 0;
    int bits = 0;
    for (int i = 0; i < length && text[i] != '='; ++i) {
        // At most 12 bits are pending after this step, so the 16-bit mask drops only bits already
        // written out.
        acc = ((acc << 6) | static_cast<unsigned>(valueOf(static_cast<unsigned char>(text[i])))) & 0xFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[n++] = static_cast<unsigned char>((acc >> bits) & 0xFF);
        }
    }
    return n;
}

std::string CBase64::Encode(const unsigned char* data, int length)
{
    const int needed = Base64EncodedLength(length);
    if (needed <= 0 || !data)
        return {};
    std::string text(static_cast<std::size_t>(needed) + 1, '\0');
    const int n = Base64Encode(data, length, text.data(), needed + 1);
    text.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return text;
}

bool CBase64::Decode(std::string_view text, std::vector<unsigned char>& out)
{
    out.clear();
    // An empty view may carry a null pointer, which Base64Decode would refuse.
    if (text.empty())
        return true;
    if (text.size() > 0x7FFFFFF0)
        return false;
    // An upper bound that also covers an unpadded tail; the resize after decoding trims it.
    out.resize(text.size() / 4 * 3 + 3);
    const int n = Base64Decode(text.data(), static_cast<int>(text.size()), out.data(), static_cast<int>(out.size()));
    if (n < 0) {
        out.clear();
        return false;
    }
    out.resize(static_cast<std::size_t>(n));
    return true;
}
