// The album grid (dialog item 8255): one tile per album placeholder file of
// the library's album folder, showing the album's first cover or the grid's
// one shared default picture, with the album and artist below. Host UI
// thread only.
#pragma once

#include "tunewick_export.h"

#include "compat/ui/CWnd.h"

#include <QListWidget>
#include <QPixmap>

#include <string>
#include <vector>

namespace tunewick {
class CMusicDB;
}

namespace tunewick {

// The text under a tile: album and artist from the album text (album
// "|[SEP]|" artist), each trimmed and broken every 20 characters; empty
// when the text has no separator.
TUNEWICK_EXPORT std::u16string AlbumTileLabel(
    const std::u16string& albumText, const std::u16string& unknownAlbum, const std::u16string& unknownArtist);
// The album key of a tile file name: the name without a ".bin" ending (any
// case); a name ending otherwise is its own key.
TUNEWICK_EXPORT std::u16string AlbumTileKey(const std::u16string& fileName);

} // namespace tunewick

class TUNEWICK_EXPORT CAlbumGrid : public CWndT<QListWidget>
{
public:
    static constexpr int kTileWidth = 126, kTileHeight = 134, kPictureTop = 8;

    // A tile of a picture: white, the picture's centred part filling the
    // 126 x 126 square below an 8-pixel band, a thin frame over it.
    static QPixmap DrawTile(const QPixmap& picture);

    explicit CAlbumGrid(QWidget* parent = nullptr);
    ~CAlbumGrid() override;

    // Tiles from the album folder's "*.bin" files, sorted by title, then path.
    void Reload(tunewick::CMusicDB& library);
    // The stored cover of the album a tile stands for; a null picture when
    // it has none.
    static QPixmap AlbumCover(tunewick::CMusicDB& library, const std::u16string& key);
    void Respace();
    std::u16string KeyAt(int row) const;
    std::vector<int> SelectedRows() const;
    // The shared tile of albums without a cover, and its picture alone.
    const QPixmap& defaultPicture() const { return m_default; }
    const QPixmap& defaultCover() const { return m_defaultCover; }

    // Set while a drag that started here is under way.
    bool m_bDragging = false;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The tile's picture, the same when selected: the selection shows around
    // the tile and under its text, never over the cover.
    static QIcon tileIcon(const QPixmap& tile);

    QPixmap m_defaultCover;
    QPixmap m_default;
};
