// The 16-pixel pictures of the synchronisation's lists, drawn here: check
// marks, direction arrows (greyed for excluded rows), phone account marks,
// and the confirm dialog's row kinds. GUI thread only.
#pragma once

class CImageList;

namespace bookmesh {

// The report list's image indexes.
enum SyncImage : int {
    kImageExcluded = 5,
    kImageIncluded = 6,
    kImageConflict = 4,
    kImagePhoneToPc = 7,
    kImagePcToPhone = 8,
    kImageIdentical = 11,
    kImageExcludedOffset = 16, // the same arrows greyed
    kImageExchange = 33,
    kImageFacebook = 34,
    kImageGoogle = 35,
    kImagePhoneAccount = 36,
};
// The confirm list's: unchanged, added, modified, removed.
enum ChangeImage : int { kChangeUnchanged = 0, kChangeAdded = 1, kChangeModified = 2, kChangeRemoved = 3 };

void MakeSyncImages(CImageList& list);
void MakeChangeImages(CImageList& list);

} // namespace bookmesh
