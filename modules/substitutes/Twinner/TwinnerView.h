// Twinner's page: the folder pairs it keeps and the synchronisations it
// starts in other modules (folders in the file manager, the phone's camera
// photos and videos in the album and video modules) by sending their views
// the sync messages, with the log lines those send back. The contacts and
// calendar synchronisation stays offered once its components exist. GUI
// thread only.
#pragma once

#include "modules/substitutes/SubstituteView.h"
#include "modules/substitutes/Twinner/FolderTasks.h"

#include <QString>

#include <cstdint>

class CWnd;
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
    // Stops a calendar synchronisation that runs from this page.
    void stopCalendarSync();

    // The calendar synchronisation's progress message and its stop stage.
    static constexpr UINT kSyncProgress = 0x04FA;
    static constexpr int kStageCancelled = 11;

protected:
    void showEvent(QShowEvent* event) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void fillPairs();
    void updateButtons();
    dossola::FOLDERSYNC_TASK* selectedTask() const;
    void addPair();
    void editPair();
    void deletePair();
    void syncFolders();
    void syncMedia(unsigned message, int templateId, unsigned refusedText);
    void syncCalendar();
    // Sends a sync message with the page's buttons off; false when the page
    // went while the message ran.
    bool sendGuarded(CWnd* target, unsigned message, std::uintptr_t wParam, const void* request, long* answer);
    void saveTasks();
    void appendLog(bool failure, long time, const QString& line);
    void pairChanged(QTreeWidgetItem* item);

    twinner::FolderTasks m_tasks;
    QTreeWidget* m_pairs = nullptr;
    QTreeWidget* m_log = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_syncFolders = nullptr;
    QPushButton* m_syncPhotos = nullptr;
    QPushButton* m_syncVideos = nullptr;
    QPushButton* m_syncCalendar = nullptr;
    HWND m_calendarDialog = nullptr;
    int m_calendarStage = 0;
    bool m_busy = false;
    bool m_filling = false;
};
