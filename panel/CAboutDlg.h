// "About Verdigo": the engine's version with the build date and the link
// kind, and the title line naming the phone model. UI thread only.
#pragma once

#include "dashletcore_export.h"

#include "compat/ui/CDialog.h"

#include <filesystem>
#include <string>

class DASHLETCORE_EXPORT CAboutDlg : public CDialog
{
public:
    enum { IDD = 20001 };
    static constexpr int kVersionLine = 1031;
    static constexpr int kTitleLine = 1048;

    explicit CAboutDlg(std::filesystem::path programFolder, CWnd* parent = nullptr);

    // "- USB" and the like for the phone settings' section word.
    static std::u16string ConnectionSuffix(std::u16string_view section);

protected:
    BOOL OnInitDialog() override;

private:
    std::filesystem::path m_folder;
};
