/*
 * Escapes bytes as %XX and reverses it, one byte at a time and without regard to characters. Both
 * directions write while they scan, so a failure can come after part of the output is stored; fail
 * then turns that into the empty text.
 */
#include "compat/glyphcode/UrlCodec.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isUnreserved(unsigned char c)
{
    // Bytes from 0x80 up match no range, so a UTF-8 e-acute (C3 A9) becomes "%C3%A9".
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

int fail(char* out)
{
    out[0] = 0;
    return -1;
}

} // namespace

int url_encode(const char* in, int length, char* out, int size)
{
    if (!out || size < 1)
        return -1;
    if (!in)
        length = 0;
    int n = 0;
    // With an explicit length a NUL byte is encoded as "%00", which url_decode refuses, so such
    // data does not survive a round trip.
    for (int i = 0; length < 0 ? in[i] != 0 : i < length; ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        const int need = isUnreserved(c) ? 1 : 3;
        if (n + need >= size)
            return fail(out);
        if (need == 1) {
            out[n++] = static_cast<char>(c);
        } else {
            out[n++] = '%';
            out[n++] = kHex[c >> 4];
            out[n++] = kHex[c & 0x0F];
        }
    }
    out[n] = 0;
    return n;
}

int url_decode(const char* in, char* out, int size)
{
    if (!out || size < 1)
        return -1;
    int n = 0;
    for (int i = 0; in && in[i] != 0; ++i) {
        char c = in[i];
        if (c == '%') {
            // in[i + 1] is read only when it is not the NUL, so a cut escape
            // stops at the end of the text.
            const int high = hexValue(in[i + 1]);
            const int low = high < 0 ? -1 : hexValue(in[i + 2]);
            if (low < 0 || (high == 0 && low == 0))
                return fail(out);
            // "%41" gives 4 * 16 + 1 = 65, 'A'.
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (n + 1 >= size)
            return fail(out);
        out[n++] = c;
    }
    out[n] = 0;
    return n;
}
