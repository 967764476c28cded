// The host's relay as the album module meets it, serving picture and
// refresh records from a scripted phone: folders of pictures, failures by
// operation, a phone that vanishes, and a request held until released.
// Installs its queue as g_pQueue for its life; answers are owned posts to
// the reply window, as the relay makes them.
#pragma once

#include "modules/Pictora/handset/LogoRecords.h"
#include "sdk/tests/support/gui/QueueRelay.h"

#include <map>
#include <utility>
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

// Holds (HoldAt) are keyed by operation, 100 + command for refresh records.
class PictureRelay : public verdigo::test::QueueRelay
{
public:
    PictureRelay();
    ~PictureRelay() override;

    // The phone, changed only before requests come or under a hold.
    std::vector<PhoneFolder> folders;
    bool absent = false;
    // The nth (1-based; 0 every) request of an operation fails with error.
    void FailOn(int operation, int nth, int error);

    std::vector<LoggedRequest> Requests() const;
    std::vector<int> Operations() const;
    PhoneFolder& AddFolder(const std::u16string& uid, const std::u16string& name, std::uint32_t handle);
    PhonePicture& AddPicture(PhoneFolder& folder, const std::u16string& name, std::vector<std::uint8_t> bytes);

private:
    void Serve(void* raw) override;
    void Discard(void* raw) override;
    void ServeLogo(CLogoCmdBlk& record);
    bool Failing(int operation);

    std::vector<LoggedRequest> m_log;
    std::map<int, std::pair<int, int>> m_failures; // operation -> (nth, error)
    std::map<int, int> m_seen;
    int m_listMode = 0;
    std::size_t m_current = 0;
    std::uint32_t m_nextHandle = 0x1000;
};

} // namespace pictora::test
