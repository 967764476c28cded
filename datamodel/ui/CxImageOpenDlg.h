// The suite's "Open Image File Dialog": the pictures of one folder with
// thumbnails, filtered by a format of the format table, a preview with the
// picture's colour depth and size, recent folders per caller in the registry
// store and a folder browser. ImageOpenDlg runs it and returns the chosen
// path. Derived dialogs (the logo dialog) bring their own template. The
// dialog owns its current picture; GUI thread only (thumbnails are made on
// a worker and posted back).
#pragma once

#include "sundrixui_export.h"

#include "compat/trellis/CxButton.h"
#include "compat/trellis/CxSkinButton.h"
#include "compat/trellis/CxStatic.h"
#include "compat/ui/CDialog.h"
#include "compat/win/Registry.h"
#include "sdk/CxString.h"

#include <QImage>

#include <memory>

class CPixmill;

namespace sundrix::ui {
class ImageFolderPane;
class ImagePreviewWnd;
} // namespace sundrix::ui

class SUNDRIXUI_EXPORT CxImageOpenDlg : public CDialog
{
public:
    enum { IDD = 518 };
    static constexpr UINT kSelChange = 0x80D3;
    static constexpr UINT kThumbnailReady = 0x04C8;
    using EditHook = void (*)(QImage* picture);

    explicit CxImageOpenDlg(CWnd* parent = nullptr);
    ~CxImageOpenDlg() override;

    INT_PTR DoModal() override;

    CxString m_strInitFolder = u".";
    CxString m_strInitType; // empty: the all-formats description
    CxString m_strRegRoot; // empty: the library's registry root
    CxString m_strRegSection = u"GUI";
    CxString m_strToolKey;
    HKEY m_hRegHive = HKEY_CURRENT_USER;
    int m_bShowEdit = 0;
    EditHook m_pEditHook = nullptr;
    CxString m_strResult;

    // For the test harness and derived dialogs.
    sundrix::ui::ImageFolderPane& pane() { return *m_pane; }
    CPixmill* currentPicture() const { return m_pPicture; }
    int selectedRow() const { return m_nSelected; }

protected:
    CxImageOpenDlg(UINT templateId, CWnd* parent);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    virtual CxString _GetCaption(const CxString& text);
    virtual CxString _GetComment(const CxString& text);
    virtual void _UpdateFileListBox();
    virtual void _UpdateImageView();
    // The recent folders: where they live and when they are written.
    virtual void loadRecentFolders();
    virtual void saveRecentFolders();
    // Selection of the list (0x80D3) after the common checks.
    virtual LRESULT OnSelChange(WPARAM wParam, LPARAM lParam);
    virtual void OnDestroy();
    // Replaces the current picture (owned) and shows it.
    void setCurrentPicture(CPixmill* picture);
    void clearPreview();
    std::u16string recentKey() const;

    LRESULT OnWindowCreateOK(WPARAM wParam, LPARAM lParam);
    LRESULT OnThumbnailReady(WPARAM wParam, LPARAM lParam);
    void OnTypeChange();
    void OnLocationEditChange();
    void OnLocationSelChange();
    void OnBrowser();
    void OnEdit();
    void OnPreview();

    DECLARE_MESSAGE_MAP()

    std::unique_ptr<sundrix::ui::ImageFolderPane> m_pane;
    sundrix::ui::ImagePreviewWnd* m_preview = nullptr;
    CPixmill* m_pPicture = nullptr;
    int m_nSelected = 0;
    bool m_destroyed = false;
    CxSkinButton m_btnEdit;
    CxSkinButton m_btnBrowser;
    CxButton m_checkPreview;
    CxStatic m_textDepth;
    CxStatic m_textSize;
};

// Runs the dialog; the chosen file's full path, empty after Cancel.
SUNDRIXUI_EXPORT CxString ImageOpenDlg(
    const char16_t* initFolder, const char16_t* initType, const char16_t* toolKey, int showEdit, CWnd* parent);
