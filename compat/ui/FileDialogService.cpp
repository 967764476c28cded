#include "compat/ui/FileDialogService.h"

#include "compat/ui/CWnd.h"

#include <QApplication>
#include <QFileDialog>

namespace compat::ui {

namespace {

class RealFileDialog : public FileDialogService
{
public:
    std::optional<std::u16string> choose(const FileDialogRequest& request) override
    {
        CWnd* owner = CWnd::FromHandlePermanent(request.owner);
        QWidget* parent = owner ? owner->widget() : QApplication::activeWindow();
        const QString title = toQString(request.title);
        QString start = toQString(request.folder);
        if (!request.fileName.empty())
            start = start.isEmpty() ? toQString(request.fileName)
                                    : start + QLatin1Char('/') + toQString(request.fileName);
        const QString filter = toQString(qtFileFilter(request.filter));
        QString chosen;
        switch (request.kind) {
        case FileDialogRequest::Kind::Open:
            chosen = QFileDialog::getOpenFileName(parent, title, start, filter);
            break;
        case FileDialogRequest::Kind::Save:
            chosen = QFileDialog::getSaveFileName(parent, title, start, filter);
            break;
        case FileDialogRequest::Kind::Folder:
            chosen = QFileDialog::getExistingDirectory(parent, title, start);
            break;
        }
        if (chosen.isEmpty())
            return std::nullopt;
        return fromQString(chosen);
    }
};

FileDialogService* g_service = nullptr;

} // namespace

FileDialogService& FileDialogService::current()
{
    static RealFileDialog real;
    return g_service ? *g_service : static_cast<FileDialogService&>(real);
}

void FileDialogService::install(FileDialogService* service)
{
    g_service = service;
}

std::u16string qtFileFilter(const std::u16string& mfcFilter)
{
    std::vector<std::u16string> parts;
    std::u16string part;
    for (char16_t c : mfcFilter) {
        if (c == u'|') {
            parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty())
        parts.push_back(part);
    std::u16string out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty())
            break;
        if (!out.empty())
            out += u";;";
        std::u16string patterns = parts[i + 1];
        for (char16_t& c : patterns) {
            if (c == u';')
                c = u' ';
        }
        // The description usually shows the patterns already.
        if (parts[i].find(u'(') != std::u16string::npos)
            out += parts[i];
        else
            out += parts[i] + u" (" + patterns + u")";
    }
    return out;
}

} // namespace compat::ui
