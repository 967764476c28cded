#include "sdk/CxStringList.h"

#include "compat/win/TextCodec.h"

#include <algorithm>
#include <cstring>

namespace {

// One text of the list; null when it was added from a null pointer.
class StringItem
{
public:
    explicit StringItem(const char16_t* source)
        : length(source ? static_cast<int>(compat::utf16Length(source)) : 0)
        , text(nullptr)
    {
        if (source) {
            text = new char16_t[static_cast<std::size_t>(length) + 1];
            std::memcpy(text, source, (static_cast<std::size_t>(length) + 1) * sizeof(char16_t));
        }
    }
    StringItem(const StringItem&) = delete;
    StringItem& operator=(const StringItem&) = delete;
    virtual ~StringItem() { delete[] text; }

    CxString read() const { return CxString(text, length > 0 ? length : -1); }

    int length;
    char16_t* text;
};

StringItem* itemOf(void* data)
{
    return static_cast<StringItem*>(data);
}

CxString textOf(void* data)
{
    return data ? itemOf(data)->read() : CxString();
}

// Takes the item out of the caller's hands: reads its text and destroys it.
CxString consume(void* data)
{
    CxString text = textOf(data);
    delete itemOf(data);
    return text;
}

} // namespace

CxStringList::CxStringList() = default;

CxStringList::CxStringList(const CxStringList& other)
{
    appendCopies(other);
}

CxStringList::~CxStringList()
{
    RemoveAll();
}

void CxStringList::appendCopies(const CxStringList& other)
{
    // Counted at the start, so a list may be added to itself.
    const int count = other.GetCount();
    POSITION pos = other.GetHeadPosition();
    for (int i = 0; i < count && pos; ++i) {
        const StringItem* item = itemOf(other.m_list.GetNext(pos));
        AddTail(item ? item->text : nullptr);
    }
}

CxStringList& CxStringList::operator=(const CxStringList& other)
{
    const int before = GetCount();
    appendCopies(other);
    for (int i = 0; i < before; ++i) {
        delete itemOf(m_list.RemoveHead());
    }
    return *this;
}

CxStringList& CxStringList::operator+=(const CxStringList& other)
{
    appendCopies(other);
    return *this;
}

POSITION CxStringList::AddHead(const char16_t* text)
{
    return m_list.AddHead(new StringItem(text));
}

POSITION CxStringList::AddTail(const char16_t* text)
{
    return m_list.AddTail(new StringItem(text));
}

POSITION CxStringList::InsertAfter(POSITION pos, const char16_t* text)
{
    return pos ? m_list.InsertAfter(pos, new StringItem(text)) : nullptr;
}

POSITION CxStringList::InsertBefore(POSITION pos, const char16_t* text)
{
    return pos ? m_list.InsertBefore(pos, new StringItem(text)) : nullptr;
}

CxString CxStringList::RemoveHead()
{
    return consume(m_list.RemoveHead());
}

CxString CxStringList::RemoveTail()
{
    return consume(m_list.RemoveTail());
}

CxString CxStringList::RemoveAt(POSITION pos)
{
    m_last = consume(m_list.RemoveAt(pos));
    return m_last;
}

CxString CxStringList::RemoveItem(int index)
{
    m_last = consume(m_list.RemoveItem(index));
    return m_last;
}

int CxStringList::Remove(const char16_t* text, POSITION start)
{
    const POSITION found = Find(text, start);
    if (!found) {
        return 0;
    }
    RemoveAt(found);
    return 1;
}

void CxStringList::RemoveAll()
{
    for (POSITION pos = m_list.GetHeadPosition(); pos;) {
        delete itemOf(m_list.GetNext(pos));
    }
    m_list.RemoveAll();
}

void CxStringList::SetAt(POSITION pos, const char16_t* text)
{
    if (!pos) {
        return;
    }
    void* old = m_list.GetAt(pos);
    m_list.SetAt(pos, new StringItem(text));
    delete itemOf(old);
}

CxString CxStringList::SetItem(int index, const char16_t* text)
{
    const POSITION pos = m_list.FindIndex(index);
    if (!pos) {
        return CxString();
    }
    void* old = m_list.GetAt(pos);
    m_list.SetAt(pos, new StringItem(text));
    return consume(old);
}

POSITION CxStringList::Find(const char16_t* text, POSITION start) const
{
    for (POSITION pos = start ? start : m_list.GetHeadPosition(); pos;) {
        const POSITION here = pos;
        if (textOf(m_list.GetNext(pos)) == CxString(text)) {
            return here;
        }
    }
    return nullptr;
}

POSITION CxStringList::FindNoCase(const char16_t* text, POSITION start) const
{
    for (POSITION pos = start ? start : m_list.GetHeadPosition(); pos;) {
        const POSITION here = pos;
        if (textOf(m_list.GetNext(pos)).CompareNoCase(text) == 0) {
            return here;
        }
    }
    return nullptr;
}

CxString CxStringList::GetHead() const
{
    return textOf(m_list.GetHead());
}

CxString CxStringList::GetTail() const
{
    return textOf(m_list.GetTail());
}

CxString CxStringList::GetNext(POSITION& pos) const
{
    return textOf(m_list.GetNext(pos));
}

CxString CxStringList::GetPrev(POSITION& pos) const
{
    return textOf(m_list.GetPrev(pos));
}

CxString CxStringList::GetAt(POSITION pos) const
{
    return textOf(m_list.GetAt(pos));
}

CxString CxStringList::GetItem(int index) const
{
    return textOf(m_list.GetItem(index));
}

CxString CxStringList::operator[](int index) const
{
    return textOf(m_list[index]);
}

void CxStringList::AddTokens(
    const char16_t* text, const char16_t* delimiters, int trim, int sorted, int skipEmpty, int delimiterIsString)
{
    if (!text || !delimiters) {
        return;
    }
    CxString rest(text);
    if (trim) {
        rest.Trim();
    }
    if (rest.IsEmpty()) {
        return;
    }
    const CxString delimiterText(delimiters);
    for (bool last = false; !last;) {
        int split = -1;
        int skip = 1;
        if (delimiterIsString) {
            split = rest.Find(delimiterText, 0);
            skip = delimiterText.GetLength();
        } else {
            for (const char16_t* d = delimiters; *d; ++d) {
                const int at = rest.Find(*d, 0);
                if (at >= 0 && (split < 0 || at < split)) {
                    split = at;
                }
            }
        }
        CxString token;
        if (split < 0) {
            token = rest;
            last = true;
        } else {
            token = rest.Left(split);
            rest = rest.Mid(split + skip);
        }
        if (trim) {
            token.Trim();
        }
        if (token.IsEmpty() && skipEmpty) {
            continue;
        }
        POSITION before = nullptr;
        if (sorted) {
            for (POSITION pos = m_list.GetHeadPosition(); pos;) {
                const POSITION here = pos;
                if (StringCompare(textOf(m_list.GetNext(pos)), token, -1) > 0) {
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

CxString CxStringList::join(const char16_t* delimiter, int trim, int skipEmpty) const
{
    CxString result;
    const int delimiterLength = CxString(delimiter).GetLength();
    bool endsWithDelimiter = false;
    for (POSITION pos = m_list.GetHeadPosition(); pos;) {
        CxString text = textOf(m_list.GetNext(pos));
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
        endsWithDelimiter = more && delimiterLength > 0;
        if (more) {
            result += delimiter;
        }
    }
    return result;
}

CxString CxStringList::ComposeToString(const char16_t* delimiter, int trim, int sorted, int skipEmpty)
{
    if (!delimiter) {
        delimiter = u"";
    }
    if (sorted) {
        const CxString joined = join(delimiter, trim, 1);
        CxStringList tokens;
        tokens.AddTokens(joined, delimiter, trim, 1, 1, 0);
        m_last = tokens.join(delimiter, trim, skipEmpty);
    } else {
        m_last = join(delimiter, trim, skipEmpty);
    }
    return m_last;
}

CxString CxStringList::ComposeToString(char16_t delimiter, int trim, int sorted, int skipEmpty)
{
    const char16_t text[2] = {delimiter, 0};
    return ComposeToString(text, trim, sorted, skipEmpty);
}
