/*
 * Draws a phone's picture into a framed square cell and does the small jobs of the list around it:
 * spacing, row texts, row insertion, folder keys and cache pruning. MakeHandsetCell takes the
 * frame's thickness from HandsetCellMargins, lets HandsetCellRect place the picture in the room
 * left, then paints picture, frame and mark in that order. usablePiece settles both the margin and
 * the drawing of each side, so a side drawn plainly also has the plain thickness.
 */
#include "modules/MediaShelf/view/HandsetCell.h"

#include "compat/trellis/CxFileListCtrl.h"
#include "compat/trellis/CxListCtrl.h"
#include "compat/trellis/ListIconSet.h"
#include "compat/trellis/TrellisDraw.h"
#include "compat/ui/CImageList.h"
#include "compat/win/TextCodec.h"
#include "datamodel/ImageFormats.h"
#include "modules/MediaShelf/store/SafeNames.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cstdio>

namespace fs = std::filesystem;

namespace mediashelf {

namespace {

constexpr COLORREF kCellKey = 0xFF00FF;
// Phones give no format above this one a name.
constexpr std::uint32_t kLastNamedFormat = 9;
// The plain frame where the skin has no piece: a line at the top and left,
// a shadow at the right and bottom.
constexpr int kPlainLine = 1, kPlainShadow = 3;

// A skin piece is used when its thickness leaves the picture most of the
// cell; a larger one is a stand-in picture, not a frame.
bool usablePiece(const QImage& piece, int thickness, int cell)
{
    // Whole-number division: a 96 pixel cell takes pieces up to 12 pixels thick, and so does one
    // of 100.
    return !piece.isNull() && thickness > 0 && thickness <= cell / 8;
}

void drawPiece(QPainter& painter, const QImage& piece, const QRect& place)
{
    // The piece is stretched to fill place, whatever its own length.
    if (!place.isEmpty())
        painter.drawImage(place, compat::ui::keyedImage(piece, kCellKey));
}

// The plain mark of a picture not yet on the PC: an arrow into a tray, on
// a white disc.
void drawPlainMark(QPainter& painter, int cell)
{
    // A 96 pixel cell gives a disc of 24 at (36, 36) and a unit u of 4: the arrow runs from 6.4
    // above the centre to 3.2 below it, and the tray lies 6 below. Small cells keep a disc of 12.
    const int size = std::max(cell / 4, 12);
    const QRectF disc((cell - size) / 2.0, (cell - size) / 2.0, size, size);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x30, 0x70, 0xC0), std::max(size / 12.0, 1.5)));
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawEllipse(disc);
    const QPointF c = disc.center();
    const qreal u = size / 6.0;
    painter.drawLine(QPointF(c.x(), c.y() - 1.6 * u), QPointF(c.x(), c.y() + 0.8 * u));
    painter.drawLine(QPointF(c.x() - u, c.y() - 0.2 * u), QPointF(c.x(), c.y() + 0.8 * u));
    painter.drawLine(QPointF(c.x() + u, c.y() - 0.2 * u), QPointF(c.x(), c.y() + 0.8 * u));
    painter.drawLine(QPointF(c.x() - 1.4 * u, c.y() + 1.5 * u), QPointF(c.x() + 1.4 * u, c.y() + 1.5 * u));
}

} // namespace

CellMargins HandsetCellMargins(const CellFrame& frame, int cell)
{
    CellMargins m;
    m.left = usablePiece(frame.left, frame.left.width(), cell) ? frame.left.width() : kPlainLine;
    m.top = usablePiece(frame.top, frame.top.height(), cell) ? frame.top.height() : kPlainLine;
    m.right = usablePiece(frame.right, frame.right.width(), cell) ? frame.right.width() : kPlainShadow;
    m.bottom = usablePiece(frame.bottom, frame.bottom.height(), cell) ? frame.bottom.height() : kPlainShadow;
    return m;
}

QRect HandsetCellRect(QSize picture, int cell, const CellMargins& margins)
{
    const int roomWidth = cell - margins.left - margins.right;
    const int roomHeight = cell - margins.top - margins.bottom;
    int width = picture.width();
    int height = picture.height();
    // This also guards the clamps below, which need a room of at least 1 pixel.
    if (width <= 0 || height <= 0 || roomWidth <= 0 || roomHeight <= 0)
        return {};
    // The fitted size comes back in width and height. The clamps then keep each side at 1 pixel or
    // more and inside the room.
    GetNoDistortionSize(roomWidth, roomHeight, width, height);
    width = std::clamp(width, 1, roomWidth);
    height = std::clamp(height, 1, roomHeight);
    // With plain margins a 96 pixel cell has a room of 92 x 92; a picture fitted to 92 x 69 lands
    // at (1, 12).
    return {margins.left + (roomWidth - width) / 2, margins.top + (roomHeight - height) / 2, width, height};
}

QImage MakeHandsetCell(const QImage& picture, int cell, const CellFrame& frame, bool onPc, const QImage& mark)
{
    QImage out(cell, cell, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    const CellMargins margins = HandsetCellMargins(frame, cell);
    const QRect place = HandsetCellRect(picture.size(), cell, margins);
    // An empty picture or a cell with no room stays plain white, without frame or mark.
    if (place.isEmpty())
        return out;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A picture not on the PC shows through: opaque itself, drawn at a
    // weak alpha over the white.
    if (!onPc)
        painter.setOpacity(100.0 / 255.0);
    painter.drawImage(place, picture.convertToFormat(QImage::Format_RGB32));
    // Full opacity again, or the frame and the mark would fade with the picture.
    painter.setOpacity(1.0);

    // The sides hug the picture, not the cell's edge, and the top and bottom ones span the
    // corners. For a picture of 92 x 69 at (1, 12) the top line is at y 11, the right side starts
    // at x 93 and the bottom at y 81. QRect's right() and bottom() are the last pixels inside,
    // hence the + 1.
    const QRect left(place.left() - margins.left, place.top(), margins.left, place.height());
    const QRect top(place.left() - margins.left, place.top() - margins.top,
        place.width() + margins.left + margins.right, margins.top);
    const QRect right(place.right() + 1, place.top(), margins.right, place.height());
    const QRect bottom(
        place.left() - margins.left, place.bottom() + 1, place.width() + margins.left + margins.right, margins.bottom);
    const QColor line(0xD8, 0xD8, 0xD8);
    if (usablePiece(frame.left, frame.left.width(), cell))
        drawPiece(painter, frame.left, left);
    else
        painter.fillRect(left, line);
    if (usablePiece(frame.top, frame.top.height(), cell))
        drawPiece(painter, frame.top, top);
    else
        painter.fillRect(top, line);
    // The plain shadow fades from the picture outwards.
    const auto shadow = [](int step) {
        // The three steps give the greys 176, 197 and 218.
        const int grey = 0xB0 + step * (0xF0 - 0xB0) / kPlainShadow;
        return QColor(grey, grey, grey);
    };
    // Each plain shadow column starts one pixel lower than the one before, so the shadow seems
    // cast down and to the right: columns 93, 94 and 95 of that example start at y 13, 14 and 15.
    if (usablePiece(frame.right, frame.right.width(), cell))
        drawPiece(painter, frame.right, right);
    else
        for (int i = 0; i < right.width(); ++i)
            painter.fillRect(QRect(right.left() + i, right.top() + i + 1, 1, right.height() - i), shadow(i));
    // The plain rows step to the right in the same way and run on under the right side, which
    // fills the corner.
    if (usablePiece(frame.bottom, frame.bottom.height(), cell))
        drawPiece(painter, frame.bottom, bottom);
    else
        for (int i = 0; i < bottom.height(); ++i)
            painter.fillRect(
                QRect(place.left() + i + 1, bottom.top() + i, place.width() + right.width() - i, 1), shadow(i));

    if (!onPc) {
        if (mark.isNull()) {
            drawPlainMark(painter, cell);
        } else {
            QImage shown = compat::ui::keyedImage(mark, kCellKey);
            // A mark that fits is drawn at its own size; a larger one shrinks to a third of the
            // cell. In a 96 pixel cell a 120 x 120 mark becomes 32 x 32 at (32, 32).
            if (shown.width() > cell || shown.height() > cell)
                shown = shown.scaled(cell / 3, cell / 3, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            painter.drawImage((cell - shown.width()) / 2, (cell - shown.height()) / 2, shown);
        }
    }
    return out;
}

bool FitIconSpacingToFirstRow(CxListCtrl& list)
{
    QAbstractItemView* shown = list.itemView();
    if (!shown || !shown->model() || list.GetItemCount() == 0)
        return false;
    // The first row's own extent: its name column in the report view; in
    // the icon view its icon over one line of label (the tile itself is
    // the spacing, which would grow with every fit).
    QRect first = shown->visualRect(shown->model()->index(0, 0));
    const QSize icon = list.iconSet().largeSize();
    if ((list.GetStyle() & LVS_TYPEMASK) == LVS_ICON && icon.isValid())
        first = QRect(0, 0, icon.width(), icon.height() + shown->fontMetrics().height());
    RECT client{};
    list.GetClientRect(&client);
    const int scrollBar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The division counts the rows that fit side by side with 10 pixels to spare. A client width
    // of 200 less a scroll bar of 16 leaves 184, and 184 / 106 is 1 for a row 96 wide, so the
    // spacing is set; a client width of 120 gives 104 / 106, which is 0, and the spacing stays.
    if (first.width() <= 0 || (client.right - client.left - scrollBar) / (first.width() + 10) < 1)
        return false;
    list.SetIconSpacing(first.width() + 48, first.height() + 28);
    return true;
}

std::u16string KilobyteText(std::uint32_t size)
{
    if (size == 0)
        return {};
    char buffer[64];
    // The number is padded to five places, so 1536 bytes read as 1.5 KB after two blanks.
    std::snprintf(buffer, sizeof buffer, "%5.1f KB", size / 1024.0);
    return compat::utf8ToUtf16(buffer);
}

std::u16string PhoneFormatName(std::uint32_t format)
{
    if (format > kLastNamedFormat)
        return {};
    // Both limits hold, so a count larger than the table does not read past its end.
    for (int i = 0; i < g_nImgFmtCount && i < kImgFormatRows; ++i)
        if (g_ImgFormatArray[i].nFormatId == static_cast<std::int32_t>(format))
            return static_cast<const char16_t*>(g_ImgFormatArray[i].strFormat);
    return {};
}

bool HandsetRowCarriesName(const std::u16string& name)
{
    // A separator in the name would add a level to the path InsertHandsetRow builds.
    return !name.empty() && name.find_first_of(u"/\\") == std::u16string::npos;
}

int InsertHandsetRow(CxFileListCtrl& list, const std::u16string& name)
{
    // The count taken beforehand shows whether UpdateContent really added a row. If it failed or
    // added none, a plain row with the same name goes in at the end.
    const int row = list.GetItemCount();
    if (HandsetRowCarriesName(name) && list.UpdateContent({u"[HSDevice]\\" + name}, 0, nullptr, nullptr) == 0
        && list.GetItemCount() == row + 1)
        return row;
    return list.InsertItem(row, name.c_str());
}

std::u16string HandsetFolderKey(std::u16string path)
{
    while (!path.empty() && path.back() == u' ')
        path.pop_back();
    if (!path.empty() && (path.back() == u'\\' || path.back() == u'/'))
        path.pop_back();
    return path;
}

void PruneCacheFolder(const fs::path& folder, const std::vector<std::u16string>& keep)
{
    // Errors go into ec instead of being thrown; a folder that is not there ends the loop before
    // it starts.
    std::error_code ec;
    // Files are gathered first and deleted afterwards, because a directory iterator need not cope
    // with entries going while it runs. Names must match exactly, and an empty keep list clears
    // out every regular file found directly in the folder.
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::u16string name = FromPath(it->path().filename());
        if (std::find(keep.begin(), keep.end(), name) == keep.end() && it->is_regular_file(ec))
            stale.push_back(it->path());
    }
    // A file that cannot be removed is passed over and the rest still go.
    for (const fs::path& file : stale)
        fs::remove(file, ec);
}

} // namespace mediashelf
