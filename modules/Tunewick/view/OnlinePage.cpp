// The music view's online content: a provider item shows the provider's
// page (through the page window) or a deny page, and a "vxvd-music" link
// handed over by the host downloads a song, after the user agrees, into the
// provider's music folder and the library.
#include "modules/MediaShelf/dialogs/CStepProgressDlg.h"
#include "modules/MediaShelf/store/WholeFile.h"
#include "modules/Tunewick/TunewickMessages.h"
#include "modules/Tunewick/TunewickModule.h"
#include "modules/Tunewick/online/CMusicWebWnd.h"
#include "modules/Tunewick/online/OnlineContent.h"
#include "modules/Tunewick/player/ViewPlayback.h"
#include "modules/Tunewick/view/CTunewickView.h"
#include "tunewick_ids.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/commonry/HostServices.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "datamodel/CFunItemInfo.h"
#include "sdk/CxLogMsg.h"

#include <QTimer>

#include <algorithm>
#include <chrono>

namespace fs = std::filesystem;
using namespace tunewick;

namespace {

void logOnline(const std::string& text)
{
    if (g_pDbgUI)
        g_pDbgUI->LogMsg(compat::utf8ToUtf16("Tunewick: " + text + "\n").c_str());
}

} // namespace

void CTunewickView::ShowProviderPage(CFunItemInfo* node)
{
    if (!node || !IsProviderKind(node->m_nKind) || !node->m_pData)
        return;
    if (!m_wndWeb) {
        m_wndWeb = new CMusicWebWnd(this);
        LayOutWebPage(m_nCurKind);
    }
    const auto* provider = static_cast<const ContentProvider*>(node->m_pData);
    if (provider->answered && provider->allowed)
        m_wndWeb->Navigate(ProviderAddress(provider->url), provider->name);
    else
        m_wndWeb->ShowDenyPage(
            compat::ui::loadString(provider->answered ? tunewick::ids::kStrProhibited : tunewick::ids::kStrTryLater));
}

void CTunewickView::LayOutWebPage(int shownKind)
{
    if (!m_wndWeb)
        return;
    m_wndWeb->setGeometry(LayOutMusicView(QRect(0, 0, width(), height()), m_skin).lists);
    m_wndWeb->setVisible(IsProviderKind(shownKind));
}

LRESULT CTunewickView::OnCallWebInstall(WPARAM, LPARAM)
{
    const std::u16string handOver = g_szWebInstallCmdLine;
    std::u16string scheme = handOver.substr(0, 11);
    for (char16_t& c : scheme)
        c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
    // A link of another module's scheme stays for that module's view; the
    // host clears the hand-over once every view has seen it.
    if (scheme != u"VXVD-MUSIC:")
        return 0;
    SetWebInstallData(nullptr);
    std::string why;
    const auto& providers = ContentProviders();
    const std::optional<MusicLink> link = CheckMusicLink(handOver, providers, &why);
    if (!link) {
        logOnline("music link refused: " + why);
        ShowModuleMessage(
            compat::ui::loadString(tunewick::ids::kStrBadLink), MB_OK | MB_ICONEXCLAMATION, tunewick::ids::kStrBadLink);
        return 0;
    }
    if (ShowModuleMessage(FormatStringId(tunewick::ids::kStrAskDownload, link->fileName), MB_YESNO | MB_ICONQUESTION,
            tunewick::ids::kStrAskDownload)
        != IDYES)
        return 0;

    FetchOptions options = ModuleFetchOptions();
    options.maxBytes = kMaxMusicDownload;
    // A song may take a while on a slow line; one that stalls ends sooner.
    options.timeoutMs = 10 * 60 * 1000;
    // Fetched on a thread of its own while the progress window shows how far
    // it came and offers Cancel.
    mediashelf::LinkFetch download(*link, "TMxmusic", options);
    struct Watch
    {
        mediashelf::LinkFetch& fetch;
        std::u16string text;
    } watch{download, FormatStringId(tunewick::ids::kStrDownloading, link->fileName)};
    const StepProc follow = [](void* context, std::int32_t*, std::int32_t* current, std::int32_t* total,
                                std::u16string* text) -> std::int32_t {
        auto& w = *static_cast<Watch*>(context);
        if (*current == -1 && *total == -1) {
            w.fetch.Cancel();
            return mediashelf::CStepProgressDlg::kStepFailed;
        }
        const bool done = w.fetch.WaitFor(std::chrono::milliseconds(50));
        const mediashelf::FetchProgress& progress = w.fetch.Progress();
        // In KiB, so the bar's 32-bit range holds any size allowed.
        *total = static_cast<std::int32_t>(progress.expected / 1024);
        *current = static_cast<std::int32_t>(std::min(progress.received / 1024, progress.expected / 1024));
        *text = w.text;
        if (!done)
            return mediashelf::CStepProgressDlg::kStepMore;
        return w.fetch.Result().ok ? mediashelf::CStepProgressDlg::kStepDone
                                   : mediashelf::CStepProgressDlg::kStepFailed;
    };
    mediashelf::CStepProgressDlg::Runner(mediashelf::kMusicSteps, this, true)(follow, &watch, 0);
    download.WaitFor(std::chrono::hours(24));
    const FetchResult& result = download.Result();
    const fs::path& downloaded = download.File();
    if (result.cancelled) {
        logOnline("music download cancelled");
    } else if (!result.ok) {
        logOnline("music download failed: " + result.error);
        ShowModuleMessage(FormatStringId(tunewick::ids::kStrDownloadFailed, compat::utf8ToUtf16(result.error)),
            MB_OK | MB_ICONEXCLAMATION, tunewick::ids::kStrDownloadFailed);
    } else if (CFunItemInfo* node = CurrentNode(); node && IsProviderKind(node->m_nKind) && node->m_pData) {
        const auto* provider = static_cast<const ContentProvider*>(node->m_pData);
        const fs::path folder = ProviderMusicFolder(compat::userFolder(compat::UserFolder::Documents), provider->uid);
        std::error_code error;
        if (!folder.empty() && (fs::create_directories(folder, error), fs::is_directory(folder, error))) {
            const fs::path target = folder / fs::path(link->fileName);
            bool copy = true;
            if (fs::exists(target, error)) {
                copy = ShowModuleMessage(FormatStringId(tunewick::ids::kStrOverwrite, link->fileName),
                           MB_YESNO | MB_ICONQUESTION, tunewick::ids::kStrOverwrite)
                    == IDYES;
                if (copy && m_playback)
                    m_playback->ReleaseFile(target.u16string());
                // A link there is replaced, never followed.
                if (copy && fs::is_symlink(target, error))
                    fs::remove(target, error);
            }
            // Copied beside and renamed over, so a failed copy keeps the song
            // that was there.
            if (copy && mediashelf::ReplaceFileWhole(downloaded, target)) {
                ImportFiles({target.u16string()});
                RefillCurrentList();
            } else if (copy) {
                logOnline("the music could not be saved as " + target.string());
                ShowModuleMessage(FormatStringId(tunewick::ids::kStrDownloadFailed, target.u16string()),
                    MB_OK | MB_ICONEXCLAMATION, tunewick::ids::kStrDownloadFailed);
            }
        }
    }
    return 0;
}

void CTunewickView::StartOnlineContent()
{
    // Links of the music scheme come to this suite's panel.
    if (!mediashelf::RegisterLinkScheme(kMusicLinkScheme, compat::programFolder()))
        logOnline("the vxvd-music links could not be registered for " + compat::programFolder().string());
    // Once a run, half a second after the view first shows.
    QTimer::singleShot(500, this, [this] { SendProviderQuery(OnlineServiceSettings()); });
}

bool CTunewickView::SendProviderQuery(const OnlineService& service)
{
    if (!m_providerQuery)
        m_providerQuery = std::make_unique<ProviderQuery>();
    const auto now
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return m_providerQuery->Start(GetSafeHwnd(), ContentProviders(), kMusicMedia, service, now, ModuleFetchOptions());
}

LRESULT CTunewickView::OnNetReply(WPARAM, LPARAM recordParam)
{
    const std::unique_ptr<NetReply> record(reinterpret_cast<NetReply*>(recordParam));
    if (m_providerQuery)
        m_providerQuery.reset(); // its thread has posted and ends
    if (!record || record->kind != kNetProviderQuery)
        return 0;
    if (!record->ok) {
        logOnline("the provider query failed: " + record->error);
        return 0;
    }
    // The reply only says which providers are answered and allowed.
    if (!ReadProviderReply(record->body, ContentProviders()))
        logOnline("the provider reply was not understood");
    return 0;
}
