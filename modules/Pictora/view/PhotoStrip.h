// The photo strip of the album view: one row of 100 x 100 tiles along the
// bottom of the album library and of the edit view, showing the photos of
// one node (the selected album, the album being edited) or of a search. Its
// thumbnails are made on a worker and posted to the view, which hands each
// record back here to be painted. Also the row helpers the photo list
// shares with it. Host UI thread only.
#pragma once

#include "pictora_export.h"

#include "compat/trellis/CxFileListCtrl.h"
#include "modules/MediaShelf/view/ThumbnailLoader.h"
#include "modules/Pictora/AlbumState.h"

#include <memory>
#include <string>
#include <vector>

class CFunItemInfo;

namespace pictora {

// The file a list row stands for, its link entry resolved.
struct RowFile
{
    std::u16string folder;
    std::u16string name;
    bool exists = false;
    std::u16string path() const;
};
PICTORA_EXPORT RowFile ListRowFile(const CxFileListCtrl& list, int row);

// The paths a node's photos are shown by: the recent list for Recently
// Added, else the node folder's pictures, names before extensions.
PICTORA_EXPORT std::vector<std::u16string> NodePhotoPaths(AlbumState& state, CFunItemInfo& node);

// The row that shows the job's file: its own row while it still does, else
// the first that does; -1 when none does.
PICTORA_EXPORT int ThumbnailRow(const CxFileListCtrl& list, const mediashelf::ThumbnailJob& job);
// Gives the row its tile: the picture fitted in a cell, faded under the
// missing mark when its source is gone.
PICTORA_EXPORT void SetRowTile(CxFileListCtrl& list, int row, const QImage& picture, int cell, bool sourceThere);
// Jobs that make again the thumbnails of the rows showing these names (case
// ignored), their cached thumbnails of that cell dropped first.
PICTORA_EXPORT std::vector<mediashelf::ThumbnailJob> RemadeThumbnailJobs(
    const CxFileListCtrl& list, const std::vector<std::u16string>& names, int cell);
// The tile of a row whose picture has not come, or does not decode.
PICTORA_EXPORT QImage BlankPhotoTile(int cell);
// A list of photo tiles of a cell's size on that background, scrolled with
// the skin's bars.
PICTORA_EXPORT void SetUpTileList(CxFileListCtrl& list, COLORREF background, int cell);
// The album's lists scroll with the skin's bars (the handset list, the
// photo list, the strip and the grid).
PICTORA_EXPORT void SkinListScrollBars(CxListCtrl& list);
// Shows or hides a list of view with the wrapper of its skinned bars, which
// stands in the list's place.
PICTORA_EXPORT void ShowTileList(CxListCtrl& list, const QWidget* view, bool show);

class PICTORA_EXPORT PhotoStrip
{
public:
    static constexpr UINT kThumbnailReady = 0x04DB;
    static constexpr int kCell = 100;

    // The strip of the module whose state is given.
    explicit PhotoStrip(AlbumState& state)
        : m_state(state)
    { }
    ~PhotoStrip();
    PhotoStrip(const PhotoStrip&) = delete;
    PhotoStrip& operator=(const PhotoStrip&) = delete;

    // Takes the form's control and sets it up; thumbnails are posted to view.
    void Attach(CWnd* view);
    CxFileListCtrl& list() { return m_list; }
    const CxFileListCtrl& list() const { return m_list; }

    // Shows node's photos (node becomes the strip's node), or with results
    // the search results; null reads the strip's node again.
    void Fill(CFunItemInfo* node, const std::vector<std::u16string>* results = nullptr);
    // Stops the thumbnails in flight and empties the strip; the node stays.
    void Clear();
    // Forgets the node (it goes away) and empties the strip when it shows it.
    void Forget(const CFunItemInfo* node);
    CFunItemInfo* node() const { return m_pNode; }

    // Paints a posted thumbnail record (the view's kThumbnailReady).
    void OnThumbnailReady(LPARAM record);
    bool thumbnailsPending() const { return m_loader && !m_loader->Idle(); }
    // Starts the thumbnails that wait for the strip to show, once it does.
    void StartThumbnails();
    // Makes the tiles of the rows showing these names again.
    void RefreshThumbnails(const std::vector<std::u16string>& names);

    // Widens the spacing once per content, when a tile fits.
    void FitSpacing();
    std::vector<int> SelectedRows() const;
    // Selects the row of that file alone and scrolls to it.
    bool SelectFile(const std::u16string& name);
    void UnselectAll();
    // The current row, as the view last took it from the selection.
    int current() const { return m_nCur; }
    void setCurrent(int row) { m_nCur = row; }

private:
    AlbumState& m_state;
    CxFileListCtrl m_list;
    std::unique_ptr<mediashelf::ThumbnailLoader> m_loader;
    std::vector<std::u16string> m_paths;
    std::vector<mediashelf::ThumbnailJob> m_deferred;
    CFunItemInfo* m_pNode = nullptr;
    int m_nCur = -1;
    bool m_bStop = false;
    bool m_bSpacingFitted = false;
};

} // namespace pictora
