// The video module's descriptor: its menus, function buttons, the node maker
// for both sidebar trees, the data path of a node, and the building of the
// PC tree from the video store. Made by InitFunDLLModule with the module's
// state, which it holds. Host UI thread only.
#pragma once

#include "reelhouse_export.h"

#include "datamodel/CFunDLLInfo.h"
#include "modules/MediaShelf/MediaSyncRequest.h"
#include "modules/Reelhouse/VideoState.h"
#include "reelhouse_ids.h"

#include <memory>

// Nodes of the video module; none owns its data (a folder node points at the
// handset view's folder, a provider node into the provider table).
class REELHOUSE_EXPORT CVideoFunItemInfo : public CFunItemInfo
{
public:
    using CFunItemInfo::CFunItemInfo;
};

class REELHOUSE_EXPORT CVideoFunDLLInfo : public CFunDLLInfo
{
public:
    static constexpr int kResourceId = mediashelf::kVideoTemplate;
    // The buttons do not depend on what the phone reports.
    static constexpr UINT kFuncButtons = 0x200401B7;
    static constexpr int kRootImage = 6, kRootSelImage = 7;
    static constexpr DWORD kPcRootFlags = 0x19, kHandsetRootFlags = 0x01;
    static constexpr int kNodeProvider = 5;

    // The descriptor of the module whose state is given; the entry makes it
    // the state's descriptor.
    CVideoFunDLLInfo(HINSTANCE module, std::shared_ptr<reelhouse::VideoState> state);
    // Writes the store back: the host deletes the descriptor at its end.
    ~CVideoFunDLLInfo() override;

    UINT GetFileMenuID() override { return reelhouse::ids::kFileMenu; }
    UINT GetEditMenuID() override { return reelhouse::ids::kEditMenu; }
    UINT GetOptionMenuID() override { return reelhouse::ids::kOptionMenu; }
    UINT GetSideBarMenuID() override;
    UINT GetFuncBtns() override { return kFuncButtons; }
    CFunItemInfo* NewFunItemInfo(
        CFunItemInfo* parent, int kind, const char16_t* name, const char16_t* dir, void* data, bool flag) override;
    CxString GetDataFullPath(CFunItemInfo* item) override;
    // Files dropped on the PC root go into today's dated playlist, on a
    // playlist into it; the view imports them.
    void DropFiles(CFunItemInfo* target, const CxStringList& files) override;
    // A node dropped on another PC node moves under it, unless a child
    // there has its name (told) or the move would put it inside itself.
    void DropNode(CFunItemInfo* target, CFunItemInfo* dragged) override;

    // Names both roots and gives the PC root the video filter.
    void BuildRoots();
    // Reads the stored tree into the PC root and puts My Videos and the
    // downloads folder in their places; purges nodes whose store folder is
    // gone only after the stored tree was read.
    void BuildPcTree();
    // Writes the tree back.
    void SaveStore();

    reelhouse::VideoState& State() const { return *m_state; }
    const std::shared_ptr<reelhouse::VideoState>& SharedState() const { return m_state; }

private:
    std::shared_ptr<reelhouse::VideoState> m_state;
    // While the stored tree is read, provider nodes are not made: they come
    // from the provider files alone.
    bool m_bReadingTree = false;
};
