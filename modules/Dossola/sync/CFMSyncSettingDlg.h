// "Sync Settings": one folder pair's PC folder, phone folder and direction.
// The PC's folders come from the lazy PC tree; the phone's are read folder
// by folder as the user opens them. The caller sets the three members,
// runs DoModal and reads them back after IDOK. Host UI thread.
#pragma once

#include "dossola_export.h"

#include "compat/ui/CButton.h"
#include "compat/ui/CDialog.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/CTreeCtrl.h"
#include "modules/Dossola/handset/FmgrRequests.h"
#include "modules/Dossola/handset/HandsetObjects.h"
#include "modules/Dossola/pc/CBusyBarTreeCtrl.h"
#include "modules/Dossola/view/CHandSetTreeCtrl.h"

#include <map>
#include <memory>
#include <string>

class QTreeWidgetItem;

class DOSSOLA_EXPORT CFMSyncSettingDlg : public CDialog
{
public:
    enum { IDD = 6087 };

    explicit CFMSyncSettingDlg(CWnd* parent = nullptr);
    ~CFMSyncSettingDlg() override;

    std::u16string m_strPCPath; // ends in "/" after IDOK
    std::u16string m_strHandsetPath; // display path: "Phone\Music\"
    int m_nSyncMode = -1;
    // Shows the PC tree from root instead of the user's world (tests).
    std::u16string m_strTreeRoot;

    dossola::CBusyBarTreeCtrl m_wndPcTree;
    CHandSetTreeCtrl m_wndHandsetTree;
    // The wrappers that hold the trees with their skinned scroll bars
    // (null: plain bars).
    CWnd* m_pPcTreeScroll = nullptr;
    CWnd* m_pHandsetTreeScroll = nullptr;
    CImageList m_imgHandset; // the handset tree's folder pictures
    CButton m_radioBoth;
    CButton m_radioPcToHandset;
    CButton m_radioHandsetToPc;
    bool m_bBusy = false;

    // The selected folders as OK would take them; empty when none.
    std::u16string SelectedPcPath() const;
    std::u16string SelectedHandsetPath() const;
    bool HasValidSelection() const;
    // Opens the PC tree down to the folder and selects it; the tree reads
    // its folders in the background, so the walk goes on as each level
    // comes in. A folder that is gone leaves the deepest one found selected.
    void SelectPCPath(const std::u16string& path);
    bool IsSelectingPcPath() const { return !m_strPcTarget.empty(); }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT OnFmgrReply(WPARAM, LPARAM lParam);
    void OnHandsetSelChanged(NMHDR* header, LRESULT* result);

    DECLARE_MESSAGE_MAP()

private:
    void layoutControls();
    void readHandsetRoot();
    void fillHandsetChildren(const dossola::CFmgrCmdBlk* record);
    void selectHandsetPath(const std::u16string& path);
    void updateOk();
    void continuePcWalk();
    void endPcWalk();

    HTREEITEM m_hTopItem = nullptr;
    // SelectPCPath's walk: the folder sought, the item whose children are
    // walked next (null: the top level), the deepest item found so far and
    // whether the walked item was opened to be read.
    std::u16string m_strPcTarget;
    QTreeWidgetItem* m_pPcWalk = nullptr;
    QTreeWidgetItem* m_pPcFound = nullptr;
    bool m_bPcWalkOpened = false;
    struct FolderItem
    {
        dossola::ME_FMOBJ obj;
        bool read = false;
    };
    std::map<HTREEITEM, std::unique_ptr<FolderItem>> m_folders;
};
