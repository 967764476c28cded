// The music module's descriptor: its menus, function buttons, sidebar trees
// (providers, fixed library nodes, playlists and folders; the handset root)
// and what happens when files or nodes are dropped on its nodes. One per
// process, made by InitFunDLLModule. Host UI thread only.
#pragma once

#include "tunewick_export.h"

#include "datamodel/CFunDLLInfo.h"

#include <functional>
#include <string>
#include <vector>

class TUNEWICK_EXPORT CMusicFunDLLInfo : public CFunDLLInfo
{
public:
    static constexpr int kResourceId = 12;
    static constexpr UINT kBaseButtons = 0x040401B6;

    explicit CMusicFunDLLInfo(HINSTANCE module);
    ~CMusicFunDLLInfo() override;

    UINT GetFileMenuID() override;
    UINT GetEditMenuID() override;
    UINT GetOptionMenuID() override;
    UINT GetSideBarMenuID() override;
    UINT GetFuncBtns() override;
    int CallExtFunc(CxString name, unsigned long value, void** result) override;
    CFunItemInfo* NewFunItemInfo(
        CFunItemInfo* parent, int kind, const char16_t* name, const char16_t* dir, void* data, bool flag) override;
    void DropFiles(CFunItemInfo* target, const CxStringList& files) override;
    void DropNode(CFunItemInfo* target, CFunItemInfo* dragged) override;

    // The view's side of a drop: importing new paths and refilling its list.
    // Unset (no view yet) they do nothing.
    std::function<void(const std::vector<std::u16string>&)> importFiles;
    std::function<void()> refillCurrentList;
    // Set while a drag that started in the view's album grid is under way.
    bool m_bGridDragging = false;

    // "Base(n)": the first name no child of parent carries.
    static std::u16string UniqueChildName(const CFunItemInfo* parent, const std::u16string& base);
    // The store key of a playlist node: parent's text, backslash, own text.
    static std::u16string PlaylistKey(const CFunItemInfo* node);
};
