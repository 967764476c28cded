// The song details dialog: an Information page (texts, numbers, genre and
// cover) and a Lyrics page for the songs of the view's song list. With one
// song it writes the changes into the song's file and its library record and
// steps through the list with Previous and Next; with several it edits one
// shared copy whose changed fields the caller applies to all of them. Host
// UI thread only.
#pragma once

#include "tunewick_export.h"

#include "compat/ui/CComboBox.h"
#include "compat/ui/CDialog.h"
#include "compat/ui/CEdit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CListCtrl;
class CMusicDetailDlg;
class QTabWidget;

namespace tunewick {
class CMusicTrack;
class CMusicDB;
class CCoverPictureCtrl;
} // namespace tunewick

class TUNEWICK_EXPORT CMusicDetailInfoDlg : public CDialog
{
public:
    enum { IDD = 8011 };

    explicit CMusicDetailInfoDlg(CMusicDetailDlg& owner);
    ~CMusicDetailInfoDlg() override;

    // True when the song's file can take a tag (its fields are then enabled).
    bool LoadSong();
    bool CollectChanges(std::uint32_t& mask);
    void StoreSong(tunewick::CMusicTrack& track);

    CComboBox m_genre;
    tunewick::CCoverPictureCtrl* cover() const { return m_cover; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // Enter and Escape belong to the dialog around the page.
    void OnOK() override { }
    void OnCancel() override { }

private:
    std::u16string field(int id) const { return GetDlgItemText(id); }
    void FillGenres();
    void SelectGenre(const tunewick::CMusicTrack& track);
    // The genre list's chosen entry id: 0 for none or "User define".
    int ChosenGenre(std::u16string* entryText) const;

    CMusicDetailDlg& m_owner;
    tunewick::CCoverPictureCtrl* m_cover = nullptr;
};

class TUNEWICK_EXPORT CMusicDetailLyricDlg : public CDialog
{
public:
    enum { IDD = 8013 };
    static constexpr UINT_PTR kFocusTimer = 1000;

    explicit CMusicDetailLyricDlg(CMusicDetailDlg& owner);
    ~CMusicDetailLyricDlg() override;

    bool LoadSong();
    bool CollectChanges(std::uint32_t& mask);
    void StoreSong(tunewick::CMusicTrack& track);
    // Each time the page shows, the caret goes to the start of the lyrics.
    void OnPageShown();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override { }
    void OnCancel() override { }
    void OnTimer(UINT_PTR id);

private:
    CMusicDetailDlg& m_owner;

    DECLARE_MESSAGE_MAP()
};

class TUNEWICK_EXPORT CMusicDetailDlg : public CDialog
{
public:
    enum { IDD = 8012 };
    static constexpr std::uint32_t kMaskStart = 0x80000000u;
    static constexpr int kListAlbum = 0x200;

    explicit CMusicDetailDlg(CWnd* view);
    ~CMusicDetailDlg() override;

    // Filled by the caller before DoModal.
    CListCtrl* m_pList = nullptr; // rows carry library tracks as item data
    tunewick::CMusicDB* m_pLibrary = nullptr;
    tunewick::CMusicTrack* m_pEditTrack = nullptr; // the shared copy with several songs
    bool m_bMulti = false;
    std::vector<tunewick::CMusicTrack*> m_arrSelected;
    int m_nListKind = 0;
    // Whether a song is the one now playing or paused.
    std::function<bool(const tunewick::CMusicTrack*)> m_isPlaying;
    // A row whose song changed: moved true when it left the album shown.
    std::function<void(int row, bool moved)> m_rowChanged;

    // Read by the caller after the run.
    bool m_bModified = false;
    std::uint32_t m_dwMask = 0;

    // The song the pages show: the shared copy, or the current row's track.
    tunewick::CMusicTrack* CurrentTrack() const;
    int CurrentIndex() const { return m_nIndex; }
    bool IsReady() const { return m_bReady; }
    // False when the dialog must stay open.
    bool SaveChanges();

    CMusicDetailInfoDlg& infoPage() { return *m_info; }
    CMusicDetailLyricDlg& lyricsPage() { return *m_lyrics; }
    QTabWidget* tabs() const { return m_tabs; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnPrevious() { Step(-1); }
    void OnNext() { Step(1); }

private:
    void Step(int delta);
    void UpdateButtons();
    void LoadPages();
    void ShowBeingPlayed(const tunewick::CMusicTrack& track);
    bool SaveOneSong(tunewick::CMusicTrack& track);

    int m_nIndex = 0;
    bool m_bReady = false;
    std::unique_ptr<CMusicDetailInfoDlg> m_info;
    std::unique_ptr<CMusicDetailLyricDlg> m_lyrics;
    QTabWidget* m_tabs = nullptr;

    DECLARE_MESSAGE_MAP()
};
