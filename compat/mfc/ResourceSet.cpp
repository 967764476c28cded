/*
 * Stores one library's resources in ordered maps and answers look-ups with pointers into them. The
 * adds insert only under a new key and otherwise return false, keeping the first value. Nothing
 * here locks or erases, and map nodes do not move, so a pointer from a find stays valid while the
 * set lives.
 */
#include "compat/mfc/ResourceSet.h"

#include <utility>

namespace compat {

ResourceSet::ResourceSet(std::string library)
    : m_library(std::move(library))
{ }

bool ResourceSet::addString(ResourceId id, std::u16string text)
{
    return m_strings.emplace(id, std::move(text)).second;
}

bool ResourceSet::addMenu(MenuTemplate menu)
{
    const ResourceId id = menu.id;
    return m_menus.emplace(id, std::move(menu)).second;
}

bool ResourceSet::addDialog(DialogTemplate dialog)
{
    const ResourceId id = dialog.id;
    return m_dialogs.emplace(id, std::move(dialog)).second;
}

bool ResourceSet::addImage(ImageEntry image)
{
    // An image with id 128 and no name is named "128", so either key finds it.
    if (image.name.empty())
        image.name = std::to_string(image.id);
    // Both keys are checked before either map changes, so a refused image leaves no half entry.
    if (m_images.count(image.name) != 0 || (image.id != 0 && m_imageIds.count(image.id) != 0))
        return false;
    if (image.id != 0)
        m_imageIds.emplace(image.id, image.name);
    std::string key = image.name;
    m_images.emplace(std::move(key), std::move(image));
    return true;
}

void ResourceSet::setImageData(const unsigned char* data, std::size_t size)
{
    m_imageData = data;
    // A null pointer forces the size to 0, whatever was passed.
    m_imageDataSize = data ? size : 0;
}

const std::u16string* ResourceSet::findString(ResourceId id) const
{
    const auto it = m_strings.find(id);
    return it == m_strings.end() ? nullptr : &it->second;
}

const MenuTemplate* ResourceSet::findMenu(ResourceId id) const
{
    const auto it = m_menus.find(id);
    return it == m_menus.end() ? nullptr : &it->second;
}

const DialogTemplate* ResourceSet::findDialog(ResourceId id) const
{
    const auto it = m_dialogs.find(id);
    return it == m_dialogs.end() ? nullptr : &it->second;
}

const ImageEntry* ResourceSet::findImage(ResourceId id) const
{
    const auto it = m_imageIds.find(id);
    return it == m_imageIds.end() ? nullptr : findImage(it->second);
}

const ImageEntry* ResourceSet::findImage(std::string_view name) const
{
    const auto it = m_images.find(name);
    return it == m_images.end() ? nullptr : &it->second;
}

} // namespace compat
