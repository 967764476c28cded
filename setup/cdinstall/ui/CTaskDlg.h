// The window the installation runs in: the background picture and on it a
// numbered list of the enabled tasks with a coloured status word each. A
// worker checks and installs the tasks in order and asks its questions
// through this window's thread; the window ends only after the worker has
// ended, with its last question answered. GUI thread only, except where said.
#pragma once

#include "setup/cdinstall/InstallTasks.h"

#include <QBasicTimer>
#include <QDialog>
#include <QFont>
#include <QImage>

#include <atomic>
#include <functional>
#include <thread>

class QPushButton;

namespace setup {

class CTaskDlg : public QDialog
{
public:
    enum ControlId { kOk = 1, kCancel = 2 };

    CTaskDlg(CInstallConfig& config, CTaskList& tasks, QWidget* parent = nullptr);
    ~CTaskDlg() override;

    // Called on the worker when a task asks for a new login.
    void setRestartRequest(std::function<void()> request) { m_restart = std::move(request); }
    // The worker starts when the window first shows; off for pictures of a state.
    void setAutoStart(bool on) { m_autoStart = on; }
    // The title line above the list (empty: none).
    const QString& titleLine() const { return m_title; }
    bool finished() const { return m_done; }
    int numberColumnWidth() const;
    int rowHeight() const;
    // The status word and colours of a status; empty word for none.
    static QString StatusWord(int status);
    QColor nameColour(int status) const;
    QColor wordColour(int status) const;
    // Shows the window as the worker would with task as the current one.
    void setCurrentForPicture(CInstallTask* task);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void reject() override;

private:
    void startWorker();
    void onComplete();
    void placeButtons();
    void chooseFonts();
    const QImage& background() const;

    CInstallConfig& m_config;
    CTaskList& m_tasks;
    std::function<void()> m_restart;
    QString m_title;
    QFont m_normal;
    QFont m_bold;
    QFont m_title_font;
    QFont m_symbol;
    QImage m_install;
    QImage m_complete;
    mutable std::vector<std::pair<std::string, QImage>> m_taskBackgrounds;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    std::thread m_worker;
    // Keeps the programs that tasks run in front.
    QBasicTimer m_front;
    std::atomic<CInstallTask*> m_current{nullptr};
    bool m_done = false;
    bool m_started = false;
    bool m_autoStart = true;
    std::atomic<bool> m_workerEnded{false};
};

} // namespace setup
