// The module's confirmation question with a "Don't show this message again."
// check box: a ticked box confirmed with OK or Yes stores 1 under the
// caller's value name, and from then on the question answers itself without
// showing. Host UI thread only.
#pragma once

#include "tunewick_export.h"

#include "compat/ui/CDialog.h"

#include <string>

class TUNEWICK_EXPORT CAskBoxDlg : public CDialog
{
public:
    enum { IDD = 607 };

    CAskBoxDlg(std::u16string text, UINT style, std::u16string valueName);
    ~CAskBoxDlg() override;

    // DoModal, or the remembered answer without showing.
    INT_PTR Ask();
    UINT style() const { return m_nStyle; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Answer(int result, bool store);

    std::u16string m_text;
    UINT m_nStyle;
    std::u16string m_valueName;
};

namespace tunewick {

// The remembered answers live under "GUI\[Sound]" of the suite's key.
TUNEWICK_EXPORT int ReadSoundSetting(const std::u16string& name, int defaultValue);
TUNEWICK_EXPORT bool WriteSoundSetting(const std::u16string& name, int value);
TUNEWICK_EXPORT std::u16string ReadSoundText(const std::u16string& name);
TUNEWICK_EXPORT bool WriteSoundText(const std::u16string& name, const std::u16string& value);

// Asks text with style (its low four bits: 0 OK, 1 Yes/No as OK/Cancel,
// 3 Yes/No/Cancel, 4 Yes/No); 1 OK, 2 Cancel, 6 Yes, 7 No.
TUNEWICK_EXPORT int AskWithDontAsk(const std::u16string& text, UINT style, const std::u16string& valueName);

} // namespace tunewick
