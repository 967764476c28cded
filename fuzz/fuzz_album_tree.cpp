// The album and video stores' PROFILE.INI and recent list are files on disk
// that damage or another program may change: every byte sequence, as either
// file, must load without a fault, within the depth and the days the stores
// keep, and never make a node whose folder is more than one name.
#include "modules/MediaShelf/store/ShelfStore.h"

#include "compat/win/Paths.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

class FuzzDescriptor : public CFunDLLInfo
{
public:
    FuzzDescriptor()
        : CFunDLLInfo(nullptr, 0, u"Fuzz", u"Fuzz")
    { }
    CFunItemInfo* NewFunItemInfo(
        CFunItemInfo* parent, int kind, const char16_t*, const char16_t* dir, void*, bool) override
    {
        if (kind != mediashelf::kNodeAlbum && kind != mediashelf::kNodeFolder)
            return nullptr;
        auto* node = new CFunItemInfo(this, parent);
        node->m_nKind = kind;
        node->m_strDir = dir;
        return node;
    }
};

void checkNames(const CFunItemInfo& node)
{
    for (const CFunItemInfo* child : mediashelf::ChildNodes(node)) {
        const std::u16string dir(child->m_strDir);
        if (dir.empty() || dir == u"." || dir == u".." || dir.find(u'/') != std::u16string::npos)
            std::abort();
        checkNames(*child);
    }
}

void writeBytes(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path folder = compat::dataFolder() / "fuzz-album-tree";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    writeBytes(folder / "PROFILE.INI", data, size);
    mediashelf::StoreLayout layout;
    layout.root = folder.u16string();
    FuzzDescriptor descriptor;
    {
        CFunItemInfo root(&descriptor, nullptr);
        std::u16string browseDir;
        mediashelf::LoadProfileTree(layout, descriptor, root, browseDir);
        checkNames(root);
    }

    writeBytes(folder / "LATEST.INI", data, size);
    mediashelf::LatestList latest;
    if (latest.Load((folder / "LATEST.INI").u16string()) && latest.days().size() > mediashelf::LatestList::kMaxDays)
        std::abort();
    return 0;
}
