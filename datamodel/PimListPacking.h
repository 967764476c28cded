// The shared body of the account, group and calendar lists: packing as a
// size item plus one prefixed element per index, and unpacking that appends
// owned elements. Internal to Sundrix.
#pragma once

#include "datamodel/RecordItems.h"
#include "sdk/CxPtrList.h"

#include <new>

namespace sundrix::pimlist {

// The list's own key word ("CAccounts", "CGroups") names the size item and
// the element prefixes: "<prefix>.<word>.size", "<prefix>.<word>.items[i]".
inline CxString sizeKey(const char16_t* prefix, const char16_t* word)
{
    CxString key;
    key.Format(u"%s.%s.size", prefix ? prefix : u"", word);
    return key;
}

inline CxString itemPrefix(const char16_t* prefix, const char16_t* word, int index)
{
    CxString key;
    key.Format(u"%s.%s.items[%d]", prefix ? prefix : u"", word, index);
    return key;
}

template<typename T>
void pack(const CxTypedPtrList<T*>& list, const char16_t* prefix, const char16_t* word, CPackageBlk& package)
{
    items::addNumber(package, sizeKey(prefix, word), DWORD(list.GetCount()));
    int index = 0;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const T* element = list.GetNext(pos);
        if (element)
            element->PackData(itemPrefix(prefix, word, index), package);
        ++index;
    }
}

// shortestKey is the member key of an element with the shortest name; every
// packed element carries at least that item, which bounds a lying size.
template<typename T>
void unpack(CxTypedPtrList<T*>& list, const char16_t* prefix, const char16_t* word, const char16_t* shortestKey,
    CUnpackageBlk& package)
{
    DWORD raw = 0;
    if (!items::readNumber(package, sizeKey(prefix, word), raw))
        return;
    const int count = items::boundedCount(
        package, static_cast<LONG>(raw), items::minItemBytes(itemPrefix(prefix, word, 0) + shortestKey));
    for (int i = 0; i < count; ++i) {
        T* element = new (std::nothrow) T;
        if (!element)
            continue;
        if (!list.AddTail(element, 0, true)) {
            delete element;
            continue;
        }
        element->UnpackData(itemPrefix(prefix, word, i), package);
    }
}

} // namespace sundrix::pimlist
