// A folder of the phone's music tree whose content type is its store type:
// a plain folder, the folder of all songs, the playlists folder, one playlist
// or an album. Owns its entries like every media folder. One thread at a time.
#pragma once

#include "datamodel/CMediaDir.h"

class SUNDRIX_EXPORT CAudioFolder : public CMediaDir
{
public:
    enum EStoreType : DWORD {
        ST_FOLDER = 0x10000000,
        ST_ALL_SONGS = 0x10010001,
        ST_PLAYLISTS = 0x10010003,
        ST_ALBUM = 0x10010004,
        ST_PLAYLIST = 0x10010005,
    };

    CAudioFolder(EStoreType type, DWORD permission);
    CAudioFolder(const CAudioFolder& other);
    CAudioFolder& operator=(const CAudioFolder& other);
    ~CAudioFolder() override;

    // Always a plain CAudioFolder, with this folder's store type.
    CAudioFolder* Clone() const override;
    bool PackData(CxString prefix, CPackageBlk& package, bool flag) const override;
    bool UnpackData(CxString prefix, CUnpackageBlk& package, bool flag) override;

    EStoreType GetStoreType() const { return static_cast<EStoreType>(m_dwContentType); }
    // Among the direct sub-folders of that store type, counted from 0, the
    // first whose count exceeds n (n = -1: the first, 0: the second); null
    // when there is none.
    CAudioFolder* GetSubFolder(EStoreType type, int n) const;
};
