#include "modules/Tunewick/view/CAlbumGrid.h"

#include "modules/Tunewick/store/MusicDB.h"
#include "modules/Tunewick/view/MusicViewLayout.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace {

QPixmap makeDefaultPicture()
{
    QPixmap picture(CAlbumGrid::kTileWidth, CAlbumGrid::kTileHeight);
    picture.fill(QColor(0xE8, 0xF7, 0xF5));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xA8, 0xA8, 0xA8), 2));
    painter.drawRect(picture.rect().adjusted(1, 1, -1, -1));
    // A record: the neutral picture of an album without a cover.
    const QPointF centre(picture.width() / 2.0, picture.height() / 2.0);
    painter.setBrush(QColor(0x30, 0x30, 0x30));
    painter.drawEllipse(centre, 44, 44);
    painter.setBrush(QColor(0x2A, 0x9D, 0x8F));
    painter.drawEllipse(centre, 14, 14);
    painter.setBrush(QColor(0xF0, 0xF0, 0xF0));
    painter.drawEllipse(centre, 3, 3);
    return picture;
}

QString albumLabel(const std::u16string& albumText)
{
    const auto at = albumText.find(u"|[SEP]|");
    if (at == std::u16string::npos)
        return QString::fromStdU16String(albumText);
    return QString::fromStdU16String(albumText.substr(0, at)) + u'\n'
        + QString::fromStdU16String(albumText.substr(at + 7));
}

} // namespace

CAlbumGrid::CAlbumGrid(QWidget* parent)
    : CWndT<QListWidget>(parent)
    , m_default(makeDefaultPicture())
{
    setViewMode(QListView::IconMode);
    setIconSize(QSize(kTileWidth, kTileHeight));
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(true);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("QListWidget { background: #FFFFFF; color: #303030; }"));
}

CAlbumGrid::~CAlbumGrid() = default;

void CAlbumGrid::Reload(tunewick::CMusicDB& library)
{
    clear();
    std::vector<fs::path> files;
    std::error_code error;
    for (auto it = fs::directory_iterator(library.GetAlbumFolder(), error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const auto extension = it->path().extension();
        if (extension == ".bin" || extension == ".bin2")
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        const auto ta = a.stem().u16string();
        const auto tb = b.stem().u16string();
        return ta != tb ? ta < tb : a.u16string() < b.u16string();
    });
    setUpdatesEnabled(false);
    for (const auto& file : files) {
        const std::u16string key = file.stem().u16string();
        auto* item = new QListWidgetItem(albumLabel(library.GetAlbumText(key)), this);
        item->setData(Qt::UserRole, QString::fromStdU16String(key));
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        std::vector<BYTE> cover;
        QPixmap picture;
        if (library.GetFirstCover(key, cover) && picture.loadFromData(cover.data(), static_cast<uint>(cover.size()))) {
            // A copy scaled for this tile; the shared default stays as it is.
            item->setIcon(
                QIcon(picture.scaled(kTileWidth, kTileHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        } else {
            item->setIcon(QIcon(m_default));
        }
    }
    setUpdatesEnabled(true);
    Respace();
}

void CAlbumGrid::Respace()
{
    if (count() == 0)
        return;
    const int scroll = verticalScrollBar() ? verticalScrollBar()->sizeHint().width() : 17;
    // The view's own wrapping wants a few pixels beyond the last column; the
    // tile is the picture with room for two lines of text.
    setGridSize(tunewick::GridSpacing(viewport()->width() + scroll - 4, scroll, kTileWidth, kTileHeight + 8));
}

std::u16string CAlbumGrid::KeyAt(int row) const
{
    const QListWidgetItem* tile = item(row);
    return tile ? tile->data(Qt::UserRole).toString().toStdU16String() : std::u16string();
}

std::vector<int> CAlbumGrid::SelectedRows() const
{
    std::vector<int> rows;
    for (const QListWidgetItem* tile : selectedItems())
        rows.push_back(row(tile));
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CAlbumGrid::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    Respace();
}
