// The cover panel beside the lists: the cover of the playing song while one
// plays, else of the one selected song or album, cleared for none or several.
#include "modules/Tunewick/details/CoverControl.h"
#include "modules/Tunewick/player/ViewPlayback.h"
#include "modules/Tunewick/store/MusicDB.h"
#include "modules/Tunewick/view/CTunewickView.h"
#include "modules/Tunewick/view/MusicViewLayout.h"

using tunewick::CMusicTrack;

// A null pixmap clears the panel instead of being set as an image, so callers pass QPixmap() to
// mean no cover.
void CTunewickView::ShowCover(const QPixmap& picture)
{
    if (!m_cover)
        return;
    if (picture.isNull())
        m_cover->ClearPicture();
    else
        m_cover->SetPicture(picture.toImage());
}

void CTunewickView::ShowSelectionCover()
{
    if (!m_pCurList || !m_cover)
        return;
    // The return keeps the selection from replacing the playing song's cover. The panel is also
    // cleared when ShowSongCover succeeds but the track's own cover is empty.
    if (CMusicTrack* playing = tunewick::NowPlaying().track) {
        if (!m_cover->ShowSongCover(playing, false) || playing->cover.empty())
            m_cover->ClearPicture();
        return;
    }
    if (m_pCurList == m_gridAlbums) {
        const auto rows = m_gridAlbums->SelectedRows();
        if (rows.size() != 1)
            return ShowCover(QPixmap());
        const std::u16string key = m_gridAlbums->KeyAt(rows.front());
        // An empty key leaves the panel showing what it had.
        if (!key.empty())
            ShowCover(CAlbumGrid::AlbumCover(tunewick::MusicLibrary(), key));
        return;
    }
    // A current list that is no CListCtrl casts to null, which matches neither address below and
    // so clears the panel.
    auto* list = dynamic_cast<CListCtrl*>(m_pCurList);
    if (list != &m_listLibrary && list != &m_listTracks)
        return ShowCover(QPixmap());
    if (list->GetSelectedCount() != 1)
        return ShowCover(QPixmap());
    const auto tracks = SelectedTracks();
    const CMusicTrack* track = tracks.empty() ? nullptr : tracks.front();
    // One selected row can still give no track; the old picture then stays.
    if (!track)
        return;
    ShowCover(QPixmap::fromImage(tunewick::DecodeCover(track->cover.data(), track->cover.size())));
}
