// The host's relay as the album module meets it, serving picture and
// refresh records from a scripted phone: folders of pictures, failures by
// operation, a phone that vanishes, and a request held until released.
// Installs its queue as g_pQueue for its life; answers are owned posts to
// the reply window, as the relay makes them.
#pragma once

#include "modules/Pictora/handset/LogoRecords.h"
#include "sdk/CxMsgQueue.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace pictora::test {

struct PhonePicture
{
    std::uint32_t handle = 0;
    std::u16string name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t flags = 0;
    std::uint32_t permission = 7;
    std::uint32_t date = 0xFFFFFFFFu;
};

struct PhoneFolder
{
    std::uint32_t handle = 0;
    std::u16string uid;
    std::u16string name;
    std::uint32_t permission = 3;
    std::uint32_t flags = 0;
    std::vector<PhonePicture> pictures;
};

struct LoggedRequest
{
    DWORD kind = 0;
    int operation = 0;
    int operType = 0;
    int index = 0;
    std::uint32_t handle = 0;
    std::u16string name;
    bool answered = false;
};

class PictureRelay
{
public:
    PictureRelay();
    ~PictureRelay();
    PictureRelay(const PictureRelay&) = delete;
    PictureRelay& operator=(const PictureRelay&) = delete;

    // Serves what is queued, then stops.
    void Stop();

    // The phone, changed only before requests come or under a hold.
    std::vector<PhoneFolder> folders;
    bool absent = false;
    // The nth (1-based; 0 every) request of an operation fails with error.
    void FailOn(int operation, int nth, int error);
    void HoldAt(int operation, int nth);
    bool Holding() const;
    void Release();

    std::vector<LoggedRequest> Requests() const;
    std::vector<int> Operations() const;
    PhoneFolder& AddFolder(const std::u16string& uid, const std::u16string& name, std::uint32_t handle);
    PhonePicture& AddPicture(PhoneFolder& folder, const std::u16string& name, std::vector<std::uint8_t> bytes);

private:
    void Run();
    void Serve(CLogoCmdBlk& record);
    bool Failing(int operation);

    CxMsgQueue m_queue;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::vector<LoggedRequest> m_log;
    std::map<int, std::pair<int, int>> m_failures; // operation -> (nth, error)
    std::map<int, int> m_seen;
    std::pair<int, int> m_hold{0, 0};
    int m_holdSeen = 0;
    bool m_holding = false;
    bool m_stop = false;
    int m_listMode = 0;
    std::size_t m_current = 0;
    std::uint32_t m_nextHandle = 0x1000;
};

} // namespace pictora::test
