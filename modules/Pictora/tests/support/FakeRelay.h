// The host's relay as the album module meets it, serving picture and
// refresh records from a scripted phone: folders of pictures, failures by
// operation, a phone that vanishes, and a request held until released.
// Installs its queue as g_pQueue for its life; answers are owned posts to
// the reply window, as the relay makes them.
#pragma once

#include "modules/MediaShelf/tests/support/MediaRelay.h"
#include "modules/Pictora/handset/LogoRecords.h"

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
    // The size of a picture sent as raw pixels.
    std::uint32_t width = 0, height = 0;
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

using verdigo::test::LoggedRequest;

// Holds (HoldAt) are keyed by operation, 100 + command for refresh records.
class FakeRelay : public verdigo::test::FolderRelay<LogoRecords, PhoneFolder, &PhoneFolder::pictures>
{
public:
    FakeRelay();
    ~FakeRelay() override;

    PhoneFolder& AddFolder(const std::u16string& uid, const std::u16string& name, std::uint32_t handle);
    PhonePicture& AddPicture(PhoneFolder& folder, const std::u16string& name, std::vector<std::uint8_t> bytes);

private:
    void ServeRecord(CLogoCmdBlk& record) override;

    std::uint32_t m_nextHandle = 0x1000;
};

} // namespace pictora::test
