/*
 * Implements the byte buffer, the phone number text, the splitter for AT answers and the
 * hexadecimal and base64 conversions. Buffer writes go through Append, Copy or Terminate, which
 * enlarge the block by doubling, while the conversions reserve an exact size with EnsureCapacity,
 * fill the bytes directly and then call SetSize. The size never counts a trailing NUL, so code
 * that needs the content as text has to call Terminate after changing it. Failures are reported by
 * return value, not by exception.
 */
#include "gsm/Buffer.h"

#include "compat/glyphcode/Base64.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace Briefpost {

// A failed allocation is retried once at half the size. The constructor reports nothing: if both
// attempts fail the capacity is 0 and later writes try to allocate again.
CBuffer::CBuffer(int capacity)
{
    if (capacity <= 0) {
        return;
    }
    m_data = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(capacity)));
    if (!m_data && capacity > 1) {
        capacity /= 2;
        m_data = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(capacity)));
    }
    m_capacity = m_data ? static_cast<unsigned>(capacity) : 0;
}

CBuffer::CBuffer(const CBuffer& other)
    : CBuffer(static_cast<int>(other.m_capacity))
{
    Copy(other);
}

CBuffer::~CBuffer()
{
    std::free(m_data);
}

bool CBuffer::grow(unsigned needed)
{
    if (needed <= m_capacity) {
        return true;
    }
    // Doubling keeps repeated appends cheap: from 512, a need of 1300 gives 1024, then 2048. The
    // 64-bit type keeps the doubling from wrapping before it is compared with the unsigned limit.
    unsigned long long capacity = m_capacity ? m_capacity : 2;
    while (capacity < needed) {
        capacity *= 2;
    }
    if (capacity > std::numeric_limits<unsigned>::max()) {
        capacity = needed;
    }
    // The result goes to a local first, because a failed realloc leaves the old block valid and
    // still owned by m_data.
    auto* data = static_cast<unsigned char*>(std::realloc(m_data, static_cast<std::size_t>(capacity)));
    if (!data) {
        return false;
    }
    m_data = data;
    m_capacity = static_cast<unsigned>(capacity);
    return true;
}

bool CBuffer::Append(const unsigned char* data, unsigned length)
{
    if (!data) {
        return false;
    }
    // Tested by subtraction, as m_size + length could wrap to a small number and pass for a
    // fitting size.
    if (length > std::numeric_limits<unsigned>::max() - m_size || !grow(m_size + length)) {
        return false;
    }
    if (length > 0) {
        std::memmove(m_data + m_size, data, length);
    }
    m_size += length;
    return true;
}

bool CBuffer::Append(const CBuffer& other)
{
    // Growing may move the block the source points into, so a self-append reads from a temporary
    // copy.
    if (&other == this) {
        const CBuffer copy(other);
        return Append(copy);
    }
    return other.m_size == 0 ? true : Append(other.m_data, other.m_size);
}

// Reserves exactly n bytes, without doubling, and leaves the size alone.
bool CBuffer::EnsureCapacity(unsigned n)
{
    if (m_capacity >= n) {
        return true;
    }
    auto* data = static_cast<unsigned char*>(std::realloc(m_data, n));
    if (!data) {
        return false;
    }
    m_data = data;
    m_capacity = n;
    return true;
}

bool CBuffer::Copy(const unsigned char* data, unsigned length)
{
    if (data && data >= m_data && data < m_data + m_capacity) {
        const CBuffer copy(*this);
        return Copy(copy.m_data + (data - m_data), length);
    }
    m_size = 0;
    return Append(data, length);
}

bool CBuffer::Copy(const CBuffer& other)
{
    if (&other == this) {
        return true;
    }
    m_size = 0;
    // An empty source may have no block at all, and Append refuses a null pointer, so it is
    // answered here as success.
    return other.m_size == 0 ? true : Append(other.m_data, other.m_size);
}

bool CBuffer::Copy(const char* text)
{
    if (!text) {
        m_size = 0;
        return Terminate();
    }
    const auto length = static_cast<unsigned>(std::strlen(text));
    // The NUL is copied as an ordinary byte, then the size is set back so that it lies just behind
    // the content.
    if (!Copy(reinterpret_cast<const unsigned char*>(text), length + 1)) {
        return false;
    }
    m_size = length;
    return true;
}

CBuffer& CBuffer::operator=(const char* text)
{
    // Assignment drops the result of Copy; call Copy directly where running out of memory must be
    // noticed.
    Copy(text);
    return *this;
}

CBuffer& CBuffer::operator=(const CBuffer& other)
{
    Copy(other);
    return *this;
}

// Clamps to the capacity and never allocates, so reserve first. Bytes newly covered are not
// initialised.
void CBuffer::SetSize(unsigned n)
{
    m_size = n < m_capacity ? n : m_capacity;
}

bool CBuffer::Terminate()
{
    // At the largest size, m_size + 1 would wrap to 0 and grow would wrongly succeed.
    if (m_size == std::numeric_limits<unsigned>::max() || !grow(m_size + 1)) {
        return false;
    }
    m_data[m_size] = 0;
    return true;
}

bool operator==(const CBuffer& a, const CBuffer& b)
{
    if (&a == &b) {
        return true;
    }
    return a.m_size == b.m_size && (a.m_size == 0 || std::memcmp(a.m_data, b.m_data, a.m_size) == 0);
}

CPhoneNumber::CPhoneNumber(const char* text)
{
    *this = text;
}

CPhoneNumber& CPhoneNumber::operator=(const char* text)
{
    // Normalize yields at most 64 characters and a NUL, which just fits m_text; null text gives an
    // empty number.
    std::strcpy(m_text, Normalize(text));
    return *this;
}

bool CPhoneNumber::operator==(const CPhoneNumber& other) const
{
    return std::strcmp(m_text, other.m_text) == 0;
}

const char* CPhoneNumber::Normalize(const char* text)
{
    // One buffer per thread, so a second call on the same thread overwrites the first result. "+1
    // (555) 01-23" becomes "+15550123".
    static thread_local char normalized[65];
    int n = 0;
    for (const char* p = text; p && *p && n < 64; ++p) {
        if ((*p >= '0' && *p <= '9') || *p == '+') {
            normalized[n++] = *p;
        }
    }
    normalized[n] = 0;
    return normalized;
}

// Fields point into text, whose separators are overwritten with NULs, and group marks stay in the
// field. With quotes as marks, 1,"a,b",x gives three fields: 1, then "a,b" with its quotes, then
// x.
int BreakStrToken(char separator, char open, char close, char* text, char** fields, int count, int length)
{
    if (!fields || count <= 0) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        fields[i] = nullptr;
    }
    if (!text) {
        return 0;
    }
    char* p = text;
    while (*p == ' ') {
        ++p;
        --length;
    }
    // A negative length means that the text runs to its NUL.
    if (length < 0) {
        length = static_cast<int>(std::strlen(p));
    }
    char* const end = p + length;
    int stored = 0;
    int separators = 0;
    char* start = p;
    int groupMarks = 0;
    bool grouped = p < end && *p == open;
    // The last slot is kept for whatever remains: with two fields, a,b,c gives a and b,c.
    for (; p < end && *p && stored < count - 1; ++p) {
        if (*p == open || *p == close) {
            ++groupMarks;
        }
        if (*p != separator) {
            continue;
        }
        // Two marks are required because open and close may be the same character; otherwise the
        // opening quote in ",x" would count as closing at the comma behind it.
        const bool ends = !grouped || (p > start && p[-1] == close && groupMarks >= 2);
        if (!ends) {
            continue;
        }
        ++separators;
        *p = 0;
        fields[stored++] = start;
        char* next = p + 1;
        while (next < end && *next == ' ') {
            ++next;
        }
        // The loop's own increment then lands on the first character of the next field.
        p = next - 1;
        start = next;
        groupMarks = 0;
        grouped = start < end && *start == open;
    }
    fields[stored++] = start;
    char* const tail = p < end ? p + std::strlen(p) : end;
    for (int i = stored; i < count; ++i) {
        fields[i] = tail;
    }
    if (!fields[0]) {
        return 0;
    }
    // The last field opened a group and never closed it.
    const char* last = fields[stored - 1];
    int marks = 0;
    for (const char* q = last; *q; ++q) {
        marks += (*q == open || *q == close) ? 1 : 0;
    }
    if (marks == 1 && *last == open) {
        // The complement is negative even with no separators: 1,"ab has one, so the result is ~1 =
        // -2.
        return ~separators;
    }
    return stored;
}

int BreakStrQuotes(char* text, char** fields, int count, int length)
{
    return BreakStrToken(',', '"', '"', text, fields, count, length);
}

int BreakStrParenthesis(char* text, char** fields, int count, int length)
{
    return BreakStrToken(',', '(', ')', text, fields, count, length);
}

int ConvertBin2HexAsc(const CBuffer& in, CBuffer* out)
{
    static const char kDigits[] = "0123456789ABCDEF";
    if (!out || !out->EnsureCapacity(in.GetSize() * 2 + 10)) {
        return 0;
    }
    // Writing the first pair would overwrite the second input byte if both were one buffer.
    const CBuffer source(in); // in may be out
    unsigned char* data = out->GetData();
    for (unsigned i = 0; i < source.GetSize(); ++i) {
        data[2 * i] = static_cast<unsigned char>(kDigits[source[i] >> 4]);
        data[2 * i + 1] = static_cast<unsigned char>(kDigits[source[i] & 0x0F]);
    }
    out->SetSize(source.GetSize() * 2);
    out->Terminate();
    return static_cast<int>(source.GetSize() * 2);
}

namespace {

int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Anything else reads as a lower-case letter, as the phones' answers need.
    return (c - 'a' + 10) & 0x0F;
}

} // namespace

int ConvertHexAsc2Bin(const CBuffer& in, CBuffer* out)
{
    // An odd last digit is dropped: ABC gives the single byte AB. Unlike the other conversions,
    // this one puts no NUL behind the result.
    const unsigned half = in.GetSize() / 2;
    if (!out) {
        return 0;
    }
    const CBuffer source(in);
    if (!out->EnsureCapacity(half == 0 ? 1 : half)) {
        return 0;
    }
    unsigned char* data = out->GetData();
    for (unsigned i = 0; i < half; ++i) {
        data[i] = static_cast<unsigned char>((hexValue(source[2 * i]) << 4) | hexValue(source[2 * i + 1]));
    }
    out->SetSize(half);
    return static_cast<int>(half);
}

int EncodeBase64(const unsigned char* data, int length, CBuffer* out)
{
    if (!data || !out || length < 0) {
        return -1;
    }
    // The extra byte is for the NUL. The test for a non-positive size comes before the cast, which
    // would turn a negative value into a huge request.
    const int size = Base64EncodedLength(length) + 1;
    if (size <= 0 || !out->EnsureCapacity(static_cast<unsigned>(size))) {
        return -1;
    }
    const int n = Base64Encode(data, length, reinterpret_cast<char*>(out->GetData()), size);
    if (n < 0) {
        return -1;
    }
    out->SetSize(static_cast<unsigned>(n));
    out->Terminate();
    return n;
}

int DecodeBase64(const unsigned char* text, int length, CBuffer* out)
{
    if (!text || !out || length <= 0) {
        return -1;
    }
    // Up to the first character outside the alphabet.
    int usable = 0;
    while (usable < length) {
        const unsigned char c = text[usable];
        const bool inAlphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
            || c == '/' || c == '=';
        if (!inAlphabet) {
            break;
        }
        ++usable;
    }
    // Whole groups of four give three bytes each; the 4 spare bytes cover an incomplete group and
    // the NUL. Ten characters reserve 2 * 3 + 4 = 10 bytes.
    const int size = usable / 4 * 3 + 4;
    if (!out->EnsureCapacity(static_cast<unsigned>(size))) {
        return -1;
    }
    const int n = Base64Decode(reinterpret_cast<const char*>(text), usable, out->GetData(), size);
    // A result of no bytes counts as failure too, so a successful return is at least 1.
    if (n <= 0) {
        return -1;
    }
    out->SetSize(static_cast<unsigned>(n));
    out->Terminate();
    return n;
}

} // namespace Briefpost
