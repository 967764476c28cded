// The lower pane of the file manager: the phone's folders as a tree on the
// left (root item "Handset") and the current folder's files as a list on
// the right (name, size, attributes, modified), under the caption bar "File
// Directory". What it shows comes from its HandsetPane, which does the
// requests; the view turns clicks and engine messages into the pane's
// operations. Host UI thread.
#pragma once

#include "dossola_export.h"

#include "compat/trellis/CFont.h"
#include "compat/trellis/CiList.h"
#include "compat/trellis/CxSkinButton.h"
#include "compat/trellis/CxToolTip.h"
#include "compat/ui/CFormView.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/COleDropTarget.h"
#include "modules/Dossola/DragData.h"
#include "modules/Dossola/handset/HandsetPane.h"
#include "modules/Dossola/view/CFMVerSplitter.h"
#include "modules/Dossola/view/CHandSetTreeCtrl.h"
#include "modules/Dossola/view/HandsetMenus.h"
#include "modules/Dossola/view/PaneSkin.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CDossolaDoc;
class QLineEdit;
class QMimeData;

class DOSSOLA_EXPORT CHandSetView : public CFormView
{
public:
    enum { IDD = 6023 };
    static constexpr int kCaptionHeight = 24;
    static constexpr UINT kTreeSelectionBitmap = 6045;
    static constexpr UINT kSelectedRowBitmap = 6044;
    static constexpr UINT kSortUpBitmap = 6072;
    static constexpr UINT kSortDownBitmap = 6071;
    static constexpr LPARAM kHintClearList = 1;

    CHandSetView();
    ~CHandSetView() override;

    CHandSetTreeCtrl m_wndTree;
    CiList m_wndList;
    // Two skinned buttons kept out of sight: 6201 downloads, as the list's
    // menu does; 6202 has no command of its own.
    CxSkinButton m_btnDownload;
    CxSkinButton m_btnHidden;
    // The UI's character set, given to the list's font (Qt picks glyphs by
    // script itself, so it changes no drawing here).
    BYTE m_nUICharset = 0;
    CFont m_fontList;
    CFont m_fontTree;
    // The wrapper that holds the tree with its skinned scroll bars (null:
    // plain bars); it is moved in the tree's place.
    CWnd* m_pTreeScroll = nullptr;
    // The bar between the tree and the list.
    CFMVerSplitter m_wndPaneSplitter;
    // The tree's folder pictures (kept while the tree lives).
    CImageList m_imgTree;
    // The list's file pictures, one per file type.
    dossola::FileTypeImages m_fileTypes;

    dossola::HandsetPane& Pane() { return *m_pane; }
    CDossolaDoc* Document() const;
    // The tree item of a folder (the root item for the root folder).
    HTREEITEM ItemOf(const dossola::CHandSetFolder* folder) const;
    // Rebuilds tree and list from the pane.
    void Fill();
    // The list's cell texts: name, size, attributes, modified.
    std::u16string CellText(int column, const dossola::CHandSetFile& row) const;

    void OnInitialUpdate() override;
    // Hint 1 empties the list; other hints change nothing.
    void OnUpdate(CView* sender, LPARAM hint, void* hintObject) override;

    // PC files dragged over or dropped on the pane (point in view pixels).
    DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, POINT point) override;
    DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, POINT point) override
    {
        return OnDragOver(data, keyState, point);
    }
    BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, POINT point) override;
    void OnDragLeave() override;
    // The folder a drop would go to (null: none, or the list).
    dossola::CHandSetFolder* DropFolder() const { return m_pDropFolder; }

    // A drag of the selected rows out of the list: the rows go to the
    // handset clipboard and the drag carries their names in the module's
    // own type; nothing while the phone is not ready, an edit runs or no
    // row is selected.
    std::optional<dossola::PhoneFilesDrag> PrepareListDrag();
    // Runs the drag with its data (a QDrag; tests stand in).
    std::function<void(std::unique_ptr<QMimeData>)> runDrag;

    // The tree's tip at a point of its viewport: what may be uploaded into
    // the folder under the name, with the storage's space (empty: none).
    std::u16string TreeTipAt(QPoint point) const;
    CxToolTip m_toolTip;

    // The label edit open in the tree or the list (null: none).
    QLineEdit* OpenLabelEditor() const;
    // Timer 0: the selected folder's space texts, total and free in turn,
    // to the host's status area.
    static constexpr UINT_PTR kHintTimer = 0;
    static constexpr UINT kHintInterval = 2000;
    void OnHintTimer();

    // The context menus at a screen point: the tree's for an item, the
    // list's for the selected rows.
    void ShowTreeMenu(HTREEITEM item, QPoint screen);
    void ShowListMenu(QPoint screen);
    // The list's selection handed to the pane.
    void SyncSelection();

    // Commands (also from the menus and keys).
    void OnDownload();
    void OnDeleteFiles();
    void OnRenameFile();
    void OnNewFolder();
    void OnRenameFolder();
    void OnDeleteFolder();
    void OnCopy();
    void OnCut();
    void OnPaste();
    void OnRefresh();
    // The tree item a rename or a new folder edits (null when none).
    HTREEITEM m_hEditItem = nullptr;
    int m_nEditRow = -1;
    dossola::CHandSetFolder* m_pNewFolderParent = nullptr;
    dossola::CHandSetFolder* m_pDropFolder = nullptr;
    // Folders and rows named by calls queued for later: the pane keeps
    // them until those calls ran.
    std::vector<const dossola::CHandSetFolder*> m_laterFolders;
    std::vector<const dossola::CHandSetFile*> m_laterRows;
    COleDropTarget m_dropTarget;
    std::u16string m_strEditName;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    LRESULT OnEngineConnect(WPARAM wParam, LPARAM lParam);
    void OnTreeSelChanged(NMHDR* header, LRESULT* result);
    void OnTreeItemExpanded(NMHDR* header, LRESULT* result);
    void OnTreeRightClick(NMHDR* header, LRESULT* result);
    void OnTreeKeyDown(NMHDR* header, LRESULT* result);
    void OnListKeyDown(NMHDR* header, LRESULT* result);
    void OnTreeEndLabelEdit(NMHDR* header, LRESULT* result);
    void OnListEndLabelEdit(NMHDR* header, LRESULT* result);
    LRESULT OnListRightClick(WPARAM wParam, LPARAM lParam);
    LRESULT OnContextMenu(WPARAM wParam, LPARAM lParam);
    LRESULT OnListOwnerReady(WPARAM wParam, LPARAM lParam);
    LRESULT OnListBeginDrag(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    void OnTreeTip(NMHDR* header, LRESULT* result);
    LRESULT OnListSort(WPARAM wParam, LPARAM lParam);
    void OnListClick(NMHDR* header, LRESULT* result);
    void OnTreeClick(NMHDR* header, LRESULT* result);
    LRESULT OnUpdateOp(WPARAM wParam, LPARAM lParam);
    void showMenu(const std::vector<dossola::MenuEntry>& entries, QPoint screen);
    dossola::CHandSetFolder* folderAt(POINT point, bool& inList) const;

    DECLARE_MESSAGE_MAP()

private:
    void fillFolder(HTREEITEM parent, const dossola::CHandSetFolder* folder);
    // What the tree, the list and the queued calls point at, for the pane.
    void collectHolds(dossola::HandsetPane::WindowHolds& holds) const;
    // A queued call ran: one hold of its object goes.
    template<class T>
    static void forgetLater(std::vector<const T*>& held, const T* object)
    {
        if (const auto it = std::find(held.begin(), held.end(), object); it != held.end())
            held.erase(it);
    }
    void setUpFonts();
    void setUpToolTip();
    void setUpSkin();
    void layoutControls();
    // The list's rows from the pane, in the header's sort order.
    void fillList();
    // Tells the frame to slide the handset row open, once per link, when
    // the phone answered.
    void openRowOnceAnswered();

    std::unique_ptr<dossola::HandsetPane> m_pane;
    HTREEITEM m_hRootItem = nullptr;
    std::map<const dossola::CHandSetFolder*, HTREEITEM> m_items;
    bool m_bFilling = false;
    bool m_bRefillAfterEdit = false; // the pane changed while a name was edited
    bool m_bHintFree = false; // the next hint is the free text
    bool m_bRowOpened = false;
};
