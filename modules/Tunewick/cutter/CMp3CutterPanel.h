// The ringtone cutter panel (child 8260 of the music view): the waveform
// view over a row of six buttons (play from the playhead or pause, stop,
// play the selection, set start and set end) and the start, playhead and end
// texts. It plays the song's decoded wave through a player it is given (the
// wave player by default), keeps an MP3 of the selection cut in its own work
// folder, and shows a waiting dialog while a song is decoded. Host UI thread.
#pragma once

#include "tunewick_export.h"

#include "compat/trellis/CxSkinButton.h"
#include "compat/ui/CDialog.h"
#include "compat/ui/CWnd.h"
#include "media/Kantora/ISndPlayer.h"
#include "modules/Tunewick/cutter/CutterCore.h"
#include "modules/Tunewick/cutter/CutterLabel.h"
#include "modules/Tunewick/player/TextProgressCtrl.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class CWaveformView;

// The small window that shows a song's decoding.
class TUNEWICK_EXPORT CMp3WaitingDlg : public CDialog
{
public:
    enum { IDD = 8270 };

    explicit CMp3WaitingDlg(CWnd* parent);
    ~CMp3WaitingDlg() override;
    // The range is kept from the first notice of a decoding.
    void SetRange(std::uint32_t low, std::uint32_t high);
    void SetPos(std::uint32_t done);
    void Close();
    // The bar with its percentage, in place of the template's plain bar;
    // null until the dialog is made.
    CTextProgressCtrl* Bar() const { return m_bar; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override { }
    void OnCancel() override { }

private:
    QPointer<CTextProgressCtrl> m_bar; // a child of the dialog
    std::int32_t m_low = 0;
    std::int32_t m_high = 0;
    int m_shift = 0; // large totals scaled down to fit the bar
};

class TUNEWICK_EXPORT CMp3CutterPanel : public CWndT<QWidget>
{
public:
    static constexpr UINT kId = 8260, kPlay = 8261, kPause = 8262, kStop = 8263, kPlayClip = 8264, kSetStart = 8265,
                          kSetEnd = 8267;
    static constexpr UINT kStrip = 35007, kStartText = 35008, kEndText = 35009, kPlayheadText = 35010;
    static constexpr UINT_PTR kClipTimer = 1000, kPlayheadTimer = 1001;

    // Without a player the panel plays through the wave player.
    explicit CMp3CutterPanel(QWidget* parent = nullptr, std::unique_ptr<ISndPlayer> player = nullptr);
    ~CMp3CutterPanel() override;

    // Builds the children, the work folder and the timers; view gives the
    // texts' font and is the panel's owner.
    BOOL Create(DWORD style, const RECT& rect, CWnd* view, UINT id);

    bool IsOpen() const { return m_job != nullptr; }
    bool IsClipReady() const { return m_clipReady && !m_clipPath.empty(); }
    bool HasSelection() const { return m_job && m_job->end - m_job->start >= 1; }
    std::filesystem::path GetSourcePath() const { return m_source; }
    bool GetClipPath(std::filesystem::path& out) const;
    // Cuts the clip again when the selection changed since the last cut, as
    // the next tick of the clip timer would; never while a drag holds it.
    void RebuildClip();
    int Close();
    void SetBackColor(COLORREF) { update(); }

    // Decodes an MP3 into the work folder and opens it with the range
    // start to end (clamped to the song); false, and nothing opened, when the
    // song cannot be decoded.
    bool OpenSong(const std::filesystem::path& mp3, std::int32_t start, std::int32_t end);

    // Whether a button may be used now, as the view's update asks.
    bool IsButtonEnabled(UINT id) const;
    CWaveformView* Waveform() const { return m_waveform; }
    ISndPlayer& Player() { return *m_player; }
    unsigned long PlayerId() const;
    const std::filesystem::path& WorkFolder() const { return m_work->path(); }
    bool IsPlayingSelection() const { return m_playingSelection; }
    CMp3WaitingDlg* WaitingDialog() const { return m_waiting.get(); }
    std::u16string LabelText(UINT id) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    LRESULT OnProgress(WPARAM record, LPARAM);
    LRESULT OnPosition(WPARAM record, LPARAM);
    LRESULT OnPlayerTime(WPARAM id, LPARAM ms);
    LRESULT OnPlayerState(WPARAM id, LPARAM state);
    void OnTimer(UINT_PTR id);
    void OnPlay();
    void OnPause();
    void OnStop();
    void OnPlayClip();
    void OnSetStart();
    void OnSetEnd();

    DECLARE_MESSAGE_MAP()

private:
    void Layout();
    bool OpenPlayer();
    bool SetPlayFile();
    void ShowPlay(bool play);
    void UpdateButtons();
    void SetLabel(UINT id, const std::u16string& text);
    void FillRangeLabels(std::int32_t start, std::int32_t end);
    void ShowPlayFailed();
    void SetMarkerAtPlayhead(bool start);

    std::unique_ptr<ISndPlayer> m_player;
    tunewick::CMp3DecodeManager& m_manager;
    CWnd* m_view = nullptr;
    CWaveformView* m_waveform = nullptr;
    std::array<CxSkinButton, 6> m_buttons;
    std::array<CCutterLabel*, 4> m_labels{}; // children of the panel
    std::unique_ptr<tunewick::CutterWorkFolder> m_work;
    tunewick::SCutterJob* m_job = nullptr;
    std::filesystem::path m_source;
    std::filesystem::path m_clipPath;
    std::uint32_t m_clipReady = 0;
    std::unique_ptr<CMp3WaitingDlg> m_waiting;
    bool m_playheadPending = false;
    std::int32_t m_pendingPosition = 0;
    bool m_playingSelection = false;
    bool m_stopPressed = false;
};
