// Twinner's page: the folder pairs it keeps and the synchronisations it
// starts in other modules (folders in the file manager, the phone's camera
// photos and videos in the album and video modules) by sending their views
// the sync messages, with the log lines those send back. The contacts and
// calendar synchronisation stays offered once its components exist. GUI
// thread only.
#pragma once

#include "modules/substitutes/SubstituteView.h"
#include "modules/substitutes/Twinner/FolderTasks.h"
#include "modules/substitutes/Twinner/PimSyncs.h"

#include <QString>

#include <cstdint>
#include <vector>

class CWnd;
class QLabel;
class QPushButton;
class QShowEvent;
class QTreeWidget;
class QTreeWidgetItem;

class TwinnerView : public SubstituteView
{
public:
    TwinnerView();
    ~TwinnerView() override;

    // The first view of the document a module's template opened, or null
    // when that module is not loaded.
    static CWnd* ModuleView(int templateId);

    // The stages a synchronisation library posts while it runs, and the
    // host's automatic synchronisation.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillPairs();
    void updateButtons();
    dossola::FOLDERSYNC_TASK* selectedTask() const;
    void addPair();
    void editPair();
    void deletePair();
    void syncFolders();
    void syncMedia(unsigned message, int templateId, unsigned refusedText);
    // Sends a sync message with the page's buttons off; false when the page
    // went while the message ran.
    bool sendGuarded(CWnd* target, unsigned message, std::uintptr_t wParam, const void* request, long* answer);
    void saveTasks();
    void appendLog(bool failure, long time, const QString& line);
    void pairChanged(QTreeWidgetItem* item);
    void addPimSyncs();
    void runPimSync(std::size_t index);
    // The contacts and then the calendar, as their buttons run them; nothing
    // while the page is already running something.
    void runAutoSync();
    // Posts the running synchronisation's cancelled stage to its windows.
    void cancelPimSync();
    // step: the stage less the library's first one; current: the stage is
    // of the run going on (or of none).
    void showStage(const twinner::PimSync& sync, unsigned step, unsigned percent, bool current);

    twinner::FolderTasks m_tasks;
    QTreeWidget* m_pairs = nullptr;
    QTreeWidget* m_log = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_syncFolders = nullptr;
    QPushButton* m_syncPhotos = nullptr;
    QPushButton* m_syncVideos = nullptr;
    struct PimSyncButton
    {
        QPushButton* button = nullptr;
        twinner::PimSyncEntry entry = nullptr;
    };
    std::vector<PimSyncButton> m_pimSyncs;
    QPushButton* m_cancelPimSync = nullptr;
    QLabel* m_pimStage = nullptr;
    // The synchronisation running now (an index of kPimSyncs), or -1.
    int m_pimRunning = -1;
    // The library's windows that take a cancel: its main dialog (its first
    // stage) and the one of its latest reading or writing stage.
    HWND m_pimDialog = nullptr;
    HWND m_pimWindow = nullptr;
    bool m_busy = false;
    bool m_filling = false;
};
