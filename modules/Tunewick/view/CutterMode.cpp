// The music view in the ringtone cutter: a song opened in the cutter panel
// in place of the lists, and the way out through Done (keeping the clip as a
// ringtone after asking) or through another sidebar item (keeping nothing).
#include "modules/Tunewick/TunewickMessages.h"
#include "modules/Tunewick/cutter/CMp3CutterPanel.h"
#include "modules/Tunewick/details/CoverControl.h"
#include "modules/Tunewick/view/CTunewickView.h"
#include "tunewick_ids.h"

#include "compat/ui/CCmdUI.h"
#include "compat/ui/UiStrings.h"

namespace fs = std::filesystem;
using namespace tunewick;

bool CTunewickView::OpenInCutter(const fs::path& song, std::int32_t start, std::int32_t end)
{
    if (!m_wndCutter) {
        m_wndCutter = new CMp3CutterPanel(this);
        m_wndCutter->Create(
            0, RECT{20, 75, std::max(width() - 20, 21), std::max(height() - 20, 76)}, this, CMp3CutterPanel::kId);
        m_wndCutter->SetBackColor(0xF0F0F0);
    }
    if (!m_wndCutter->OpenSong(song, start, end)) {
        m_wndCutter->hide();
        return false;
    }
    if (m_nCurKind != MIT_CUTTER)
        m_nKindBeforeCutter = m_nCurKind;
    m_nCurKind = MIT_CUTTER;
    SwitchList(MIT_CUTTER);
    if (m_cover)
        m_cover->hide();
    ShowKindButtons(MIT_CUTTER);
    UpdateStatusCount();
    update();
    return true;
}

void CTunewickView::LayOutCutter(int shownKind)
{
    if (!m_wndCutter)
        return;
    m_wndCutter->setGeometry(0, kTopBand, width(), std::max(height() - kTopBand, 0));
    m_wndCutter->setVisible(shownKind == MIT_CUTTER);
    if (shownKind != MIT_CUTTER && m_cover)
        m_cover->show();
}

bool CTunewickView::SaveRingtoneClip(bool silent)
{
    m_bSaving = true;
    if (!m_wndCutter || !m_wndCutter->IsOpen()) {
        m_bSaving = false;
        return false;
    }
    // A selection changed since the last tick has no clip yet.
    if (!silent)
        m_wndCutter->RebuildClip();
    if (m_wndCutter->IsClipReady() && m_wndCutter->HasSelection()) {
        const int answer = silent ? IDNO
                                  : ShowModuleMessage(compat::ui::loadString(tunewick::ids::kStrKeepClip),
                                      MB_YESNOCANCEL | MB_ICONQUESTION, tunewick::ids::kStrKeepClip);
        if (answer == IDCANCEL) {
            m_bSaving = false;
            return false;
        }
        fs::path clip;
        if (answer == IDYES && m_wndCutter->GetClipPath(clip))
            ImportRingtoneClip(clip, m_wndCutter->GetSourcePath());
    }
    m_wndCutter->Close();
    m_wndCutter->hide();
    m_bSaving = false;
    return true;
}

void CTunewickView::OnCutterDone()
{
    if (m_bSaving || m_nCurKind != MIT_CUTTER || !SaveRingtoneClip(false))
        return;
    // Back to the list the cutter was opened from.
    FillCurrentList(m_nKindBeforeCutter, CurrentNode());
    Layout();
}

void CTunewickView::OnUpdateCutterDone(CCmdUI* cmdUI)
{
    cmdUI->Enable(!m_bSaving && m_nCurKind == MIT_CUTTER && m_wndCutter && m_wndCutter->IsOpen()
        && m_wndCutter->IsClipReady() && m_wndCutter->HasSelection());
}

void CTunewickView::OnUpdateClipMusic(CCmdUI* cmdUI)
{
    // No command of the view opens the cutter.
    cmdUI->Enable(FALSE);
}
