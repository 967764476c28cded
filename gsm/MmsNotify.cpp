/*
 * Turns the octets of an MMS notification into sender, subject, fetch address, size and
 * transaction id, and keeps the result as a small binary record. DecodeAppData unwraps the WSP
 * push and hands its payload to Decode, which walks the headers with one Reader. Each Reader
 * method moves the cursor past the value it takes, so the next octet is again a header name; after
 * a failure the cursor may stand inside a value, so Decode gives up instead of going on. Save and
 * Load share one layout through put and get, and a change to one needs the same change in the
 * other.
 */
#include "gsm/MmsNotify.h"

#include <cstdio>
#include <vector>

namespace Briefpost {

namespace {

// A cursor over the PDU that never reads past its end.
struct Reader
{
    // The unread octets run from p up to, not including, end. The reader owns nothing, so the
    // buffer must outlive it.
    const unsigned char* p;
    const unsigned char* end;

    bool more() const { return p < end; }
    bool byte(unsigned* out)
    {
        if (p >= end) {
            return false;
        }
        *out = *p++;
        return true;
    }
    // Seven bits per octet, highest group first; a set top bit means another octet follows. 0x81
    // 0x48 gives (1 << 7) | 0x48 = 200. A fifth octet that still has the top bit set fails.
    bool uintvar(std::uint32_t* out)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 5; ++i) {
            unsigned b = 0;
            if (!byte(&b)) {
                return false;
            }
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) {
                *out = v;
                return true;
            }
        }
        return false;
    }
    // Value-length: 0-30, or 31 and a uintvar; checked against what is left.
    bool valueLength(std::uint32_t* out)
    {
        unsigned b = 0;
        if (!byte(&b) || b > 31) {
            return false;
        }
        if (b == 31 && !uintvar(out)) {
            return false;
        }
        if (b < 31) {
            *out = b;
        }
        // Callers add this length to p without a further test, so a length beyond the end has to
        // fail here.
        return *out <= static_cast<std::uint32_t>(end - p);
    }
    // Reads up to a zero octet, which is consumed but not stored. Text that reaches the end
    // without one fails and leaves *out as it was.
    bool text(std::string* out)
    {
        if (p < end && *p == 0x7F) {
            ++p; // quote
        }
        const unsigned char* start = p;
        while (p < end && *p) {
            ++p;
        }
        if (p >= end) {
            return false;
        }
        out->assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
        ++p;
        return true;
    }
    // Text, or a value length, a charset and the text.
    bool encodedString(std::string* out)
    {
        if (p < end && *p <= 31) {
            std::uint32_t length = 0;
            if (!valueLength(&length) || length == 0) {
                return false;
            }
            // The inner reader stops at the declared length, so a missing terminator cannot pull
            // in the next header.
            const unsigned char* stop = p + length;
            Reader inner{p, stop};
            unsigned charset = 0;
            if (!inner.byte(&charset)) {
                return false;
            }
            // With the top bit set the charset is this one octet. Otherwise the octet counts those
            // that follow: for 0x02 0x03 0xE8 two more are skipped. The charset is not kept, and
            // the text is stored as its raw octets.
            if (!(charset & 0x80)) {
                // A long-integer charset: its length octet and its octets.
                inner.p += charset;
                if (inner.p > stop) {
                    return false;
                }
            }
            const bool ok = inner.text(out);
            // Continue after the declared length, wherever the text itself ended.
            p = stop;
            return ok;
        }
        return text(out);
    }
    // A count octet, then the number with its highest octet first: 0x02 0x27 0x10 gives 10000. A
    // count of zero gives 0.
    bool longInteger(std::uint32_t* out)
    {
        unsigned length = 0;
        if (!byte(&length) || length > 30 || length > static_cast<unsigned>(end - p)) {
            return false;
        }
        std::uint64_t v = 0;
        for (unsigned i = 0; i < length; ++i) {
            v = (v << 8) | *p++;
        }
        *out = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
        return true;
    }
    // Skips the value of a header this reader does not keep.
    bool skipValue()
    {
        if (p >= end) {
            return false;
        }
        // The first octet tells the form: 0x80 and above is a complete one-octet value, 0 to 31
        // starts a value length, and the rest is text.
        if (*p >= 0x80) {
            ++p;
            return true;
        }
        if (*p <= 31) {
            std::uint32_t length = 0;
            if (!valueLength(&length)) {
                return false;
            }
            p += length;
            return true;
        }
        std::string ignored;
        return text(&ignored);
    }
};

} // namespace

void CMmsNotify::Reset()
{
    m_sender.clear();
    m_subject.clear();
    m_uri.clear();
    m_transaction.clear();
    m_size = 0;
}

void CMmsNotify::Set(const std::string& sender, const std::string& subject, const std::string& uri, std::uint32_t size)
{
    m_sender = sender;
    m_subject = subject;
    m_uri = uri;
    m_size = size;
}

bool CMmsNotify::Decode(const unsigned char* data, int length)
{
    // This is CMmsNotify's own non-virtual Reset, so the application data and ports of a derived
    // CSmMmsNotify stay. When decoding fails later, the fields read up to then remain set.
    Reset();
    if (!data || length <= 0) {
        return false;
    }
    Reader in{data, data + length};
    bool isNotification = false;
    while (in.more()) {
        unsigned field = 0;
        in.byte(&field);
        if (!(field & 0x80)) {
            return false; // application headers do not belong in a notification
        }
        bool ok = true;
        // Header names carry the top bit, so 0x8C on the wire is case 0x0C. Apart from the type
        // check, order does not matter, and a repeated header overwrites the earlier value.
        switch (field & 0x7F) {
        case 0x0C: { // X-Mms-Message-Type
            unsigned type = 0;
            ok = in.byte(&type);
            isNotification = ok && type == 0x82;
            if (!isNotification) {
                return false;
            }
            break;
        }
        case 0x18:
            ok = in.text(&m_transaction);
            break; // X-Mms-Transaction-ID
        case 0x09: { // From: a length, then an address or "insert address"
            std::uint32_t length = 0;
            ok = in.valueLength(&length) && length > 0;
            if (ok) {
                Reader from{in.p, in.p + length};
                unsigned token = 0;
                from.byte(&token);
                // Token 0x80 means an address follows. With another token the sender stays empty,
                // and the cursor still moves past the whole value.
                if (token == 0x80) {
                    ok = from.encodedString(&m_sender);
                }
                in.p += length;
            }
            break;
        }
        case 0x16:
            ok = in.encodedString(&m_subject);
            break; // Subject
        case 0x0E:
            ok = in.longInteger(&m_size);
            break; // X-Mms-Message-Size
        case 0x03:
            ok = in.text(&m_uri);
            break; // X-Mms-Content-Location
        default:
            ok = in.skipValue();
            break;
        }
        if (!ok) {
            return false;
        }
    }
    // A PDU without a message type or without an address to fetch from is refused, even if each
    // header was well formed.
    return isNotification && !m_uri.empty();
}

CSmMmsNotify::CSmMmsNotify()
    : CSmAppService(9200, 2948)
{
    // Save writes only the low octet of this value: 264 & 0xFF = 8.
    m_type = static_cast<ESmObjType>(264);
}

// Takes over the received message only; the MMS fields stay empty until DecodeAppData runs.
CSmMmsNotify::CSmMmsNotify(const CSmAppService& received)
    : CSmAppService(received)
{
    m_type = static_cast<ESmObjType>(264);
}

void CSmMmsNotify::Reset()
{
    CSmAppService::Reset();
    CMmsNotify::Reset();
}

bool CSmMmsNotify::DecodeAppData()
{
    WspPush push;
    if (!DecodeWspPush(m_appData.GetData(), static_cast<int>(m_appData.GetSize()), &push)) {
        return false;
    }
    return Decode(push.payload, push.payloadLength);
}

namespace {

// Lowest octet first whatever the host's byte order: 0x1234 in two bytes is written as 0x34 0x12.
bool put(std::FILE* f, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        if (std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f) == EOF) {
            return false;
        }
    }
    return true;
}

bool get(std::FILE* f, std::uint32_t* v, int bytes)
{
    *v = 0;
    for (int i = 0; i < bytes; ++i) {
        const int c = std::fgetc(f);
        if (c == EOF) {
            return false;
        }
        *v |= static_cast<std::uint32_t>(c) << (8 * i);
    }
    return true;
}

} // namespace

// Writes to an open std::FILE, which stays open. The transaction id is not part of the record. A
// false return can leave part of a record in the file.
bool CSmMmsNotify::Save(void* file) const
{
    auto* f = static_cast<std::FILE*>(file);
    if (!f) {
        return false;
    }
    const std::string* texts[3] = {&m_sender, &m_subject, &m_uri};
    if (!put(f, static_cast<std::uint32_t>(m_type) & 0xFF, 1) || !put(f, static_cast<std::uint32_t>(m_position), 4)
        || !put(f, m_originator, 4) || !put(f, m_destination, 4) || !put(f, m_size & 0xFFFF, 2)) {
        return false;
    }
    for (const std::string* text : texts) {
        // Lengths count the closing zero, so "abc" is stored as 4 and an empty text as 1; the
        // longest text that fits has 65534 characters. All three lengths come before the first
        // text.
        if (text->size() + 1 > 0xFFFF || !put(f, static_cast<std::uint32_t>(text->size() + 1), 2)) {
            return false;
        }
    }
    for (const std::string* text : texts) {
        if (std::fwrite(text->c_str(), 1, text->size() + 1, f) != text->size() + 1) {
            return false;
        }
    }
    return true;
}

// Starts at the position field: the type octet that Save writes first must already have been read
// by the caller.
bool CSmMmsNotify::Load(void* file)
{
    auto* f = static_cast<std::FILE*>(file);
    Reset();
    std::uint32_t position = 0;
    std::uint32_t size = 0;
    std::uint32_t lengths[3] = {};
    if (!f || !get(f, &position, 4) || !get(f, &m_originator, 4) || !get(f, &m_destination, 4) || !get(f, &size, 2)) {
        return false;
    }
    for (std::uint32_t& length : lengths) {
        // Even an empty text has length 1, so 0 marks a bad record. This also keeps the size() - 1
        // below from wrapping.
        if (!get(f, &length, 2) || length == 0) {
            return false;
        }
    }
    std::string* texts[3] = {&m_sender, &m_subject, &m_uri};
    for (int i = 0; i < 3; ++i) {
        std::vector<char> bytes(lengths[i]);
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            // Earlier texts may already be assigned, so a short read clears the object again.
            Reset();
            return false;
        }
        texts[i]->assign(bytes.data(), bytes.size() - 1);
    }
    m_position = static_cast<int>(position);
    m_size = size;
    return true;
}

} // namespace Briefpost
