// The attach step of libPictora.so, which registers the album module's
// texts, menus and forms with the resource chain, and its one exported entry,
// InitFunDLLModule, which the host calls right after loading the library by
// name: the module's state, the descriptor with both node trees, and the
// document template of the view, whose document and views share the state.
#include "compat/commonry/Commonry.h"
#include "compat/mfc/LibraryAttach.h"
#include "compat/ui/CDocTemplate.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CWinApp.h"
#include "modules/Pictora/AlbumState.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/CPictoraDoc.h"
#include "modules/Pictora/view/CAlbumViewAlbum.h"

#include <memory>

VX_ATTACH_LIBRARY_WITH(Pictora, [] { return commonry::logLibraryLine(u"\tPICTORA.DLL Initializing!\n"); })

extern "C" PICTORA_EXPORT CFunDLLInfo* InitFunDLLModule(HINSTANCE module)
{
    const std::shared_ptr<pictora::AlbumState> state = pictora::MakeAlbumState();
    auto* descriptor = new CAlbumFunDLLInfo(module, state);
    state->descriptor = descriptor;
    auto* docTemplate = new CMultiDocTemplate(
        CAlbumFunDLLInfo::kResourceId, [state] { return new CPictoraDoc(state); },
        [] { return static_cast<CFrameWnd*>(new CMDIChildWnd); }, [state] { return new CAlbumViewAlbum(state); });
    compat::ui::adoptTemplate(docTemplate);
    descriptor->AddDocument(docTemplate);
    descriptor->BuildPcTree();
    return descriptor;
}
