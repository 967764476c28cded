// The content providers' files that the music and video modules share: one
// "*.ini" per provider in a folder, its name, address and uid read from the
// module's section, and its sidebar icon pair from the folder its uid names
// beside the file. Any thread.
#pragma once

#include "basaltu_export.h"

#include <filesystem>
#include <string>
#include <vector>

struct ProviderFile
{
    std::u16string name, url, uid;
    // Both set only when the uid is one plain name and both files exist.
    std::filesystem::path image, selectedImage;
};

// One provider file; false when it cannot be read.
BASALTU_EXPORT bool ReadProviderFile(const std::filesystem::path& ini, const char16_t* section, ProviderFile& out);
// The first four "*.ini" files of folder in name order; a missing folder
// gives none.
BASALTU_EXPORT std::vector<std::filesystem::path> ProviderFilesIn(const std::filesystem::path& folder);
