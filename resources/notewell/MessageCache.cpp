/*
 * Builds a table of texts in ascending id order and answers lookups by binary search. The
 * ascending walk in build is what makes the search in text valid, so entries must not be added in
 * another order. A rebuild replaces the earlier contents.
 */
#include "resources/notewell/MessageCache.h"

#include <algorithm>

namespace notewell {

void MessageCache::build(const compat::ResourceSet* language, const compat::ResourceSet& own)
{
    m_entries.clear();
    for (std::uint32_t id = kFirstId; id <= kLastId; ++id) {
        const std::u16string* text = language ? language->findString(id) : nullptr;
        if (!text || text->empty())
            text = own.findString(id);
        if (text && !text->empty())
            m_entries.push_back({id, *text});
    }
}

std::u16string MessageCache::text(std::int64_t id) const
{
    // The comparison is made in signed 64 bits, so -1 sorts before every entry; the search then
    // stops at the first one, whose id differs, and the result is empty.
    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), id,
        [](const Entry& entry, std::int64_t wanted) { return entry.id < wanted; });
    if (found == m_entries.end() || found->id != id)
        return {};
    return found->text;
}

int MessageCache::baseId(int type)
{
    switch (type) {
    case 0:
        return 1300; // connection and operation reminders
    case 4:
        return 1900; // multimedia-message upload notes
    case 5:
        return 1500; // picture folders
    case 6:
        return 1700; // sound folders
    case 7:
        return 2100; // video folders
    case 8:
    case 9:
        return 2300; // general phone folders
    default:
        return 0;
    }
}

} // namespace notewell
