// The file-manager object: members, then its children under "DIR_%d_" and
// "FILE_%d_" (recursively), then the allowed-file list.
#include "datamodel/PackageFields.h"
#include "datamodel/PayloadObjects.h"

#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"

#include <algorithm>
#include <exception>
#include <string>
#include <thread>

namespace relay {

namespace {

using Children = std::vector<std::unique_ptr<ME_FMOBJ>>;

// Copies a tree by recursion: each copied child runs the ME_FMOBJ copy constructor, which comes
// back here for its own folders and files. Null entries are left out, so the copy can be shorter
// than the source and later entries move up.
Children copyChildren(const Children& from)
{
    Children to;
    for (const auto& child : from)
        if (child)
            to.push_back(std::make_unique<ME_FMOBJ>(*child));
    return to;
}

// A list this long is read in two halves side by side: the second on a
// thread of its own with its own reader of the package (sharing the name
// index), which halves the time a folder of thousands of files takes to read.
constexpr std::uint32_t kReadApartFrom = 2048;

} // namespace

// Appends the children numbered 0 to count - 1 to list in index order. The budget is charged one
// per object at whatever level it is made, so a large count in the package cannot by itself cause
// more objects than the budget allows. Running out of budget ends the list early without an error.
void ME_FMOBJ::readChildren(
    const FieldReader& r, const char16_t* pattern, std::uint32_t count, int depth, std::size_t& budget, Children& list)
{
    // The reader, the budget and the target list are parameters so that two threads can run this
    // lambda without sharing any of the three.
    const auto readRange
        = [&](CUnpackageBlk& package, std::uint32_t from, std::uint32_t to, std::size_t& left, Children& into) {
              for (std::uint32_t i = from; i < to && left > 0; ++i) {
                  // The child is charged before it is unpacked, because its own descendants draw
                  // on the same counter.
                  --left;
                  auto child = std::make_unique<ME_FMOBJ>();
                  child->unpack(FieldReader(package, r.key(indexedKey(pattern, i))), true, depth, left);
                  into.push_back(std::move(child));
              }
          };
    // A list the budget cannot cover is read in one go, so that what is lost is its tail. Split, a
    // count of 4000 with a budget of 3000 would give each half 1500 objects for 2000 entries and
    // lose 1500 to 1999 from the middle.
    if (count < kReadApartFrom || budget < count) {
        readRange(r.package(), 0, count, budget, list);
        return;
    }
    // Each half may make at most its share of the objects the package can
    // hold, so together they stay within the bound one reading has.
    const std::uint32_t half = count / 2;
    // The budget is divided rather than shared, as a plain counter changed by two threads would be
    // a data race.
    std::size_t otherBudget = budget / 2;
    budget -= otherBudget;
    Children second;
    // Written by the second thread and read here only after join(), which orders the two accesses,
    // so it needs no lock.
    std::exception_ptr failed;
    std::thread other;
    CUnpackageBlk otherReader;
    otherReader.ReadAlongside(r.package());
    try {
        other = std::thread([&] {
            // An exception that leaves a thread's function ends the process, so it is caught here
            // and thrown again on the calling thread after the join.
            try {
                readRange(otherReader, half, count, otherBudget, second);
            } catch (...) {
                failed = std::current_exception();
            }
        });
    } catch (...) {
        // No thread to be had: this one reads both halves.
        budget += otherBudget;
        // The second thread never started, so list is still untouched and the whole range can be
        // read from 0 with the budget put back together.
        readRange(r.package(), 0, count, budget, list);
        return;
    }
    try {
        readRange(r.package(), 0, half, budget, list);
    } catch (...) {
        // The join must come before the exception leaves: the other thread uses this frame's
        // locals by reference, and destroying a std::thread that is still joinable terminates the
        // process.
        other.join();
        throw;
    }
    other.join();
    if (failed)
        std::rethrow_exception(failed);
    // What the second half did not spend goes back to the caller for the lists still to be read.
    // With a budget of 10000 and 4000 childless entries, each half keeps 3000 of its 5000, and
    // 6000 remain.
    budget += otherBudget;
    // The second half goes behind the first, which restores index order; the caller reverses the
    // list as a whole and relies on that.
    list.reserve(list.size() + second.size());
    for (auto& child : second)
        list.push_back(std::move(child));
}

// Goes through the assignment operator so that the list of members to copy exists only once.
ME_FMOBJ::ME_FMOBJ(const ME_FMOBJ& other)
{
    *this = other;
}

// Written out by hand because the child lists hold unique_ptr, which cannot be copied. A member
// added to the class must be added here too, or copies will silently lack it.
ME_FMOBJ& ME_FMOBJ::operator=(const ME_FMOBJ& other)
{
    if (this == &other)
        return *this;
    hHandle = other.hHandle;
    strName = other.strName;
    strHandsetName = other.strHandsetName;
    objType = other.objType;
    tDate = other.tDate;
    dwPermission = other.dwPermission;
    nFileSize = other.nFileSize;
    pData = other.pData;
    sDataFilePath = other.sDataFilePath;
    nExtraSize = other.nExtraSize;
    pExtraData = other.pExtraData;
    dwDirModule = other.dwDirModule;
    dwAllowFilType = other.dwAllowFilType;
    folders = copyChildren(other.folders);
    files = copyChildren(other.files);
    dwDiskSpace = other.dwDiskSpace;
    dwDiskFreeSpace = other.dwDiskFreeSpace;
    dwCheckFlag = other.dwCheckFlag;
    nMaxContentsObj = other.nMaxContentsObj;
    allowedFiles = other.allowedFiles;
    nMaxFolderNameCLen = other.nMaxFolderNameCLen;
    nMaxFolderNameWLen = other.nMaxFolderNameWLen;
    nMaxULMultiSelObj = other.nMaxULMultiSelObj;
    nMaxDLMultiSelObj = other.nMaxDLMultiSelObj;
    pvExtra = other.pvExtra;
    strFileExtraParam = other.strFileExtraParam;
    tmPlayTime = other.tmPlayTime;
    sArtist = other.sArtist;
    sTitle = other.sTitle;
    sAlbum = other.sAlbum;
    sGenre = other.sGenre;
    sComposer = other.sComposer;
    sProvider = other.sProvider;
    sNote = other.sNote;
    nYear = other.nYear;
    nPLObjs = other.nPLObjs;
    dwDevice = other.dwDevice;
    sFilePath = other.sFilePath;
    return *this;
}

// Writes the object under prefix and, when asked, its whole tree. It is not a read-only step: the
// two data buffers are given up as they are packed, in the children as well, while nFileSize and
// nExtraSize keep their values. Packing the same object again would therefore write the sizes
// without the data.
void ME_FMOBJ::PackData(const std::u16string& prefix, CPackageBlk& package, bool children)
{
    FieldWriter w(package, prefix);
    w.text(u"hHandle", hHandle);
    w.text(u"strName", strName);
    w.text(u"strHandsetName", strHandsetName);
    w.u32(u"objType", objType);
    w.u32(u"tDate", tDate);
    w.u32(u"dwPermission", dwPermission);
    w.u32(u"nFileSize", nFileSize);
    if (nFileSize > 0 && !pData.isNull()) {
        w.data(u"pData", pData);
        pData.reset();
    }
    w.text(u"sDataFilePath", sDataFilePath);
    w.u32(u"nExtraSize", nExtraSize);
    if (nExtraSize > 0 && !pExtraData.isNull()) {
        w.data(u"pExtraData", pExtraData);
        pExtraData.reset();
    }
    w.u32(u"dwDirModule", dwDirModule);
    w.u64(u"dwAllowFilType", dwAllowFilType);
    // Without children neither count is written, and a reader that finds no count leaves its own
    // lists as they are. An empty list written with children does send a count of 0, which clears
    // the reader's list.
    if (children) {
        std::size_t index = 0;
        // Prefixes grow with the depth: from an empty prefix, file 0 of folder 2 is packed under
        // "DIR_2_FILE_0_". A null entry writes nothing but still uses up its index, so the
        // numbering stays in step with DIR_COUNT.
        for (const auto& folder : folders) {
            if (folder)
                folder->PackData(prefix + indexedKey(u"DIR_%d_", index), package, true);
            ++index;
        }
        w.u32(u"DIR_COUNT", std::uint32_t(folders.size()));
        index = 0;
        for (const auto& file : files) {
            if (file)
                file->PackData(prefix + indexedKey(u"FILE_%d_", index), package, true);
            ++index;
        }
        w.u32(u"FILE_COUNT", std::uint32_t(files.size()));
    }
    w.u64(u"dwDiskSpace", dwDiskSpace);
    w.u64(u"dwDiskFreeSpace", dwDiskFreeSpace);
    w.u32(u"dwCheckFlag", dwCheckFlag);
    w.u32(u"nMaxContentsObj", nMaxContentsObj);
    std::size_t index = 0;
    for (const std::u16string& allowed : allowedFiles)
        w.text(indexedKey(u"ALLOW_FILE_%d", index++), allowed);
    w.u32(u"ALLOW_FILE_COUNT", std::uint32_t(allowedFiles.size()));
    w.u32(u"nMaxFolderNameCLen", nMaxFolderNameCLen);
    w.u32(u"nMaxFolderNameWLen", nMaxFolderNameWLen);
    w.u32(u"nMaxULMultiSelObj", nMaxULMultiSelObj);
    w.u32(u"nMaxDLMultiSelObj", nMaxDLMultiSelObj);
    w.u32(u"pvExtra", pvExtra);
    w.text(u"strFileExtraParam", strFileExtraParam);
    w.u32(u"tmPlayTime", tmPlayTime);
    w.text(u"sArtist", sArtist);
    w.text(u"sTitle", sTitle);
    w.text(u"sAlbum", sAlbum);
    w.text(u"sGenre", sGenre);
    w.text(u"sComposer", sComposer);
    w.text(u"sProvider", sProvider);
    w.text(u"sNote", sNote);
    w.u32(u"nYear", nYear);
    w.u32(u"nPLObjs", nPLObjs);
    w.u32(u"dwDevice", dwDevice);
    w.text(u"sFilePath", sFilePath);
}

void ME_FMOBJ::UnpackData(const std::u16string& prefix, CUnpackageBlk& package, bool children)
{
    // Every object a reply makes costs at least one item of the package.
    std::size_t budget = package.GetPackageSize() / kMinPackageItemBytes;
    unpack(FieldReader(package, prefix), children, 0, budget);
}

// Reads one object and, through readChildren, the tree below it. The depth is 0 for the object
// UnpackData was called on and grows by one per level, while budget is a single counter passed by
// reference through the recursion.
void ME_FMOBJ::unpack(const FieldReader& r, bool children, int depth, std::size_t& budget)
{
    r.text(u"hHandle", hHandle);
    r.text(u"strName", strName);
    r.text(u"strHandsetName", strHandsetName);
    r.u32(u"objType", objType);
    r.u32(u"tDate", tDate);
    r.u32(u"dwPermission", dwPermission);
    r.u32(u"nFileSize", nFileSize);
    r.data(u"pData", pData);
    r.text(u"sDataFilePath", sDataFilePath);
    r.u32(u"nExtraSize", nExtraSize);
    r.data(u"pExtraData", pExtraData);
    r.u32(u"dwDirModule", dwDirModule);
    r.u64(u"dwAllowFilType", dwAllowFilType);
    if (children) {
        const auto readList = [&](const char16_t* countKey, const char16_t* pattern, Children& list) {
            std::uint32_t count = 0;
            if (!r.u32(countKey, count))
                return;
            // Cleared only once a count was found, so a package without one keeps the children
            // already held.
            list.clear();
            // Objects are made down to depth kMaxDepth - 1. An object at that depth gets empty
            // lists whatever its counts say, which bounds the recursion.
            if (depth + 1 < kMaxDepth)
                readChildren(r, pattern, count, depth + 1, budget, list);
            // Children are kept last-read first.
            std::reverse(list.begin(), list.end());
        };
        readList(u"DIR_COUNT", u"DIR_%d_", folders);
        readList(u"FILE_COUNT", u"FILE_%d_", files);
    }
    r.u64(u"dwDiskSpace", dwDiskSpace);
    r.u64(u"dwDiskFreeSpace", dwDiskFreeSpace);
    r.u32(u"dwCheckFlag", dwCheckFlag);
    r.u32(u"nMaxContentsObj", nMaxContentsObj);
    std::uint32_t allowed = 0;
    if (r.u32(u"ALLOW_FILE_COUNT", allowed)) {
        allowedFiles.clear();
        // The count comes from the package, so it is capped by how many items of the smallest size
        // could fit in it. This keeps a huge number from running the loop for nothing.
        const std::size_t count = std::min<std::size_t>(allowed, r.packageSize() / kMinPackageItemBytes);
        // An index without a text is skipped, so the list may end up shorter than the count.
        for (std::size_t i = 0; i < count; ++i) {
            std::u16string text;
            if (r.text(indexedKey(u"ALLOW_FILE_%d", i), text))
                allowedFiles.push_back(std::move(text));
        }
        // The list is kept last-read first.
        std::reverse(allowedFiles.begin(), allowedFiles.end());
    }
    r.u32(u"nMaxFolderNameCLen", nMaxFolderNameCLen);
    r.u32(u"nMaxFolderNameWLen", nMaxFolderNameWLen);
    r.u32(u"nMaxULMultiSelObj", nMaxULMultiSelObj);
    r.u32(u"nMaxDLMultiSelObj", nMaxDLMultiSelObj);
    r.u32(u"pvExtra", pvExtra);
    r.text(u"strFileExtraParam", strFileExtraParam);
    r.u32(u"tmPlayTime", tmPlayTime);
    r.text(u"sArtist", sArtist);
    r.text(u"sTitle", sTitle);
    r.text(u"sAlbum", sAlbum);
    r.text(u"sGenre", sGenre);
    r.text(u"sComposer", sComposer);
    r.text(u"sProvider", sProvider);
    r.text(u"sNote", sNote);
    r.u32(u"nYear", nYear);
    r.u32(u"nPLObjs", nPLObjs);
    r.u32(u"dwDevice", dwDevice);
    r.text(u"sFilePath", sFilePath);
}

} // namespace relay
