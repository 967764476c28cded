/*
 * ShellExecute checks the verb, then passes the target through isOpenableTarget, and hands it to
 * the current OpenService last, so an opener works on targets that passed. The numbers it returns
 * are its own; the opener just says yes or no.
 */
#include "compat/ui/OpenService.h"

#include "compat/ui/CWnd.h"

#include <QDesktopServices>
#include <QUrl>

#include <filesystem>

namespace compat::ui {

namespace {

class RealOpener : public OpenService
{
public:
    bool open(const std::u16string& target) override
    {
        const QString text = toQString(target);
        // Splits on the same leading slash as isOpenableTarget, so what was checked as a path is
        // also opened as one.
        const QUrl url = text.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(text) : QUrl(text, QUrl::StrictMode);
        return QDesktopServices::openUrl(url);
    }
};

OpenService* g_openService = nullptr;

} // namespace

OpenService& OpenService::current()
{
    static RealOpener real;
    // Looked up at each call: installing null brings the desktop opener back. An installed service
    // is not owned here and must outlive its use.
    return g_openService ? *g_openService : static_cast<OpenService&>(real);
}

void OpenService::install(OpenService* service)
{
    g_openService = service;
}

bool isOpenableTarget(std::u16string_view target)
{
    for (char16_t c : target) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    const QString text = toQString(target);
    if (text.startsWith(QLatin1Char('/'))) {
        std::error_code ec;
        const std::filesystem::path path(text.toStdString());
        // Follows symbolic links, so a link counts as what it points to.
        const auto status = std::filesystem::status(path, ec);
        return !ec && (std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status));
    }
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))
        && !url.host().isEmpty();
}

} // namespace compat::ui

std::intptr_t ShellExecute(HWND, const char16_t* verb, const char16_t* file, const char16_t*, const char16_t*, int)
{
    if (verb && std::u16string_view(verb) != u"open")
        return 31;
    if (!file || !compat::ui::isOpenableTarget(file))
        return 2;
    // The file is there: a desktop that cannot open it has no program for it.
    return compat::ui::OpenService::current().open(file) ? 42 : 31;
}
