// Feeds outside bytes as a package to the media and audio tree readers,
// then copies, walks and packs again what they made. The first byte picks
// the root's class.
#include "datamodel/CAudioAlbum.h"
#include "datamodel/CAudioFile.h"
#include "datamodel/CAudioFolder.h"
#include "datamodel/MediaPageInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<CMediaFile> makeRoot(std::uint8_t kind)
{
    switch (kind % 5) {
    case 0:
        return std::make_unique<CMediaDir>(0);
    case 1:
        return std::make_unique<CAudioFolder>(CAudioFolder::ST_FOLDER, 0);
    case 2:
        return std::make_unique<CAudioAlbum>();
    case 3:
        return std::make_unique<CAudioFile>();
    default:
        return std::make_unique<CMediaFile>(1, 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    // Exact-size copy: a read past the end trips the sanitizer.
    std::vector<unsigned char> bytes(data + 1, data + size);
    CUnpackageBlk reader(bytes.data(), static_cast<DWORD>(bytes.size()));
    std::unique_ptr<CMediaFile> root = makeRoot(data[0]);
    root->UnpackData(CxString(u"P"), reader, false);

    std::unique_ptr<CMediaFile> copy(root->Clone());
    if (!copy)
        std::abort();
    copy->GetFullPathNameW(1, u'/');
    CPackageBlk package;
    copy->PackData(CxString(u"P"), package, false);

    if (auto* dir = dynamic_cast<CMediaDir*>(root.get())) {
        _MediaPageInfo page(1);
        dir->GetLinearSubDirList(page.m_dirList);
        for (POSITION pos = page.m_dirList.GetHeadPosition(); pos;) {
            const auto* sub = static_cast<const CMediaDir*>(page.m_dirList.GetNext(pos));
            sub->GetPath(0);
            if (!dir->IsValidEntry(const_cast<CMediaDir*>(sub)) && sub->IsDir())
                std::abort();
        }
        dir->FindEntry(CxString(u"x"));
        dir->FindEntry(u"x", nullptr, 1);
    }
    return 0;
}
