/*
 * Plays a song's decoded wave and keeps an MP3 clip of the range selected in it. OpenSong decodes
 * the MP3 to a wave in the work folder, wraps it in a job that the decode manager holds, and lends
 * that job to the waveform view; playing, labels and clip cutting read the range from it. The
 * view, the manager and the player report back through window messages, and two of those messages
 * carry a heap record that the handler here must free. A timer recuts the clip once the manager
 * marks it dirty. Create has to run before a song is opened, since it makes the view, the work
 * folder and the labels.
 */
#include "modules/Tunewick/cutter/CMp3CutterPanel.h"

#include "compat/ui/CDataExchange.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Paths.h"
#include "datamodel/SundrixGlobals.h"
#include "media/Kantora/CSxWavePlayer.h"
#include "modules/Tunewick/TunewickMessages.h"
#include "modules/Tunewick/cutter/CWaveformView.h"
#include "tunewick_ids.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <climits>

namespace fs = std::filesystem;
using namespace tunewick;

namespace {

// Shared by paintEvent and the labels, so that the texts blend into the panel.
const QColor kPanelBack(0xF4, 0xF4, 0xF4);

// One row per button. A row's index is also its index in m_buttons, and ShowPlay counts on play
// being row 0 and pause row 1. The slot counts places from 1, left to right.
struct CutterButton
{
    UINT id;
    UINT tip;
    UINT normal, down, over, disabled;
    int slot;
};

// Play and Pause share the first slot; only one of them shows.
constexpr CutterButton kCutterButtons[] = {
    {CMp3CutterPanel::kPlay, 11300, 2734, 2737, 2735, 2736, 1},
    {CMp3CutterPanel::kPause, 11302, 2740, 2739, 2741, 2738, 1},
    {CMp3CutterPanel::kStop, 11303, 2744, 2743, 2745, 2742, 2},
    {CMp3CutterPanel::kPlayClip, 11301, 2748, 2747, 2749, 2746, 3},
    {CMp3CutterPanel::kSetStart, 11304, 2759, 2757, 2760, 2756, 4},
    {CMp3CutterPanel::kSetEnd, 11305, 2753, 2751, 2755, 2750, 5},
};

// A progress range kept inside the bar's int: large totals are scaled down.
int progressShift(std::uint32_t high)
{
    // The smallest shift that makes the total fit. 3,000,000,000 is above INT_MAX, so the shift is
    // 1 and the bar counts to 1,500,000,000. For 32-bit totals the result is 0 or 1.
    int shift = 0;
    while ((high >> shift) > static_cast<std::uint32_t>(INT_MAX))
        ++shift;
    return shift;
}

} // namespace

// ---- the waiting dialog

CMp3WaitingDlg::CMp3WaitingDlg(CWnd* parent)
    : CDialog(IDD, parent)
{ }

CMp3WaitingDlg::~CMp3WaitingDlg()
{
    Close();
}

BOOL CMp3WaitingDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The bar that shows its percentage takes the template bar's place.
    if (CWnd* plain = GetDlgItem(tunewick::ids::kBar); plain && plain->widget()) {
        const QRect place = plain->widget()->geometry();
        // The plain bar gives up its id first, so that a later lookup of kBar finds the new bar
        // and not the hidden one.
        compat::ui::setControlId(plain->widget(), 0);
        plain->widget()->hide();
        m_bar = new CTextProgressCtrl();
        // QRect's right and bottom are the last pixels inside, while a RECT ends one past them:
        // left 10 and width 200 give right() 209, so the RECT needs 210.
        m_bar->Create(WS_VISIBLE, RECT{place.left(), place.top(), place.right() + 1, place.bottom() + 1}, this,
            tunewick::ids::kBar);
        m_bar->ShowText(true);
        // OnProgress sets the range before the dialog is created, when there is no bar yet. The
        // kept values are applied here.
        m_bar->SetRange32(m_low, m_high);
        m_bar->SetPos(m_low);
    }
    SetDlgItemText(tunewick::ids::kText, compat::ui::loadString(tunewick::ids::kStrLoading));
    // The rest of the program waits under it, without turning grey (a
    // disabled owner would grey this dialog too).
    if (QWidget* window = widget())
        window->setWindowModality(Qt::ApplicationModal);
    return FALSE;
}

void CMp3WaitingDlg::SetRange(std::uint32_t low, std::uint32_t high)
{
    // Both ends use the shift chosen for the high end, and SetPos must use the same one, or the
    // percentage would be wrong.
    m_shift = progressShift(high);
    m_low = static_cast<std::int32_t>(low >> m_shift);
    m_high = static_cast<std::int32_t>(high >> m_shift);
    if (m_bar) {
        m_bar->SetRange32(m_low, m_high);
        m_bar->SetPos(m_low);
    }
}

void CMp3WaitingDlg::SetPos(std::uint32_t done)
{
    // The cap keeps a count near the 32-bit limit from turning negative in the cast to int.
    if (m_bar)
        m_bar->SetPos(static_cast<int>(std::min(done >> m_shift, static_cast<std::uint32_t>(INT_MAX))));
}

void CMp3WaitingDlg::Close()
{
    // Both steps are guarded, so a dialog that was never created can be closed too.
    if (QWidget* window = widget())
        window->hide();
    if (GetSafeHwnd())
        DestroyWindow();
}

// ---- the panel

BEGIN_MESSAGE_MAP(CMp3CutterPanel, CWnd)
ON_WM_TIMER()
ON_MESSAGE(WM_MP3C_PROGRESS, &CMp3CutterPanel::OnProgress)
ON_MESSAGE(WM_MP3C_POSITION, &CMp3CutterPanel::OnPosition)
ON_MESSAGE(WM_PLAYER_TIME, &CMp3CutterPanel::OnPlayerTime)
ON_MESSAGE(WM_PLAYER_STATE, &CMp3CutterPanel::OnPlayerState)
ON_COMMAND(CMp3CutterPanel::kPlay, &CMp3CutterPanel::OnPlay)
ON_COMMAND(CMp3CutterPanel::kPause, &CMp3CutterPanel::OnPause)
ON_COMMAND(CMp3CutterPanel::kStop, &CMp3CutterPanel::OnStop)
ON_COMMAND(CMp3CutterPanel::kPlayClip, &CMp3CutterPanel::OnPlayClip)
ON_COMMAND(CMp3CutterPanel::kSetStart, &CMp3CutterPanel::OnSetStart)
ON_COMMAND(CMp3CutterPanel::kSetEnd, &CMp3CutterPanel::OnSetEnd)
END_MESSAGE_MAP()

CMp3CutterPanel::CMp3CutterPanel(QWidget* parent, std::unique_ptr<ISndPlayer> player)
    : CWndT<QWidget>(parent)
    , m_player(player ? std::move(player) : std::make_unique<CSxWavePlayer>())
    , m_manager(GetMp3DecodeManager())
{
    // paintEvent fills the whole panel itself, so Qt need not do it first.
    setAutoFillBackground(false);
}

CMp3CutterPanel::~CMp3CutterPanel()
{
    // The order matters: the view lets go of the job before ClearJobs ends it, the player's
    // notices are turned off before it closes, and the player is closed before the work folder
    // goes, because the wave it plays lies there.
    m_waiting.reset();
    if (m_waveform)
        m_waveform->SetJob(nullptr);
    m_job = nullptr;
    m_manager.ClearJobs();
    m_player->SetEventNotify(nullptr);
    if (m_player->IsOpen())
        m_player->Close();
    // The work folder goes with its clips, waves and empty name files.
    m_work.reset();
}

unsigned long CMp3CutterPanel::PlayerId() const
{
    // The player's address serves as its id. Where unsigned long has 32 bits the upper half is
    // lost, so the handlers cast the incoming id to the same type before they compare.
    return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(m_player.get()));
}

BOOL CMp3CutterPanel::Create(DWORD style, const RECT& rect, CWnd* view, UINT id)
{
    m_view = view;
    compat::ui::setControlId(this, static_cast<int>(id));
    setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    for (std::size_t i = 0; i < std::size(kCutterButtons); ++i) {
        const CutterButton& b = kCutterButtons[i];
        m_buttons[i].Create(u"", WS_VISIBLE, RECT{0, 0, 34, 19}, this, b.id);
        m_buttons[i].SetSkin(g_hSkinInstance, b.normal, b.down, b.over, b.disabled);
        m_buttons[i].SetToolTipText(compat::ui::loadString(b.tip).c_str());
    }
    m_waveform = new CWaveformView(this);
    m_waveform->InitControls();
    m_waveform->SetNotifyTarget(this);
    m_waveform->show();

    m_work = std::make_unique<CutterWorkFolder>(compat::tempFolder());
    // The record is copied to the heap and released into the message. OnProgress owns it from then
    // on and deletes it.
    m_manager.SetOwner([this](const Mp3Progress& progress) {
        auto record = std::make_unique<Mp3Progress>(progress);
        ::SendMessage(GetSafeHwnd(), WM_MP3C_PROGRESS, reinterpret_cast<WPARAM>(record.release()), 0);
    });
    m_manager.SetTempFolder(m_work->path());
    SetTimer(kClipTimer, 500);
    m_player->SetEventNotify(GetSafeHwnd());
    m_player->Open(PlayerId(), "");

    // These ids go by position with m_labels, so the two lists must keep the same length.
    const UINT labelIds[] = {kStrip, kStartText, kEndText, kPlayheadText};
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        m_labels[i] = new CCutterLabel(this, kPanelBack);
        compat::ui::setControlId(m_labels[i], static_cast<int>(labelIds[i]));
        if (view && view->widget())
            m_labels[i]->setFont(view->widget()->font());
        m_labels[i]->show();
    }
    ShowPlay(true);
    // Layout finds the labels by their ids, so it runs only after they are made; the panel is
    // shown last, already arranged.
    Layout();
    UpdateButtons();
    setVisible((style & WS_VISIBLE) != 0);
    return TRUE;
}

std::u16string CMp3CutterPanel::LabelText(UINT id) const
{
    // A missing control or one that is no label gives an empty text. OnPosition takes an empty
    // start text as a sign that the range labels need filling.
    if (auto* label = qobject_cast<QLabel*>(
            GetDlgItem(static_cast<int>(id)) ? GetDlgItem(static_cast<int>(id))->widget() : nullptr))
        return label->text().toStdU16String();
    return {};
}

void CMp3CutterPanel::SetLabel(UINT id, const std::u16string& text)
{
    if (CWnd* label = GetDlgItem(static_cast<int>(id)))
        label->SetWindowText(text);
}

bool CMp3CutterPanel::GetClipPath(fs::path& out) const
{
    // When no clip is ready, out keeps its old value.
    if (!IsClipReady())
        return false;
    out = m_clipPath;
    return true;
}

// ---- layout and painting

void CMp3CutterPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CMp3CutterPanel::Layout()
{
    // A resize can come before Create has made the view.
    if (!m_waveform)
        return;
    const int left = 0;
    const int top = 0;
    const int right = width();
    const int bottom = height();
    const int centre = (left + right) / 2;
    // Centres the 19-pixel buttons in the bottom band of 100 pixels. With a height of 300 the band
    // runs from 200, its middle is 250 and the row starts at 241.
    const int rowTop = (2 * bottom - 100) / 2 - 9;
    // Five slots of 34 pixels make 170, so the row starts 85 left of the centre. At a width of 400
    // slot 1 lies at 115 and slot 5 at 251. Play and pause land on the same spot.
    for (std::size_t i = 0; i < std::size(kCutterButtons); ++i) {
        if (QWidget* button = m_buttons[i].widget())
            button->setGeometry(centre - 85 + (kCutterButtons[i].slot - 1) * 34, rowTop, 34, 19);
    }
    m_waveform->setGeometry(left, top, right - left, std::max(bottom - 100 - top, 0));
    const auto place = [this](UINT id, int x, int y, int w, int h) {
        if (CWnd* label = GetDlgItem(static_cast<int>(id)); label && label->widget())
            label->widget()->setGeometry(x, y, std::max(w, 0), std::max(h, 0));
    };
    place(kStrip, left + 10, bottom - 100, right - left - 20, rowTop - (bottom - 100));
    const int rowBottom = rowTop + 19;
    // The division drops the remainder: a width of 400 gives three texts of 133 pixels and leaves
    // one pixel free at the right.
    const int third = (right - left) / 3;
    place(kStartText, left, rowBottom, third, bottom - rowBottom);
    place(kPlayheadText, left + third, rowBottom, third, bottom - rowBottom);
    place(kEndText, left + 2 * third, rowBottom, third, bottom - rowBottom);
    update();
}

void CMp3CutterPanel::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), kPanelBack);
}

// ---- opening and closing

bool CMp3CutterPanel::OpenSong(const fs::path& mp3, std::int32_t start, std::int32_t end)
{
    // The probe comes before Close, so a file it rejects leaves the present song open. A failure
    // after Close leaves the panel with no song.
    if (!m_work || !m_work->valid() || ProbeMp3File(mp3) != 0)
        return false;
    if (IsOpen())
        Close();
    // The temporary file reserves a unique name; the wave is written beside it under that name
    // with .wav added.
    compat::MadeTempFile name = compat::makeTempFile(m_work->path(), "w");
    if (!name)
        return false;
    const fs::path wavePath = name.path.string() + ".wav";
    // Notices sent during the conversion reach OnProgress, which puts up the waiting dialog.
    const bool converted = m_manager.ConvertToPCM(mp3, wavePath);
    // A decoding that failed half-way still ends its waiting dialog.
    m_waiting.reset();
    if (!converted)
        return false;
    auto wave = std::make_shared<CCutterWave>(wavePath);
    if (!wave->Load())
        return false;
    auto job = std::make_unique<SCutterJob>(m_manager);
    job->source = mp3;
    job->wave = wave;
    // Times here are signed 32-bit milliseconds, so a longer play time is capped.
    job->duration = static_cast<std::int32_t>(std::min<std::uint64_t>(wave->wave().GetPlayTime(), INT32_MAX));
    // The end is clamped first because it then limits the start. In a song of 180000 ms, 170000 to
    // 200000 becomes 170000 to 180000, and 190000 to 200000 becomes an empty range at 180000.
    end = std::clamp(end, 0, job->duration);
    start = std::clamp(start, 0, end);
    job->SetRange(start, end);
    m_job = m_manager.AddJob(std::move(job));
    m_source = mp3;
    // m_job must be set by now: SetJob moves the playhead, which sends a position notice straight
    // back, and OnPosition fills empty range labels from m_job.
    m_waveform->SetJob(m_job);
    FillRangeLabels(m_job->start, m_job->end);
    show();
    UpdateButtons();
    return true;
}

int CMp3CutterPanel::Close()
{
    SetLabel(kStartText, u"");
    SetLabel(kEndText, u"");
    if (m_job) {
        // The view must drop its pointer before the manager removes the job.
        m_waveform->SetJob(nullptr);
        m_manager.RemoveJob(m_job);
    }
    m_job = nullptr;
    if (m_player->IsPlaying() || m_player->IsPause())
        m_player->Stop();
    // The player is opened again at once under the same id, ready for the next song. Should that
    // fail, OpenPlayer tries again on the next play.
    m_player->Close();
    m_player->Open(PlayerId(), "");
    m_playingSelection = false;
    UpdateButtons();
    return 1;
}

// ---- the clip

void CMp3CutterPanel::OnTimer(UINT_PTR id)
{
    if (id == kClipTimer) {
        // The timer rests while the clip is cut, so a cut that takes longer than 500 ms does not
        // pile up ticks.
        KillTimer(kClipTimer);
        RebuildClip();
        SetTimer(kClipTimer, 500);
    } else if (id == kPlayheadTimer) {
        // This timer fires once per wait. The flag falls before the move, so that the next time
        // notice can start a new wait.
        KillTimer(kPlayheadTimer);
        m_playheadPending = false;
        m_waveform->MovePlayhead(m_pendingPosition, true);
    }
}

void CMp3CutterPanel::RebuildClip()
{
    // Never while a marker or the selection is being dragged.
    if (!m_manager.IsClipDirty() || m_waveform->HoldsCapture() || !m_job)
        return;
    const ClipResult clip = CutClip(*m_job, m_work->path());
    m_clipPath = clip.path;
    // An empty path means the cut failed. The dirty mark is cleared even then, so the cut is not
    // tried again until something marks the clip dirty once more.
    m_clipReady = clip.path.empty() ? 0 : 1;
    m_manager.SetClipDirty(false);
}

// ---- notices

LRESULT CMp3CutterPanel::OnProgress(WPARAM recordParam, LPARAM)
{
    // Takes back the record released by the callback set in Create, so it is freed on each way
    // out.
    std::unique_ptr<Mp3Progress> record(reinterpret_cast<Mp3Progress*>(recordParam));
    if (!record)
        return 0;
    if (record->finished) {
        m_waiting.reset();
        return 0;
    }
    // The first notice makes the dialog, and its total sets the range for the whole decoding.
    if (!m_waiting) {
        m_waiting = std::make_unique<CMp3WaitingDlg>(this);
        m_waiting->SetRange(0, record->total);
        m_waiting->Create(CMp3WaitingDlg::IDD, this);
        if (QWidget* dialog = m_waiting->widget())
            dialog->show();
    }
    m_waiting->SetPos(record->done);
    // OpenSong is still waiting for the conversion, so events are handled here to let the dialog
    // paint. User input is held back, or a click could start another command in the middle of the
    // decoding.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return 0;
}

LRESULT CMp3CutterPanel::OnPosition(WPARAM recordParam, LPARAM)
{
    // The view released this record in Report; it is freed here.
    std::unique_ptr<Mp3cPosition> record(reinterpret_cast<Mp3cPosition*>(recordParam));
    if (!record)
        return 0;
    if (record->flags & Mp3cPosition::kPlayhead) {
        std::u16string text = compat::ui::loadString(tunewick::ids::kStrIndicator);
        const auto at = text.find(u"%s");
        const std::u16string time = FormatPlayTime(static_cast<std::uint32_t>(std::max(record->playhead, 0)), 3);
        // The time takes the place of %s in the loaded text. Without that mark the text is shown
        // as it is.
        if (at != std::u16string::npos)
            text.replace(at, 2, time);
        SetLabel(kPlayheadText, text);
    }
    if (record->flags & Mp3cPosition::kRange) {
        // The job's range is what RebuildClip cuts and OnPlayClip plays, so a marker moved in the
        // view takes effect through this line.
        if (m_job)
            m_job->SetRange(record->start, record->end);
        FillRangeLabels(record->start, record->end);
    }
    if (LabelText(kStartText).empty())
        FillRangeLabels(m_job ? m_job->start : 0, m_job ? m_job->end : 0);
    UpdateButtons();
    return 0;
}

void CMp3CutterPanel::FillRangeLabels(std::int32_t start, std::int32_t end)
{
    const auto labelled = [](UINT id, std::int32_t ms) {
        return compat::ui::loadString(id) + u" " + FormatPlayTime(static_cast<std::uint32_t>(std::max(ms, 0)), 3);
    };
    SetLabel(kStartText, labelled(tunewick::ids::kStrPanelStart, start));
    SetLabel(kEndText, labelled(tunewick::ids::kStrPanelEnd, end));
}

LRESULT CMp3CutterPanel::OnPlayerTime(WPARAM id, LPARAM ms)
{
    if (static_cast<unsigned long>(id) != PlayerId())
        return 0;
    // Positions that come within 10 ms move the playhead once.
    m_pendingPosition = static_cast<std::int32_t>(ms);
    // While a wait runs, later notices only replace the stored position: 100, 104 and 108 in one
    // wait move the playhead straight to 108. Setting the timer anew each time would put the move
    // off for as long as notices kept coming.
    if (!m_playheadPending) {
        m_playheadPending = true;
        SetTimer(kPlayheadTimer, 10);
    }
    return 0;
}

LRESULT CMp3CutterPanel::OnPlayerState(WPARAM id, LPARAM stateParam)
{
    // The state is in the high word and the detail in the low one: 0x00020001 gives state 2 and
    // detail 1.
    const int state = static_cast<int>((static_cast<std::uint32_t>(stateParam) >> 16) & 0xFFFF);
    const int detail = static_cast<int>(static_cast<std::uint32_t>(stateParam) & 0xFFFF);
    if (static_cast<unsigned long>(id) == PlayerId() && state >= PS_PLAYING && state <= PS_STOPPED) {
        switch (state) {
        case PS_PLAYING:
            // The view takes no mouse input while the song plays or is paused, so markers and
            // playhead cannot be dragged then.
            m_waveform->EnableWaveform(false);
            ShowPlay(false);
            break;
        case PS_PAUSED:
            m_waveform->EnableWaveform(false);
            break;
        default:
            // With bit 0 of the detail clear, playing the selection is over. With it set, the mark
            // falls only if OnStop asked for the stop.
            if (!(detail & 1)) {
                m_playingSelection = false;
            } else if (m_stopPressed) {
                m_playingSelection = false;
                m_stopPressed = false;
            }
            ShowPlay(true);
            m_waveform->EnableWaveform(true);
            break;
        }
        // The view knows a stopped player as 0, which takes away its caption and brings back the
        // zoom button.
        m_waveform->SetPlayState(state == PS_STOPPED ? 0 : state);
    }
    UpdateButtons();
    return 0;
}

// ---- commands

bool CMp3CutterPanel::OpenPlayer()
{
    return m_player->IsOpen() || m_player->Open(PlayerId(), "") == 0;
}

bool CMp3CutterPanel::SetPlayFile()
{
    // Callers have checked the job and its wave. The file is set only when it differs from the
    // current one, so a paused song is not set again before OnPlay resumes it.
    const std::string file = m_job->wave->path().string();
    const char* current = m_player->GetPlayFile();
    if (current && file == current)
        return true;
    return m_player->SetPlayFile(file.c_str()) == 0;
}

void CMp3CutterPanel::ShowPlayFailed()
{
    ShowModuleMessage(compat::ui::loadString(tunewick::ids::kMsgPlayFailed), MB_OK, tunewick::ids::kMsgPlayFailed);
}

void CMp3CutterPanel::OnPlay()
{
    if (!m_job || !m_job->wave || !OpenPlayer())
        return;
    if (!SetPlayFile()) {
        ShowPlayFailed();
        return;
    }
    std::int32_t playhead = m_waveform->Playhead();
    // The time one pixel covers, rounded down. At 0.25 pixels per ms that is 4 ms: in a song of
    // 60000 ms a playhead at 59996 starts over, and one at 59995 plays on.
    const auto msPerPixel = static_cast<std::int32_t>(1.0 / m_waveform->model().PixelsPerMs());
    // At (or one pixel before) the end, play starts over.
    if (playhead >= m_job->duration || playhead + msPerPixel >= m_job->duration) {
        playhead = 0;
        m_waveform->MovePlayhead(0, true);
    }
    if (!m_waveform->IsPositionVisible(playhead))
        m_waveform->MovePlayhead(playhead, true);
    // A paused player goes on from its own position; the playhead only counts for a fresh start.
    const int result = m_player->IsPause() ? m_player->Resume() : m_player->Play(playhead, -1);
    if (result != 0) {
        ShowPlayFailed();
        return;
    }
    ShowPlay(false);
    UpdateButtons();
}

void CMp3CutterPanel::OnPause()
{
    if (!m_player->IsPlaying())
        return;
    // A tick still waiting would move the playhead after the pause. The flag must fall with the
    // timer, or OnPlayerTime would wait for a tick that no longer comes.
    KillTimer(kPlayheadTimer);
    m_playheadPending = false;
    if (m_player->Pause() == 0)
        ShowPlay(true);
    UpdateButtons();
}

void CMp3CutterPanel::OnStop()
{
    if (!m_player->IsPlaying() && !m_player->IsPause())
        return;
    KillTimer(kPlayheadTimer);
    m_playheadPending = false;
    if (m_player->Stop() == 0) {
        ShowPlay(true);
        // Read before the mark is cleared: stopping a played selection of 20000 to 50000 puts the
        // playhead back at 20000, any other stop at 0.
        const std::int32_t back = m_playingSelection && m_job ? m_job->start : 0;
        m_playingSelection = false;
        m_stopPressed = true;
        m_waveform->MovePlayhead(back, true);
    }
    UpdateButtons();
}

void CMp3CutterPanel::OnPlayClip()
{
    if (!m_job || !m_job->wave || !OpenPlayer())
        return;
    if (!SetPlayFile()) {
        ShowPlayFailed();
        return;
    }
    // Starts at the selection's start even when the player is paused, unlike OnPlay, which
    // resumes.
    if (m_player->Play(m_job->start, m_job->end) != 0) {
        ShowPlayFailed();
        return;
    }
    // Set only once playing has begun. It tells OnStop where to return and keeps the two marker
    // buttons disabled.
    m_playingSelection = true;
    ShowPlay(false);
    UpdateButtons();
}

void CMp3CutterPanel::OnSetStart()
{
    SetMarkerAtPlayhead(true);
}

void CMp3CutterPanel::OnSetEnd()
{
    SetMarkerAtPlayhead(false);
}

void CMp3CutterPanel::SetMarkerAtPlayhead(bool start)
{
    std::int32_t from = 0;
    std::int32_t to = 0;
    if (!m_job || !m_waveform->GetRange(from, to))
        return;
    const std::int32_t playhead = m_waveform->Playhead();
    // Compared in pixels, so a playhead on the same pixel as the other marker does not count as
    // past it; SetMarkers then puts the two times in order. With 10000 to 20000 and the playhead
    // far off at 30000, setting the start gives 30000 to 30000.
    const WaveformModel& model = m_waveform->model();
    // Past the other marker both markers go to the playhead.
    if (start ? model.PixelOf(playhead) > model.PixelOf(to) : model.PixelOf(playhead) < model.PixelOf(from))
        m_waveform->SetMarkers(playhead, playhead);
    else if (start)
        m_waveform->SetMarkers(playhead, to);
    else
        m_waveform->SetMarkers(from, playhead);
}

// ---- buttons

void CMp3CutterPanel::ShowPlay(bool play)
{
    if (QWidget* button = m_buttons[0].widget())
        button->setVisible(play);
    if (QWidget* button = m_buttons[1].widget())
        button->setVisible(!play);
}

bool CMp3CutterPanel::IsButtonEnabled(UINT id) const
{
    // Both states are asked, so the rules below hold even for a player that says it is playing
    // while paused.
    const bool playing = m_player->IsPlaying();
    const bool paused = m_player->IsPause();
    switch (id) {
    case kPlay:
        return m_job != nullptr;
    case kPause:
        return playing && !paused;
    case kStop:
        return playing || paused;
    case kPlayClip:
        return m_job && m_job->start != m_job->end && (!playing || paused);
    case kSetStart:
    case kSetEnd:
        return m_job && !m_playingSelection;
    default:
        return false;
    }
}

void CMp3CutterPanel::UpdateButtons()
{
    for (std::size_t i = 0; i < std::size(kCutterButtons); ++i)
        m_buttons[i].EnableWindow(IsButtonEnabled(kCutterButtons[i].id));
}
