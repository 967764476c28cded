// Helpers of the pane tests: the main skin library loaded for its pictures,
// and a module descriptor whose drops and data paths are scripted.
#pragma once

#include "datamodel/CFunDLLInfo.h"

#include <string>
#include <utility>
#include <vector>

namespace panetest {

// Loads libLacquer.so (the pictures of the trees, the bar and the box).
void loadSkin();

class FakeModule : public CFunDLLInfo
{
public:
    explicit FakeModule(const char16_t* name = u"Fake");

    CxString GetDataFullPath(CFunItemInfo* item) override;
    void DropFiles(CFunItemInfo* target, const CxStringList& files) override;
    void DropNode(CFunItemInfo* target, CFunItemInfo* dragged) override;
    CFunItemInfo* NewFunItemInfo(
        CFunItemInfo* parent, int kind, const char16_t* name, const char16_t* dir, void* data, bool flag) override;

    // Item to data path; items not listed have none.
    std::vector<std::pair<const CFunItemInfo*, std::u16string>> paths;
    std::vector<std::pair<CFunItemInfo*, std::vector<std::u16string>>> droppedFiles;
    std::vector<std::pair<CFunItemInfo*, CFunItemInfo*>> droppedNodes;
};

// A child of parent, appended to its children.
CFunItemInfo* addItem(CFunDLLInfo& module, CFunItemInfo* parent, const char16_t* name, DWORD flags = 0);

std::u16string text(const CxString& value);

} // namespace panetest
