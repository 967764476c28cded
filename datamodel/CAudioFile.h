// A song of the phone's music tree: a media leaf (content type 4) with its
// tags and its paths on the PC and the phone. Owned by the folder that holds
// it. One thread at a time.
#pragma once

#include "datamodel/CMediaFile.h"

class SUNDRIX_EXPORT CAudioFile : public CMediaFile
{
public:
    static constexpr DWORD kContentType = 4;

    explicit CAudioFile(DWORD permission = 7);
    // The leaf's members (content type included); song members at defaults.
    explicit CAudioFile(const CMediaFile& leaf);
    CAudioFile(const CAudioFile& other);
    CAudioFile& operator=(const CAudioFile& other);
    ~CAudioFile() override;

    CAudioFile* Clone() const override;
    bool PackData(CxString prefix, CPackageBlk& package, bool flag) const override;
    bool UnpackData(CxString prefix, CUnpackageBlk& package, bool flag) override;

    CxString m_sTitle;
    CxString m_sAlbumName;
    CxString m_sArtistName;
    CxString m_sGenre;
    CxString m_sComposer;
    CxString m_sProvider;
    int m_nProduceYear = -1;
    int m_tDuration = -1;
    CxString m_sSavedDataPath;
    CxString m_sSavedAlbumArtPath;
    CxString m_sDeviceDataPath;
    CxString m_sSongRefId;
    CxString m_sAlbumRefId;
};
