// Whole files copied on a worker thread while the transfer progress window
// shows the file in flight, the count and the bytes, and offers Cancel; or
// one file copied for a reply of a transfer run already showing. Each copy
// replaces its target whole: a failed or cancelled one leaves the old file
// as it was. Host UI thread; the worker only copies.
#pragma once

#include "mediashelf_export.h"

#include "compat/ui/CDialog.h"
#include "compat/ui/CProgressCtrl.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace mediashelf {

class MEDIASHELF_EXPORT CFileCopyDlg : public CDialog
{
public:
    struct Copy
    {
        std::filesystem::path source;
        std::filesystem::path target;
    };

    CFileCopyDlg(std::vector<Copy> copies, CWnd* parent);
    // Cancels a copy still running and waits for the worker.
    ~CFileCopyDlg() override;

    // After DoModal: one answer a copy, true when it was copied whole.
    const std::vector<bool>& copied() const { return m_copied; }

    // For tests: called on the worker before each copy with its index (0
    // for ReplaceFileDuringTransfer).
    static void setBeforeCopy(std::function<void(std::size_t)> hook);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override { }
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnTimer(UINT_PTR id);

    DECLARE_MESSAGE_MAP()

private:
    void Run();
    void ShowState();

    std::vector<Copy> m_copies;
    std::vector<bool> m_copied;
    std::uint64_t m_nTotalBytes = 0;
    std::uint64_t m_nDivisor = 1;
    CProgressCtrl m_progress;
    std::atomic<std::uint64_t> m_bytesDone{0};
    std::atomic<std::size_t> m_current{0};
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_finished{false};
    std::size_t m_shown = static_cast<std::size_t>(-1);
    std::thread m_worker;
};

// For the owner of a transfer run while it handles a reply: copies source
// over target whole on a worker while the run's window shows the bytes and
// goes on answering (no window of its own: an automatic sync shows none);
// a Cancel pressed meanwhile ends the run once the copy is done. Outside a
// run only the window shows nothing. Returns when the copy has ended: true
// when it was copied whole. The application quitting stops the copy, which
// then fails and keeps the old file.
MEDIASHELF_EXPORT bool ReplaceFileDuringTransfer(
    const std::filesystem::path& source, const std::filesystem::path& target);

} // namespace mediashelf
