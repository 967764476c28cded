// The selection and name dialogs both media modules use, each module with
// its own template and control ids: pick one entry of a list (with "Select
// All" after the caller's entries), or type a name for an album, playlist
// or folder under the store's name rules. GUI thread only.
#pragma once

#include "mediashelf_export.h"

#include "compat/ui/CComboBox.h"
#include "compat/ui/CDialog.h"
#include "compat/ui/CEdit.h"

#include <string>
#include <vector>

namespace mediashelf {

// The store's name rules: at most 35 characters once trimmed, none of the
// nine characters \ : / * ? " < > |.
inline constexpr std::size_t kMaxNodeName = 35;
inline constexpr char16_t kRefusedNameChars[] = u"\\:/*?\"<>|";

// What the name check makes of a typed text: the text it keeps (the last
// accepted name when the typed one is too long) and whether OK may be
// pressed.
struct NameCheck
{
    std::u16string accepted;
    bool tooLong = false;
    bool okEnabled = false;
};
MEDIASHELF_EXPORT NameCheck CheckNodeName(const std::u16string& typed, const std::u16string& lastAccepted);
MEDIASHELF_EXPORT std::u16string TrimName(const std::u16string& text);

class MEDIASHELF_EXPORT CComboSelectDlg : public CDialog
{
public:
    // Album: dialog 1000 with its list 1201; video: 9001 and 9201.
    CComboSelectDlg(UINT templateId, UINT comboId, CWnd* parent = nullptr);

    std::vector<std::u16string> m_choices;
    bool m_bAddSelectAll = true;
    int m_nSelection = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    UINT m_comboId;
    CComboBox m_combo;
};

class MEDIASHELF_EXPORT CInputNameDlg : public CDialog
{
public:
    // Album: dialog 1028 with its edit box 1269; video: 9024 and 9269.
    CInputNameDlg(UINT templateId, UINT editId, CWnd* parent = nullptr);

    std::u16string m_strName;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    void CheckText();

    UINT m_editId;
    CEdit m_edit;
    std::u16string m_accepted;
};

} // namespace mediashelf
