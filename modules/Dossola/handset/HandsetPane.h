// The handset pane's working part: the phone's folders and files as the
// replies brought them (a folder tree and the rows of the current folder),
// every request to the phone through the host's relay (sessions, listings,
// space figures), and the transfers the user starts: download into the PC
// folder, upload of PC files, delete, rename and new folders, each file in
// its own progress dialog. The window side (CHandSetView) shows what this
// holds. Host UI thread.
#pragma once

#include "dossola_export.h"

#include "compat/ui/CDialog.h"
#include "compat/ui/CWnd.h"
#include "compat/win/Paths.h"
#include "modules/Dossola/handset/FmgrRequests.h"
#include "modules/Dossola/handset/HandsetObjects.h"
#include "modules/Dossola/handset/HandsetPaneLink.h"
#include "modules/Dossola/handset/UploadChecks.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class CDossolaDoc;
class CFMRequestDlg;

namespace dossola {

// A data file the engine names in a reply is taken only from inside the
// suite's temporary folder, and never through a link.
DOSSOLA_EXPORT bool IsEngineDataFile(const std::u16string& path);

// The same check for the files of one batch: each file is still looked at
// (a regular file, no link), while the temporary folder and the folders
// the files lie in are resolved once each.
class DOSSOLA_EXPORT EngineDataFiles
{
public:
    bool Holds(const std::u16string& path);

private:
    std::filesystem::path m_temp;
    std::filesystem::path m_folder, m_realFolder;
    compat::FileIdentity m_folderIdentity;
    bool m_folderKnown = false;
};

// Saves a listed file as target: its bytes (carried in the reply, or in
// the engine's data file when engineFiles holds it) go whole into a file
// beside target that has no name yet (or a temporary one, "<tempPrefix>…"),
// which gets the phone's time and the usual mode and only then takes the
// name, so a failed copy loses nothing that was there. False when nothing
// was saved.
DOSSOLA_EXPORT bool SaveListedFile(const ME_FMOBJ& file, const std::filesystem::path& target,
    std::string_view tempPrefix, EngineDataFiles& engineFiles);

class DOSSOLA_EXPORT HandsetPane : public CWnd, public HandsetPaneLink
{
public:
    explicit HandsetPane(CDossolaDoc* doc);
    ~HandsetPane() override;

    // The window the relay answers the pane's own records to.
    bool Create();

    bool m_bPhoneOpened = false;
    // The phone answered the root listing since the last link report: the
    // host reports the link up at its start without testing it.
    bool m_bRootAnswered = false;
    bool m_bIdle = true;
    bool m_bNoSuccessMsg = false;
    bool m_bTotalSpaceKnown = true;
    bool m_bFreeSpaceKnown = true;
    bool m_bBatchRunning = false;
    bool m_bCacheListing = false;
    bool m_bNewFolderPending = false;
    bool m_bTreeLabelEdit = false;
    bool m_bListLabelEdit = false;
    int m_nHintAnswer = 0;
    CHandSetFolder* m_pRootFolder = nullptr;
    CHandSetFolder* m_pCurFolder = nullptr;
    // The selected tree item's folder (the root folder for the root item).
    CHandSetFolder* m_pSelectedFolder = nullptr;
    CHandSetFolder* m_pCutFolder = nullptr;
    CHandSetFolder* m_pClipFolder = nullptr;
    // The folder the last drag out of the list started in.
    CHandSetFolder* m_pDragFolder = nullptr;
    // The rows of the handset list, in list order.
    std::vector<CHandSetFile*> m_rows;
    // Called whenever tree or rows changed, for the window side.
    std::function<void()> onChanged;
    // What the window side points at besides the pane's own pointers: its
    // tree items and list rows, a drop target, the folders and rows of
    // calls made later. The clean-up of earlier listings keeps these.
    struct WindowHolds
    {
        std::vector<const CHandSetFolder*> folders;
        std::vector<const CHandSetFile*> rows;
    };
    std::function<void(WindowHolds&)> collectWindowHolds;

    bool IsHandsetReady() const;
    std::vector<CHandSetFile*> SelectedRows() const;
    void SelectRows(const std::vector<std::u16string>& names);
    void DeselectAllRows();

    // Engine and folders.
    void OnEngineConnect(bool up);
    void RequestRootListing();
    void OpenFolder(CHandSetFolder* folder);
    void Refresh();
    void QueryHandsetSpace();
    void OpenFmgrSession();
    void CloseFmgrSession();

    // Commands. Each returns true when its batch ran through.
    bool DownloadSelected();
    bool Upload(const std::vector<std::u16string>& names, std::vector<std::u16string>* uploaded = nullptr);
    // Whether a file the phone refuses may be sent anyway: Unknown when the
    // phone's file-manager record cannot be read, Refused when its warning
    // mask has none of the bits, else the user's answer to the crash
    // warning.
    enum class Override { Unknown, Refused, Cancelled, Accepted };
    static Override AskUploadAnyway(std::uint32_t warningBits);
    // Changes in folder take effect when the phone restarts: the phone says
    // so of every update, or the folder's check flags do.
    static bool RestartsAfterUpdate(const CHandSetFolder* folder);
    bool DeleteSelected();
    bool DeleteFolder(CHandSetFolder* folder);
    bool RenameFile(CHandSetFile* row, const std::u16string& newName);
    bool RenameFolder(CHandSetFolder* folder, const std::u16string& newName);
    // Under parent (the selected folder when null).
    bool NewFolder(const std::u16string& name, CHandSetFolder* parent = nullptr);
    std::u16string ProposeNewFolderName() const;
    // The handset clipboard pasted into the PC folder; *saved gets the
    // items that reached the PC whole.
    bool DownloadToPC(std::vector<CHandSetFile*>* saved = nullptr);
    // A PC cut pasted here: uploads the clipboard's names from the
    // clipboard's folder and deletes on the PC only what the phone took.
    bool MovePcClipToHandset();
    // A handset cut pasted into the PC folder: downloads, then deletes on
    // the phone only what was saved on the PC.
    bool MoveHandsetClipToPc();

    // The pane's answer to the host's command-availability query.
    bool CommandEnabled(UINT id);
    // Copy and cut of the selected rows to the shared clipboard; paste of
    // the clipboard into the current folder.
    void CopySelected();
    void CutSelected();
    bool Paste();

    // Replies.
    void OnFmgrListingReply(std::unique_ptr<CFmgrCmdBlk> record);
    void OnFmgrTransferResult(std::unique_ptr<CFmgrCmdBlk> record);
    void TransferCancelled() override;

    void RefillFileList(CHandSetFolder* folder);
    // The row objects alive: the folders' rows and those the clipboard or
    // an operation still holds.
    std::size_t RowObjectCount() const { return m_listRows.size(); }
    // The folder objects alive: the tree's and those a pointer still holds.
    std::size_t FolderObjectCount() const { return m_listFolderObjs.size(); }
    static void PropagateSpace(CHandSetFolder* folder, std::uint64_t value, bool total);
    UploadChecks& Checks() { return m_checks; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Runs one progress dialog; tests may stand in.
    virtual INT_PTR RunDialog(CFMRequestDlg& dialog);

private:
    struct Run
    {
        int op = 0;
        const ME_FMOBJ* source = nullptr;
        const ME_FMOBJ* destination = nullptr;
        int sessionType = 0;
        int operType = 0;
        bool upload = false;
        bool fileDialog = false;
        bool visible = true;
        int index = 0;
        int total = 0;
    };
    std::unique_ptr<CFmgrCmdBlk> runRequest(const Run& run, bool* cancelled = nullptr);
    // While one lives, the file dialog runs of a download or upload batch
    // share one dialog, on screen from the first file to the last.
    class FileBatch
    {
    public:
        explicit FileBatch(HandsetPane& pane);
        ~FileBatch();
        FileBatch(const FileBatch&) = delete;
        FileBatch& operator=(const FileBatch&) = delete;

    private:
        HandsetPane& m_pane;
        bool m_outer;
    };
    // While one lives, no object of an earlier listing is freed: the
    // operation's frames, and their callers', point at folders and rows
    // across dialogs whose events may bring a listing in. The clean-up
    // asked for meanwhile runs when the outermost one ends.
    class Operation
    {
    public:
        explicit Operation(HandsetPane& pane);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        HandsetPane& m_pane;
    };
    CHandSetFolder* makeFolderObject(CHandSetFolder* parent, const ME_FMOBJ& object);
    CHandSetFile* addFileRow(CHandSetFolder* folder, ME_FMOBJ object);
    void listingReply(CFmgrCmdBlk& record);
    // Frees the folders and rows nothing reaches any more: the folder tree
    // from its root, the pane's, the clipboard's and the window's pointers,
    // and from each kept object the objects it points at. Deferred while
    // an operation runs or a name is edited.
    void dropUnheldObjects();
    void uploadSucceeded(const CFmgrCmdBlk& record);
    void sameNameUpdate(const ME_FMOBJ& source);
    bool saveDownloadedFile(const ME_FMOBJ& file);
    void removeFolder(CHandSetFolder* folder);
    // One session of removals, one request each.
    void removeFiles(const std::vector<CHandSetFile*>& files, bool visible);
    void changed();
    void updateCheckState();

    CDossolaDoc* m_doc;
    UploadChecks m_checks;
    std::vector<std::unique_ptr<CHandSetFolder>> m_listFolderObjs;
    std::vector<std::unique_ptr<CHandSetFile>> m_listRows;
    // The file object whose reply the loop waits for, to tell saved items.
    const CHandSetFile* m_pendingDownload = nullptr;
    CHandSetFile* m_pendingRename = nullptr;
    std::vector<CHandSetFile*>* m_savedItems = nullptr;
    bool m_lastUploadOk = false;
    bool m_fileBatch = false;
    int m_operations = 0;
    bool m_dropPending = false;
    std::unique_ptr<CFMRequestDlg> m_batchDialog;
    EngineDataFiles m_batchDataFiles;
};

} // namespace dossola
