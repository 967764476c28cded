// The sidebar: the items of every module in two trees, the PC side above and
// the handset side below (open only while a phone is connected), with the
// logo at the bottom. Choosing an item makes its module active. Once a
// second it follows the engine status: it tells the active view whether the
// phone is there and moves away from handset items when it goes. Owns its
// entries; the items belong to the modules. GUI thread only.
#pragma once

#include "host/CSkinBarDialog.h"

#include <array>
#include <memory>
#include <vector>

class CFunDLLInfo;
class CFunItemInfo;
class QLabel;
class QMovie;
class QTreeWidget;
class QTreeWidgetItem;

// One item of the sidebar's trees.
struct SIDEBAR_ENTRY
{
    CFunItemInfo* m_pItemInfo = nullptr;
    QTreeWidgetItem* m_hTreeItem = nullptr;
    int m_nSide = 0; // 0 PC tree, 1 handset tree
};

class KEYSTONEFRAME_EXPORT CFuncDialog : public CSkinBarDialog
{
public:
    static constexpr UINT_PTR kSideBarTimer = 5000;
    static constexpr int kLogoButton = 937;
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
    const std::vector<std::unique_ptr<SIDEBAR_ENTRY>>& entries() const { return m_entries; }
    QTreeWidget* tree(int side) const { return m_trees[static_cast<std::size_t>(side)]; }
    CFunDLLInfo* activeModule() const { return m_pActiveInfo; }
    bool handsetPaneOpen() const;

    void OnTimer(UINT_PTR id);
    void OnSelChanged(int side, QTreeWidgetItem* item);
    void OnLogoButton();

    DECLARE_MESSAGE_MAP()

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    LRESULT OnEngineConnect(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetStatusCaption(WPARAM wParam, LPARAM lParam);
    SIDEBAR_ENTRY* CreateModuleTree(CFunItemInfo* root, int side, QTreeWidgetItem* parent);
    SIDEBAR_ENTRY* entryOf(QTreeWidgetItem* item) const;
    SIDEBAR_ENTRY* entryOfItem(const CFunItemInfo* item) const;
    void TogglePane(bool open);
    void selectInTree(SIDEBAR_ENTRY* entry);

    std::vector<std::unique_ptr<SIDEBAR_ENTRY>> m_entries;
    int m_nLastStatus = -1;
    CFunDLLInfo* m_pActiveInfo = nullptr;
    std::array<QTreeWidget*, 2> m_trees{};
    std::array<QLabel*, 2> m_titles{};
    QLabel* m_logo = nullptr;
    QMovie* m_logoMovie = nullptr;
    QImage m_logoImage;
    bool m_building = false;
};
