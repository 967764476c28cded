// What the album and video modules' handset lists share: the square cell a
// phone's picture shows in, framed by the skin's four pieces and faded under
// a mark while the picture is not on the PC; the icon spacing fitted to the
// first row; the texts of a row; and the pruning of a folder's thumbnail
// cache to the pictures the phone still lists. Cells: any thread (QImage
// only); the list and the files: the caller's thread.
#pragma once

#include "mediashelf_export.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CxFileListCtrl;
class CxListCtrl;

namespace mediashelf {

// The skin's pieces around a picture (left, top, right, bottom), keyed on
// magenta. A piece that is missing, or too large for the cell, is drawn
// plainly instead.
struct CellFrame
{
    QImage left, top, right, bottom;
};

// The room each side of the frame takes in a cell of that size.
struct CellMargins
{
    int left = 0, top = 0, right = 0, bottom = 0;
};

MEDIASHELF_EXPORT CellMargins HandsetCellMargins(const CellFrame& frame, int cell);
// Where a picture lands: fitted into the cell less the margins without
// distortion, centred in that room. Empty for an empty picture.
MEDIASHELF_EXPORT QRect HandsetCellRect(QSize picture, int cell, const CellMargins& margins);
// The cell of cell x cell pixels on white: the picture in its frame, drawn
// whole when it is on the PC, else faded with mark (or a drawn one when the
// mark is null) centred over the cell.
MEDIASHELF_EXPORT QImage MakeHandsetCell(
    const QImage& picture, int cell, const CellFrame& frame, bool onPc, const QImage& mark);

// Widens the list's icon spacing to its first row (its width + 48 by its
// height + 28) when at least one such row fits beside the vertical scroll
// bar. False when it did not (no rows, no room).
MEDIASHELF_EXPORT bool FitIconSpacingToFirstRow(CxListCtrl& list);

// "%5.1f KB" of a size in bytes; empty for 0.
MEDIASHELF_EXPORT std::u16string KilobyteText(std::uint32_t size);
// The host's name of a phone's image format code; empty past the named
// ones or for a code the table lacks.
MEDIASHELF_EXPORT std::u16string PhoneFormatName(std::uint32_t format);

// A picture's or video's row names it as a file of the handset's own folder,
// so the file list sorts and finds it by name and shows the name alone;
// a name that is not one component gets a plain row. The new row's index.
MEDIASHELF_EXPORT bool HandsetRowCarriesName(const std::u16string& name);
MEDIASHELF_EXPORT int InsertHandsetRow(CxFileListCtrl& list, const std::u16string& name);
// The folder key a sidebar path names: blanks at its end and one final
// separator dropped; empty when nothing is left.
MEDIASHELF_EXPORT std::u16string HandsetFolderKey(std::u16string path);

// Deletes the files in folder whose names are not in keep; folders in it
// and other sizes' caches stay.
MEDIASHELF_EXPORT void PruneCacheFolder(const std::filesystem::path& folder, const std::vector<std::u16string>& keep);

} // namespace mediashelf
