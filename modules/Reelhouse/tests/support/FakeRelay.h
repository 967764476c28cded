// The host's relay as the video module meets it, serving video and refresh
// records from a scripted phone: folders of videos, failures by operation, a
// phone that vanishes, and a request held until released. A download writes
// the video into a file of the test's root and names it in the reply; an
// upload reads the file the request names. Installs its queue as g_pQueue for
// its life; answers are owned posts to the reply window, as the relay makes them.
#pragma once

#include "modules/MediaShelf/tests/support/MediaRelay.h"
#include "modules/Reelhouse/handset/VideoRecords.h"

#include <vector>

namespace reelhouse::test {

struct PhoneVideoFile
{
    std::uint32_t handle = 0;
    std::u16string name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t flags = 0;
    std::uint32_t permission = 0x7;
    std::uint32_t date = 1765800000;
};

struct PhoneVideoFolder
{
    std::uint32_t handle = 0;
    std::u16string uid;
    std::u16string name;
    std::vector<PhoneVideoFile> videos;
    std::uint32_t flags = 0;
    std::uint32_t permission = 0x7;
};

using VideoRequest = verdigo::test::LoggedRequest;

class FakeRelay : public verdigo::test::FolderRelay<VideoRecords, PhoneVideoFolder, &PhoneVideoFolder::videos>
{
public:
    FakeRelay();
    ~FakeRelay() override;

    PhoneVideoFolder& AddFolder(const std::u16string& uid, const std::u16string& name, std::uint32_t handle);
    PhoneVideoFile& AddVideo(PhoneVideoFolder& folder, const std::u16string& name, std::vector<std::uint8_t> bytes);

private:
    void ServeRecord(CVideoCmdBlk& record) override;

    std::uint32_t m_nextHandle = 0x2000;
    int m_downloads = 0;
};

} // namespace reelhouse::test
