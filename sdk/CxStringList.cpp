/*
 * Keeps owned copies of texts on a list of void pointers, and converts between such lists and
 * delimited text. Adding wraps the text in a new StringItem whose address goes into m_list;
 * reading builds a string from the item, and removing deletes it as well, so a pointer taken out
 * of m_list must be deleted exactly once. AddTokens splits a text and stores the pieces through
 * the ordinary insert calls, while join does the reverse; a sorted ComposeToString runs join,
 * AddTokens and join again on a temporary list.
 */
#include "sdk/CxStringList.h"

#include "compat/win/TextCodec.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace {

template<typename Ch>
std::size_t unitsOf(const Ch* text)
{
    return std::basic_string_view<Ch>(text).size();
}

// One text of the list; null when it was added from a null pointer.
template<typename Ch>
class StringItem
{
public:
    explicit StringItem(const Ch* source)
        : length(source ? static_cast<int>(unitsOf(source)) : 0)
        , text(nullptr)
    {
        if (source) {
            text = new Ch[static_cast<std::size_t>(length) + 1];
            // The terminator is copied too, so the text can be passed on as a plain pointer.
            std::memcpy(text, source, (static_cast<std::size_t>(length) + 1) * sizeof(Ch));
        }
    }
    // The item owns its buffer; a member-wise copy would delete it twice.
    StringItem(const StringItem&) = delete;
    StringItem& operator=(const StringItem&) = delete;
    virtual ~StringItem() { delete[] text; }

    CxStringT<Ch> read() const { return CxStringT<Ch>(text, length > 0 ? length : -1); }

    int length;
    Ch* text;
};

template<typename Ch>
StringItem<Ch>* itemOf(void* data)
{
    return static_cast<StringItem<Ch>*>(data);
}

// Null data reads as an empty string, so callers can pass on what m_list returns without a check.
template<typename Ch>
CxStringT<Ch> textOf(void* data)
{
    return data ? itemOf<Ch>(data)->read() : CxStringT<Ch>();
}

// Takes the item out of the caller's hands: reads its text and destroys it.
template<typename Ch>
CxStringT<Ch> consume(void* data)
{
    // The text must be read before the delete below frees its buffer; deleting null does nothing.
    CxStringT<Ch> text = textOf<Ch>(data);
    delete itemOf<Ch>(data);
    return text;
}

// The user's collation for either width.
template<typename Ch>
int collate(const CxStringT<Ch>& a, const CxStringT<Ch>& b)
{
    // Both widths are compared as UTF-16, so 8-bit texts are converted first. A positive result
    // places a after b.
    if constexpr (std::is_same_v<Ch, char>) {
        return StringCompare(compat::utf8ToUtf16(a.ToUtf8()).c_str(), compat::utf8ToUtf16(b.ToUtf8()).c_str(), -1);
    } else {
        return StringCompare(a, b, -1);
    }
}

} // namespace

template<typename Ch>
CxStringListT<Ch>::CxStringListT() = default;

template<typename Ch>
CxStringListT<Ch>::CxStringListT(const CxStringListT& other)
{
    appendCopies(other);
}

template<typename Ch>
CxStringListT<Ch>::~CxStringListT()
{
    RemoveAll();
}

template<typename Ch>
void CxStringListT<Ch>::appendCopies(const CxStringListT& other)
{
    // Counted at the start, so a list may be added to itself.
    const int count = other.GetCount();
    POSITION pos = other.GetHeadPosition();
    for (int i = 0; i < count && pos; ++i) {
        const StringItem<Ch>* item = itemOf<Ch>(other.m_list.GetNext(pos));
        // A null text is passed on as null, so the copy is a null item too and not an allocated
        // empty text.
        AddTail(item ? item->text : nullptr);
    }
}

// New items go in before the old ones leave, so assigning a list to itself works: [a, b] grows to
// [a, b, a, b], then loses its first two.
template<typename Ch>
CxStringListT<Ch>& CxStringListT<Ch>::operator=(const CxStringListT& other)
{
    const int before = GetCount();
    appendCopies(other);
    for (int i = 0; i < before; ++i) {
        delete itemOf<Ch>(m_list.RemoveHead());
    }
    return *this;
}

template<typename Ch>
CxStringListT<Ch>& CxStringListT<Ch>::operator+=(const CxStringListT& other)
{
    appendCopies(other);
    return *this;
}

template<typename Ch>
POSITION CxStringListT<Ch>::AddHead(const Ch* text)
{
    return m_list.AddHead(new StringItem<Ch>(text));
}

template<typename Ch>
POSITION CxStringListT<Ch>::AddTail(const Ch* text)
{
    return m_list.AddTail(new StringItem<Ch>(text));
}

// A null position adds nothing and returns null. It is tested before the item is made, since an
// item that never enters the list would have no owner.
template<typename Ch>
POSITION CxStringListT<Ch>::InsertAfter(POSITION pos, const Ch* text)
{
    return pos ? m_list.InsertAfter(pos, new StringItem<Ch>(text)) : nullptr;
}

template<typename Ch>
POSITION CxStringListT<Ch>::InsertBefore(POSITION pos, const Ch* text)
{
    return pos ? m_list.InsertBefore(pos, new StringItem<Ch>(text)) : nullptr;
}

template<typename Ch>
CxStringT<Ch> CxStringListT<Ch>::RemoveHead()
{
    return consume<Ch>(m_list.RemoveHead());
}

template<typename Ch>
CxStringT<Ch> CxStringListT<Ch>::RemoveTail()
{
    return consume<Ch>(m_list.RemoveTail());
}

template<typename Ch>
CxStringT<Ch> CxStringListT<Ch>::RemoveAt(POSITION pos)
{
    m_last = consume<Ch>(m_list.RemoveAt(pos));
    return m_last;
}

template<typename Ch>
CxStringT<Ch> CxStringListT<Ch>::RemoveItem(int index)
{
    m_last = consume<Ch>(m_list.RemoveItem(index));
    return m_last;
}

// Removes the first match at or after start and returns the number removed, 0 or 1. The test for
// null is needed because RemoveAt would otherwise take out some unrelated item.
template<typename Ch>
int CxStringListT<Ch>::Remove(const Ch* text, POSITION start)
{
    const POSITION found = Find(text, start);
    if (!found) {
        return 0;
    }
    RemoveAt(found);
    return 1;
}

// m_list sees its entries as void pointers and cannot destroy the items, so they are deleted here
// before the list is emptied.
template<typename Ch>
void CxStringListT<Ch>::RemoveAll()
{
    for (POSITION pos = m_list.GetHeadPosition(); pos;) {
        delete itemOf<Ch>(m_list.GetNext(pos));
    }
    m_list.RemoveAll();
}

template<typename Ch>
void CxStringListT<Ch>::SetAt(POSITION pos, const Ch* text)
{
    if (!pos) {
        return;
    }
    // The new item copies its text before the old one is deleted, so text may point into the item
    // being replaced.
    void* old = m_list.GetAt(pos);
    m_list.SetAt(pos, new StringItem<Ch>(text));
    delete itemOf<Ch>(old);
}

// Hands back the replaced text. An index that finds no position gives an empty string and leaves
// the list unchanged.
template<typename Ch>
CxStringT<Ch> CxStringListT<Ch>::SetItem(int index, const Ch* text)
{
    const POSITION pos = m_list.FindIndex(index);
    if (!pos) {
        return CxStringT<Ch>();
    }
    void* old = m_list.GetAt(pos);
    m_list.SetAt(pos, new StringItem<Ch>(text));
    return consume<Ch>(old);
}

// The search includes start itself, so a caller looking for the next match must pass the position
// after the last one found.
template<typename Ch>
POSITION CxStringListT<Ch>::Find(const Ch* text, POSITION start) const
{
    for (POSITION pos = start ? start : m_list.GetHeadPosition(); pos;) {
        // GetNext moves pos on, so the position to return is saved first.
        const POSITION here = pos;
        if (textOf<Ch>(m_list.GetNext(pos)) == CxStringT<Ch>(text)) {
            return here;
        }
    }
    return nullptr;
}

template<typename Ch>
POSITION CxStringListT<Ch>::FindNoCase(const Ch* text, POSITION start) const
{
    for (POSITION pos = start ? start : m_list.GetHeadPosition(); pos;) {
        const POSITION here = pos;
        if (textOf<Ch>(m_list.GetNext(pos)).CompareNoCase(text) == 0) {
            return here;
        }
    }
    return nullptr;
}

template<typename Ch>
CxStringT<Ch> CxStringListT<Ch>::GetHead() const
{
    return textOf<Ch>(m_list.GetHead());
}

template<typename Ch>
CxStringT<Ch> CxStringListT<Ch>::GetTail() const
{
    return textOf<Ch>(m_list.GetTail());
}

// Reads the item at pos and moves pos to the following one, null after the last, which is what
// ends a loop over the list.
template<typename Ch>
CxStringT<Ch> CxStringListT<Ch>::GetNext(POSITION& pos) const
{
    return textOf<Ch>(m_list.GetNext(pos));
}

template<typename Ch>
CxStringT<Ch> CxStringListT<Ch>::GetPrev(POSITION& pos) const
{
    return textOf<Ch>(m_list.GetPrev(pos));
}

template<typename Ch>
CxStringT<Ch> CxStringListT<Ch>::GetAt(POSITION pos) const
{
    return textOf<Ch>(m_list.GetAt(pos));
}

template<typename Ch>
CxStringT<Ch> CxStringListT<Ch>::GetItem(int index) const
{
    return textOf<Ch>(m_list.GetItem(index));
}

template<typename Ch>
CxStringT<Ch> CxStringListT<Ch>::operator[](int index) const
{
    return textOf<Ch>(m_list[index]);
}

// Cuts tokens off the front of rest until no delimiter is found; what remains is the last token.
// Without skipEmpty, "a,,b" gives "a", "" and "b", and "a," gives "a" and "". Items already in the
// list stay.
template<typename Ch>
void CxStringListT<Ch>::AddTokens(
    const Ch* text, const Ch* delimiters, int trim, int sorted, int skipEmpty, int delimiterIsString)
{
    if (!text || !delimiters) {
        return;
    }
    CxStringT<Ch> rest(text);
    // Trimming the whole text first means that a text of blanks adds nothing, where it would
    // otherwise leave an empty item.
    if (trim) {
        rest.Trim();
    }
    if (rest.IsEmpty()) {
        return;
    }
    const CxStringT<Ch> delimiterText(delimiters);
    for (bool last = false; !last;) {
        int split = -1;
        int skip = 1;
        if (delimiterIsString) {
            split = rest.Find(delimiterText, 0);
            skip = delimiterText.GetLength();
        } else {
            for (const Ch* d = delimiters; *d; ++d) {
                // Keeps the nearest of the delimiter characters: for ",;" and "x;y,z" the comma is
                // found at 3 and the semicolon at 1, so split ends as 1.
                const int at = rest.Find(*d, 0);
                if (at >= 0 && (split < 0 || at < split)) {
                    split = at;
                }
            }
        }
        CxStringT<Ch> token;
        if (split < 0) {
            token = rest;
            last = true;
        } else {
            // The token must be taken before rest is shortened. With split 1 and skip 1, "x;y,z"
            // gives "x" and leaves "y,z".
            token = rest.Left(split);
            rest = rest.Mid(split + skip);
        }
        // Done before the empty test, so a token of blanks counts as empty.
        if (trim) {
            token.Trim();
        }
        if (token.IsEmpty() && skipEmpty) {
            continue;
        }
        POSITION before = nullptr;
        // Looks for the first item that collates higher, so equal texts keep their order of
        // arrival. The result is sorted only if the items already in the list were.
        if (sorted) {
            for (POSITION pos = m_list.GetHeadPosition(); pos;) {
                const POSITION here = pos;
                if (collate(textOf<Ch>(m_list.GetNext(pos)), token) > 0) {
                    before = here;
                    break;
                }
            }
        }
        if (before) {
            InsertBefore(before, token);
        } else {
            AddTail(token);
        }
    }
}

// A delimiter is written as soon as another item follows, before it is known whether that item
// will be skipped. With skipEmpty and a comma, "a", "", "b" gives "a,b", while "a", "", "" first
// gives "a," and the last item removes the comma.
template<typename Ch>
CxStringT<Ch> CxStringListT<Ch>::join(const Ch* delimiter, int trim, int skipEmpty) const
{
    CxStringT<Ch> result;
    const int delimiterLength = CxStringT<Ch>(delimiter).GetLength();
    bool endsWithDelimiter = false;
    for (POSITION pos = m_list.GetHeadPosition(); pos;) {
        CxStringT<Ch> text = textOf<Ch>(m_list.GetNext(pos));
        const bool more = pos != nullptr;
        if (trim) {
            text.Trim();
        }
        if (text.IsEmpty() && skipEmpty) {
            // A skipped last item takes back the delimiter that expected it.
            if (!more && endsWithDelimiter) {
                result = result.Left(result.GetLength() - delimiterLength);
            }
            continue;
        }
        result += text;
        // Skipped items leave this flag alone, because the delimiter then still stands at the end
        // of result.
        endsWithDelimiter = more && delimiterLength > 0;
        if (more) {
            result += delimiter;
        }
    }
    return result;
}

template<typename Ch>
CxStringT<Ch> CxStringListT<Ch>::ComposeToString(const Ch* delimiter, int trim, int sorted, int skipEmpty)
{
    if (!delimiter) {
        // AddTokens returns at once on a null delimiter, which would leave a sorted result empty,
        // so null becomes an empty text here.
        static const Ch kNone[1] = {0};
        delimiter = kNone;
    }
    if (sorted) {
        // Sorting uses a temporary list, so this list keeps its own order. The joined text is
        // split at each delimiter character, so an item containing one becomes several tokens;
        // empty items are dropped on the way.
        const CxStringT<Ch> joined = join(delimiter, trim, 1);
        CxStringListT tokens;
        tokens.AddTokens(joined, delimiter, trim, 1, 1, 0);
        m_last = tokens.join(delimiter, trim, skipEmpty);
    } else {
        m_last = join(delimiter, trim, skipEmpty);
    }
    return m_last;
}

template<typename Ch>
CxStringT<Ch> CxStringListT<Ch>::ComposeToString(Ch delimiter, int trim, int sorted, int skipEmpty)
{
    const Ch text[2] = {delimiter, 0};
    return ComposeToString(text, trim, sorted, skipEmpty);
}

// The member bodies above are visible only here, so users of the class link to this one
// instantiation.
template class BASALTU_EXPORT CxStringListT<BASALT_BUILD_UNIT>;
