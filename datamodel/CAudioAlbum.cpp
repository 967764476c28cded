/*
 * Builds, copies and packs an album as an audio folder plus one cover art path. The folder base
 * does the work on the tree and its entries, and each method here adds only the path or the class
 * name.
 */
#include "datamodel/CAudioAlbum.h"

#include "datamodel/MediaPackage.h"

#include <new>

using namespace sundrix::media;

CAudioAlbum::CAudioAlbum()
    : CAudioFolder(ST_ALBUM, 3)
{ }

CAudioAlbum::CAudioAlbum(const CAudioAlbum& other) = default;

CAudioAlbum& CAudioAlbum::operator=(const CAudioAlbum& other)
{
    if (this == &other)
        return *this;
    CAudioFolder::operator=(other);
    m_sHostAlbumArtFilePath = other.m_sHostAlbumArtFilePath;
    return *this;
}

CAudioAlbum::~CAudioAlbum() = default;

CAudioAlbum* CAudioAlbum::Clone() const
{
    try {
        return new CAudioAlbum(*this);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes a null result instead of an exception, so callers have to
        // check the pointer.
        return nullptr;
    }
}

bool CAudioAlbum::PackData(CxString prefix, CPackageBlk& package, bool) const
{
    bool ok = package.Add(prefix + u"ClassID", u"CAudioAlbum");
    // The base call stands left of &&, so the folder is packed even when the class name could not
    // be added; the failure still reaches the result.
    ok = CAudioFolder::PackData(prefix, package, true) && ok;
    return package.Add(prefix + u"m_sHostAlbumArtFilePath", static_cast<const char16_t*>(m_sHostAlbumArtFilePath))
        && ok;
}

bool CAudioAlbum::UnpackData(CxString prefix, CUnpackageBlk& package, bool)
{
    const bool complete = CAudioFolder::UnpackData(prefix, package, true);
    readText(package, prefix + u"m_sHostAlbumArtFilePath", m_sHostAlbumArtFilePath);
    // The result is the folder's alone; how the read of the art path went does not change it.
    return complete;
}
