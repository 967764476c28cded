// Long work of a module run as short steps on the UI thread: the dialog
// calls the caller's step procedure from a timer, shows its text and
// progress, and ends with OK when the procedure is done or Cancel when it
// fails or the user cancels. Enter and Escape do not close it. Each module
// has its own template (StepDialogIds). Host UI thread.
#pragma once

#include "mediashelf_export.h"

#include "compat/trellis/CFont.h"
#include "compat/ui/CDialog.h"
#include "compat/ui/CProgressCtrl.h"
#include "modules/MediaShelf/dialogs/StepProc.h"

#include <cstdint>
#include <string>

class CWnd;

namespace mediashelf {

// A module's template of the dialog: its text, bar and Cancel button, and
// the rest between two steps.
struct StepDialogIds
{
    UINT dialog;
    UINT text;
    UINT bar;
    UINT cancel;
    UINT nextStepMs;
};
// The music module's and the application manager's.
MEDIASHELF_EXPORT extern const StepDialogIds kMusicSteps;
MEDIASHELF_EXPORT extern const StepDialogIds kAppSteps;

class MEDIASHELF_EXPORT CStepProgressDlg : public CDialog
{
public:
    static constexpr UINT_PTR kStepTimer = 1000, kCancelTimer = 1001; // not in res/
    enum StepResult : std::int32_t { kStepDone = 0, kStepMore = 1, kStepFailed = 2 };

    explicit CStepProgressDlg(const StepDialogIds& ids, CWnd* parent = nullptr);
    ~CStepProgressDlg() override;

    void SetStepProc(StepProc proc, void* context, std::int32_t startIndex);
    // Only work that can stop half-way offers Cancel.
    void SetShowCancel(bool show) { m_bShowCancel = show; }

    CProgressCtrl m_bar;
    const StepDialogIds& ids() const { return m_ids; }
    const std::u16string& text() const { return m_text; }

    // Runs procedures in this dialog, one modal run each.
    static StepRunner Runner(const StepDialogIds& ids, CWnd* parent, bool showCancel = false);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override { }
    void OnCancel() override { }
    void OnTimer(UINT_PTR id);
    void OnCancelButton();

private:
    void ShowProgress(std::int32_t current, std::int32_t total);

    StepDialogIds m_ids;
    std::u16string m_text;
    CFont m_font;
    StepProc m_proc = nullptr;
    void* m_context = nullptr;
    std::int32_t m_index = 0;
    bool m_bShowCancel = false;
    std::int32_t m_current = 0;
    std::int32_t m_total = 0;
    std::int32_t m_shownTotal = 0;

    DECLARE_MESSAGE_MAP()
};

} // namespace mediashelf
