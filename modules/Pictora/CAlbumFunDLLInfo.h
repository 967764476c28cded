// The album module's descriptor: its menus, function buttons, the node
// maker for both sidebar trees, the data path of a node, and the building of
// the PC tree from the album store. Made by InitFunDLLModule with the
// module's state, which it holds. Host UI thread only.
#pragma once

#include "pictora_export.h"

#include "datamodel/CFunDLLInfo.h"
#include "modules/MediaShelf/MediaSyncRequest.h"
#include "modules/Pictora/AlbumState.h"
#include "pictora_ids.h"

#include <memory>

class PICTORA_EXPORT CAlbumFunItemInfo : public CFunItemInfo
{
public:
    using CFunItemInfo::CFunItemInfo;
};

class PICTORA_EXPORT CAlbumFunDLLInfo : public CFunDLLInfo
{
public:
    static constexpr int kResourceId = mediashelf::kAlbumTemplate;

    // The descriptor of the module whose state is given; the entry makes it
    // the state's descriptor.
    CAlbumFunDLLInfo(HINSTANCE module, std::shared_ptr<pictora::AlbumState> state);
    // Writes the store back: the host deletes the descriptor at its end.
    ~CAlbumFunDLLInfo() override;

    UINT GetFileMenuID() override { return pictora::ids::kFileMenu; }
    UINT GetEditMenuID() override { return pictora::ids::kEditMenu; }
    UINT GetOptionMenuID() override { return pictora::ids::kOptionMenu; }
    UINT GetSideBarMenuID() override;
    CFunItemInfo* NewFunItemInfo(
        CFunItemInfo* parent, int kind, const char16_t* name, const char16_t* dir, void* data, bool flag) override;
    CxString GetDataFullPath(CFunItemInfo* item) override;
    // The buttons for the phone's picture kinds, read at each call.
    UINT GetFuncBtns() override;
    // Files dropped on a node that takes them: into that album, or for the
    // root into today's album.
    void DropFiles(CFunItemInfo* target, const CxStringList& files) override;
    // A sidebar node dropped on another: moved under it unless a child
    // there has its name.
    void DropNode(CFunItemInfo* target, CFunItemInfo* dragged) override;

    // Reads the stored tree into the PC root and puts the built-in nodes in
    // their places; purges nodes whose store folder is gone only after the
    // stored tree was read.
    void BuildPcTree();
    // Writes the tree and the recent list back.
    void SaveStore();

    pictora::AlbumState& State() const { return *m_state; }
    const std::shared_ptr<pictora::AlbumState>& SharedState() const { return m_state; }

private:
    std::shared_ptr<pictora::AlbumState> m_state;
};
