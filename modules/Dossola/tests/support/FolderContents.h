// A PC folder's files and their bytes, by path below it ("/" separators),
// for comparing the trees a sync leaves. Tests only.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace dossola::test {

using FolderContents = std::map<std::string, std::string>;

inline FolderContents ReadFolderContents(const std::filesystem::path& folder)
{
    FolderContents tree;
    if (!std::filesystem::exists(folder))
        return tree;
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file())
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        tree[it->path().lexically_relative(folder).generic_string()]
            = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return tree;
}

} // namespace dossola::test
