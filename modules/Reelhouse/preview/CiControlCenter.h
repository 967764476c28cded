// The preview control: a small player panel under the PC video view's
// preview picture. It plays the chosen file through the playback library in
// a 140 x 105 window centred over that picture, with play/pause, previous
// and next buttons, a seek slider, a volume slider, the elapsed and total
// time and the item's name. It tells its owner of state changes
// (WM_PREVIEW_STATE) and asks it for the next or previous file
// (WM_PREVIEW_NEXT). GUI thread only.
#pragma once

#include "modules/Reelhouse/preview/PreviewControlCore.h"
#include "reelhouse_export.h"

#include "compat/trellis/CxSkinButton.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/MessageMap.h"
#include "compat/ui/UiTypes.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

class QTimer;

namespace mediashelf {
class CVolumeSlider;
}

namespace reelhouse {

class CPlayerInfoPanel;
class CPreviewSeekSlider;
using mediashelf::CVolumeSlider;

constexpr UINT WM_PREVIEW_STATE = 0x70A; // wParam: address of the control's state
constexpr UINT WM_PREVIEW_NEXT = 0x70B; // wParam: 0 next, 1 previous; lParam: the current-item record

constexpr UINT kPlayButtonId = 36001;
constexpr UINT kPreviousButtonId = 36003;
constexpr UINT kNextButtonId = 36004;
constexpr UINT kInfoPanelId = 36006;
constexpr UINT kSeekSliderId = 36007;
constexpr UINT kVolumeSliderId = 36008;

// The play button's two skins in the skin library, each its four looks in
// the skinned button's order (normal, down, over, disabled) from this id.
constexpr UINT kPlaySkin = 3716;
constexpr UINT kPauseSkin = 3736;

// What the view tells the control about the file it shows.
struct PreviewItem
{
    std::u16string name; // the sidebar item's name
    std::u16string folder; // the item's folder text
    std::u16string path; // the file
};

// The backend over the playback library bound by name, drawing into a video
// window of its own, a child of the owner centred over the host picture.
REELHOUSE_EXPORT std::unique_ptr<PreviewBackend> MakeLibraryBackend(
    HWND notifyWindow, QWidget* videoParent, QWidget* hostPicture, const char16_t* libraryName = u"Framelens");

class REELHOUSE_EXPORT CiControlCenter : public CWndT<QWidget>
{
public:
    explicit CiControlCenter(QWidget* parent = nullptr);
    ~CiControlCenter() override;

    // Makes the children; owner gets the messages. Its 100 ms tick runs while it shows.
    BOOL Create(const RECT& rect, CWnd* owner, UINT id);
    // The picture the video is centred over; makes the library backend.
    void SetHostPicture(QWidget* picture);
    // Tests put a backend of their own in place.
    void SetBackend(std::unique_ptr<PreviewBackend> backend);
    void SetItem(const PreviewItem& item);
    void ClearItem();
    // The speaker beside the volume slider, white showing the ground.
    void SetSpeakerBitmap(UINT bitmapId);

    void OnButtonPlay();
    // Previous and next: only while a file plays or pauses.
    void OnButtonRewind();
    void OnButtonForward();
    BOOL Stop();
    bool IsPlaying() const;
    bool IsPaused() const;
    int State() const { return m_core ? m_core->State() : PLAY_ST_FAILED; }
    PreviewControlCore* Core() const { return m_core.get(); }
    // The play, previous or next button by its id; null for other ids.
    CxSkinButton* Button(UINT id);
    // The first id of the skin the play button wears (play or pause).
    UINT PlayButtonSkin() const { return m_playSkin; }
    bool HasBackground() const { return !m_background.isNull(); }
    bool HasSpeaker() const { return !m_speaker.isNull(); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The tick runs while the control shows.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    DECLARE_MESSAGE_MAP()

private:
    void makeCore();
    // The volume slider to the player, the position from it.
    void tick();
    void refresh();
    // The play button's skin by the state; a failed load enables it again.
    void updatePlayButton();
    void setPlaySkin(UINT first);
    void layoutChildren();
    void showFailurePicture();

    HWND m_owner = nullptr;
    QPointer<QWidget> m_host;
    std::unique_ptr<PreviewBackend> m_backend;
    std::unique_ptr<PreviewControlCore> m_core;
    PreviewItem m_item;
    int m_reportedState = PLAY_ST_FAILED;
    int m_storedVolume = -1;
    bool m_created = false;
    CxSkinButton m_btnPlay, m_btnPrevious, m_btnNext;
    UINT m_playSkin = 0;
    QImage m_background;
    QImage m_speaker;
    CPreviewSeekSlider* m_seek = nullptr;
    CVolumeSlider* m_volume = nullptr;
    CPlayerInfoPanel* m_info = nullptr;
    QTimer* m_timer = nullptr;
};

} // namespace reelhouse
