/*
 * Keeps the objects of a message in one ordered list and works on them by walking it from the
 * head. Objects enter through AddItem, through cloning when a content is copied, or through
 * UnpackData, which creates an empty object from its stored type number and lets it read its own
 * fields. DecodeInfoElement stands apart: it touches no list and returns a new object that the
 * caller can pass to AddItem. Text objects get special treatment in AddItem, RemoveChar,
 * IsEnhancedContent and GetFullText.
 */
#include "datamodel/CSmContent.h"

#include "datamodel/CSmAnimation.h"
#include "datamodel/CSmPicture.h"
#include "datamodel/CSmSound.h"
#include "datamodel/CSmTextFormat.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

// Every object of a package needs at least its ClassID item: 4 bytes of
// item length, a name of some units with its NUL, 4 bytes of data length
// and 4 of data. A count above this cannot be true.
constexpr DWORD kSmallestObjectEntry = 16;

// The type numbers come from a package, so an unknown one must give null, which UnpackData skips.
// Both sound types build the same class. Null also means that memory ran out.
CSmMedia* makeObject(int type)
{
    switch (type) {
    case SMOBJ_TEXT:
        return new (std::nothrow) CSmText();
    case SMOBJ_TEXT_FORMAT:
        return new (std::nothrow) CSmTextFormat();
    case SMOBJ_PREDEF_SOUND:
    case SMOBJ_USER_SOUND:
        return new (std::nothrow) CSmSound();
    case SMOBJ_PICTURE:
        return new (std::nothrow) CSmPicture();
    case SMOBJ_ANIMATION:
        return new (std::nothrow) CSmAnimation();
    default:
        return nullptr;
    }
}

} // namespace

CSmContent::CSmContent() = default;

CSmContent::CSmContent(const CSmContent& other)
{
    copyFrom(other);
}

CSmContent& CSmContent::operator=(const CSmContent& other)
{
    if (this != &other) {
        // copyFrom appends to what is there, so the list has to be emptied first. Without the
        // self-assignment test this would empty the source as well.
        Reset();
        copyFrom(other);
    }
    return *this;
}

CSmContent::~CSmContent()
{
    Reset();
}

void CSmContent::copyFrom(const CSmContent& other)
{
    for (POSITION pos = other.m_items.GetHeadPosition(); pos;) {
        // An object that cannot be cloned is left out, so a copy may hold fewer objects than its
        // source.
        CSmMedia* clone = other.m_items.GetNext(pos)->Clone();
        if (clone)
            m_items.AddTail(clone, 0, true);
    }
}

void CSmContent::Reset()
{
    m_items.RemoveAll();
}

int CSmContent::GetItemCount(ESmObjType type) const
{
    int n = 0;
    for (POSITION pos = m_items.GetHeadPosition(); pos;) {
        if (m_items.GetNext(pos)->GetType() == type)
            ++n;
    }
    return n;
}

CSmMedia* CSmContent::GetItem(int index) const
{
    // The list picks a random element for a negative index; a content never does.
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    return m_items.GetItem(index);
}

CSmMedia* CSmContent::GetItem(ESmObjType type, int n) const
{
    for (POSITION pos = m_items.GetHeadPosition(); pos;) {
        CSmMedia* item = m_items.GetNext(pos);
        // The type is tested first, so n goes down only on matching objects: with texts at places
        // 0 and 2, n = 1 skips the first and returns the one at place 2.
        if (item->GetType() == type && n-- == 0)
            return item;
    }
    return nullptr;
}

int CSmContent::AddItem(CSmMedia* object, bool clone, bool setPosition)
{
    // A refused object gives the same kind of result as a stored one, and 0 stands for both an
    // empty list and a single object. To learn whether something was added, compare GetItemCount
    // before and after.
    const auto lastIndex = [this] { return GetItemCount() > 0 ? GetItemCount() - 1 : 0; };
    if (!object)
        return lastIndex();
    if (object->GetType() == SMOBJ_TEXT && static_cast<CSmText*>(object)->GetLength() == 0)
        return lastIndex();
    CSmMedia* stored = clone ? object->Clone() : object;
    if (!stored)
        return lastIndex();
    // The position is taken before the object joins the list, so its own length does not count:
    // after objects using 5 and 1 positions it is 6.
    if (setPosition)
        object->SetPosition(GetLastInsPos());
    m_items.AddTail(stored, 0, true);
    return lastIndex();
}

bool CSmContent::DelItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    m_items.RemoveItem(index);
    return true;
}

int CSmContent::RemoveChar(char ch)
{
    int removed = 0;
    for (POSITION pos = m_items.GetHeadPosition(); pos;) {
        CSmMedia* item = m_items.GetNext(pos);
        // Going through unsigned char keeps characters above 0x7F in range: where char is signed,
        // 0xE9 would otherwise widen to 0xFFE9 and match nothing intended.
        if (item->GetType() == SMOBJ_TEXT)
            removed += static_cast<CSmText*>(item)->Remove(static_cast<char16_t>(static_cast<unsigned char>(ch)));
    }
    return removed;
}

bool CSmContent::IsEnhancedContent() const
{
    for (POSITION pos = m_items.GetHeadPosition(); pos;) {
        if (m_items.GetNext(pos)->GetType() != SMOBJ_TEXT)
            return true;
    }
    return false;
}

bool CSmContent::GetFullText(CSmText* out) const
{
    if (!out)
        return false;
    std::u16string full;
    bool any = false;
    for (POSITION pos = m_items.GetHeadPosition(); pos;) {
        CSmMedia* item = m_items.GetNext(pos);
        if (item->GetType() == SMOBJ_TEXT) {
            full += static_cast<CSmText*>(item)->GetText();
            any = true;
        }
    }
    // The text is fully collected before out is touched, so out may even be one of this content's
    // own texts. It is overwritten even when there was no text object and the result is false.
    out->Reset();
    out->SetData(full.c_str());
    return any;
}

int CSmContent::GetLastInsPos() const
{
    int sum = 0;
    for (POSITION pos = m_items.GetHeadPosition(); pos;)
        sum += m_items.GetNext(pos)->GetUsedPosition();
    return sum;
}

bool CSmContent::PackData(CxString prefix, CPackageBlk& package) const
{
    bool ok = package.Add(sundrix::packageKey(prefix, u".ObjCount"), GetItemCount());
    int i = 0;
    for (POSITION pos = m_items.GetHeadPosition(); pos; ++i) {
        const CSmMedia* item = m_items.GetNext(pos);
        const CxString itemPrefix = sundrix::packageIndexKey(prefix, i);
        // The call stands before "&& ok" so that the remaining items are still written after a
        // failure, which only the result reports. UnpackData looks for the same prefix, index and
        // key names, so both must change together.
        ok = package.Add(sundrix::packageKey(itemPrefix, u".ClassID"), static_cast<int>(item->GetType())) && ok;
        ok = item->PackData(itemPrefix, package) && ok;
    }
    return ok;
}

bool CSmContent::UnpackData(CxString prefix, CUnpackageBlk& package)
{
    Reset();
    int count = 0;
    sundrix::readPackageInt(package, sundrix::packageKey(prefix, u".ObjCount"), count);
    // A damaged count would have us look up billions of absent entries.
    const auto plausible
        = static_cast<int>(std::min<DWORD>(package.GetPackageSize() / kSmallestObjectEntry, 0x7FFFFFFF));
    // A package of 160 bytes allows at most 10 objects. A negative count passes this test but runs
    // the loop below zero times.
    if (count > plausible)
        count = plausible;
    for (int i = 0; i < count; ++i) {
        const CxString itemPrefix = sundrix::packageIndexKey(prefix, i);
        int type = -1;
        // An entry without a type, or with an unknown one, is skipped by itself; the entries after
        // it are still read under their own index.
        if (!sundrix::readPackageInt(package, sundrix::packageKey(itemPrefix, u".ClassID"), type))
            continue;
        CSmMedia* item = makeObject(type);
        if (!item)
            continue;
        item->UnpackData(itemPrefix, package);
        m_items.AddTail(item, 0, true);
    }
    return true;
}

CSmMedia* CSmContent::DecodeInfoElement(const unsigned char*& cursor, const unsigned char* end)
{
    if (!cursor || !end || cursor >= end)
        return nullptr;
    // The first test guards the read of cursor[1] in the second. An element takes its identifier,
    // its length byte and that many bytes more, so a length of 2 needs 4 bytes.
    if (end - cursor < 2 || end - cursor < 2 + cursor[1]) {
        cursor = end;
        return nullptr;
    }
    const unsigned char* next = cursor + 2 + cursor[1];
    // The decoder moves this copy and not the caller's cursor, so a decoder that refuses the
    // element, or stops early, cannot upset the walk.
    const unsigned char* at = cursor;
    CSmMedia* object = nullptr;
    switch (cursor[0]) {
    case 0x0A:
        object = CSmTextFormat::_IeDecoder(at);
        break;
    case 0x0C:
    case 0x0B:
        object = CSmSound::_IeDecoder(at);
        break;
    case 0x12:
    case 0x11:
    case 0x10:
        object = CSmPicture::_IeDecoder(at);
        break;
    case 0x0D:
        object = CSmAnimation::_IeDecoder(at);
        break;
    default: // 0x0E and 0x0F (large and small animations) make no object
        break;
    }
    // The step comes from the length byte alone, so a caller can loop until cursor reaches end. A
    // null result does not mean the header is finished.
    cursor = next;
    return object;
}
