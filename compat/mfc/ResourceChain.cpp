/*
 * Keeps the process's resource sets in one list ordered by role, and answers each lookup with the
 * first set that has the item. A shared mutex guards the list: lookups take it shared, changes
 * take it exclusively. Listeners are copied under the lock and called after it is released, so
 * they may use the chain themselves.
 */
#include "compat/mfc/ResourceChain.h"

#include <algorithm>
#include <utility>

namespace compat {

namespace {

// Lower ranks are searched first, so a language set overrides the program, and the program
// overrides extensions.
int rank(ResourceRole role)
{
    switch (role) {
    case ResourceRole::Language:
        return 0;
    case ResourceRole::Program:
        return 1;
    case ResourceRole::Extension:
        return 2;
    }
    return 2;
}

} // namespace

ResourceChain& ResourceChain::process()
{
    // Never destroyed: libraries look resources up until the process ends.
    static ResourceChain* chain = new ResourceChain;
    return *chain;
}

const ResourceSet* ResourceChain::add(std::unique_ptr<ResourceSet> set, ResourceRole role)
{
    if (!set)
        return nullptr;
    const ResourceSet* added = set.get();
    std::vector<std::function<void(const ResourceSet&)>> listeners;
    {
        std::unique_lock lock(m_mutex);
        for (const Entry& e : m_entries) {
            // A name can be attached once at a time; the rejected set is destroyed on return. A
            // removed set no longer counts, so its name can be added again.
            if (e.set->library() == set->library())
                return nullptr;
        }
        // Stable by role, so extension libraries keep their load order.
        const auto at = std::find_if(
            m_entries.begin(), m_entries.end(), [&](const Entry& e) { return rank(e.role) > rank(role); });
        // Inserting before the first higher rank puts the set after its equals: with a program and
        // extension A present, a language set goes to the front and extension B to the end.
        m_entries.insert(at, Entry{std::move(set), role});
        listeners = m_listeners;
    }
    for (const auto& listener : listeners)
        listener(*added);
    return added;
}

bool ResourceChain::remove(const ResourceSet* set)
{
    std::vector<std::function<void(const ResourceSet&)>> listeners;
    {
        std::unique_lock lock(m_mutex);
        const auto at
            = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.set.get() == set; });
        if (at == m_entries.end())
            return false;
        // Kept rather than destroyed, so the listeners below and pointers from earlier lookups can
        // still read the set.
        m_removed.push_back(std::move(at->set));
        m_entries.erase(at);
        listeners = m_removeListeners;
    }
    for (const auto& listener : listeners)
        listener(*set);
    return true;
}

const ResourceSet* ResourceChain::find(std::string_view library) const
{
    std::shared_lock lock(m_mutex);
    for (const Entry& e : m_entries) {
        if (e.set->library() == library)
            return e.set.get();
    }
    return nullptr;
}

std::vector<const ResourceSet*> ResourceChain::searchOrder() const
{
    std::shared_lock lock(m_mutex);
    std::vector<const ResourceSet*> sets;
    for (const Entry& e : m_entries)
        sets.push_back(e.set.get());
    return sets;
}

// The lock ends with the return, but the pointer handed out stays usable because removed sets are
// kept alive. The callback runs under the lock and must not call back into the chain.
template<typename Find>
auto ResourceChain::search(Find find) const -> decltype(find(std::declval<const ResourceSet&>()))
{
    std::shared_lock lock(m_mutex);
    for (const Entry& e : m_entries) {
        if (const auto* found = find(*e.set))
            return found;
    }
    return nullptr;
}

const std::u16string* ResourceChain::findString(ResourceId id) const
{
    return search([id](const ResourceSet& s) { return s.findString(id); });
}

std::u16string ResourceChain::loadString(ResourceId id) const
{
    const std::u16string* text = findString(id);
    return text ? *text : std::u16string();
}

const MenuTemplate* ResourceChain::findMenu(ResourceId id) const
{
    return search([id](const ResourceSet& s) { return s.findMenu(id); });
}

const DialogTemplate* ResourceChain::findDialog(ResourceId id) const
{
    return search([id](const ResourceSet& s) { return s.findDialog(id); });
}

const ImageEntry* ResourceChain::findImage(ResourceId id) const
{
    return search([id](const ResourceSet& s) { return s.findImage(id); });
}

const ImageEntry* ResourceChain::findImage(std::string_view name) const
{
    return search([name](const ResourceSet& s) { return s.findImage(name); });
}

std::vector<StringConflict> ResourceChain::stringConflicts() const
{
    std::shared_lock lock(m_mutex);
    std::vector<StringConflict> conflicts;
    // First text seen for each id, with the library that gave it.
    std::map<ResourceId, std::pair<const ResourceSet*, const std::u16string*>> seen;
    for (const Entry& e : m_entries) {
        // Language sets are meant to differ from the texts they override, so they are not
        // compared.
        if (e.role == ResourceRole::Language)
            continue;
        for (const auto& [id, text] : e.set->strings()) {
            const auto [it, fresh] = seen.emplace(id, std::make_pair(e.set.get(), &text));
            // Texts are compared with the first one seen, not with each other. If the program has
            // "Open" and extensions A and B both have "Load", that gives two conflicts, each
            // against the program.
            if (!fresh && *it->second.second != text)
                conflicts.push_back({id, it->second.first->library(), *it->second.second, e.set->library(), text});
        }
    }
    // Being stable, the sort keeps chain order among conflicts of the same id.
    std::stable_sort(conflicts.begin(), conflicts.end(),
        [](const StringConflict& a, const StringConflict& b) { return a.id < b.id; });
    return conflicts;
}

void ResourceChain::onAdd(std::function<void(const ResourceSet&)> listener)
{
    if (!listener)
        return;
    std::vector<const ResourceSet*> sets;
    {
        std::unique_lock lock(m_mutex);
        // Registering and taking the snapshot under one lock means a set added concurrently is
        // reported either here or by add, not by both and not missed.
        m_listeners.push_back(listener);
        for (const Entry& e : m_entries)
            sets.push_back(e.set.get());
    }
    for (const ResourceSet* set : sets)
        listener(*set);
}

void ResourceChain::onRemove(std::function<void(const ResourceSet&)> listener)
{
    if (!listener)
        return;
    // Unlike onAdd, nothing is replayed: sets removed earlier are not reported.
    std::unique_lock lock(m_mutex);
    m_removeListeners.push_back(std::move(listener));
}

} // namespace compat
