// One library's resources: strings, menus, dialog templates and image
// entries, each keyed by id. Filled once (by generated tables or by hand) and
// then handed to the ResourceChain, which keeps it for the life of the
// process; const lookups may come from any thread after that.
#pragma once

#include "verdigomfc_export.h"

#include "compat/mfc/ResourceTypes.h"

#include <cstddef>
#include <map>
#include <string>

namespace compat {

class VERDIGOMFC_EXPORT ResourceSet
{
public:
    explicit ResourceSet(std::string library);

    // The library's short name ("Sundrix", "Rolodeck").
    const std::string& library() const { return m_library; }

    // Each add refuses an id already present in its kind (false).
    bool addString(ResourceId id, std::u16string text);
    bool addMenu(MenuTemplate menu);
    bool addDialog(DialogTemplate dialog);
    // A key must be new by id (when non-zero) and by name.
    bool addImage(ImageEntry image);

    // The compiled Qt resource data (rcc --binary) behind the image paths;
    // the window layer registers it with Qt. The bytes are not copied.
    void setImageData(const unsigned char* data, std::size_t size);
    const unsigned char* imageData() const { return m_imageData; }
    std::size_t imageDataSize() const { return m_imageDataSize; }

    const std::u16string* findString(ResourceId id) const;
    const MenuTemplate* findMenu(ResourceId id) const;
    const DialogTemplate* findDialog(ResourceId id) const;
    const ImageEntry* findImage(ResourceId id) const;
    const ImageEntry* findImage(std::string_view name) const;

    const std::map<ResourceId, std::u16string>& strings() const { return m_strings; }
    const std::map<ResourceId, MenuTemplate>& menus() const { return m_menus; }
    const std::map<ResourceId, DialogTemplate>& dialogs() const { return m_dialogs; }
    const std::map<std::string, ImageEntry, std::less<>>& images() const { return m_images; }

private:
    std::string m_library;
    std::map<ResourceId, std::u16string> m_strings;
    std::map<ResourceId, MenuTemplate> m_menus;
    std::map<ResourceId, DialogTemplate> m_dialogs;
    // Keyed by name; numeric keys also by id.
    std::map<std::string, ImageEntry, std::less<>> m_images;
    std::map<ResourceId, std::string> m_imageIds;
    const unsigned char* m_imageData = nullptr;
    std::size_t m_imageDataSize = 0;
};

} // namespace compat
