/*
 * Shows a page in one of two stacked widgets: a text view made with the window, and the engine's
 * view, added and made current once StartEngine succeeds. Navigate and ShowHtml send their page to
 * the engine if it runs, else to the text view, and record the address in m_address. Menu and drop
 * settings are kept in members as well as applied, so that they can be set before the engine
 * exists. The engine's entry point is shared between windows through function statics, while the
 * single attempt and its refusal belong to each window.
 */
#include "modules/MediaShelf/online/CxWebWnd.h"

#include "compat/win/Process.h"
#include "compat/win/RootUser.h"
#include "compat/win/SharedLibrary.h"
#include "modules/MediaShelf/online/WebEngineView.h"

#include <QStackedLayout>
#include <QTextBrowser>

#include <cstdlib>
#include <optional>

namespace {

// Unset stands for the default library in the program folder; a path that is set but empty turns
// the engine off.
std::optional<std::filesystem::path>& engineLibraryFile()
{
    static std::optional<std::filesystem::path> file;
    return file;
}

// The engine's entry, loaded once a run and kept: the engine does not
// unload.
mediashelf::CreateWebEngineView loadEngine(std::string& why)
{
    static std::optional<std::filesystem::path> loadedFrom;
    static mediashelf::CreateWebEngineView create = nullptr;
    const std::filesystem::path file = engineLibraryFile().value_or(compat::programFolder() / "libMediaShelfWeb.so");
    if (file.empty()) {
        why = "no web engine";
        return nullptr;
    }
    // A loaded engine is reused without asking the environment again, but only for the same file.
    if (loadedFrom == file && create)
        return create;
    const char* disable = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    why = CxWebWnd::SandboxRefusal(compat::runsAsRoot(), disable ? disable : "", flags ? flags : "");
    if (!why.empty())
        return nullptr;
    // Kept to the process's end: the engine does not unload.
    create = reinterpret_cast<mediashelf::CreateWebEngineView>(
        compat::keptLibraryEntry(file, mediashelf::kCreateWebEngineView, "the web engine", why));
    // Moves only on success, so after a failure another window's attempt goes through the checks
    // and the load again.
    if (create)
        loadedFrom = file;
    return create;
}

} // namespace

CxWebWnd::CxWebWnd(const char* className, QWidget* parent)
    : CWndT<QWidget>(parent)
    , m_stack(new QStackedLayout(this))
    , m_text(new QTextBrowser(this))
{
    setObjectName(QString::fromLatin1(className));
    m_stack->setContentsMargins(0, 0, 0, 0);
    // A click on a link must not replace the text shown, nor open anything outside.
    m_text->setOpenLinks(false);
    m_text->setOpenExternalLinks(false);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->document()->setDocumentMargin(16);
    m_stack->addWidget(m_text);
    m_address = u"about:blank";
}

CxWebWnd::~CxWebWnd()
{
    // The engine's view goes before the hooks that it calls.
    if (m_engine)
        delete m_engine->widget();
}

std::string CxWebWnd::SandboxRefusal(bool asRoot, std::string_view disableSandbox, std::string_view chromiumFlags)
{
    // Chromium runs as root only with its sandbox off, which the suite never
    // asks for; a user who sets it so in the environment gets the engine.
    if (!asRoot || disableSandbox == "1")
        return {};
    // The flag counts only as a whole word between blanks or the string's ends. "--a --no-sandbox"
    // matches at 4 and ends at 16, the string's size; "--no-sandbox-x" goes on with '-' at 12 and
    // is passed over.
    for (std::size_t at = chromiumFlags.find("--no-sandbox"); at != std::string_view::npos;
         at = chromiumFlags.find("--no-sandbox", at + 1)) {
        const std::size_t end = at + std::string_view("--no-sandbox").size();
        if ((at == 0 || chromiumFlags[at - 1] == ' ') && (end == chromiumFlags.size() || chromiumFlags[end] == ' '))
            return {};
    }
    return "the web engine does not run for the root user while its sandbox is on";
}

void CxWebWnd::SetEngineLibrary(const std::filesystem::path& file)
{
    engineLibraryFile() = file;
}

bool CxWebWnd::StartEngine()
{
    if (m_engine)
        return true;
    if (m_tried)
        return false;
    // Set before the attempt, so that a failure is final for this window and m_refusal keeps its
    // reason.
    m_tried = true;
    const mediashelf::CreateWebEngineView create = loadEngine(m_refusal);
    if (!create)
        return false;
    m_engine.reset(create(this));
    if (!m_engine) {
        m_refusal = "the web engine did not start";
        return false;
    }
    m_engine->navigateError = [this](const QString& url, int status) { OnNavigateError(url.toStdU16String(), status); };
    // Hands over what was set while there was no engine; a derived constructor may have changed
    // both already.
    m_engine->setShowContextMenu(m_contextMenu);
    m_engine->setAcceptDrops(m_drops);
    m_stack->addWidget(m_engine->widget());
    m_stack->setCurrentWidget(m_engine->widget());
    return true;
}

bool CxWebWnd::Navigate(const std::u16string& url)
{
    // A blank page alone is no reason to load the engine, but a running engine is still sent
    // there.
    const bool blank = url == u"about:blank";
    if (!blank)
        StartEngine();
    m_address = url;
    if (m_engine) {
        m_engine->load(QString::fromStdU16String(url));
        return true;
    }
    if (blank)
        m_text->clear();
    return false;
}

std::u16string CxWebWnd::GetLocationURL() const
{
    // A page from memory shown under a "deny:" address is reported by that address, without asking
    // the engine.
    if (m_engine && m_address.rfind(u"deny:", 0) != 0) {
        const QString shown = m_engine->url();
        if (!shown.isEmpty())
            return shown.toStdU16String();
    }
    return m_address;
}

void CxWebWnd::SetDocHostInfoFlag(DWORD flag, bool on)
{
    // The pages' host flags: the one the views set (4, no sunken border) is
    // how this window draws anyway, borderless, so they are only kept.
    m_hostFlags = on ? (m_hostFlags | flag) : (m_hostFlags & ~flag);
}

void CxWebWnd::SetShowContextMenu(bool show)
{
    m_contextMenu = show;
    setContextMenuPolicy(show ? Qt::DefaultContextMenu : Qt::NoContextMenu);
    m_text->setContextMenuPolicy(show ? Qt::DefaultContextMenu : Qt::NoContextMenu);
    if (m_engine)
        m_engine->setShowContextMenu(show);
}

void CxWebWnd::SetEnableDropTarget(bool enable)
{
    m_drops = enable;
    setAcceptDrops(enable);
    m_text->setAcceptDrops(enable);
    m_text->viewport()->setAcceptDrops(enable);
    if (m_engine)
        m_engine->setAcceptDrops(enable);
}

QWidget* CxWebWnd::EngineWidget() const
{
    return m_engine ? m_engine->widget() : nullptr;
}

void CxWebWnd::PageText(std::function<void(const QString&)> done) const
{
    // done must hold a function: without the engine it is called right here, before the return.
    if (m_engine)
        m_engine->text(std::move(done));
    else
        done(m_text->toPlainText());
}

void CxWebWnd::OnNavigateError(const std::u16string&, int) { }

// Does not start the engine; a caller that prefers it to the text view calls StartEngine first.
void CxWebWnd::ShowHtml(const QString& html, const std::u16string& address)
{
    m_address = address;
    if (m_engine)
        m_engine->setHtml(html);
    else
        m_text->setHtml(html);
}
