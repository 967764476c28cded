// The modal one-request dialogs every phone operation of the file manager
// runs in: each run builds exactly one request record, queues it, plays
// an animation and ends when the reply arrives; the caller then owns the
// reply (m_pReply, null when none came). CFMProgressDlg waits for the reply
// even after Cancel (and has a refresh-only mode); CFMFileProgressDlg shows
// one file's bytes from the engine's progress record and ends at once on
// Cancel. A dialog that could send nothing ends at once. A download batch
// runs one CFMFileProgressDlg again for each file, kept on screen between
// them and painted at most once a display frame. Host UI thread.
#pragma once

#include "dossola_export.h"

#include "compat/ui/CDialog.h"
#include "compat/ui/CProgressCtrl.h"
#include "modules/Dossola/handset/FmgrRequests.h"
#include "modules/Dossola/handset/HandsetObjects.h"
#include "modules/Dossola/handset/HandsetPaneLink.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

class QLabel;

namespace dossola {

// The upload, download and delete clips of a dialog, on the rectangle of
// its animation frame; a clip missing from the resources stays empty.
class TransferAnimation
{
public:
    static constexpr int kUploadClip = 6091;
    static constexpr int kDownloadClip = 6092;
    static constexpr int kDeleteClip = 6093;

    void Create(CDialog& dialog, int frameId);
    // Shows and plays the clip of the operation, hides and stops the others.
    void Play(int operation, bool upload);
    void Stop();
    // The clip on show, 0 when none.
    int Showing() const;

private:
    QLabel* m_clips[3] = {};
    int m_showing = 0;
    bool m_created = false;
};

// Lets the window it watches paint at most once a display frame: a paint
// asked for sooner waits for the frame's end. The controls take their texts
// at once (a grab shows them); only the window's picture waits.
class DOSSOLA_EXPORT FramePacer : public QObject
{
public:
    static constexpr int kFrameMs = 16;

    FramePacer();
    void Watch(QWidget* window);
    // Paints now what waits.
    void Flush();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window = nullptr;
    QElapsedTimer m_lastPaint;
    QTimer m_frameEnd;
    bool m_waiting = false;
    bool m_passing = false;
};

} // namespace dossola

class DOSSOLA_EXPORT CFMRequestDlg : public CDialog
{
public:
    int m_nOperation = 0;
    int m_nSessionType = 0;
    int m_nOperType = 0;
    int m_bUpload = 0;
    int m_bVisible = 1;
    dossola::ME_FMOBJ m_objSource = dossola::NewFmObj();
    dossola::ME_FMOBJ m_objDest = dossola::NewFmObj();
    int m_nIndex = 0;
    int m_nTotal = 0;
    dossola::HandsetPaneLink* m_pHandSetView = nullptr;

    std::unique_ptr<dossola::CFmgrCmdBlk> m_pReply;

    // Whether the request went out (false: no relay, nothing will come).
    bool Sent() const { return m_bSent; }

    // Runs once for each file of a batch: on screen from the first file to
    // the last, its clip playing on between files. Free it when the batch
    // is over.
    void ServeBatch();
    bool ServesBatch() const { return m_bBatch; }
    // Paints the last file's texts, then hides the window.
    void FinishBatch();

protected:
    CFMRequestDlg(UINT templateId, CWnd* parent);

    // Lays out and plays the clips, or moves the dialog off the screen.
    void StartAnimation(int frameId);
    // Sends the record (or the refresh record); ends at once when it could not.
    void SendRequest(bool refreshOnly);
    // The reply message: refresh replies clear the refresh flag; file
    // replies are kept. True for a file reply.
    bool TakeReply(LPARAM lParam);

    dossola::TransferAnimation m_animation;
    dossola::FramePacer m_pacer;
    bool m_bSent = false;
    bool m_bBatch = false;
};

class DOSSOLA_EXPORT CFMProgressDlg : public CFMRequestDlg
{
public:
    enum { IDD = 6036 };

    explicit CFMProgressDlg(CWnd* parent = nullptr);

    int m_bCancelPressed = 0;
    int m_bRefreshOnly = 0;
    void SetRefreshOnly() { m_bRefreshOnly = 1; }

    // The status line: "1/3 : a.txt...  120Bytes", or the waiting text.
    static std::u16string StatusText(const dossola::ME_FMOBJ& source, int index, int total);

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnCancelButton();
    LRESULT OnFmgrReply(WPARAM, LPARAM lParam);
    LRESULT OnEngineConnect(WPARAM, LPARAM);

    DECLARE_MESSAGE_MAP()
};

class DOSSOLA_EXPORT CFMFileProgressDlg : public CFMRequestDlg
{
public:
    enum { IDD = 15020 };
    static constexpr UINT_PTR kTransferTimer = 1000;

    explicit CFMFileProgressDlg(CWnd* parent = nullptr);
    ~CFMFileProgressDlg() override;

    int m_nRangeScale = 1;
    CProgressCtrl m_bar;

    // The file name cut with "..." until it fits width pixels of font.
    static std::u16string FitTextToControl(const std::u16string& text, const QFont& font, int width);
    // The same for one label, measured once: a name of printable ASCII short
    // enough that even its widest letters fit is taken without shaping it.
    class NameFit
    {
    public:
        NameFit(const QFont& font, int width);
        std::u16string operator()(const std::u16string& text) const;
        // How many such units always fit; 0 when the font cannot tell.
        int SafeUnits() const { return m_safeUnits; }

    private:
        QFontMetrics m_metrics;
        int m_width = 0;
        int m_safeUnits = 0;
    };
    static int RangeScale(std::uint32_t size);

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnTimer(UINT_PTR id);
    LRESULT OnFmgrReply(WPARAM, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // The controls each run sets, found on the first run.
    CWnd* m_pName = nullptr;
    CWnd* m_pCounter = nullptr;
    CWnd* m_pSize = nullptr;
    CWnd* m_pCancel = nullptr;
    std::optional<NameFit> m_nameFit;
    bool m_bTimerSet = false;
};
