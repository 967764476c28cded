// The image open dialog as a picker of one-bit phone logos: besides the file
// it chooses the logo size (16 x 16, 32 x 32 or the user's own within the
// logo rules) and shows and hands back the picture stretched to that size in
// black and white. LogoOpenDlg runs it. GUI thread only.
#pragma once

#include "datamodel/ui/CxImageOpenDlg.h"
#include "datamodel/ui/LogoSizeRules.h"

#include "compat/trellis/CxEdit.h"
#include "compat/ui/CSpinButtonCtrl.h"

struct ExtraLogoRet
{
    int nWidth = 0;
    int nHeight = 0;
    // When not null it receives the converted picture (or null); the caller
    // then owns it.
    CPixmill** ppPicture = nullptr;
};

class SUNDRIXUI_EXPORT CxLogoOpenDlg : public CxImageOpenDlg
{
public:
    enum { IDD = 533 };

    CxLogoOpenDlg(CWnd* parent, int maxWidth, int maxHeight);

    ExtraLogoRet* m_pRet = nullptr;

    sundrix::ui::LogoSize logoSize() const { return m_size; }

protected:
    BOOL OnInitDialog() override;
    void loadRecentFolders() override;
    LRESULT OnSelChange(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

    void OnSize16();
    void OnSize32();
    void OnSizeOwn();
    void OnSpin(bool width, int position);

    DECLARE_MESSAGE_MAP()

private:
    void enableOwnSize(bool enable);
    void applyRule(bool widthTyped);
    sundrix::ui::LogoSize editSize() const;
    void convertAgain();

    sundrix::ui::LogoSize m_size{32, 32};
    sundrix::ui::LogoSize m_last{0, 0};
    int m_nMaxWidth;
    int m_nMaxHeight;
    bool m_bWriting = false;
    CSpinButtonCtrl m_widthSpin;
    CSpinButtonCtrl m_heightSpin;
    CxEdit m_widthEdit;
    CxEdit m_heightEdit;
};

SUNDRIXUI_EXPORT CxString LogoOpenDlg(const char16_t* regRoot, const char16_t* regSection, const char16_t* regKey,
    const char16_t* initFolder, const char16_t* initType, int showEdit, ExtraLogoRet* ret, CWnd* parent, int maxWidth,
    int maxHeight);
