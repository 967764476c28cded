// Reads one library's resource sources (strings.tsv, menus.txt, dialogs.txt,
// images.txt in its res/ folder) into a ResourceSet, checking ids, syntax and
// pictures. Every fault is collected as "file:line: message"; one object per
// library, one thread.
#pragma once

#include "compat/mfc/ResourceSet.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vxrc {

// A name given to an id where the id stands: "<name>=<id>". scope says
// which id space it names: "string", "menu", "command", "dialog" or
// "control <dialog id>".
struct NamedId
{
    std::string name;
    long id = 0;
    std::string scope;
};

struct ImageSource
{
    std::string key;
    std::filesystem::path file; // the picture on disk
    std::string alias; // its name inside the library's Qt resources
};

class SourceReader
{
public:
    // Pictures named in images.txt are looked for in imageFolder (the res
    // folder when empty).
    SourceReader(std::string library, std::filesystem::path resFolder, std::filesystem::path imageFolder = {});

    // Reads whichever of the four files exist; false when any fault was found.
    bool read();

    const std::vector<std::string>& errors() const { return m_errors; }
    const compat::ResourceSet& set() const { return m_set; }
    const std::vector<ImageSource>& images() const { return m_images; }
    // Every named id, once each, in the order first met.
    const std::vector<NamedId>& names() const { return m_names; }
    // Every file read, for the build's dependency list.
    const std::vector<std::filesystem::path>& inputs() const { return m_inputs; }

    // The resource path under which a picture alias is found.
    static std::string resourcePath(const std::string& library, const std::string& alias);

private:
    void readStrings(const std::filesystem::path& file);
    void readMenus(const std::filesystem::path& file);
    void readDialogs(const std::filesystem::path& file);
    void readImages(const std::filesystem::path& file);
    void fail(const std::filesystem::path& file, int line, const std::string& message);
    // An id token, bare or "<name>=<id>"; the name is noted for scope. Empty
    // when the number is out of [min, max] or the name is no identifier
    // (fault set), or when the name says another id than before or the id
    // already has another name in its scope (fault noted).
    std::optional<long> parseId(const std::string& token, long min, long max, const std::string& scope,
        const std::filesystem::path& file, int line);

    std::string m_library;
    std::filesystem::path m_resFolder;
    std::filesystem::path m_imageFolder;
    compat::ResourceSet m_set;
    std::vector<ImageSource> m_images;
    std::vector<NamedId> m_names;
    std::vector<std::filesystem::path> m_inputs;
    std::vector<std::string> m_errors;
};

} // namespace vxrc
