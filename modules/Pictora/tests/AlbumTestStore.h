// A fresh album for a test: the module's globals, the record store under
// VERDIGO_ROOT and the descriptor with its PC tree. Null when the record
// store cannot be opened. The caller closes the record store at its end.
#pragma once

#include "compat/commonry/AppDB.h"
#include "modules/Pictora/AlbumGlobals.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace pictora::test {

inline std::unique_ptr<CAlbumFunDLLInfo> OpenTestAlbum()
{
    album() = AlbumGlobals{};
    InitAlbumGlobals();
    const auto store = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "appdb22";
    if (!GetAppDB()->Init(store.u16string().c_str()))
        return nullptr;
    auto descriptor = std::make_unique<CAlbumFunDLLInfo>(nullptr);
    album().descriptor = descriptor.get();
    descriptor->BuildPcTree();
    return descriptor;
}

} // namespace pictora::test
