// A fresh album for a test: the module's state, the record store under
// VERDIGO_ROOT and the descriptor with its PC tree. Null when the record
// store cannot be opened. The caller closes the record store at its end.
#pragma once

#include "compat/commonry/AppDB.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/store/SafeNames.h"
#include "modules/Pictora/tests/AlbumTestState.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace pictora::test {

inline std::unique_ptr<CAlbumFunDLLInfo> OpenTestAlbum()
{
    album() = AlbumState{};
    InitAlbumState(album());
    const auto store = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "appdb22";
    if (!GetAppDB()->Init(store.u16string().c_str()))
        return nullptr;
    auto descriptor = std::make_unique<CAlbumFunDLLInfo>(nullptr, TestAlbumState());
    album().descriptor = descriptor.get();
    descriptor->BuildPcTree();
    return descriptor;
}

// A node's data folder.
inline std::filesystem::path NodeData(CFunItemInfo* node)
{
    return ToPath(mediashelf::GetNodeDataPath(album().layout, node));
}

// A new node of that kind under parent, linked, with its folders made.
inline CFunItemInfo* AddNode(CAlbumFunDLLInfo& descriptor, CFunItemInfo* parent, int kind, const std::u16string& name)
{
    CFunItemInfo* node = descriptor.NewFunItemInfo(parent, kind, name.c_str(), nullptr, nullptr, false);
    parent->m_Children.AddTail(node);
    std::filesystem::create_directories(NodeData(node) / "ALBUM.DB");
    return node;
}

} // namespace pictora::test
