// The import's copying: a worker thread takes each chosen file into the
// target album, as a link file naming the picture, or (for albums that keep
// their own copies) as a copy in the copy folder and a link to that copy; it
// drops the album's stale thumbnails and makes the new ones for the first
// pictures. It touches no GUI state: the replace question goes through a
// callback the caller answers (on its own thread), and the files it
// registered are taken by the UI thread for the recent list and the photo
// records. A copy that fails is reported and registers nothing.
#pragma once

#include "mediashelf_export.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CFunItemInfo;

namespace mediashelf {

struct ImportItem
{
    std::u16string folder;
    std::u16string name;
};

struct ImportTarget
{
    std::u16string linkFolder; // the album's data folder
    std::u16string copyFolder; // empty: link only, never copy and never ask
    int thumbnailBudget = 12; // pictures decoded for thumbnails in one run
    int largeCell = 138;
    int smallCell = 100; // 0: large thumbnails only
};

enum class ReplaceAnswer { Yes, YesToAll, SaveAs, No, Cancel };

struct ReplaceQuestion
{
    std::u16string copyPath;
    std::u16string sourcePath;
    bool moreFollow = false;
};

// The folder an album that keeps copies copies into: base / the album's
// name, when that name is one path component.
MEDIASHELF_EXPORT std::optional<std::u16string> ImportCopyFolder(const std::u16string& base, const CFunItemInfo& node);

// The files dropped on an album that are to be imported: those whose
// extension is one of filter's patterns (case ignored) and that are not
// already in the album (the album's entry of that name is the file itself,
// or a link to it). Each is split into its folder and name.
MEDIASHELF_EXPORT std::vector<ImportItem> FilesToImport(
    const std::vector<std::u16string>& paths, const std::u16string& albumFolder, const std::u16string& filter);

class MEDIASHELF_EXPORT ImportRun
{
public:
    // Answer and, for SaveAs, the new file name (one name in the copy folder).
    using AskReplace = std::function<ReplaceAnswer(const ReplaceQuestion&, std::u16string& newName)>;

    ImportRun(std::vector<ImportItem> items, ImportTarget target, AskReplace ask);
    // Stops the run before its next file and waits for the worker.
    ~ImportRun();
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;

    bool Start();
    void Cancel() { m_running = false; }
    void Wait();
    bool Finished() const { return m_finished; }
    int Total() const { return m_total; }
    int Done() const { return m_done; }

    // Link paths registered, and source paths that failed, since the last take.
    std::vector<std::u16string> TakeRegistered();
    std::vector<std::u16string> TakeFailed();

private:
    void run();
    void importOne(const ImportItem& item, bool moreFollow);

    std::vector<ImportItem> m_items;
    ImportTarget m_target;
    AskReplace m_ask;
    std::thread m_worker;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_done{0};
    int m_total = 0;
    bool m_yesToAll = false;
    bool m_cancelledReplace = false;
    int m_thumbnailTries = 0;
    std::mutex m_lock;
    std::vector<std::u16string> m_registered;
    std::vector<std::u16string> m_failed;
};

} // namespace mediashelf
