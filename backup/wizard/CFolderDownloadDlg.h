// The small wait the backup select page shows while a phone folder is
// listed: plays the download clip, reads "Downloading folder data...", sends
// the listing itself and closes on its own when the reply arrives, whatever
// it says, leaving the reply to the caller. It also ends the file-manager
// session after a listing. The user cannot close it. UI thread.
#pragma once

#include "safekeepdll_export.h"

#include "compat/ui/CDialog.h"
#include "datamodel/CmdBlkRecords.h"

#include <memory>

class QLabel;

namespace safekeep {

class SAFEKEEPDLL_EXPORT CFolderDownloadDlg : public CDialog
{
public:
    enum { IDD = 16005 };
    // The clips of the module's resources: upload, download, delete.
    static constexpr int kUploadClip = 17061;
    static constexpr int kDownloadClip = 17062;
    static constexpr int kDeleteClip = 17063;

    explicit CFolderDownloadDlg(CWnd* parent = nullptr);
    ~CFolderDownloadDlg() override;

    // The folder to list; the caller fills it before DoModal.
    relay::ME_FMOBJ m_folder;
    // The listing's reply, when it came; the caller takes it.
    std::unique_ptr<relay::CFmgrCmdBlk> TakeReply() { return std::move(m_reply); }
    // False when no listing could be sent (no relay): the dialog then ends at once.
    bool Sent() const { return m_sent; }
    // The clip shown (0 none).
    int Showing() const { return m_showing; }

    // The session's end, answered to nobody. False without a relay.
    static bool EndFolderSession();

protected:
    BOOL OnInitDialog() override;
    // Esc and the window's close do nothing: the reply ends the dialog.
    void OnCancel() override { }
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT OnFmgrReply(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    std::unique_ptr<relay::CFmgrCmdBlk> m_reply;
    QLabel* m_clips[3] = {};
    bool m_sent = false;
    int m_showing = 0;
};

} // namespace safekeep
