// Long work of the music module run as short steps on the UI thread: the
// dialog calls the caller's step procedure from a timer, shows its text and
// progress, and ends with OK when the procedure is done or Cancel when it
// fails or the user cancels. Enter and Escape do not close it. Host UI thread.
#pragma once

#include "tunewick_export.h"

#include "compat/ui/CDialog.h"
#include "compat/ui/CProgressCtrl.h"
#include "modules/Tunewick/import/StepProc.h"

#include <cstdint>
#include <string>

class CWnd;

class TUNEWICK_EXPORT CStepProgressDlg : public CDialog
{
public:
    enum { IDD = 8009 };
    static constexpr UINT_PTR kStepTimer = 1000, kCancelTimer = 1001;
    enum StepResult : std::int32_t { kStepDone = 0, kStepMore = 1, kStepFailed = 2 };

    explicit CStepProgressDlg(CWnd* parent = nullptr);
    ~CStepProgressDlg() override;

    void SetStepProc(StepProc proc, void* context, std::int32_t startIndex);
    // Only work that can stop half-way offers Cancel.
    void SetShowCancel(bool show) { m_bShowCancel = show; }

    CProgressCtrl m_bar;
    const std::u16string& text() const { return m_text; }

    // Runs procedures in this dialog, one modal run each.
    static StepRunner Runner(CWnd* parent, bool showCancel = false);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override { }
    void OnCancel() override { }
    void OnTimer(UINT_PTR id);
    void OnCancelButton();

private:
    void ShowProgress(std::int32_t current, std::int32_t total);

    std::u16string m_text;
    StepProc m_proc = nullptr;
    void* m_context = nullptr;
    std::int32_t m_index = 0;
    bool m_bShowCancel = false;
    std::int32_t m_current = 0;
    std::int32_t m_total = 0;
    std::int32_t m_shownTotal = 0;

    DECLARE_MESSAGE_MAP()
};
