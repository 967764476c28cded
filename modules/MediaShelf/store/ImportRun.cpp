/*
 * Filters dropped files and brings them into an album on one worker thread, file by file. Each
 * file passes through the same steps: check, optional copy with a question about replacing, link,
 * then thumbnails while the budget lasts. The answers YesToAll and Cancel are remembered for the
 * rest of the run and belong to the worker alone. The two result lists are shared with the caller
 * under a lock, and progress and cancelling go through atomics.
 */
#include "modules/MediaShelf/store/ImportRun.h"

#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/ShelfPaths.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/store/ThumbnailCache.h"

#include "datamodel/CFunItemInfo.h"

#include <QImageReader>
#include <QString>

#include <filesystem>

namespace fs = std::filesystem;

namespace mediashelf {

std::optional<std::u16string> ImportCopyFolder(const std::u16string& base, const CFunItemInfo& node)
{
    const char16_t* name = node.m_strName;
    // A name with a separator in it would lead the copies out of base.
    if (!name || !detail::IsSingleComponent(name))
        return std::nullopt;
    return detail::JoinShelfPath(base, name);
}

std::vector<ImportItem> FilesToImport(
    const std::vector<std::u16string>& paths, const std::u16string& albumFolder, const std::u16string& filter)
{
    std::vector<ImportItem> items;
    for (const auto& path : paths) {
        const auto slash = path.rfind(u'/');
        if (slash == std::u16string::npos)
            continue;
        ImportItem item{path.substr(0, slash), path.substr(slash + 1)};
        if (!detail::IsSingleComponent(item.name) || !MatchesFilter(item.name, filter))
            continue;
        std::u16string folder = albumFolder;
        std::u16string name = item.name;
        // Works on copies of the folder and name, so the item keeps the dropped file's own path
        // whatever the album's entry points to.
        GetTargetFileInfo(folder, name, nullptr);
        std::error_code ec;
        // Compares the files themselves, not the text of their paths. When the album has no such
        // entry the call fails and returns false, so the file is kept for import.
        if (fs::equivalent(detail::ShelfPath(detail::JoinShelfPath(folder, name)), detail::ShelfPath(path), ec))
            continue;
        items.push_back(std::move(item));
    }
    return items;
}

ImportRun::ImportRun(std::vector<ImportItem> items, ImportTarget target, AskReplace ask)
    : m_items(std::move(items))
    , m_target(std::move(target))
    , m_ask(std::move(ask))
    , m_total(static_cast<int>(m_items.size()))
{ }

ImportRun::~ImportRun()
{
    // The order matters: waiting without cancelling would run the whole list, and destroying a
    // thread that was not joined ends the program. A replace question still open must be answered
    // before the wait can end.
    Cancel();
    Wait();
}

bool ImportRun::Start()
{
    // The thread stays joinable until Wait, so a second start is refused even when the run has
    // finished.
    if (m_worker.joinable())
        return false;
    // Set before the thread exists, as the worker leaves its loop at once when it reads false.
    m_running = true;
    m_finished = false;
    m_worker = std::thread([this] { run(); });
    return true;
}

void ImportRun::Wait()
{
    if (m_worker.joinable())
        m_worker.join();
}

std::vector<std::u16string> ImportRun::TakeRegistered()
{
    std::lock_guard lock(m_lock);
    return std::exchange(m_registered, {});
}

std::vector<std::u16string> ImportRun::TakeFailed()
{
    std::lock_guard lock(m_lock);
    return std::exchange(m_failed, {});
}

void ImportRun::run()
{
    for (std::size_t i = 0; i < m_items.size() && m_running; ++i) {
        // Of three files the first two are told that more follow and the last is not. The count
        // goes up for failed and skipped files too.
        importOne(m_items[i], i + 1 < m_items.size());
        ++m_done;
    }
    m_finished = true;
}

void ImportRun::importOne(const ImportItem& item, bool moreFollow)
{
    std::u16string name = item.name;
    std::u16string source = detail::JoinShelfPath(item.folder, item.name);
    const auto fail = [&] {
        std::lock_guard lock(m_lock);
        m_failed.push_back(source);
    };
    if (!detail::IsSingleComponent(name)) {
        fail();
        return;
    }
    // Something there that is no regular file is no picture: a pipe would
    // hold the worker in its thumbnail's open, and every later reader of the
    // album's link to it. A missing source stays the user's choice.
    std::error_code typeError;
    const fs::file_status status = fs::status(detail::ShelfPath(source), typeError);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        fail();
        return;
    }
    if (!m_target.copyFolder.empty()) {
        // After a Cancel answer the remaining files are passed over without a copy, a link or an
        // entry in either list.
        if (m_cancelledReplace)
            return;
        std::error_code ec;
        fs::create_directories(detail::ShelfPath(m_target.copyFolder), ec);
        // The copy path equals the source when the picture already lies in the copy folder; then
        // it is no conflict by itself and nothing is copied.
        std::u16string copy = detail::JoinShelfPath(m_target.copyFolder, name);
        // A file at the copy path is the user's even when the album's link to
        // it is gone: asked about too.
        const bool taken = fs::exists(detail::ShelfPath(detail::JoinShelfPath(m_target.linkFolder, name)), ec)
            || (copy != source && fs::exists(fs::symlink_status(detail::ShelfPath(copy), ec)));
        if (taken && !m_yesToAll) {
            std::u16string newName;
            // The worker stands still here until the answer comes. With no callback a conflict
            // counts as Cancel, so nothing is replaced unasked.
            const ReplaceAnswer answer = m_ask ? m_ask({copy, source, moreFollow}, newName) : ReplaceAnswer::Cancel;
            switch (answer) {
            case ReplaceAnswer::Yes:
                break;
            case ReplaceAnswer::YesToAll:
                m_yesToAll = true;
                break;
            case ReplaceAnswer::SaveAs:
                if (!detail::IsSingleComponent(newName)) {
                    fail();
                    return;
                }
                name = newName;
                copy = detail::JoinShelfPath(m_target.copyFolder, name);
                break;
            case ReplaceAnswer::No:
                return;
            case ReplaceAnswer::Cancel:
                m_cancelledReplace = true;
                return;
            }
        }
        if (copy != source) {
            // Copied beside and renamed: a failed copy leaves the old one whole.
            const fs::path target = detail::ShelfPath(copy);
            fs::path part = target;
            part += ".part";
            fs::copy_file(detail::ShelfPath(source), part, fs::copy_options::overwrite_existing, ec);
            // The part file lies in the same folder, so the rename replaces the old copy in one
            // step.
            if (!ec)
                fs::rename(part, target, ec);
            if (ec) {
                fs::remove(part, ec);
                fail();
                return;
            }
            // From here on the link and the thumbnails refer to the album's own copy, not to the
            // file chosen.
            source = copy;
        }
    }
    const std::u16string link = detail::JoinShelfPath(m_target.linkFolder, name);
    // A picture kept in the album itself is never written over by a link.
    std::u16string linkFolder = m_target.linkFolder;
    std::u16string linkName = name;
    std::error_code ec;
    if (fs::exists(detail::ShelfPath(link), ec) && !GetTargetFileInfo(linkFolder, linkName, nullptr)) {
        fail();
        return;
    }
    InvalidateThumbnails(link);
    if (!SetTargetFileInfo(link, source) && link != source) {
        fail();
        return;
    }
    {
        std::lock_guard lock(m_lock);
        // Registered before the thumbnails are tried: a picture that cannot be decoded still
        // belongs to the album.
        m_registered.push_back(link);
    }
    // The budget counts attempts, not successes, so a run of unreadable files cannot decode
    // without end.
    if (m_thumbnailTries >= m_target.thumbnailBudget || !m_running)
        return;
    ++m_thumbnailTries;
    QImageReader reader(QString::fromStdU16String(source));
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scaling while decoding spares a full-size image: 4000 by 3000 with a cell of 138 is read as
    // 138 by 103. The size is the one before rotation, which does no harm because the limit is
    // square. Smaller pictures are not enlarged here.
    if (size.isValid() && (size.width() > m_target.largeCell || size.height() > m_target.largeCell))
        reader.setScaledSize(size.scaled(m_target.largeCell, m_target.largeCell, Qt::KeepAspectRatio));
    const QImage picture = reader.read();
    if (picture.isNull())
        return;
    CreateThumbnail(
        link, picture, m_target.largeCell, m_target.largeCell, m_target.largeCell, m_target.largeCell, false);
    // Made from the picture already decoded for the large cell, so the file is read once.
    if (m_target.smallCell > 0)
        CreateThumbnail(
            link, picture, m_target.smallCell, m_target.smallCell, m_target.smallCell, m_target.smallCell, false);
}

} // namespace mediashelf
