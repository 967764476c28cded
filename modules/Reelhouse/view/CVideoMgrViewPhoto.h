// The second layer of the video view: the PC side. The PC list shows the
// videos of a playlist or folder with their thumbnails (a video whose file
// is gone shows faded), the preview picture beside it shows the selected
// video's thumbnail, and the preview control plays it, going on to the next
// row at the end. Videos go to the phone with Upload. Host UI thread only.
#pragma once

#include "reelhouse_export.h"

#include "modules/Reelhouse/preview/CiControlCenter.h"
#include "modules/Reelhouse/view/CVideoMgrViewBase.h"

#include <QImage>
#include <QPointer>

class QLabel;

class REELHOUSE_EXPORT CVideoMgrViewPhoto : public CVideoMgrViewBase
{
public:
    static constexpr UINT kFormId = 9008;
    static constexpr UINT kPcList = 9203, kUploadButton = 9239, kPreviewGroup = 9216, kPreviewPicture = 9277,
                          kPreviewControl = 9276;
    static constexpr UINT kCmdUpload = 35041;

    CVideoMgrViewPhoto();
    explicit CVideoMgrViewPhoto(UINT formId);
    ~CVideoMgrViewPhoto() override;

    void OnInitialUpdate() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnWindowReady() override;
    void LayoutControls(int cx, int cy) override;
    void StopPreview() override;

    // Fills the PC list with the videos of node's folder (null: the node
    // shown last).
    void RefreshFileList(CFunItemInfo* node);
    // The row's video: its source file when the entry is a link.
    std::u16string RowSource(int row) const;
    // Shows the row's thumbnail and hands the video to the preview control.
    void ShowItemPreview(int row);
    // The thumbnail of a store entry (source: its video), from the cache
    // while the source is unchanged; a source that gives no frame is not
    // tried again.
    static QImage EntryThumbnail(
        const std::u16string& folder, const std::u16string& name, const std::u16string& source);
    // Uploads the selected videos into the phone folder shown last.
    void OnUploadSelected();

    CxFileListCtrl& pcList() { return m_pcList; }
    reelhouse::CiControlCenter* previewControl() const { return m_control; }
    QLabel* previewPicture() const { return m_picture; }
    CFunItemInfo* listNode() const { return m_pListNode; }

    DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnUpdateOpPhoto(WPARAM op, LPARAM param);
    LRESULT OnPreviewStateMsg(WPARAM state, LPARAM);
    LRESULT OnPreviewNextMsg(WPARAM previous, LPARAM item);
    LRESULT OnPcQueryCmdUI(WPARAM id, LPARAM cmdUI);
    LRESULT OnSelChangedMsg(WPARAM id, LPARAM);
    void OnPcSelectionChanged();

private:
    int SelectedPcRow() const;
    std::vector<int> SelectedPcRows() const;
    void SelectPcRow(int row);

    CxFileListCtrl m_pcList;
    CButton m_btnUpload;
    QPointer<QLabel> m_picture;
    reelhouse::CiControlCenter* m_control = nullptr;
    CFunItemInfo* m_pListNode = nullptr;
    std::u16string m_strListFolder;
    int m_nCurItem = -1;
};
