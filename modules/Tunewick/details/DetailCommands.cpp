// The song lists' tag commands: Set Cover Photo and Details, and the batch
// editor that writes one template's fields into many songs, file and library
// record alike, step by step under the progress dialog.
#include "modules/MediaShelf/dialogs/CStepProgressDlg.h"
#include "modules/Tunewick/TunewickMessages.h"
#include "modules/Tunewick/details/CMusicDetailDlg.h"
#include "modules/Tunewick/details/CoverControl.h"
#include "modules/Tunewick/details/TagExchange.h"
#include "modules/Tunewick/store/MusicDB.h"
#include "modules/Tunewick/view/CAskBoxDlg.h"
#include "modules/Tunewick/view/CTunewickView.h"
#include "tunewick_ids.h"

#include "compat/ui/FileDialogService.h"
#include "compat/ui/UiStrings.h"

#include <filesystem>

using tunewick::CMusicTrack;

namespace {

constexpr UINT kAskEditStyle = 0x24;
constexpr char16_t kAskEditValue[] = u"AskEditPLMediaItem";

bool trackFileExists(const CMusicTrack* track)
{
    // With the error_code form, a path that cannot be examined counts as missing instead of
    // throwing.
    std::error_code error;
    return track && !track->pName.empty() && std::filesystem::is_regular_file(track->pName, error);
}

// Ties one mask bit to the text member that it selects.
struct EditTextField
{
    std::uint32_t bit;
    std::u16string CMusicTrack::*text;
};

// ApplyEditFields copies the texts by walking this table, so a text without an entry here is not
// carried over by a batch edit. Tempo and cover are not texts and are handled apart.
constexpr EditTextField kEditTexts[]
    = {{ID3F_ARTIST, &CMusicTrack::pArtist}, {ID3F_BAND, &CMusicTrack::pBand}, {ID3F_ALBUM, &CMusicTrack::pAlbum},
        {ID3F_TITLE, &CMusicTrack::pTitle}, {ID3F_YEAR, &CMusicTrack::pYear}, {ID3F_COMMENT, &CMusicTrack::pComment},
        {ID3F_TRACK, &CMusicTrack::pTrack}, {ID3F_GENRE, &CMusicTrack::pGenre}, {ID3F_LYRICS, &CMusicTrack::pLyrics},
        {ID3F_LYRICIST, &CMusicTrack::pLyricist}, {ID3F_CONTENTGROUP, &CMusicTrack::pContentGroup},
        {ID3F_COMPOSER, &CMusicTrack::pComposer}, {ID3F_PARTOFSET, &CMusicTrack::pPartOfSet}};

} // namespace

// A set bit copies the field even when the template's text is empty, which clears it in the track.
// Fields without their bit keep the track's own value.
void tunewick::ApplyEditFields(const CMusicTrack& edit, std::uint32_t fields, CMusicTrack& track)
{
    for (const auto& field : kEditTexts) {
        if (fields & field.bit)
            track.*field.text = edit.*field.text;
    }
    // The marker for a missing tempo is not copied; the track gets 0 instead.
    if (fields & ID3F_BPM)
        track.m_dwBPM = edit.m_dwBPM == kNone ? 0 : edit.m_dwBPM;
    if (fields & ID3F_PICTURE)
        track.cover = edit.cover;
}

bool CTunewickView::IsPlayingTrack(const CMusicTrack* track) const
{
    // Compared by address; a null track is not playing even when nothing is.
    return track && track == m_pPlayingTrack;
}

// Songs whose file is missing are left out and do not affect the flag. A song that cannot be
// tagged stays in the result but turns the flag off. With no songs left the flag is true, so
// callers must test for an empty result first.
std::vector<CMusicTrack*> CTunewickView::EditableSelection(bool* allTaggable) const
{
    std::vector<CMusicTrack*> tracks;
    bool taggable = true;
    for (CMusicTrack* track : SelectedTracks()) {
        if (!trackFileExists(track))
            continue;
        taggable = taggable && tunewick::IsTaggableFile(track->pId);
        tracks.push_back(track);
    }
    if (allTaggable)
        *allTaggable = taggable;
    return tracks;
}

void CTunewickView::UpdateTrackRow(CListCtrl& list, int row)
{
    // The row draws its texts from its track: painted again, it shows them.
    list.RedrawItems(row, row);
}

// Step procedure of the progress dialog: each call handles the song at *index, moves the index on
// and tells whether more follow. With three songs the calls for index 0, 1 and 2 return more, more
// and done. A failed song does not stop the run.
std::int32_t CTunewickView::BatchEditWorker(
    void* context, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text)
{
    auto* view = static_cast<CTunewickView*>(context);
    const auto count = static_cast<std::int32_t>(view->m_arrEditTracks.size());
    *total = count;
    // Without a template, or with an index out of range, the run ends with the progress shown as
    // complete.
    if (!view->m_pEditTemplate || *index < 0 || *index >= count) {
        *current = count;
        return mediashelf::CStepProgressDlg::kStepDone;
    }
    CMusicTrack* track = view->m_arrEditTracks[static_cast<std::size_t>(*index)];
    *current = ++*index;
    // An empty slot is skipped, but it still counts as a step.
    if (!track)
        return *index < count ? mediashelf::CStepProgressDlg::kStepMore : mediashelf::CStepProgressDlg::kStepDone;
    if (text)
        *text = track->pName;
    // The record changes only when the file took the tag; a refused store
    // write puts the song back as it was, file included.
    const CMusicTrack before = *track;
    // The record is changed before the write because WriteTrackTag builds the tag from the record
    // itself.
    tunewick::ApplyEditFields(*view->m_pEditTemplate, view->m_dwEditFields, *track);
    // Only the low 16 bits go to the tag writer: 0x80008000, as set for the album grid, becomes
    // 0x8000.
    const std::uint32_t fields = view->m_dwEditFields & 0xFFFFu;
    bool written = trackFileExists(track) && tunewick::WriteTrackTag(*track, fields);
    if (written && !tunewick::MusicLibrary().UpdateTrack(track, nullptr)) {
        tunewick::WriteTrackTag(before, fields);
        written = false;
    }
    if (!written) {
        *track = before;
        // Failed songs are gathered here, and RunBatchEdit names them in one message after the
        // run.
        view->m_arrEditFailed.push_back(track);
    }
    return *index < count ? mediashelf::CStepProgressDlg::kStepMore : mediashelf::CStepProgressDlg::kStepDone;
}

// The caller must have set m_arrEditTracks, m_pEditTemplate and m_dwEditFields. The template and
// the mask serve one run only and are dropped at its end.
void CTunewickView::RunBatchEdit(bool showCancel)
{
    m_arrEditFailed.clear();
    mediashelf::CStepProgressDlg dialog(mediashelf::kMusicSteps, this);
    dialog.SetStepProc(&CTunewickView::BatchEditWorker, this, 0);
    dialog.SetShowCancel(showCancel);
    dialog.DoModal();
    // The worker reads the template throughout DoModal, so it can go only now.
    m_pEditTemplate.reset();
    m_dwEditFields = 0;
    if (!m_arrEditFailed.empty()) {
        std::u16string names;
        for (const CMusicTrack* track : m_arrEditFailed)
            names += u"\n" + track->pName;
        tunewick::ShowModuleMessage(
            compat::ui::loadString(tunewick::ids::kStrSaveFailed) + names, MB_OK | MB_ICONEXCLAMATION, 0);
    }
    // Rows show the new texts; albums may have changed.
    for (CListCtrl* list : {&m_listLibrary, &m_listTracks}) {
        for (int row = 0; row < list->GetItemCount(); ++row)
            UpdateTrackRow(*list, row);
    }
    ReloadAlbumGrid();
}

// An empty result means stop: no usable song, a song that cannot be tagged, or a question not
// answered with yes. askFromRows is the row count from which the question is put: with 3, two rows
// go ahead unasked; with 2, they ask. grid is written only once the first two checks have passed,
// so callers initialise it.
std::vector<CMusicTrack*> CTunewickView::TagEditSelection(int askFromRows, bool& grid)
{
    bool taggable = true;
    std::vector<CMusicTrack*> tracks = EditableSelection(&taggable);
    if (tracks.empty())
        return tracks;
    // One song that cannot be tagged refuses the whole selection, rather than being left out of
    // it.
    if (!taggable) {
        tunewick::ShowModuleMessage(
            compat::ui::loadString(tunewick::ids::kStrNotTaggableFiles), MB_OK | MB_ICONWARNING, 0);
        return {};
    }
    grid = m_pCurList && m_pCurList == m_gridAlbums;
    // For the album grid the question is put whatever the number of rows.
    if ((grid || SelectedRowCount() >= askFromRows)
        && tunewick::AskWithDontAsk(compat::ui::loadString(tunewick::ids::kStrAskEditAll), kAskEditStyle, kAskEditValue)
            != IDYES)
        return {};
    return tracks;
}

void CTunewickView::SetCoverPhoto()
{
    bool grid = false;
    // The songs returned here are only tested for being present; the selection is read again once
    // the picture is chosen.
    if (TagEditSelection(3, grid).empty())
        return;
    compat::ui::FileDialogRequest request;
    request.owner = GetSafeHwnd();
    request.filter = compat::ui::loadString(tunewick::ids::kStrPhotoFilter);
    const auto chosen = compat::ui::FileDialogService::current().choose(request);
    if (!chosen || chosen->empty())
        return;
    // The picture goes through a cover control, as the details page's does:
    // decoded within its limits and stored as a JPEG within 800 x 800.
    tunewick::CCoverPictureCtrl picture;
    std::vector<std::uint8_t> jpeg;
    if (!picture.LoadPictureFile(*chosen) || !picture.EncodeJpeg(jpeg)) {
        tunewick::ShowModuleMessage(
            compat::ui::loadString(tunewick::ids::kStrPhotoUnreadable), MB_OK | MB_ICONWARNING, 0);
        return;
    }
    // Read after the file dialog, so songs whose file has gone meanwhile drop out.
    m_arrEditTracks = EditableSelection(nullptr);
    m_pEditTemplate = std::make_unique<CMusicTrack>();
    m_pEditTemplate->cover.assign(jpeg.begin(), jpeg.end());
    m_dwEditFields = grid ? 0x80008000u : 0x8000u;
    RunBatchEdit(false);
    ShowSelectionCover();
}

void CTunewickView::EditDetails()
{
    bool grid = false;
    const std::vector<CMusicTrack*> tracks = TagEditSelection(2, grid);
    if (tracks.empty())
        return;
    // A choice in the album grid counts as several songs even when it is a single row.
    const bool multi = grid || SelectedRowCount() > 1;
    std::unique_ptr<CMusicTrack> edit;
    // The copy starts with the first song's values, and editing it leaves that song's record
    // alone.
    if (multi)
        edit = std::make_unique<CMusicTrack>(*tracks.front());
    // Null when the current list is not a CListCtrl; the row callback below tests for that.
    auto* list = dynamic_cast<CListCtrl*>(m_pCurList);
    CMusicDetailDlg dialog(this);
    dialog.m_pList = list;
    dialog.m_pLibrary = &tunewick::MusicLibrary();
    // The dialog gets a plain pointer; the copy stays owned here and must outlive the run.
    dialog.m_pEditTrack = edit.get();
    dialog.m_bMulti = multi;
    dialog.m_arrSelected = tracks;
    dialog.m_nListKind = m_nCurKind;
    dialog.m_isPlaying = [this](const CMusicTrack* track) { return IsPlayingTrack(track); };
    dialog.m_rowChanged = [this, list](int row, bool moved) {
        if (!list || row < 0 || row >= list->GetItemCount())
            return;
        // A song that left the album loses its row, so row numbers after it shift down by one.
        if (moved)
            list->DeleteItem(row);
        else
            UpdateTrackRow(*list, row);
        ReloadAlbumGrid();
    };
    m_pDetailDialog = &dialog;
    const INT_PTR result = dialog.DoModal();
    // The dialog is a local object, so the view's pointer to it may be set only while DoModal
    // runs.
    m_pDetailDialog = nullptr;
    if (!multi) {
        ShowSelectionCover();
        return;
    }
    if (result != IDOK || !dialog.m_bModified)
        return;
    m_arrEditTracks = EditableSelection(nullptr);
    // Ownership passes to the view, where the worker finds the template.
    m_pEditTemplate = std::move(edit);
    // The top bit is taken out and the field bits remain: 0x80000003 becomes 3.
    m_dwEditFields = dialog.m_dwMask & ~CMusicDetailDlg::kMaskStart;
    RunBatchEdit(true);
}
