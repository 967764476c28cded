// The payload objects that command-block records carry to the engine: a
// picture, a ringtone, a video, an application, a file-manager object and
// the device statistics. Each packs and unpacks member by member under a
// caller's key prefix, in the engine's key layout. Data members are
// HeapBytes: their true length travels. Plain values; one thread at a time.
#pragma once

#include "sundrix_export.h"

#include "datamodel/HeapBytes.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class CPackageBlk;
class CUnpackageBlk;

namespace relay {

class FieldReader;

struct SUNDRIX_EXPORT ME_PICTURE
{
    std::uint32_t hHandle = 0;
    std::u16string szName, szNewName, szOrgFilePathName;
    std::uint32_t tDate = 0, tDateTaken = 0, nFileSize = 0, dwPermission = 0;
    std::u16string szUid, szFullPathName;
    std::uint32_t nLogoType = 0;
    std::u16string szGroup, szPhone;
    std::uint32_t nRingtone = 0, nGraphic = 0, nGroup = 0, nMCC = 0, nMNC = 0, bWriteOnly = 0;
    std::u16string szMessage, szDescription;
    std::uint32_t dwFlags = 0;
    struct Ota
    {
        std::uint32_t nWidth = 0, nHeight = 0, nDepth = 0, nSize = 0, nFormat = 0;
        HeapBytes pImage;
    } ota;

    // Keeps the picture buffer.
    void PackData(const std::u16string& prefix, CPackageBlk& package) const;
    void UnpackData(const std::u16string& prefix, CUnpackageBlk& package);
};

struct SUNDRIX_EXPORT ME_MELODY
{
    static constexpr std::size_t kNotationUnits = 1024;

    std::uint32_t hHandle = 0, dwMdyType = 0, dwPermission = 0;
    std::u16string szUid, szTitle;
    std::array<char16_t, kNotationUnits> strNotation{};
    std::uint32_t dwMdyFmt = 0, nSize = 0;
    HeapBytes pMelodyInfo;

    // Hands the melody data to the package and releases it.
    void PackData(const std::u16string& prefix, CPackageBlk& package);
    void UnpackData(const std::u16string& prefix, CUnpackageBlk& package);
};

struct SUNDRIX_EXPORT ME_VIDEO
{
    std::uint32_t hHandle = 0;
    std::u16string szName, szNewName, szFullPathName, szUid;
    std::uint32_t tDate = 0, nFileSize = 0, dwPermission = 0, nVideoType = 0, nWidth = 0, nHeight = 0, dwFlags = 0;

    void PackData(const std::u16string& prefix, CPackageBlk& package) const;
    void UnpackData(const std::u16string& prefix, CUnpackageBlk& package);
};

struct SUNDRIX_EXPORT ME_APPOBJ
{
    std::uint32_t hHandle = 0, dwFlags = 0, nVersionCode = 0, nPackageSize = 0, nHandleCount = 0, nIconSize = 0;
    std::u16string szLabel, szPackageName, szVerName, szSourcDir;
    HeapBytes pPackageData, pIconData;
    std::deque<std::u16string> handles;

    // Hands both data buffers to the package and releases them.
    void PackData(const std::u16string& prefix, CPackageBlk& package);
    void UnpackData(const std::u16string& prefix, CUnpackageBlk& package);
};

struct SUNDRIX_EXPORT ME_FMOBJ
{
    // Levels of children a reply may nest; deeper ones are not read.
    static constexpr int kMaxDepth = 32;

    ME_FMOBJ() = default;
    // Deep: children and data buffers are copied.
    ME_FMOBJ(const ME_FMOBJ& other);
    ME_FMOBJ& operator=(const ME_FMOBJ& other);
    ME_FMOBJ(ME_FMOBJ&&) = default;
    ME_FMOBJ& operator=(ME_FMOBJ&&) = default;

    std::u16string hHandle, strName, strHandsetName;
    std::uint32_t objType = 0, tDate = 0, dwPermission = 0, nFileSize = 0;
    HeapBytes pData;
    std::u16string sDataFilePath;
    std::uint32_t nExtraSize = 0;
    HeapBytes pExtraData;
    std::uint32_t dwDirModule = 0;
    std::uint64_t dwAllowFilType = 0;
    std::vector<std::unique_ptr<ME_FMOBJ>> folders, files;
    std::uint64_t dwDiskSpace = 0, dwDiskFreeSpace = 0;
    std::uint32_t dwCheckFlag = 0, nMaxContentsObj = 0;
    std::vector<std::u16string> allowedFiles;
    std::uint32_t nMaxFolderNameCLen = 0, nMaxFolderNameWLen = 0, nMaxULMultiSelObj = 0, nMaxDLMultiSelObj = 0,
                  pvExtra = 0;
    std::u16string strFileExtraParam;
    std::uint32_t tmPlayTime = 0;
    std::u16string sArtist, sTitle, sAlbum, sGenre, sComposer, sProvider, sNote;
    std::uint32_t nYear = 0, nPLObjs = 0, dwDevice = 0;
    std::u16string sFilePath;

    // Hands the data buffers to the package and releases them; children
    // (recursively) only with children set.
    void PackData(const std::u16string& prefix, CPackageBlk& package, bool children);
    void UnpackData(const std::u16string& prefix, CUnpackageBlk& package, bool children);

private:
    void unpack(const FieldReader& reader, bool children, int depth, std::size_t& budget);
    // Children pattern 0 .. count-1 at depth, each taking one of budget.
    static void readChildren(const FieldReader& reader, const char16_t* pattern, std::uint32_t count, int depth,
        std::size_t& budget, std::vector<std::unique_ptr<ME_FMOBJ>>& list);
};

struct SUNDRIX_EXPORT ME_DEVSTAT
{
    std::u16string m_sPhoneBrandName, m_sPhoneManfrName, m_sPhoneModelName, m_sPhoneDeviceId, m_sSysVerName,
        m_sSysBuildNum, m_sSysRadioVerName, m_sSysKernelVerName, m_sAgentVerName;
    std::uint32_t m_dwReserved = 0;
    std::array<std::uint8_t, 56> m_intStorage{};
    std::array<std::uint8_t, 56> m_extStorage{};

    // Empties every member first: a member the reply lacks stays empty.
    void UnpackData(const std::u16string& prefix, CUnpackageBlk& package);
};

} // namespace relay
