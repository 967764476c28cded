// The file list of the image dialogs: the control library's file list on the
// template's list view lists the files of one folder that match a pattern
// list, one row each with an icon, and a worker thread calls the owner's
// callback once per file so that it can make the thumbnail off the GUI
// thread. Selection changes are sent to the owner window as 0x80D3 with the
// list control (ctrl()) in lParam. The object and its calls belong to the GUI
// thread; only the callback runs on the worker.
#pragma once

#include "sundrixui_export.h"

#include "compat/trellis/CxFileListCtrl.h"
#include "compat/win/WinMessages.h"
#include "compat/win/WinTypes.h"

#include <QIcon>
#include <QImage>
#include <QObject>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class QTreeWidget;

namespace sundrix::ui {

// The file list control that tells its owner of selection changes with
// itself in lParam.
class SUNDRIXUI_EXPORT ImageListCtrl : public CxFileListCtrl
{
public:
    explicit ImageListCtrl(HWND owner)
        : m_owner(owner)
    { }
    BOOL attach(QTreeWidget* view);

protected:
    void OnSelectionChanged() override;

private:
    HWND m_owner;
};

class SUNDRIXUI_EXPORT ImageFileList : public QObject
{
public:
    static constexpr UINT kSelChange = 0x80D3;
    // (parameter, row, folder, file name, icon size); runs on the worker.
    using Callback = int (*)(void* parameter, int row, const std::u16string& folder, const std::u16string& name, int);

    ImageFileList(QTreeWidget* list, HWND owner);
    ~ImageFileList() override;

    QTreeWidget* control() const { return m_list; }
    CxFileListCtrl& ctrl() { return m_ctrl; }
    // True when lParam of 0x80D3 names this list.
    bool isSender(LPARAM lParam) const { return lParam == reinterpret_cast<LPARAM>(&m_ctrl); }
    bool IsSameContent(const std::u16string& folder, const std::u16string& filter) const;
    // Lists the matching files (names sorted, ignoring case) and starts the
    // worker; 0 when the folder cannot be read (the list is then empty).
    int UpdateContent(
        const std::u16string& folder, const std::u16string& filter, Callback callback, void* parameter, int iconSize);
    // Icons of rows without a thumbnail.
    void SetIconList(const QImage& normal, const QImage& selected, int iconSize);
    void SetRowIcon(int row, const QImage& icon);
    bool HasOwnIcon(int row) const;
    void SetItemText(int row, const std::u16string& text);
    std::u16string GetItemText(int row) const;
    void SetItemData(int row, qulonglong data);
    qulonglong GetItemData(int row) const;
    int GetItemCount() const;
    // The selected row, -1 for none.
    int GetSelectedRow() const;
    void SelectRow(int row);
    void SetColors(QColor background, QColor text);

    // Asks the worker to stop and waits for it.
    void Stop();
    // True once the worker has called back for every file.
    bool WorkerDone() const { return m_done.load(); }

private:
    void run(std::u16string folder, std::vector<std::pair<int, std::u16string>> files, Callback callback,
        void* parameter, int iconSize);

    QTreeWidget* m_list;
    ImageListCtrl m_ctrl;
    QIcon m_defaultIcon;
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{true};
};

} // namespace sundrix::ui
