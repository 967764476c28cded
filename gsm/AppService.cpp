/*
 * Writes and reads the port addressing element that routes a short message to an application,
 * stores the item's record, and takes apart the WSP header of a received push. Encoder and
 * _IeDecoder mirror each other over an 8-bit and a 16-bit form, and CalcEncodedSize picks the form
 * for sending. Save and Load pair up too, except that Save writes the type octet and Load expects
 * it to be consumed already. DecodeWspPush works on raw bytes alone and hands back pointers into
 * them.
 */
#include "gsm/AppService.h"

#include <cstdio>
#include <new>

namespace Briefpost {

CSmAppService::CSmAppService(std::uint32_t originator, std::uint32_t destination)
    : CSmMedia(ObjPort)
    , m_originator(originator)
    , m_destination(destination)
{ }

CSmAppService::CSmAppService(const CSmAppService& other)
    : CSmMedia(other)
    , m_originator(other.m_originator)
    , m_destination(other.m_destination)
    , m_authenticated(other.m_authenticated)
{
    m_appData.Copy(other.m_appData);
}

CSmAppService& CSmAppService::operator=(const CSmAppService& other)
{
    if (this != &other) {
        CSmMedia::operator=(other);
        m_originator = other.m_originator;
        m_destination = other.m_destination;
        m_appData.Copy(other.m_appData);
        m_authenticated = other.m_authenticated;
    }
    return *this;
}

CSmAppService::~CSmAppService() = default;

// Only the base part is reset; ports, payload and the authenticated flag keep their values. Load
// calls this first and then overwrites the ports itself.
void CSmAppService::Reset()
{
    CSmMedia::Reset();
}

bool CSmAppService::SetData(const void*, int)
{
    return false;
}

namespace {

// Low octet first whatever the host's byte order: 0x0B84 in four bytes is stored as 84 0B 00 00.
bool putLe(std::FILE* f, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        if (std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f) == EOF) {
            return false;
        }
    }
    return true;
}

bool getLe(std::FILE* f, std::uint32_t* v)
{
    *v = 0;
    for (int i = 0; i < 4; ++i) {
        const int c = std::fgetc(f);
        if (c == EOF) {
            return false;
        }
        *v |= static_cast<std::uint32_t>(c) << (8 * i);
    }
    return true;
}

} // namespace

bool CSmAppService::Save(void* file) const
{
    auto* f = static_cast<std::FILE*>(file);
    // The record is 13 octets: 1 + 4 + 4 + 4. The chain stops at the first failed write, so a
    // false result can leave a partial record in the file.
    return f && putLe(f, static_cast<std::uint32_t>(m_type) & 0xFF, 1)
        && putLe(f, static_cast<std::uint32_t>(m_position), 4) && putLe(f, m_originator, 4)
        && putLe(f, m_destination, 4);
}

bool CSmAppService::Load(void* file)
{
    auto* f = static_cast<std::FILE*>(file);
    Reset();
    std::uint32_t position = 0;
    // The ports are read straight into the members, so a record cut short can leave the originator
    // changed while the position keeps its reset value.
    if (!f || !getLe(f, &position) || !getLe(f, &m_originator) || !getLe(f, &m_destination)) {
        return false;
    }
    m_position = static_cast<int>(position);
    return true;
}

void CSmAppService::SetAppData(const CBuffer& data)
{
    if (&data != &m_appData) {
        m_appData.Copy(data);
    }
}

int CSmAppService::CalcEncodedSize(bool inOctets, int) const
{
    // One port above 255 forces the long form for both, since the element has a single width.
    const int octets = _Is8BitPort() ? 4 : 6;
    return inOctets ? octets : octets * 8;
}

int CSmAppService::Encoder(int, unsigned char*& cursor, int& room) const
{
    const int size = CalcEncodedSize(true, 0);
    // Returning 0 here leaves cursor and room untouched, so the caller can still use the space for
    // something else.
    if (room < size) {
        return 0;
    }
    if (size == 4) {
        cursor[0] = 0x04;
        cursor[1] = 0x02;
        cursor[2] = static_cast<unsigned char>(m_destination);
        cursor[3] = static_cast<unsigned char>(m_originator);
    } else {
        // The destination goes first, high octet first: destination 2948 and originator 9200 give
        // 05 04 0B 84 23 F0.
        cursor[0] = 0x05;
        cursor[1] = 0x04;
        cursor[2] = static_cast<unsigned char>(m_destination >> 8);
        cursor[3] = static_cast<unsigned char>(m_destination);
        cursor[4] = static_cast<unsigned char>(m_originator >> 8);
        cursor[5] = static_cast<unsigned char>(m_originator);
    }
    cursor += size;
    room -= size;
    return size;
}

CSmAppService* CSmAppService::_IeDecoder(const unsigned char*& cursor, const unsigned char* end)
{
    const long left = end - cursor;
    if (left >= 4 && cursor[0] == 0x04 && cursor[1] == 2) {
        // The constructor takes the originator first but the element holds the destination first,
        // hence the swapped indexes. The caller owns the item. The cursor moves only when an item
        // is returned.
        auto* item = new (std::nothrow) CSmAppService(cursor[3], cursor[2]);
        if (item) {
            cursor += 4;
        }
        return item;
    }
    if (left >= 6 && cursor[0] == 0x05 && cursor[1] == 4) {
        auto* item = new (std::nothrow) CSmAppService(static_cast<std::uint32_t>((cursor[4] << 8) | cursor[5]),
            static_cast<std::uint32_t>((cursor[2] << 8) | cursor[3]));
        if (item) {
            cursor += 6;
        }
        return item;
    }
    return nullptr;
}

namespace {

// A WSP variable-length unsigned integer (uintvar), at most 5 octets.
bool readUintvar(const unsigned char*& p, const unsigned char* end, std::uint32_t* value)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 5 && p < end; ++i) {
        const unsigned char b = *p++;
        // Seven bits per octet, high group first, with the top bit meaning that more follow: 81 00
        // gives (1 << 7) | 0 = 128.
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            *value = v;
            return true;
        }
    }
    return false;
}

} // namespace

// The pointers set in out refer to the caller's data, which must outlive them. A false result can
// leave out partly filled.
bool DecodeWspPush(const unsigned char* data, int length, WspPush* out)
{
    if (!data || !out || length < 3) {
        return false;
    }
    const unsigned char* p = data;
    const unsigned char* const end = data + length;
    out->transactionId = *p++;
    out->pduType = *p++;
    if (out->pduType != 0x06 && out->pduType != 0x07) {
        return false;
    }
    std::uint32_t headersLength = 0;
    // The length is checked against the bytes left before it is added to p, so headersEnd cannot
    // pass end.
    if (!readUintvar(p, end, &headersLength) || headersLength > static_cast<std::uint32_t>(end - p)
        || headersLength == 0) {
        return false;
    }
    const unsigned char* headers = p;
    const unsigned char* const headersEnd = p + headersLength;
    // Content type: a short integer, a text, or a length and a general form.
    const unsigned char first = *headers;
    // The top bit marks a short integer: AE gives the value 0x2E.
    if (first & 0x80) {
        out->contentType = first & 0x7F;
    } else if (first >= 0x20) {
        const unsigned char* text = headers;
        while (text < headersEnd && *text) {
            ++text;
        }
        // The text must find its NUL inside the headers; the length stored leaves that NUL out.
        if (text == headersEnd) {
            return false;
        }
        out->contentTypeText = reinterpret_cast<const char*>(headers);
        out->contentTypeTextLength = static_cast<int>(text - headers);
    } else {
        const unsigned char* q = headers;
        std::uint32_t valueLength = first;
        ++q;
        // A first octet below 0x1F is itself the length; 0x1F says that a uintvar with the length
        // follows.
        if (first == 0x1F && !readUintvar(q, headersEnd, &valueLength)) {
            return false;
        }
        if (valueLength > static_cast<std::uint32_t>(headersEnd - q) || valueLength == 0) {
            return false;
        }
        if (*q & 0x80) {
            out->contentType = *q & 0x7F;
        } else if (*q >= 0x20) {
            const unsigned char* text = q;
            const unsigned char* const valueEnd = q + valueLength;
            while (text < valueEnd && *text) {
                ++text;
            }
            if (text == valueEnd) {
                return false;
            }
            out->contentTypeText = reinterpret_cast<const char*>(q);
            out->contentTypeTextLength = static_cast<int>(text - q);
        }
    }
    // The headers still begin with the content type, so a caller walking them must step over it.
    // The payload may be empty.
    out->headers = headers;
    out->headersLength = static_cast<int>(headersLength);
    out->payload = headersEnd;
    out->payloadLength = static_cast<int>(end - headersEnd);
    return true;
}

} // namespace Briefpost
