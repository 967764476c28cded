/*
 * Shows the tag of one song, or of a whole selection at once, on an information page and a lyrics
 * page, and saves what was edited. Both pages read the song through the dialog's CurrentTrack,
 * which gives a list row's song, or a shared edit record in multi mode. Saving runs in a fixed
 * order: CollectChanges compares the boxes with the song and gathers a field mask, then StoreSong
 * copies the boxes into the song. For a single song the file's tag and then the library follow,
 * and a failure at either step restores the song. In multi mode it stops at the edit record and
 * the mask.
 */
#include "modules/Tunewick/details/CMusicDetailDlg.h"

#include "compat/ui/CDataExchange.h"
#include "compat/ui/CListCtrl.h"
#include "compat/ui/UiStrings.h"
#include "media/Kantora/Mp3Property.h"
#include "modules/Tunewick/TunewickMessages.h"
#include "modules/Tunewick/details/CoverControl.h"
#include "modules/Tunewick/details/DetailTexts.h"
#include "modules/Tunewick/details/TagExchange.h"
#include "modules/Tunewick/import/ITunesLibrary.h"
#include "modules/Tunewick/store/MusicDB.h"
#include "tunewick_ids.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>

using tunewick::CMusicTrack;

namespace {

constexpr int kDefaultCoverBitmap = 2723;

// The fourteen fields a song's tag must allow.
constexpr int kTagFields[] = {tunewick::ids::kTitleEdit, tunewick::ids::kArtist, tunewick::ids::kBand,
    tunewick::ids::kAlbum, tunewick::ids::kGrouping, tunewick::ids::kComposer, tunewick::ids::kComment,
    tunewick::ids::kYear, tunewick::ids::kTrack, tunewick::ids::kTrackCount, tunewick::ids::kDisc,
    tunewick::ids::kDiscCount, tunewick::ids::kBpm, tunewick::ids::kGenre};

// Ties an edit box to the song's string member and to its bit in the change mask, so that loading,
// comparing and storing can all loop over one table.
struct DetailTextField
{
    int id;
    std::u16string CMusicTrack::*text;
    std::uint32_t bit;
};

// A row added here is loaded, compared and stored without further code. Its box is switched on and
// off with the file's taggability only if its id is in kTagFields as well.
constexpr DetailTextField kTextFields[] = {{tunewick::ids::kTitleEdit, &CMusicTrack::pTitle, ID3F_TITLE},
    {tunewick::ids::kArtist, &CMusicTrack::pArtist, ID3F_ARTIST},
    {tunewick::ids::kBand, &CMusicTrack::pBand, ID3F_BAND}, {tunewick::ids::kAlbum, &CMusicTrack::pAlbum, ID3F_ALBUM},
    {tunewick::ids::kGrouping, &CMusicTrack::pContentGroup, ID3F_CONTENTGROUP},
    {tunewick::ids::kComposer, &CMusicTrack::pComposer, ID3F_COMPOSER},
    {tunewick::ids::kComment, &CMusicTrack::pComment, ID3F_COMMENT}};

int fieldInteger(const std::u16string& text)
{
    return tunewick::plistInteger(text);
}

std::u16string genreName16(int number)
{
    // The name must not be null, as its length is measured at once. Each char is widened to one
    // UTF-16 unit, which is right for ASCII names and would garble UTF-8 ones.
    const char* name = id3v1GenreName(number);
    return std::u16string(name, name + std::char_traits<char>::length(name));
}

std::u16string trimmedGenre(std::u16string text)
{
    // Drops a leading genre number of -1, so "(-1)Folk" becomes "Folk". Other numbers in brackets
    // stay, and so does the same text further on.
    if (text.starts_with(u"(-1)"))
        text.erase(0, 4);
    return text;
}

// A "%s" in a message text replaced by the argument.
std::u16string withArgument(UINT id, const std::u16string& argument)
{
    // Only the first "%s" is filled, and the inserted text is not searched again, so a song title
    // that itself contains "%s" shows as it is. A text without the mark comes back unchanged.
    std::u16string text = compat::ui::loadString(id);
    if (const auto at = text.find(u"%s"); at != std::u16string::npos)
        text.replace(at, 2, argument);
    return text;
}

} // namespace

// ---------------------------------------------------------------- Information

CMusicDetailInfoDlg::CMusicDetailInfoDlg(CMusicDetailDlg& owner)
    : m_owner(owner)
{ }

CMusicDetailInfoDlg::~CMusicDetailInfoDlg() = default;

// Binds m_genre to the combo box. This must have happened before FillGenres or SelectGenre touches
// m_genre.
void CMusicDetailInfoDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, tunewick::ids::kGenre, m_genre);
}

// The order matters: the genre rows and the cover control must exist before LoadSong, which
// selects a genre and shows the cover. The title is switched off last for multi mode, as one title
// can't serve several songs.
BOOL CMusicDetailInfoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Limits are in characters, so the track, disc and BPM boxes hold at most 999 and the year
    // four digits.
    for (const auto& [id, limit] : {std::pair{tunewick::ids::kYear, 4}, std::pair{tunewick::ids::kTrack, 3},
             std::pair{tunewick::ids::kTrackCount, 3}, std::pair{tunewick::ids::kDisc, 3},
             std::pair{tunewick::ids::kDiscCount, 3}, std::pair{tunewick::ids::kBpm, 3}}) {
        if (CWnd* item = GetDlgItem(id); item && item->widget())
            if (auto* line = qobject_cast<QLineEdit*>(item->widget()))
                line->setMaxLength(limit);
    }
    FillGenres();
    // The cover control takes the place of its placeholder.
    if (CWnd* placeholder = GetDlgItem(tunewick::ids::kCover); placeholder && placeholder->widget()) {
        QWidget* old = placeholder->widget();
        m_cover = new tunewick::CCoverPictureCtrl(this);
        m_cover->setGeometry(old->x(), old->y(), 126, 126);
        // The id moves from the placeholder to the new control, so that a lookup of kCover can't
        // find the hidden widget. The placeholder is hidden, not deleted.
        compat::ui::setControlId(old, 0);
        compat::ui::setControlId(m_cover, tunewick::ids::kCover);
        old->hide();
        m_cover->SetHint(compat::ui::loadString(tunewick::ids::kStrCoverHint));
        m_cover->SetDefaultPicture(kDefaultCoverBitmap);
        m_cover->show();
    }
    LoadSong();
    if (m_owner.m_bMulti) {
        if (CWnd* label = GetDlgItem(tunewick::ids::kTitleLabel))
            label->EnableWindow(FALSE);
        if (CWnd* title = GetDlgItem(tunewick::ids::kTitleEdit))
            title->EnableWindow(FALSE);
    }
    return TRUE;
}

// Each row carries its meaning as item data, kGenreFirst plus the genre number (17 is stored as
// kGenreFirst + 17), so ChosenGenre doesn't depend on row positions. Numbers without a name get no
// row. The user-defined row is added first because SelectGenre treats row 0 as that one.
void CMusicDetailInfoDlg::FillGenres()
{
    m_genre.ResetContent();
    const std::u16string userDefine = compat::ui::loadString(tunewick::ids::kGenreUserDefine);
    if (!userDefine.empty())
        m_genre.SetItemData(m_genre.AddString(userDefine.c_str()), tunewick::ids::kGenreUserDefine);
    for (int number = 0; number <= 147; ++number) {
        const std::u16string name = genreName16(number);
        if (!name.empty())
            m_genre.SetItemData(m_genre.AddString(name.c_str()), tunewick::kGenreFirst + number);
    }
    m_genre.SetCurSel(0);
}

// Tries the song's genre number first, then its genre text against the rows without regard to
// case, and at last shows the text as a user-defined genre.
void CMusicDetailInfoDlg::SelectGenre(const CMusicTrack& track)
{
    const int number = track.GetGenreIndex();
    if (number >= 0) {
        const std::u16string name = genreName16(number);
        const int at = name.empty() ? -1 : m_genre.FindStringExact(-1, name.c_str());
        // A name that isn't in the list gives -1, which clears the selection before the search by
        // text goes on.
        m_genre.SetCurSel(at);
        if (at >= 0)
            return;
    }
    const std::u16string text = trimmedGenre(track.GetGenre());
    const std::u16string lowered = tunewick::lowerText(text);
    // Starts at 1 to pass over the user-defined row, whose caption is not a genre.
    for (int i = 1; i < m_genre.GetCount(); ++i) {
        std::u16string entry;
        m_genre.GetLBText(i, entry);
        if (!text.empty() && tunewick::lowerText(entry) == lowered) {
            m_genre.SetCurSel(i);
            return;
        }
    }
    // The row is selected before the text is set: selecting a row puts its caption in the edit
    // line and would overwrite the song's genre.
    m_genre.SetCurSel(0);
    if (QComboBox* box = m_genre.control())
        box->setEditText(compat::ui::toQString(text));
}

// Returns 0 both for no selection and for the user-defined row, and then leaves entryText
// untouched. Callers take 0 to mean that the genre is the text in the edit line.
int CMusicDetailInfoDlg::ChosenGenre(std::u16string* entryText) const
{
    const int at = m_genre.GetCurSel();
    if (at < 0)
        return 0;
    const int id = static_cast<int>(m_genre.GetItemData(at));
    if (id == tunewick::ids::kGenreUserDefine)
        return 0;
    if (entryText)
        m_genre.GetLBText(at, *entryText);
    return id;
}

// Fills the page from the current song and returns whether its file can take a tag. Without a song
// it returns false and leaves the boxes as they were.
bool CMusicDetailInfoDlg::LoadSong()
{
    CMusicTrack* track = m_owner.CurrentTrack();
    if (!track)
        return false;
    for (const auto& field : kTextFields)
        SetDlgItemText(field.id, track->*field.text);
    SetDlgItemText(tunewick::ids::kYear, fieldInteger(track->pYear) > 0 ? track->pYear : std::u16string());
    int number = -1;
    int count = -1;
    track->GetTrackNumber(number, count);
    SetDlgItemText(tunewick::ids::kTrack, tunewick::DetailNumberText(number));
    SetDlgItemText(tunewick::ids::kTrackCount, tunewick::DetailNumberText(count));
    track->GetDiscNumber(number, count);
    SetDlgItemText(tunewick::ids::kDisc, tunewick::DetailNumberText(number));
    SetDlgItemText(tunewick::ids::kDiscCount, tunewick::DetailNumberText(count));
    SetDlgItemText(tunewick::ids::kBpm,
        track->m_dwBPM == tunewick::kNone ? std::u16string()
                                          : tunewick::DetailNumberText(static_cast<int>(track->m_dwBPM)));
    // The picture is cleared for a song without a cover, or stepping through the list would leave
    // the previous song's cover on show.
    if (m_cover) {
        if (!track->cover.empty())
            m_cover->ShowSongCover(track, true);
        else
            m_cover->ClearPicture();
    }
    SelectGenre(*track);
    // The boxes are switched both ways on each load, because the same page is reused when the
    // dialog steps from a taggable song to one that isn't, and back.
    const bool taggable = tunewick::IsTaggableFile(track->pId);
    for (int id : kTagFields) {
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(taggable && !(m_owner.m_bMulti && id == tunewick::ids::kTitleEdit));
    }
    if (!taggable)
        tunewick::ShowModuleMessage(
            compat::ui::loadString(tunewick::ids::kStrNotTaggableFiles), MB_OK | MB_ICONWARNING, 0);
    return taggable;
}

// Adds a bit for each field that differs from the song and returns whether any bit is new. Bits
// already in the mask are kept and don't count as changes, so the caller passes a mask without
// field bits. It must run before StoreSong, after which the boxes and the song would agree.
bool CMusicDetailInfoDlg::CollectChanges(std::uint32_t& mask)
{
    const std::uint32_t before = mask;
    const CMusicTrack* track = m_owner.CurrentTrack();
    if (!track)
        return false;
    for (const auto& text : kTextFields) {
        if (text.id == tunewick::ids::kTitleEdit && m_owner.m_bMulti)
            continue;
        if (field(text.id) != track->*text.text)
            mask |= text.bit;
    }
    // Against the year as shown: a stored "0" shows empty and is no change.
    if (field(tunewick::ids::kYear) != (fieldInteger(track->pYear) > 0 ? track->pYear : std::u16string()))
        mask |= ID3F_YEAR;
    const std::u16string bpm = field(tunewick::ids::kBpm);
    // No BPM and a BPM of 0 count as the same, so an empty box over a song with kNone is no
    // change. Clearing the box of a song with 120 is one.
    const int trackBpm = track->m_dwBPM == tunewick::kNone ? 0 : static_cast<int>(track->m_dwBPM);
    if ((!bpm.empty() && fieldInteger(bpm) != trackBpm) || (bpm.empty() && trackBpm != 0))
        mask |= ID3F_BPM;
    int number = -1;
    int count = -1;
    track->GetTrackNumber(number, count);
    // A missing number is -1 here. An empty box matches -1 and 0, but a typed "0" over a missing
    // number counts as a change, unlike for the disc below, where missing and 0 are equal.
    const auto pairChanged = [](const std::u16string& text, int value) {
        return (!text.empty() && fieldInteger(text) != value) || (text.empty() && value > 0);
    };
    // Number and count are kept in one string of the song, so a change in either box sets the one
    // shared bit.
    if (pairChanged(field(tunewick::ids::kTrack), number) || pairChanged(field(tunewick::ids::kTrackCount), count))
        mask |= ID3F_TRACK;
    track->GetDiscNumber(number, count);
    const auto discDiffers = [](const std::u16string& text, int value) {
        return (text.empty() ? 0 : fieldInteger(text)) != (value < 0 ? 0 : value);
    };
    if (discDiffers(field(tunewick::ids::kDisc), number) || discDiffers(field(tunewick::ids::kDiscCount), count))
        mask |= ID3F_PARTOFSET;
    std::u16string entry;
    const int chosen = ChosenGenre(&entry);
    const int trackGenre = track->GetGenreIndex();
    if (chosen == 0) {
        const std::u16string edit
            = m_genre.control() ? compat::ui::fromQString(m_genre.control()->currentText()) : std::u16string();
        // The song's text is trimmed just as SelectGenre trimmed it for display; otherwise a
        // stored "(-1)Folk" shown as "Folk" would count as edited. A song that had a genre number
        // has changed once free text takes its place.
        if (trackGenre >= 0 || trimmedGenre(track->GetGenre()) != edit)
            mask |= ID3F_GENRE;
    } else if (trackGenre < 0 || genreName16(chosen - tunewick::kGenreFirst) != genreName16(trackGenre)) {
        mask |= ID3F_GENRE;
    }
    if (m_cover && m_cover->IsChanged())
        mask |= ID3F_PICTURE;
    return mask != before;
}

// Copies the boxes into the song whether they changed or not; the mask, not this method, says
// which fields were edited. In multi mode the title is left alone.
void CMusicDetailInfoDlg::StoreSong(CMusicTrack& track)
{
    for (const auto& text : kTextFields) {
        if (text.id == tunewick::ids::kTitleEdit && m_owner.m_bMulti)
            continue;
        track.*text.text = field(text.id);
    }
    const std::u16string year = field(tunewick::ids::kYear);
    track.pYear = fieldInteger(year) > 0 ? year : std::u16string();
    const std::u16string bpm = field(tunewick::ids::kBpm);
    // Negative numbers are raised to 0 before the cast, since -5 as a DWORD would become
    // 4294967291. An empty box stores 0, not kNone.
    track.m_dwBPM = bpm.empty() ? 0 : static_cast<DWORD>(std::max(0, fieldInteger(bpm)));
    track.pTrack = tunewick::DetailTrackText(field(tunewick::ids::kTrack), field(tunewick::ids::kTrackCount));
    track.pPartOfSet = tunewick::DetailTrackText(field(tunewick::ids::kDisc), field(tunewick::ids::kDiscCount));
    // An empty disc or track pair is stored as "0" rather than as an empty string.
    if (track.pPartOfSet.empty())
        track.pPartOfSet = u"0";
    if (track.pTrack.empty())
        track.pTrack = u"0";
    std::u16string entry;
    const int chosen = ChosenGenre(&entry);
    const std::u16string edit
        = m_genre.control() ? compat::ui::fromQString(m_genre.control()->currentText()) : std::u16string();
    // Just one source is filled: a listed genre passes its row text and name with an empty edit
    // text, and a user-defined one passes only the edit text.
    track.pGenre = tunewick::DetailGenreText(chosen, entry,
        chosen ? genreName16(chosen - tunewick::kGenreFirst) : std::u16string(), chosen ? std::u16string() : edit);
    if (m_cover && m_cover->IsChanged()) {
        std::vector<std::uint8_t> jpeg;
        // If the picture can't be encoded, the song keeps the cover it had.
        if (m_cover->EncodeJpeg(jpeg))
            track.cover.assign(jpeg.begin(), jpeg.end());
    }
}

// --------------------------------------------------------------------- Lyrics

BEGIN_MESSAGE_MAP(CMusicDetailLyricDlg, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

CMusicDetailLyricDlg::CMusicDetailLyricDlg(CMusicDetailDlg& owner)
    : m_owner(owner)
{ }

CMusicDetailLyricDlg::~CMusicDetailLyricDlg() = default;

BOOL CMusicDetailLyricDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    LoadSong();
    return TRUE;
}

bool CMusicDetailLyricDlg::LoadSong()
{
    const CMusicTrack* track = m_owner.CurrentTrack();
    // The lyrics go through DetailLyricsText here, in CollectChanges and in StoreSong. All three
    // must use the same form, or an untouched text would look edited.
    SetDlgItemText(tunewick::ids::kLyrics, track ? tunewick::DetailLyricsText(track->pLyrics) : std::u16string());
    if (CWnd* box = GetDlgItem(tunewick::ids::kLyrics))
        box->EnableWindow(!m_owner.m_bMulti);
    return true;
}

bool CMusicDetailLyricDlg::CollectChanges(std::uint32_t& mask)
{
    const CMusicTrack* track = m_owner.CurrentTrack();
    if (!track || m_owner.m_bMulti)
        return false;
    // The box shows CR LF breaks; a song stored with other breaks is unchanged.
    if (GetDlgItemText(tunewick::ids::kLyrics) != tunewick::DetailLyricsText(track->pLyrics)) {
        mask |= ID3F_LYRICS;
        return true;
    }
    return false;
}

void CMusicDetailLyricDlg::StoreSong(CMusicTrack& track)
{
    // The lyrics box is disabled in multi mode, so its text must not replace the edit record's
    // lyrics.
    if (m_owner.m_bMulti)
        return;
    track.pLyrics = tunewick::DetailLyricsText(GetDlgItemText(tunewick::ids::kLyrics));
}

void CMusicDetailLyricDlg::OnPageShown()
{
    // The focus is set from OnTimer 50 ms later, not inside the tab's change signal that leads
    // here.
    SetTimer(kFocusTimer, 50);
}

void CMusicDetailLyricDlg::OnTimer(UINT_PTR id)
{
    if (id != kFocusTimer)
        return;
    // The timer would go on firing, so it is stopped at the first tick; otherwise it would keep
    // pulling the focus and the cursor back while the user types.
    KillTimer(kFocusTimer);
    CWnd* box = GetDlgItem(tunewick::ids::kLyrics);
    if (!box || !box->widget())
        return;
    box->SetFocus();
    if (auto* text = qobject_cast<QPlainTextEdit*>(box->widget())) {
        // Puts the cursor at the start and scrolls to it, so long lyrics open at their first line.
        text->moveCursor(QTextCursor::Start);
        text->ensureCursorVisible();
    }
}

// --------------------------------------------------------------------- Dialog

BEGIN_MESSAGE_MAP(CMusicDetailDlg, CDialog)
ON_BN_CLICKED(tunewick::ids::kPrevious, &CMusicDetailDlg::OnPrevious)
ON_BN_CLICKED(tunewick::ids::kNext, &CMusicDetailDlg::OnNext)
END_MESSAGE_MAP()

CMusicDetailDlg::CMusicDetailDlg(CWnd* view)
    : CDialog(IDD, view)
    , m_info(std::make_unique<CMusicDetailInfoDlg>(*this))
    , m_lyrics(std::make_unique<CMusicDetailLyricDlg>(*this))
{ }

// The pages belong to the unique_ptr members but are also children of the tab widget. The members
// are destroyed before the base class deletes its child widgets, and a dying page leaves its
// parent, so no page is deleted twice.
CMusicDetailDlg::~CMusicDetailDlg() = default;

// In multi mode this is the edit record, which may be null. Otherwise the list's item data must
// hold a CMusicTrack pointer, and the caller gets the list's own song, not a copy. A missing list
// or an index out of range gives null.
CMusicTrack* CMusicDetailDlg::CurrentTrack() const
{
    if (m_bMulti)
        return m_pEditTrack;
    if (!m_pList || m_nIndex < 0 || m_nIndex >= m_pList->GetItemCount())
        return nullptr;
    return reinterpret_cast<CMusicTrack*>(m_pList->GetItemData(m_nIndex));
}

BOOL CMusicDetailDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // With no row selected GetNextItem gives -1, which becomes row 0. The index must be set before
    // the pages are created, as they load their song through CurrentTrack.
    m_nIndex = m_pList ? std::max(0, m_pList->GetNextItem(-1, LVNI_SELECTED)) : 0;
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("detailTabs"));
    // The pages load the song as they are made, so both exist from the start.
    m_lyrics->Create(CMusicDetailLyricDlg::IDD, this);
    m_info->Create(CMusicDetailInfoDlg::IDD, this);
    m_tabs->addTab(m_info.get(), compat::ui::toQString(compat::ui::loadString(tunewick::ids::kStrInfoTab)));
    m_tabs->addTab(m_lyrics.get(), compat::ui::toQString(compat::ui::loadString(tunewick::ids::kStrLyricsTab)));
    // The sheet takes its size from the information page, with the tab bar's height and a small
    // margin added.
    const QSize page = m_info->size();
    m_tabs->move(6, 6);
    m_tabs->resize(page.width() + 4, page.height() + m_tabs->tabBar()->sizeHint().height() + 4);
    QObject::connect(m_tabs, &QTabWidget::currentChanged, m_tabs, [this](int index) {
        if (index == 1)
            m_lyrics->OnPageShown();
    });
    m_tabs->setCurrentIndex(0);
    // The buttons go under the sheet, whatever height the tab bar takes.
    const int buttonsTop = m_tabs->geometry().bottom() + 8;
    int bottom = buttonsTop;
    for (int id :
        {tunewick::ids::kPrevious, tunewick::ids::kNext, static_cast<int>(IDOK), static_cast<int>(IDCANCEL)}) {
        if (CWnd* button = GetDlgItem(id); button && button->widget()) {
            QWidget* widget = button->widget();
            widget->move(widget->x(), buttonsTop);
            bottom = std::max(bottom, widget->geometry().bottom());
        }
    }
    setFixedSize(std::max(width(), m_tabs->geometry().right() + 7), bottom + 8);
    UpdateButtons();
    m_bModified = false;
    m_dwMask = 0;
    // Set last: until then SaveChanges reports success without comparing or writing anything.
    m_bReady = true;
    return TRUE;
}

void CMusicDetailDlg::UpdateButtons()
{
    CWnd* previous = GetDlgItem(tunewick::ids::kPrevious);
    CWnd* next = GetDlgItem(tunewick::ids::kNext);
    // With 3 rows, Next is enabled at index 1 and disabled at 2. An empty list gives 0 < -1, so
    // both buttons are off.
    const int rows = m_pList ? m_pList->GetItemCount() : 0;
    if (previous) {
        previous->EnableWindow(m_nIndex > 0);
        previous->ShowWindow(m_bMulti ? SW_HIDE : SW_SHOW);
    }
    if (next) {
        next->EnableWindow(m_nIndex < rows - 1);
        next->ShowWindow(m_bMulti ? SW_HIDE : SW_SHOW);
    }
}

void CMusicDetailDlg::LoadPages()
{
    m_info->LoadSong();
    m_lyrics->LoadSong();
}

void CMusicDetailDlg::ShowBeingPlayed(const CMusicTrack& track)
{
    // A song without a title is named by its file name, so the message is never left without a
    // name for that reason.
    const std::u16string name = !track.pTitle.empty() ? track.pTitle : tunewick::fileNameOf(track.pId);
    tunewick::ShowModuleMessage(withArgument(tunewick::ids::kStrBeingPlayed, name), MB_OK | MB_ICONWARNING, 0);
}

// Edits the song in place, then writes the file, then the library. Returns false after a message
// when either write is refused.
bool CMusicDetailDlg::SaveOneSong(CMusicTrack& track)
{
    // The song as it was: a refused write puts it back, file and record alike.
    const CMusicTrack before = track;
    m_info->StoreSong(track);
    m_lyrics->StoreSong(track);
    // kMaskStart only marks the mask as begun and is no tag field, so it is taken out before the
    // mask reaches the tag writer.
    const std::uint32_t fields = m_dwMask & ~kMaskStart;
    if (!tunewick::WriteTrackTag(track, fields)) {
        track = before;
        tunewick::ShowModuleMessage(
            compat::ui::loadString(tunewick::ids::kStrSaveFailed), MB_OK | MB_ICONEXCLAMATION, 0);
        return false;
    }
    bool moved = false;
    if (m_pLibrary && !m_pLibrary->UpdateTrack(&track, &moved)) {
        // By now the file holds the new values, so the old ones are written back for the same
        // fields before the record is restored. Restoring the record alone would leave file and
        // library apart.
        tunewick::WriteTrackTag(before, fields);
        track = before;
        tunewick::ShowModuleMessage(
            compat::ui::loadString(tunewick::ids::kStrSaveFailed), MB_OK | MB_ICONEXCLAMATION, 0);
        return false;
    }
    // The second argument is true only in an album list when the library reported the song as
    // moved.
    if (m_rowChanged)
        m_rowChanged(m_nIndex, m_nListKind == kListAlbum && moved);
    return true;
}

// Returns false only when a song is being played or the save was refused. Nothing to save, no song
// or a dialog that isn't ready all count as success, so OK can close.
bool CMusicDetailDlg::SaveChanges()
{
    if (!m_bReady)
        return true;
    std::uint32_t mask = kMaskStart;
    // Both pages are asked in statements of their own. Joined in one || expression, a change on
    // the first page would skip the second, and the lyrics bit would be missing from the mask.
    const bool infoChanged = m_info->CollectChanges(mask);
    const bool lyricsChanged = m_lyrics->CollectChanges(mask);
    m_bModified = infoChanged || lyricsChanged;
    m_dwMask = mask;
    if (!m_bModified)
        return true;
    CMusicTrack* track = CurrentTrack();
    if (!track)
        return true;
    if (!m_bMulti) {
        if (m_isPlaying && m_isPlaying(track)) {
            ShowBeingPlayed(*track);
            return false;
        }
        return SaveOneSong(*track);
    }
    // One playing song in the selection refuses the whole edit before anything is stored.
    for (const CMusicTrack* selected : m_arrSelected) {
        if (selected && m_isPlaying && m_isPlaying(selected)) {
            ShowBeingPlayed(*selected);
            return false;
        }
    }
    // Only the edit record is filled here; no file or library is written in multi mode. m_dwMask
    // holds the fields that changed.
    m_info->StoreSong(*track);
    m_lyrics->StoreSong(*track);
    return true;
}

void CMusicDetailDlg::OnOK()
{
    // On a refusal the dialog stays open with the edits still in the boxes, and the next OK
    // compares them afresh.
    if (SaveChanges()) {
        EndDialog(IDOK);
        return;
    }
    m_bModified = false;
}

void CMusicDetailDlg::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CMusicDetailDlg::Step(int delta)
{
    if (m_bMulti || !m_pList)
        return;
    // A refusal has said why; that song's edits are dropped.
    SaveChanges();
    // Rows are counted after the save, since m_rowChanged has run by then and may have altered the
    // list.
    const int rows = m_pList->GetItemCount();
    // Stops at both ends: from index 4 of 5 rows, a step of 1 gives 5, clamped to 4. The inner max
    // keeps the upper bound at 0 for an empty list, as std::clamp must not get an upper bound
    // below the lower one.
    m_nIndex = std::clamp(m_nIndex + delta, 0, std::max(0, rows - 1));
    // While the pages are being refilled the boxes and the new song don't match yet, so
    // SaveChanges is held off until both have loaded.
    m_bReady = false;
    UpdateButtons();
    LoadPages();
    m_bReady = true;
}
