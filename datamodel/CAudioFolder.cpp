/*
 * Manages audio folders of the music tree: construction by store type, deep copying, lookup of
 * sub-folders and packing. Unpacking reads the folder's own data, then lets unpackEntries create
 * children through the two maker functions, which choose the class of each new entry.
 */
#include "datamodel/CAudioFolder.h"

#include "datamodel/CAudioAlbum.h"
#include "datamodel/CAudioFile.h"
#include "datamodel/MediaPackage.h"

#include <new>

using namespace sundrix::media;

namespace {

CMediaDir* makeAudioDir(const CxString& className)
{
    // Any class name other than "CAudioAlbum" gives a plain folder. Both allocations return null
    // when memory runs out, instead of throwing.
    if (className == u"CAudioAlbum")
        return new (std::nothrow) CAudioAlbum();
    return new (std::nothrow) CAudioFolder(CAudioFolder::ST_FOLDER, 3);
}

CMediaFile* makeSong(const CxString&)
{
    return new (std::nothrow) CAudioFile(0);
}

} // namespace

CAudioFolder::CAudioFolder(EStoreType type, DWORD permission)
    : CMediaDir(permission)
{
    // The content type doubles as the store type, which GetStoreType and GetSubFolder read back
    // from this member.
    m_dwContentType = type;
}

CAudioFolder::CAudioFolder(const CAudioFolder& other) = default;

CAudioFolder& CAudioFolder::operator=(const CAudioFolder& other)
{
    copyTree(other);
    return *this;
}

CAudioFolder::~CAudioFolder() = default;

CAudioFolder* CAudioFolder::Clone() const
{
    try {
        auto* copy = new CAudioFolder(ST_FOLDER, 0);
        *copy = *this;
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CAudioFolder* CAudioFolder::GetSubFolder(EStoreType type, int n) const
{
    int count = 0;
    for (POSITION pos = m_subDirs.GetHeadPosition(); pos;) {
        auto* folder = dynamic_cast<CAudioFolder*>(static_cast<CMediaFile*>(m_subDirs.GetNext(pos)));
        // Entries that are not audio folders, or have another store type, are passed over without
        // raising the count.
        if (!folder || folder->m_dwContentType != type)
            continue;
        // With n = 0 the first match is tested as 0 > 0 and only counted; the second is tested as
        // 1 > 0 and returned. With n = -1 the first already passes, as 0 > -1.
        if (count > n)
            return folder;
        ++count;
    }
    return nullptr;
}

bool CAudioFolder::PackData(CxString prefix, CPackageBlk& package, bool flag) const
{
    bool ok = package.Add(prefix + u"ClassID", u"CAudioFolder");
    ok = CMediaFile::PackData(prefix, package, flag) && ok;
    return packEntries(prefix, package) && ok;
}

bool CAudioFolder::UnpackData(CxString prefix, CUnpackageBlk& package, bool flag)
{
    // The class name is read here because unpackEntries needs it along with the makers.
    CxString className;
    readText(package, prefix + u"ClassID", className);
    CMediaFile::UnpackData(prefix, package, flag);
    return unpackEntries(prefix, package, className, {makeAudioDir, makeSong});
}
