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

class TUNEWICK_EXPORT CAlbumGrid : public CWndT<QListWidget>
{
public:
    static constexpr int kTileWidth = 126, kTileHeight = 134;

    explicit CAlbumGrid(QWidget* parent = nullptr);
    ~CAlbumGrid() override;

    // Tiles from the album folder's "*.bin" files, sorted by title, then path.
    void Reload(tunewick::CMusicDB& library);
    void Respace();
    std::u16string KeyAt(int row) const;
    std::vector<int> SelectedRows() const;
    const QPixmap& defaultPicture() const { return m_default; }

    // Set while a drag that started here is under way.
    bool m_bDragging = false;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap m_default;
};
