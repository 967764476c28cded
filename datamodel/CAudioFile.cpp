/*
 * Builds, clones and packs one song: the media leaf's data first, then tags, numbers, paths and
 * reference ids. PackData and UnpackData spell the same keys separately, so a new member needs a
 * line in both. Copying is memberwise and needs no change for it.
 */
#include "datamodel/CAudioFile.h"

#include "datamodel/MediaPackage.h"

#include <new>

using namespace sundrix::media;

CAudioFile::CAudioFile(DWORD permission)
    : CMediaFile(kContentType, permission)
{ }

CAudioFile::CAudioFile(const CMediaFile& leaf)
    : CMediaFile(leaf)
{ }

CAudioFile::CAudioFile(const CAudioFile& other) = default;

CAudioFile& CAudioFile::operator=(const CAudioFile& other) = default;

CAudioFile::~CAudioFile() = default;

CAudioFile* CAudioFile::Clone() const
{
    // The copy allocates for the object and possibly for its texts; std::bad_alloc from either is
    // turned into null, which the caller must expect.
    try {
        return new CAudioFile(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool CAudioFile::PackData(CxString prefix, CPackageBlk& package, bool flag) const
{
    // Joins prefix and name without a separator, so the prefix must already end the way the keys
    // need: "a." gives "a.m_sTitle", while "a" gives "am_sTitle".
    const auto text = [&](const char16_t* name, const CxString& value) {
        return package.Add(prefix + name, static_cast<const char16_t*>(value));
    };
    bool ok = package.Add(prefix + u"ClassID", u"CAudioFile");
    // Each call stands before "&& ok", so no item is skipped after an earlier failure. One failed
    // Add makes the final result false, though the items after it are still attempted.
    ok = CMediaFile::PackData(prefix, package, flag) && ok;
    ok = text(u"m_sTitle", m_sTitle) && ok;
    ok = text(u"m_sAlbumName", m_sAlbumName) && ok;
    ok = text(u"m_sArtistName", m_sArtistName) && ok;
    ok = text(u"m_sGenre", m_sGenre) && ok;
    ok = text(u"m_sComposer", m_sComposer) && ok;
    ok = text(u"m_sProvider", m_sProvider) && ok;
    // The default of -1 for year and duration is packed like any other number, so a reader has to
    // expect it.
    ok = package.Add(prefix + u"m_nProduceYear", m_nProduceYear) && ok;
    ok = package.Add(prefix + u"m_tDuration", m_tDuration) && ok;
    ok = text(u"m_sSavedDataPath", m_sSavedDataPath) && ok;
    ok = text(u"m_sSavedAlbumArtPath", m_sSavedAlbumArtPath) && ok;
    ok = text(u"m_sDeviceDataPath", m_sDeviceDataPath) && ok;
    ok = text(u"m_sSongRefId", m_sSongRefId) && ok;
    ok = text(u"m_sAlbumRefId", m_sAlbumRefId) && ok;
    return ok;
}

bool CAudioFile::UnpackData(CxString prefix, CUnpackageBlk& package, bool flag)
{
    // The base's result is not used, and the method returns true whatever the reads below yield.
    CMediaFile::UnpackData(prefix, package, flag);
    readText(package, prefix + u"m_sTitle", m_sTitle);
    readText(package, prefix + u"m_sAlbumName", m_sAlbumName);
    readText(package, prefix + u"m_sArtistName", m_sArtistName);
    readText(package, prefix + u"m_sGenre", m_sGenre);
    readText(package, prefix + u"m_sComposer", m_sComposer);
    readText(package, prefix + u"m_sProvider", m_sProvider);
    readInt(package, prefix + u"m_nProduceYear", m_nProduceYear);
    readInt(package, prefix + u"m_tDuration", m_tDuration);
    readText(package, prefix + u"m_sSavedDataPath", m_sSavedDataPath);
    readText(package, prefix + u"m_sSavedAlbumArtPath", m_sSavedAlbumArtPath);
    readText(package, prefix + u"m_sDeviceDataPath", m_sDeviceDataPath);
    readText(package, prefix + u"m_sSongRefId", m_sSongRefId);
    readText(package, prefix + u"m_sAlbumRefId", m_sAlbumRefId);
    return true;
}
