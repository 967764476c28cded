/*
 * Gives an icon or cursor entry one lasting HICON: both loaders find an entry, in the chain or in
 * one library, and a locked map keyed by the entry's address hands out its handle.
 */
#include "compat/mfc/ResourceHandles.h"

#include "compat/mfc/ResourceChain.h"

#include <map>
#include <memory>
#include <mutex>

namespace compat {

namespace {

HICON handleFor(const ImageEntry* image)
{
    if (!image || (image->type != ImageType::Icon && image->type != ImageType::Cursor))
        return nullptr;
    static std::mutex mutex;
    // Never destroyed: handles may be used until the process ends.
    static auto* handles = new std::map<const ImageEntry*, std::unique_ptr<HICON__>>;
    std::lock_guard lock(mutex);
    auto& slot = (*handles)[image];
    if (!slot)
        slot = std::make_unique<HICON__>(HICON__{image});
    return slot.get();
}

} // namespace

HICON loadChainIcon(ResourceId id)
{
    // Goes set by set, since a bitmap under this id in an earlier set must not hide an icon in a
    // later one.
    for (const ResourceSet* set : ResourceChain::process().searchOrder()) {
        const ImageEntry* image = set->findImage(id);
        if (image && (image->type == ImageType::Icon || image->type == ImageType::Cursor))
            return handleFor(image);
    }
    return nullptr;
}

HICON loadLibraryIcon(const ResourceSet* resources, ResourceId id)
{
    return resources ? handleFor(resources->findImage(id)) : nullptr;
}

} // namespace compat
