// The sidebar: the items of every module in two trees, the PC side above and
// the handset side below (open only while a phone is connected), with the
// animated logo at the bottom. Choosing an item makes its module active.
// Once a second it follows the engine status: it tells the active view
// whether the phone is there, moves away from handset items when it goes
// and starts the one automatic sync when it comes. The tree operations
// keep the entries; the items belong to the modules. GUI thread only.
#pragma once

#include "host/CSkinBarDialog.h"

#include "compat/ui/CImageList.h"
#include "host/CxGifWebButton.h"
#include "host/panes/CBarTreePair.h"
#include "host/panes/IBarTreeListener.h"
#include "host/panes/SidebarEntry.h"

#include <QCursor>

#include <memory>
#include <optional>
#include <vector>

class CFunDLLInfo;
class CFunItemInfo;
class SidebarTreeOps;

class KEYSTONEFRAME_EXPORT CFuncDialog : public CSkinBarDialog, public IBarTreeListener
{
public:
    static constexpr UINT_PTR kSideBarTimer = 5000;
    static constexpr int kLogoButton = 937;
    static constexpr int kContainerId = 2001;
    static constexpr int kLogoHeight = 50;

    explicit CFuncDialog(QWidget* parent = nullptr);
    ~CFuncDialog() override;

    BOOL OnInitDialog();
    void BuildSideBar(CFunDLLInfo* const* listA, CFunDLLInfo* const* listB, int count);
    LRESULT SwitchWorkspace(SIDEBAR_ENTRY* entry, int operation);
    void SendConnectStatusToActiveView(bool connected);
    void ChangeViewMode(UINT commandId);
    // Tree changes a module or the status bar asks for.
    LRESULT AddTreeItem(WPARAM how, CFunItemInfo* item);
    LRESULT DeleteTreeItem(CFunItemInfo* item);

    bool IsSidebarItemExist(const SIDEBAR_ENTRY* entry) const;
    const std::vector<std::unique_ptr<SIDEBAR_ENTRY>>& entries() const;
    CBarTreePair& treePair() { return m_pair; }
    CBarTree* tree(int side) { return m_pair.GetTree(side); }
    SidebarTreeOps& treeOps() { return *m_ops; }
    CFunDLLInfo* activeModule() const { return m_pActiveInfo; }
    CxGifWebButton& logoButton() { return m_logo; }
    bool handsetPaneOpen() const;
    // Opens the handset pane when its tree holds an item.
    void openHandsetPane();

    void OnTimer(UINT_PTR id);
    void OnLogoButton();

    // IBarTreeListener
    void OnItemInserted(int side, void* data) override;
    void OnPaneToggled(int open, int immediate) override;
    void OnSelChanged(int side, HTREEITEM item) override;
    void OnItemRClick(HTREEITEM item) override;
    void OnItemLabelEdited(HTREEITEM item, const char16_t* label) override;

    // The tree operations the frame forwards (WM_ADD_TREE_ITEM and the
    // others) and the posted WM_SET_TREE_ITEM_TEXT.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    DECLARE_MESSAGE_MAP()

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    LRESULT OnEngineConnect(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetStatusCaption(WPARAM wParam, LPARAM lParam);
    void selectInTree(SIDEBAR_ENTRY* entry);
    void prepareLogo();
    void refreshLogoBackground();
    bool inLogoArea(const QPoint& at) const;

    int m_nLastStatus = -1;
    CFunDLLInfo* m_pActiveInfo = nullptr;
    // Set while a switch has told the module it enters but not yet shown its
    // page: a link notice then waits for the page (see OnEngineConnect).
    bool m_bSwitching = false;
    QWidget* m_container = nullptr;
    CBarTreePair m_pair;
    CImageList m_images;
    std::unique_ptr<SidebarTreeOps> m_ops;
    CxGifWebButton m_logo;
    QImage m_logoImage;
    // The skin's hand cursor over the logo area, read when first needed.
    std::optional<QCursor> m_logoCursor;
    // The width the logo's background was last drawn for; 0 before the first.
    int m_logoBackgroundWidth = 0;
};
