// The third layer of the album view: the photo edit mode (mode 2). The
// chosen photo fills the crop view; rotate turns the file itself (written
// beside and renamed over it), crop mode cuts the part under the rectangle
// to a phone screen size, and Done saves that cut as a new picture of the
// Wallpaper album (never over another file) before going back. Host UI
// thread.
#pragma once

#include "pictora_export.h"

#include "modules/MediaShelf/crop/CBitSlider.h"
#include "modules/Pictora/view/CAlbumViewPhoto.h"
#include "pictora_ids.h"

#include <utility>

class QComboBox;
class QPushButton;

namespace mediashelf {
class CropView;
}

class PICTORA_EXPORT CAlbumViewEdit : public CAlbumViewPhoto
{
public:
    static constexpr UINT kCmdCrop = 1247, kCmdDone = 1248, kCmdReset = 1213;

    static constexpr UINT kStrip = pictora::ids::kControlId;
    static constexpr UINT kStripThumbnailReady = pictora::PhotoStrip::kThumbnailReady;

    CAlbumViewEdit(std::shared_ptr<pictora::AlbumState> state, UINT formId);

    void OnInitialUpdate() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void LayoutControls(int cx, int cy) override;
    void RotatePicture(float degrees) override;
    // Escape in edit mode is Done.
    bool OnViewKey(int key, Qt::KeyboardModifiers modifiers, QWidget* receiver) override;

    // The photo strip: node's photos (the search results in search mode),
    // or (null) its own again.
    void FillEditStrip(CFunItemInfo* node);
    pictora::PhotoStrip& strip() { return m_strip; }

    // The edit mode's commands.
    void ToggleCrop();
    void OnDone();
    void ResetCrop();
    // Command 1213, the reset button's.
    void OnResetCommand();

    mediashelf::CropView* cropView() const { return m_crop; }
    QComboBox* sizeSelector() const { return m_sizes; }
    mediashelf::CBitSlider* zoomSlider() const { return m_zoom; }
    // The file being edited (a link resolved), empty when none.
    std::u16string editedFile() const { return m_file; }

    DECLARE_MESSAGE_MAP()

protected:
    // The view enters edit mode from a mode, and leaves it for one.
    void EnterEdit(int from);
    void LeaveEdit(int to);
    // The strip's selection changed: in edit mode its photo is edited.
    void OnStripSelChanged();
    LRESULT OnStripThumbnailReady(WPARAM, LPARAM record);
    // A picture was saved to Wallpaper: the library's Recently Added tile
    // shows it as its newest.
    virtual void RefreshRecentCover() { }
    // Uploads the picture being edited, cut as the crop shows it in crop
    // mode, else as it is.
    void UploadEditedPicture() override;

private:
    void FillSizes();
    // The zoom slider takes the skin's pictures and the hand cursor.
    void SkinZoomSlider();
    // Shows the strip's selected photo for editing.
    void EditStripSelection();
    void SetStripRights();
    void ShowNewWallpaper();

    mediashelf::CropView* m_crop = nullptr;
    QComboBox* m_sizes = nullptr;
    QPushButton* m_btnCrop = nullptr;
    QPushButton* m_btnDone = nullptr;
    QPushButton* m_btnReset = nullptr;
    mediashelf::CBitSlider* m_zoom = nullptr;
    std::u16string m_file;
    int m_returnMode = kModePhotos;
    pictora::PhotoStrip m_strip;
    std::vector<std::u16string> m_stripDropped;
};
