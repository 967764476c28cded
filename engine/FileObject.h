// The file object of the file-manager and file-transfer blocks: one phone
// or PC file or folder with its children, packed under a key prefix. A copy
// shares the children and the data blocks; every child and block is owned
// (shared), so whatever a request makes is freed with its last holder.
// One thread at a time.
#pragma once

#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum : int {
    kObjFile = 1,
    kObjFolder = 2,
};

// Where a file object lives (dwDirModule).
enum : int {
    kModulePhone = 0,
    kModuleCard = 10,
    kModulePcFile = 11,
    kModulePcFolder = 12,
};

// Permission bits.
enum : std::uint32_t {
    kPermRead = 0x01,
    kPermWrite = 0x02,
    kPermDelete = 0x04,
    kPermModify = 0x08,
    kPermCreate = 0x10,
};

using DataBlock = std::shared_ptr<std::vector<std::uint8_t>>;

struct ME_FMOBJ
{
    virtual ~ME_FMOBJ() = default;

    std::u16string hHandle;
    std::u16string strName;
    std::u16string strHandsetName;
    int objType = 0;
    ME_FMOBJ* parent = nullptr; // never packed; valid while the parent lives
    std::int32_t tDate = -1;
    std::uint32_t dwPermission = 0;
    // 64-bit inside the engine; the package keeps its 4-byte item and adds
    // "nFileSize64" so sizes of 2 GiB and more travel whole.
    std::int64_t nFileSize = 0;
    DataBlock pData;
    std::int32_t nExtraSize = 0;
    DataBlock pExtraData;
    std::u16string sDataFilePath;
    int dwDirModule = 0;
    std::uint64_t dwAllowFilType = 0;
    std::vector<std::shared_ptr<ME_FMOBJ>> folders;
    std::vector<std::shared_ptr<ME_FMOBJ>> files;
    std::uint64_t dwDiskSpace = 0;
    std::uint64_t dwDiskFreeSpace = 0;
    std::uint32_t dwCheckFlag = 0;
    std::int32_t nMaxContentsObj = 0;
    std::vector<std::u16string> allowedKinds;
    std::int32_t nMaxFolderNameCLen = -1;
    std::int32_t nMaxFolderNameWLen = -1;
    std::int32_t nMaxULMultiSelObj = -1;
    std::int32_t nMaxDLMultiSelObj = -1;
    std::uint32_t pvExtra = 0;
    std::u16string strFileExtraParam;
    std::int32_t tmPlayTime = -1;
    std::u16string sArtist, sTitle, sAlbum, sGenre, sComposer, sProvider, sNote;
    std::int32_t nYear = -1;
    std::int32_t nPLObjs = 0;
    std::uint32_t dwDevice = 0;
    std::u16string sFilePath;

    bool isFolder() const { return objType == kObjFolder; }
    bool isFile() const { return objType == kObjFile; }
    bool onPc() const { return dwDirModule == kModulePcFile || dwDirModule == kModulePcFolder; }

    // Writes every key under prefix; the data blocks go as temporary-file
    // items and are released afterwards, as the reader takes them over.
    void PackData(const std::u16string& prefix, CPackageBlk& package, bool withChildren);
    // Reads the keys back; absent keys leave their members. Children are
    // made anew (put at the head of their lists, so they come out in
    // reverse index order); counts that name absent children stop early.
    void UnpackData(const std::u16string& prefix, CUnpackageBlk& package, bool withChildren);

private:
    void unpack(const std::u16string& prefix, CUnpackageBlk& package, bool withChildren, int depth);
};

// Appends, in the suite's table order, the kind name of every bit set in mask.
void GetAllowedExtensions(std::uint64_t mask, std::vector<std::u16string>& names);

} // namespace engine
