/*
 * Keeps a flat list of object copies, one per path at most, which directory answers fill and later
 * lookups read; both sides first check that the phone object is still the same.
 */
#include "engine/KnownObjects.h"

#include <algorithm>

namespace engine {

void KnownObjects::complete(ME_FMOBJ& o, CMobileEquipment* phone)
{
    forPhone(phone);
    // A path framed as "\rpath\r" is matched as "path"; a lone "\r" is left as it is.
    if (o.hHandle.size() >= 2 && o.hHandle.front() == u'\r' && o.hHandle.back() == u'\r')
        o.hHandle = o.hHandle.substr(1, o.hHandle.size() - 2);
    const ME_FMOBJ* found = nullptr;
    // A path match with the same name wins; failing that, the first path match is taken.
    for (const auto& known : m_objects)
        if (known.hHandle == o.hHandle && (known.strName == o.strName || !found))
            found = &known;
    if (!found)
        return;
    // These three belong to the caller's object and must outlive the assignment.
    auto data = o.pData;
    auto extra = o.pExtraData;
    auto* parent = o.parent;
    o = *found;
    o.pData = data;
    o.pExtraData = extra;
    o.parent = parent;
}

void KnownObjects::remember(const ME_FMOBJ& folder, CMobileEquipment* phone)
{
    forPhone(phone);
    for (const auto* list : {&folder.folders, &folder.files})
        for (const auto& child : *list) {
            if (!child)
                continue;
            forget(child->hHandle);
            ME_FMOBJ copy = *child;
            copy.folders.clear();
            copy.files.clear();
            copy.pData.reset();
            copy.parent = nullptr;
            m_objects.push_back(std::move(copy));
        }
}

void KnownObjects::forget(const std::u16string& path)
{
    std::erase_if(m_objects, [&](const ME_FMOBJ& o) { return o.hHandle == path; });
}

void KnownObjects::forPhone(CMobileEquipment* phone)
{
    if (phone != m_phone) {
        m_objects.clear();
        m_phone = phone;
    }
}

} // namespace engine
