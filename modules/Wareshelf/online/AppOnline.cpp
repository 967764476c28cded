// The view's online work: detail queries for library applications, their
// answers (description, screenshots, newer version) taken as they arrive,
// and the "vxvd-app" hand-over from the application pages, downloaded after
// the user agrees and imported like any APK file.
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/commonry/HostServices.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/MediaShelf/online/LinkRegistration.h"
#include "modules/MediaShelf/online/ProviderQuery.h"
#include "modules/Wareshelf/CWareshelfDoc.h"
#include "modules/Wareshelf/dialogs/AskUser.h"
#include "modules/Wareshelf/online/AppDetails.h"
#include "modules/Wareshelf/online/ContentClient.h"
#include "modules/Wareshelf/store/PackageFolders.h"
#include "modules/Wareshelf/view/CAppMgrViewBase.h"
#include "sdk/CxLogMsg.h"
#include "wareshelf_ids.h"

#include <QLabel>
#include <QProgressDialog>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>

namespace fs = std::filesystem;
using namespace wareshelf;

namespace {

// 256 shifted left by 20 is 268435456 bytes, or 256 MiB.
constexpr std::uint64_t kMaxAppDownload = std::uint64_t{256} << 20;

void logAppOnline(const std::string& text)
{
    if (g_pDbgUI)
        g_pDbgUI->LogMsg(compat::utf8ToUtf16("Wareshelf: " + text + "\n").c_str());
}

bool samePackage(const std::u16string& a, const std::u16string& b)
{
    // Letter case is ignored, so an answer that spells the package in another case still finds its
    // row.
    return QString::fromStdU16String(a).compare(QString::fromStdU16String(b), Qt::CaseInsensitive) == 0;
}

// Shows how far the download came until it ends or the user cancels; false
// after Cancel.
bool followDownload(QWidget* parent, mediashelf::LinkFetch& fetch, const std::u16string& text)
{
    QProgressDialog dialog(parent);
    // The text names the link's file: shown as it is, never read as markup.
    auto* label = new QLabel(&dialog);
    label->setTextFormat(Qt::PlainText);
    dialog.setLabel(label);
    dialog.setLabelText(QString::fromStdU16String(text));
    dialog.setCancelButtonText(QStringLiteral("Cancel"));
    // An empty range shows a busy bar until the poll below learns the expected size.
    dialog.setRange(0, 0);
    dialog.setObjectName(QStringLiteral("AppDownload"));
    dialog.setWindowTitle(QStringLiteral("Verdigo"));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumWidth(360);
    dialog.setMinimumDuration(0);
    // With auto close and auto reset on, the dialog would hide as soon as the bar reached its
    // maximum, which can come before the fetch has ended. Closing is left to the poll.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&dialog, &fetch] {
        // A zero wait only asks whether the fetch has ended, so the GUI thread is not held up.
        if (fetch.WaitFor(std::chrono::milliseconds(0))) {
            dialog.accept();
            return;
        }
        const mediashelf::FetchProgress& progress = fetch.Progress();
        // In KiB, so the bar's range holds any size taken.
        const int total = static_cast<int>(progress.expected / 1024);
        dialog.setMaximum(total);
        // Capped at the total, in case more arrives than was expected.
        dialog.setValue(std::min(total, static_cast<int>(progress.received / 1024)));
    });
    poll.start(50);
    const bool done = dialog.exec() == QDialog::Accepted;
    if (!done)
        fetch.Cancel();
    // After Cancel this waits for the fetch to wind down before the caller goes on; after a normal
    // end there is nothing left to wait for.
    fetch.WaitFor(std::chrono::hours(24));
    return done;
}

} // namespace

void CAppMgrViewBase::StartOnline()
{
    // Must run once the window exists, because its handle is what the client is given for the
    // replies. Until m_content is set, postDetails returns false.
    m_content = std::make_unique<ContentClient>(GetSafeHwnd(), mediashelf::ModuleFetchOptions());
    static constexpr mediashelf::LinkScheme kAppLinkScheme{"vxvd-app", "verdigo-app-link.desktop",
        "Verdigo application link",
        "Downloads an application from the content service's pages into the Verdigo application library"};
    // A failed registration is only logged: detail queries do not depend on it.
    if (!mediashelf::RegisterLinkScheme(kAppLinkScheme, compat::programFolder()))
        logAppOnline("the vxvd-app links could not be registered");
    // A second after the page first shows: the details of what asks for them.
    QTimer::singleShot(1000, this, [this] { RequestAllDetails(); });
}

void CAppMgrViewBase::RequestAllDetails()
{
    // Reads all records afresh from the store and posts a query for those that have m_bAskDetails
    // set; if the load fails, nothing is posted.
    AppRecordList records;
    if (!doc()->Store().LoadAllRecords(records, u""))
        return;
    // The settings once for the whole batch: the page stays responsive.
    const ContentService service = AppContentService();
    for (const auto& record : records) {
        if (record->m_bAskDetails)
            postDetails(*record, service);
    }
}

bool CAppMgrViewBase::RequestDetails(const CAppRecord& record)
{
    return postDetails(record, AppContentService());
}

// True means that the query was handed to the client, not that an answer came. Answers and
// failures arrive later in OnContentReply.
bool CAppMgrViewBase::postDetails(const CAppRecord& record, const ContentService& service)
{
    // Searching backwards from position 0 makes this a "starts with" test; an unset query address
    // fails it as well.
    if (!m_content || service.queryUrl.rfind("https://", 0) != 0)
        return false;
    // Seconds since the epoch, from which BuildDetailQuery derives the query's id.
    const auto now
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const ME_CAPABILITY cap = g_cap;
    // The package travels with the request as its user text, though a detail answer is matched by
    // the package named in its own body.
    m_content->Post(service.queryUrl,
        BuildDetailQuery(record, service.provider, PlatformText(cap.nAgentVersionNumber), now), record.m_strPackage);
    return true;
}

LRESULT CAppMgrViewBase::OnContentReply(WPARAM, LPARAM lParam)
{
    // The message carries ownership of the reply; holding it in a unique_ptr frees it on every
    // return below.
    const std::unique_ptr<ContentReply> reply = compat::adoptPosted<ContentReply>(lParam);
    if (!reply)
        return 0;
    if (reply->error != 0) {
        logAppOnline("a content request failed: " + reply->why);
        return 0;
    }
    if (reply->kind == kContentDetails)
        takeDetailAnswer(reply->body);
    else if (reply->kind == kContentScreenshot)
        takeScreenshot(reply->user, reply->body);
    return 0;
}

// Applies one answer to the row of its package. The description also goes to the store, while the
// online version and update address are set on the list item only. Fields the answer lacks leave
// the item as it was.
void CAppMgrViewBase::takeDetailAnswer(const std::string& body)
{
    const std::optional<DetailAnswer> answer = ReadDetailAnswer(body);
    if (!answer)
        return;
    // Declared outside the loop because the selection check at the end needs the row that was
    // found.
    int row = 0;
    APP_LIST_ITEM* item = nullptr;
    for (; row < m_list.GetItemCount(); ++row) {
        auto* candidate = reinterpret_cast<APP_LIST_ITEM*>(m_list.GetItemData(row));
        if (candidate && samePackage(candidate->package, answer->package)) {
            item = candidate;
            break;
        }
    }
    // A row gone meanwhile: the answer changes nothing.
    if (!item)
        return;
    if (answer->description) {
        item->description = *answer->description;
        CAppRecord record;
        // The key is the library's own spelling of the package, which may differ in case from the
        // answer's.
        record.m_strPackage = item->package;
        CAppRecordStore& store = doc()->Store();
        // The record is loaded in full before the update, so only its description changes; a
        // record that no longer exists is not created again.
        if (store.LoadRecord(record)) {
            record.m_strDescription = *answer->description;
            store.UpdateRecord(record);
        }
    }
    if (!answer->screenshots.empty()) {
        const std::optional<fs::path> folder = PackageFolder(CWareshelfDoc::ModuleFolder(), item->package);
        std::error_code error;
        // An existing preview_0.jpg means that screenshots were stored before, so a repeated query
        // does not fetch them a second time and pile up copies.
        if (folder && !fs::exists(*folder / "preview_0.jpg", error)) {
            const ContentService service = AppContentService();
            for (const std::u16string& address : answer->screenshots) {
                if (IsServiceAddress(address, service) && m_content)
                    m_content->Get(compat::utf16ToUtf8(address), item->package);
                else
                    logAppOnline("a screenshot from elsewhere than the service is not fetched");
            }
        }
    }
    if (answer->onlineVersion)
        item->onlineVersionCode = *answer->onlineVersion;
    if (answer->updateAddress)
        item->updateAddress = *answer->updateAddress;
    // The details are redrawn only if this row is the first selected one; otherwise they would
    // replace those of another application.
    if (const std::vector<int> rows = selectedRows(); !rows.empty() && rows.front() == row)
        ShowItemDetails(row);
}

void CAppMgrViewBase::takeScreenshot(const std::u16string& package, const std::string& bytes)
{
    const std::optional<fs::path> folder = PackageFolder(CWareshelfDoc::ModuleFolder(), package);
    if (!folder)
        return;
    std::error_code error;
    // The error is not examined here: without the folder StoreScreenshot fails, and that is
    // logged.
    fs::create_directories(*folder, error);
    // The number is picked as each reply is taken, so screenshots are numbered by arrival, not by
    // their place in the answer.
    if (!StoreScreenshot(bytes, NextPreviewPath(*folder))) {
        logAppOnline("a screenshot could not be stored");
        return;
    }
    // The row is looked up anew because the list may have changed since the request. With no row
    // left the file is still kept.
    const int row = FindAppItem(package);
    if (const std::vector<int> rows = selectedRows(); row >= 0 && !rows.empty() && rows.front() == row)
        ShowItemDetails(row);
}

LRESULT CAppMgrViewBase::OnCallWebInstall(WPARAM, LPARAM)
{
    // Copied before the global is cleared below, since the rest of the method works on this text.
    const std::u16string handOver = g_szWebInstallCmdLine;
    // Another module's link stays for its view.
    if (!IsAppLink(handOver))
        return 0;
    // Cleared before any message box opens, so a further call while one is open does not find the
    // same link again.
    SetWebInstallData(nullptr);
    // A bare "vxvd-app:" is nine characters and names nothing to download, so it is dropped
    // without a message.
    if (handOver.size() <= std::u16string_view(u"vxvd-app:").size())
        return 0;
    std::string why;
    const std::optional<mediashelf::ProviderLink> checked = CheckAppLink(handOver, AppContentService(), &why);
    if (!checked) {
        logAppOnline("application link refused: " + why);
        ShowModuleMessage(compat::ui::loadString(ids::kBadAppLink), MB_OK | MB_ICONEXCLAMATION, ids::kBadAppLink);
        return 0;
    }
    mediashelf::ProviderLink link = *checked;
    // Done before the question, so the user agrees to the same name that the progress text shows.
    link.fileName = ApkFileName(link.fileName);
    // The question names the host the file comes from, taken from the checked link and not from
    // the raw hand-over.
    const std::u16string source = QUrl(QString::fromStdString(link.url)).host().toStdU16String();
    if (ShowModuleMessage(
            FormatText(ids::kAskWebInstall, {link.fileName, source}), MB_YESNO | MB_ICONQUESTION, ids::kAskWebInstall)
        != IDYES)
        return 0;
    mediashelf::FetchOptions options = mediashelf::ModuleFetchOptions();
    options.maxBytes = kMaxAppDownload;
    // A package may take a while on a slow line; one that stalls ends sooner.
    options.timeoutMs = 10 * 60 * 1000;
    // Into a private folder of its own, gone with the fetch.
    mediashelf::LinkFetch download(link, "TMxapp", options);
    // A cancelled download ends without a message, as the user asked for it.
    if (!followDownload(this, download, FormatText(ids::kDownloadingApp, {link.fileName})))
        return 0;
    const mediashelf::FetchResult& result = download.Result();
    if (!result.ok) {
        logAppOnline("application download failed: " + result.error);
        ShowModuleMessage(FormatText(ids::kWebInstallFailed, {compat::utf8ToUtf16(result.error)}),
            MB_OK | MB_ICONEXCLAMATION, ids::kWebInstallFailed);
        return 0;
    }
    // The import has to finish before this method returns, because the downloaded file disappears
    // with the local fetch object.
    ImportApkFiles({download.File().u16string()});
    UpdateStatusText();
    return 0;
}
