// The import wizard both media modules run to bring PC files into a node of
// their store: a selection page (files and whole folders chosen, each shown
// with a preview made on a worker) and a processing page that runs the
// ImportRun worker while a timer shows its progress, asks the replace
// question on the UI thread for the worker, and finishes by itself. Mode 1
// starts on the processing page with a list the caller filled. The wizard
// touches GUI state on the UI thread only.
#pragma once

#include "mediashelf_export.h"

#include "compat/win/WinMessages.h"
#include "modules/MediaShelf/store/ImportRun.h"

#include <QImage>
#include <QWizard>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace mediashelf {

class ThumbnailLoader;

// What differs between the album's and the video module's wizard.
struct ImportWizardConfig
{
    UINT firstString = 10577; // the texts, in the album's order (video 11577)
    std::u16string pattern; // the files "Add folder" takes
    std::u16string patternName = u"Pictures"; // how the "Add" file dialog names them
    std::u16string browseDir; // where the choosers start
    bool smallThumbnails = true;
    // The picture a listed file shows, made on a worker; unset: the file
    // read as a picture.
    std::function<QImage(const std::u16string& path)> preview;
};

// What the choosers answer; tests give their own.
struct ImportChoosers
{
    std::function<std::vector<std::u16string>(const std::u16string& startDir)> files;
    std::function<std::u16string(const std::u16string& startDir)> folder;
    // The replace question of a copy; the new name for SaveAs.
    std::function<ReplaceAnswer(const ReplaceQuestion&, std::u16string& newName)> replace;
};

class MEDIASHELF_EXPORT ImportWizard : public QWizard
{
public:
    enum Mode { kSelectAndProcess = 0, kProcessOnly = 1 };
    static constexpr int kPreviewCell = 80;

    ImportWizard(ImportWizardConfig config, ImportTarget target, QWidget* parent = nullptr);
    ~ImportWizard() override;

    void setMode(Mode mode) { m_mode = mode; }
    // The filter the "Add" file dialog offers.
    QString FilesFilter() const;
    void setChoosers(ImportChoosers choosers);
    // Mode 1: the files to process.
    void setItems(std::vector<ImportItem> items) { m_items = std::move(items); }
    // Runs the wizard modally; the number of files handed to processing.
    int Run();

    // The selection page's work, as its buttons do it.
    void AddFolder();
    void AddFiles();
    void RemoveSelected();
    void RemoveAll();
    // Adds the paths not listed yet (exact comparison), in order.
    void AddPaths(const std::vector<std::u16string>& paths);
    std::vector<std::u16string> ListedPaths() const;
    bool PreviewsPending() const;

    // After the run: the link paths registered and the sources that failed.
    const std::vector<std::u16string>& Registered() const { return m_registered; }
    const std::vector<std::u16string>& Failed() const { return m_failed; }
    std::u16string browseDir() const { return m_config.browseDir; }
    bool finished() const { return m_finished; }
    QListWidget* fileList() const { return m_list; }
    QProgressBar* progress() const { return m_progress; }

protected:
    void initializePage(int id) override;
    bool validateCurrentPage() override;
    void reject() override;

private:
    class SelectionPage;
    class ProcessingPage;
    std::u16string text(int offset) const;
    void UpdateButtons();
    void StartRun();
    void OnTick();
    void AskPending();
    void StopRun();

    ImportWizardConfig m_config;
    ImportTarget m_target;
    ImportChoosers m_choosers;
    Mode m_mode = kSelectAndProcess;
    std::vector<ImportItem> m_items;
    int m_handed = 0;
    bool m_finished = false;

    // Selection page.
    SelectionPage* m_selection = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_removeAll = nullptr;
    std::unique_ptr<ThumbnailLoader> m_previews;

    // Processing page.
    ProcessingPage* m_processing = nullptr;
    QLabel* m_status[3] = {};
    QLabel* m_percent = nullptr;
    QProgressBar* m_progress = nullptr;
    std::unique_ptr<ImportRun> m_run;
    int m_timer = 0;
    std::vector<std::u16string> m_registered;
    std::vector<std::u16string> m_failed;

    // The worker's replace question, answered on the UI thread.
    struct Question
    {
        std::mutex lock;
        std::condition_variable answered;
        std::optional<ReplaceQuestion> asked;
        std::optional<ReplaceAnswer> answer;
        std::u16string newName;
        bool closing = false;
    };
    std::shared_ptr<Question> m_question;

    void timerEvent(QTimerEvent* event) override;
};

} // namespace mediashelf
