/*
 * Plays a phone's picture store in memory and answers the records sent to it. Each record is first
 * offered to the shared folder handling; what that leaves is switched on its command, which reads
 * a picture, stores one or merely checks that its handle exists. Uploads and test setup both add
 * pictures through AddPicture, so they draw handles from one counter.
 */
#include "modules/Pictora/tests/support/FakeRelay.h"

#include "compat/win/Locale.h"
#include "compat/win/Messages.h"

#include <filesystem>
#include <fstream>

namespace pictora::test {

FakeRelay::FakeRelay()
{
    // By the constructor body m_nextHandle is set and a virtual call to ServeRecord reaches this
    // class.
    Start();
}

FakeRelay::~FakeRelay()
{
    // Stopping must come first here: once this destructor ends, virtual calls no longer reach
    // ServeRecord.
    Stop();
}

PhoneFolder& FakeRelay::AddFolder(const std::u16string& uid, const std::u16string& name, std::uint32_t handle)
{
    PhoneFolder folder;
    folder.uid = uid;
    folder.name = name;
    folder.handle = handle;
    folders.push_back(folder);
    // The reference lasts only until folders grows again, so finish with it before adding another
    // folder.
    return folders.back();
}

PhonePicture& FakeRelay::AddPicture(PhoneFolder& folder, const std::u16string& name, std::vector<std::uint8_t> bytes)
{
    PhonePicture picture;
    // Handles count up from 0x1000 and are not reused: the first two pictures get 0x1000 and
    // 0x1001, even in different folders.
    picture.handle = m_nextHandle++;
    picture.name = name;
    picture.bytes = std::move(bytes);
    folder.pictures.push_back(picture);
    return folder.pictures.back();
}

void FakeRelay::ServeRecord(CLogoCmdBlk& r)
{
    if (ServeFolders(r, 20))
        return;
    const auto answer = [&r](int result, int error) { Answer(r, result, error); };
    switch (r.m_nCmd) {
    case 5: {
        auto [folder, i] = FindItem(r.m_picture.hHandle);
        // The index means something only when a folder was found, so this test precedes its use.
        if (!folder)
            return answer(0, 53);
        const PhonePicture& picture = folder->pictures[i];
        r.m_picture.ota.pImage
            = relay::HeapBytes::copyOf(picture.bytes.data(), static_cast<DWORD>(picture.bytes.size()));
        r.m_picture.ota.nSize = static_cast<std::uint32_t>(picture.bytes.size());
        r.m_picture.ota.nFormat = 0x10000000;
        r.m_picture.ota.nWidth = picture.width;
        r.m_picture.ota.nHeight = picture.height;
        r.m_picture.szName = picture.name;
        r.m_picture.nFileSize = r.m_picture.ota.nSize;
        return answer(1, 0);
    }
    case 7: {
        if (folders.empty())
            return answer(0, 53);
        PhoneFolder& target = TargetFolder();
        std::vector<std::uint8_t> bytes;
        if (!r.m_picture.szFullPathName.empty()) {
            // A file sent as it is: the engine reads it from the PC's disk.
            std::ifstream in(std::filesystem::path(r.m_picture.szFullPathName), std::ios::binary);
            // Failing here, before the erase below, leaves an existing picture of that name in
            // place.
            if (!in)
                return answer(0, 53);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else if (!r.m_picture.ota.pImage.isNull()) {
            bytes.assign(r.m_picture.ota.pImage.data(), r.m_picture.ota.pImage.data() + r.m_picture.ota.pImage.size());
        }
        // A same-named picture is replaced, as the engine does.
        std::erase_if(target.pictures,
            [&](const PhonePicture& p) { return compat::compareNoCase(p.name, r.m_picture.szName) == 0; });
        // A replacement gets a new handle, so the old one no longer finds a picture. Width and
        // height stay 0.
        PhonePicture& added = AddPicture(target, r.m_picture.szName, std::move(bytes));
        r.m_picture.hHandle = added.handle;
        return answer(1, 0);
    }
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
        // A phone that can use its pictures as wallpaper and logos.
        return FindItem(r.m_picture.hHandle).first ? answer(1, 0) : answer(0, 53);
    default:
        return answer(0, 50);
    }
}

} // namespace pictora::test
