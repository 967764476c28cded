// The third layer of the video view: the edit layer. The video module edits
// no pictures and never enters crop mode, so its crop and done buttons, crop
// window, size selector, reset button, zoom texts and slider are set up as
// the photo album's are but stay hidden in every mode the module uses. What
// it adds: the edit strip (a hidden file list of one node, into
// which dropped videos are imported), the hand-over of the strip's selected
// file to the PC list when the view goes from the library to a playlist,
// and the store's import of files into a node, which the library layer's
// online page uses too, and routes copy and paste to the PC list. Host UI
// thread only.
#pragma once

#include "reelhouse_export.h"

#include "compat/trellis/CFont.h"
#include "compat/trellis/CxSkinButton.h"
#include "compat/trellis/CxStatic.h"
#include "compat/ui/CComboBox.h"
#include "compat/ui/CSliderCtrl.h"
#include "modules/Reelhouse/view/CVideoMgrViewPhoto.h"

#include <QSize>

#include <string>
#include <vector>

namespace mediashelf {
class CropView;
}

class REELHOUSE_EXPORT CVideoMgrViewEdit : public CVideoMgrViewPhoto
{
public:
    static constexpr UINT kCropWindow = 9206;
    static constexpr UINT kCmdCopy = ID_EDIT_COPY, kCmdPaste = ID_EDIT_PASTE;

    explicit CVideoMgrViewEdit(std::shared_ptr<reelhouse::VideoState> state);
    CVideoMgrViewEdit(std::shared_ptr<reelhouse::VideoState> state, UINT formId);
    ~CVideoMgrViewEdit() override;

    void OnInitialUpdate() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnWindowReady() override;
    void LayoutControls(int cx, int cy) override;
    // The layer's members back at their first values (run by the
    // constructor).
    virtual void LoadSkinLayout();
    // Copy and paste act on the PC list, the only list of the module's modes
    // that holds files of the PC.
    void CopySelectedFiles() override;
    void PasteFiles() override;

    // The strip shows nothing of its own: filling it keeps it empty.
    bool FillEditStrip(CFunItemInfo* node);
    // The node dropped files go into (null: drops are refused).
    void SetStripNode(CFunItemInfo* node) { m_pStripNode = node; }
    CFunItemInfo* stripNode() const { return m_pStripNode; }
    // Spreads the strip's tiles once, when it has rows and room for one
    // (the library layer's spacing fit).
    void FitStripSpacing();
    bool stripSpacingFitted() const { return m_bStripSpacingFitted; }
    // Whether files dropped on the strip are taken (the library layer's
    // choice).
    void EnableStripDrop(bool on);
    // One dropped file of count (index from 0): collected, and imported into
    // the strip node with the last one. 0 refuses the drop.
    int OnStripFilesDropped(const std::u16string& path, int index, int count);
    // Imports video files into node's playlist or folder as the store does
    // (a link entry naming each file, with its record; files already there
    // are skipped; the progress shown while it runs) and adds them to the
    // recent list. The number registered.
    int ImportFilesToNode(CFunItemInfo& node, const std::vector<std::u16string>& paths);

    CxFileListCtrl& editStrip() { return m_strip; }
    CxSkinButton& cropButton() { return m_btnCrop; }
    CxSkinButton& doneButton() { return m_btnDone; }
    CxSkinButton& resetButton() { return m_btnReset; }
    CComboBox& sizeSelector() { return m_cboSize; }
    CSliderCtrl& zoomSlider() { return m_sldZoom; }
    CxStatic& zoomCaption() { return m_stcZoomCaption; }
    CxStatic& zoomValue() { return m_stcZoomValue; }
    const CFont& font() const { return m_font; }
    // The file types the strip lists: the module's video filter.
    const std::u16string& stripFilter() const { return m_strStripFilter; }
    mediashelf::CropView* cropWindow() const { return m_crop; }
    bool cropMode() const { return m_bCropMode; }
    QSize stripThumbnailSize() const { return m_stripThumbnail; }

    DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnUpdateOpEdit(WPARAM op, LPARAM param);
    LRESULT OnHScrollMsg(WPARAM, LPARAM);
    void OnDestroy();
    // The whole picture shown again (the reset button's command).
    void OnResetCrop();

private:
    // The mode an update operation leads to (-1: it changes none).
    int TargetMode(WPARAM op, LPARAM param) const;
    void HandOverStripSelection();

    void SetUpControls();
    void SetUpStrip();
    void SkinZoomSlider();
    // The crop window's zoom as a percentage in the zoom value text.
    void ShowZoomValue();

    CxSkinButton m_btnCrop;
    CxSkinButton m_btnDone;
    mediashelf::CropView* m_crop = nullptr;
    CxStatic m_stcZoomCaption;
    CxStatic m_stcZoomValue;
    CComboBox m_cboSize;
    CxSkinButton m_btnReset;
    CSliderCtrl m_sldZoom;
    CFont m_font;
    CxFileListCtrl m_strip;
    std::u16string m_strStripFilter;
    QSize m_stripThumbnail;
    QSize m_stripIconMargins;
    bool m_bCropMode = false;
    bool m_bStripStop = false;
    bool m_bStripSpacingFitted = false;
    CFunItemInfo* m_pStripNode = nullptr;
    int m_nStripIndex = -1;
    std::vector<std::u16string> m_dropped;
};
