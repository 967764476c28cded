// The host's relay as the video module meets it, serving video and refresh
// records from a scripted phone: folders of videos, failures by operation, a
// phone that vanishes, and a request held until released. A download writes
// the video into a file of the test's root and names it in the reply; an
// upload reads the file the request names. Installs its queue as g_pQueue for
// its life; answers are owned posts to the reply window, as the relay makes them.
#pragma once

#include "modules/Reelhouse/handset/VideoRecords.h"
#include "sdk/tests/support/gui/QueueRelay.h"

#include <filesystem>
#include <map>
#include <utility>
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
};

struct VideoRequest
{
    DWORD kind = 0;
    int operation = 0;
    int index = 0;
    std::uint32_t handle = 0;
    std::u16string name;
    int operType = 0;
};

class VideoRelay : public verdigo::test::QueueRelay
{
public:
    VideoRelay();
    ~VideoRelay() override;

    // The phone, changed only before requests come or under a hold.
    std::vector<PhoneVideoFolder> folders;
    bool absent = false;
    // The nth (1-based; 0 every) request of an operation fails with error.
    void FailOn(int operation, int nth, int error);

    std::vector<VideoRequest> Requests() const;
    std::vector<int> Operations() const;
    PhoneVideoFolder& AddFolder(const std::u16string& uid, const std::u16string& name, std::uint32_t handle);
    PhoneVideoFile& AddVideo(PhoneVideoFolder& folder, const std::u16string& name, std::vector<std::uint8_t> bytes);

private:
    void Serve(void* raw) override;
    void Discard(void* raw) override;
    void ServeVideo(CVideoCmdBlk& record);
    bool Failing(int operation);

    std::vector<VideoRequest> m_log;
    std::map<int, std::pair<int, int>> m_failures;
    std::map<int, int> m_seen;
    std::uint32_t m_nextHandle = 0x2000;
    int m_downloads = 0;
    // What a listing lists (1 folders, 2 the current folder's videos), and
    // the current folder.
    int m_listMode = 0;
    std::size_t m_current = 0;
};

} // namespace reelhouse::test
