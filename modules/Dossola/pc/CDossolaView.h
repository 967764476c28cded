// The upper pane of the file manager: the PC's folders as a tree on the
// left, the selected folder's files as a report list on the right, under a
// header band with the title "File Directory" and the upload and download
// buttons. The frame makes it as the upper row's view of the document, its
// active view: the host's connect reports land here and go on to the
// handset view. The document carries the current PC folder. Host UI thread.
#pragma once

#include "dossola_export.h"

#include "compat/trellis/CxSkinButton.h"
#include "compat/ui/CFormView.h"
#include "compat/ui/COleDropTarget.h"
#include "modules/Dossola/pc/CBusyBarTreeCtrl.h"
#include "modules/Dossola/pc/PcFileList.h"
#include "modules/Dossola/pc/PcFiles.h"
#include "modules/Dossola/pc/PcMenus.h"
#include "modules/Dossola/view/CFMVerSplitter.h"
#include "modules/Dossola/view/PaneSkin.h"

#include <QImage>
#include <QPoint>

#include <functional>
#include <memory>
#include <vector>

class CCmdUI;
class CDossolaDoc;
class CHandSetView;
class QLineEdit;
class QTreeWidgetItem;

class DOSSOLA_EXPORT CDossolaView : public CFormView
{
public:
    enum { IDD = 6022 };
    static constexpr int kBandHeight = 55;

    CDossolaView();
    ~CDossolaView() override;

    dossola::CBusyBarTreeCtrl m_wndFolderTree;
    dossola::PcFileList m_wndFileList;
    CxSkinButton m_btnUpload;
    CxSkinButton m_btnDownload;
    // The buttons show the skin's pictures (false: plain buttons with their
    // captions, when the skin lacks the pictures or their place).
    bool ButtonsSkinned() const { return m_bButtonsSkinned; }
    std::u16string m_strCurFolder; // ends in "/" when not empty
    int m_nSortColumn = 0;

    CDossolaDoc* Document() const;
    // Lists folder anew ("" empties the list).
    void FillFileList(const std::u16string& folder);
    void RefreshFileList() { FillFileList(m_strCurFolder); }
    const std::vector<std::unique_ptr<dossola::CPCFile>>& Rows() const { return m_rows; }
    std::u16string CellText(int column, const dossola::CPCFile& row) const;
    // Shows the tree from root instead of the user's world (tests, dialogs).
    void SetTreeRoot(const std::u16string& root) { m_strTreeRoot = root; }

    void OnInitialUpdate() override;
    // Hint 2 (the document's kHintReadPcFolder) lists the current folder anew.
    void OnUpdate(CView* sender, LPARAM hint, void* hintObject) override;

    // File commands (menus, keys and the list's notifications).
    enum : UINT {
        kCmdNewFolder = 38001,
        kCmdListDelete = 38011,
        kCmdListRename = 38012,
        kCmdPasteDrop = 38014,
        kCmdTreeNew = 38015,
        kCmdTreeRename = 38016,
        kCmdTreeDelete = 38017,
        kCmdPaste = 38018,
        kCmdCopy = 38019,
        kCmdCut = 38020,
        kCmdRefreshTree = 38021,
        kCmdRefreshList = 38022,
        kCmdUpload = 38008,
    };
    std::vector<int> SelectedRows() const;
    // Clears the cut mark of every row (the handset pane does before its
    // transfers and when it lists its root anew).
    void ClearCutMarks();
    std::vector<std::u16string> SelectedNames() const;
    void OnNewFolder();
    void OnRenameFolder();
    void OnDeleteFolder();
    void DeleteSelectedFiles();
    void OnRenameFile();
    void OnCopy();
    void OnCut();
    void OnPaste();
    void OnPasteDrop();
    void RefreshFolderTree();
    void OnRefreshList() { RefreshFileList(); }
    void SelectAllRows();
    // The end of a label edit: true when the name on disk changed.
    bool CommitFolderRename(const std::u16string& typed);
    bool CommitFileRename(int row, const std::u16string& name);
    // The band's buttons: the PC selection up into the handset's current
    // folder (also the list menu's upload), the handset selection down into
    // this pane's folder; and their states at idle (the handset pane's
    // hidden download button follows the download state).
    void OnUpload();
    void OnDownload();
    void OnUpdateUpload(CCmdUI* cmdUI);
    void OnUpdateDownload(CCmdUI* cmdUI);
    // Drag and drop between the panes.
    bool CheckUploadSelection();
    bool PrepareDrag();
    DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, POINT point) override;
    DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, POINT point) override
    {
        return OnDragOver(data, keyState, point);
    }
    BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, POINT point) override;
    void OnDragLeave() override;
    QTreeWidgetItem* DropItem() const { return m_pDropItem; }
    // Command routing: this view is the frame's active one, so commands the
    // handset pane handles are passed on to it; the host's command query
    // is answered for the pane the user worked in last.
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;
    bool PcCommandEnabled(UINT id, bool& answered) const;
    // The context menus: the tree's for the item under the cursor (it is
    // selected first), the list's for the selected rows; screen
    // coordinates. Each marks this pane as the one worked in.
    void ShowTreeMenu(QTreeWidgetItem* item, QPoint screen);
    void ShowListMenu(QPoint screen);
    dossola::PcTreeMenuState TreeMenuState() const;
    dossola::PcListMenuState ListMenuState() const;
    int m_bListEditing = 0;
    int m_bTreeEditing = 0;
    std::u16string m_strOldName;

    CFMVerSplitter& treeSplitter() { return m_wndTreeSplitter; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    LRESULT OnListSort(WPARAM wParam, LPARAM lParam);
    LRESULT OnFolderSync(WPARAM wParam, LPARAM lParam);
    LRESULT OnEngineConnect(WPARAM wParam, LPARAM lParam);
    LRESULT OnListDblClk(WPARAM wParam, LPARAM lParam);
    LRESULT OnListBeginDrag(WPARAM wParam, LPARAM lParam);
    LRESULT OnQueryCmdUi(WPARAM wParam, LPARAM lParam);
    LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    void OnTreeEndLabelEdit(NMHDR* header, LRESULT* result);
    void OnTreeClick(NMHDR* header, LRESULT* result);
    void OnTreeRightClick(NMHDR* header, LRESULT* result);
    void OnListClick(NMHDR* header, LRESULT* result);
    LRESULT OnListRightClick(WPARAM wParam, LPARAM lParam);
    LRESULT OnContextMenu(WPARAM wParam, LPARAM lParam);
    void OnListEndLabelEdit(NMHDR* header, LRESULT* result);
    void OnTreeKeyDown(NMHDR* header, LRESULT* result);
    void OnListKeyDown(NMHDR* header, LRESULT* result);

    DECLARE_MESSAGE_MAP()

private:
    void layoutControls();
    void onFolderSelected();
    void sortRows();
    QTreeWidgetItem* currentTreeItem() const;
    // The edit box of the label edit that is open, null when none is.
    QLineEdit* openLabelEditor() const;
    void clearClip();
    void refreshChildren(QTreeWidgetItem* item);
    QTreeWidgetItem* treeItemAt(POINT point) const;
    CHandSetView* handsetView() const;
    bool handsetSideActive() const;
    // A right click: the PC pane is the one worked in, uploads go from it.
    void markPcActive();
    void clearHandsetSelection();
    // The phone folder an upload from this pane is checked against.
    const dossola::CHandSetFolder* uploadTargetFolder() const;
    void setDropItem(QTreeWidgetItem* item);
    void whenTreeLoaded(std::function<void()> then);
    void selectChildWhenLoaded(QTreeWidgetItem* parent, const std::u16string& name, bool edit);

    std::vector<std::unique_ptr<dossola::CPCFile>> m_rows;
    // The list's file pictures, one per file type.
    dossola::FileTypeImages m_fileTypes;
    std::u16string m_strListedFolder; // the folder m_rows were read from
    void loadHeaderImage();
    std::u16string m_strTreeRoot;
    QImage m_headerImage; // the band's picture from the skin, when it has one
    void setUpSkin();
    bool m_bButtonsSkinned = false;
    int m_nButtonX = 0, m_nButtonY = 0, m_nButtonW = 0, m_nButtonH = 0;
    CWnd* m_hTreeScrollSkin = nullptr; // the tree's skinned-scroll wrapper
    // The bar between the tree and the list.
    CFMVerSplitter m_wndTreeSplitter;
    QTreeWidgetItem* m_pEditItem = nullptr;
    QTreeWidgetItem* m_pDropItem = nullptr;
    COleDropTarget m_dropTarget;
};
