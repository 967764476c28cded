// The objects of the picture, ringtone, video and application blocks as the
// phone object and the block servers share them, with their package form
// (keys appended directly to a caller's prefix). Each object owns its data
// bytes. Plain values; one thread at a time.
#pragma once

#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

using DataBytes = std::vector<std::uint8_t>;

struct ME_PICTURE
{
    virtual ~ME_PICTURE() = default;

    std::uint32_t hHandle = 0;
    std::u16string szName;
    std::u16string szNewName;
    std::u16string szOrgFilePathName;
    std::uint32_t tDate = 0xFFFFFFFFu;
    std::uint32_t nFileSize = 0xFFFFFFFFu;
    std::uint32_t dwPermission = 3;
    std::u16string szUid;
    std::u16string szFullPathName;
    std::u16string szDescription;
    std::uint32_t tDateTaken = 0xFFFFFFFFu;
    std::uint32_t dwFlags = 0;
    std::uint32_t nLogoType = 0;
    std::u16string szGroup;
    std::u16string szPhone;
    std::uint32_t nRingtone = 255;
    std::uint32_t nGraphic = 0;
    std::uint32_t nGroup = 1;
    std::uint32_t nMCC = 0;
    std::uint32_t nMNC = 0;
    std::uint32_t bWriteOnly = 0;
    std::u16string szMessage;
    struct Image
    {
        std::uint32_t nWidth = 0;
        std::uint32_t nHeight = 0;
        std::uint32_t nDepth = 1;
        std::uint32_t nSize = 0;
        std::uint32_t nFormat = 0;
        DataBytes pImage; // empty: none
    } image;

    void PackData(const std::u16string& prefix, CPackageBlk& package) const;
    void UnpackData(const std::u16string& prefix, CUnpackageBlk& package);
};

inline constexpr std::size_t kNotationUnits = 1024;

struct ME_MELODY
{
    std::uint32_t dwMdyType = 0;
    std::uint32_t hHandle = 0;
    std::uint32_t dwPermission = 3;
    std::u16string szUid;
    std::u16string szTitle;
    std::u16string strNotation; // at most kNotationUnits - 1
    std::uint32_t dwMdyFmt = 0;
    std::uint32_t nSize = 0;
    DataBytes pMelodyInfo;

    // Packing hands the data to the package and frees it.
    void PackData(const std::u16string& prefix, CPackageBlk& package);
    void UnpackData(const std::u16string& prefix, CUnpackageBlk& package);
};

struct ME_VIDEO
{
    virtual ~ME_VIDEO() = default;

    std::uint32_t hHandle = 0;
    std::u16string szName;
    std::u16string szNewName;
    std::u16string szFullPathName;
    std::u16string szUid;
    std::uint32_t tDate = 0xFFFFFFFFu;
    std::uint32_t nFileSize = 0xFFFFFFFFu;
    std::uint32_t dwPermission = 3;
    std::uint32_t nVideoType = 0;
    std::uint32_t nWidth = 0;
    std::uint32_t nHeight = 0;
    std::uint32_t dwFlags = 0;

    void PackData(const std::u16string& prefix, CPackageBlk& package) const;
    void UnpackData(const std::u16string& prefix, CUnpackageBlk& package);
};

struct ME_APPOBJ
{
    virtual ~ME_APPOBJ() = default;

    std::uint32_t hHandle = 0;
    std::uint32_t dwFlags = 0;
    std::uint32_t nVersionCode = 0;
    std::uint32_t nPackageSize = 0;
    std::uint32_t nIconSize = 0;
    std::uint32_t nHandleCount = 0;
    std::u16string szLabel;
    std::u16string szPackageName;
    std::u16string szVerName;
    std::u16string szSourcDir;
    DataBytes pPackageData;
    DataBytes pIconData;
    std::vector<std::u16string> handles;

    // The head of the handle list, or an empty text.
    std::u16string FirstHandle() const { return handles.empty() ? std::u16string() : handles.front(); }
    // Packing hands both buffers to the package and frees them (the sizes stay).
    void PackData(const std::u16string& prefix, CPackageBlk& package);
    void UnpackData(const std::u16string& prefix, CUnpackageBlk& package);
};

} // namespace engine
