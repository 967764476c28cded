// The 16-pixel pictures of the sync dialog's report, drawn here: the check
// boxes, the direction marks (greyed for rows not selected) and the mark of
// a recurring item. GUI thread only.
#pragma once

class CImageList;

namespace datemesh {

enum CalImage : int {
    kImageConflict = 4,
    kImageUnchecked = 5,
    kImageChecked = 6,
    kImageToOutlook = 7,
    kImageToHandset = 8,
    kImageIdentical = 11,
    kImageRecurring = 15,
    kImageGreyOffset = 16, // the direction marks of rows not selected
    kImageSingle = -1, // an item that does not recur: no picture, the date keeps its room
};

void MakeCalImages(CImageList& list);

} // namespace datemesh
