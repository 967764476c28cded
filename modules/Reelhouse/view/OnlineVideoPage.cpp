// The video view's online content: a provider node shows the provider's
// page (through the page window) or a deny page, the service's reply says
// which providers are allowed, and a "vxvd-video" link handed over by the
// host downloads a video, after the user agrees, into the provider's folder
// and My Videos.
#include "modules/Reelhouse/view/CVideoMgrViewVideo.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/commonry/HostServices.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "datamodel/CFunItemInfo.h"
#include "modules/MediaShelf/CFileCopyDlg.h"
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/Reelhouse/CVideoFunDLLInfo.h"
#include "modules/Reelhouse/VideoState.h"
#include "modules/Reelhouse/store/VideoFiles.h"
#include "modules/Reelhouse/view/CVideoWebWnd.h"
#include "reelhouse_ids.h"
#include "sdk/CxLogMsg.h"

#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <utility>

namespace fs = std::filesystem;
using namespace reelhouse;
using mediashelf::ContentProvider;
using mediashelf::FromPath;
using mediashelf::ToPath;

namespace {

constexpr UINT kStrProhibited = 2214, kStrTryLater = 2215;
constexpr mediashelf::LinkKind kVideoLinks{u"vxvd-video:", kVideoExtensions};
// The largest video taken from a link, and how long its download may run.
constexpr std::uint64_t kMaxVideoDownload = std::uint64_t{2} << 30;
constexpr long kVideoDownloadMs = 60L * 60 * 1000;

void logOnline(const std::string& text)
{
    if (g_pDbgUI)
        g_pDbgUI->LogMsg(compat::utf8ToUtf16("Reelhouse: " + text + "\n").c_str());
}

int videoBox(const std::u16string& text, UINT style)
{
    return ShowMessageWithHint(text.c_str(), style, kHintVideo, 0, nullptr);
}

std::u16string withArgument(UINT id, const std::u16string& argument)
{
    std::u16string text = compat::ui::loadString(id);
    const auto at = text.find(u"%1");
    if (at != std::u16string::npos)
        text.replace(at, 2, argument);
    return text;
}

const ContentProvider* providerOf(const CFunItemInfo* node)
{
    if (!node || node->m_nKind != CVideoFunDLLInfo::kNodeProvider || !node->m_pData)
        return nullptr;
    return static_cast<const ContentProvider*>(node->m_pData);
}

} // namespace

fs::path CVideoMgrViewVideo::ProviderDownloadFolder(const std::u16string& uid) const
{
    return mediashelf::ProviderFolder(ToPath(State().videoDir) / ToPath(State().myVideosCaption), uid);
}

void CVideoMgrViewVideo::StartOnlineContent()
{
    // Links of the video scheme come to this suite's panel.
    if (!mediashelf::RegisterLinkScheme(kVideoLinkScheme, compat::programFolder()))
        logOnline("the vxvd-video links could not be registered for " + compat::programFolder().string());
    m_webHost.ShowWindow(SW_HIDE);
    m_wndWeb = new CVideoWebWnd(this);
    m_wndWeb->hide();
    m_wndWeb->Navigate(CProviderPageWnd::BlankPage());
    // Once per view, half a second after it is made.
    QTimer::singleShot(500, this, [this] { SendProviderQuery(mediashelf::OnlineServiceSettings(u"Video")); });
}

void CVideoMgrViewVideo::LayOutWebPage(int cx, int cy)
{
    if (!m_wndWeb)
        return;
    m_wndWeb->setGeometry(0, 0, cx, cy);
    m_wndWeb->setVisible(m_nViewMode == kModeOnline);
}

bool CVideoMgrViewVideo::SendProviderQuery(const mediashelf::OnlineService& service)
{
    if (!m_providerQuery)
        m_providerQuery = std::make_unique<mediashelf::ProviderQuery>();
    const auto now
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return m_providerQuery->Start(
        GetSafeHwnd(), State().providers, kVideoMedia, service, now, mediashelf::ModuleFetchOptions());
}

LRESULT CVideoMgrViewVideo::OnProviderQueryReply(WPARAM, LPARAM recordParam)
{
    const std::unique_ptr<mediashelf::NetReply> record(reinterpret_cast<mediashelf::NetReply*>(recordParam));
    if (m_providerQuery)
        m_providerQuery.reset(); // its thread has posted and ends
    if (!record || record->kind != mediashelf::kNetProviderQuery)
        return 0;
    if (!record->ok) {
        logOnline("the provider query failed: " + record->error);
        return 0;
    }
    // The reply only says which providers are answered and allowed.
    if (!mediashelf::ReadProviderReply(record->body, kVideoMedia, State().providers))
        logOnline("the provider reply was not understood");
    return 0;
}

void CVideoMgrViewVideo::ShowProviderPage(CFunItemInfo* node)
{
    const ContentProvider* provider = providerOf(node);
    if (!provider || !m_wndWeb)
        return;
    if (provider->answered && provider->allowed)
        m_wndWeb->Navigate(mediashelf::ProviderAddress(provider->url), provider->name);
    else
        m_wndWeb->ShowDenyPage(compat::ui::loadString(provider->answered ? kStrProhibited : kStrTryLater));
}

LRESULT CVideoMgrViewVideo::OnWebInstall(WPARAM, LPARAM)
{
    const std::u16string handOver = g_szWebInstallCmdLine;
    // A link of another module's scheme stays for that module's view.
    if (!mediashelf::HasLinkScheme(handOver, kVideoLinks.scheme))
        return 0;
    SetWebInstallData(nullptr);
    if (handOver.size() == kVideoLinks.scheme.size())
        return 0;
    if (m_linkFetch) {
        logOnline("a video link came while another video downloads");
        return 0;
    }
    // Only a provider's page hands videos over; with none shown nothing is
    // fetched.
    const ContentProvider* provider = providerOf(State().descriptor ? State().descriptor->GetCurItemInfo() : nullptr);
    if (!provider) {
        logOnline("a video link came while no provider is shown");
        return 0;
    }
    std::string why;
    const auto link = mediashelf::CheckProviderLink(handOver, kVideoLinks, State().providers, &why);
    const fs::path folder = ProviderDownloadFolder(provider->uid);
    if (!link || folder.empty()) {
        logOnline("video link refused: " + (link ? std::string("the provider's uid is not one name") : why));
        videoBox(compat::ui::loadString(reelhouse::ids::kStrBadLink), MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (videoBox(withArgument(reelhouse::ids::kStrAskDownload, link->fileName), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 0;

    mediashelf::FetchOptions options = mediashelf::ModuleFetchOptions();
    options.maxBytes = kMaxVideoDownload;
    options.timeoutMs = kVideoDownloadMs;
    // Fetched on a thread of its own; the view goes on meanwhile and is told
    // when the file is there.
    m_fetchTarget = folder / ToPath(link->fileName);
    m_linkFetch = std::make_unique<mediashelf::LinkFetch>(*link, "TMxvideo", options, [this] {
        QMetaObject::invokeMethod(
            this, [this] { OnLinkFetched(); }, Qt::QueuedConnection);
    });
    return 0;
}

void CVideoMgrViewVideo::OnLinkFetched()
{
    if (!m_linkFetch)
        return;
    const std::unique_ptr<mediashelf::LinkFetch> download = std::move(m_linkFetch);
    const fs::path target = std::exchange(m_fetchTarget, {});
    const fs::path folder = target.parent_path();
    download->WaitFor(std::chrono::hours(24));
    if (!download->Result().ok) {
        logOnline("video download failed: " + download->Result().error);
        videoBox(withArgument(reelhouse::ids::kStrDownloadFailed, compat::utf8ToUtf16(download->Result().error)),
            MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::error_code error;
    // A video of that name is already in the library: replaced only when the
    // user says so.
    if (fs::exists(fs::symlink_status(target, error))
        && videoBox(withArgument(reelhouse::ids::kStrOverwriteDownload, FromPath(target.filename())),
               MB_YESNO | MB_ICONQUESTION)
            != IDYES) {
        logOnline("the video was not saved: " + target.string() + " is kept");
        return;
    }
    fs::create_directories(folder, error);
    // The preview may hold an older file of that name: it stops, and the
    // new file replaces it whole.
    StopPreview();
    bool saved = false;
    if (fs::is_directory(folder, error)) {
        // Copied on a worker while the progress window shows it.
        mediashelf::CFileCopyDlg progress({{download->File(), target}}, this);
        if (progress.DoModal() != IDOK) {
            logOnline("saving the video was cancelled");
            return;
        }
        saved = progress.copied().front();
    }
    if (!saved) {
        logOnline("the video could not be saved as " + target.string());
        videoBox(withArgument(reelhouse::ids::kStrDownloadFailed, FromPath(target)), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Counted with the view's other handlers: a link may come while one of
    // them waits in a dialog, holding the lock.
    const auto lock = HoldSyncLock();
    if (!State().descriptor || !lock) {
        logOnline("the video was saved but not added to My Videos: the synchronization holds the library");
        return;
    }
    CFunItemInfo* root = State().descriptor->GetPCItemInfo();
    if (CFunItemInfo* myVideos = mediashelf::ChildNodeByDir(*root, kMyVideosDir))
        ImportFilesToNode(*myVideos, {FromPath(target)});
}
