/*
 * Fills the list with file rows, either from one folder or from given paths, and answers which
 * file a row stands for. Both UpdateContent forms go through addFile, which stores folder and name
 * as data on the row's item; GetItemFileName and GetItemFileDir read them back from there, not
 * from the shown text. m_location and m_patterns record a folder listing for IsSameContent and are
 * empty after a fill from paths.
 */
#include "compat/trellis/CxFileListCtrl.h"

#include <QDir>
#include <QRegularExpression>
#include <QString>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

constexpr int kFolderRole = Qt::UserRole + 3;
constexpr int kNameRole = Qt::UserRole + 4;

QString toQ(const std::u16string& s)
{
    return compat::ui::toQString(s);
}

// "*.jpg; *.png" gives two expressions. Each is anchored, so "*.jpg" does not take "a.jpg.bak". A
// text of nothing but separators and blanks gives an empty vector, which matches() takes as every
// name.
std::vector<QRegularExpression> compilePatterns(const std::u16string& patterns)
{
    std::vector<QRegularExpression> out;
    for (const QString& part : toQ(patterns).split(QChar(u';'), Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty())
            continue;
        out.emplace_back(
            QRegularExpression::wildcardToRegularExpression(trimmed), QRegularExpression::CaseInsensitiveOption);
    }
    return out;
}

bool matches(const std::vector<QRegularExpression>& patterns, const QString& name)
{
    if (patterns.empty())
        return true;
    for (const QRegularExpression& p : patterns) {
        // "*.*" takes names without a dot as well.
        if (p.pattern() == QRegularExpression::wildcardToRegularExpression(QStringLiteral("*.*"))
            || p.match(name).hasMatch())
            return true;
    }
    return false;
}

} // namespace

int CxFileListCtrl::addFile(const std::u16string& folder, const std::u16string& name)
{
    const int row = InsertItem(GetItemCount(), name.c_str());
    // The row carries its file, so sorting the rows keeps them right.
    if (row >= 0) {
        QTreeWidgetItem* item = control()->topLevelItem(row);
        item->setData(0, kFolderRole, toQ(folder));
        item->setData(0, kNameRole, toQ(name));
        makeEditable(row);
    }
    return row;
}

int CxFileListCtrl::UpdateContent(
    const char16_t* folder, const char16_t* patterns, FileListCallback callback, void* parameter, int flags)
{
    RemoveAllContent();
    m_location = folder ? folder : u"";
    m_patterns = patterns ? patterns : u"";
    std::error_code error;
    const std::filesystem::path dir(toQ(m_location).toStdString());
    // Names are gathered first because a directory is read in no set order, and so that a listing
    // that fails halfway adds no rows.
    std::vector<QString> names;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        // An entry whose type cannot be read is skipped; its error is kept apart so that it does
        // not end the listing.
        std::error_code kind;
        if (it->is_regular_file(kind))
            names.push_back(QString::fromStdString(it->path().filename().string()));
    }
    if (error) {
        // With no location, IsSameContent answers FALSE for the folder that failed.
        m_location.clear();
        return -1;
    }
    std::sort(names.begin(), names.end(),
        [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    const auto compiled = compilePatterns(m_patterns);
    for (const QString& name : names) {
        if (!matches(compiled, name))
            continue;
        const std::u16string text = compat::ui::fromQString(name);
        const int row = addFile(m_location, text);
        // A callback answering 0 stops the filling; the rows added so far, this one included,
        // stay.
        if (callback && callback(parameter, row, m_location.c_str(), text.c_str(), flags) == 0)
            break;
    }
    return 0;
}

int CxFileListCtrl::UpdateContent(
    const std::vector<std::u16string>& paths, int clear, FileListCallback callback, void* parameter)
{
    if (clear)
        RemoveAllContent();
    m_location.clear();
    m_patterns.clear();
    for (const std::u16string& path : paths) {
        const QString full = toQ(path);
        // "a/b/c.txt" has its cut at 3, giving "a/b" and "c.txt"; a bare "c.txt" gives -1, an
        // empty folder and the whole text as name. A path ending in a separator has no name and is
        // skipped.
        const qsizetype cut = std::max(full.lastIndexOf(QChar(u'/')), full.lastIndexOf(QChar(u'\\')));
        const std::u16string folder = compat::ui::fromQString(cut < 0 ? QString() : full.left(cut));
        const std::u16string name = compat::ui::fromQString(full.mid(cut + 1));
        if (name.empty())
            continue;
        const int row = addFile(folder, name);
        if (callback && callback(parameter, row, folder.c_str(), name.c_str(), 0) == 0)
            break;
    }
    return 0;
}

// Compares the strings as given, so a difference in case or a trailing slash counts as another
// folder.
BOOL CxFileListCtrl::IsSameContent(const char16_t* folder, const char16_t* patterns) const
{
    return !m_location.empty() && m_location == (folder ? folder : u"") && m_patterns == (patterns ? patterns : u"");
}

void CxFileListCtrl::RemoveAllContent()
{
    DeleteAllItems();
    m_location.clear();
    m_patterns.clear();
}

std::u16string CxFileListCtrl::GetItemFileName(int row) const
{
    QTreeWidgetItem* item = control() ? control()->topLevelItem(row) : nullptr;
    return item ? compat::ui::fromQString(item->data(0, kNameRole).toString()) : std::u16string();
}

std::u16string CxFileListCtrl::GetItemFileDir(int row) const
{
    QTreeWidgetItem* item = control() ? control()->topLevelItem(row) : nullptr;
    return item ? compat::ui::fromQString(item->data(0, kFolderRole).toString()) : std::u16string();
}
