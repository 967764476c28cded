/*
 * Implements the string as a bare pointer to 0-terminated text, with no stored length, so each
 * length is counted when it is needed. Most edits take views of the inputs, build a complete new
 * block with copyOf or concat, and pass it to adopt, which swaps it in and releases the old one.
 * That order lets an argument point into the string being changed, but it makes earlier pointers
 * into the text stale. A few edits that cannot lengthen the text write in place, and they must
 * never write to the static empty text that empty strings share. GetBuffer and ReleaseBuffer form
 * a pair around a scratch buffer reached through the current block.
 */
#include "sdk/CxString.h"

#include "compat/win/TextCodec.h"
#include "sdk/CxStringInternals.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

using namespace basalt::detail;

namespace {

template<typename Ch>
using View = std::basic_string_view<Ch>;

template<typename Ch>
std::size_t lengthOf(const Ch* text)
{
    if constexpr (std::is_same_v<Ch, char16_t>) {
        return compat::utf16Length(text);
    } else {
        return text ? std::strlen(text) : 0;
    }
}

// A new block holding exactly n units of text (the static empty text for none).
template<typename Ch>
Ch* copyOf(const Ch* text, std::size_t n)
{
    // Lengths are handed out as int, so a text too long for one becomes empty instead of being
    // cut.
    if (n == 0 || n > static_cast<std::size_t>(INT_MAX)) {
        return emptyText<Ch>();
    }
    Ch* block = allocBlock<Ch>(static_cast<int>(n));
    // Only the n units are written here, so the 0 unit that lengthOf later stops at has to come
    // from allocBlock. The source must have n readable units.
    std::memcpy(block, text, n * sizeof(Ch));
    return block;
}

template<typename Ch>
Ch* copyOf(View<Ch> text)
{
    return copyOf(text.data(), text.size());
}

// Neither input is changed or freed, so both may be views of the string's present block, as in s
// += s; the caller adopts the result afterwards.
template<typename Ch>
Ch* concat(View<Ch> a, View<Ch> b)
{
    const std::size_t n = a.size() + b.size();
    if (n == 0) {
        return emptyText<Ch>();
    }
    Ch* block = allocBlock<Ch>(static_cast<int>(n));
    std::copy(a.begin(), a.end(), block);
    std::copy(b.begin(), b.end(), block + a.size());
    return block;
}

template<typename Ch>
View<Ch> viewOf(const Ch* text)
{
    // A null pointer turns into an empty view, which is how null arguments come to act as empty
    // text in the methods below. A view does not own its units and must not be used once its block
    // has been released.
    return text ? View<Ch>(text, lengthOf(text)) : View<Ch>();
}

// Text of the other width in this width.
[[maybe_unused]] std::u16string converted(std::string_view text)
{
    return compat::utf8ToUtf16(text);
}

[[maybe_unused]] std::string converted(std::u16string_view text)
{
    return compat::utf16ToUtf8(text);
}

template<typename Ch>
bool isSpace(Ch ch)
{
    return ch == Ch(' ');
}

// One unit for comparing without case; 8-bit units above ASCII compare as bytes.
template<typename Ch>
char16_t foldUnit(Ch ch)
{
    if constexpr (std::is_same_v<Ch, char16_t>) {
        return lowerUnit(ch);
    } else {
        // Goes through unsigned char because plain char may be signed: the byte C3 stays 0x00C3
        // and does not turn into 0xFFC3. 'Q' (0x51) folds to 'q' (0x71).
        const auto byte = static_cast<unsigned char>(ch);
        return byte >= 'A' && byte <= 'Z' ? char16_t(byte + 0x20) : char16_t(byte);
    }
}

// 8-bit text maps ASCII letters only: bytes of longer UTF-8 sequences stay as
// they are, so the text stays valid and keeps its length.
template<typename Ch>
void mapCase(Ch* text, bool upper)
{
    if constexpr (std::is_same_v<Ch, char16_t>) {
        // Stops at once on an empty text, so the shared static text is read but not written.
        for (Ch* p = text; *p; ++p) {
            *p = upper ? upperUnit(*p) : lowerUnit(*p);
        }
    } else {
        for (Ch* p = text; *p; ++p) {
            if (static_cast<unsigned char>(*p) < 0x80) {
                *p = static_cast<char>(
                    upper ? upperUnit(static_cast<char16_t>(*p)) : lowerUnit(static_cast<char16_t>(*p)));
            }
        }
    }
}

} // namespace

template<typename Ch>
CxStringT<Ch>::CxStringT()
    : m_pchData(emptyText<Ch>())
{ }

template<typename Ch>
CxStringT<Ch>::CxStringT(const CxStringT& other)
    : m_pchData(copyOf(viewOf(other.m_pchData)))
{ }

template<typename Ch>
CxStringT<Ch>::CxStringT(const Other* text)
    : m_pchData(emptyText<Ch>())
{
    // The initialiser must come first: the helper ends in adopt, which reads m_pchData and
    // releases what it finds there.
    _MBCS_TO_UNICODE(text, 0);
}

template<typename Ch>
CxStringT<Ch>::CxStringT(const Other* text, int n)
    : m_pchData(emptyText<Ch>())
{
    _MBCS_TO_UNICODE(text, n);
}

template<typename Ch>
CxStringT<Ch>::CxStringT(const Ch* text)
    : m_pchData(emptyText<Ch>())
{
    _COPY_UNICODE_STRING(text, 0);
}

template<typename Ch>
CxStringT<Ch>::CxStringT(const Ch* text, int n)
    : m_pchData(emptyText<Ch>())
{
    _COPY_UNICODE_STRING(text, n);
}

template<typename Ch>
CxStringT<Ch>::~CxStringT()
{
    // Goes through adopt, so a string that already points at the static empty text releases
    // nothing.
    Empty();
}

template<typename Ch>
Ch* CxStringT<Ch>::_AllocMem(int n)
{
    return n <= 0 ? allocBlock<Ch>(0) : allocBlock<Ch>(n);
}

template<typename Ch>
void CxStringT<Ch>::_FreeMem(Ch* text)
{
    freeBlock(text);
}

template<typename Ch>
void CxStringT<Ch>::adopt(Ch* text)
{
    Ch* old = m_pchData;
    m_pchData = text;
    // Equal pointers mean the static empty text replaces itself. When an empty string gets its
    // first text, the static text is passed to _FreeMem as old, so freeBlock has to accept it.
    if (old != text) {
        _FreeMem(old);
    }
}

template<typename Ch>
void CxStringT<Ch>::_COPY_UNICODE_STRING(const Ch* text, int n)
{
    // Build first: text may point into this string's own block.
    Ch* made = emptyText<Ch>();
    if (text && n >= 0) {
        // A positive n is taken at its word, with no search for an earlier 0 unit. "hello" with n
        // = 3 gives "hel".
        made = copyOf(text, n == 0 ? lengthOf(text) : static_cast<std::size_t>(n));
    }
    adopt(made);
}

template<typename Ch>
void CxStringT<Ch>::_MBCS_TO_UNICODE(const Other* text, int n)
{
    Ch* made = emptyText<Ch>();
    if (text && n >= 0) {
        // n counts units of the source width, not of the result: in a UTF-16 string the two bytes
        // C3 A9 with n = 2 become the single unit U+00E9.
        const View<Other> units = n == 0 ? viewOf(text) : View<Other>(text, n);
        // The converted temporary lives until the end of this statement, long enough for copyOf to
        // take its units.
        made = copyOf(View<Ch>(converted(units)));
    }
    adopt(made);
}

template<typename Ch>
int CxStringT<Ch>::GetLength() const
{
    // Walks the whole text on each call, so loops should keep the result. It also means that a 0
    // written into the text shortens it straight away.
    return static_cast<int>(lengthOf(m_pchData));
}

template<typename Ch>
bool CxStringT<Ch>::IsEmpty() const
{
    // Looks at the first unit and not at the pointer, since a heap block cut to nothing, as Trim
    // can leave it, is empty too.
    return m_pchData[0] == 0;
}

template<typename Ch>
void CxStringT<Ch>::Empty()
{
    adopt(emptyText<Ch>());
}

template<typename Ch>
Ch CxStringT<Ch>::operator[](int index) const
{
    return GetAt(index);
}

template<typename Ch>
Ch CxStringT<Ch>::GetAt(int index) const
{
    if (index < 0 || index >= GetLength()) {
        return 0;
    }
    return m_pchData[index];
}

template<typename Ch>
void CxStringT<Ch>::SetAt(int index, Ch ch)
{
    // The closing 0 unit is out of range and cannot be overwritten, and an empty string has no
    // valid index, which protects the static text. Writing 0 inside the text cuts it there.
    if (index >= 0 && index < GetLength()) {
        m_pchData[index] = ch;
    }
}

template<typename Ch>
char* CxStringT<Ch>::GetMByteData()
{
    if constexpr (std::is_same_v<Ch, char>) {
        return m_pchData;
    }
    const std::size_t length = lengthOf(m_pchData);
    // Taken before the block is replaced, since it is read from the present text.
    const std::string bytes = ToUtf8();
    const std::size_t byteCount = bytes.size() + 1;
    // Room for the UTF-16 text, its 0 unit and the 8-bit text behind it.
    Ch* block = allocBlock<Ch>(static_cast<int>(2 * length + byteCount + 4));
    std::copy(m_pchData, m_pchData + length, block);
    // This 0 ends the UTF-16 text, so GetLength and copies do not see the bytes behind it. For the
    // one unit U+00E9 the block holds the unit, this 0, and then C3 A9 00 from unit 2 on.
    block[length] = 0;
    char* narrow = reinterpret_cast<char*>(block + length + 1);
    std::memcpy(narrow, bytes.c_str(), byteCount);
    // Each call in the UTF-16 form makes a new block, so a second call also makes the pointer from
    // the first one stale.
    adopt(block);
    return narrow;
}

template<typename Ch>
Ch* CxStringT<Ch>::GetBuffer(int n)
{
    if (n < 0) {
        n = GetLength();
    }
    // The scratch buffer is reached through the string's block, so a string on the shared static
    // text needs a block of its own first. There is no old block to release, hence the plain
    // assignment.
    if (isStatic(m_pchData)) {
        m_pchData = allocBlock<Ch>(n);
    }
    return makeScratch(m_pchData, n);
}

template<typename Ch>
void CxStringT<Ch>::ReleaseBuffer(int n)
{
    // The scratch is looked up through the present block. A change between GetBuffer and this call
    // that adopts another block therefore leaves the written units behind. Without a scratch the
    // call does nothing.
    const Ch* scratch = scratchOf(m_pchData);
    if (!scratch) {
        return;
    }
    // Never read past the scratch buffer that GetBuffer made.
    const int limit = scratchCapacityOf(m_pchData);
    const int length = static_cast<int>(std::min<std::size_t>(lengthOf(scratch), limit));
    if (n < 0) {
        n = length;
    }
    // After GetBuffer(10), a call with n = 50 takes back 10 units.
    n = std::min(n, limit);
    // The copy is finished before adopt releases the block through which the scratch was found.
    adopt(copyOf(scratch, n));
}

template<typename Ch>
CxStringT<Ch>& CxStringT<Ch>::operator=(const CxStringT& other)
{
    if (this != &other) {
        _COPY_UNICODE_STRING(other.m_pchData, 0);
    }
    return *this;
}

template<typename Ch>
CxStringT<Ch>& CxStringT<Ch>::operator=(const Ch* text)
{
    _COPY_UNICODE_STRING(text, 0);
    return *this;
}

template<typename Ch>
CxStringT<Ch>& CxStringT<Ch>::operator=(const Other* text)
{
    _MBCS_TO_UNICODE(text, 0);
    return *this;
}

template<typename Ch>
CxStringT<Ch>& CxStringT<Ch>::Assign(const Ch* text, int n)
{
    _COPY_UNICODE_STRING(text, n);
    return *this;
}

template<typename Ch>
CxStringT<Ch>& CxStringT<Ch>::Assign(const Other* text, int n)
{
    _MBCS_TO_UNICODE(text, n);
    return *this;
}

template<typename Ch>
CxStringT<Ch>& CxStringT<Ch>::Assign(const CxStringT& other, int start, int count)
{
    // Mid makes a separate string, so other may be this string. A count of 0 gives an empty text
    // here, unlike the pointer forms, where 0 means the whole text.
    const CxStringT part = other.Mid(start, count);
    // Copied again because part releases its own block when it goes out of scope.
    adopt(copyOf(viewOf(part.m_pchData)));
    return *this;
}

template<typename Ch>
CxStringT<Ch>& CxStringT<Ch>::operator+=(const CxStringT& text)
{
    return *this += text.m_pchData;
}

template<typename Ch>
CxStringT<Ch>& CxStringT<Ch>::operator+=(const Ch* text)
{
    const View<Ch> tail = viewOf(text);
    // Adding nothing keeps the present block, so pointers into the text stay good.
    if (!tail.empty()) {
        adopt(concat(viewOf(m_pchData), View<Ch>(tail)));
    }
    return *this;
}

template<typename Ch>
CxStringT<Ch>& CxStringT<Ch>::operator+=(const Other* text)
{
    if (text && *text) {
        const std::basic_string<Ch> tail = converted(viewOf(text));
        adopt(concat(viewOf(m_pchData), View<Ch>(tail)));
    }
    return *this;
}

template<typename Ch>
CxStringT<Ch>& CxStringT<Ch>::operator+=(Ch ch)
{
    // A 0 unit would only end the text where it already ends, so it is skipped.
    if (ch != 0) {
        adopt(concat(viewOf(m_pchData), View<Ch>(&ch, 1)));
    }
    return *this;
}

template<typename Ch>
CxStringT<Ch>& CxStringT<Ch>::operator+=(Other ch)
{
    if (ch != 0) {
        // One unit may become several: U+00E9 added to an 8-bit string appends the two bytes C3
        // A9.
        const std::basic_string<Ch> tail = converted(View<Other>(&ch, 1));
        adopt(concat(viewOf(m_pchData), View<Ch>(tail)));
    }
    return *this;
}

template<typename Ch>
int CxStringT<Ch>::Compare(const Ch* text) const
{
    const View<Ch> a = viewOf(m_pchData);
    const View<Ch> b = viewOf(text);
    // Compares unit by unit, without regard to language, and a text sorts before a longer one that
    // starts with it. The view's result has only a meaningful sign, so it is brought to -1, 0 or
    // 1.
    const int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

template<typename Ch>
int CxStringT<Ch>::CompareNoCase(const Ch* text) const
{
    const View<Ch> a = viewOf(m_pchData);
    const View<Ch> b = viewOf(text);
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Past its end a text counts as 0 units, which puts the shorter one first: "AB" against
        // "abc" agrees twice, then compares 0 with 'c' and gives -1.
        const char16_t ca = foldUnit(i < a.size() ? a[i] : Ch(0));
        const char16_t cb = foldUnit(i < b.size() ? b[i] : Ch(0));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    return 0;
}

template<typename Ch>
CxStringT<Ch> CxStringT<Ch>::Mid(int start, int count) const
{
    const int length = GetLength();
    CxStringT result;
    if (start < 0 || count < 0 || start >= length) {
        return result;
    }
    // Subtracting avoids the overflow that start + count could have. "hello" with start 3 and
    // count 10 gives min(10, 2) = 2 units, "lo".
    count = std::min(count, length - start);
    result.adopt(copyOf(m_pchData + start, count));
    return result;
}

template<typename Ch>
CxStringT<Ch> CxStringT<Ch>::Mid(int start) const
{
    // A start past the end makes the count negative and a negative start fails the range test in
    // the other Mid, so both give an empty text.
    return Mid(start, GetLength() - start);
}

template<typename Ch>
CxStringT<Ch> CxStringT<Ch>::Left(int n) const
{
    CxStringT result;
    if (n > 0) {
        result.adopt(copyOf(m_pchData, std::min(n, GetLength())));
    }
    return result;
}

template<typename Ch>
CxStringT<Ch> CxStringT<Ch>::Right(int n) const
{
    CxStringT result;
    if (n > 0) {
        const int length = GetLength();
        n = std::min(n, length);
        // For "hello" and n = 2 this copies from unit 5 - 2 = 3, giving "lo". An n above the
        // length was cut to it, so the start cannot fall before the text.
        result.adopt(copyOf(m_pchData + length - n, n));
    }
    return result;
}

template<typename Ch>
CxStringT<Ch> CxStringT<Ch>::GetToken(Ch ch) const
{
    const int at = Find(ch, 0);
    // Gives the text before the first ch and leaves this string alone. "a=b" with '=' gives "a"; a
    // missing ch gives an empty text and not the whole string, the same result as when ch comes
    // first.
    return at < 0 ? CxStringT() : Left(at);
}

template<typename Ch>
int CxStringT<Ch>::Insert(int index, const Ch* text)
{
    // A negative index inserts at the start rather than dropping the old text.
    const int length = GetLength();
    index = std::clamp(index, 0, length);
    const View<Ch> mine = viewOf(m_pchData);
    const View<Ch> added = viewOf(text);
    if (!added.empty()) {
        std::basic_string<Ch> joined;
        joined.reserve(mine.size() + added.size());
        // Joined in a separate buffer while the old block is still in place, since text may point
        // into it. "abcd" with "xy" at 2 becomes "abxycd", and the result is 6.
        joined.append(mine.substr(0, index)).append(added).append(mine.substr(index));
        adopt(copyOf(View<Ch>(joined)));
    }
    return GetLength();
}

template<typename Ch>
int CxStringT<Ch>::Insert(int index, Ch ch)
{
    // A ch of 0 makes this an empty text, so nothing is inserted.
    const Ch text[2] = {ch, 0};
    return Insert(index, text);
}

template<typename Ch>
int CxStringT<Ch>::Delete(int index, int count)
{
    const int length = GetLength();
    // A negative index is out of range: it would otherwise wipe the text.
    if (index < 0 || index > length || count < 0) {
        return length;
    }
    // Added in 64 bits, so a count of INT_MAX, meaning the rest of the text, cannot overflow.
    const long long end = static_cast<long long>(index) + count;
    if (count > 0 && index < length) {
        const View<Ch> mine = viewOf(m_pchData);
        const View<Ch> tail = end >= length ? View<Ch>() : mine.substr(end);
        // "abcdef" with index 2 and count 3 has end 5, so "ab" and "f" are joined and the result
        // is 3.
        adopt(concat(mine.substr(0, index), tail));
    }
    return GetLength();
}

template<typename Ch>
int CxStringT<Ch>::Replace(Ch oldCh, Ch newCh)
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

template<typename Ch>
int CxStringT<Ch>::Replace(const Ch* oldText, const Ch* newText)
{
    const View<Ch> mine = viewOf(m_pchData);
    const View<Ch> from = viewOf(oldText);
    const View<Ch> to = viewOf(newText);
    if (mine.empty() || from.empty()) {
        return 0;
    }
    std::basic_string<Ch> result;
    int replaced = 0;
    std::size_t pos = 0;
    // Matches are taken from left to right without overlap, and inserted text is not searched
    // again: "aaa" with "aa" to "b" gives "ba" and 1. An empty or null newText removes the
    // matches.
    for (std::size_t at = mine.find(from); at != View<Ch>::npos; at = mine.find(from, pos)) {
        result.append(mine.substr(pos, at - pos)).append(to);
        pos = at + from.size();
        ++replaced;
    }
    // With no match the block is kept. Otherwise the units after the last match still have to be
    // added before the result is adopted.
    if (replaced > 0) {
        result.append(mine.substr(pos));
        adopt(copyOf(View<Ch>(result)));
    }
    return replaced;
}

template<typename Ch>
void CxStringT<Ch>::MakeUpper()
{
    mapCase(m_pchData, true);
}

template<typename Ch>
void CxStringT<Ch>::MakeLower()
{
    mapCase(m_pchData, false);
}

template<typename Ch>
void CxStringT<Ch>::MakeReverse()
{
    // Swaps single units in place; for an empty text the range is empty, so the static text is not
    // written.
    std::reverse(m_pchData, m_pchData + GetLength());
}

template<typename Ch>
void CxStringT<Ch>::Trim()
{
    const View<Ch> mine = viewOf(m_pchData);
    const std::size_t first = mine.find_first_not_of(Ch(' '));
    if (first == View<Ch>::npos) {
        // Only spaces: cut in place.
        if (!mine.empty()) {
            // Reached only with at least one space, so this is the string's own block and not the
            // static text.
            m_pchData[0] = 0;
        }
        return;
    }
    const std::size_t last = mine.find_last_not_of(Ch(' '));
    if (first > 0 || last + 1 < mine.size()) {
        // "  ab " has first 2 and last 3, so 3 + 1 - 2 = 2 units are kept. A text without outer
        // spaces keeps its block.
        adopt(copyOf(mine.substr(first, last + 1 - first)));
    }
}

template<typename Ch>
void CxStringT<Ch>::TrimLeft()
{
    const View<Ch> mine = viewOf(m_pchData);
    std::size_t first = 0;
    while (first < mine.size() && isSpace(mine[first])) {
        ++first;
    }
    if (first > 0) {
        // For a text of spaces only, first equals the size; substr allows that and gives an empty
        // view, which copyOf turns into the static empty text.
        adopt(copyOf(mine.substr(first)));
    }
}

template<typename Ch>
void CxStringT<Ch>::TrimRight()
{
    const View<Ch> mine = viewOf(m_pchData);
    std::size_t end = mine.size();
    while (end > 0 && isSpace(mine[end - 1])) {
        --end;
    }
    if (end < mine.size()) {
        adopt(copyOf(mine.substr(0, end)));
    }
}

template<typename Ch>
int CxStringT<Ch>::Find(const Ch* text, int start) const
{
    const View<Ch> mine = viewOf(m_pchData);
    const View<Ch> what = viewOf(text);
    // An empty search text counts as not found, although the view's own find would report a match
    // at start. A start equal to the length is accepted but finds nothing.
    if (what.empty() || mine.empty() || start < 0 || static_cast<std::size_t>(start) > mine.size()) {
        return -1;
    }
    const std::size_t at = mine.find(what, start);
    return at == View<Ch>::npos ? -1 : static_cast<int>(at);
}

template<typename Ch>
int CxStringT<Ch>::Find(Ch ch, int start) const
{
    const Ch text[2] = {ch, 0};
    return Find(text, start);
}

template<typename Ch>
int CxStringT<Ch>::ReverseFind(const Ch* text) const
{
    const View<Ch> what = viewOf(text);
    // Tested first because rfind would report an empty text at the very end.
    if (what.empty()) {
        return -1;
    }
    const std::size_t at = viewOf(m_pchData).rfind(what);
    return at == View<Ch>::npos ? -1 : static_cast<int>(at);
}

template<typename Ch>
int CxStringT<Ch>::ReverseFind(Ch ch) const
{
    const Ch text[2] = {ch, 0};
    return ReverseFind(text);
}

template<typename Ch>
void CxStringT<Ch>::FormatArgs(const Ch* format, ...)
{
    va_list args;
    va_start(args, format);
    // FormatV must be done with args before va_end closes the list.
    FormatV(format, args);
    va_end(args);
}

template<typename Ch>
void CxStringT<Ch>::FormatV(const Ch* format, va_list args)
{
    // A %c of 0 ends the text there.
    if constexpr (std::is_same_v<Ch, char>) {
        // The 8-bit form goes through UTF-16 and back, so both widths share formatText.
        const std::u16string out = formatText(converted(viewOf(format)).c_str(), args, true);
        adopt(copyOf(View<Ch>(converted(viewOf(out.c_str())))));
    } else {
        const std::u16string out = formatText(format, args);
        // The result is complete before the old block goes, so the string's own text may be one of
        // the arguments.
        adopt(copyOf(viewOf(out.c_str())));
    }
}

template<typename Ch>
int CxStringT<Ch>::ToInteger() const
{
    const Ch* p = m_pchData;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    // Out-of-range values saturate, as the C run time's reader does.
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // The cap is one above INT_MAX so that -2147483648 can still be reached, and it keeps
        // value far from overflowing on long digit runs. "99999999999" stops at 2147483648 and is
        // then clamped to 2147483647.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) {
        value = -value;
    }
    // Reading ends at the first unit that is not a digit, so " -12abc" gives -12 and a text
    // without leading digits gives 0.
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

template<typename Ch>
double CxStringT<Ch>::ToFloat() const
{
    if constexpr (std::is_same_v<Ch, char>) {
        return readNarrowFloat(m_pchData);
    } else {
        return _ttof(m_pchData);
    }
}

template<typename Ch>
std::string CxStringT<Ch>::ToUtf8() const
{
    if constexpr (std::is_same_v<Ch, char>) {
        // 8-bit text is copied as it stands, without conversion.
        return std::string(viewOf(m_pchData));
    } else {
        return compat::utf16ToUtf8(viewOf(m_pchData));
    }
}

// The method bodies are here and not in the header, so this line is what makes them for other
// sources to link against, for the width BuildUnit names.
template class BASALTU_EXPORT CxStringT<BuildUnit>;
