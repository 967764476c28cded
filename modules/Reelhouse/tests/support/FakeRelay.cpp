/*
 * Plays the phone's side of video requests from folders held in memory. The base class gets each
 * record first, and only what it leaves unserved reaches the switch, which handles download and
 * upload. Videos are found by handle, and the record itself is filled in before it is answered, so
 * the reply carries the results.
 */
#include "modules/Reelhouse/tests/support/FakeRelay.h"

#include "compat/win/TextCodec.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace reelhouse::test {

FakeRelay::FakeRelay()
{
    Start();
}

FakeRelay::~FakeRelay()
{
    // Stopped while the counters and the ServeRecord override still exist; a fixture may have
    // called Stop already, so this can be the second call.
    Stop();
}

PhoneVideoFolder& FakeRelay::AddFolder(const std::u16string& uid, const std::u16string& name, std::uint32_t handle)
{
    folders.push_back({handle, uid, name, {}, 0});
    // The reference points into the vector: another AddFolder may move the folders and leave it
    // dangling.
    return folders.back();
}

PhoneVideoFile& FakeRelay::AddVideo(
    PhoneVideoFolder& folder, const std::u16string& name, std::vector<std::uint8_t> bytes)
{
    folder.videos.push_back({m_nextHandle++, name, std::move(bytes), 0});
    return folder.videos.back();
}

void FakeRelay::ServeRecord(CVideoCmdBlk& r)
{
    if (ServeFolders(r, 12))
        return;
    const auto answer = [&r](int result, int error) { Answer(r, result, error); };
    switch (r.m_nCmd) {
    case 5: {
        auto [folder, i] = FindItem(r.m_video.hHandle);
        if (!folder)
            return answer(0, 53);
        const PhoneVideoFile& video = folder->videos[i];
        // The engine hands a downloaded video over as a file.
        const char* root = std::getenv("VERDIGO_ROOT");
        // The counter rises before use, so the first download is download1.tmp and a later one
        // never overwrites it.
        const auto file
            = std::filesystem::path(root ? root : ".") / ("download" + std::to_string(++m_downloads) + ".tmp");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(video.bytes.data()), static_cast<std::streamsize>(video.bytes.size()));
        r.m_video.szFullPathName = file.u16string();
        r.m_video.szName = video.name;
        r.m_video.nFileSize = static_cast<std::uint32_t>(video.bytes.size());
        return answer(1, 0);
    }
    case 7: {
        if (folders.empty())
            return answer(0, 53);
        PhoneVideoFolder& target = TargetFolder();
        if (r.m_video.szFullPathName.empty()) {
            // An empty item: the phone clears its first video.
            if (!target.videos.empty())
                target.videos.front().bytes.clear();
            return answer(1, 0);
        }
        std::ifstream in(std::filesystem::path(r.m_video.szFullPathName), std::ios::binary);
        if (!in)
            return answer(0, 53);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto [folder, i] = FindItem(r.m_video.hHandle);
        // Without both a known handle and the replace flag, the upload becomes a new video, even
        // beside one of the same name.
        if (folder && ReplaceFlag(r)) {
            folder->videos[i].bytes = std::move(bytes);
            return answer(1, 0);
        }
        r.m_video.hHandle = AddVideo(target, r.m_video.szName, std::move(bytes)).handle;
        return answer(1, 0);
    }
    default:
        return answer(0, 50);
    }
}

} // namespace reelhouse::test
