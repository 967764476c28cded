// The About box: the suite's version (read from the engine program's
// version record), its product line and the phone's model. GUI thread only.
#pragma once

#include "keystonepanes_export.h"

#include "compat/ui/CDialog.h"

#include <filesystem>
#include <string>

class KEYSTONEPANES_EXPORT CAboutDlg : public CDialog
{
public:
    enum { IDD = 104 };
    static constexpr int kVersion = 925;
    static constexpr int kProduct = 926;
    static constexpr int kModel = 928;

    // programFolder: where the engine program is looked for (this
    // program's folder when empty).
    explicit CAboutDlg(CWnd* parent = nullptr, const std::filesystem::path& programFolder = {});

    std::u16string m_strVersion;
    std::u16string m_strProduct;
    std::u16string m_strModel;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
};
