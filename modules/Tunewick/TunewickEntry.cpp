// The library's attach step and its one exported entry, InitFunDLLModule,
// which the host calls right after loading the library by name: it opens the
// music library and builds the descriptor with its sidebar trees.
#include "compat/commonry/AppDB.h"
#include "compat/commonry/Commonry.h"
#include "compat/mfc/LibraryAttach.h"
#include "compat/ui/CDocTemplate.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Process.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Tunewick/CMusicFunDLLInfo.h"
#include "modules/Tunewick/CTunewickDoc.h"
#include "modules/Tunewick/MusicItemKinds.h"
#include "modules/Tunewick/TunewickModule.h"
#include "modules/Tunewick/import/ITunesLibrary.h"
#include "modules/Tunewick/store/MusicDB.h"
#include "modules/Tunewick/view/CTunewickView.h"
#include "modules/Tunewick/view/MusicViewLayout.h"
#include "sdk/CxLogMsg.h"
#include "tunewick_ids.h"

#include <memory>

using namespace tunewick;

namespace {

void openLibrary()
{
    CMusicDB& library = MusicLibrary();
    library.SetStore(GetAppDB());
    library.SetLegacyNames(
        compat::ui::loadString(tunewick::ids::kStrITunes), compat::ui::loadString(tunewick::ids::kStrWmp));
    const std::filesystem::path folder = std::filesystem::path(std::u16string(g_szAppDataPath)) / "music";
    // A failed load is not reported: the library starts with what it read.
    if (CMusicDB::HasMediaFolder(folder))
        library.Init(folder);
    else
        library.Prepare(folder);
}

} // namespace

VX_ATTACH_LIBRARY_WITH(Tunewick, [] { return commonry::logLibraryLine(u"\tTUNEWICK.DLL Initializing!\n"); })

extern "C" TUNEWICK_EXPORT CFunDLLInfo* InitFunDLLModule(HINSTANCE module)
{
    // Made now, so the library's end is logged.
    static const commonry::LibraryEndLine end(u"TUNEWICK.DLL Terminating!\n");
    // Without its layout the view cannot be placed: the module stays out,
    // the host goes on without it.
    std::string missing;
    if (!ReadMusicSkinMetrics(g_hSkinInstance, ModuleSkinMetrics(), &missing)) {
        if (g_pDbgUI)
            g_pDbgUI->LogMsg((u"TUNEWICK.DLL: the skin has no layout constant "
                + std::u16string(missing.begin(), missing.end()) + u"; the module is not loaded\n")
                                 .c_str());
        return nullptr;
    }
    openLibrary();
    auto* descriptor = new CMusicFunDLLInfo(module);

    auto* docTemplate = new CMultiDocTemplate(
        CMusicFunDLLInfo::kResourceId, compat::ui::makeFactory<CTunewickDoc>(),
        [] { return static_cast<CFrameWnd*>(new CMDIChildWnd); }, compat::ui::makeFactory<CTunewickView>());
    compat::ui::adoptTemplate(docTemplate);
    descriptor->AddDocument(docTemplate);

    CFunItemInfo& root = descriptor->m_PCRoot;
    root.m_nKind = MIT_LIBRARY;
    root.m_strName = compat::ui::loadString(tunewick::ids::kStrMusic).c_str();
    root.m_nImage = 4;
    root.m_nSelImage = 5;
    root.m_dwFlags = FIF_SYSTEM | FIF_DROP_NODE | FIF_DROP_FILES;
    root.m_strModuleText = kMusicFilter;
    ReadContentProviders(compat::programFolder() / "ContentProvider", &root);
    BuildLibraryNodes(*descriptor, MusicLibrary());
    // The other player's library is offered where its file is. The media
    // player's library has no counterpart on this platform: no node for it.
    if (CiTunesXmlReader::LibraryExists())
        AddImportedLibraryNode(*descriptor, MIT_ITUNES);
    SetUpHandsetRoot(*descriptor);
    return descriptor;
}
