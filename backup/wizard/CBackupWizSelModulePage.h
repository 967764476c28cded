// The backup wizard's first page: the modules to back up, for files the
// phone folders (a check tree the page lists from the phone), the backup
// file's path (a name of the date and time is proposed) and a note. Start
// goes on to the process page, which takes the choices (backupSelection).
// The tree is listed anew on every connection and emptied when the phone
// goes. The page owns its folder objects. A page of one run; UI thread.
#pragma once

#include "safekeepdll_export.h"

#include "backup/controls/CCheckTreeCtrl.h"
#include "backup/controls/CPathEdit.h"
#include "backup/wizard/CSelectPage.h"
#include "backup/wizard/WizardSelection.h"
#include "compat/trellis/CLabel.h"
#include "compat/trellis/CxSkinButton.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/CRichEditCtrl.h"
#include "compat/ui/MessageMap.h"
#include "datamodel/CmdBlkRecords.h"

#include <QDateTime>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace safekeep {

class SAFEKEEPDLL_EXPORT CBackupWizSelModulePage : public CSelectPage, public BackupSelectionSource
{
public:
    enum : UINT {
        kIdTitle = 12204,
        kIdSubtitle = 12203,
        kIdFirstName = 12205,
        kIdTree = 12210,
        kIdPath = 12211,
        kIdBrowse = 12212,
        kIdNoteLabel = 12213,
        kIdNote = 12214,
        kIdPathLabel = 12215,
        kIdContacts = 12234,
        kIdMessages = 12235,
        kIdCalendar = 12236,
        kIdBookmarks = 12237,
        kIdFiles = 12238,
        kIdExpander = 12241,
    };
    static constexpr UINT kTimerConnection = 101;
    static constexpr std::uint32_t kDefaultModules = 11;

    explicit CBackupWizSelModulePage(int index);
    ~CBackupWizSelModulePage() override;

    // Lists a folder the user opens while the user waits (the phone folder
    // download dialog): the reply record of its CMD_FMGR_GET, or null when
    // none came; the page then ends the file-manager session. Without one
    // the page asks the phone itself and fills the folder when the reply
    // comes.
    using FolderLister = std::function<std::unique_ptr<relay::CFmgrCmdBlk>(CWnd& page, const relay::ME_FMOBJ& folder)>;
    void SetFolderLister(FolderLister lister) { m_lister = std::move(lister); }

    BackupSelection backupSelection() const override;

    // "<folder>/YYYYMMDD-hhmm.mbk", no second separator after one that ends
    // the folder.
    static std::u16string MakeBackupPath(const std::u16string& folder, const QDateTime& now);
    // The quiet check of a typed path that enables Start.
    static bool IsBackupPathSyntax(const std::u16string& text);
    // A folder's name as the tree shows it: "@$@" names carry a reminder
    // number.
    static std::u16string DisplayName(const std::u16string& name);
    // The image of a folder kind; its selected image is the next one.
    static int FolderImage(std::uint32_t kind);

    // ---- state, for the process page's neighbours and the tests ----------
    std::uint32_t moduleMask() const { return m_mask; }
    const std::u16string& pathText() const { return m_path; }
    bool connected() const { return m_connected; }
    bool filesChosen() const { return m_files; }
    bool treeShown() const { return m_treeShown; }
    const std::u16string& storageRoot() const { return m_storageRoot; }
    // The skin picture a module's toggle shows now.
    UINT moduleImage(std::uint32_t bit) const;
    CCheckTreeCtrl& tree() { return m_tree; }
    HTREEITEM rootItem() const { return m_rootItem; }
    // The phone path of an item's folder; empty for the root item.
    std::u16string folderPath(HTREEITEM item) const;
    bool folderListed(HTREEITEM item) const;

    void initializePage() override;
    bool validatePage() override;

    DECLARE_MESSAGE_MAP()

protected:
    void OnTimer(UINT_PTR id);
    LRESULT OnEngineConnect(WPARAM connected, LPARAM);
    LRESULT OnFmgrReply(WPARAM, LPARAM record);
    LRESULT OnPathEditEnter(WPARAM, LPARAM);
    void OnBrowse();
    void OnModuleButton(UINT id);
    void OnFilesButton();
    void OnExpander();
    void OnPathChange();
    void OnTreeSelChanged(NMHDR*, LRESULT*);

    void resizeEvent(QResizeEvent* event) override;

private:
    struct FolderObject
    {
        relay::ME_FMOBJ object;
        FolderObject* parent = nullptr;
        bool listed = false;
    };

    void buildPage();
    void layoutRows();
    void layoutLower(bool treeShown);
    void showTree(bool shown);
    void updateStart();
    bool ValidatePath();
    void takePathFromEdit();
    void sendRootListing();
    void listFolder(const relay::CFmgrCmdBlk& reply, bool rootListing);
    void listSelectedFolder(FolderObject& folder);
    FolderObject* makeFolderObject(const relay::ME_FMOBJ& from, HTREEITEM item, FolderObject* parent);
    FolderObject* folderOf(HTREEITEM item) const;
    bool itemExists(HTREEITEM item) const;
    void deleteRootChildren();
    void collectFolders(HTREEITEM item);
    SelectedFolder selected(const FolderObject& folder) const;

    std::uint32_t m_mask = kDefaultModules;
    std::uint32_t m_available = 31;
    std::u16string m_path;
    std::u16string m_note;
    std::u16string m_storageRoot;
    bool m_connected = false;
    bool m_files = false;
    bool m_treeShown = false;
    bool m_pathSyntaxOk = true;
    bool m_rootListing = false;
    int m_lastStatus = 1;

    std::vector<std::unique_ptr<FolderObject>> m_folderObjects;
    std::vector<FolderObject*> m_checked;
    std::vector<FolderObject*> m_unchecked;
    FolderObject* m_rootFolder = nullptr;
    HTREEITEM m_rootItem = nullptr;
    // Listings the page sent itself, by folder path, and the items their
    // replies fill (several may be on their way: the user goes on clicking).
    std::vector<std::pair<std::u16string, HTREEITEM>> m_listings;
    // The item the listing being handled fills; null: the selected item.
    HTREEITEM m_listingItem = nullptr;
    FolderLister m_lister;

    CLabel m_title;
    CLabel m_subtitle;
    std::array<CLabel, 5> m_names;
    std::array<CxSkinButton, 5> m_toggles;
    std::array<UINT, 5> m_toggleImages{};
    CxSkinButton m_expander;
    CCheckTreeCtrl m_tree;
    CImageList m_folderImages;
    CLabel m_pathLabel;
    CPathEdit m_pathEdit;
    CxSkinButton m_browse;
    CLabel m_noteLabel;
    CRichEditCtrl m_noteEdit;
};

} // namespace safekeep
