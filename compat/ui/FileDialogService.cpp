/*
 * Asks the user for paths with Qt's file dialogs, or with whatever service has been installed in
 * their place, and converts between MFC's and Qt's forms. A request goes to the service that
 * current() returns. The built-in one works out the start path and the filter with the free
 * functions below, runs the dialog for the request's kind and answers one UTF-16 string, or
 * nothing. An OpenMany answer packs several paths into that string, and splitChosenPaths takes
 * them apart.
 */
#include "compat/ui/FileDialogService.h"

#include "compat/ui/CWnd.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"

#include <QApplication>
#include <QFileDialog>

#include <filesystem>

namespace compat::ui {

namespace {

class RealFileDialog : public FileDialogService
{
public:
    std::optional<std::u16string> choose(const FileDialogRequest& request) override
    {
        CWnd* owner = CWnd::FromHandlePermanent(request.owner);
        // An owner handle with no permanent window falls back to the active window, which may be
        // null; the dialog then has no parent.
        QWidget* parent = owner ? owner->widget() : QApplication::activeWindow();
        const QString title = toQString(request.title);
        const QString start = toQString(fileDialogStart(request));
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
        case FileDialogRequest::Kind::OpenMany:
            // The NUL after each path is a separator that cannot occur inside one. A cancelled
            // dialog gives an empty list, so chosen stays empty and counts as cancelled below.
            for (const QString& path : QFileDialog::getOpenFileNames(parent, title, start, filter))
                chosen += path + QChar(u'\0');
            break;
        }
        if (chosen.isEmpty())
            return std::nullopt;
        return fromQString(chosen);
    }
};

// Not owned: an installed service must outlive its use here, and installing null brings the
// built-in one back.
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

std::vector<std::u16string> splitChosenPaths(const std::u16string& answer)
{
    std::vector<std::u16string> paths;
    std::size_t from = 0;
    // "a\0b\0" gives "a" (0 to 1) and "b" (2 to 3), then from is 4 and the loop ends. Empty pieces
    // are skipped, and a last path without its NUL still counts.
    while (from < answer.size()) {
        std::size_t end = answer.find(u'\0', from);
        if (end == std::u16string::npos)
            end = answer.size();
        if (end > from)
            paths.push_back(answer.substr(from, end - from));
        from = end + 1;
    }
    return paths;
}

std::u16string fileDialogStart(const FileDialogRequest& request)
{
    std::filesystem::path folder(compat::utf16ToUtf8(request.folder));
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
        // The nearest folder that is there: a dialog given a missing folder
        // takes its last part for the file name.
        folder = compat::userFolder(compat::UserFolder::Documents);
        // Ends at the root at the latest, since "/" has no relative part.
        while (!std::filesystem::is_directory(folder, error) && folder.has_relative_path())
            folder = folder.parent_path();
    }
    // A pattern such as "*.csv" is what the filter already says, not a name.
    const bool pattern = request.fileName.find_first_of(u"*?") != std::u16string::npos;
    if (request.kind == FileDialogRequest::Kind::Folder || request.fileName.empty() || pattern)
        return compat::utf8ToUtf16(folder.string());
    // An absolute file name replaces the folder here, as the path operator / does.
    return compat::utf8ToUtf16((folder / compat::utf16ToUtf8(request.fileName)).string());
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
    // Descriptions and patterns alternate. "Text|*.txt||" splits into "Text", "*.txt" and "", and
    // the unpaired last part is never read.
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
        // Qt filters by what the last parentheses hold, split at blanks: a
        // description that shows its patterns ("Music (*.mp3;*.wav)") shows
        // them as Qt reads them; any other gets the patterns after it.
        const std::u16string& description = parts[i];
        const std::size_t open = description.rfind(u'(');
        const bool listsPatterns = open != std::u16string::npos && description.back() == u')'
            && description.find(u'*', open) != std::u16string::npos;
        // "Music (*.mp3;*.wav)" becomes "Music (*.mp3 *.wav)", while "Data" with "*.dat" becomes
        // "Data (*.dat)".
        if (listsPatterns)
            out += description.substr(0, open) + u"(" + patterns + u")";
        else
            out += description + u" (" + patterns + u")";
    }
    return out;
}

} // namespace compat::ui
