// What the album's and the video module's first view layer share: the
// handset page's list and its two buttons, the page modes the host switches
// between, the phone's folder list, the reload when the phone links, the
// transfer dialog runs and the store's clean-up. The module's layer gives
// the phone's kinds, its records and its descriptor through the hooks below.
// Host UI thread only.
#pragma once

#include "mediashelf_export.h"

#include "compat/commonry/CommonryState.h"
#include "compat/trellis/CxFileListCtrl.h"
#include "compat/trellis/CxSkinButton.h"
#include "compat/ui/CFormView.h"
#include "modules/MediaShelf/AutoSyncLock.h"
#include "modules/MediaShelf/TransferLogEntry.h"
#include "modules/MediaShelf/TransferRecords.h"
#include "modules/MediaShelf/store/StorePurge.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFunItemInfo;

namespace mediashelf {

class MEDIASHELF_EXPORT CHandsetViewBase : public CFormView
{
public:
    // The pages every media view has; the modules add their own between.
    static constexpr int kLibraryPage = 0, kHandsetPage = 3;
    // The module's ids of the handset page's commands the base answers.
    struct HandsetCommands
    {
        UINT deleteButton;
        UINT deleteCommand;
        UINT refreshSidebar;
    };

    CHandsetViewBase(UINT formId, std::array<std::int32_t, 4> funcButton, HandsetCommands commands);

    virtual void OnWindowReady() { }
    virtual void LayoutControls(int /*cx*/, int /*cy*/) { }

    CxFileListCtrl& handsetList() { return m_list; }
    CxSkinButton& deleteButton() { return m_btnDelete; }
    CxSkinButton& downloadButton() { return m_btnDownload; }
    // The function buttons' place in the header band (x, y, width, height).
    const std::array<std::int32_t, 4>& funcButtonPlace() const { return m_funcButton; }
    int viewMode() const { return m_nViewMode; }
    std::uint32_t currentKind() const { return m_nCurKind; }
    bool showsFolders() const { return m_bFolderList; }
    bool spacingFitted() const { return m_bSpacingFitted; }

    // Lists the phone folders under the handset root node.
    void ShowFolderList(CFunItemInfo* node);
    // Widens the icon spacing to the first row, once per content.
    void FitIconSpacing();
    // Shows the folder of that key of the current kind.
    virtual void SelectHandsetFolder(const std::u16string& key) = 0;
    // Takes the phone's folder nodes out of the sidebar.
    void RemoveHandsetTreeItems();
    // Puts a node for the phone folder of that key under the handset root
    // (folder is its data; system, that the phone made the folder) unless
    // one is there: the host links it, asking the view first when askView,
    // or without a host it is linked here.
    void AddHandsetFolderNode(
        const std::u16string& name, const std::u16string& key, void* folder, bool system, bool askView);
    virtual bool CanDeleteSelection() const = 0;
    virtual void OnDeleteSelected() = 0;
    // F1 asks the main window for help; on the handset list "A" selects
    // every row and Delete deletes the selection the phone lets go.
    void OnHandsetKey(UINT key);

    DECLARE_MESSAGE_MAP()

protected:
    // The module's automatic-sync lock for one handler.
    virtual AutoSyncLock LockHandler() = 0;
    // The descriptor's handset root, null without a descriptor.
    virtual CFunItemInfo* HandsetRoot() const = 0;
    // The page a sidebar node of that kind shows.
    virtual int PageOfNode(int nodeKind) const = 0;
    // The module's records, for the transfer dialog.
    virtual const TransferRecords& Records() const = 0;
    // Forgets every kind's folders: the phone went.
    virtual void ForgetPhoneFolders() = 0;
    // Reads the phone's kinds and folders again, under the handler lock.
    virtual void ReloadPhone() = 0;
    // The icons of the folder list's rows, before its rows go in.
    virtual void PrepareFolderRows() = 0;
    // The folder list's first spacing fit, once a module.
    virtual bool& FolderSpacingTried() = 0;
    // Whether the handset page's download command id may run now; false for
    // any other id.
    virtual bool DownloadCommandEnabled(UINT id) const = 0;
    // A visible download ended because the phone went.
    virtual void OnPhoneGoneInDownload() { }
    // The clean-up of the store for the module's node trees; null when
    // there is nothing to clean.
    virtual std::unique_ptr<StorePurgeWorker> MakeStorePurge() = 0;

    // Starts the store's clean-up, once a view.
    void StartStorePurge();
    // Reads the skin's header band.
    void LoadHeaderBand();
    // With a log the run is quiet: its failures go into the log. linkLost
    // (when given) tells whether the phone's link went during the run.
    int RunTransfer(JobList* jobs, int transferKind, bool visible, int operType, std::uint32_t kind,
        TransferLog* log = nullptr, bool* linkLost = nullptr);
    void NotifyMain(UINT message, WPARAM wParam, LPARAM lParam);
    std::vector<int> SelectedRows() const;
    // Whether the phone lets every selected row of folder go: each names a
    // row of its table that has the mayDelete bit.
    template<class Folder>
    bool SelectionDeletable(const Folder* folder, std::uint32_t mayDelete) const
    {
        const auto rows = SelectedRows();
        if (rows.empty() || g_bRestartPhone || !folder)
            return false;
        for (int row : rows) {
            const auto index = static_cast<std::size_t>(m_list.GetItemData(row));
            if (index >= folder->m_Rows.size() || !(folder->m_Rows[index].permission & mayDelete))
                return false;
        }
        return true;
    }
    // Asks the phone for folder's rows unless it keeps them (clear: read
    // them again); false when nothing was asked.
    template<class Folder>
    bool ListFolderRows(std::uint32_t kind, Folder* folder, bool clear)
    {
        if (!folder)
            return false;
        if (clear)
            folder->Clear();
        if (!folder->m_Rows.empty())
            return false;
        RunTransfer(nullptr, 4, false, 2, kind);
        return true;
    }
    // The name of the list row whose item data is index.
    std::u16string PhoneItemName(int index) const;

    LRESULT OnWindowReadyMsg(WPARAM, LPARAM);
    LRESULT OnEngineConnectMsg(WPARAM connected, LPARAM);
    LRESULT OnReloadHandset(WPARAM, LPARAM);
    LRESULT OnUpdateOp(WPARAM op, LPARAM param);
    LRESULT OnSelectHandsetFolderMsg(WPARAM node, LPARAM);
    LRESULT OnListDblClk(WPARAM, LPARAM);
    // Enables the handset page's commands, none on the other pages.
    LRESULT OnQueryCmdUI(WPARAM id, LPARAM cmdUI);
    void resizeEvent(QResizeEvent* event) override;

    CxFileListCtrl m_list;
    CxSkinButton m_btnDelete;
    CxSkinButton m_btnDownload;
    // The skin's header band, drawn across the top of the page.
    QImage m_toolBar;
    std::array<std::int32_t, 4> m_funcButton;
    const HandsetCommands m_commands;
    int m_nViewMode = kLibraryPage;
    int m_nPrevViewMode = kLibraryPage;
    bool m_bWindowReady = false;
    bool m_bInitialised = false;
    std::uint32_t m_nCurKind = 0;
    bool m_bFolderList = true;
    bool m_bSpacingFitted = false;
    // A reload that found another module working with the phone is tried
    // again until the link goes.
    bool m_bReloadPending = false;
    bool m_bPurgeStarted = false;
    // The store's clean-up; the module's view waits for it as it goes.
    std::unique_ptr<StorePurgeWorker> m_pCleanupThread;
};

} // namespace mediashelf
