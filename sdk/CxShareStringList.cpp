/*
 * Puts one list interface over two stores, chosen once in the constructor: m_shared, a CxShareList
 * of raw bytes, or m_list, a list of texts inside this object. The methods test m_shared and
 * forward to one store or the other, so a POSITION from one form must not be handed to the other.
 * On the shared path encode turns a text into bytes before it goes in, and take turns the bytes
 * that come out into a CxString and frees them. A search runs here, element by element, because
 * the shared list is only given bytes.
 */
#include "sdk/CxShareStringList.h"

#include "compat/win/TextCodec.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// UTF-16LE bytes of text with its 0 unit; a null text gives the 0 unit alone.
std::vector<unsigned char> encode(const char16_t* text)
{
    const std::size_t units = compat::utf16Length(text);
    // The zero fill supplies the closing 0 unit, as the loop writes only the text. "AB" has 2
    // units, so it takes 2 * 2 + 2 = 6 bytes: 41 00 42 00 00 00.
    std::vector<unsigned char> bytes(2 * units + 2, 0);
    for (std::size_t i = 0; i < units; ++i) {
        // Low byte first whatever the machine's own byte order, to match how take puts a unit
        // together: U+20AC is stored as AC 20.
        bytes[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
    }
    return bytes;
}

} // namespace

CxShareStringList::CxShareStringList(const char16_t* name, int capacity, int pageFile)
{
    // Leaves m_shared null, which later calls read as the in-process form; capacity and pageFile
    // then have no effect.
    if (compat::utf16Length(name) == 0)
        return;
    const CxString sharedName = CxString(u"SSL_") + name;
    m_shared = std::make_unique<CxShareList>(sharedName, capacity, pageFile);
}

CxShareStringList::~CxShareStringList() = default;

// Frees the copy read from the shared list and turns it into text. Bytes from
// another process are not trusted to end in a 0 unit.
CxString CxShareStringList::take(void* data, DWORD length)
{
    // Missing data gives the same result as a stored empty text, so callers cannot tell the two
    // apart by the value.
    if (!data)
        return CxString();
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::u16string text;
    // The test keeps both bytes of a unit inside the copy. A length of 5 reads the units at 0 and
    // 2 and drops the odd last byte; a length of 0 or 1 reads nothing.
    for (DWORD i = 0; i + 1 < length; i += 2) {
        const auto unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (unit == 0)
            break;
        text += unit;
    }
    // The units are already in text, so the block can go before the result is made. It must come
    // from the malloc family, and the caller must not touch it after take.
    std::free(data);
    return CxString(text.c_str());
}

POSITION CxShareStringList::AddHead(const char16_t* text)
{
    if (!m_shared)
        return m_list.AddHead(text);
    // The size passed on includes the 0 unit, so even an empty text is an element of 2 bytes.
    std::vector<unsigned char> bytes = encode(text);
    return m_shared->AddHead(bytes.data(), static_cast<DWORD>(bytes.size()));
}

POSITION CxShareStringList::AddTail(const char16_t* text)
{
    if (!m_shared)
        return m_list.AddTail(text);
    std::vector<unsigned char> bytes = encode(text);
    return m_shared->AddTail(bytes.data(), static_cast<DWORD>(bytes.size()));
}

POSITION CxShareStringList::InsertAfter(POSITION position, const char16_t* text)
{
    if (!m_shared)
        return m_list.InsertAfter(position, text);
    std::vector<unsigned char> bytes = encode(text);
    return m_shared->InsertAfter(position, bytes.data(), static_cast<DWORD>(bytes.size()));
}

POSITION CxShareStringList::InsertBefore(POSITION position, const char16_t* text)
{
    if (!m_shared)
        return m_list.InsertBefore(position, text);
    std::vector<unsigned char> bytes = encode(text);
    return m_shared->InsertBefore(position, bytes.data(), static_cast<DWORD>(bytes.size()));
}

// m_last holds the text last removed from either end until the next RemoveHead or RemoveTail
// replaces it; the caller gets a separate copy.
CxString CxShareStringList::RemoveHead()
{
    if (!m_shared)
        m_last = m_list.RemoveHead();
    else {
        DWORD length = 0;
        void* data = m_shared->RemoveHead(&length);
        m_last = take(data, length);
    }
    return m_last;
}

CxString CxShareStringList::RemoveTail()
{
    if (!m_shared)
        m_last = m_list.RemoveTail();
    else {
        DWORD length = 0;
        void* data = m_shared->RemoveTail(&length);
        m_last = take(data, length);
    }
    return m_last;
}

CxString CxShareStringList::RemoveAt(POSITION position)
{
    if (!m_shared)
        return m_list.RemoveAt(position);
    m_shared->RemoveAt(position, nullptr);
    return CxString();
}

void CxShareStringList::RemoveAll()
{
    if (!m_shared)
        m_list.RemoveAll();
    else
        m_shared->RemoveAll();
}

void CxShareStringList::SetAt(POSITION position, const char16_t* text)
{
    if (!m_shared) {
        m_list.SetAt(position, text);
        return;
    }
    std::vector<unsigned char> bytes = encode(text);
    m_shared->SetAt(position, bytes.data(), static_cast<DWORD>(bytes.size()));
}

POSITION CxShareStringList::GetHeadPosition() const
{
    return m_shared ? m_shared->GetHeadPosition() : m_list.GetHeadPosition();
}

POSITION CxShareStringList::GetTailPosition() const
{
    return m_shared ? m_shared->GetTailPosition() : m_list.GetTailPosition();
}

POSITION CxShareStringList::FindIndex(int index) const
{
    return m_shared ? m_shared->FindIndex(index) : m_list.FindIndex(index);
}

POSITION CxShareStringList::Find(const char16_t* text, POSITION start) const
{
    if (!m_shared)
        return m_list.Find(text, start);
    // Compares decoded texts and not raw bytes, so whatever follows the first 0 unit of an element
    // is ignored. A null text becomes the empty text and matches the first empty element.
    const CxString wanted(text);
    POSITION position = start ? start : m_shared->GetHeadPosition();
    // Bounded by the capacity, so a damaged chain cannot loop for ever.
    for (int step = 0; position && step < m_shared->GetCapacity(); ++step) {
        // GetNext changes position, so the place of the element being read is kept first; it is
        // the result on a match.
        POSITION here = position;
        DWORD length = 0;
        void* data = m_shared->GetNext(position, &length);
        // take frees the copy at each step, match or not.
        if (take(data, length) == wanted)
            return here;
    }
    return nullptr;
}

CxString CxShareStringList::GetHead()
{
    if (!m_shared)
        return m_list.GetHead();
    // Starts at 0 so that take gets a defined length even when the call does not set one.
    DWORD length = 0;
    void* data = m_shared->GetHead(&length);
    return take(data, length);
}

CxString CxShareStringList::GetTail()
{
    if (!m_shared)
        return m_list.GetTail();
    DWORD length = 0;
    void* data = m_shared->GetTail(&length);
    return take(data, length);
}

CxString CxShareStringList::GetNext(POSITION& position)
{
    if (!m_shared)
        return m_list.GetNext(position);
    DWORD length = 0;
    void* data = m_shared->GetNext(position, &length);
    return take(data, length);
}

CxString CxShareStringList::GetPrev(POSITION& position)
{
    if (!m_shared)
        return m_list.GetPrev(position);
    DWORD length = 0;
    void* data = m_shared->GetPrev(position, &length);
    return take(data, length);
}

CxString CxShareStringList::GetAt(POSITION position)
{
    if (!m_shared)
        return m_list.GetAt(position);
    DWORD length = 0;
    void* data = m_shared->GetAt(position, &length);
    return take(data, length);
}

int CxShareStringList::GetCount() const
{
    return m_shared ? m_shared->GetCount() : m_list.GetCount();
}

// Works on its own copy of position, so the caller's value stays put; the text that GetNext
// returns is dropped. A null position comes straight back without touching the list.
POSITION CxShareStringList::nextInList(POSITION position) const
{
    if (position)
        m_list.GetNext(position);
    return position;
}

bool CxShareStringList::Repair()
{
    // The in-process form has nothing to repair and answers false, so false alone does not show
    // that a shared list is damaged.
    return m_shared ? m_shared->Repair() : false;
}
