/*
 * Answers video records from an in-memory phone that keeps two pieces of state between requests:
 * what a listing lists and which folder is current. A client sets the list mode, then asks for
 * entries by index until it gets an error; to list videos it must first choose a folder by handle.
 * Download, replace and delete search every folder by handle, so they don't depend on that choice,
 * while a new upload goes into the current folder.
 */
#include "modules/Reelhouse/tests/support/VideoRelay.h"

#include "compat/win/TextCodec.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace reelhouse::test {

VideoRelay::VideoRelay()
{
    Start();
}

VideoRelay::~VideoRelay()
{
    // Stopping in this destructor, not a base one, keeps the members that ServeRecord uses alive
    // until Stop returns.
    Stop();
}

PhoneVideoFolder& VideoRelay::AddFolder(const std::u16string& uid, const std::u16string& name, std::uint32_t handle)
{
    folders.push_back({handle, uid, name, {}, 0});
    return folders.back();
}

PhoneVideoFile& VideoRelay::AddVideo(
    PhoneVideoFolder& folder, const std::u16string& name, std::vector<std::uint8_t> bytes)
{
    // Handles count up from 0x2000 and are not reused after a delete, so an old handle can't come
    // to mean a newer video. Permission and date keep their defaults.
    folder.videos.push_back({m_nextHandle++, name, std::move(bytes), 0});
    return folder.videos.back();
}

void VideoRelay::ServeRecord(CVideoCmdBlk& r)
{
    // The lambda returns nothing, so "return answer(...)" replies and leaves the function in one
    // statement.
    const auto answer = [&r](int result, int error) { Answer(r, result, error); };
    // The first match wins, and a null folder means no match. The pointer and index hold only
    // until the vectors change.
    auto find = [this](std::uint32_t handle) -> std::pair<PhoneVideoFolder*, std::size_t> {
        for (auto& folder : folders)
            for (std::size_t i = 0; i < folder.videos.size(); ++i)
                if (folder.videos[i].handle == handle)
                    return {&folder, i};
        return {nullptr, 0};
    };
    switch (r.m_nCmd) {
    case 1:
        m_listMode = r.m_nOperType;
        return answer(1, 0);
    case 2:
        return answer(1, 0);
    case 3:
    case 4: {
        // Both commands read the index from the record, so no cursor is kept: with two folders, 0
        // and 1 succeed and 2 gets error 51. A negative index turns huge in the cast and fails the
        // same check.
        const auto index = static_cast<std::size_t>(r.m_nIndex);
        if (m_listMode == 1) {
            if (index >= folders.size())
                return answer(0, 51);
            const PhoneVideoFolder& folder = folders[index];
            r.m_video.hHandle = folder.handle;
            r.m_video.szName = folder.name;
            r.m_video.szUid = folder.uid;
            r.m_video.dwPermission = 0x7;
            r.m_video.dwFlags = folder.flags;
            return answer(1, 0);
        }
        if (m_current >= folders.size() || index >= folders[m_current].videos.size())
            return answer(0, 51);
        const PhoneVideoFile& video = folders[m_current].videos[index];
        r.m_video.hHandle = video.handle;
        r.m_video.szName = video.name;
        r.m_video.nFileSize = static_cast<std::uint32_t>(video.bytes.size());
        r.m_video.dwPermission = video.permission;
        r.m_video.tDate = video.date;
        r.m_video.dwFlags = video.flags;
        return answer(1, 0);
    }
    case 12:
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (folders[i].handle == r.m_video.hHandle) {
                // Kept as an index, not a pointer, so it survives growth of the folder vector. An
                // unknown handle leaves the earlier choice in place.
                m_current = i;
                return answer(1, 0);
            }
        }
        return answer(0, 53);
    case 5: {
        auto [folder, i] = find(r.m_video.hHandle);
        if (!folder)
            return answer(0, 53);
        const PhoneVideoFile& video = folder->videos[i];
        // The engine hands a downloaded video over as a file.
        const char* root = std::getenv("VERDIGO_ROOT");
        const auto file
            = std::filesystem::path(root ? root : ".") / ("download" + std::to_string(++m_downloads) + ".tmp");
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the reply names it.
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
        if (r.m_video.szFullPathName.empty()) {
            // An empty item: the phone clears its first video.
            PhoneVideoFolder& target = folders[m_current < folders.size() ? m_current : 0];
            if (!target.videos.empty())
                target.videos.front().bytes.clear();
            return answer(1, 0);
        }
        std::ifstream in(std::filesystem::path(r.m_video.szFullPathName), std::ios::binary);
        if (!in)
            return answer(0, 53);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // With no valid choice the first folder takes the upload; the check for empty folders
        // above makes index 0 valid.
        PhoneVideoFolder& target = folders[m_current < folders.size() ? m_current : 0];
        auto [folder, i] = find(r.m_video.hHandle);
        if (folder && ReplaceFlag(r)) {
            folder->videos[i].bytes = std::move(bytes);
            return answer(1, 0);
        }
        r.m_video.hHandle = AddVideo(target, r.m_video.szName, std::move(bytes)).handle;
        return answer(1, 0);
    }
    case 8: {
        auto [folder, i] = find(r.m_video.hHandle);
        if (!folder)
            return answer(0, 53);
        // Later videos move down one index but keep their handles: after deleting index 1 of
        // three, the third is listed at 1.
        folder->videos.erase(folder->videos.begin() + static_cast<std::ptrdiff_t>(i));
        return answer(1, 0);
    }
    default:
        return answer(0, 50);
    }
}

} // namespace reelhouse::test
