// A music folder for one album (store type ST_ALBUM) with the path of its
// cover art on the PC. One thread at a time.
#pragma once

#include "datamodel/CAudioFolder.h"

class SUNDRIX_EXPORT CAudioAlbum : public CAudioFolder
{
public:
    CAudioAlbum();
    CAudioAlbum(const CAudioAlbum& other);
    CAudioAlbum& operator=(const CAudioAlbum& other);
    ~CAudioAlbum() override;

    CAudioAlbum* Clone() const override;
    // Writes its own "ClassID" ahead of the folder's, so readers see
    // "CAudioAlbum".
    bool PackData(CxString prefix, CPackageBlk& package, bool flag) const override;
    bool UnpackData(CxString prefix, CUnpackageBlk& package, bool flag) override;

    CxString m_sHostAlbumArtFilePath;
};
