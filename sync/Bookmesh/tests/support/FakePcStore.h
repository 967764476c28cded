// An in-memory PC store for the engine's and the dialogs' tests: entries in
// order by id, each operation countable and able to fail on request.
#pragma once

#include "sync/Bookmesh/engine/PcStore.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace bookmesh::test {

// Entries sit in a vector, so a pointer from find or a reference from add may dangle once another
// entry is added or one is deleted.
class FakePcStore : public PcStore
{
public:
    struct Entry
    {
        std::u16string id;
        CPcFieldArray fields;
    };

    bool Open() override { return !failOpen; }
    void Close() override { ++closed; }
    int GetPcEntryCount() override { return int(entries.size()); }
    // An index past the end and a damaged entry both give an empty id and leave fields alone;
    // GetListedPcEntryId tells them apart, as it still names the damaged one.
    std::u16string GetPcEntry(int index, CPcFieldArray& fields) override
    {
        if (index < 0 || std::size_t(index) >= entries.size() || damaged.contains(entries[std::size_t(index)].id))
            return {};
        fields = entries[std::size_t(index)].fields;
        return entries[std::size_t(index)].id;
    }
    std::u16string GetListedPcEntryId(int index) override
    {
        if (index < 0 || std::size_t(index) >= entries.size())
            return {};
        return entries[std::size_t(index)].id;
    }
    // Unlike GetPcEntry this also honours unreadable, so an entry can be paired by index and then
    // fail when read by id.
    bool ReadPcEntry(std::u16string_view id, CPcFieldArray& fields) override
    {
        if (unreadable.contains(std::u16string(id)) || damaged.contains(std::u16string(id)))
            return false;
        const Entry* entry = find(id);
        if (!entry)
            return false;
        fields = entry->fields;
        return true;
    }
    std::u16string AddPcEntry(const CPcFieldArray& fields, int) override
    {
        if (failAdd)
            return {};
        // The ids run new-a, new-b and so on. The counter does not go back after a delete, so an
        // id is not handed out twice, and a failed add uses none up.
        std::u16string id = u"new-" + std::u16string(1, char16_t(u'a' + nextId++));
        entries.push_back({id, fields});
        return id;
    }
    bool UpdatePcEntry(std::u16string_view id, const CPcFieldArray& fields, int) override
    {
        Entry* entry = find(id);
        if (failUpdate || !entry)
            return false;
        entry->fields = fields;
        // Counts successful updates only; a forced failure or an unknown id returns before this.
        ++updates;
        return true;
    }
    bool DeletePcEntry(std::u16string_view id) override
    {
        if (failDelete)
            return false;
        const auto before = entries.size();
        std::erase_if(entries, [&](const Entry& entry) { return entry.id == id; });
        // Erasing nothing leaves the size as it was, so deleting an unknown id reports failure.
        return entries.size() != before;
    }

    Entry* find(std::u16string_view id)
    {
        const auto it
            = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.id == id; });
        return it == entries.end() ? nullptr : &*it;
    }
    // Does not look for an existing id; with duplicates, find returns the earlier entry.
    Entry& add(std::u16string id, CPcFieldArray fields)
    {
        return entries.emplace_back(Entry{std::move(id), std::move(fields)});
    }

    std::vector<Entry> entries;
    // Fail ReadPcEntry only, as if the entry broke after the pairing.
    std::set<std::u16string> unreadable;
    // Listed, but neither GetPcEntry nor ReadPcEntry can give them.
    std::set<std::u16string> damaged;
    bool failOpen = false;
    bool failAdd = false;
    bool failUpdate = false;
    bool failDelete = false;
    int nextId = 0;
    int updates = 0;
    int closed = 0;
};

} // namespace bookmesh::test
