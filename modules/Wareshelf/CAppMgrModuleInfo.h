// The application manager's descriptor: its menus, its function buttons, and
// the sidebar's "Application" item with "Installed" and "Not Installed"
// below it. Files dropped on "Application" are imported. One per process,
// made by InitFunDLLModule. Host UI thread.
#pragma once

#include "wareshelf_export.h"

#include "datamodel/CFunDLLInfo.h"

#include <string>
#include <vector>

class WARESHELF_EXPORT CAppMgrModuleInfo : public CFunDLLInfo
{
public:
    static constexpr int kResourceId = 17;
    // The node kinds: what the view lists for each.
    static constexpr int kKindAll = 0;
    static constexpr int kKindInstalled = 1;
    static constexpr int kKindNotInstalled = 2;

    explicit CAppMgrModuleInfo(HINSTANCE module);

    UINT GetFileMenuID() override;
    UINT GetEditMenuID() override;
    UINT GetOptionMenuID() override;
    UINT GetSideBarMenuID() override;
    UINT GetFuncBtns() override;
    CFunItemInfo* NewFunItemInfo(
        CFunItemInfo* parent, int kind, const char16_t* name, const char16_t* dir, void* data, bool flag) override;
    void DropFiles(CFunItemInfo* target, const CxStringList& files) override;
    void DropNode(CFunItemInfo* target, CFunItemInfo* dragged) override;

    // The root's two children, in order.
    void SetUpNodes();
    // The dropped paths an import takes: those ending in ".apk" (any case),
    // in order.
    static std::vector<std::u16string> ApkPathsOf(const CxStringList& files);

private:
    // Whether the host has opened the module's page (its document and view).
    bool PageIsOpen() const;
};
