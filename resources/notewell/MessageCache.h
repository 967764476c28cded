// The reminder and folder texts of the message-text library: every non-empty
// string with an id from 1112 to 2999, copied once at load from the language
// file of the UI language when there is one, else from the library's own
// table, and read-only afterwards, so any thread may look texts up.
#pragma once

#include "compat/mfc/ResourceSet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace notewell {

class MessageCache
{
public:
    static constexpr std::uint32_t kFirstId = 1112;
    static constexpr std::uint32_t kLastId = 2999;

    // Fills the cache from language (may be null) and own. A text the
    // language file lacks is taken from own, so a partial language file
    // never blanks a text.
    void build(const compat::ResourceSet* language, const compat::ResourceSet& own);

    // The text of id, empty when none was cached.
    std::u16string text(std::int64_t id) const;

    // The first string id of a selector type; 0 for types without a block.
    static int baseId(int type);

    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry
    {
        std::uint32_t id;
        std::u16string text;
    };
    std::vector<Entry> m_entries; // ascending ids
};

} // namespace notewell
