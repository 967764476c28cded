/*
 * Fills an icon view with painted album tiles, one per placeholder file. Reload() takes the album
 * keys from the file names, joins them with the store's texts and covers, and keeps each key in
 * its item's Qt::UserRole, where KeyAt() finds it again. Covers go through DrawTile(), which gives
 * them one size, so the grid spacing depends only on the width of the view. That spacing is worked
 * out again after each load and each resize.
 */
#include "modules/Tunewick/view/CAlbumGrid.h"

#include "modules/Tunewick/store/MusicDB.h"
#include "modules/Tunewick/view/MusicViewLayout.h"
#include "tunewick_ids.h"

#include "compat/ui/UiStrings.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <system_error>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

// The picture of an album without a cover: a record.
QPixmap makeDefaultPicture()
{
    QPixmap picture(CAlbumGrid::kTileWidth, CAlbumGrid::kTileWidth);
    picture.fill(QColor(0xE8, 0xF7, 0xF5));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(picture.width() / 2.0, picture.height() / 2.0);
    painter.setPen(QPen(QColor(0xA8, 0xA8, 0xA8), 2));
    painter.setBrush(QColor(0x30, 0x30, 0x30));
    painter.drawEllipse(centre, 48, 48);
    painter.setBrush(QColor(0x2A, 0x9D, 0x8F));
    painter.drawEllipse(centre, 15, 15);
    painter.setBrush(QColor(0xF0, 0xF0, 0xF0));
    painter.drawEllipse(centre, 3, 3);
    return picture;
}

// Text made up of blanks only becomes empty, which lets AlbumTileLabel put in the unknown album or
// artist.
std::u16string trimmedText(const std::u16string& text)
{
    const auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// A line break before character 20 and after every further 20; the breaks
// count as characters.
std::u16string brokenEvery20(std::u16string text)
{
    // The step is 21 because the inserted break takes a place too. A text of 45 characters gets
    // breaks at 20 and 41, which makes lines of 20, 20 and 5; one of exactly 20 gets none.
    for (std::size_t at = 20; at < text.size(); at += 21)
        text.insert(at, 1, u'\n');
    return text;
}

} // namespace

namespace tunewick {

std::u16string AlbumTileLabel(
    const std::u16string& albumText, const std::u16string& unknownAlbum, const std::u16string& unknownArtist)
{
    std::u16string text = albumText;
    // The separator is 7 characters long, and the search resumes behind the two that replace it.
    // "A|[SEP]|B" becomes "A\r\nB" and ends as "A\nB".
    for (std::size_t at = text.find(u"|[SEP]|"); at != std::u16string::npos; at = text.find(u"|[SEP]|", at + 2))
        text.replace(at, 7, u"\r\n");
    // Only the first break divides album from artist; later ones stay inside the artist. A line
    // break already in the album text counts as the divider too.
    const auto at = text.find(u"\r\n");
    if (at == std::u16string::npos)
        return {};
    std::u16string album = brokenEvery20(trimmedText(text.substr(0, at)));
    std::u16string artist = brokenEvery20(trimmedText(text.substr(at + 2)));
    if (album.empty())
        album = unknownAlbum;
    if (artist.empty())
        artist = unknownArtist;
    return album + u"\n" + artist;
}

std::u16string AlbumTileKey(const std::u16string& fileName)
{
    const std::size_t n = fileName.size();
    // Setting bit 0x20 lower-cases an ASCII letter, so "Rock.BIN" gives "Rock". "Rock.bin2" does
    // not end in ".bin" and stays whole.
    if (n >= 4 && fileName[n - 4] == u'.' && (fileName[n - 3] | 0x20) == u'b' && (fileName[n - 2] | 0x20) == u'i'
        && (fileName[n - 1] | 0x20) == u'n')
        return fileName.substr(0, n - 4);
    return fileName;
}

} // namespace tunewick

QPixmap CAlbumGrid::DrawTile(const QPixmap& picture)
{
    QPixmap tile(kTileWidth, kTileHeight);
    tile.fill(Qt::white);
    // Without a usable picture the tile stays plain white, with no frame.
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return tile;
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The largest centred part of the picture with the square's shape, so
    // the cover fills the square undistorted.
    const int side = std::min(picture.width(), picture.height());
    // A 300 x 200 picture has side 200 and loses 50 pixels at the left and at the right.
    const QRect part((picture.width() - side) / 2, (picture.height() - side) / 2, side, side);
    const QRect square(0, kPictureTop, kTileWidth, kTileWidth);
    painter.drawPixmap(square, picture, part);
    painter.setPen(QColor(0xA8, 0xA8, 0xA8));
    painter.setBrush(Qt::NoBrush);
    // A rectangle drawn with a thin pen reaches one pixel past its width and height; without the
    // adjustment the right and bottom edges would fall outside the tile.
    painter.drawRect(square.adjusted(0, 0, -1, -1));
    return tile;
}

QIcon CAlbumGrid::tileIcon(const QPixmap& tile)
{
    QIcon icon;
    icon.addPixmap(tile, QIcon::Normal);
    // Without a picture of its own for the selected state, Qt would derive a tinted one.
    icon.addPixmap(tile, QIcon::Selected);
    return icon;
}

QPixmap CAlbumGrid::AlbumCover(tunewick::CMusicDB& library, const std::u16string& key)
{
    std::vector<BYTE> cover;
    QPixmap picture;
    // The order matters: GetFirstCover fills the buffer that loadFromData then decodes. An empty
    // key, no cover or undecodable data all give a null picture.
    if (key.empty() || !library.GetFirstCover(key, cover)
        || !picture.loadFromData(cover.data(), static_cast<uint>(cover.size())))
        return {};
    return picture;
}

// m_default is drawn from m_defaultCover, so the two must stay declared in this order in the
// class.
CAlbumGrid::CAlbumGrid(QWidget* parent)
    : CWndT<QListWidget>(parent)
    , m_defaultCover(makeDefaultPicture())
    , m_default(DrawTile(m_defaultCover))
{
    setViewMode(QListView::IconMode);
    setIconSize(QSize(kTileWidth, kTileHeight));
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(true);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("QListWidget { background: #FFFFFF; color: #303030; }"
                                 "QListWidget::item:selected { background: #9FD8D0; color: #102A27; }"));
}

CAlbumGrid::~CAlbumGrid() = default;

void CAlbumGrid::Reload(tunewick::CMusicDB& library)
{
    clear();
    struct TileFile
    {
        std::u16string key, name;
    };
    std::vector<TileFile> files;
    std::error_code error;
    // The error_code forms do not throw: a missing folder gives an empty grid, and an error on the
    // way ends the walk with the files found so far.
    for (auto it = fs::directory_iterator(library.GetAlbumFolder(), error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const auto extension = it->path().extension();
        if (extension == ".bin" || extension == ".bin2") {
            std::u16string name = it->path().filename().u16string();
            // Members in braces are initialised from left to right, so the key is taken before
            // name is moved away.
            files.push_back({tunewick::AlbumTileKey(name), std::move(name)});
        }
    }
    // Plain code unit order, not the user's language: "Z" comes before "a".
    std::sort(files.begin(), files.end(),
        [](const TileFile& a, const TileFile& b) { return a.key != b.key ? a.key < b.key : a.name < b.name; });
    // Holds back repainting until all tiles are in; it has to be switched on again below.
    setUpdatesEnabled(false);
    const std::u16string unknownAlbum = compat::ui::loadString(tunewick::ids::kStrUnknownAlbum);
    const std::u16string unknownArtist = compat::ui::loadString(tunewick::ids::kStrUnknownArtist);
    const QIcon shared = tileIcon(m_default);
    const std::u16string iTunesText = library.ITunesAlbumText(), wmpText = library.WmpAlbumText();
    // The album texts in one read, and each album's first song with a
    // cover from the songs in memory (the store's order), instead of asking
    // the store twice per tile.
    std::unordered_map<std::u16string, std::u16string> texts;
    library.GetAlbumTexts(texts);
    // The tracks are borrowed from the library, which must not change before the loop below is
    // done.
    std::unordered_map<std::u16string, const tunewick::CMusicTrack*> covered;
    for (int i = 0; i < library.GetTrackCount(); ++i) {
        const tunewick::CMusicTrack* track = library.GetTrackAt(i);
        // emplace keeps an existing entry, so the first track with a cover wins.
        if (!track->cover.empty())
            covered.emplace(track->pParent, track);
    }
    for (const auto& [key, name] : files) {
        const auto found = texts.find(key);
        const std::u16string text = found == texts.end() ? std::u16string() : found->second;
        std::u16string label = tunewick::AlbumTileLabel(text, unknownAlbum, unknownArtist);
        // Passing the view as parent adds the item at once. A tile without a label therefore still
        // has its row and key, but no text or icon.
        auto* item = new QListWidgetItem(this);
        item->setData(Qt::UserRole, QString::fromStdU16String(key));
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        if (label.empty())
            continue;
        // Compares the raw album text, since the label has been trimmed and broken by now.
        if (text == iTunesText)
            label = compat::ui::loadString(tunewick::ids::kStrITunes);
        else if (text == wmpText)
            label = compat::ui::loadString(tunewick::ids::kStrWmp);
        item->setText(QString::fromStdU16String(label));
        QPixmap cover;
        if (const auto song = covered.find(key); song != covered.end())
            cover.loadFromData(song->second->cover.data(), static_cast<uint>(song->second->cover.size()));
        // Albums without a cover share one picture; a cover gets its own
        // tile and never replaces the shared one.
        item->setIcon(cover.isNull() ? shared : tileIcon(DrawTile(cover)));
    }
    setUpdatesEnabled(true);
    // Needed after filling, because Respace() does nothing while the grid is empty.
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

// A row outside the list has no item and gives an empty key.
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
    // selectedItems() promises no order, so the rows are put in ascending order here.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CAlbumGrid::resizeEvent(QResizeEvent* event)
{
    // The base class goes first, so that Respace() measures the viewport at its new size.
    QListWidget::resizeEvent(event);
    Respace();
}
