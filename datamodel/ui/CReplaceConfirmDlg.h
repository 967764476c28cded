// The shared modal dialog that asks what to do when a file copied into a
// folder meets a file of the same name: replace it, replace all, skip it,
// cancel, or save the incoming file under a new name. The caller fills the
// members, runs DoModal and reads the action from its result (593, 3, 4,
// 594, 597) and the chosen path from m_strResultPath. GUI thread only.
#pragma once

#include "sundrixui_export.h"

#include "compat/ui/CDialog.h"
#include "compat/win/WinHandles.h"
#include "sdk/CxString.h"

#include <QPixmap>

class QPaintEvent;

class SUNDRIXUI_EXPORT CReplaceConfirmDlg : public CDialog
{
public:
    enum { IDD = 592 };
    // Results and control ids.
    static constexpr int kReplace = 593;
    static constexpr int kReplaceAll = 3;
    static constexpr int kSkip = 4;
    static constexpr int kCancel = 594;
    static constexpr int kSave = 597;
    // Asked for once the input is idle; its handler loads the picture.

    explicit CReplaceConfirmDlg(CWnd* parent = nullptr);
    ~CReplaceConfirmDlg() override;

    HINSTANCE m_hModule = nullptr; // where bitmap 1412 comes from (the skin)
    int m_bAllButtons = 1; // 0: only Yes and No
    CxString m_strSrcPath; // the file being copied in
    int m_nSrcSize = -1; // -1: look it up
    LONG m_lSrcTime = -1; // -1: look it up; 0: unknown
    CxString m_strDstPath; // the file already in the folder
    int m_nDstSize = -1;
    LONG m_lDstTime = -1;
    CxString m_strResultPath;

protected:
    BOOL OnInitDialog() override;
    virtual void OnReplace();
    virtual void OnReplaceAll();
    virtual void OnSkip();
    void OnCancel() override;
    virtual void OnRename();
    virtual void OnSave();
    virtual void OnPaint();
    virtual LRESULT OnWindowCreateOK(WPARAM wParam, LPARAM lParam);

    void paintEvent(QPaintEvent* event) override;

    DECLARE_MESSAGE_MAP()

private:
    void showName();
    void showSizeAndTime(const CxString& path, int size, LONG time, int sizeId, int timeId);
    bool isRenameChecked() const;
    void selectNameEdit();
    // Message box with the product caption unless one is given.
    void showBox(const std::u16string& text, const std::u16string& caption, UINT style);

    CxString m_strSrcFolder;
    CxString m_strDstFolder;
    QPixmap m_picture;
    int m_baseHeight = 0;
};
