/*
 * Lays entries out in a fixed grid, six to a row, and returns one image per page. Each page is
 * sized to the rows it needs, gets a heading, and is then filled cell by cell: a checkerboard, the
 * scaled frames centred on it, and a label below. An entry without frames still gets its board and
 * label, so a picture that failed to paint keeps its place.
 */
#include "resources/art/vxart/ContactSheet.h"

#include <QFont>
#include <QPainter>

#include <algorithm>

namespace vxart {

namespace {

constexpr int kColumns = 6;
constexpr int kCellWidth = 200;
constexpr int kCellHeight = 170;
constexpr int kPictureBox = 120;
constexpr int kHeader = 40;

void checkerboard(QPainter& p, const QRect& rect)
{
    // The board lets transparent parts show. Squares are cut at the rectangle's edge, as a width
    // of 160 is no multiple of 6.
    for (int y = rect.top(); y < rect.bottom(); y += 6)
        for (int x = rect.left(); x < rect.right(); x += 6)
            p.fillRect(QRect(x, y, 6, 6).intersected(rect), ((x + y) / 6) % 2 ? QColor(0xDD, 0xDD, 0xDD) : Qt::white);
}

QImage scaledForSheet(const QImage& image, int box)
{
    const double fit = std::min(static_cast<double>(box) / image.width(), static_cast<double>(box) / image.height());
    // Small pictures grow by whole steps so their pixels stay sharp.
    const double scale = fit >= 1 ? std::min(4.0, std::floor(fit)) : fit;
    // A very long, thin picture could round down to nothing: 1000x2 in a box of 120 scales by
    // 0.12, giving a height of 0 without the lower limit.
    const int w = std::max(1, static_cast<int>(image.width() * scale));
    const int h = std::max(1, static_cast<int>(image.height() * scale));
    // Whole steps copy pixels unblended, so a 32-pixel icon in a box of 120 fits 3.75 times and is
    // drawn at 96. Shrinking smooths instead.
    return image.scaled(w, h, Qt::IgnoreAspectRatio, fit >= 1 ? Qt::FastTransformation : Qt::SmoothTransformation);
}

} // namespace

std::vector<QImage> contactSheets(const std::vector<SheetEntry>& entries, const QString& title, int perPage)
{
    std::vector<QImage> pages;
    // Rounds up, so 13 entries at 6 per page make 3 pages; perPage must be above zero. An empty
    // list still yields one page with its heading.
    const int pageCount = std::max(1, static_cast<int>((entries.size() + perPage - 1) / perPage));
    for (int page = 0; page < pageCount; ++page) {
        const int first = page * perPage;
        const int count = std::min(perPage, static_cast<int>(entries.size()) - first);
        // The last page is only as tall as its entries need, but keeps at least one row.
        const int rows = std::max(1, (count + kColumns - 1) / kColumns);
        QImage sheet(kColumns * kCellWidth, kHeader + rows * kCellHeight, QImage::Format_RGB32);
        sheet.fill(QColor(0xFA, 0xFA, 0xFA));
        QPainter p(&sheet);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont heading(QStringLiteral("Liberation Sans"));
        heading.setPixelSize(18);
        heading.setBold(true);
        p.setFont(heading);
        p.setPen(QColor(0x30, 0x30, 0x30));
        p.drawText(QRect(12, 0, sheet.width() - 24, kHeader), Qt::AlignVCenter | Qt::AlignLeft,
            QStringLiteral("%1 — page %2 of %3").arg(title).arg(page + 1).arg(pageCount));
        QFont label(QStringLiteral("Liberation Sans"));
        label.setPixelSize(11);
        for (int i = 0; i < count; ++i) {
            const SheetEntry& entry = entries[static_cast<std::size_t>(first + i)];
            const QRect cell(
                (i % kColumns) * kCellWidth, kHeader + (i / kColumns) * kCellHeight, kCellWidth, kCellHeight);
            // The board is 40 wider than the picture box to give several frames room, and is
            // centred with 20 pixels left on either side.
            const QRect box(
                cell.left() + (kCellWidth - kPictureBox - 40) / 2, cell.top() + 6, kPictureBox + 40, kPictureBox);
            checkerboard(p, box);
            const auto& frames = entry.picture.frames;
            if (!frames.empty()) {
                // Animations show up to four frames side by side.
                const int shown = std::min<int>(4, static_cast<int>(frames.size()));
                // Four frames get slots of 40 pixels and are scaled to 38, leaving a gap; a single
                // frame has the full 160 and is held to 120 by the box.
                const int slot = box.width() / shown;
                for (int f = 0; f < shown; ++f) {
                    // Frames are picked evenly over the whole animation: of 10 frames, numbers 0,
                    // 2, 5 and 7 are shown.
                    const QImage picture = scaledForSheet(
                        frames[static_cast<std::size_t>(f * frames.size() / shown)], std::min(slot - 2, kPictureBox));
                    p.drawImage(box.left() + f * slot + (slot - picture.width()) / 2,
                        box.top() + (box.height() - picture.height()) / 2, picture);
                }
            }
            p.setFont(label);
            p.setPen(QColor(0x30, 0x30, 0x30));
            const ArtRow& row = entry.row;
            std::string recipe = row.recipe;
            if (!row.arguments.empty()) {
                recipe += "(";
                for (std::size_t a = 0; a < row.arguments.size(); ++a)
                    recipe += (a ? "," : "") + row.arguments[a];
                recipe += ")";
            }
            const QString text
                = QStringLiteral("%1  %2x%3 %4\n%5%6")
                      .arg(QString::fromStdString(row.key))
                      .arg(row.width)
                      .arg(row.height)
                      .arg(QString::fromStdString(row.type))
                      .arg(QString::fromStdString(recipe))
                      .arg(row.state == "-" ? QString() : QStringLiteral(" · ") + QString::fromStdString(row.state));
            // The label starts 129 pixels down the cell and is 40 high, so it ends just inside the
            // cell's 170.
            p.drawText(QRect(cell.left() + 4, box.bottom() + 4, kCellWidth - 8, kCellHeight - kPictureBox - 10),
                Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
        }
        // Painting ends before the page is copied into the list, so the copy can share the pixels.
        p.end();
        pages.push_back(sheet);
    }
    return pages;
}

} // namespace vxart
