// The process's resource chain: every loaded library registers its
// ResourceSet, and look-ups by id search the language sets first, then the
// program's own, then extension libraries in load order. Sets are kept for
// the life of the process, also after remove, so returned pointers stay
// valid. Any thread.
#pragma once

#include "verdigomfc_export.h"

#include "compat/mfc/ResourceSet.h"

#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <vector>

namespace compat {

enum class ResourceRole { Language, Program, Extension };

// One string id that two libraries of one program give different texts.
struct StringConflict
{
    ResourceId id = 0;
    std::string firstLibrary;
    std::u16string firstText;
    std::string secondLibrary;
    std::u16string secondText;
};

class VERDIGOMFC_EXPORT ResourceChain
{
public:
    ResourceChain() = default;
    ResourceChain(const ResourceChain&) = delete;
    ResourceChain& operator=(const ResourceChain&) = delete;

    // The chain of this process.
    static ResourceChain& process();

    // Adds a set; nullptr when a set of that library is already there.
    const ResourceSet* add(std::unique_ptr<ResourceSet> set, ResourceRole role);
    // Takes the set out of the search order and tells the remove listeners
    // (the window layer drops its pictures from Qt). False when the set is
    // not in the chain.
    bool remove(const ResourceSet* set);
    // The set of one library (LoadString on a given module), or nullptr.
    const ResourceSet* find(std::string_view library) const;
    // The sets in search order.
    std::vector<const ResourceSet*> searchOrder() const;

    const std::u16string* findString(ResourceId id) const;
    // The text, or empty when no library has it.
    std::u16string loadString(ResourceId id) const;
    const MenuTemplate* findMenu(ResourceId id) const;
    const DialogTemplate* findDialog(ResourceId id) const;
    const ImageEntry* findImage(ResourceId id) const;
    const ImageEntry* findImage(std::string_view name) const;

    // Ids that two non-language sets give different texts, in id order.
    std::vector<StringConflict> stringConflicts() const;

    // Called for every set already added and for each one added later, on
    // the adding thread (the window layer registers image data with Qt).
    void onAdd(std::function<void(const ResourceSet&)> listener);
    // Called for each set removed later, on the removing thread.
    void onRemove(std::function<void(const ResourceSet&)> listener);

private:
    struct Entry
    {
        std::unique_ptr<ResourceSet> set;
        ResourceRole role;
    };

    template<typename Find>
    auto search(Find find) const -> decltype(find(std::declval<const ResourceSet&>()));

    mutable std::shared_mutex m_mutex;
    std::vector<Entry> m_entries; // in order of adding
    std::vector<std::unique_ptr<ResourceSet>> m_removed; // kept for pointers handed out before
    std::vector<std::function<void(const ResourceSet&)>> m_listeners;
    std::vector<std::function<void(const ResourceSet&)>> m_removeListeners;
};

} // namespace compat
