// The album module's descriptor: its menus, function buttons, the node
// maker for both sidebar trees, the data path of a node, and the building of
// the PC tree from the album store. One per process, made by
// InitFunDLLModule. Host UI thread only.
#pragma once

#include "pictora_export.h"

#include "datamodel/CFunDLLInfo.h"
#include "modules/MediaShelf/MediaSyncRequest.h"

class PICTORA_EXPORT CAlbumFunItemInfo : public CFunItemInfo
{
public:
    using CFunItemInfo::CFunItemInfo;
};

class PICTORA_EXPORT CAlbumFunDLLInfo : public CFunDLLInfo
{
public:
    static constexpr int kResourceId = mediashelf::kAlbumTemplate;
    static constexpr UINT kFileMenu = 1018, kEditMenu = 1019, kOptionMenu = 1020, kPcSideMenu = 1024,
                          kHandsetSideMenu = 1025;
    // Characters a node name may not hold, and its longest length.
    static constexpr char16_t kBadChars[] = u"\\:/*?\"<>|";
    static constexpr int kMaxName = 35;

    explicit CAlbumFunDLLInfo(HINSTANCE module);
    // Writes the store back: the host deletes the descriptor at its end.
    ~CAlbumFunDLLInfo() override;

    UINT GetFileMenuID() override { return kFileMenu; }
    UINT GetEditMenuID() override { return kEditMenu; }
    UINT GetOptionMenuID() override { return kOptionMenu; }
    UINT GetSideBarMenuID() override;
    CFunItemInfo* NewFunItemInfo(
        CFunItemInfo* parent, int kind, const char16_t* name, const char16_t* dir, void* data, bool flag) override;
    CxString GetDataFullPath(CFunItemInfo* item) override;

    // Reads the stored tree into the PC root and puts the built-in nodes in
    // their places; purges nodes whose store folder is gone only after the
    // stored tree was read.
    void BuildPcTree();
    // Writes the tree and the recent list back.
    void SaveStore();
};
