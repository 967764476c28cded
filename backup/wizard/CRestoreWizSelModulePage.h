// The restore wizard's first page: the backup files of a folder with their
// dates, the note and modules of the one selected, the modules to restore
// (only those the file holds), and deleting a backup. Start is enabled with
// a backup, a module and a connected phone; the process page takes the file
// and the modules (restoreSelection). The page owns the list's entries,
// rebuilt on every refill. A page of one run; UI thread.
#pragma once

#include "safekeepdll_export.h"

#include "backup/controls/CBackupFileList.h"
#include "backup/controls/CNoteRichEdit.h"
#include "backup/wizard/CSelectPage.h"
#include "backup/wizard/WizardSelection.h"
#include "compat/trellis/CLabel.h"
#include "compat/trellis/CxSkinButton.h"
#include "compat/ui/CEdit.h"
#include "compat/ui/MessageMap.h"

#include <QRect>

#include <array>
#include <cstdint>
#include <string>

namespace safekeep {

class SAFEKEEPDLL_EXPORT CRestoreWizSelModulePage : public CSelectPage, public RestoreSelectionSource
{
public:
    enum : UINT {
        kIdChooseLabel = 12200,
        kIdFolder = 12216,
        kIdBrowse = 12217,
        kIdList = 12218,
        kIdFirstName = 12219,
        kIdContacts = 12224,
        kIdFiles = 12228,
        kIdDescription = 12229,
        kIdModulesLabel = 12230,
        kIdTitle = 12231,
        kIdNote = 12244,
    };
    static constexpr UINT kTimerConnection = 101;
    // Posted to itself: list the folder's backups again.
    static constexpr UINT kRefillMessage = 102;

    explicit CRestoreWizSelModulePage(int index);
    ~CRestoreWizSelModulePage() override;

    RestoreSelection restoreSelection() const override;

    // ---- state, for the tests ----------------------------------------------
    const std::u16string& pathText() const { return m_path; }
    std::uint32_t selectionMask() const { return m_selection; }
    std::uint32_t fileMask() const { return m_fileMask; }
    const BackupEntries& entries() const { return m_entries; }
    CBackupFileList& list() { return m_list; }
    // Whether a module's row shows, and the skin picture its toggle shows.
    bool moduleRowShown(std::uint32_t bit) const;
    UINT moduleImage(std::uint32_t bit) const;
    bool noteShown() const;
    std::u16string noteText() const;
    // Where the list's and the note's frames are drawn.
    const QRect& listFrame() const { return m_listFrame; }
    const QRect& noteFrame() const { return m_noteFrame; }

    void initializePage() override;
    bool validatePage() override;

    DECLARE_MESSAGE_MAP()

protected:
    void OnTimer(UINT_PTR id);
    LRESULT OnRefill(WPARAM, LPARAM);
    LRESULT OnListSelection(WPARAM, LPARAM info);
    LRESULT OnListRefit(WPARAM, LPARAM);
    LRESULT OnDeleteBackup(WPARAM, LPARAM);
    void OnFolderChange();
    void OnBrowse();
    void OnModuleButton(UINT id);

    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutPage();
    void chooseModules(std::uint32_t mask);
    void clearChoice(bool tellSheet);
    void compareFolder(const std::u16string& typed);
    int selectedRow() const;

    std::u16string m_path;
    std::uint32_t m_selection = 0;
    std::uint32_t m_fileMask = 0;
    int m_lastStatus = 1;
    bool m_refilling = false;
    BackupEntries m_entries;

    CLabel m_title;
    CLabel m_chooseLabel;
    CEdit m_folderEdit;
    CxSkinButton m_browse;
    CBackupFileList m_list;
    CLabel m_description;
    CLabel m_modulesLabel;
    std::array<CLabel, 5> m_names;
    std::array<CxSkinButton, 5> m_toggles;
    std::array<UINT, 5> m_toggleImages{};
    CNoteRichEdit m_note;
    QRect m_listFrame;
    QRect m_noteFrame;
};

} // namespace safekeep
