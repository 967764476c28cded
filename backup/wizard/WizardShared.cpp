/*
 * Stateless helpers for the wizard's pages: some change a caption or a button of the wizard, some
 * turn string-table entries into text or numbers, the rest handle files. The file system calls
 * report through error codes, which mostly go unread. The bookmark reader hands its file to
 * RemoveEngineFile, whose folder check decides whether it is deleted.
 */
#include "backup/wizard/WizardShared.h"

#include "backup/wizard/CSafekeep.h"

#include "compat/ui/UiStrings.h"
#include "compat/win/Paths.h"

#include <QAbstractButton>
#include <QString>
#include <QWizard>
#include <QWizardPage>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace safekeep {

int CreateFolderPath(const std::u16string& path, bool leaveLast)
{
    std::error_code error;
    // create_directory makes one level, so parents come first. Starting at index 1 skips a leading
    // slash: "/a/b/c" makes "/a", then "/a/b", and leaves "c" to the step below.
    for (std::size_t at = path.find(u'/', 1); at != std::u16string::npos; at = path.find(u'/', at + 1))
        fs::create_directory(fs::path(path.substr(0, at)), error);
    if (!leaveLast && !path.empty())
        fs::create_directory(fs::path(path), error);
    return 1;
}

std::u16string GetDefaultBackupFolder()
{
    const fs::path documents = compat::userFolder(compat::UserFolder::Documents);
    if (documents.empty())
        return {};
    std::error_code error;
    fs::create_directories(documents, error);
    // What is on disk now decides, not the error of the call above.
    if (!fs::is_directory(documents, error))
        return {};
    const std::u16string folder = (documents / "Verdigo" / "Safekeep").u16string();
    CreateFolderPath(folder, false);
    return folder;
}

int LoadStringInt(UINT id)
{
    return QString::fromStdU16String(compat::ui::loadString(id)).toInt();
}

std::u16string LoadStringText(UINT id)
{
    return compat::ui::loadString(id);
}

void SetWizardPageTitle(QWizard* wizard, int index, UINT id)
{
    const std::u16string title = LoadStringText(id);
    if (!wizard || title.empty())
        return;
    const QList<int> ids = wizard->pageIds();
    // index is a position in the ascending id list, not an id: with ids 10 and 20, index 1 is page
    // 20.
    if (index >= 0 && index < ids.size())
        if (auto* page = dynamic_cast<CSafekeepPage*>(wizard->page(ids[index])))
            page->setCaption(QString::fromStdU16String(title));
}

void EnableWizardCancel(QWizard* wizard, bool enable)
{
    if (wizard)
        if (QAbstractButton* cancel = wizard->button(QWizard::CancelButton))
            cancel->setEnabled(enable);
}

void RemoveEngineFile(const fs::path& path)
{
    std::error_code error;
    // symlink_status does not follow links, so a symbolic link is no regular file here and stays.
    if (path.empty() || !fs::is_regular_file(fs::symlink_status(path, error)))
        return;
    if (fs::weakly_canonical(path.parent_path(), error) != fs::weakly_canonical(compat::tempFolder(), error))
        return;
    fs::remove(path, error);
}

std::optional<std::vector<BookmarkRecord>> TakeEngineBookmarkFile(const fs::path& path)
{
    // The phone's bookmark file is small.
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators leave the stream's state alone, so reaching the end is no failure, while a
    // failed open is.
    const bool read = static_cast<bool>(in);
    in.close();
    // Removed before parsing, so a damaged file goes too.
    RemoveEngineFile(path);
    bool damaged = false;
    auto records = read ? parseBookmarkSection(bytes, true, nullptr, &damaged) : std::nullopt;
    if (!records || damaged)
        return std::nullopt;
    return records;
}

} // namespace safekeep
