/*
 * Fills a tree widget with a folder's matching files and runs a worker thread that calls back once
 * per file. UpdateContent ends the previous worker, refills the list, gives each row the default
 * icon and then starts run on its own copy of the file names, so the worker does not touch the
 * widget. The atomics m_stop and m_done are the state shared between the two threads. Rows are
 * addressed by index, and an index with no row is ignored or gives a neutral value.
 */
#include "datamodel/ui/ImageFileList.h"

#include "compat/ui/CWnd.h"
#include "compat/win/Messages.h"
#include "compat/win/TextCodec.h"

#include <QHeaderView>
#include <QPixmap>
#include <QTreeWidget>

namespace sundrix::ui {

namespace {

// Clear of the roles the control library's lists keep their own data in.
constexpr int kOwnIconRole = Qt::UserRole + 20;
constexpr int kDataRole = Qt::UserRole + 21;

// Collects the rows the file list made, for the worker.
int collectRow(void* parameter, int row, const char16_t*, const char16_t* name, int)
{
    // The parameter is the local vector of ImageFileList::UpdateContent, so it is valid only while
    // that call lasts.
    static_cast<std::vector<std::pair<int, std::u16string>>*>(parameter)->emplace_back(row, name);
    return 1;
}

} // namespace

BOOL ImageListCtrl::attach(QTreeWidget* view)
{
    if (!view || !Attach(view))
        return FALSE;
    InstallHooks();
    return TRUE;
}

void ImageListCtrl::OnSelectionChanged()
{
    // The owner may already be gone while the list still changes its selection. The pointer in
    // lParam is what ImageFileList::isSender compares with its own control.
    if (::IsWindow(m_owner))
        ::SendMessage(
            m_owner, ImageFileList::kSelChange, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(this));
}

ImageFileList::ImageFileList(QTreeWidget* list, HWND owner)
    : QObject(nullptr)
    , m_list(list)
    , m_ctrl(owner)
{
    m_ctrl.attach(m_list);
    m_list->setColumnCount(1);
    m_list->setHeaderHidden(true);
    m_list->header()->setStretchLastSection(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(32, 32));
}

ImageFileList::~ImageFileList()
{
    // The worker uses this object's members, and destroying a std::thread that is still joinable
    // ends the process.
    Stop();
}

void ImageFileList::Stop()
{
    // The flag goes up before the join, or the worker would run through all its files first. The
    // wait lasts until the callback in progress returns, so a callback that waits for the GUI
    // thread would hang here, and one that calls Stop would wait for itself.
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
    // Done therefore also holds after an early stop, when some files had no callback.
    m_done = true;
}

bool ImageFileList::IsSameContent(const std::u16string& folder, const std::u16string& filter) const
{
    return m_ctrl.IsSameContent(folder.c_str(), filter.c_str());
}

int ImageFileList::UpdateContent(
    const std::u16string& folder, const std::u16string& filter, Callback callback, void* parameter, int iconSize)
{
    // The old worker must end before the list is refilled, since its row numbers belong to the old
    // content. Assigning to m_worker below also requires a thread that is no longer joinable.
    Stop();
    std::vector<std::pair<int, std::u16string>> files;
    // A folder that vanishes or cannot be read leaves the list empty.
    if (m_ctrl.UpdateContent(folder.c_str(), filter.c_str(), &collectRow, &files, iconSize) != 0)
        return 0;
    for (const auto& [row, name] : files)
        if (QTreeWidgetItem* item = m_list->topLevelItem(row))
            item->setIcon(0, m_defaultIcon);
    // Without a callback or files no thread starts, and m_done stays true from Stop.
    if (callback && !files.empty()) {
        // Both flags are reset before the thread exists: later, the worker could see the old stop
        // request, or its final m_done could be overwritten with false.
        m_stop = false;
        m_done = false;
        // The thread holds its own folder and file list, but parameter is a bare pointer: what it
        // points to must live until the worker has ended.
        m_worker = std::thread(&ImageFileList::run, this, folder, std::move(files), callback, parameter, iconSize);
    }
    return 1;
}

void ImageFileList::run(std::u16string folder, std::vector<std::pair<int, std::u16string>> files, Callback callback,
    void* parameter, int iconSize)
{
    for (const auto& [row, name] : files) {
        if (m_stop.load())
            break;
        // The callback's result is not used, so it cannot end the run; only m_stop does, checked
        // between files.
        callback(parameter, row, folder, name, iconSize);
    }
    m_done = true;
}

void ImageFileList::SetIconList(const QImage& normal, const QImage& selected, int iconSize)
{
    // Only stores the icon: rows already listed keep theirs until the next UpdateContent, so this
    // is best called before it.
    m_defaultIcon = QIcon();
    if (!normal.isNull())
        m_defaultIcon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
    if (!selected.isNull())
        m_defaultIcon.addPixmap(QPixmap::fromImage(selected), QIcon::Selected);
    m_list->setIconSize(QSize(iconSize, iconSize));
}

void ImageFileList::SetRowIcon(int row, const QImage& icon)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item)
        return;
    // Takes a QImage because a QPixmap belongs to the GUI thread; a worker can make the image, but
    // this call has to happen on the GUI thread.
    const QPixmap pixmap = QPixmap::fromImage(icon);
    QIcon both;
    both.addPixmap(pixmap, QIcon::Normal);
    // Without a pixmap for the selected state, Qt would derive a tinted one from the normal
    // picture.
    both.addPixmap(pixmap, QIcon::Selected);
    item->setIcon(0, both);
    // Marks the row for HasOwnIcon; the default icon set in UpdateContent leaves no such mark.
    item->setData(0, kOwnIconRole, true);
}

bool ImageFileList::HasOwnIcon(int row) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item && item->data(0, kOwnIconRole).toBool();
}

void ImageFileList::SetItemText(int row, const std::u16string& text)
{
    if (QTreeWidgetItem* item = m_list->topLevelItem(row))
        item->setText(0, compat::ui::toQString(text));
}

std::u16string ImageFileList::GetItemText(int row) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? compat::ui::fromQString(item->text(0)) : std::u16string();
}

void ImageFileList::SetItemData(int row, qulonglong data)
{
    if (QTreeWidgetItem* item = m_list->topLevelItem(row))
        item->setData(0, kDataRole, data);
}

qulonglong ImageFileList::GetItemData(int row) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    // A missing row and a row without data both give 0, so a stored 0 cannot be told from either.
    return item ? item->data(0, kDataRole).toULongLong() : 0;
}

int ImageFileList::GetItemCount() const
{
    return m_ctrl.GetItemCount();
}

int ImageFileList::GetSelectedRow() const
{
    const auto selected = m_list->selectedItems();
    // Single selection is set in the constructor, so the first item is the only one.
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.first());
}

void ImageFileList::SelectRow(int row)
{
    // An index without a row, such as the -1 from GetSelectedRow, clears the selection.
    if (QTreeWidgetItem* item = m_list->topLevelItem(row))
        m_list->setCurrentItem(item);
    else
        m_list->clearSelection();
}

void ImageFileList::SetColors(QColor background, QColor text)
{
    // Starts from the widget's current palette so that its other colours stay as they are.
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Text, text);
    m_list->setPalette(palette);
}

} // namespace sundrix::ui
