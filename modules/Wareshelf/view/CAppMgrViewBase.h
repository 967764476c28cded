// The application manager's page: the PC library as a list of icons, all of
// it or only what the phone has or lacks, with a line of details for the
// chosen row; the pending marks (install or uninstall at the next sync),
// delete, import and the search of the host's box. Host UI thread.
#pragma once

#include "wareshelf_export.h"

#include "compat/trellis/CxSkinButton.h"
#include "compat/ui/CView.h"
#include "modules/Wareshelf/store/CAppRecordStore.h"
#include "modules/Wareshelf/sync/CAppSyncDlg.h"
#include "modules/Wareshelf/view/CAppListCtrl.h"

#include <QImage>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class CAppInfoWndView;
class CCmdUI;
class CProviderPageWnd;
class CWareshelfDoc;

namespace wareshelf {

class ContentClient;
struct ContentService;

// The descriptor to the view: lParam a std::vector<std::u16string>* of APK
// paths dropped on the sidebar, valid during the call.
inline constexpr UINT kWmImportFiles = 0x0400 + 0x153;

inline constexpr int kModeNone = -1;
inline constexpr int kModeAll = 0;
inline constexpr int kModeInstalled = 1;
inline constexpr int kModeNotInstalled = 2;
inline constexpr int kModeOnline = 3;

// "1023.00Bytes", "1KB", "1.00MB", ...: the size of the file, empty when it
// cannot be opened.
WARESHELF_EXPORT std::u16string FormatPackageSize(const std::filesystem::path& path);
WARESHELF_EXPORT std::u16string FormatSizeText(std::uint64_t bytes);
// The new mark of a row for the install (true) or uninstall command: each
// cancels the other's pending mark.
WARESHELF_EXPORT int NextMark(bool install, int installedState);
// A click on a row's state box: no mark gets the one that changes the
// phone (uninstall when installed, else install); a mark is cleared.
WARESHELF_EXPORT int ToggledMark(int installedState, int mark);
// What the row shows: its mark, else its installed state (-1 taken as 0).
WARESHELF_EXPORT int ShownState(int installedState, int mark);
// The detail pane's line for a shown state.
WARESHELF_EXPORT std::u16string StateText(int shownState, bool onMemoryCard);

} // namespace wareshelf

struct APP_LIST_ITEM
{
    int installed = 0;
    int mark = -1;
    std::u16string package;
    std::u16string versionName;
    std::u16string apkPath;
    std::u16string label;
    std::u16string description;
    std::vector<unsigned char> icon;
    int onlineVersionCode = 0;
    std::u16string updateAddress;
    std::uint8_t onMemoryCard = 0;
    // The icon read from its bytes when first drawn.
    mutable QImage picture;
    mutable bool pictureRead = false;
};

namespace wareshelf {
// The row's icon; null when it has none that reads.
WARESHELF_EXPORT QImage RowIcon(const APP_LIST_ITEM& item);
} // namespace wareshelf

class WARESHELF_EXPORT CAppMgrViewBase : public CView, public wareshelf::SyncViewOps
{
public:
    static constexpr UINT kListId = 7201;
    static constexpr UINT kDetailsId = 1000;
    static constexpr UINT kSyncButtonId = 7205;

    CAppMgrViewBase();
    ~CAppMgrViewBase() override;

    void OnInitialUpdate() override;

    CWareshelfDoc* doc() const;
    int mode() const { return m_mode; }
    CAppListCtrl& list() { return m_list; }
    CAppInfoWndView* detailPane() const { return m_details; }
    // Whether the grid shows its scroll bar (the pane then draws no edge).
    bool ListScrollBarShown() const;
    CxSkinButton& syncButton() { return m_syncButton; }
    // The online pages' window, made when they are first shown.
    CProviderPageWnd* webWindow() const { return m_web; }
    const APP_LIST_ITEM* itemAt(int row) const;
    const std::u16string& statusText() const { return m_statusText; }

    void SwitchMode(int kind);
    void Search(const std::u16string& text);
    // filter -1 all, 1 installed, 0 not installed (or no state).
    void FillAppList(const wareshelf::AppRecordList& records, int filter);
    int FindAppItem(const std::u16string& package) const;
    void ShowItemDetails(int row);
    void UpdateStatusText();
    // The Import command: APK files chosen in the open dialog, imported in
    // order; the folder of the first is where the dialog opens next time.
    void ImportWithDialog();
    bool CanDeleteSelection() const;
    void MarkSelection(bool install);
    // Returns the new shown state; the agent's packages keep theirs.
    int ToggleMark(int row);
    void DeleteSelection();
    // The file a drag of row carries: its APK in the library; empty when the
    // file is gone.
    std::u16string DragPathOf(int row) const;
    // One path of a drop on the list (index of count); the list's own rows
    // are refused, the last path imports the batch.
    void OnListDropFile(HWND source, const std::u16string& path, int index, int count);
    // Copies the chosen rows' files into a folder the user picks; one
    // message per row.
    void ExportSelectedApks();
    // Imports files in order, one a step under the progress dialog (over
    // the view, or on its own for a drop on the list), then offers to mark
    // them for installing unless the user cancelled; returns the packages
    // imported.
    std::vector<std::u16string> ImportApkFiles(const std::vector<std::u16string>& paths, bool overView = true);
    // One file; false when it was not read, declined or not stored (said).
    bool ImportApk(const std::u16string& path);

    // The wanted state of every library record for a sync run: the marks of
    // the rows shown, else the phone's table.
    void BuildSyncList(wareshelf::CSyncTable& list);
    // Not on the online pages, nor while the phone restarts or refreshes.
    bool CanSync() const;
    // Runs the sync dialog over the library, then shows the result; its
    // DoModal code.
    int RunSync();

    // The content service's details of a record (its description,
    // screenshots, newer version), asked when the service is set; they come
    // as WM_CONTENT_REPLY and are taken as they arrive.
    bool RequestDetails(const wareshelf::CAppRecord& record);
    // For every record that asks for them.
    void RequestAllDetails();
    wareshelf::ContentClient* contentClient() const { return m_content.get(); }

    // SyncViewOps
    bool SavePhonePackage(const Download& download) override;
    void UpdateInstalledRecord(const std::u16string& package, const std::u16string& versionName,
        std::int32_t versionCode, const std::u16string& label, std::optional<bool> onMemoryCard,
        const std::u16string* newName) override;
    bool UpdateItemIcon(const std::u16string& package, const std::vector<std::uint8_t>& icon) override;
    void UpdateItemState(const std::u16string& package, int state) override;
    bool FindRowFile(const std::u16string& package, std::u16string& apkPath, std::u16string& versionName) override;

protected:
    LRESULT OnUpdateOp(WPARAM op, LPARAM node);
    LRESULT OnSearchText(WPARAM, LPARAM text);
    LRESULT OnEngineConnect(WPARAM connected, LPARAM);
    LRESULT OnQueryCmdUi(WPARAM id, LPARAM ui);
    LRESULT OnImportFiles(WPARAM, LPARAM paths);
    LRESULT OnSelChange(WPARAM, LPARAM);
    // While the list's own rows are dragged, drops are no import.
    LRESULT OnBeginDrag(WPARAM, LPARAM);
    LRESULT OnEndDrag(WPARAM, LPARAM);
    void OnInstall();
    void OnUninstall();
    void OnDelete();
    void OnExport();
    void OnSync();
    void OnImport();
    void OnUpdateCommand(CCmdUI* ui);
    LRESULT OnListRClick(WPARAM, LPARAM);
    LRESULT OnContentReply(WPARAM, LPARAM reply);
    // A "vxvd-app" link handed over by the host.
    LRESULT OnCallWebInstall(WPARAM, LPARAM);
    // The Sync button follows its command's state.
    LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);
    void OnListKeyDown(NMHDR* header, LRESULT* result);
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    DECLARE_MESSAGE_MAP()

private:
    static std::int32_t ImportNextFile(
        void* context, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text);
    void refill();
    // The pane shows the first chosen row, or nothing.
    void showFirstSelected();
    std::vector<int> selectedRows() const;
    void layOut();
    void redrawRow(int row);
    void refuseAgent();
    void StartOnline();
    bool postDetails(const wareshelf::CAppRecord& record, const wareshelf::ContentService& service);
    void takeDetailAnswer(const std::string& body);
    void takeScreenshot(const std::u16string& package, const std::string& bytes);

    int m_mode = wareshelf::kModeAll;
    std::u16string m_search;
    std::u16string m_statusText;
    std::vector<std::unique_ptr<APP_LIST_ITEM>> m_items;
    std::vector<std::u16string> m_dropPaths;
    // The batch under the progress dialog, and what of it came in.
    std::vector<std::u16string> m_importPaths;
    std::vector<std::u16string> m_importedPackages;
    CAppListCtrl m_list;
    CxSkinButton m_syncButton;
    // The function buttons' place in the skin: x from the right, y, w, h.
    std::array<std::int32_t, 4> m_funcButton{10, 8, 72, 40};
    CAppInfoWndView* m_details = nullptr;
    CWnd* m_detailsFrame = nullptr; // the pane's scroll wrapper
    CProviderPageWnd* m_web = nullptr;
    std::unique_ptr<wareshelf::ContentClient> m_content;
};
