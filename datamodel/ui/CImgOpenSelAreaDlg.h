// "Open & Select Area": the area-select dialog with the source picked inside
// it from a folder's file list with thumbnails, a format filter and the
// recent folders of the caller's registry section (m_strTitle). After the
// dialog ends m_strFolder holds the folder shown last. GUI thread only.
#pragma once

#include "datamodel/ui/CImgSelAreaDlg.h"

#include "compat/win/Registry.h"

#include <memory>

namespace sundrix::ui {
class ImageFolderPane;
}

class SUNDRIXUI_EXPORT CImgOpenSelAreaDlg : public CImgSelAreaDlg
{
public:
    enum { IDD = 534 };
    static constexpr UINT kSelChange = 0x80D3;
    static constexpr UINT kThumbnailReady = 0x04C8;

    explicit CImgOpenSelAreaDlg(CWnd* parent = nullptr);
    ~CImgOpenSelAreaDlg() override;

    CxString m_strFolder; // empty: the program's Pictures folder
    HKEY m_hRegRoot = nullptr; // null: no recent folders are read
    CxString m_strRegPath;
    CxString m_strRegKey;

    sundrix::ui::ImageFolderPane& pane() { return *m_pane; }

protected:
    BOOL OnInitDialog() override;
    void _UpdateFileListBox() override;
    void OnDestroy() override;
    void relayout(int dx, int dy) override;

    LRESULT OnSelChange(WPARAM wParam, LPARAM lParam);
    LRESULT OnThumbnailReady(WPARAM wParam, LPARAM lParam);
    void OnTypeChange();
    void OnLocationEditChange();
    void OnBrowser();

    DECLARE_MESSAGE_MAP()

private:
    std::u16string recentKey() const;

    std::unique_ptr<sundrix::ui::ImageFolderPane> m_pane;
    CxSkinButton m_btnBrowser;
    int m_nSelected = -1;
};
