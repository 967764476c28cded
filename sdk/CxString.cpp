#include "sdk/CxString.h"

#include "compat/win/TextCodec.h"
#include "sdk/CxStringInternals.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

using namespace basalt::detail;

namespace {

std::size_t lengthOf(const char16_t* text)
{
    return compat::utf16Length(text);
}

// A new block holding exactly n units of text (the static empty text for none).
char16_t* copyOf(const char16_t* text, std::size_t n)
{
    if (n == 0 || n > static_cast<std::size_t>(INT_MAX)) {
        return emptyText();
    }
    char16_t* block = allocBlock(static_cast<int>(n));
    std::memcpy(block, text, n * sizeof(char16_t));
    return block;
}

char16_t* copyOf(std::u16string_view text)
{
    return copyOf(text.data(), text.size());
}

char16_t* concat(std::u16string_view a, std::u16string_view b)
{
    const std::size_t n = a.size() + b.size();
    if (n == 0) {
        return emptyText();
    }
    char16_t* block = allocBlock(static_cast<int>(n));
    std::copy(a.begin(), a.end(), block);
    std::copy(b.begin(), b.end(), block + a.size());
    return block;
}

std::u16string_view viewOf(const char16_t* text)
{
    return text ? std::u16string_view(text, lengthOf(text)) : std::u16string_view();
}

bool isSpace(char16_t ch)
{
    return ch == u' ';
}

} // namespace

CxString::CxString()
    : m_pchData(emptyText())
{ }

CxString::CxString(const CxString& other)
    : m_pchData(copyOf(viewOf(other.m_pchData)))
{ }

CxString::CxString(const char* text)
    : m_pchData(emptyText())
{
    _MBCS_TO_UNICODE(text, 0);
}

CxString::CxString(const char* text, int n)
    : m_pchData(emptyText())
{
    _MBCS_TO_UNICODE(text, n);
}

CxString::CxString(const char16_t* text)
    : m_pchData(emptyText())
{
    _COPY_UNICODE_STRING(text, 0);
}

CxString::CxString(const char16_t* text, int n)
    : m_pchData(emptyText())
{
    _COPY_UNICODE_STRING(text, n);
}

CxString::~CxString()
{
    Empty();
}

char16_t* CxString::_AllocMem(int n)
{
    return n <= 0 ? allocBlock(0) : allocBlock(n);
}

void CxString::_FreeMem(char16_t* text)
{
    freeBlock(text);
}

void CxString::adopt(char16_t* text)
{
    char16_t* old = m_pchData;
    m_pchData = text;
    if (old != text) {
        _FreeMem(old);
    }
}

void CxString::_COPY_UNICODE_STRING(const char16_t* text, int n)
{
    // Build first: text may point into this string's own block.
    char16_t* made = emptyText();
    if (text && n >= 0) {
        made = copyOf(text, n == 0 ? lengthOf(text) : static_cast<std::size_t>(n));
    }
    adopt(made);
}

void CxString::_MBCS_TO_UNICODE(const char* text, int n)
{
    char16_t* made = emptyText();
    if (text && n >= 0) {
        const std::string_view bytes = n == 0 ? std::string_view(text) : std::string_view(text, n);
        made = copyOf(compat::utf8ToUtf16(bytes));
    }
    adopt(made);
}

int CxString::GetLength() const
{
    return static_cast<int>(lengthOf(m_pchData));
}

bool CxString::IsEmpty() const
{
    return m_pchData[0] == 0;
}

void CxString::Empty()
{
    adopt(emptyText());
}

char16_t CxString::operator[](int index) const
{
    return GetAt(index);
}

char16_t CxString::GetAt(int index) const
{
    if (index < 0 || index >= GetLength()) {
        return 0;
    }
    return m_pchData[index];
}

void CxString::SetAt(int index, char16_t ch)
{
    if (index >= 0 && index < GetLength()) {
        m_pchData[index] = ch;
    }
}

char* CxString::GetMByteData()
{
    const std::size_t length = lengthOf(m_pchData);
    const std::string bytes = compat::utf16ToUtf8(viewOf(m_pchData));
    const std::size_t byteCount = bytes.size() + 1;
    // Room for the UTF-16 text, its 0 unit and the 8-bit text behind it.
    char16_t* block = allocBlock(static_cast<int>(2 * length + byteCount + 4));
    std::copy(m_pchData, m_pchData + length, block);
    block[length] = 0;
    char* narrow = reinterpret_cast<char*>(block + length + 1);
    std::memcpy(narrow, bytes.c_str(), byteCount);
    adopt(block);
    return narrow;
}

char16_t* CxString::GetBuffer(int n)
{
    if (n < 0) {
        n = GetLength();
    }
    if (isStatic(m_pchData)) {
        m_pchData = allocBlock(n);
    }
    return makeScratch(m_pchData, n);
}

void CxString::ReleaseBuffer(int n)
{
    const char16_t* scratch = scratchOf(m_pchData);
    if (!scratch) {
        return;
    }
    // Never read past the scratch buffer that GetBuffer made.
    const int limit = scratchCapacityOf(m_pchData);
    const int length = static_cast<int>(std::min<std::size_t>(lengthOf(scratch), limit));
    if (n < 0) {
        n = length;
    }
    n = std::min(n, limit);
    adopt(copyOf(scratch, n));
}

CxString& CxString::operator=(const CxString& other)
{
    if (this != &other) {
        _COPY_UNICODE_STRING(other.m_pchData, 0);
    }
    return *this;
}

CxString& CxString::operator=(const char16_t* text)
{
    _COPY_UNICODE_STRING(text, 0);
    return *this;
}

CxString& CxString::operator=(const char* text)
{
    _MBCS_TO_UNICODE(text, 0);
    return *this;
}

CxString& CxString::Assign(const char16_t* text, int n)
{
    _COPY_UNICODE_STRING(text, n);
    return *this;
}

CxString& CxString::Assign(const char* text, int n)
{
    _MBCS_TO_UNICODE(text, n);
    return *this;
}

CxString& CxString::Assign(const CxString& other, int start, int count)
{
    const CxString part = other.Mid(start, count);
    adopt(copyOf(viewOf(part.m_pchData)));
    return *this;
}

CxString& CxString::operator+=(const CxString& text)
{
    return *this += text.m_pchData;
}

CxString& CxString::operator+=(const char16_t* text)
{
    const std::u16string_view tail = viewOf(text);
    if (!tail.empty()) {
        adopt(concat(viewOf(m_pchData), tail));
    }
    return *this;
}

CxString& CxString::operator+=(const char* text)
{
    if (text && *text) {
        const std::u16string tail = compat::utf8ToUtf16(text);
        adopt(concat(viewOf(m_pchData), tail));
    }
    return *this;
}

CxString& CxString::operator+=(char16_t ch)
{
    if (ch != 0) {
        adopt(concat(viewOf(m_pchData), std::u16string_view(&ch, 1)));
    }
    return *this;
}

CxString& CxString::operator+=(char ch)
{
    if (ch != 0) {
        const std::u16string tail = compat::utf8ToUtf16(std::string_view(&ch, 1));
        adopt(concat(viewOf(m_pchData), tail));
    }
    return *this;
}

int CxString::Compare(const char16_t* text) const
{
    const std::u16string_view a = viewOf(m_pchData);
    const std::u16string_view b = viewOf(text);
    const int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CxString::CompareNoCase(const char16_t* text) const
{
    const std::u16string_view a = viewOf(m_pchData);
    const std::u16string_view b = viewOf(text);
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t ca = lowerUnit(i < a.size() ? a[i] : 0);
        const char16_t cb = lowerUnit(i < b.size() ? b[i] : 0);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    return 0;
}

CxString CxString::Mid(int start, int count) const
{
    const int length = GetLength();
    CxString result;
    if (start < 0 || count < 0 || start >= length) {
        return result;
    }
    count = std::min(count, length - start);
    result.adopt(copyOf(m_pchData + start, count));
    return result;
}

CxString CxString::Mid(int start) const
{
    return Mid(start, GetLength() - start);
}

CxString CxString::Left(int n) const
{
    CxString result;
    if (n > 0) {
        result.adopt(copyOf(m_pchData, std::min(n, GetLength())));
    }
    return result;
}

CxString CxString::Right(int n) const
{
    CxString result;
    if (n > 0) {
        const int length = GetLength();
        n = std::min(n, length);
        result.adopt(copyOf(m_pchData + length - n, n));
    }
    return result;
}

CxString CxString::GetToken(char16_t ch) const
{
    const int at = Find(ch, 0);
    return at < 0 ? CxString() : Left(at);
}

int CxString::Insert(int index, const char16_t* text)
{
    // A negative index inserts at the start rather than dropping the old text.
    const int length = GetLength();
    index = std::clamp(index, 0, length);
    const std::u16string_view mine = viewOf(m_pchData);
    const std::u16string_view added = viewOf(text);
    if (!added.empty()) {
        std::u16string joined;
        joined.reserve(mine.size() + added.size());
        joined.append(mine.substr(0, index)).append(added).append(mine.substr(index));
        adopt(copyOf(joined));
    }
    return GetLength();
}

int CxString::Insert(int index, char16_t ch)
{
    const char16_t text[2] = {ch, 0};
    return Insert(index, text);
}

int CxString::Delete(int index, int count)
{
    const int length = GetLength();
    // A negative index is out of range: it would otherwise wipe the text.
    if (index < 0 || index > length || count < 0) {
        return length;
    }
    const long long end = static_cast<long long>(index) + count;
    if (count > 0 && index < length) {
        const std::u16string_view mine = viewOf(m_pchData);
        const std::u16string_view tail = end >= length ? std::u16string_view() : mine.substr(end);
        adopt(concat(mine.substr(0, index), tail));
    }
    return GetLength();
}

int CxString::Replace(char16_t oldCh, char16_t newCh)
{
    int replaced = 0;
    if (oldCh == 0) {
        return 0;
    }
    // The length is counted afresh: writing 0 cuts the text short.
    for (int at = Find(oldCh, 0); at >= 0; at = Find(oldCh, at + 1)) {
        m_pchData[at] = newCh;
        ++replaced;
    }
    return replaced;
}

int CxString::Replace(const char16_t* oldText, const char16_t* newText)
{
    const std::u16string_view mine = viewOf(m_pchData);
    const std::u16string_view from = viewOf(oldText);
    const std::u16string_view to = viewOf(newText);
    if (mine.empty() || from.empty()) {
        return 0;
    }
    std::u16string result;
    int replaced = 0;
    std::size_t pos = 0;
    for (std::size_t at = mine.find(from); at != std::u16string_view::npos; at = mine.find(from, pos)) {
        result.append(mine.substr(pos, at - pos)).append(to);
        pos = at + from.size();
        ++replaced;
    }
    if (replaced > 0) {
        result.append(mine.substr(pos));
        adopt(copyOf(result));
    }
    return replaced;
}

void CxString::MakeUpper()
{
    for (char16_t* p = m_pchData; *p; ++p) {
        *p = upperUnit(*p);
    }
}

void CxString::MakeLower()
{
    for (char16_t* p = m_pchData; *p; ++p) {
        *p = lowerUnit(*p);
    }
}

void CxString::MakeReverse()
{
    std::reverse(m_pchData, m_pchData + GetLength());
}

void CxString::Trim()
{
    const std::u16string_view mine = viewOf(m_pchData);
    const std::size_t first = mine.find_first_not_of(u' ');
    if (first == std::u16string_view::npos) {
        // Only spaces: cut in place.
        if (!mine.empty()) {
            m_pchData[0] = 0;
        }
        return;
    }
    const std::size_t last = mine.find_last_not_of(u' ');
    if (first > 0 || last + 1 < mine.size()) {
        adopt(copyOf(mine.substr(first, last + 1 - first)));
    }
}

void CxString::TrimLeft()
{
    const std::u16string_view mine = viewOf(m_pchData);
    std::size_t first = 0;
    while (first < mine.size() && isSpace(mine[first])) {
        ++first;
    }
    if (first > 0) {
        adopt(copyOf(mine.substr(first)));
    }
}

void CxString::TrimRight()
{
    const std::u16string_view mine = viewOf(m_pchData);
    std::size_t end = mine.size();
    while (end > 0 && isSpace(mine[end - 1])) {
        --end;
    }
    if (end < mine.size()) {
        adopt(copyOf(mine.substr(0, end)));
    }
}

int CxString::Find(const char16_t* text, int start) const
{
    const std::u16string_view mine = viewOf(m_pchData);
    const std::u16string_view what = viewOf(text);
    if (what.empty() || mine.empty() || start < 0 || static_cast<std::size_t>(start) > mine.size()) {
        return -1;
    }
    const std::size_t at = mine.find(what, start);
    return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

int CxString::Find(char16_t ch, int start) const
{
    const char16_t text[2] = {ch, 0};
    return Find(text, start);
}

int CxString::ReverseFind(const char16_t* text) const
{
    const std::u16string_view what = viewOf(text);
    if (what.empty()) {
        return -1;
    }
    const std::size_t at = viewOf(m_pchData).rfind(what);
    return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

int CxString::ReverseFind(char16_t ch) const
{
    const char16_t text[2] = {ch, 0};
    return ReverseFind(text);
}

void CxString::FormatArgs(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CxString::FormatV(const char16_t* format, va_list args)
{
    const std::u16string out = formatText(format, args);
    // A %c of 0 ends the text there.
    adopt(copyOf(viewOf(out.c_str())));
}

int CxString::ToInteger() const
{
    const char16_t* p = m_pchData;
    while (*p == u' ' || (*p >= u'\t' && *p <= u'\r')) {
        ++p;
    }
    bool negative = false;
    if (*p == u'-' || *p == u'+') {
        negative = *p == u'-';
        ++p;
    }
    // Out-of-range values saturate, as the C run time's reader does.
    long long value = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        value = value * 10 + (*p - u'0');
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) {
        value = -value;
    }
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

double CxString::ToFloat() const
{
    return _ttof(m_pchData);
}

std::string CxString::ToUtf8() const
{
    return compat::utf16ToUtf8(viewOf(m_pchData));
}
