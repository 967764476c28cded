#include "modules/Dossola/pc/PcMenus.h"

#include "modules/Dossola/pc/CDossolaView.h"

namespace dossola {

namespace {

constexpr UINT kUploadText = 13050;
constexpr UINT kCopyText = 13056;
constexpr UINT kPasteText = 13058;
constexpr UINT kCutText = 13059;

} // namespace

std::vector<MenuEntry> PcTreeMenuEntries(const PcTreeMenuState& s)
{
    std::vector<MenuEntry> entries;
    if (s.currentFolder && !s.onlyFolderShortcut)
        entries.push_back({CDossolaView::kCmdTreeNew, kMenuNewText});
    if (s.currentFolder && !s.topLevel && s.itemHasFolder && s.folderWritable) {
        entries.push_back({CDossolaView::kCmdTreeDelete, kMenuDeleteText});
        entries.push_back({CDossolaView::kCmdTreeRename, kMenuRenameText, true});
    }
    if (s.clipValid && s.currentFolder)
        entries.push_back({CDossolaView::kCmdPaste, kPasteText, true});
    entries.push_back({CDossolaView::kCmdRefreshTree, kMenuRefreshText});
    return entries;
}

std::vector<MenuEntry> PcListMenuEntries(const PcListMenuState& s)
{
    std::vector<MenuEntry> entries;
    if (s.selected > 0 && s.handsetReady && !s.handsetRootSelected && s.handsetFolderListed)
        entries.push_back({CDossolaView::kCmdUpload, kUploadText, true});
    if (s.selected > 0) {
        entries.push_back({CDossolaView::kCmdCopy, kCopyText});
        entries.push_back({CDossolaView::kCmdCut, kCutText});
    }
    if (s.clipValid && s.currentFolder)
        entries.push_back({CDossolaView::kCmdPaste, kPasteText, true});
    if (s.selected > 0)
        entries.push_back({CDossolaView::kCmdListDelete, kMenuDeleteText});
    if (s.selected == 1)
        entries.push_back({CDossolaView::kCmdListRename, kMenuRenameText, true});
    entries.push_back({CDossolaView::kCmdRefreshList, kMenuRefreshText});
    return entries;
}

} // namespace dossola
